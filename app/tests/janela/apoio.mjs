// The window's end-to-end harness. Each "mundo" is an X display of its own
// (Xvfb), a private session bus, an optional window manager and fresh home
// and XDG folders; in it WebKit's WebDriver starts the program, and the
// helpers drive the page through the automation session and look at the real
// X window with the X tools.
//
// Every process started here carries a mark in its environment, so that it and
// whatever it starts in turn (the program, its web processes, FFmpeg, bus
// services) can be found by id in /proc and ended, even when a test fails.

import { spawn, execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as dormir } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

export const PROGRAMA = process.env.BRIVEL_PROGRAMA ?? '';
export const MOTIVO_PULO = PROGRAMA ? false : 'BRIVEL_PROGRAMA não aponta o programa a testar';
export const ENDERECO_PAGINA = 'brivel://app/index.html';
export const TITULO = 'Brivel Zeviziz';
export const CLASSE = 'brivel-zeviziz';
export const PASTA_CAPTURAS = process.env.BRIVEL_CAPTURAS ?? '';

const AQUI = path.dirname(fileURLToPath(import.meta.url));
const VARIAVEL_MARCA = 'BRIVEL_JANELA_MARCA';
const PYTHON_SISTEMA = '/usr/bin/python3';

// ---- Waiting.

// Calls `teste` until it answers something truthy and returns that answer; an
// exception counts as "not yet". Past the deadline, fails with the description
// and the last answer or error seen.
export async function esperar(teste, { ms = 10_000, passo = 100, descricao = 'a condição' } = {}) {
  const limite = Date.now() + ms;
  let ultimo;
  for (;;) {
    try {
      const v = await teste();
      if (v) return v;
      ultimo = v;
    } catch (e) {
      ultimo = e;
    }
    if (Date.now() >= limite) {
      const visto = ultimo instanceof Error ? `erro: ${ultimo.message}` : `último valor: ${JSON.stringify(ultimo)}`;
      throw new Error(`em ${ms} ms não se deu ${descricao} (${visto})`);
    }
    await dormir(passo);
  }
}

// Like esperar, but a deadline without the condition answers null: for the
// places where "it did not happen within this time" is itself the finding.
export async function observar(teste, { ms = 2_000, passo = 100 } = {}) {
  try {
    return await esperar(teste, { ms, passo });
  } catch {
    return null;
  }
}

// ---- Processes.

// /proc/<pid>/stat as {pid, estado, pai, nome}; null when the process is gone.
export function lerStat(pid) {
  let texto;
  try {
    texto = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  const fecha = texto.lastIndexOf(')');
  const nome = texto.slice(texto.indexOf('(') + 1, fecha);
  const campos = texto.slice(fecha + 2).split(' ');
  return { pid: Number(pid), estado: campos[0], pai: Number(campos[1]), nome };
}

// A zombie has ended: only its parent's bookkeeping is left.
export function vivo(pid) {
  const s = lerStat(pid);
  return s !== null && s.estado !== 'Z' && s.estado !== 'X';
}

function todosOsProcessos() {
  const lista = [];
  for (const nome of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(nome)) continue;
    const s = lerStat(nome);
    if (s) lista.push(s);
  }
  return lista;
}

// Every living process under `pid`, children first.
export function descendentes(pid) {
  const filhos = new Map();
  for (const s of todosOsProcessos()) {
    if (s.estado === 'Z') continue;
    if (!filhos.has(s.pai)) filhos.set(s.pai, []);
    filhos.get(s.pai).push(s);
  }
  const saida = [];
  const fila = [...(filhos.get(pid) ?? [])];
  while (fila.length) {
    const s = fila.shift();
    saida.push(s);
    fila.push(...(filhos.get(s.pid) ?? []));
  }
  return saida;
}

// The name the executable was started as (argv[0] without its folder); /proc's
// "comm" is cut to 15 characters.
export function nomeExecutavel(pid) {
  try {
    const argv0 = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
    return path.basename(argv0);
  } catch {
    return '';
  }
}

