// Build of the cashier's pages: Vue single-file components bundled into dist/, which the program
// embeds; the bridge module comes from the web-view layer through the "@bridge" alias. Each UI kit
// component a template names (<el-button>) is imported, with its style, by the page that uses
// it, so the first page loads only the kit's parts it draws, not the whole kit.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import Components from 'unplugin-vue-components/vite';
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers';

const bridge = fileURLToPath(new URL('../../platform/webshell/js/bridge.js', import.meta.url));

export default defineConfig({
  plugins: [
    vue(),
    // The tests install the whole kit (tests/helpers.js) and load no styles.
    {
      ...Components({
        resolvers: [ElementPlusResolver({ importStyle: 'css' })],
        // Only the kit is resolved; the pages import their own components.
        dirs: [],
        dts: false,
      }),
      apply: 'build',
    },
  ],
  resolve: {
    alias: {
      '@bridge': bridge,
      '@': fileURLToPath(new URL('./src', import.meta.url)),
    },
  },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The pages are served from the program itself; a large chunk costs no download time.
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.js'],
    setupFiles: ['tests/setup.js'],
    // A guard against a hung test, not a speed bound: a loaded machine (the test run builds
    // beside it) can take seconds to import a page.
    testTimeout: 30000,
  },
});
