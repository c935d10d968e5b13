// The screens used as a person uses them, in the real program: WebKit's
// WebDriver starts it on an X display of its own (Xvfb), the open dialogs are
// answered from a file the tests write before each click, the buttons are
// clicked through the automation session, and what the screens say is read
// back and compared with the files the real back-end and FFmpeg wrote. Each
// group gets a fresh program with fresh XDG folders; the files it converts are
// made in its own folder with real codecs (ImageMagick, FFmpeg, plain text).
//
//   BRIVEL_PROGRAMA=build/app/brivel-zeviziz node --test app/tests/janela/telas.test.mjs
//
// Without BRIVEL_PROGRAMA every group is skipped. BRIVEL_CAPTURAS names a
// folder that keeps the screenshots of both screens in four languages, light
// and dark, and each group's program output.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  MOTIVO_PULO,
  PASTA_CAPTURAS,
  Mundo,
  Programa,
  capturarJanela,
  clicarNaTela,
  coresDistintas,
  descendentes,
  esperar,
  gerarAudio,
  lerPng,
  nomeExecutavel,
  observar,
  pontoNaTela,
  rodar,
  vivo,
} from './apoio.mjs';

// The key under which WebDriver hands over a page element.
const ELEMENTO = 'element-6066-11e4-a52e-4f735466cecf';
const SUFIXO_PARCIAL = '.brivel-convert-parcial';

// ---------------------------------------------------------------------------
// A group with a program of its own whose open dialogs answer what the test
// chose last (`g.escolher`), started in the given language and theme.

function comTelas(nomeGrupo, { idioma = 'pt-BR', tema = 'claro' } = {}) {
  const g = { mundo: null, programa: null, dialogo: null, pasta: null };
  before(
    async () => {
      g.mundo = await Mundo.criar();
      g.dialogo = path.join(g.mundo.raiz, 'dialogo.json');
      g.pasta = g.mundo.pastas.arquivos;
      fs.writeFileSync(g.dialogo, 'null');
      g.programa = await Programa.abrir(g.mundo, { ambiente: { BRIVEL_DIALOGOS_DE_TESTE: g.dialogo } });
      await prepararPagina(g.programa, { idioma, tema });
    },
    { timeout: 90_000 },
  );
  after(
    async () => {
      guardarSaida(nomeGrupo, g.programa);
      await g.programa?.encerrar();
      await g.mundo?.encerrar();
    },
    { timeout: 60_000 },
  );
  // What the user picks in the next dialog: null (cancel), a path or a list.
  g.escolher = (valor) => fs.writeFileSync(g.dialogo, JSON.stringify(valor));
  g.it = (nome, opcoes, corpo) =>
    it(nome, opcoes, async (t) => {
      try {
        await corpo(t);
      } catch (e) {
        const tela = g.programa ? await lerTela(g.programa).catch((x) => ({ ilegivel: x.message })) : null;
        e.message += `\n--- a tela por último ---\n${JSON.stringify(tela, null, 1)}`;
        e.message += g.programa ? `\n--- fim da saída do programa ---\n${g.programa.saida.slice(-3000)}` : '';
        throw e;
      }
    });
  return g;
}

function guardarSaida(nome, programa) {
  if (!PASTA_CAPTURAS || !programa) return;
  fs.mkdirSync(PASTA_CAPTURAS, { recursive: true });
  fs.writeFileSync(path.join(PASTA_CAPTURAS, `saida-telas-${nome}.txt`), programa.saida);
}

// The stored language and theme, taken by a fresh page: reload and wait for
// the home screen drawn in that language.
async function prepararPagina(p, { idioma, tema }) {
  await p.executar(
    "localStorage.setItem('idioma', arguments[0]); localStorage.setItem('tema', arguments[1]); return true;",
    [idioma, tema],
  );
  await p.comando('POST', 'refresh', {});
  await p.esperarPagina();
  await esperar(
    async () => {
      const t = await lerTela(p);
      return t.tela === 'inicio' && t.lang === idioma && t.escuro === (tema === 'escuro') && t;
    },
    { ms: 15_000, descricao: `a tela inicial em ${idioma}, tema ${tema}` },
  );
}

// ---------------------------------------------------------------------------
// Reading the page. Everything the checks need in one trip: which screen is
// up and the texts a person sees on it.