function marcados(marca) {
  const alvo = `${VARIAVEL_MARCA}=${marca}`;
  const pids = [];
  for (const nome of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(nome) || Number(nome) === process.pid) continue;
    let ambiente;
    try {
      ambiente = fs.readFileSync(`/proc/${nome}/environ`, 'latin1');
    } catch {
      continue;
    }
    if (ambiente.split('\0').includes(alvo)) pids.push(Number(nome));
  }
  return pids.filter(vivo);
}

function sinal(pid, nome) {
  try {
    process.kill(pid, nome);
  } catch {
    // already gone
  }
}

// Ends every process that carries the mark: TERM, then KILL for whoever is
// still there after a moment.
async function encerrarMarcados(marca, graca = 2_000) {
  for (const pid of marcados(marca)) sinal(pid, 'SIGTERM');
  await observar(() => marcados(marca).length === 0, { ms: graca, passo: 50 });
  for (const pid of marcados(marca)) sinal(pid, 'SIGKILL');
  await observar(() => marcados(marca).length === 0, { ms: 2_000, passo: 50 });
}

// Marks and folders still owned when node leaves, whatever the reason.
const marcasAbertas = new Set();
const pastasAbertas = new Set();

function limparAoSair() {
  for (const marca of marcasAbertas) for (const pid of marcados(marca)) sinal(pid, 'SIGKILL');
  for (const pasta of pastasAbertas) fs.rmSync(pasta, { recursive: true, force: true });
  marcasAbertas.clear();
  pastasAbertas.clear();
}
process.on('exit', limparAoSair);
for (const nome of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(nome, () => {
    limparAoSair();
    process.exit(128 + os.constants.signals[nome]);
  });
}

// Runs a tool to its end within `ms` and answers its standard output.
export function rodar(comando, args, { env, ms = 30_000, entrada } = {}) {
  return new Promise((resolver, rejeitar) => {
    const filho = execFile(
      comando,
      args,
      { env, timeout: ms, killSignal: 'SIGKILL', maxBuffer: 64 * 1024 * 1024, encoding: 'utf8' },
      (erro, saida, erros) => {
        if (erro) {
          erro.message = `${comando} ${args.join(' ')}: ${erro.message}\n${erros}`;
          rejeitar(erro);
        } else {
          resolver(saida);
        }
      },
    );
    if (entrada !== undefined) filho.stdin.end(entrada);
  });
}

// A started process whose output is kept; `linha` waits for a line.
class Processo {
  constructor(nome, filho) {
    this.nome = nome;
    this.filho = filho;
    this.saida = '';
    this.fim = new Promise((resolver) => filho.on('exit', (codigo, sinalRecebido) => resolver({ codigo, sinal: sinalRecebido })));
    this.terminou = false;
    this.fim.then(() => {
      this.terminou = true;
    });
    for (const fluxo of [filho.stdout, filho.stderr]) {
      if (!fluxo) continue;
      fluxo.setEncoding('utf8');
      fluxo.on('data', (pedaco) => {
        this.saida += pedaco;
      });
    }
  }

  get pid() {
    return this.filho.pid;
  }

  linhas() {
    return this.saida.split('\n').filter((l) => l.length > 0);
  }

  // The first line that `teste` accepts, waited for.
  linha(teste, ms = 10_000, descricao = 'a linha esperada') {
    return esperar(
      () => {
        if (this.terminou && !this.linhas().some(teste)) {
          throw new Error(`${this.nome} terminou; saída:\n${this.saida.slice(-2000)}`);
        }
        return this.linhas().find(teste);
      },
      { ms, passo: 50, descricao: `${descricao} de ${this.nome}` },
    );
  }
}

function iniciar(nome, comando, args, env, stdio = ['ignore', 'pipe', 'pipe']) {
  const filho = spawn(comando, args, { env, stdio, detached: true });
  filho.on('error', () => {});
  return new Processo(nome, filho);
}

// A TCP port nobody listens on right now.
export function portaLivre() {
  return new Promise((resolver, rejeitar) => {
    const s = net.createServer();
    s.unref();
    s.on('error', rejeitar);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolver(port));
    });
  });
}

// ---- The display, the bus, the window manager and the folders.

