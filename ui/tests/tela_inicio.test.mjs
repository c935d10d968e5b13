// Browser tests of the home screen in the built page (ui/dist): its structure
// and texts in two languages, the version line and the missing-tools warning
// as `sobre` answers, fails or never answers, the four cards, the any-type
// button and the whole-folder button with their dialogs and listings, cancels
// and failures, the redraw on a language change, the window-height rules and
// the shared button looks. Every test runs on a fresh page with its own server
// (see apoio_pagina.mjs).
//
// Run from the repository root: node --test ui/tests/

import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, abrirPagina, motivoParaPular, texto } from './apoio_pagina.mjs';

const TEMPO = { timeout: 90_000 };
const ESPERA = 5000;

const STAGE = '#root > div.app > main.stage';
const TELA = `${STAGE} > section.screen.active`;
const WRAP = `${TELA} > div.scroll > div.wrap`;
const DIALOGO = 'plugin:dialog|open';

const CATEGORIAS = ['imagem', 'audio', 'video', 'planilha'];
// Never translated: the same in every language.
const EXEMPLOS = {
  imagem: 'HEIC · WebP · AVIF · PNG · JPG · TIFF · BMP · ICO',
  audio: 'OPUS · OGG · M4A · WMA · AMR · WAV · FLAC · MP3',
  video: 'MOV · MKV · AVI · WMV · WEBM · 3GP · MTS · MP4',
  planilha: 'CSV · XLS · ODS · XLSX',
};
const EXTENSOES = {
  imagem: ['heic', 'heif', 'avif', 'webp', 'png', 'jpg', 'jpeg', 'jfif', 'tif', 'tiff', 'bmp', 'gif', 'ico'],
  audio: ['opus', 'ogg', 'oga', 'mp3', 'm4a', 'aac', 'wav', 'flac', 'wma', 'amr', 'aif', 'aiff'],
  video: ['mp4', 'm4v', 'mov', 'mkv', 'avi', 'wmv', 'flv', 'webm', '3gp', 'mts', 'm2ts', 'mpg', 'mpeg', 'vob'],
  planilha: ['csv', 'tsv', 'txt', 'xls', 'xlsx', 'xlsm', 'ods'],
};
// The glyph each icon must be (lucide's class name, with the names its
// aliases render under).
const GLIFOS = {
  imagem: ['image'],
  audio: ['audio-lines'],
  video: ['film'],
  planilha: ['file-spreadsheet', 'sheet'],
  mais: ['plus'],
  pasta: ['folder-plus'],
  aviso: ['triangle-alert', 'triangle-exclamation-point', 'alert-triangle'],
  original: ['refresh-cw'],
  internet: ['wifi-off'],
  conferido: ['shield-check'],
};
const PROMESSAS = [
  ['prom-original', 'original'],
  ['prom-internet', 'internet'],
  ['prom-conferido', 'conferido'],
];

const pulo = motivoParaPular();
if (pulo) console.log(`# home screen tests skipped: ${pulo}`);

// ---------------------------------------------------------------- helpers

// A catalogue value with its variables filled in.
function mensagem(codigo, id, args = {}) {
  return texto(codigo, id).replace(/\{ \$(\w+) \}/g, (_, nome) => String(args[nome]));
}

const nomeDoGlifo = (nome) => GLIFOS[nome][0];

// Opens a page, runs `fn`, and always closes it. A run must end without a
// policy violation, a page error, a request for a missing file, and with
// exactly the console errors `errosEsperados` describes (one regex each).
async function comTela(navegador, opcoes, fn, errosEsperados = []) {
  const s = await abrirPagina(navegador, opcoes);
  try {
    await fn(s);
    assert.deepEqual(await s.violacoes(), [], 'content security policy violations');
    assert.deepEqual(s.execucao.erros, [], 'uncaught errors in the page');
    const erros = s.execucao.console.filter((m) => m.tipo === 'error').map((m) => m.texto);
    assert.equal(erros.length, errosEsperados.length, `console errors: ${JSON.stringify(erros)}`);
    errosEsperados.forEach((re, i) => assert.match(erros[i], re, 'console error'));
    const faltantes = s.servidor.faltantes.filter((p) => p !== '/favicon.ico');
    assert.deepEqual(faltantes, [], 'requests for files that ui/dist does not have');
  } finally {
    await s.fechar();
  }
}