const LER_TELA = `
  const tx = (e) => (e ? e.textContent : null);
  const raiz = document.documentElement;
  const secao = document.querySelector('main.stage > section.screen');
  const tela = !secao ? null : secao.querySelector('.servicos') ? 'inicio' : secao.querySelector('footer.foot') ? 'converter' : 'outra';
  const linha = (li) => ({
    nome: tx(li.querySelector('.item-t b')),
    bdi: tx(li.querySelector('.item-t b bdi')),
    linha: tx(li.querySelector('.item-t > span')),
    chip: tx(li.querySelector('.chip')),
  });
  const itens = Array.from(document.querySelectorAll('.itens'))
    .filter((ul) => !ul.closest('.feito'))
    .flatMap((ul) => Array.from(ul.querySelectorAll(':scope > .item')).map(linha));
  const andamento = document.querySelector('.andamento');
  const barra = andamento && andamento.querySelector('.bar:not(.fina) > i');
  const fina = andamento && andamento.querySelector('.bar.fina > i');
  const feito = document.querySelector('.feito');
  const principal = document.querySelector('footer.foot .btn-primary');
  const cancelar = document.querySelector('footer.foot .end .btn-ghost');
  const voltar = secao && secao.querySelector('.wrap > button.link');
  return {
    tela,
    lang: raiz.getAttribute('lang'),
    dir: raiz.getAttribute('dir'),
    escuro: raiz.classList.contains('dark'),
    h1: tx(secao && secao.querySelector('h1')),
    itens,
    alvos: Array.from(document.querySelectorAll('.sits .sit')).map((b) => ({ rotulo: tx(b.querySelector('b')), on: b.getAttribute('aria-pressed') === 'true' })),
    rodape: tx(document.querySelector('footer.foot .foot-note')),
    principal: principal ? { texto: tx(principal), desabilitado: principal.disabled } : null,
    cancelar: cancelar ? tx(cancelar) : null,
    voltarDesabilitado: voltar ? voltar.disabled : null,
    andamento: andamento && {
      titulo: tx(andamento.querySelector('.acoes b')),
      pct: tx(andamento.querySelector('.acoes .fim')),
      largura: barra && barra.style.inlineSize,
      atual: tx(andamento.querySelector('.atual')),
      fina: fina && fina.style.inlineSize,
    },
    feito: feito && {
      antigo: feito.hasAttribute('data-teste-antigo'),
      titulo: tx(feito.querySelector('.feito-t')),
      itens: Array.from(feito.querySelectorAll('.itens > .item')).map(linha),
    },
    erros: Array.from(document.querySelectorAll('.erro-box')).map(tx),
    imagens: document.images.length,
  };
`;

function lerTela(p) {
  return p.executar(LER_TELA, [], 5_000);
}

// Waits until the screen read satisfies `teste`; answers that reading.
async function esperarTela(p, teste, descricao, ms = 20_000) {
  let visto;
  try {
    return await esperar(
      async () => {
        visto = await lerTela(p);
        return teste(visto) && visto;
      },
      { ms, passo: 100, descricao },
    );
  } catch (e) {
    e.message += `\nvisto por último: ${JSON.stringify(visto)}`;
    throw e;
  }
}

// ---------------------------------------------------------------------------
// Clicking. `localizar` is a function body run in the page that answers the
// element (or null); the click is WebDriver's own, which scrolls the element
// into view and presses it where it is visible, and fails when something else
// covers it. A disabled element is waited for, never clicked.

async function clicar(p, descricao, localizar, args = [], ms = 10_000) {
  await esperar(
    async () => {
      const el = await p.executar(
        `const el = (() => { ${localizar} })(); return el && !el.disabled ? el : null;`,
        args,
        5_000,
      );
      if (!el) return false;
      await p.comando('POST', `element/${el[ELEMENTO]}/click`, {});
      return true;
    },
    { ms, passo: 100, descricao: `o clique em ${descricao}` },
  );
}

const EM = {
  cartao: "return document.querySelectorAll('.servicos > button.card.serv')[arguments[0]] || null;",
  qualquerTipo: "return document.querySelector('.servicos ~ .acoes > .btn.btn-outline');",
  pastaInteira: "return document.querySelector('.servicos ~ .acoes > .btn.btn-ghost');",
  alvo: "return Array.from(document.querySelectorAll('.sits .sit')).find((b) => b.querySelector('b')?.textContent === arguments[0]) || null;",
  converter: "return document.querySelector('footer.foot .btn.btn-primary');",
  cancelar: "return document.querySelector('footer.foot .end .btn.btn-ghost');",
  voltar: "return document.querySelector('main.stage > section.screen .wrap > button.link');",
  idioma: "return document.querySelector('header.titlebar select option[value=\"' + arguments[0] + '\"]');",
};

// The category cards in the order the home screen shows them.
const CARTOES = { imagem: 0, audio: 1, video: 2, planilha: 3 };

// Picks `caminhos` through a home screen button and waits for the conversion
// screen with every file read.
async function abrirPelaInicio(g, caminhos, { botao = 'imagem' } = {}) {
  const p = g.programa;
  await esperarTela(p, (t) => t.tela === 'inicio', 'a tela inicial');
  g.escolher(caminhos);
  if (botao in CARTOES) await clicar(p, `o cartão ${botao}`, EM.cartao, [CARTOES[botao]]);
  else await clicar(p, 'escolher arquivos de qualquer tipo', EM.qualquerTipo);
  return esperarLidos(p, caminhos.length);
}