export class Mundo {
  static async criar({ gerenciador = true } = {}) {
    const mundo = new Mundo();
    try {
      await mundo.#iniciar(gerenciador);
    } catch (e) {
      await mundo.encerrar();
      throw e;
    }
    return mundo;
  }

  constructor() {
    this.marca = randomUUID();
    marcasAbertas.add(this.marca);
    this.raiz = fs.mkdtempSync(path.join(os.tmpdir(), 'brivel-janela-'));
    pastasAbertas.add(this.raiz);
    this.pastas = {};
    for (const nome of ['home', 'dados', 'cache', 'config', 'runtime', 'arquivos', 'capturas']) {
      this.pastas[nome] = path.join(this.raiz, nome);
      fs.mkdirSync(this.pastas[nome], { mode: 0o700 });
    }
    this.processos = [];
    this.display = null;
    this.barramento = null;
  }

  // The environment of everything started in this world.
  ambiente(extra = {}) {
    const env = {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      LANG: 'C.UTF-8',
      HOME: this.pastas.home,
      XDG_DATA_HOME: this.pastas.dados,
      XDG_CACHE_HOME: this.pastas.cache,
      XDG_CONFIG_HOME: this.pastas.config,
      XDG_RUNTIME_DIR: this.pastas.runtime,
      NO_AT_BRIDGE: '1',
      GDK_BACKEND: 'x11',
      [VARIAVEL_MARCA]: this.marca,
      // The sanitizers' settings of the test run reach the program too.
      ...Object.fromEntries(Object.entries(process.env).filter(([nome]) => /^(A|UB|L)SAN_OPTIONS$/.test(nome))),
      ...extra,
    };
    if (this.display) env.DISPLAY = this.display;
    if (this.barramento) env.DBUS_SESSION_BUS_ADDRESS = this.barramento;
    return env;
  }

  async #iniciar(gerenciador) {
    // Xvfb picks a free display itself and writes its number on fd 3.
    const xvfb = iniciar(
      'Xvfb',
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'],
      this.ambiente(),
      ['ignore', 'pipe', 'pipe', 'pipe'],
    );
    this.processos.push(xvfb);
    let numero = '';
    xvfb.filho.stdio[3].setEncoding('utf8');
    xvfb.filho.stdio[3].on('data', (p) => {
      numero += p;
    });
    await esperar(
      () => {
        if (xvfb.terminou) throw new Error(`Xvfb terminou: ${xvfb.saida}`);
        return /^\d+\n/.test(numero);
      },
      { ms: 15_000, descricao: 'o número do display do Xvfb' },
    );
    this.display = `:${numero.trim()}`;

    const dbus = iniciar(
      'dbus-daemon',
      'dbus-daemon',
      ['--session', '--nofork', '--nopidfile', '--print-address=1'],
      this.ambiente(),
    );
    this.processos.push(dbus);
    this.barramento = (await dbus.linha((l) => l.includes('='), 10_000, 'o endereço')).trim();

    if (gerenciador) {
      const wm = iniciar('openbox', 'openbox', ['--sm-disable'], this.ambiente());
      this.processos.push(wm);
      // An EWMH manager announces itself on the root window.
      await esperar(
        async () => {
          if (wm.terminou) throw new Error(`openbox terminou: ${wm.saida}`);
          const r = await this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
          return /window id # 0x/.test(r);
        },
        { ms: 15_000, descricao: 'o gerenciador de janelas no ar' },
      );
    }
  }

  // An X tool run against this display.
  x(comando, args, ms = 10_000) {
    return rodar(comando, args, { env: this.ambiente(), ms });
  }

  async encerrar() {
    await encerrarMarcados(this.marca);
    for (const p of this.processos) {
      if (!p.terminou) sinal(-p.pid, 'SIGKILL');
    }
    marcasAbertas.delete(this.marca);
    await fsp.rm(this.raiz, { recursive: true, force: true });
    pastasAbertas.delete(this.raiz);
  }
}

// ---- WebDriver.

export class ErroWebDriver extends Error {
  constructor(codigo, mensagem, status) {
    super(`WebDriver ${status} ${codigo}: ${mensagem}`);
    this.codigo = codigo;
    this.status = status;
  }
}

