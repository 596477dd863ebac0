// Build of the cashier's pages: Vue single-file components bundled into dist/, which the program
// embeds; the bridge module comes from the web-view layer through the "@bridge" alias.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

const bridge = fileURLToPath(new URL('../../platform/webshell/js/bridge.js', import.meta.url));

export default defineConfig({
  plugins: [vue()],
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
    // The pages are served from the program itself; one large framework chunk is fine.
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.js'],
    setupFiles: ['tests/setup.js'],
  },
});
