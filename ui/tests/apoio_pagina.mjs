// Harness for the page's browser tests: a small local server that serves
// ui/dist the way the program serves it (media types, the content security
// policy with the script hashes, unknown paths answered with the start page),
// a scripted stand-in of the bridge that the program injects, the program's
// own drag script, and Debian's Chromium driven by playwright-core.

import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

export const PASTA_UI = fileURLToPath(new URL('..', import.meta.url));
// BRIVEL_UI_DIST points the tests at another build of the screens.
export const DIST = process.env.BRIVEL_UI_DIST ?? path.join(PASTA_UI, 'dist');
export const PASTA_LOCALES = fileURLToPath(new URL('../../locales/', import.meta.url));
export const SCRIPT_ARRASTAR = fileURLToPath(new URL('../../app/src/janela/arrastar.js', import.meta.url));
export const CHROMIUM = '/usr/bin/chromium';

export const POLITICA_BASE =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:";

const TIPOS = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.txt': 'text/plain; charset=utf-8',
};

// Why the browser tests cannot run here, or null when they can.
export function motivoParaPular() {
  if (!existsSync(path.join(DIST, 'index.html'))) {
    return `${path.join(DIST, 'index.html')} is missing: build the screens first (cd ui && npm run build)`;
  }
  if (!existsSync(CHROMIUM)) return `${CHROMIUM} is missing (Debian package chromium)`;
  return null;
}

// Every file of the folder, keyed by "/" + its place in the folder.
function lerArquivos(pasta) {
  const arquivos = new Map();
  const visitar = (dir, prefixo) => {
    for (const entrada of readdirSync(dir, { withFileTypes: true })) {
      const completo = path.join(dir, entrada.name);
      const chave = `${prefixo}/${entrada.name}`;
      if (entrada.isDirectory()) visitar(completo, chave);
      else if (entrada.isFile()) arquivos.set(chave, readFileSync(completo));
    }
  };
  visitar(pasta, '');
  return arquivos;
}

export function hashDeScript(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

// The policy sent with every HTML page: the base policy, then the script
// sources: 'self' and the hash of every script file of the folder.
export function politicaDe(arquivos) {
  const hashes = [...arquivos.keys()]
    .filter((chave) => chave.endsWith('.js'))
    .sort()
    .map((chave) => hashDeScript(arquivos.get(chave)));
  return `${POLITICA_BASE}; script-src 'self' ${hashes.join(' ')}`;
}

// Starts the server on 127.0.0.1 at a free port. `pedidos` lists the request
// paths in arrival order; `faltantes` those that matched no file and were
// answered with the start page.
export async function iniciarServidor(pasta = DIST) {
  const arquivos = lerArquivos(pasta);
  const politica = politicaDe(arquivos);
  const pedidos = [];
  const faltantes = [];

  const procurar = (caminho) => {
    for (const candidato of [caminho, `${caminho}.html`, `${caminho.replace(/\/$/, '')}/index.html`]) {
      if (arquivos.has(candidato)) return candidato;
    }
    return null;
  };

  const servidor = createServer((pedido, resposta) => {
    let caminho;
    try {
      caminho = decodeURIComponent(new URL(pedido.url, 'http://127.0.0.1').pathname);
    } catch {
      caminho = '/';
    }
    caminho = `/${caminho.split('/').filter(Boolean).join('/')}`;
    pedidos.push(caminho);
    let chave = procurar(caminho);
    if (!chave) {
      if (caminho !== '/') faltantes.push(caminho);
      chave = '/index.html';
    }
    const corpo = arquivos.get(chave);
    const tipo = TIPOS[path.extname(chave).toLowerCase()] ?? 'application/octet-stream';
    const cabecalhos = {
      'Content-Type': tipo,
      'Content-Length': corpo.length,
      // Nothing is cached, so that every fetch the page makes reaches the log.
      'Cache-Control': 'no-store',
    };
    if (chave.endsWith('.html')) cabecalhos['Content-Security-Policy'] = politica;
    resposta.writeHead(200, cabecalhos);
    resposta.end(pedido.method === 'HEAD' ? undefined : corpo);
  });

  await new Promise((resolver, rejeitar) => {
    servidor.once('error', rejeitar);
    servidor.listen(0, '127.0.0.1', resolver);
  });
  const { port } = servidor.address();
  const origem = `http://127.0.0.1:${port}`;
  return {
    origem,
    url: `${origem}/index.html`,
    politica,
    arquivos: [...arquivos.keys()],
    pedidos,
    faltantes,
    async fechar() {
      servidor.closeAllConnections();
      await new Promise((resolver) => servidor.close(() => resolver()));
    },
  };
}

export async function abrirNavegador() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-background-networking'],
  });
}

// Answers of the bridge stand-in when a test gives none for a command.
const RESPOSTAS_PADRAO = {
  sobre: { ok: { versao: '0.1.1', tem_ffmpeg: true } },
  definir_idioma: (args) => args.codigo,
};