const esperarInicio = (pagina) => pagina.waitForSelector(`${WRAP} > div.servicos`, { timeout: ESPERA });

// Everything the home screen shows, in one snapshot (null where an element is
// missing, so that a broken screen shows up in the assertion's diff).
function lerInicio(pagina) {
  return pagina.evaluate((seletor) => {
    const nome = (e) => `${e.localName}${[...e.classList].map((c) => `.${c}`).join('')}`;
    const glifo = (svg) => {
      if (!svg) return null;
      const classe = [...svg.classList].find((c) => c.startsWith('lucide-'));
      return { nome: classe ? classe.slice('lucide-'.length) : null, tamanho: svg.getAttribute('width') };
    };
    const stage = document.querySelector('#root > div.app > main.stage');
    const wrap = document.querySelector(seletor);
    if (!wrap) return { stage: stage ? [...stage.children].map(nome) : null };
    const q = (s) => wrap.querySelector(s);
    const servicos = q(':scope > div.servicos');
    const colunas = servicos ? getComputedStyle(servicos).gridTemplateColumns.split(' ') : [];
    const caixa = q(':scope > div.erro-box');
    const versao = q(':scope > p.small.muted');
    return {
      stage: [...stage.children].map(nome),
      cadeia: [wrap.parentElement.parentElement, wrap.parentElement, wrap].map(nome),
      filhos: [...wrap.children].map(nome),
      brilho: q(':scope > .welcome-glow')?.childNodes.length ?? null,
      eyebrow: q(':scope > p.eyebrow')?.textContent ?? null,
      titulo: q(':scope > h1.h1')?.textContent ?? null,
      lead: q(':scope > p.lead')?.textContent ?? null,
      colunas: colunas.length === 2 && colunas[0] === colunas[1] ? 2 : colunas.join(' '),
      cartoes: [...(servicos?.children ?? [])].map((b) => ({
        elemento: `${nome(b)}[type=${b.getAttribute('type')}]`,
        partes: [...b.children].map(nome),
        glifo: glifo(b.querySelector(':scope > span.serv-ic > svg')),
        nome: b.children[1]?.textContent ?? null,
        descricao: b.children[2]?.textContent ?? null,
        exemplos: b.children[3]?.textContent ?? null,
      })),
      botoes: [...(q(':scope > div.acoes')?.children ?? [])].map((b) => ({
        elemento: `${nome(b)}[type=${b.getAttribute('type')}]`,
        glifo: glifo(b.querySelector(':scope > svg')),
        texto: b.textContent,
      })),
      aviso: caixa ? { glifo: glifo(caixa.querySelector(':scope > svg')), texto: caixa.textContent } : null,
      promessas: [...(q(':scope > div.promises')?.children ?? [])].map((p) => ({
        elemento: nome(p),
        glifo: glifo(p.querySelector(':scope > span.pi > svg')),
        titulo: p.querySelector('b')?.textContent ?? null,
        texto: p.querySelector('b')?.nextElementSibling?.textContent ?? null,
      })),
      versao: versao ? versao.textContent : null,
    };
  }, WRAP);
}