// The program started by WebKitWebDriver in a world, with its automation
// session. `saida` holds the driver's standard output and error, which the
// program inherits.
export class Programa {
  // `ambiente` adds to or replaces variables of the world's environment for
  // this program (and its driver) alone.
  static async abrir(mundo, { binario = PROGRAMA, args = ['--automation'], esperarPagina = true, ambiente = {} } = {}) {
    if (!binario) throw new Error('nenhum programa a abrir: BRIVEL_PROGRAMA está vazio');
    const programa = new Programa(mundo, binario, args, ambiente);
    try {
      await programa.#iniciar();
      if (esperarPagina) await programa.esperarPagina();
    } catch (e) {
      e.message += `\n--- saída do driver e do programa ---\n${programa.saida.slice(-4000)}`;
      await programa.encerrar();
      throw e;
    }
    return programa;
  }

  constructor(mundo, binario, args, ambiente = {}) {
    this.ambiente = ambiente;
    this.mundo = mundo;
    this.binario = binario;
    this.args = args;
    this.driver = null;
    this.porta = null;
    this.sessao = null;
    this.pid = null;
  }

  get saida() {
    return this.driver ? this.driver.saida : '';
  }

  async #iniciar() {
    for (let tentativa = 0; ; tentativa++) {
      this.porta = await portaLivre();
      this.driver = iniciar('WebKitWebDriver', 'WebKitWebDriver', [`--port=${this.porta}`], this.mundo.ambiente(this.ambiente));
      this.mundo.processos.push(this.driver);
      try {
        await esperar(
          async () => {
            if (this.driver.terminou) throw new Error(`o driver terminou: ${this.driver.saida}`);
            return (await this.pedir('GET', '/status', undefined, 1_000)).ready;
          },
          { ms: 10_000, passo: 50, descricao: 'o driver pronto' },
        );
        break;
      } catch (e) {
        sinal(-this.driver.pid, 'SIGKILL');
        if (tentativa >= 2) throw e;
      }
    }
    const capacidades = {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: this.binario, args: this.args } },
      },
    };
    // A program that never answers the automation protocol leaves this call
    // hanging: it is bounded, and the caller's cleanup ends everything.
    const sessao = await this.pedir('POST', '/session', capacidades, 30_000);
    this.sessao = sessao.sessionId;
    await this.comando('POST', 'timeouts', { script: 120_000 });
    this.pid = await esperar(
      () => descendentes(this.driver.pid).find((s) => s.pai === this.driver.pid)?.pid,
      { ms: 5_000, descricao: 'o processo do programa' },
    );
  }

  async pedir(metodo, caminho, corpo, ms = 30_000) {
    const resposta = await fetch(`http://127.0.0.1:${this.porta}${caminho}`, {
      method: metodo,
      headers: corpo === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
      body: corpo === undefined ? undefined : JSON.stringify(corpo),
      signal: AbortSignal.timeout(ms),
    });
    const texto = await resposta.text();
    let json;
    try {
      json = JSON.parse(texto);
    } catch {
      throw new ErroWebDriver('resposta ilegível', texto.slice(0, 500), resposta.status);
    }
    const valor = json.value;
    if (!resposta.ok || (valor && typeof valor === 'object' && 'error' in valor && resposta.status >= 400)) {
      throw new ErroWebDriver(valor?.error, valor?.message, resposta.status);
    }
    return valor;
  }

  comando(metodo, caminho, corpo, ms) {
    return this.pedir(metodo, `/session/${this.sessao}/${caminho}`, corpo, ms);
  }

  // Runs a function body in the page; `arguments` holds args.
  executar(script, args = [], ms = 15_000) {
    return this.comando('POST', 'execute/sync', { script, args }, ms);
  }

  // Runs a function body in the page that calls its last argument with the result.
  executarAssincrono(script, args = [], ms = 60_000) {
    return this.comando('POST', 'execute/async', { script, args }, ms);
  }

  // __ponte.invoke in the page: {ok: reply} or {err: rejection value}. An Error
  // thrown in the page arrives as its text, so that it survives the trip.
  async invocar(cmd, args = {}, ms = 60_000) {
    const r = await this.executarAssincrono(
      `const [cmd, args, fim] = arguments;
       const ponte = window.__ponte;
       if (!ponte || typeof ponte.invoke !== 'function') { fim({ semPonte: true }); return; }
       const texto = (e) => (e instanceof Error ? e.name + ': ' + e.message : e === undefined ? null : e);
       let p;
       try { p = ponte.invoke(cmd, args); } catch (e) { fim({ lancou: texto(e) }); return; }
       Promise.resolve(p).then((v) => fim({ ok: v === undefined ? null : v }), (e) => fim({ err: texto(e) }));`,
      [cmd, args],
      ms,
    );
    if (r?.semPonte) throw new Error('a página não tem window.__ponte');
    if (r && 'lancou' in r) throw new Error(`__ponte.invoke lançou na chamada: ${JSON.stringify(r.lancou)}`);
    return r;
  }

  // Starts a call and returns at once; `nome` names it in the page, where
  // window.__chamadas[nome] then holds {fim: false} and later {fim, ok|err}.
  async iniciarChamada(nome, cmd, args = {}) {
    await this.executar(
      `const [nome, cmd, args] = arguments;
       window.__chamadas = window.__chamadas || {};
       const estado = (window.__chamadas[nome] = { fim: false });
       window.__ponte.invoke(cmd, args).then(
         (v) => Object.assign(estado, { fim: true, ok: v === undefined ? null : v }),
         (e) => Object.assign(estado, { fim: true, err: e instanceof Error ? e.message : e }),
       );
       return true;`,
      [nome, cmd, args],
    );
  }

  chamada(nome) {
    return this.executar('return (window.__chamadas || {})[arguments[0]] || null;', [nome]);
  }

  // Runs `corpo` in the page a moment later, so that this request is answered
  // before it can take the page or the program down. The body is compiled with
  // the rest of this script, never evaluated from a string in the page, which
  // the page's policy forbids.
  async dispararDepois(corpo, atraso = 100) {
    await this.executar(`setTimeout(() => { ${corpo} }, ${Number(atraso)}); return true;`);
  }

  // Subscribes to a program event; the messages gather in the page and
  // `eventos` reads them. Answers the invoke result ({ok: subscription}|{err}).
  async assinar(evento) {
    return this.executarAssincrono(
      `const [evento, fim] = arguments;
       const ponte = window.__ponte;
       const lista = [];
       let handler;
       try { handler = ponte.callback((m) => lista.push(m)); } catch (e) { fim({ err: String(e) }); return; }
       ponte.invoke('plugin:event|listen', { event: evento, target: { kind: 'Any' }, handler }).then(
         (id) => { window.__eventos = window.__eventos || {}; window.__eventos[id] = lista; fim({ ok: id }); },
         (e) => fim({ err: e instanceof Error ? e.message : e }),
       );`,
      [evento],
    );
  }

  eventos(assinatura) {
    return this.executar(
      'const l = (window.__eventos || {})[arguments[0]]; return l ? JSON.parse(JSON.stringify(l)) : null;',
      [assinatura],
    );
  }

  async esperarPagina(ms = 20_000) {
    return esperar(
      async () => {
        // React draws after the load event, in a task of its own: a page
        // counts as open once its title bar is on screen.
        const [href, estado, barra] = await this.executar(
          "return [location.href, document.readyState, !!document.querySelector('header.titlebar')];",
          [],
          3_000,
        );
        return href === ENDERECO_PAGINA && estado === 'complete' && barra;
      },
      { ms, passo: 100, descricao: `a página ${ENDERECO_PAGINA} carregada e desenhada` },
    );
  }

  // The program's visible top-level X window: the one named with the title,
  // owned by the program's process (GTK's hidden leader window is unmapped).
  async janela(ms = 10_000) {
    return esperar(
      async () => {
        let ids;
        try {
          ids = (await this.mundo.x('xdotool', ['search', '--all', '--onlyvisible', '--name', `^${TITULO}$`]))
            .split('\n')
            .filter(Boolean);
        } catch {
          return null; // xdotool search exits 1 when nothing matches
        }
        const nossos = [];
        for (const id of ids) {
          if ((await pidDaJanela(this.mundo, id)) === this.pid) nossos.push(id);
        }
        return nossos.length === 1 ? nossos[0] : null;
      },
      { ms, descricao: 'a janela visível do programa' },
    );
  }

  // Ends the session, the program and the driver, whatever state they are in.
  async encerrar() {
    if (this.sessao && this.pid && vivo(this.pid)) {
      try {
        await this.comando('DELETE', '', undefined, 5_000);
      } catch {
        // a program already gone or stuck is ended below
      }
      await observar(() => !vivo(this.pid), { ms: 5_000, passo: 50 });
    }
    if (this.pid && vivo(this.pid)) {
      for (const s of descendentes(this.pid)) sinal(s.pid, 'SIGKILL');
      sinal(this.pid, 'SIGKILL');
    }
    if (this.driver && !this.driver.terminou) {
      sinal(-this.driver.pid, 'SIGTERM');
      await observar(() => this.driver.terminou, { ms: 2_000, passo: 50 });
      sinal(-this.driver.pid, 'SIGKILL');
    }
    this.sessao = null;
  }
}