// The key under which the stand-in keeps its record in the page (a symbol,
// so the page sees no new property name).
const CHAVE = 'brivel.registro-da-ponte';

// Builds the stand-in's source. Each answer is an {ok: value}, an {err:
// value}, a function of the arguments (its value answers; a throw rejects),
// or 'never' (the call stays pending). Functions are written into the source
// itself: the page's policy forbids eval.
function scriptDaPonte(respostas) {
  const entradas = Object.entries({ ...RESPOSTAS_PADRAO, ...respostas }).map(([cmd, r]) => {
    let valor;
    if (typeof r === 'function') valor = `{ fn: (${r.toString()}) }`;
    else if (r === 'never') valor = `'never'`;
    else if (r && typeof r === 'object' && ('ok' in r || 'err' in r)) valor = JSON.stringify(r);
    else throw new Error(`answer for ${cmd} must be {ok}, {err}, a function or 'never'`);
    return `${JSON.stringify(cmd)}: ${valor}`;
  });
  return `(() => {
  'use strict';
  const respostas = { ${entradas.join(',\n    ')} };
  const registro = { chamadas: [], violacoes: [] };
  Object.defineProperty(window, Symbol.for(${JSON.stringify(CHAVE)}), { value: registro });
  document.addEventListener('securitypolicyviolation', (e) => {
    registro.violacoes.push({ diretiva: e.violatedDirective, bloqueado: e.blockedURI });
  });
  const funcoes = new Map();
  let ultima = 0;
  let escuta = 0;
  const responder = (cmd, args) => {
    if (cmd === 'plugin:event|listen' && !(cmd in respostas)) return { ok: ++escuta };
    const r = respostas[cmd];
    if (r === undefined) return { ok: null };
    if (r === 'never') return 'never';
    if (r.fn) {
      try { return { ok: r.fn(args) }; } catch (erro) { return { err: erro }; }
    }
    return r;
  };
  const ponte = {
    invoke(cmd, args = {}) {
      const copia = args === undefined ? undefined : JSON.parse(JSON.stringify(args));
      registro.chamadas.push({ cmd: String(cmd), args: copia });
      const r = responder(String(cmd), copia);
      if (r === 'never') return new Promise(() => {});
      return new Promise((resolver, rejeitar) => {
        setTimeout(() => {
          if (Object.prototype.hasOwnProperty.call(r, 'err')) rejeitar(r.err);
          else Promise.resolve(r.ok).then(resolver, rejeitar);
        }, 0);
      });
    },
    callback(fn) {
      ultima += 1;
      funcoes.set(ultima, fn);
      return ultima;
    },
    deliver(numero, mensagem) {
      const fn = funcoes.get(numero);
      if (fn) fn(mensagem);
    },
  };
  Object.defineProperty(window, '__ponte', { value: Object.freeze(ponte), enumerable: false });
})();`;
}

// A storage that throws on every access (keeps the real one for the test).
const SCRIPT_ARMAZENAMENTO_FALHO = `(() => {
  const real = window.localStorage;
  Object.defineProperty(window, Symbol.for('brivel.armazenamento-real'), { value: real });
  Object.defineProperty(window, 'localStorage', {
    configurable: true,
    get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
  });
})();`;

const eViolacaoDePolitica = (texto) => /Content Security Policy|Refused to/i.test(texto);

// Every run's console, collected so that a last test can check all of them.
export const todasAsExecucoes = [];

/**
 * Opens a fresh page of the built screens, each with its own server and
 * browser context.
 * opcoes:
 *   armazenamento: { idioma, tema, ... } stored before load, or 'falha' for a
 *                  storage that throws on every access;
 *   locale:        the browser's language (default 'pt-BR');
 *   colorScheme:   'light' (default) or 'dark';
 *   respostas:     bridge answers by command (see scriptDaPonte);
 *   viewport:      default 1280 × 800;
 *   scripts:       further init scripts (source texts), run after the drag script;
 *   nome:          label of the run in the collected console.
 */