async function esperarLidos(p, n) {
  return esperarTela(
    p,
    (t) => t.tela === 'converter' && t.itens.length === n && t.itens.every((i) => i.linha) && t.principal,
    `a tela de conversão com ${n} arquivo(s) lido(s)`,
  );
}

// Chooses the target and presses the main button; answers the new result
// card (a card already shown is marked first, so that it is not taken for it).
async function converterPara(p, formato, ms = 60_000) {
  await clicar(p, `o formato ${formato}`, EM.alvo, [formato]);
  await esperarTela(p, (t) => t.alvos.some((a) => a.rotulo === formato && a.on) && !t.principal.desabilitado, `${formato} escolhido`);
  await p.executar("document.querySelector('.feito')?.setAttribute('data-teste-antigo', ''); return true;");
  await clicar(p, 'o botão de converter', EM.converter);
  const t = await esperarTela(p, (x) => x.feito && !x.feito.antigo && !x.principal.desabilitado, 'o cartão do resultado', ms);
  const { antigo, ...feito } = t.feito;
  return feito;
}

// ---------------------------------------------------------------------------
// Expected texts, made here from the numbers, not by the page's own code.

const LOCALES = { 'pt-BR': 'pt-BR', en: 'en-US', ar: 'ar-u-nu-latn', ja: 'ja' };

function tamanhoLegivel(bytes, idioma) {
  const locale = LOCALES[idioma];
  if (bytes < 1024) throw new Error('tamanho em bytes não usado aqui');
  const unidades = ['KB', 'MB', 'GB'];
  let v = bytes / 1024;
  let u = 0;
  while (v >= 1024 && u < unidades.length - 1) {
    v /= 1024;
    u++;
  }
  const n =
    v >= 100
      ? new Intl.NumberFormat(locale).format(Math.round(v))
      : new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(v);
  return `${n} ${unidades[u]}`;
}

const TEXTOS = {
  'pt-BR': {
    feitoUm: 'Pronto. O arquivo novo foi conferido e salvo.',
    feitoTodos: (n) => `Pronto. ${n} arquivos convertidos e conferidos.`,
    cancelado: (f, t) => `Cancelado. ${f} de ${t} ficaram prontos.`,
    antes: (t) => `(antes ${t})`,
    andamento: (a, t) => `Convertendo ${a} de ${t}`,
    cancelar: 'Cancelar',
    errCancelado: 'Cancelado antes de terminar. Nada pela metade ficou salvo.',
  },
  en: {
    titulo: 'Zeviziz photos, audio, video and spreadsheets without sending anything to any website',
    feitoUm: 'Done. The new file was verified and saved.',
    antes: (t) => `(before ${t})`,
  },
};

// ---------------------------------------------------------------------------
// Files.

async function imagem(pasta, nome, largura, altura, semente = 7) {
  const destino = path.join(pasta, nome);
  // Made under a plain name and renamed, so that any name works.
  const temporario = path.join(pasta, `.gerando-${process.pid}-${Date.now()}${path.extname(nome)}`);
  await rodar('convert', ['-seed', String(semente), '-size', `${largura}x${altura}`, 'plasma:', temporario]);
  fs.renameSync(temporario, destino);
  return destino;
}

// {formato, largura, altura} of an image as ImageMagick reads it.
async function identificar(arquivo) {
  const [formato, largura, altura] = (await rodar('identify', ['-format', '%m %w %h\n', arquivo])).trim().split('\n')[0].split(' ');
  return { formato, largura: Number(largura), altura: Number(altura) };
}

// A moving test picture with a sine tone, in FFmpeg's mpeg4 and MP3 inside
// Matroska, so that MP4 means a real H.264 encode; the noise keeps the
// encoder busy for several seconds.
async function videoComSom(pasta, nome, segundos) {
  const destino = path.join(pasta, nome);
  await rodar(
    'ffmpeg',
    [
      '-nostdin', '-hide_banner', '-loglevel', 'error', '-y',
      '-f', 'lavfi', '-i', `testsrc=size=1280x720:rate=30:duration=${segundos}`,
      '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=48000:duration=${segundos}`,
      '-vf', 'noise=alls=12:allf=t', '-c:v', 'mpeg4', '-q:v', '12', '-c:a', 'libmp3lame', '-shortest',
      destino,
    ],
    { ms: 120_000 },
  );
  return destino;
}

function novosArquivos(pasta, antes) {
  return fs.readdirSync(pasta).filter((n) => !antes.includes(n)).sort();
}

// ---------------------------------------------------------------------------
// Screenshots.

