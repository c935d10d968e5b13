// The screens' bundle and their first paint in Chromium:
//   - the size of ui/dist, file by file kind, and what the executable carries
//     of it (each file compressed with brotli at the quality the build uses);
//   - the time from navigation start to the first contentful paint in
//     Debian's Chromium (headless, 1280 x 800), the page served as the window
//     serves it, with the bridge stood in.
// The first paint in the real window is bench/janela.mjs's.
//
//   node bench/telas.mjs [runs, default 9]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { DIST, abrirNavegador, abrirPagina } from '../ui/tests/apoio_pagina.mjs';

const rodadas = Number(process.argv[2] ?? 9);
if (!fs.existsSync(path.join(DIST, 'index.html'))) {
  console.error(`no ${DIST}/index.html: build the screens first (scripts/build-ui)`);
  process.exit(2);
}

function arquivos(pasta) {
  return fs.readdirSync(pasta, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? arquivos(path.join(pasta, e.name)) : [path.join(pasta, e.name)],
  );
}

const tipos = new Map();
for (const arquivo of arquivos(DIST)) {
  const bytes = fs.readFileSync(arquivo);
  const tipo = /\.woff2?$/.test(arquivo) ? 'fonts' : path.extname(arquivo).slice(1);
  const comprimido = zlib.brotliCompressSync(bytes, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;
  const t = tipos.get(tipo) ?? { n: 0, bytes: 0, comprimido: 0 };
  tipos.set(tipo, { n: t.n + 1, bytes: t.bytes + bytes.length, comprimido: t.comprimido + comprimido });
}
const total = [...tipos.values()].reduce((a, t) => ({ n: a.n + t.n, bytes: a.bytes + t.bytes, comprimido: a.comprimido + t.comprimido }), { n: 0, bytes: 0, comprimido: 0 });
console.log('ui/dist: files, bytes, brotli bytes');
for (const [tipo, t] of [...tipos].sort()) console.log(`  ${tipo.padEnd(6)} ${String(t.n).padStart(3)} ${String(t.bytes).padStart(10)} ${String(t.comprimido).padStart(10)}`);
console.log(`  total  ${String(total.n).padStart(3)} ${String(total.bytes).padStart(10)} ${String(total.comprimido).padStart(10)}`);

const navegador = await abrirNavegador();
try {
  const tempos = [];
  for (let i = 0; i <= rodadas; i++) {
    const sessao = await abrirPagina(navegador, { nome: 'bench' });
    try {
      const fcp = await sessao.pagina.evaluate(
        () =>
          new Promise((resolver) => {
            const achar = () => performance.getEntriesByName('first-contentful-paint')[0]?.startTime;
            const agora = achar();
            if (agora !== undefined) return resolver(agora);
            new PerformanceObserver(() => achar() !== undefined && resolver(achar())).observe({ type: 'paint', buffered: true });
          }),
      );
      if (i > 0) tempos.push(fcp); // the first run warms the caches
    } finally {
      await sessao.fechar();
    }
  }
  tempos.sort((a, b) => a - b);
  console.log(`Chromium, navigation start to first contentful paint, ms (${rodadas} runs): median ${tempos[Math.floor(tempos.length / 2)].toFixed(0)} (min ${tempos[0].toFixed(0)}, max ${tempos.at(-1).toFixed(0)})`);
} finally {
  await navegador.close();
}