function inicioEsperado(codigo, { versao = '0.1.1', semFfmpeg = false } = {}) {
  const t = (id) => texto(codigo, id);
  return {
    stage: ['section.screen.active'],
    cadeia: ['section.screen.active', 'div.scroll', 'div.wrap'],
    filhos: [
      'div.welcome-glow',
      'p.eyebrow',
      'h1.h1',
      'p.lead',
      'div.servicos',
      'div.acoes',
      ...(semFfmpeg ? ['div.erro-box'] : []),
      'div.promises',
      'p.small.muted',
    ],
    brilho: 0,
    eyebrow: 'Brivel Zeviziz',
    titulo: t('ini-titulo'),
    lead: t('ini-lead'),
    colunas: 2,
    cartoes: CATEGORIAS.map((tipo) => ({
      elemento: 'button.card.serv[type=button]',
      partes: ['span.serv-ic', 'b', 'span.small', 'span.small.muted'],
      glifo: { nome: nomeDoGlifo(tipo), tamanho: '18' },
      nome: t(`cat-${tipo}-nome`),
      descricao: t(`cat-${tipo}-desc`),
      exemplos: EXEMPLOS[tipo],
    })),
    botoes: [
      {
        elemento: 'button.btn.btn-outline[type=button]',
        glifo: { nome: nomeDoGlifo('mais'), tamanho: '16' },
        texto: t('ini-qualquer-tipo'),
      },
      {
        elemento: 'button.btn.btn-ghost[type=button]',
        glifo: { nome: nomeDoGlifo('pasta'), tamanho: '16' },
        texto: t('ini-pasta-inteira'),
      },
    ],
    aviso: semFfmpeg ? { glifo: { nome: nomeDoGlifo('aviso'), tamanho: '16' }, texto: t('ini-sem-ffmpeg') } : null,
    promessas: PROMESSAS.map(([id, glifo]) => ({
      elemento: 'div.promise',
      glifo: { nome: nomeDoGlifo(glifo), tamanho: '16' },
      titulo: t(`${id}-t`),
      texto: t(`${id}-d`),
    })),
    versao: versao == null ? '' : mensagem(codigo, 'ini-versao', { versao }),
  };
}

// Lets the icon set render under any of its accepted names before comparing.
function normalizarGlifos(leitura) {
  const trocar = (g) => {
    if (!g) return g;
    const chave = Object.keys(GLIFOS).find((k) => GLIFOS[k].includes(g.nome));
    return chave ? { ...g, nome: GLIFOS[chave][0] } : g;
  };
  return {
    ...leitura,
    cartoes: leitura.cartoes?.map((c) => ({ ...c, glifo: trocar(c.glifo) })),
    botoes: leitura.botoes?.map((b) => ({ ...b, glifo: trocar(b.glifo) })),
    aviso: leitura.aviso && { ...leitura.aviso, glifo: trocar(leitura.aviso.glifo) },
    promessas: leitura.promessas?.map((p) => ({ ...p, glifo: trocar(p.glifo) })),
  };
}

const lerInicioNormalizado = async (pagina) => normalizarGlifos(await lerInicio(pagina));

// The click targets, by name.
const BOTOES = {
  imagem: `${WRAP} > div.servicos > button:nth-child(1)`,
  audio: `${WRAP} > div.servicos > button:nth-child(2)`,
  video: `${WRAP} > div.servicos > button:nth-child(3)`,
  planilha: `${WRAP} > div.servicos > button:nth-child(4)`,
  'qualquer tipo': `${WRAP} > div.acoes > button.btn-outline`,
  pasta: `${WRAP} > div.acoes > button.btn-ghost`,
};

// The options the file dialog must receive for a category (null: any type).
function opcoesDoArquivo(codigo, categoria) {
  const filtro = (c) => ({ name: texto(codigo, `cat-${c}-nome`), extensions: EXTENSOES[c] });
  const filters =
    categoria === null
      ? [
          { name: texto(codigo, 'dlg-filtro-todos'), extensions: CATEGORIAS.flatMap((c) => EXTENSOES[c]) },
          ...CATEGORIAS.map(filtro),
        ]
      : [filtro(categoria)];
  return { multiple: true, directory: false, title: texto(codigo, 'dlg-escolha'), filters };
}

const opcoesDaPasta = (codigo) => ({ directory: true, multiple: false, title: texto(codigo, 'dlg-pasta-origem') });

// The calls after the two start calls (definir_idioma, sobre).
const depoisDaPartida = (chamadas) => chamadas.filter((c) => c.cmd !== 'definir_idioma' && c.cmd !== 'sobre');

const temServicos = (pagina) => pagina.evaluate((s) => document.querySelector(`${s} > div.servicos`) !== null, WRAP);

// Waits (bounded) until the home screen has left the stage for another screen.
async function esperarConversao(pagina) {
  await pagina.waitForFunction(
    (stage) => document.querySelector('div.servicos') === null && document.querySelector(`${stage} > section.screen`) !== null,
    STAGE,
    { timeout: ESPERA },
  );
}