// Waits until nothing moves: no running animation but the endless ones
// (the spinner), and the scroll position still.
async function quieta(p) {
  let anterior = null;
  await esperar(
    async () => {
      const agora = await p.executar(`
        const correndo = document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity).length;
        const s = document.querySelector('main.stage .scroll');
        return JSON.stringify([correndo, s ? s.scrollTop : 0]);`);
      const parada = agora === anterior && JSON.parse(agora)[0] === 0;
      anterior = agora;
      return parada;
    },
    { ms: 10_000, passo: 150, descricao: 'a tela parada' },
  );
}

// The X window's pixels follow the page a little later: the capture is
// taken again until two in a row, a moment apart, are the same.
async function capturar(g, id, nome) {
  const p = g.programa;
  await quieta(p);
  await p.executarAssincrono('const fim = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => fim(true)));');
  let anterior = null;
  let arquivo;
  await esperar(
    async () => {
      arquivo = await capturarJanela(g.mundo, id, nome);
      const img = lerPng(fs.readFileSync(arquivo));
      const igual = anterior !== null && img.pixels.equals(anterior.pixels);
      anterior = img;
      return igual;
    },
    { ms: 20_000, passo: 400, descricao: `a captura ${nome} estável` },
  );
  assert.ok(anterior.largura >= 1280 && anterior.altura >= 800, `captura ${nome} de ${anterior.largura} x ${anterior.altura}`);
  assert.ok(coresDistintas(anterior, 50) >= 50, `a captura ${nome} tem poucas cores`);
  return arquivo;
}

// ---------------------------------------------------------------------------

describe('uma foto PNG vira JPG pelas telas', { skip: MOTIVO_PULO, timeout: 240_000 }, () => {
  const g = comTelas('png-jpg');

  g.it('a linha do resultado diz o nome, as medidas e os tamanhos do JPEG real escrito ao lado', { timeout: 90_000 }, async () => {
    const p = g.programa;
    const foto = await imagem(g.pasta, 'foto.png', 800, 600);
    const bytesPng = fs.statSync(foto).size;
    const antes = fs.readdirSync(g.pasta);

    const lida = await abrirPelaInicio(g, [foto], { botao: 'imagem' });
    assert.deepEqual(lida.itens.map((i) => [i.nome, i.bdi, i.chip]), [['foto.png', 'foto.png', null]]);
    assert.equal(lida.itens[0].linha, `PNG · ${tamanhoLegivel(bytesPng, 'pt-BR')} · 800 × 600`);

    const feito = await converterPara(p, 'JPG');
    assert.equal(feito.titulo, TEXTOS['pt-BR'].feitoUm);
    assert.deepEqual(novosArquivos(g.pasta, antes), ['foto.jpg']);
    const jpg = path.join(g.pasta, 'foto.jpg');
    assert.deepEqual(await identificar(jpg), { formato: 'JPEG', largura: 800, altura: 600 });
    const bytesJpg = fs.statSync(jpg).size;
    assert.deepEqual(feito.itens, [
      {
        nome: 'foto.jpg',
        bdi: 'foto.jpg',
        linha: `800 × 600 · ${tamanhoLegivel(bytesJpg, 'pt-BR')} ${TEXTOS['pt-BR'].antes(tamanhoLegivel(bytesPng, 'pt-BR'))}`,
        chip: null,
      },
    ]);
    assert.equal(fs.statSync(foto).size, bytesPng, 'o original mudou');
  });

  g.it('de volta ao início, a mesma foto de novo dá "foto (2).jpg" e o primeiro fica', { timeout: 90_000 }, async () => {
    const p = g.programa;
    const foto = path.join(g.pasta, 'foto.png');
    const primeiro = fs.readFileSync(path.join(g.pasta, 'foto.jpg'));
    const antes = fs.readdirSync(g.pasta);

    await clicar(p, 'o link de volta ao início', EM.voltar);
    await abrirPelaInicio(g, [foto], { botao: 'imagem' });
    const feito = await converterPara(p, 'JPG');

    assert.equal(feito.titulo, TEXTOS['pt-BR'].feitoUm);
    assert.deepEqual(feito.itens.map((i) => i.nome), ['foto (2).jpg']);
    assert.deepEqual(novosArquivos(g.pasta, antes), ['foto (2).jpg']);
    assert.deepEqual(await identificar(path.join(g.pasta, 'foto (2).jpg')), { formato: 'JPEG', largura: 800, altura: 600 });
    assert.ok(fs.readFileSync(path.join(g.pasta, 'foto.jpg')).equals(primeiro), 'o primeiro resultado mudou');
  });
});

// ---------------------------------------------------------------------------

