// The router: history mode, every page a child of the root layout at "/", which redirects to
// "/login" (as does a second top-level entry for "/").
import { createRouter, createWebHistory } from 'vue-router';
import RootLayout from '@/layout/RootLayout.vue';
import { pageRoutes } from './routes.js';

/** The route records of the pages. */
export function routeRecords() {
  return [
    {
      path: '/',
      component: RootLayout,
      redirect: '/login',
      children: pageRoutes.map((r) => ({
        path: r.path,
        name: r.name,
        component: r.component,
        meta: { title: r.title, keepAlive: r.keepAlive, placeholder: r.placeholder },
      })),
    },
    { path: '/', redirect: '/login' },
  ];
}

/** Makes the router on `history` (the browser's history unless given). */
export function createAppRouter(history = createWebHistory()) {
  return createRouter({ history, routes: routeRecords() });
}