// ---- X11.

export async function pidDaJanela(mundo, id) {
  try {
    const r = await mundo.x('xprop', ['-id', id, '_NET_WM_PID']);
    const m = /= (\d+)/.exec(r);
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

// Size and position of a window as X has it: {x, y, largura, altura, mapeada}.
export async function geometria(mundo, id) {
  const r = await mundo.x('xwininfo', ['-id', id]);
  const n = (rotulo) => Number(new RegExp(`${rotulo}:\\s+(-?\\d+)`).exec(r)[1]);
  return {
    x: n('Absolute upper-left X'),
    y: n('Absolute upper-left Y'),
    largura: n('Width'),
    altura: n('Height'),
    mapeada: /Map State:\s+IsViewable/.test(r),
  };
}

// One property of a window as xprop prints it (text after "=" or ":"), or null.
export async function propriedade(mundo, id, nome) {
  const r = await mundo.x('xprop', ['-id', id, nome]);
  if (/not found|no such atom/i.test(r)) return null;
  return r;
}

export async function estadosJanela(mundo, id) {
  const r = await propriedade(mundo, id, '_NET_WM_STATE');
  if (!r) return [];
  const m = /=\s*(.*)$/m.exec(r);
  return m ? m[1].split(',').map((s) => s.trim()).filter(Boolean) : [];
}

export async function janelaExiste(mundo, id) {
  try {
    await mundo.x('xwininfo', ['-id', id]);
    return true;
  } catch {
    return false;
  }
}

// Where a point of the page (CSS pixels at scale 1, from the viewport's
// corner) is on the X screen: the window's place, plus the frame GTK draws
// round the content when no compositor runs (none when maximised).
export async function pontoNaTela(mundo, programa, id, x, y) {
  const g = await geometria(mundo, id);
  const [largura, altura] = await programa.executar('return [innerWidth, innerHeight];');
  return {
    x: Math.round(g.x + (g.largura - largura) / 2 + x),
    y: Math.round(g.y + (g.altura - altura) / 2 + y),
  };
}

// Moves the pointer and waits until X has it there. xdotool's own wait
// never ends when the pointer is there already, so that case is left alone.
export async function moverPonteiro(mundo, { x, y }) {
  const agora = await mundo.x('xdotool', ['getmouselocation', '--shell']);
  const [px, py] = ['X', 'Y'].map((k) => Number(new RegExp(`^${k}=(-?\\d+)`, 'm').exec(agora)[1]));
  if (px === Math.round(x) && py === Math.round(y)) return;
  await mundo.x('xdotool', ['mousemove', '--sync', String(Math.round(x)), String(Math.round(y))]);
}

// Real X input at a screen point: the pointer moves there, then presses the
// primary button `vezes` times, `intervalo` ms apart (a double press is two
// within the desktop's double-click time).
export async function clicarNaTela(mundo, { x, y }, { vezes = 1, intervalo = 120 } = {}) {
  await moverPonteiro(mundo, { x, y });
  await mundo.x('xdotool', ['click', '--repeat', String(vezes), '--delay', String(intervalo), '1']);
}

// A PNG of the window's pixels as X has them (the web view and all).
export async function capturarJanela(mundo, id, nome) {
  const pasta = PASTA_CAPTURAS || mundo.pastas.capturas;
  fs.mkdirSync(pasta, { recursive: true });
  const arquivo = path.join(pasta, `${nome}.png`);
  await mundo.x('import', ['-silent', '-window', id, `PNG24:${arquivo}`], 20_000);
  return arquivo;
}

// ---- PNG.

// Decodes an 8-bit, non-interlaced PNG into {largura, altura, canais, pixels}.
export function lerPng(buffer) {
  const assinatura = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!buffer.subarray(0, 8).equals(assinatura)) throw new Error('não é PNG');
  let pos = 8;
  let cabecalho;
  let paleta = null;
  const dados = [];
  while (pos < buffer.length) {
    const tamanho = buffer.readUInt32BE(pos);
    const tipo = buffer.toString('latin1', pos + 4, pos + 8);
    const corpo = buffer.subarray(pos + 8, pos + 8 + tamanho);
    if (tipo === 'IHDR') {
      cabecalho = {
        largura: corpo.readUInt32BE(0),
        altura: corpo.readUInt32BE(4),
        profundidade: corpo[8],
        cor: corpo[9],
        entrelacado: corpo[12],
      };
    } else if (tipo === 'PLTE') {
      paleta = corpo;
    } else if (tipo === 'IDAT') {
      dados.push(corpo);
    } else if (tipo === 'IEND') {
      break;
    }
    pos += 12 + tamanho;
  }
  const { largura, altura, profundidade, cor, entrelacado } = cabecalho;
  if (profundidade !== 8 || entrelacado !== 0) throw new Error(`PNG de ${profundidade} bits ou entrelaçado`);
  const canaisPorCor = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
  const bpp = canaisPorCor[cor];
  const bruto = zlib.inflateSync(Buffer.concat(dados));
  const linha = largura * bpp;
  const saida = Buffer.alloc(linha * altura);
  for (let y = 0; y < altura; y++) {
    const filtro = bruto[y * (linha + 1)];
    const origem = bruto.subarray(y * (linha + 1) + 1, (y + 1) * (linha + 1));
    const atual = saida.subarray(y * linha, (y + 1) * linha);
    const anterior = y > 0 ? saida.subarray((y - 1) * linha, y * linha) : Buffer.alloc(linha);
    for (let i = 0; i < linha; i++) {
      const a = i >= bpp ? atual[i - bpp] : 0;
      const b = anterior[i];
      const c = i >= bpp ? anterior[i - bpp] : 0;
      let v;
      switch (filtro) {
        case 0: v = 0; break;
        case 1: v = a; break;
        case 2: v = b; break;
        case 3: v = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c;
          const pa = Math.abs(p - a);
          const pb = Math.abs(p - b);
          const pc = Math.abs(p - c);
          v = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`filtro PNG ${filtro}`);
      }
      atual[i] = (origem[i] + v) & 0xff;
    }
  }
  if (cor === 3) {
    const rgb = Buffer.alloc(largura * altura * 3);
    for (let i = 0; i < largura * altura; i++) paleta.copy(rgb, i * 3, saida[i] * 3, saida[i] * 3 + 3);
    return { largura, altura, canais: 3, pixels: rgb };
  }
  return { largura, altura, canais: bpp, pixels: saida };
}

