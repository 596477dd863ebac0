// The router: history mode, every page a child of the root layout at "/", which redirects to
// "/login" (as does a second top-level entry for "/"). The redirect drops the query, so the
// start-up token the window opens "/" with does not stay in the address. A page's chunk starts
// loading as soon as its navigation starts, while the start-up checks still wait for the program.
import { createRouter, createWebHistory, loadRouteLocation } from 'vue-router';
import RootLayout from '@/layout/RootLayout.vue';
import { pageRoutes } from './routes.js';

const toLogin = { path: '/login', query: {}, hash: '' };

/** The route records of the pages. */
export function routeRecords() {
  return [
    {
      path: '/',
      component: RootLayout,
      redirect: toLogin,
      children: pageRoutes.map((r) => ({
        path: r.path,
        name: r.name,
        component: r.component,
        meta: { title: r.title, keepAlive: r.keepAlive, placeholder: r.placeholder },
      })),
    },
    { path: '/', redirect: toLogin },
  ];
}

/** Makes the router on `history` (the browser's history unless given). */
export function createAppRouter(history = createWebHistory()) {
  const router = createRouter({ history, routes: routeRecords() });
  // Not awaited: the navigation itself loads the chunk again (from the module cache) and reports
  // a failure to load it.
  router.beforeEach((to) => {
    loadRouteLocation(to).catch(() => {});
  });
  return router;
}
