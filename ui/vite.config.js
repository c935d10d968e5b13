import { defineConfig } from 'vite';

// The window serves ui/dist from its own address, relative to /index.html;
// nothing is inlined, so every file is one the page's policy admits by name.
// The window's, events' and dialogs' parts stay chunks of their own, fetched
// on first use, even where one imports another.
const CHUNKS = ['janela', 'evento', 'dialogo'];
export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      // The icon set marks its modules "use client", which means nothing to a
      // page without a server.
      onwarn(aviso, avisar) {
        if (aviso.code !== 'MODULE_LEVEL_DIRECTIVE') avisar(aviso);
      },
      output: {
        manualChunks(id) {
          return CHUNKS.find((nome) => id.endsWith(`/src/casca/${nome}.js`));
        },
      },
    },
  },
});