// How many different colours the image has (alpha left aside), counted up to `teto`.
export function coresDistintas(imagem, teto = 1_000) {
  const { pixels, canais } = imagem;
  const cores = new Set();
  const corDe = canais >= 3 ? (i) => (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2] : (i) => pixels[i];
  for (let i = 0; i < pixels.length && cores.size < teto; i += canais) cores.add(corDe(i));
  return cores.size;
}

// ---- Media and files for the conversions.

function ffmpeg(args, ms = 120_000) {
  return rodar('ffmpeg', ['-nostdin', '-hide_banner', '-loglevel', 'error', '-y', ...args], { ms });
}

// Writes through a plain temporary name and renames, so that any name works.
async function gerar(pasta, nome, args, ms) {
  const temporario = path.join(pasta, `.gerando-${randomUUID()}${path.extname(nome)}`);
  await ffmpeg([...args, temporario], ms);
  const destino = path.join(pasta, nome);
  await fsp.rename(temporario, destino);
  return destino;
}

export function gerarAudio(pasta, nome, segundos = 3) {
  return gerar(pasta, nome, ['-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=44100:duration=${segundos}`, '-ac', '2']);
}

// In FFmpeg's mpeg4, so that MP4 means a real H.264 encode that runs for
// seconds: an H.264 source would only be copied into its new container, and
// a test that needs the conversion under way could find it already done.
export function gerarVideo(pasta, nome, segundos = 40) {
  return gerar(
    pasta,
    nome,
    ['-f', 'lavfi', '-i', `testsrc=size=1280x720:rate=30:duration=${segundos}`, '-c:v', 'mpeg4', '-q:v', '12'],
    180_000,
  );
}

export function gerarImagem(pasta, nome) {
  return gerar(pasta, nome, ['-f', 'lavfi', '-i', 'testsrc=size=96x64:rate=1', '-frames:v', '1']);
}

// ffprobe's view of a file: {formato, duracao, codecs}.
export async function sondar(arquivo) {
  const r = JSON.parse(
    await rodar('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams', arquivo]),
  );
  return {
    formato: r.format.format_name,
    duracao: Number(r.format.duration),
    codecs: r.streams.map((s) => s.codec_name),
  };
}

// ---- Dragging a file onto a window.

// A small GTK window offering `arquivo` as text/uri-list, placed at (x, y).
export async function abrirFonteDeArrasto(mundo, arquivo, x, y) {
  const fonte = iniciar(
    'fonte de arrasto',
    PYTHON_SISTEMA,
    [path.join(AQUI, 'fonte_arrasto.py'), arquivo, String(x), String(y)],
    mundo.ambiente(),
  );
  mundo.processos.push(fonte);
  await fonte.linha((l) => l === 'pronta', 15_000, 'a janela pronta');
  const id = await esperar(
    async () => {
      try {
        const ids = (await mundo.x('xdotool', ['search', '--all', '--onlyvisible', '--name', '^fonte de arrasto$']))
          .split('\n')
          .filter(Boolean);
        return ids.length === 1 ? ids[0] : null;
      } catch {
        return null;
      }
    },
    { ms: 10_000, descricao: 'a janela da fonte de arrasto' },
  );
  return { processo: fonte, id };
}

// Presses on `de`, drags in steps past GTK's threshold, waits for the source to
// start the drag, moves onto `para`, lets `pronto` (if given) say when the
// target has seen the drag, and releases. Answers the source's lines and
// where the pointer was when the button went up.
export async function arrastar(mundo, fonte, de, para, { pronto } = {}) {
  const mover = (x, y) => mundo.x('xdotool', ['mousemove', '--sync', String(Math.round(x)), String(Math.round(y))]);
  await mover(de.x, de.y);
  await mundo.x('xdotool', ['mousedown', '1']);
  for (let i = 1; i <= 6; i++) await mover(de.x + i * 5, de.y + i * 5);
  await fonte.processo.linha((l) => l === 'inicio', 5_000, 'o início do arrasto');
  const passos = 12;
  for (let i = 1; i <= passos; i++) {
    await mover(de.x + ((para.x - de.x) * i) / passos, de.y + ((para.y - de.y) * i) / passos);
  }
  // XDND answers each position; a few small moves over the target let the
  // target answer before the button goes up.
  await esperar(
    async () => {
      await mover(para.x + (Date.now() % 7), para.y);
      return pronto ? pronto() : true;
    },
    { ms: 5_000, passo: 100, descricao: 'o alvo vendo o arrasto' },
  ).catch(() => {});
  const ponteiro = await mundo.x('xdotool', ['getmouselocation', '--shell']);
  const [px, py] = ['X', 'Y'].map((k) => Number(new RegExp(`^${k}=(\\d+)`, 'm').exec(ponteiro)[1]));
  await mundo.x('xdotool', ['mouseup', '1']);
  await fonte.processo.linha((l) => l === 'fim', 10_000, 'o fim do arrasto');
  return { linhas: fonte.processo.linhas(), soltoEm: { x: px, y: py } };
}
