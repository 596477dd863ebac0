// Start of the display's pages: the root font size follows the window, then the root layout.
import { createApp } from 'vue';
import 'element-plus/theme-chalk/base.css';
import { followResize } from '@till/shell/screen.js';
import App from './App.vue';
import './styles.css';

followResize();
createApp(App).mount('#app');
