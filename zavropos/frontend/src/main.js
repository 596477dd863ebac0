// Start of the pages: the root font size follows the window, then the router, the stores (kept
// in local storage), the UI kit's Chinese texts and the shell's directives and components are
// installed and the root component is shown. The kit's components come with the pages that use
// them (see vite.config.js); here only its shared variables and the notices the shell raises.
import { createApp } from 'vue';
import { createPinia } from 'pinia';
import { provideGlobalConfig } from 'element-plus';
import zhCn from 'element-plus/es/locale/lang/zh-cn.mjs';
import 'element-plus/theme-chalk/base.css';
import 'element-plus/es/components/notification/style/css';
import 'element-plus/theme-chalk/dark/css-vars.css';
import './styles/base.css';
import './styles/page.css';
import App from './App.vue';
import { createAppRouter } from './router/index.js';
import { installStartupGuard } from './router/guard.js';
import { persistPlugin } from './stores/persist.js';
import { useBaseStore } from './stores/base.js';
import { followResize } from './shell/screen.js';
import { inputFilterDirective } from './shell/inputFilter.js';
import { ensureCallRefusal } from './shell/calls.js';
import { listenOrderPay } from './shell/wxOrderPay.js';
import ItemPicture from './components/ItemPicture.vue';
import AppLogo from './components/AppLogo.vue';

followResize();
// Waiting calls that arrive before any page listens are refused, not left hanging.
ensureCallRefusal();
// An online order's settlement waits for the payment screen it opens to close.
listenOrderPay();

const app = createApp(App);
const pinia = createPinia();
pinia.use(persistPlugin);
app.use(pinia);
const router = createAppRouter();
installStartupGuard(router, useBaseStore(pinia));
app.use(router);
provideGlobalConfig({ locale: zhCn }, app, true);
app.directive('input-filter', inputFilterDirective);
app.component('ItemPicture', ItemPicture);
app.component('AppLogo', AppLogo);
app.mount('#app');