describe('um CSV vira XLSX com as telas em inglês', { skip: MOTIVO_PULO, timeout: 240_000 }, () => {
  const g = comTelas('csv-xlsx');

  g.it('o inglês escolhido na barra vale para as telas e para o texto do motor: "1,204 rows"', { timeout: 120_000 }, async () => {
    const p = g.programa;
    // The header and 1,203 records, with accents and a leading zero.
    const linhas = ['codigo;nome;valor'];
    for (let i = 1; i <= 1203; i++) linhas.push(`${String(i).padStart(5, '0')};São João ${i};${i},50`);
    const csv = path.join(g.pasta, 'vendas.csv');
    fs.writeFileSync(csv, `${linhas.join('\r\n')}\r\n`);
    const antes = fs.readdirSync(g.pasta);

    await clicar(p, 'English no seletor de idioma', EM.idioma, ['en']);
    const inicio = await esperarTela(p, (t) => t.tela === 'inicio' && t.lang === 'en', 'a tela inicial em inglês');
    assert.equal(inicio.h1, TEXTOS.en.titulo);
    assert.equal(await p.executar("return localStorage.getItem('idioma');"), 'en');

    const lida = await abrirPelaInicio(g, [csv], { botao: 'planilha' });
    assert.deepEqual(lida.itens.map((i) => i.nome), ['vendas.csv']);
    assert.match(lida.itens[0].linha, /^CSV · /);

    const feito = await converterPara(p, 'XLSX');
    assert.equal(feito.titulo, TEXTOS.en.feitoUm);
    assert.deepEqual(novosArquivos(g.pasta, antes), ['vendas.xlsx']);
    const xlsx = path.join(g.pasta, 'vendas.xlsx');
    assert.deepEqual([...fs.readFileSync(xlsx).subarray(0, 4)], [0x50, 0x4b, 0x03, 0x04], 'o XLSX não é um ZIP');
    assert.equal(feito.itens.length, 1);
    assert.equal(feito.itens[0].nome, 'vendas.xlsx');
    const pedacos = feito.itens[0].linha.split(' · ');
    assert.equal(pedacos[0], '1,204 rows', `linha do resultado: ${feito.itens[0].linha}`);
    assert.ok(
      feito.itens[0].linha.endsWith(`${tamanhoLegivel(fs.statSync(xlsx).size, 'en')} ${TEXTOS.en.antes(tamanhoLegivel(fs.statSync(csv).size, 'en'))}`),
      `linha do resultado: ${feito.itens[0].linha}`,
    );
  });
});

// ---------------------------------------------------------------------------

describe('um vídeo de 20 s cancelado no meio', { skip: MOTIVO_PULO, timeout: 300_000 }, () => {
  const g = comTelas('video-cancelado');

  g.it('a barra anda com o progresso; Cancelar para o FFmpeg e não deixa nada pela metade', { timeout: 240_000 }, async (t) => {
    const p = g.programa;
    const video = await videoComSom(g.pasta, 'passeio.mkv', 20);
    const antes = fs.readdirSync(g.pasta);
    const txt = TEXTOS['pt-BR'];

    const lida = await abrirPelaInicio(g, [video], { botao: 'video' });
    assert.deepEqual(lida.itens.map((i) => i.nome), ['passeio.mkv']);
    // pt-BR groups thousands with a dot; a video names its codec.
    const resumo = `MKV · ${tamanhoLegivel(fs.statSync(video).size, 'pt-BR')} · 1.280 × 720 · 0:20 · `;
    assert.ok(lida.itens[0].linha.startsWith(resumo) && lida.itens[0].linha.length > resumo.length, lida.itens[0].linha);

    await clicar(p, 'o formato MP4', EM.alvo, ['MP4']);
    await esperarTela(p, (x) => x.alvos.some((a) => a.rotulo === 'MP4' && a.on) && !x.principal.desabilitado, 'MP4 escolhido');
    await clicar(p, 'o botão de converter', EM.converter);

    // The bar follows the events: several readings, each percent the bar's
    // width, rising, until about half.
    const leituras = [];
    const parada = await esperar(
      async () => {
        const x = await lerTela(p);
        if (x.feito) return { terminou: x.feito };
        if (!x.andamento) return false;
        const pct = Number(/^(\d+)%$/.exec(x.andamento.pct)?.[1]);
        if (leituras.at(-1)?.pct !== pct) leituras.push({ pct, largura: x.andamento.largura, fina: x.andamento.fina });
        return pct >= 40 && { pct };
      },
      { ms: 120_000, passo: 50, descricao: 'o progresso perto da metade' },
    );
    assert.equal(parada.terminou, undefined, `a conversão terminou antes do cancelamento: ${JSON.stringify(parada.terminou)}`);
    const agora = await lerTela(p);
    t.diagnostic(`porcentagens vistas: ${leituras.map((l) => l.pct).join(' ')}`);
    assert.ok(leituras.length >= 3, `a barra andou só ${leituras.length} vez(es)`);
    // One file: the bar of the whole run and the thin bar of the file agree.
    for (const l of leituras) assert.deepEqual([l.largura, l.fina], [`${l.pct}%`, `${l.pct}%`], `barras com ${l.pct}%`);
    for (let i = 1; i < leituras.length; i++) assert.ok(leituras[i].pct > leituras[i - 1].pct, 'a porcentagem voltou');
    assert.equal(agora.andamento.titulo, txt.andamento('1', '1'));
    assert.equal(agora.andamento.atual, 'passeio.mkv');
    assert.equal(agora.cancelar, txt.cancelar);
    assert.equal(agora.principal.desabilitado, true);
    assert.equal(agora.voltarDesabilitado, true);
    const ffmpeg = descendentes(p.pid).filter((s) => nomeExecutavel(s.pid) === 'ffmpeg').map((s) => s.pid);
    assert.ok(ffmpeg.length > 0, 'nenhum FFmpeg do programa rodando no meio da conversão');

    await clicar(p, 'Cancelar', EM.cancelar);
    const fim = await esperarTela(p, (x) => x.feito && x.cancelar === null, 'o resultado do cancelamento', 30_000);
    assert.equal(fim.feito.titulo, txt.cancelado('0', '1'));
    // The file stopped halfway is the report's one item, with the cancel sentence.
    assert.deepEqual(fim.feito.itens, [{ nome: 'passeio.mkv', bdi: 'passeio.mkv', linha: txt.errCancelado, chip: null }]);
    assert.equal(fim.andamento, null);
    assert.equal(fim.principal.desabilitado, false);
    await esperar(() => ffmpeg.every((f) => !vivo(f)) && !descendentes(p.pid).some((s) => nomeExecutavel(s.pid) === 'ffmpeg'), {
      ms: 5_000,
      descricao: 'o fim do FFmpeg do programa',
    });
    const restos = fs.readdirSync(g.pasta).filter((n) => n.includes(SUFIXO_PARCIAL));
    assert.deepEqual(restos, []);
    assert.deepEqual(novosArquivos(g.pasta, antes), [], 'ficou um arquivo novo na pasta');
  });
});

