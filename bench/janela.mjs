// The window's start and its idle memory, measured on a virtual display:
//   - from the program's start to the page's first paint (the process start
//     time from /proc, the paint from the page's own paint timing);
//   - the memory of the idle window a few seconds later: the proportional set
//     size (PSS) of the program and every process it started (WebKit's web and
//     network processes), summed.
// Each is measured with FFmpeg on the PATH (start-up then runs `ffmpeg
// -version` and `ffprobe -version`) and without it.
//
//   node bench/janela.mjs [runs, default 7] [program, default build/app/brivel-zeviziz]
//
// WebKitWebDriver starts the program in its automation mode, the only way to
// read the page's timing from outside; the mode itself adds nothing to the
// start-up path before the first paint.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as dormir } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { Mundo, Programa, descendentes, esperar } from '../app/tests/janela/apoio.mjs';

const raiz = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const rodadas = Number(process.argv[2] ?? 7);
const programa = path.resolve(process.argv[3] ?? path.join(raiz, 'build/app/brivel-zeviziz'));
if (!fs.existsSync(programa)) {
  console.error(`no program at ${programa}: build it first (scripts/build release)`);
  process.exit(2);
}

const TICKS = 100; // USER_HZ on Linux
const bootMs = Number(/^btime (\d+)$/m.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]) * 1000;

function inicioDoProcesso(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const campos = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return bootMs + (Number(campos[19]) * 1000) / TICKS;
}

function pssKb(pid) {
  try {
    return Number(/^Pss:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

// A PATH that has everything but FFmpeg: a folder of links to /usr/bin's
// programs without ffmpeg and ffprobe.
function pathSemFfmpeg() {
  const pasta = fs.mkdtempSync(path.join(os.tmpdir(), 'brivel-path-'));
  for (const nome of fs.readdirSync('/usr/bin')) {
    if (nome !== 'ffmpeg' && nome !== 'ffprobe') fs.symlinkSync(path.join('/usr/bin', nome), path.join(pasta, nome));
  }
  return pasta;
}

async function medir(mundo, ambiente) {
  const p = await Programa.abrir(mundo, { binario: programa, ambiente });
  try {
    const inicio = inicioDoProcesso(p.pid);
    const pintura = await esperar(
      () =>
        p.executar(`const e = performance.getEntriesByType('paint');
                    const f = e.find((x) => x.name === 'first-contentful-paint') || e.find((x) => x.name === 'first-paint');
                    return f ? [performance.timeOrigin + f.startTime, f.startTime] : null;`),
      { ms: 20_000, descricao: 'the first paint' },
    );
    await dormir(3_000);
    const processos = [p.pid, ...descendentes(p.pid).map((d) => d.pid)];
    const memoria = processos.reduce((soma, pid) => soma + pssKb(pid), 0);
    const temFfmpeg = (await p.invocar('sobre')).ok.tem_ffmpeg;
    return { pintura: pintura[0] - inicio, pagina: pintura[1], memoria: memoria / 1024, temFfmpeg, processos: processos.length };
  } finally {
    await p.encerrar();
  }
}

const mediana = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const faixa = (v) => `median ${mediana(v).toFixed(0)} (min ${Math.min(...v).toFixed(0)}, max ${Math.max(...v).toFixed(0)})`;

const semFfmpeg = pathSemFfmpeg();
const modos = [
  { nome: 'FFmpeg on PATH', ambiente: {} },
  { nome: 'no FFmpeg', ambiente: { PATH: semFfmpeg } },
];
const mundo = await Mundo.criar({ gerenciador: false });
try {
  console.log(`${programa}, ${rodadas} runs each, ${os.cpus().length} cores`);
  for (const modo of modos) {
    const resultados = [];
    await medir(mundo, modo.ambiente); // warm the page cache
    for (let i = 0; i < rodadas; i++) resultados.push(await medir(mundo, modo.ambiente));
    const r0 = resultados[0];
    console.log(
      `${modo.nome} (tem_ffmpeg ${r0.temFfmpeg}, ${r0.processos} processes):\n` +
        `  start to first paint, ms:   ${faixa(resultados.map((r) => r.pintura))}\n` +
        `  of which page load to it:   ${faixa(resultados.map((r) => r.pagina))}\n` +
        `  idle window PSS, MiB:       ${faixa(resultados.map((r) => r.memoria))}`,
    );
  }
} finally {
  await mundo.encerrar();
  fs.rmSync(semFfmpeg, { recursive: true, force: true });
}