export async function abrirPagina(navegador, opcoes = {}) {
  const {
    armazenamento = {},
    locale = 'pt-BR',
    colorScheme = 'light',
    respostas = {},
    viewport = { width: 1280, height: 800 },
    scripts = [],
    nome = '',
  } = opcoes;
  const servidor = await iniciarServidor();
  let contexto;
  try {
    const storageState =
      armazenamento === 'falha'
        ? undefined
        : {
            cookies: [],
            origins: [
              {
                origin: servidor.origem,
                localStorage: Object.entries(armazenamento).map(([name, value]) => ({ name, value })),
              },
            ],
          };
    contexto = await navegador.newContext({ locale, colorScheme, viewport, storageState });
    contexto.setDefaultTimeout(10_000);
    if (armazenamento === 'falha') await contexto.addInitScript({ content: SCRIPT_ARMAZENAMENTO_FALHO });
    await contexto.addInitScript({ content: scriptDaPonte(respostas) });
    await contexto.addInitScript({ content: readFileSync(SCRIPT_ARRASTAR, 'utf8') });
    for (const content of scripts) await contexto.addInitScript({ content });

    const pagina = await contexto.newPage();
    const execucao = { nome, console: [], erros: [] };
    todasAsExecucoes.push(execucao);
    pagina.on('console', (msg) => execucao.console.push({ tipo: msg.type(), texto: msg.text() }));
    pagina.on('pageerror', (erro) => execucao.erros.push(String(erro?.stack ?? erro)));
    await pagina.goto(servidor.url, { waitUntil: 'load' });

    const sessao = {
      pagina,
      contexto,
      servidor,
      execucao,
      // The bridge calls so far, in order: [{cmd, args}].
      chamadas: () =>
        pagina.evaluate((chave) => window[Symbol.for(chave)].chamadas.map((c) => ({ ...c })), CHAVE),
      // Waits (bounded) until the calls satisfy `condicao`; returns them.
      async esperarChamadas(condicao, descricao, ms = 5000) {
        const limite = Date.now() + ms;
        let chamadas;
        for (;;) {
          chamadas = await sessao.chamadas();
          if (condicao(chamadas)) return chamadas;
          if (Date.now() > limite) {
            assert.fail(`timed out waiting for ${descricao}; bridge calls: ${JSON.stringify(chamadas)}`);
          }
          await new Promise((r) => setTimeout(r, 25));
        }
      },
      // Waits (bounded) until a request path matches.
      async esperarPedido(teste, descricao, ms = 5000) {
        const limite = Date.now() + ms;
        while (!servidor.pedidos.some(teste)) {
          if (Date.now() > limite) {
            assert.fail(`timed out waiting for a request of ${descricao}; requests: ${servidor.pedidos.join(' ')}`);
          }
          await new Promise((r) => setTimeout(r, 25));
        }
      },
      // Lets the page settle: no request for 500 ms, then two frames.
      async assentar() {
        await pagina.waitForLoadState('networkidle', { timeout: 10_000 });
        await pagina.evaluate(
          () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))),
        );
      },
      // The page's local storage as an object (the real storage when the
      // test made it throw).
      armazenamento: () =>
        pagina.evaluate(() => {
          const s = window[Symbol.for('brivel.armazenamento-real')] ?? window.localStorage;
          const r = {};
          for (let i = 0; i < s.length; i += 1) r[s.key(i)] = s.getItem(s.key(i));
          return r;
        }),
      violacoes: async () => {
        const noConsole = execucao.console.filter((m) => eViolacaoDePolitica(m.texto)).map((m) => m.texto);
        let eventos = [];
        if (!pagina.isClosed()) {
          eventos = await pagina.evaluate((chave) => window[Symbol.for(chave)].violacoes, CHAVE).catch(() => []);
        }
        return [...noConsole, ...eventos.map((v) => `${v.diretiva} blocked ${v.bloqueado}`)];
      },
      async fechar() {
        try {
          await contexto.close();
        } finally {
          await servidor.fechar();
        }
      },
    };
    return sessao;
  } catch (erro) {
    if (contexto) await contexto.close().catch(() => {});
    await servidor.fechar();
    throw erro;
  }
}

// Runs `fn` on a fresh page and always closes it. A run that passes must also
// end without a policy violation, a page error or a console error.
export async function comPagina(navegador, opcoes, fn) {
  const sessao = await abrirPagina(navegador, opcoes);
  try {
    await fn(sessao);
    const violacoes = await sessao.violacoes();
    assert.deepEqual(violacoes, [], 'content security policy violations');
    assert.deepEqual(sessao.execucao.erros, [], 'uncaught errors in the page');
    const errosNoConsole = sessao.execucao.console.filter((m) => m.tipo === 'error').map((m) => m.texto);
    assert.deepEqual(errosNoConsole, [], 'console errors');
    // The browser asks for /favicon.ico by itself; every other request must
    // name a file of ui/dist.
    const faltantes = sessao.servidor.faltantes.filter((p) => p !== '/favicon.ico');
    assert.deepEqual(faltantes, [], 'requests for files that ui/dist does not have');
  } finally {
    await sessao.fechar();
  }
}

export function violacoesNoConsole(execucao) {
  return execucao.console.filter((m) => eViolacaoDePolitica(m.texto)).map((m) => m.texto);
}

// One message's plain value from locales/<code>/conversao-telas.ftl.
const catalogos = new Map();
export function texto(codigo, id) {
  if (!catalogos.has(codigo)) {
    const fonte = readFileSync(path.join(PASTA_LOCALES, codigo, 'conversao-telas.ftl'), 'utf8');
    const mapa = new Map();
    for (const linha of fonte.split(/\r?\n/)) {
      const m = /^([a-zA-Z][\w-]*) = (.*)$/.exec(linha);
      if (m && !mapa.has(m[1])) mapa.set(m[1], m[2]);
    }
    catalogos.set(codigo, mapa);
  }
  const valor = catalogos.get(codigo).get(id);
  if (valor === undefined) throw new Error(`no message ${id} in locales/${codigo}`);
  return valor;
}