// ---------------------------------------------------------------------------

describe('uma pasta inteira', { skip: MOTIVO_PULO, timeout: 180_000 }, () => {
  const g = comTelas('pasta');

  g.it('só com arquivos .txt, a tela inicial fica como estava; com uma foto a mais, a tela de conversão abre com ela', { timeout: 90_000 }, async () => {
    const p = g.programa;
    const pasta = path.join(g.pasta, 'textos');
    fs.mkdirSync(pasta);
    fs.writeFileSync(path.join(pasta, 'notas.txt'), 'uma nota\n');
    fs.writeFileSync(path.join(pasta, 'lista.txt'), 'a\tb\n1\t2\n');
    const inicio = await lerTela(p);
    assert.equal(inicio.tela, 'inicio');

    g.escolher(pasta);
    await clicar(p, 'converter uma pasta inteira', EM.pastaInteira);
    const mudou = await observar(
      async () => {
        const t = await lerTela(p);
        return (t.tela !== 'inicio' || t.h1 !== inicio.h1 || t.erros.length > 0) && t;
      },
      { ms: 3_000 },
    );
    assert.equal(mudou, null, `a tela mudou: ${JSON.stringify(mudou)}`);

    // The same button and folder, now with one photo: the way in works.
    await imagem(pasta, 'praia.png', 64, 48);
    g.escolher(pasta);
    await clicar(p, 'converter uma pasta inteira', EM.pastaInteira);
    const lida = await esperarLidos(p, 1);
    assert.deepEqual(lida.itens.map((i) => i.nome), ['praia.png']);
  });
});

// ---------------------------------------------------------------------------