// Clicks, waits for the expected calls to be recorded, lets the page settle
// and checks that the home screen is still the very same element, with the
// same text.
async function clicarEFicar(s, botao, comandos) {
  const tela = await s.pagina.$(TELA);
  const filhos = () => s.pagina.$$eval(`${WRAP} > *`, (es) => es.map((e) => `${e.localName}.${e.className}`));
  const antes = await s.pagina.textContent(WRAP);
  const filhosAntes = await filhos();
  const inicio = (await s.chamadas()).length;
  await s.pagina.click(BOTOES[botao]);
  const chamadas = await s.esperarChamadas(
    (c) => c.length - inicio >= comandos.length,
    `${comandos.join(', ')} after pressing ${botao}`,
  );
  await s.assentar();
  const novas = (await s.chamadas()).slice(inicio).map((c) => c.cmd);
  assert.deepEqual(novas, comandos, `calls after pressing ${botao} (${JSON.stringify(chamadas.slice(inicio))})`);
  assert.equal(await tela.evaluate((e) => e.isConnected), true, 'the home screen was replaced');
  assert.equal(await s.pagina.textContent(WRAP), antes, 'the home screen changed its text');
  assert.deepEqual(await filhos(), filhosAntes, 'the home screen changed its parts');
}

// ------------------------------------------------------------------ tests

