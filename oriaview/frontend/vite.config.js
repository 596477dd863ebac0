// Build of the customer display's pages into dist/, which Oriaview embeds. The bridge module comes
// from the web-view layer ("@bridge"); the screen fitting is the cashier pages' own ("@till").
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import Components from 'unplugin-vue-components/vite';
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers';

const bridge = fileURLToPath(new URL('../../platform/webshell/js/bridge.js', import.meta.url));

export default defineConfig({
  plugins: [
    vue(),
    {
      ...Components({
        resolvers: [ElementPlusResolver({ importStyle: 'css' })],
        dirs: [],
        dts: false,
      }),
      apply: 'build',
    },
  ],
  resolve: {
    alias: {
      '@bridge': bridge,
      '@till': fileURLToPath(new URL('../../zavropos/frontend/src', import.meta.url)),
      '@': fileURLToPath(new URL('./src', import.meta.url)),
    },
  },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.js'],
  },
});