describe('nomes de arquivo que parecem marcação', { skip: MOTIVO_PULO, timeout: 240_000 }, () => {
  const g = comTelas('nomes');
  // A backslash is an ordinary character of a Linux file name.
  const nomes = ['<img src=x onerror=alert(1)>.png', 'a&b "c".png', 'barra\\invertida.png'];

  // Every img element that appears anywhere from now on, and every alert,
  // confirm or prompt call, are counted in the page.
  const VIGIAR = `
    window.__vigia = { imgs: 0, alertas: 0 };
    new MutationObserver((lista) => {
      for (const m of lista) for (const n of m.addedNodes) {
        if (n.nodeType !== 1) continue;
        window.__vigia.imgs += (n.tagName === 'IMG' ? 1 : 0) + n.querySelectorAll('img').length;
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
    for (const f of ['alert', 'confirm', 'prompt']) window[f] = () => { window.__vigia.alertas++; };
    return document.images.length;`;

  async function semMarcacao(p, imagensAntes) {
    const vigia = await p.executar('return window.__vigia;');
    assert.deepEqual(vigia, { imgs: 0, alertas: 0 });
    assert.equal((await lerTela(p)).imagens, imagensAntes);
    // No JavaScript dialog is open.
    await assert.rejects(p.comando('GET', 'alert/text'), (e) => e.codigo === 'no such alert');
  }

  g.it('aparecem ao pé da letra na lista e nos resultados, sem criar elemento nenhum', { timeout: 120_000 }, async () => {
    const p = g.programa;
    const caminhos = [];
    for (const [i, nome] of nomes.entries()) caminhos.push(await imagem(g.pasta, nome, 120, 90, i + 1));
    const antes = fs.readdirSync(g.pasta);
    const imagensAntes = await p.executar(VIGIAR);

    const lida = await abrirPelaInicio(g, caminhos, { botao: 'qualquer' });
    assert.deepEqual(
      lida.itens.map((i) => [i.nome, i.bdi]),
      nomes.map((n) => [n, n]),
    );
    await semMarcacao(p, imagensAntes);

    const feito = await converterPara(p, 'JPG');
    assert.equal(feito.titulo, TEXTOS['pt-BR'].feitoTodos(String(nomes.length)));
    // The results carry the names the back-end gave the new files, as they
    // are on disk.
    const novos = novosArquivos(g.pasta, antes);
    assert.equal(novos.length, nomes.length, `arquivos novos: ${novos}`);
    assert.deepEqual(
      [...feito.itens.map((i) => i.nome)].sort(),
      novos,
    );
    for (const i of feito.itens) assert.equal(i.bdi, i.nome);
    assert.ok(novos.some((n) => n.includes('onerror=alert(1)') && n.endsWith('.jpg')), `arquivos novos: ${novos}`);
    assert.ok(novos.some((n) => n.startsWith('a&b ') && n.endsWith('.jpg')), `arquivos novos: ${novos}`);
    // The new name is made safe as every result name is; the list above
    // showed the source's whole name.
    assert.ok(novos.includes('barra_invertida.jpg'), `arquivos novos: ${novos}`);
    await semMarcacao(p, imagensAntes);
    await clicar(p, 'o link de volta ao início', EM.voltar);
  });

  g.it('com barra invertida, o nome inteiro aparece na lista, nos erros, no andamento e no resultado', { timeout: 120_000 }, async () => {
    const p = g.programa;
    const pasta = path.join(g.pasta, 'barras');
    fs.mkdirSync(pasta);
    // Long enough for the progress card to show the file while FFmpeg works.
    const som = await gerarAudio(pasta, '<\\script>.wav', 60);
    // Read, then gone before the conversion: its failure is a result row.
    const apagado = await gerarAudio(pasta, 'apagado\\depois.wav', 1);
    const sumido = path.join(pasta, 'sumiu\\de vez.png');
    // Every name the progress card shows, as it shows it.
    await p.executar(`
      window.__atuais = [];
      new MutationObserver(() => {
        const e = document.querySelector('.andamento .atual');
        if (e && !window.__atuais.includes(e.textContent)) window.__atuais.push(e.textContent);
      }).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
      return true;`);

    const lida = await abrirPelaInicio(g, [som, apagado, sumido], { botao: 'qualquer' });
    assert.deepEqual(lida.itens.map((i) => i.nome), ['<\\script>.wav', 'apagado\\depois.wav', 'sumiu\\de vez.png']);
    assert.equal(lida.itens[2].linha, 'Não encontramos sumiu\\de vez.png. Ele foi movido ou o disco foi desconectado?');

    fs.rmSync(apagado);
    const antes = fs.readdirSync(pasta);
    const feito = await converterPara(p, 'MP3', 120_000);
    const novos = novosArquivos(pasta, antes);
    assert.equal(novos.length, 1, `arquivos novos: ${novos}`);
    assert.deepEqual(
      feito.itens.map((i) => [i.nome, i.linha.startsWith('Não encontramos') ? i.linha : '…']),
      [
        [novos[0], '…'],
        ['apagado\\depois.wav', 'Não encontramos apagado\\depois.wav. Ele foi movido ou o disco foi desconectado?'],
      ],
    );
    // The second file fails at once and may come and go between two frames.
    const atuais = await p.executar('return window.__atuais;');
    assert.ok(atuais.includes('<\\script>.wav'), `o andamento mostrou ${JSON.stringify(atuais)}`);
    assert.deepEqual(atuais.filter((n) => !['<\\script>.wav', 'apagado\\depois.wav'].includes(n)), []);
  });
});

// ---------------------------------------------------------------------------