describe('home screen in the browser', { skip: pulo ?? false }, () => {
  let navegador;
  before(async () => {
    navegador = await abrirNavegador();
  });
  after(async () => {
    await navegador?.close();
  });

  const tela = (opcoes, fn, erros) => comTela(navegador, opcoes, fn, erros);

  describe('structure and texts', () => {
    for (const idioma of ['pt-BR', 'en', 'ar']) {
      test(`in ${idioma}`, TEMPO, () =>
        tela({ nome: `home ${idioma}`, armazenamento: { idioma } }, async (s) => {
          await esperarInicio(s.pagina);
          await s.esperarChamadas((c) => c.some((x) => x.cmd === 'sobre'), 'sobre');
          await s.pagina.waitForFunction((w) => document.querySelector(`${w} > p.small.muted`)?.textContent !== '', WRAP, {
            timeout: ESPERA,
          });
          assert.deepEqual(await lerInicioNormalizado(s.pagina), inicioEsperado(idioma));

          // Cards in list order: imagem and audio on the first row, video and
          // planilha on the second, each row in the writing direction.
          const geometria = await s.pagina.evaluate((w) => {
            const r = (e) => e.getBoundingClientRect();
            const tela = r(document.querySelector('section.screen'));
            const brilho = document.querySelector(`${w} > .welcome-glow`);
            return {
              rtl: getComputedStyle(document.body).direction === 'rtl',
              cartoes: [...document.querySelectorAll(`${w} > div.servicos > button`)].map((b) => {
                const c = r(b);
                return { top: Math.round(c.top), left: Math.round(c.left), width: Math.round(c.width) };
              }),
              brilho: {
                top: Math.round(r(brilho).top - tela.top),
                fim: Math.round(
                  getComputedStyle(document.body).direction === 'rtl' ? tela.left - r(brilho).left : r(brilho).right - tela.right,
                ),
                width: Math.round(r(brilho).width),
                height: Math.round(r(brilho).height),
                eventos: getComputedStyle(brilho).pointerEvents,
              },
            };
          }, WRAP);
          const [a, b, c, d] = geometria.cartoes;
          assert.equal(a.top, b.top, 'imagem and audio on one row');
          assert.equal(c.top, d.top, 'video and planilha on one row');
          assert.ok(c.top > a.top, 'video and planilha below');
          assert.equal(a.width, b.width, 'two equal columns');
          assert.equal(geometria.rtl, idioma === 'ar');
          assert.ok(geometria.rtl ? a.left > b.left : a.left < b.left, 'imagem at the inline start');
          assert.equal(a.left, c.left, 'columns line up');
          // The glow hangs over the screen's top inline-end corner.
          assert.deepEqual(geometria.brilho, { top: -160, fim: 120, width: 520, height: 420, eventos: 'none' });
        }),
      );
    }
  });

  describe('what sobre says', () => {
    const CASOS = [
      { nome: 'never answers', sobre: 'never', versao: null, semFfmpeg: false },
      { nome: 'fails', sobre: { err: 'sem resposta' }, versao: null, semFfmpeg: false },
      { nome: 'tools present', sobre: { ok: { versao: '2.3.4', tem_ffmpeg: true } }, versao: '2.3.4', semFfmpeg: false },
      { nome: 'tools missing', sobre: { ok: { versao: '0.9.0', tem_ffmpeg: false } }, versao: '0.9.0', semFfmpeg: true },
    ];
    for (const caso of CASOS) {
      for (const idioma of ['pt-BR', 'en']) {
        test(`${caso.nome} (${idioma})`, TEMPO, () =>
          tela({ nome: `sobre ${caso.nome} ${idioma}`, armazenamento: { idioma }, respostas: { sobre: caso.sobre } }, async (s) => {
            await esperarInicio(s.pagina);
            await s.esperarChamadas((c) => c.some((x) => x.cmd === 'sobre'), 'sobre');
            await s.assentar();
            assert.deepEqual(
              await lerInicioNormalizado(s.pagina),
              inicioEsperado(idioma, { versao: caso.versao, semFfmpeg: caso.semFfmpeg }),
            );
          }),
        );
      }
    }

    test('a late answer shows the version and the warning without any action', TEMPO, () =>
      tela(
        {
          nome: 'sobre late',
          respostas: {
            // Kept pending until the test answers it through the page.
            sobre: () =>
              new Promise((responder) => {
                Object.defineProperty(window, Symbol.for('brivel.responder-sobre'), { value: responder });
              }),
          },
        },
        async (s) => {
          await esperarInicio(s.pagina);
          await s.esperarChamadas((c) => c.some((x) => x.cmd === 'sobre'), 'sobre');
          await s.assentar();
          assert.deepEqual(await lerInicioNormalizado(s.pagina), inicioEsperado('pt-BR', { versao: null }));
          const tela = await s.pagina.$(TELA);
          await s.pagina.evaluate(() => window[Symbol.for('brivel.responder-sobre')]({ versao: '1.0.0', tem_ffmpeg: false }));
          await s.pagina.waitForSelector(`${WRAP} > div.erro-box`, { timeout: ESPERA });
          assert.deepEqual(await lerInicioNormalizado(s.pagina), inicioEsperado('pt-BR', { versao: '1.0.0', semFfmpeg: true }));
          assert.equal(await tela.evaluate((e) => e.isConnected), true, 'the home screen was replaced');
        },
      ),
    );
  });

  describe('choosing files opens the conversion screen', () => {
    // reply: what the dialog answers; caminhos: what the conversion screen
    // must be asked to analyse.
    const CASOS = [
      {
        botao: 'imagem',
        categoria: 'imagem',
        idioma: 'pt-BR',
        reply: ['/home/ana/Fotos/IMG_0001.HEIC', '/home/ana/Fotos/print.webp'],
      },
      { botao: 'audio', categoria: 'audio', idioma: 'pt-BR', reply: '/home/ana/Áudios/voz.opus' },
      { botao: 'video', categoria: 'video', idioma: 'en', reply: ['/home/ana/Vídeos/festa.mov'] },
      { botao: 'planilha', categoria: 'planilha', idioma: 'pt-BR', reply: ['/home/ana/contas.csv', '/home/ana/<b>.xls'] },
      {
        botao: 'qualquer tipo',
        categoria: null,
        idioma: 'en',
        reply: ['/home/ana/z.mp3', '/home/ana/a.png', '/home/ana/m.ods'],
      },
    ];
    for (const caso of CASOS) {
      const caminhos = Array.isArray(caso.reply) ? caso.reply : [caso.reply];
      test(`${caso.botao} (${caso.idioma}): its filters, then analisar with ${caminhos.length} path(s)`, TEMPO, () =>
        tela(
          {
            nome: `open ${caso.botao}`,
            armazenamento: { idioma: caso.idioma },
            respostas: { [DIALOGO]: { ok: caso.reply }, analisar: 'never' },
          },
          async (s) => {
            await esperarInicio(s.pagina);
            await s.pagina.click(BOTOES[caso.botao]);
            await esperarConversao(s.pagina);
            const chamadas = await s.esperarChamadas((c) => c.some((x) => x.cmd === 'analisar'), 'analisar');
            assert.deepEqual(depoisDaPartida(chamadas), [
              { cmd: DIALOGO, args: { options: opcoesDoArquivo(caso.idioma, caso.categoria) } },
              { cmd: 'analisar', args: { caminhos } },
            ]);
            assert.equal(await temServicos(s.pagina), false);
          },
        ),
      );
    }

    test('with the tools missing every card still opens its dialog', TEMPO, () =>
      tela(
        {
          nome: 'cards without tools',
          respostas: { sobre: { ok: { versao: '0.1.1', tem_ffmpeg: false } }, [DIALOGO]: { ok: null } },
        },
        async (s) => {
          await esperarInicio(s.pagina);
          await s.pagina.waitForSelector(`${WRAP} > div.erro-box`, { timeout: ESPERA });
          for (const botao of [...CATEGORIAS, 'qualquer tipo', 'pasta']) {
            await clicarEFicar(s, botao, [DIALOGO]);
          }
          const opcoes = depoisDaPartida(await s.chamadas()).map((c) => c.args.options);
          assert.deepEqual(opcoes, [
            ...CATEGORIAS.map((c) => opcoesDoArquivo('pt-BR', c)),
            opcoesDoArquivo('pt-BR', null),
            opcoesDaPasta('pt-BR'),
          ]);
        },
      ),
    );
  });

  describe('whole folder', () => {
    test('the folder dialog, listar_pasta with the folder, then analisar with the listing', TEMPO, () =>
      tela(
        {
          nome: 'folder',
          respostas: {
            [DIALOGO]: { ok: '/home/ana/Para converter' },
            listar_pasta: { ok: ['/home/ana/Para converter/a.jpg', '/home/ana/Para converter/B.mp4'] },
            analisar: 'never',
          },
        },
        async (s) => {
          await esperarInicio(s.pagina);
          await s.pagina.click(BOTOES.pasta);
          await esperarConversao(s.pagina);
          const chamadas = await s.esperarChamadas((c) => c.some((x) => x.cmd === 'analisar'), 'analisar');
          assert.deepEqual(depoisDaPartida(chamadas), [
            { cmd: DIALOGO, args: { options: opcoesDaPasta('pt-BR') } },
            { cmd: 'listar_pasta', args: { caminho: '/home/ana/Para converter' } },
            { cmd: 'analisar', args: { caminhos: ['/home/ana/Para converter/a.jpg', '/home/ana/Para converter/B.mp4'] } },
          ]);
        },
      ),
    );
  });

  describe('cancels, empty listings and failures keep the home screen', () => {
    // comandos: the calls the press makes; erro: the one console error it
    // must log, or none.
    const CASOS = [
      { nome: 'card dialog cancelled', botao: 'video', respostas: { [DIALOGO]: { ok: null } }, comandos: [DIALOGO] },
      { nome: 'card dialog answers an empty list', botao: 'imagem', respostas: { [DIALOGO]: { ok: [] } }, comandos: [DIALOGO] },
      { nome: 'any-type dialog cancelled', botao: 'qualquer tipo', respostas: { [DIALOGO]: { ok: null } }, comandos: [DIALOGO] },
      { nome: 'folder dialog cancelled', botao: 'pasta', respostas: { [DIALOGO]: { ok: null } }, comandos: [DIALOGO] },
      {
        nome: 'folder dialog answers a list',
        botao: 'pasta',
        respostas: { [DIALOGO]: { ok: ['/home/ana'] } },
        comandos: [DIALOGO],
      },
      {
        nome: 'folder without convertible files',
        botao: 'pasta',
        respostas: { [DIALOGO]: { ok: '/home/ana/textos' }, listar_pasta: { ok: [] } },
        comandos: [DIALOGO, 'listar_pasta'],
      },
      {
        nome: 'listing fails',
        botao: 'pasta',
        respostas: { [DIALOGO]: { ok: '/home/ana/fechada' }, listar_pasta: { err: 'Permission denied (os error 13)' } },
        comandos: [DIALOGO, 'listar_pasta'],
        erro: /^whole-folder choice failed:.*Permission denied \(os error 13\)/,
      },
      {
        nome: 'folder dialog fails',
        botao: 'pasta',
        respostas: { [DIALOGO]: { err: 'no dialog here' } },
        comandos: [DIALOGO],
        erro: /^whole-folder choice failed:.*no dialog here/,
      },
      {
        nome: 'card dialog fails',
        botao: 'planilha',
        respostas: { [DIALOGO]: { err: 'no dialog here' } },
        comandos: [DIALOGO],
        erro: /^file dialog failed:.*no dialog here/,
      },
      {
        nome: 'any-type dialog fails',
        botao: 'qualquer tipo',
        respostas: { [DIALOGO]: { err: 'no dialog here' } },
        comandos: [DIALOGO],
        erro: /^file dialog failed:.*no dialog here/,
      },
    ];
    for (const caso of CASOS) {
      test(caso.nome, TEMPO, () =>
        tela(
          { nome: caso.nome, respostas: { ...caso.respostas, analisar: 'never' } },
          async (s) => {
            await esperarInicio(s.pagina);
            await s.assentar();
            await clicarEFicar(s, caso.botao, caso.comandos);
            // The same button works again afterwards, with the same outcome.
            await clicarEFicar(s, caso.botao, caso.comandos);
          },
          // A failure is caught and logged, once per press; nothing else is.
          caso.erro ? [caso.erro, caso.erro] : [],
        ),
      );
    }
  });

  describe('language change redraws the home screen', () => {
    const CASOS = [
      { movimento: 'no-preference', animacao: 'enter' },
      { movimento: 'reduce', animacao: 'enter-parado' },
    ];
    for (const { movimento, animacao } of CASOS) {
      test(`pt-BR to en, entrance ${animacao} (motion ${movimento})`, TEMPO, () =>
        tela({ nome: `language change ${movimento}` }, async (s) => {
          await esperarInicio(s.pagina);
          await s.pagina.emulateMedia({ reducedMotion: movimento });
          await s.pagina.waitForFunction((w) => document.querySelector(`${w} > p.small.muted`)?.textContent !== '', WRAP, {
            timeout: ESPERA,
          });
          // A change of the motion preference restarts the entrance of the
          // screen already shown; let it end before listening.
          await s.pagina.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
          const antiga = await s.pagina.$(TELA);
          await s.pagina.evaluate(() => {
            const reg = [];
            Object.defineProperty(window, Symbol.for('brivel.entradas'), { value: reg });
            document.addEventListener('animationstart', (e) => {
              const t = e.target;
              reg.push({ nome: e.animationName, alvo: `${t.localName}.${[...t.classList].join('.')}`, viva: t.isConnected });
            });
          });
          await s.pagina.selectOption('header.titlebar select', 'en');
          await s.pagina.waitForFunction(
            ({ w, titulo }) => document.querySelector(`${w} > h1.h1`)?.textContent === titulo,
            { w: WRAP, titulo: texto('en', 'ini-titulo') },
            { timeout: ESPERA },
          );
          await s.pagina.waitForFunction(() => window[Symbol.for('brivel.entradas')].length > 0, null, { timeout: ESPERA });
          assert.equal(await antiga.evaluate((e) => e.isConnected), false, 'the old screen is gone');
          const entradas = await s.pagina.evaluate(() => window[Symbol.for('brivel.entradas')]);
          assert.deepEqual(entradas, [{ nome: animacao, alvo: 'section.screen.active', viva: true }]);
          assert.deepEqual(await lerInicioNormalizado(s.pagina), inicioEsperado('en'));
          // The fade never moves the screen when motion is reduced.
          if (movimento === 'reduce') {
            const passos = await s.pagina.evaluate(() =>
              document
                .querySelector('section.screen')
                .getAnimations()
                .flatMap((a) => a.effect.getKeyframes().map((k) => k.transform ?? null)),
            );
            assert.ok(passos.every((t) => t === null || t === 'none'), `transforms: ${passos}`);
          }
        }),
      );
    }
  });

  describe('window height', () => {
    // Sizes at each height; null where the element is hidden.
    const CASOS = [
      {
        altura: 800,
        wrap: '32px 48px 24px',
        eyebrow: '8px',
        h1: ['28px', '36px'],
        lead: ['15px', '24px', '8px'],
        promises: ['28px', '24px'],
      },
      {
        altura: 760,
        wrap: '24px 48px 18px',
        eyebrow: '6px',
        h1: ['24px', '31px'],
        lead: ['14px', '21px', '6px'],
        promises: ['20px', '18px'],
      },
      { altura: 660, wrap: '24px 48px 18px', eyebrow: '6px', h1: ['22px', '28px'], lead: null, promises: null },
      { altura: 560, wrap: '24px 48px 18px', eyebrow: '6px', h1: ['22px', '28px'], lead: null, promises: null },
    ];
    for (const caso of CASOS) {
      test(`1280 × ${caso.altura}`, TEMPO, () =>
        tela({ nome: `height ${caso.altura}`, viewport: { width: 1280, height: caso.altura } }, async (s) => {
          await esperarInicio(s.pagina);
          await s.assentar();
          const medidas = await s.pagina.evaluate((w) => {
            const cs = (s) => getComputedStyle(document.querySelector(s));
            const visivel = (s) => cs(s).display !== 'none' && document.querySelector(s).getBoundingClientRect().height > 0;
            const scroll = document.querySelector(`${w}`).parentElement;
            const wrap = cs(w);
            return {
              wrap: `${wrap.paddingTop} ${wrap.paddingRight} ${wrap.paddingBottom}`,
              eyebrow: cs(`${w} > .eyebrow`).marginBottom,
              h1: [cs(`${w} > .h1`).fontSize, cs(`${w} > .h1`).lineHeight],
              lead: visivel(`${w} > .lead`)
                ? [cs(`${w} > .lead`).fontSize, cs(`${w} > .lead`).lineHeight, cs(`${w} > .lead`).marginTop]
                : null,
              promises: visivel(`${w} > .promises`)
                ? [cs(`${w} > .promises`).marginTop, cs(`${w} > .promises`).paddingTop]
                : null,
              versao: visivel(`${w} > p.small.muted`),
              horizontal: scroll.scrollWidth - scroll.clientWidth,
            };
          }, WRAP);
          assert.deepEqual(medidas, {
            wrap: caso.wrap,
            eyebrow: caso.eyebrow,
            h1: caso.h1,
            lead: caso.lead,
            promises: caso.promises,
            versao: true,
            horizontal: 0,
          });
        }),
      );
    }
  });

  test('shared buttons: sizes and disabled looks', TEMPO, () =>
    tela({ nome: 'buttons' }, async (s) => {
      await esperarInicio(s.pagina);
      const looks = await s.pagina.evaluate((w) => {
        const wrap = document.querySelector(w);
        const fazer = (classes, desabilitado) => {
          const b = document.createElement('button');
          b.type = 'button';
          b.className = classes;
          b.disabled = desabilitado;
          b.textContent = 'x';
          wrap.append(b);
          const cs = getComputedStyle(b);
          const r = {
            altura: b.getBoundingClientRect().height,
            opacidade: cs.opacity,
            cursor: cs.cursor,
            sombra: cs.boxShadow,
            fundo: cs.backgroundColor,
            borda: cs.borderTopColor,
          };
          b.remove();
          return r;
        };
        const linhas = {};
        for (const classes of ['btn btn-primary', 'btn btn-primary btn-lg', 'btn btn-outline', 'btn btn-ghost']) {
          linhas[classes] = { ativo: fazer(classes, false), inativo: fazer(classes, true) };
        }
        return linhas;
      }, WRAP);
      const primario = looks['btn btn-primary'];
      assert.equal(primario.ativo.altura, 36);
      assert.equal(looks['btn btn-primary btn-lg'].ativo.altura, 44);
      assert.equal(primario.ativo.opacidade, '1');
      assert.notEqual(primario.ativo.sombra, 'none');
      assert.deepEqual(
        [primario.inativo.opacidade, primario.inativo.cursor, primario.inativo.sombra],
        ['0.45', 'not-allowed', 'none'],
      );
      for (const classes of ['btn btn-outline', 'btn btn-ghost']) {
        assert.equal(looks[classes].ativo.altura, 36, classes);
        assert.deepEqual(looks[classes].inativo, looks[classes].ativo, `${classes} looks the same when disabled`);
      }
    }),
  );
});