describe('capturas das duas telas', { skip: MOTIVO_PULO, timeout: 600_000 }, () => {
  const g = comTelas('capturas');
  const idiomas = ['pt-BR', 'en', 'ar', 'ja'];
  const temas = ['claro', 'escuro'];

  for (const idioma of idiomas) {
    for (const tema of temas) {
      g.it(`${idioma}, tema ${tema}: início, arquivos lidos e resultado`, { timeout: 90_000 }, async (t) => {
        const p = g.programa;
        await prepararPagina(p, { idioma, tema });
        const id = await p.janela();
        const [largura, altura] = await p.executar('return [innerWidth, innerHeight];');
        assert.deepEqual([largura, altura], [1280, 800]);
        const inicio = await lerTela(p);
        assert.equal(inicio.dir, idioma === 'ar' ? 'rtl' : 'ltr');
        const feitas = [await capturar(g, id, `inicio-${idioma}-${tema}`)];

        const pasta = path.join(g.pasta, `${idioma}-${tema}`);
        fs.mkdirSync(pasta);
        const fotos = [
          await imagem(pasta, 'Férias na praia 2024.png', 1600, 1200, 3),
          await imagem(pasta, 'print da conversa.png', 720, 1280, 4),
        ];
        await abrirPelaInicio(g, fotos, { botao: 'imagem' });
        feitas.push(await capturar(g, id, `converter-${idioma}-${tema}`));

        const feito = await converterPara(p, 'JPG');
        assert.equal(feito.itens.length, 2);
        feitas.push(await capturar(g, id, `resultado-${idioma}-${tema}`));
        t.diagnostic(feitas.join('\n'));
        await clicar(p, 'o link de volta ao início', EM.voltar);
      });
    }
  }
});

// ---------------------------------------------------------------------------

describe('uma lista de arquivos que rola', { skip: MOTIVO_PULO, timeout: 400_000 }, () => {
  const g = comTelas('lista-longa');
  const casos = [
    { idioma: 'pt-BR', tema: 'claro' },
    { idioma: 'pt-BR', tema: 'escuro' },
    { idioma: 'ar', tema: 'claro' },
  ];

  // Every area of the page that scrolls now, with the width its vertical
  // scrollbar takes from the content (0 for a scrollbar laid over it).
  const AREAS_QUE_ROLAM = `
    const nome = (e) => e.localName + [...e.classList].map((c) => '.' + c).join('');
    return Array.from(document.querySelectorAll('*'))
      .filter((e) => ['auto', 'scroll'].includes(getComputedStyle(e).overflowY) && e.scrollHeight > e.clientHeight)
      .map((e) => {
        const s = getComputedStyle(e);
        const bordas = parseFloat(s.borderLeftWidth) + parseFloat(s.borderRightWidth);
        return { area: nome(e), barra: e.offsetWidth - e.clientWidth - bordas };
      });`;

  // The remove button of the last row wholly inside the list's visible part:
  // the row's name and the button's centre in the page.
  const BOTAO_TIRAR = `
    const ul = Array.from(document.querySelectorAll('.itens')).find((u) => !u.closest('.feito'));
    ul.scrollIntoView({ block: 'nearest' });
    const caixa = ul.getBoundingClientRect();
    const linhas = Array.from(ul.querySelectorAll(':scope > .item'));
    const li = linhas.filter((l) => {
      const r = l.getBoundingClientRect();
      return r.top >= caixa.top && r.bottom <= caixa.bottom;
    }).pop();
    const r = li.querySelector('button.tb-btn').getBoundingClientRect();
    return { nome: li.querySelector('.item-t b').textContent, x: r.left + r.width / 2, y: r.top + r.height / 2 };`;

  for (const { idioma, tema } of casos) {
    g.it(`${idioma}, tema ${tema}: a barra de rolagem fica ao lado dos botões de tirar, e um clique de verdade no meio de um deles tira o arquivo`, { timeout: 120_000 }, async (t) => {
      const p = g.programa;
      await prepararPagina(p, { idioma, tema });
      const id = await p.janela();
      const pasta = path.join(g.pasta, `${idioma}-${tema}`);
      fs.mkdirSync(pasta);
      const fotos = [];
      for (let i = 1; i <= 10; i++) fotos.push(await imagem(pasta, `foto ${String(i).padStart(2, '0')}.png`, 64, 48, i));
      await abrirPelaInicio(g, fotos);

      const areas = await p.executar(AREAS_QUE_ROLAM);
      assert.ok(areas.some((a) => a.area === 'ul.itens'), `a lista não rola: ${JSON.stringify(areas)}`);
      const sobrepostas = areas.filter((a) => !(a.barra > 0));
      assert.deepEqual(sobrepostas, [], 'barras de rolagem sobre o conteúdo');

      t.diagnostic(await capturar(g, id, `lista-longa-${idioma}-${tema}`));

      const alvo = await p.executar(BOTAO_TIRAR);
      await clicarNaTela(g.mundo, await pontoNaTela(g.mundo, p, id, alvo.x, alvo.y));
      const depois = await esperarTela(p, (x) => x.itens.length === fotos.length - 1, `${alvo.nome} fora da lista`, 5_000);
      assert.ok(!depois.itens.some((i) => i.nome === alvo.nome), `${alvo.nome} ficou na lista`);
      await clicar(p, 'o link de volta ao início', EM.voltar);
    });
  }
});
