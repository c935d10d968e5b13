// Browser tests of the built screens (ui/dist) in Debian's Chromium, driven by
// playwright-core: start calls, start language and language switch, theme,
// title bar layout in both writing directions, drag region, window buttons,
// chunks and fonts loaded on first use, and the content security policy.
// Every test runs on a fresh page with its own server (see apoio_pagina.mjs).
//
// Run from the repository root: node --test ui/tests/
// Screenshots go to /tmp/brivel-telas/.

import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  abrirNavegador,
  comPagina,
  motivoParaPular,
  texto,
  todasAsExecucoes,
  violacoesNoConsole,
} from './apoio_pagina.mjs';

const PASTA_TELAS = '/tmp/brivel-telas';
const TEMPO = { timeout: 90_000 };

const IDIOMAS = [
  ['pt-BR', 'Português (Brasil)'],
  ['pt-PT', 'Português (Portugal)'],
  ['en', 'English'],
  ['es', 'Español'],
  ['fr', 'Français'],
  ['de', 'Deutsch'],
  ['it', 'Italiano'],
  ['ja', '日本語'],
  ['ar', 'العربية'],
];

const ARRASTAR = 'plugin:window|start_dragging';
const ALTERNAR = 'plugin:window|internal_toggle_maximize';
const COMANDOS_DE_ARRASTO = new Set([ARRASTAR, ALTERNAR]);
const JANELA = { label: 'main' };

const BARRA = '#root > div.app > header.titlebar';

const pulo = motivoParaPular();
if (pulo) console.log(`# page tests skipped: ${pulo}`);

// ---------------------------------------------------------------- helpers

async function esperarBarra(pagina) {
  await pagina.waitForSelector(BARRA, { state: 'attached', timeout: 10_000 });
}

// Waits (bounded) for the theme step to put a class on the html element.
async function esperarTema(pagina) {
  await pagina
    .waitForFunction(
      () => {
        const c = document.documentElement.classList;
        return c.contains('dark') || c.contains('light');
      },
      null,
      { timeout: 5000 },
    )
    .catch(() => {});
}

const classesDoTema = (pagina) =>
  pagina.evaluate(() => ['dark', 'light'].filter((c) => document.documentElement.classList.contains(c)));

// What the title bar says and carries, in one snapshot (null where an element
// is missing, so a broken bar shows up in the assertion's diff).
function lerBarra(pagina) {
  return pagina.evaluate((seletor) => {
    const barra = document.querySelector(seletor);
    const chip = barra?.querySelector(':scope > span.src-chip.on');
    const rotulo = barra?.querySelector(':scope > div.tb-actions > label.tb-lang');
    const select = rotulo?.querySelector('select');
    const tema = barra?.querySelector(':scope > div.tb-actions > button.tb-btn');
    const botoes = [...(barra?.querySelectorAll(':scope > div.winctl > button') ?? [])];
    const html = document.documentElement;
    return {
      lang: html.getAttribute('lang'),
      dir: html.getAttribute('dir'),
      garantia: chip ? chip.textContent.trim() : null,
      garantiaTitulo: chip?.getAttribute('title') ?? null,
      idiomaTitulo: rotulo?.getAttribute('title') ?? null,
      idiomaNome: select?.getAttribute('aria-label') ?? null,
      idiomaValor: select?.value ?? null,
      temaNome: tema?.getAttribute('aria-label') ?? null,
      temaTitulo: tema?.getAttribute('title') ?? null,
      janela: botoes.map((b) => b.getAttribute('aria-label')),
    };
  }, BARRA);
}

function barraEsperada(codigo) {
  const t = (id) => texto(codigo, id);
  return {
    lang: codigo,
    dir: codigo === 'ar' ? 'rtl' : 'ltr',
    garantia: t('tb-garantia'),
    garantiaTitulo: t('tb-garantia'),
    idiomaTitulo: t('tb-idioma'),
    idiomaNome: t('tb-idioma'),
    idiomaValor: codigo,
    temaNome: t('tb-tema'),
    temaTitulo: t('tb-tema'),
    janela: [t('tb-minimizar'), t('tb-maximizar'), t('fechar')],
  };
}

// Records the html language and direction, and the chip's text, at the moment
// the title bar first enters the document.
const SCRIPT_PRIMEIRO_QUADRO = `(() => {
  const reg = {};
  Object.defineProperty(window, Symbol.for('brivel.primeiro-quadro'), { value: reg });
  new MutationObserver((_, obs) => {
    const barra = document.querySelector('header.titlebar');
    if (!barra) return;
    obs.disconnect();
    reg.lang = document.documentElement.getAttribute('lang');
    reg.dir = document.documentElement.getAttribute('dir');
  }).observe(document, { childList: true, subtree: true });
})();`;

const lerPrimeiroQuadro = (pagina) =>
  pagina.evaluate(() => ({ ...window[Symbol.for('brivel.primeiro-quadro')] }));

// A point of the title bar by name, and the element found there. Points on
// gaps are chosen so that the element under them is the group itself.
function localizar(pagina, nome) {
  return pagina.evaluate(
    ({ seletor, nome }) => {
      const barra = document.querySelector(seletor);
      const q = (s) => barra?.querySelector(s) ?? null;
      const r = (e) => e.getBoundingClientRect();
      const rtl = getComputedStyle(barra).direction === 'rtl';
      const centro = (e) => {
        const b = r(e);
        return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
      };
      // The middle of the space between two neighbours, in inline order.
      const entre = (a, b) => {
        const ra = r(a);
        const rb = r(b);
        const y = (Math.max(ra.top, rb.top) + Math.min(ra.bottom, rb.bottom)) / 2;
        return { x: rtl ? (ra.left + rb.right) / 2 : (ra.right + rb.left) / 2, y };
      };
      const lockup = q(':scope > div.lockup');
      const acoes = q(':scope > div.tb-actions');
      const rotulo = q(':scope > div.tb-actions > label.tb-lang');
      const candidatos = {
        'the bar background': () => {
          const chip = q(':scope > span.src-chip');
          const sep = q(':scope > span.tb-sep');
          const pontos = [];
          if (chip && acoes) pontos.push(entre(chip, acoes));
          if (lockup && sep) pontos.push(entre(lockup, sep));
          if (sep) pontos.push({ x: centro(sep).x, y: r(barra).top + 3 });
          return pontos.find((p) => document.elementFromPoint(p.x, p.y) === barra) ?? pontos[0];
        },
        'the gap inside the logo group': () => lockup && entre(lockup.querySelector('img'), lockup.querySelector('.wordmark')),
        'the gap inside the actions group': () => acoes && entre(rotulo, acoes.querySelector('button.tb-btn')),
        'the logo image': () => q(':scope > div.lockup > img') && centro(q(':scope > div.lockup > img')),
        'the wordmark': () => {
          const w = q('.wordmark');
          if (!w) return null;
          // The wordmark is Latin text: its first word is on the left in
          // either direction.
          const b = r(w);
          return { x: b.left + 3, y: b.top + b.height / 2 };
        },
        'the wordmark second word': () => q('.wordmark b') && centro(q('.wordmark b')),
        'the separator': () => q(':scope > span.tb-sep') && centro(q(':scope > span.tb-sep')),
        'the guarantee chip': () => q(':scope > span.src-chip') && centro(q(':scope > span.src-chip')),
        'the guarantee chip icon': () => q(':scope > span.src-chip svg') && centro(q(':scope > span.src-chip svg')),
        'the language label padding': () => {
          if (!rotulo) return null;
          const b = r(rotulo);
          return { x: rtl ? b.right - 2 : b.left + 2, y: b.top + b.height / 2 };
        },
        'the language select': () => rotulo?.querySelector('select') && centro(rotulo.querySelector('select')),
        'the theme button': () => q('button.tb-btn') && centro(q('button.tb-btn')),
        'the minimise button': () => q('.winctl > button:nth-child(1)') && centro(q('.winctl > button:nth-child(1)')),
        'the maximise button': () => q('.winctl > button:nth-child(2)') && centro(q('.winctl > button:nth-child(2)')),
        'the close button': () => q('.winctl > button:nth-child(3)') && centro(q('.winctl > button:nth-child(3)')),
      };
      const ponto = barra ? candidatos[nome]() : null;
      if (!ponto) return { ponto: null, alvo: null };
      const e = document.elementFromPoint(ponto.x, ponto.y);
      const alvo = e ? `${e.localName}${[...(e.classList ?? [])].map((c) => `.${c}`).join('')}` : null;
      return { ponto, alvo };
    },
    { seletor: BARRA, nome },
  );
}

async function pressionar(sessao, nome, tipo) {
  const { pagina } = sessao;
  const { ponto, alvo } = await localizar(pagina, nome);
  assert.ok(ponto, `no point found for ${nome}`);
  const antes = (await sessao.chamadas()).length;
  await pagina.mouse.move(ponto.x, ponto.y);
  if (tipo === 'duplo') {
    await pagina.mouse.dblclick(ponto.x, ponto.y);
  } else {
    const button = tipo === 'secundario' ? 'right' : 'left';
    await pagina.mouse.down({ button });
    await pagina.mouse.up({ button });
  }
  // The drag script answers inside the mousedown handler; one round trip
  // to the page makes sure its call was recorded.
  await pagina.evaluate(() => null);
  const novas = (await sessao.chamadas()).slice(antes);
  await pagina.keyboard.press('Escape');
  return { alvo, arrasto: novas.filter((c) => COMANDOS_DE_ARRASTO.has(c.cmd)) };
}

const chunk = (prefixo) => (p) => new RegExp(`^/assets/${prefixo}-[^/]*\\.js$`).test(p);
const eJanela = chunk('janela');
const eEvento = chunk('evento');
const eDialogo = chunk('dialogo');
const eFonteArabe = (p) => /^\/assets\/ibm-plex-sans-arabic-[^/]*\.woff2?$/.test(p);

// ------------------------------------------------------------------ tests

describe('page in the browser', { skip: pulo ?? false }, () => {
  let navegador;
  before(async () => {
    navegador = await abrirNavegador();
  });
  after(async () => {
    await navegador?.close();
  });

  const pagina = (opcoes, fn) => comPagina(navegador, opcoes, fn);

  describe('start calls', () => {
    const CASOS = [
      { nome: 'answered', respostas: {} },
      { nome: 'both rejected', respostas: { definir_idioma: { err: 'recusado' }, sobre: { err: 'recusado' } } },
      { nome: 'sobre never answers', respostas: { sobre: 'never' } },
      { nome: 'definir_idioma never answers', respostas: { definir_idioma: 'never' } },
    ];
    for (const caso of CASOS) {
      test(`definir_idioma then sobre, and nothing else (${caso.nome})`, TEMPO, () =>
        pagina({ nome: `start: ${caso.nome}`, locale: 'pt-BR', respostas: caso.respostas }, async (s) => {
          await esperarBarra(s.pagina);
          await s.esperarChamadas((c) => c.length >= 2, 'two start calls');
          await s.assentar();
          assert.deepEqual(await s.chamadas(), [
            { cmd: 'definir_idioma', args: { codigo: 'pt-BR' } },
            { cmd: 'sobre', args: {} },
          ]);
          assert.deepEqual(await lerBarra(s.pagina), barraEsperada('pt-BR'));
        }),
      );
    }
  });

  describe('title bar', () => {
    test('elements, classes and drag marks', TEMPO, () =>
      pagina({ nome: 'structure' }, async (s) => {
        await esperarBarra(s.pagina);
        const estrutura = await s.pagina.evaluate(() => {
          const nome = (e) => `${e.localName}${[...e.classList].map((c) => `.${c}`).join('')}`;
          const app = document.querySelector('#root > div.app');
          const barra = app.querySelector(':scope > header.titlebar');
          const lockup = barra.querySelector(':scope > div.lockup');
          const wordmark = lockup?.querySelector(':scope > span.wordmark');
          const chip = barra.querySelector(':scope > span.src-chip');
          const acoes = barra.querySelector(':scope > div.tb-actions');
          const rotulo = acoes?.querySelector(':scope > label.tb-lang');
          const winctl = barra.querySelector(':scope > div.winctl');
          return {
            app: [...app.children].map(nome),
            barra: [...barra.children].map(nome),
            lockup: lockup ? [...lockup.children].map(nome) : null,
            logoAlt: lockup?.querySelector(':scope > img')?.getAttribute('alt') ?? null,
            logoCarregado: (lockup?.querySelector(':scope > img')?.naturalWidth ?? 0) > 0,
            wordmark: wordmark?.textContent ?? null,
            segundaPalavra: wordmark?.querySelector(':scope > b')?.textContent ?? null,
            chipPrimeiro: chip?.firstElementChild?.localName ?? null,
            acoes: acoes ? [...acoes.children].map(nome) : null,
            rotulo: rotulo ? [...rotulo.children].map((e) => e.localName) : null,
            opcoes: [...(rotulo?.querySelectorAll('select > option') ?? [])].map((o) => [
              o.value,
              o.getAttribute('lang'),
              o.textContent,
            ]),
            janela: winctl ? [...winctl.children].map(nome) : null,
            janelaTitulos: winctl ? [...winctl.children].map((b) => b.getAttribute('title')) : null,
            arrastaveis: [...document.querySelectorAll('[data-arrastar]')].map(nome),
          };
        });
        assert.deepEqual(estrutura, {
          app: ['header.titlebar', 'main.stage'],
          barra: ['div.lockup', 'span.tb-sep', 'span.src-chip.on', 'div.tb-actions', 'div.winctl'],
          lockup: ['img', 'span.wordmark'],
          logoAlt: '',
          logoCarregado: true,
          wordmark: 'Brivel Zeviziz',
          segundaPalavra: 'Zeviziz',
          chipPrimeiro: 'svg',
          acoes: ['label.tb-lang', 'button.tb-btn'],
          rotulo: ['svg', 'select'],
          opcoes: IDIOMAS.map(([codigo, nome]) => [codigo, codigo, nome]),
          janela: ['button', 'button', 'button.close'],
          janelaTitulos: [null, null, null],
          arrastaveis: ['header.titlebar', 'div.lockup', 'div.tb-actions'],
        });
      }),
    );

    const GEOMETRIA = [
      { idioma: 'pt-BR', largura: 1280 },
      { idioma: 'ar', largura: 1280 },
      { idioma: 'de', largura: 1024 },
      { idioma: 'ja', largura: 1024 },
      { idioma: 'ar', largura: 1024 },
    ];
    for (const { idioma, largura } of GEOMETRIA) {
      const rtl = idioma === 'ar';
      test(`layout in ${idioma} (${rtl ? 'rtl' : 'ltr'}) at ${largura} px`, TEMPO, () =>
        pagina(
          { nome: `layout ${idioma} ${largura}`, armazenamento: { idioma }, viewport: { width: largura, height: 800 } },
          async (s) => {
            await esperarBarra(s.pagina);
            await s.assentar();
            const m = await s.pagina.evaluate((seletor) => {
              const barra = document.querySelector(seletor);
              const caixa = (e) => {
                if (!e) return null;
                const b = e.getBoundingClientRect();
                return { esq: b.left, dir: b.right, topo: b.top, base: b.bottom, larg: b.width, alt: b.height };
              };
              return {
                vista: document.documentElement.clientWidth,
                rolagem: document.documentElement.scrollWidth,
                direcao: getComputedStyle(barra).direction,
                barra: caixa(barra),
                lockup: caixa(barra.querySelector(':scope > .lockup')),
                sep: caixa(barra.querySelector(':scope > .tb-sep')),
                chip: caixa(barra.querySelector(':scope > .src-chip')),
                acoes: caixa(barra.querySelector(':scope > .tb-actions')),
                winctl: caixa(barra.querySelector(':scope > .winctl')),
                botoes: [...barra.querySelectorAll(':scope > .winctl > button')].map(caixa),
              };
            }, BARRA);
            const perto = (a, b, msg, tol = 1) => assert.ok(Math.abs(a - b) <= tol, `${msg}: ${a} vs ${b}`);
            const W = m.vista;
            assert.equal(m.direcao, rtl ? 'rtl' : 'ltr');
            assert.ok(m.rolagem <= W, `the page overflows sideways (${m.rolagem} > ${W})`);
            perto(m.barra.topo, 0, 'bar top');
            perto(m.barra.esq, 0, 'bar left');
            perto(m.barra.larg, W, 'bar width');
            perto(m.barra.alt, 40, 'bar height');
            for (const [nome, c] of Object.entries({ lockup: m.lockup, sep: m.sep, chip: m.chip, acoes: m.acoes, winctl: m.winctl })) {
              assert.ok(c, `${nome} missing`);
              assert.ok(c.topo >= m.barra.topo - 0.5 && c.base <= m.barra.base + 0.5, `${nome} outside the bar vertically`);
              assert.ok(c.esq >= -0.5 && c.dir <= W + 0.5, `${nome} outside the viewport`);
            }
            assert.equal(m.botoes.length, 3);
            const [min, max, fechar] = m.botoes;
            // Inline start and end of a box in this direction.
            const ini = (c) => (rtl ? W - c.dir : c.esq);
            const fim = (c) => (rtl ? W - c.esq : c.dir);
            perto(fim(m.winctl), W, 'window buttons flush with the inline end edge');
            perto(fim(fechar), W, 'close button outermost at the inline end edge');
            assert.ok(fim(min) <= ini(max) + 0.5 && fim(max) <= ini(fechar) + 0.5, 'order minimise, maximise, close');
            for (const b of m.botoes) {
              perto(b.larg, 46, 'window button width');
              assert.ok(b.alt >= 39, `window button as high as the bar (${b.alt})`);
            }
            perto(ini(m.lockup), 14, 'logo group at the inline start edge');
            const ordem = [m.lockup, m.sep, m.chip, m.acoes, m.winctl];
            for (let i = 1; i < ordem.length; i += 1) {
              assert.ok(fim(ordem[i - 1]) <= ini(ordem[i]) + 0.5, `bar items overlap or out of order at ${i}`);
            }
            perto(m.chip.alt, 24, 'chip on one line');
            const folga = ini(m.winctl) - fim(m.acoes);
            assert.ok(folga >= 0 && folga <= 24, `actions group pushed to the window buttons (${folga} px apart)`);
          },
        ),
      );
    }
  });

  describe('start language', () => {
    const CASOS = [
      { nome: "stored 'en' wins over a pt-BR browser", armazenamento: { idioma: 'en' }, locale: 'pt-BR', esperado: 'en' },
      { nome: "stored 'xx' gives en", armazenamento: { idioma: 'xx' }, locale: 'ja', esperado: 'en' },
      { nome: "stored 'pt_PT' is normalised", armazenamento: { idioma: 'pt_PT' }, locale: 'en-US', esperado: 'pt-PT' },
      { nome: "stored 'ar' starts right to left", armazenamento: { idioma: 'ar' }, locale: 'pt-BR', esperado: 'ar' },
      { nome: 'an empty stored value counts as absent', armazenamento: { idioma: '' }, locale: 'ja', esperado: 'ja' },
      { nome: 'pt-BR browser', armazenamento: {}, locale: 'pt-BR', esperado: 'pt-BR' },
      { nome: 'pt-PT browser', armazenamento: {}, locale: 'pt-PT', esperado: 'pt-PT' },
      { nome: 'ja browser', armazenamento: {}, locale: 'ja', esperado: 'ja' },
      { nome: 'de-CH browser', armazenamento: {}, locale: 'de-CH', esperado: 'de' },
      { nome: 'ru browser', armazenamento: {}, locale: 'ru-RU', esperado: 'en' },
      { nome: 'storage throwing, it-IT browser', armazenamento: 'falha', locale: 'it-IT', esperado: 'it' },
      { nome: 'storage throwing, ar-EG browser', armazenamento: 'falha', locale: 'ar-EG', esperado: 'ar' },
    ];
    for (const caso of CASOS) {
      test(`${caso.nome} → ${caso.esperado}`, TEMPO, () =>
        pagina(
          { nome: `start language: ${caso.nome}`, armazenamento: caso.armazenamento, locale: caso.locale, scripts: [SCRIPT_PRIMEIRO_QUADRO] },
          async (s) => {
            await esperarBarra(s.pagina);
            await s.esperarChamadas((c) => c.length >= 2, 'two start calls');
            await s.assentar();
            const chamadas = await s.chamadas();
            assert.deepEqual(chamadas[0], { cmd: 'definir_idioma', args: { codigo: caso.esperado } });
            assert.deepEqual(await lerBarra(s.pagina), barraEsperada(caso.esperado));
            // The first frame is already in the start language and direction.
            assert.deepEqual(await lerPrimeiroQuadro(s.pagina), {
              lang: caso.esperado,
              dir: caso.esperado === 'ar' ? 'rtl' : 'ltr',
            });
            // The start language is not stored.
            const antes = caso.armazenamento === 'falha' ? {} : caso.armazenamento;
            assert.deepEqual(await s.armazenamento(), antes);
          },
        ),
      );
    }
  });

  test('language switch through the select', TEMPO, () =>
    pagina({ nome: 'language switch', locale: 'pt-BR' }, async (s) => {
      await esperarBarra(s.pagina);
      await s.esperarChamadas((c) => c.length >= 2, 'two start calls');
      await s.assentar();
      // The title bar stays the same element; the stage is mounted anew.
      await s.pagina.evaluate((seletor) => {
        document.querySelector(seletor).dataset.testeMarca = '1';
        document.querySelector('#root > div.app > main.stage').dataset.testeMarca = '1';
      }, BARRA);
      const SEQUENCIA = ['en', 'ar', 'ja', 'pt-PT', 'pt-BR'];
      let enviados = 1;
      for (const codigo of SEQUENCIA) {
        await s.pagina.selectOption(`${BARRA} select`, codigo);
        enviados += 1;
        const chamadas = await s.esperarChamadas(
          (c) => c.filter((x) => x.cmd === 'definir_idioma').length >= enviados,
          `definir_idioma for ${codigo}`,
        );
        assert.deepEqual(chamadas.at(-1), { cmd: 'definir_idioma', args: { codigo } }, `call after choosing ${codigo}`);
        assert.deepEqual(await lerBarra(s.pagina), barraEsperada(codigo), `title bar after choosing ${codigo}`);
        assert.deepEqual(await s.armazenamento(), { idioma: codigo }, `storage after choosing ${codigo}`);
        const marcas = await s.pagina.evaluate((seletor) => ({
          barra: document.querySelector(seletor)?.dataset.testeMarca ?? null,
          stage: document.querySelector('#root > div.app > main.stage')?.dataset.testeMarca ?? null,
        }), BARRA);
        assert.deepEqual(marcas, { barra: '1', stage: null }, `title bar kept and stage remounted (${codigo})`);
        await s.pagina.evaluate(() => {
          document.querySelector('#root > div.app > main.stage').dataset.testeMarca = '1';
        });
      }
      await s.assentar();
      const chamadas = await s.chamadas();
      assert.deepEqual(
        chamadas.map((c) => c.cmd),
        ['definir_idioma', 'sobre', ...SEQUENCIA.map(() => 'definir_idioma')],
        'sobre is asked once; each change sends definir_idioma',
      );
    }),
  );

  describe('theme', () => {
    // toques: after each press of the theme toggle, the html class and the
    // stored 'tema' (undefined: absent).
    const CASOS = [
      {
        nome: 'no stored theme, dark system',
        armazenamento: {},
        esquema: 'dark',
        inicio: ['dark', undefined],
        toques: [['light', 'claro'], ['dark', 'escuro']],
      },
      {
        nome: 'no stored theme, light system',
        armazenamento: {},
        esquema: 'light',
        inicio: ['light', undefined],
        toques: [['dark', 'escuro']],
      },
      { nome: "stored 'escuro', light system", armazenamento: { tema: 'escuro' }, esquema: 'light', inicio: ['dark', 'escuro'], toques: [['light', 'claro']] },
      { nome: "stored 'claro', dark system", armazenamento: { tema: 'claro' }, esquema: 'dark', inicio: ['light', 'claro'], toques: [['dark', 'escuro']] },
      { nome: 'unknown stored value, dark system', armazenamento: { tema: 'azul' }, esquema: 'dark', inicio: ['dark', 'azul'], toques: [['light', 'claro']] },
      { nome: 'unknown stored value, light system', armazenamento: { tema: 'Escuro' }, esquema: 'light', inicio: ['light', 'Escuro'], toques: [['dark', 'escuro']] },
      { nome: 'storage throwing, dark system', armazenamento: 'falha', esquema: 'dark', inicio: ['dark'], toques: [['light'], ['dark']] },
      { nome: 'storage throwing, light system', armazenamento: 'falha', esquema: 'light', inicio: ['light'], toques: [['dark']] },
    ];
    for (const caso of CASOS) {
      test(caso.nome, TEMPO, () =>
        pagina({ nome: `theme: ${caso.nome}`, armazenamento: caso.armazenamento, colorScheme: caso.esquema }, async (s) => {
          await esperarBarra(s.pagina);
          await esperarTema(s.pagina);
          await s.assentar();
          const verificar = async ([classe, guardado], quando) => {
            assert.deepEqual(await classesDoTema(s.pagina), [classe], `html theme class ${quando}`);
            if (caso.armazenamento !== 'falha') {
              assert.equal((await s.armazenamento()).tema, guardado, `stored tema ${quando}`);
            }
          };
          await verificar(caso.inicio, 'at start');
          const botao = s.pagina.locator(`${BARRA} > div.tb-actions > button.tb-btn`);
          for (const [i, esperado] of caso.toques.entries()) {
            await botao.click();
            await s.pagina
              .waitForFunction((c) => document.documentElement.classList.contains(c), esperado[0], { timeout: 5000 })
              .catch(() => {});
            await verificar(esperado, `after press ${i + 1}`);
          }
        }),
      );
    }
  });

  describe('drag region', () => {
    const CASOS = [
      { onde: 'the bar background', alvo: 'header.titlebar', tipo: 'simples', esperado: [ARRASTAR] },
      { onde: 'the gap inside the logo group', alvo: 'div.lockup', tipo: 'simples', esperado: [ARRASTAR] },
      { onde: 'the gap inside the actions group', alvo: 'div.tb-actions', tipo: 'simples', esperado: [ARRASTAR] },
      { onde: 'the bar background', alvo: 'header.titlebar', tipo: 'duplo', esperado: [ARRASTAR, ALTERNAR] },
      { onde: 'the gap inside the logo group', alvo: 'div.lockup', tipo: 'duplo', esperado: [ARRASTAR, ALTERNAR] },
      { onde: 'the gap inside the actions group', alvo: 'div.tb-actions', tipo: 'duplo', esperado: [ARRASTAR, ALTERNAR] },
      { onde: 'the bar background', alvo: 'header.titlebar', tipo: 'secundario', esperado: [] },
      { onde: 'the logo image', alvo: 'img', tipo: 'simples', esperado: [] },
      { onde: 'the wordmark', alvo: 'span.wordmark', tipo: 'simples', esperado: [] },
      { onde: 'the wordmark second word', alvo: 'b', tipo: 'simples', esperado: [] },
      { onde: 'the separator', alvo: 'span.tb-sep', tipo: 'simples', esperado: [] },
      { onde: 'the guarantee chip', tipo: 'simples', esperado: [] },
      { onde: 'the guarantee chip icon', tipo: 'simples', esperado: [] },
      { onde: 'the theme button', tipo: 'simples', esperado: [] },
      { onde: 'the minimise button', tipo: 'simples', esperado: [] },
      { onde: 'the maximise button', tipo: 'simples', esperado: [] },
      { onde: 'the close button', tipo: 'simples', esperado: [] },
      { onde: 'the language label padding', alvo: 'label.tb-lang', tipo: 'simples', esperado: [] },
      { onde: 'the language select', alvo: 'select', tipo: 'simples', esperado: [] },
    ];
    const TIPOS = { simples: 'primary press', duplo: 'double press', secundario: 'secondary press' };
    for (const idioma of ['pt-BR', 'ar']) {
      test(`presses on the title bar (${idioma})`, TEMPO, () =>
        pagina({ nome: `drag ${idioma}`, armazenamento: { idioma } }, async (s) => {
          await esperarBarra(s.pagina);
          await s.assentar();
          const falhas = [];
          for (const caso of CASOS) {
            const { alvo, arrasto } = await pressionar(s, caso.onde, caso.tipo);
            const rotulo = `${TIPOS[caso.tipo]} on ${caso.onde}`;
            if (caso.alvo && alvo !== caso.alvo) falhas.push(`${rotulo}: the point hits ${alvo}, not ${caso.alvo}`);
            const cmds = arrasto.map((c) => c.cmd);
            if (JSON.stringify(cmds) !== JSON.stringify(caso.esperado)) {
              falhas.push(`${rotulo} (target ${alvo}): sent ${JSON.stringify(cmds)}, expected ${JSON.stringify(caso.esperado)}`);
            }
            for (const c of arrasto) assert.deepEqual(c.args, JANELA, `${rotulo}: arguments`);
          }
          assert.deepEqual(falhas, []);
        }),
      );
    }
  });

  test('window buttons send the window commands', TEMPO, () =>
    pagina({ nome: 'window buttons' }, async (s) => {
      await esperarBarra(s.pagina);
      await s.assentar();
      const CASOS = [
        { botao: 1, id: 'tb-minimizar', cmd: 'plugin:window|minimize' },
        { botao: 2, id: 'tb-maximizar', cmd: 'plugin:window|toggle_maximize' },
        { botao: 2, id: 'tb-maximizar', cmd: 'plugin:window|toggle_maximize' },
        { botao: 3, id: 'fechar', cmd: 'plugin:window|close' },
      ];
      const ejanela = (c) => c.cmd.startsWith('plugin:window|');
      for (const [i, caso] of CASOS.entries()) {
        const b = s.pagina.locator(`${BARRA} > div.winctl > button:nth-child(${caso.botao})`);
        assert.equal(await b.getAttribute('aria-label'), texto('pt-BR', caso.id));
        await b.click();
        const chamadas = await s.esperarChamadas((c) => c.filter(ejanela).length > i, caso.cmd);
        assert.deepEqual(chamadas.filter(ejanela).at(-1), { cmd: caso.cmd, args: JANELA });
      }
      await s.assentar();
      assert.deepEqual(
        (await s.chamadas()).filter(ejanela).map((c) => c.cmd),
        CASOS.map((c) => c.cmd),
      );
    }),
  );

  describe('loaded on first use', () => {
    test('window and event chunks: only after the first window-button press, once', TEMPO, () =>
      pagina({ nome: 'chunks' }, async (s) => {
        const { pedidos, arquivos } = s.servidor;
        for (const [nome, e] of [['janela-', eJanela], ['evento-', eEvento], ['dialogo-', eDialogo]]) {
          assert.ok(arquivos.some(e), `ui/dist has no ${nome} chunk`);
        }
        await esperarBarra(s.pagina);
        await s.assentar();
        assert.deepEqual(pedidos.filter((p) => eJanela(p) || eEvento(p) || eDialogo(p)), [], 'chunks fetched at load');

        const primeiro = pedidos.length;
        await s.pagina.locator(`${BARRA} > div.winctl > button:nth-child(1)`).click();
        await s.esperarChamadas((c) => c.some((x) => x.cmd === 'plugin:window|minimize'), 'minimize');
        await s.assentar();
        const depois = pedidos.slice(primeiro);
        assert.equal(depois.filter(eJanela).length, 1, `window chunk after the first press: ${depois.join(' ')}`);
        assert.equal(depois.filter(eEvento).length, 1, `event chunk after the first press: ${depois.join(' ')}`);
        assert.deepEqual(depois.filter(eDialogo), [], 'dialog chunk fetched by a window button');

        const segundo = pedidos.length;
        await s.pagina.locator(`${BARRA} > div.winctl > button:nth-child(2)`).click();
        await s.esperarChamadas((c) => c.some((x) => x.cmd === 'plugin:window|toggle_maximize'), 'toggle_maximize');
        await s.assentar();
        assert.deepEqual(
          pedidos.slice(segundo).filter((p) => eJanela(p) || eEvento(p) || eDialogo(p)),
          [],
          'chunks fetched again on the second press',
        );
      }),
    );

    test('Arabic fonts: only after switching to ar', TEMPO, () =>
      pagina({ nome: 'arabic fonts', locale: 'pt-BR' }, async (s) => {
        await esperarBarra(s.pagina);
        await s.assentar();
        await s.pagina.evaluate(() => document.fonts.ready.then(() => null));
        assert.deepEqual(s.servidor.pedidos.filter(eFonteArabe), [], 'Arabic fonts fetched in pt-BR');
        await s.pagina.selectOption(`${BARRA} select`, 'ar');
        await s.esperarPedido(eFonteArabe, 'an Arabic font', 10_000);
        await s.assentar();
        const arabes = s.servidor.pedidos.filter(eFonteArabe);
        assert.ok(arabes.every((p) => p.endsWith('.woff2')), `Arabic fonts fetched as WOFF2: ${arabes.join(' ')}`);
      }),
    );
  });

  describe('screenshots', () => {
    mkdirSync(PASTA_TELAS, { recursive: true });
    for (const idioma of ['pt-BR', 'ar', 'ja']) {
      for (const esquema of ['light', 'dark']) {
        test(`${idioma} ${esquema}`, TEMPO, () =>
          pagina({ nome: `screenshot ${idioma} ${esquema}`, armazenamento: { idioma }, colorScheme: esquema }, async (s) => {
            await esperarBarra(s.pagina);
            await esperarTema(s.pagina);
            await s.assentar();
            await s.pagina.evaluate(() => document.fonts.ready.then(() => null));
            assert.deepEqual(await classesDoTema(s.pagina), [esquema]);
            const base = `${idioma}-${esquema === 'dark' ? 'escuro' : 'claro'}.png`;
            await s.pagina.screenshot({
              path: path.join(PASTA_TELAS, `barra-${base}`),
              clip: { x: 0, y: 0, width: 1280, height: 40 },
            });
            await s.pagina.screenshot({ path: path.join(PASTA_TELAS, `pagina-${base}`) });
          }),
        );
      }
    }
  });

  test('no content security policy violation in any run', () => {
    assert.ok(todasAsExecucoes.length > 0, 'no page was opened');
    const violacoes = todasAsExecucoes
      .map((e) => ({ run: e.nome, violacoes: violacoesNoConsole(e) }))
      .filter((e) => e.violacoes.length > 0);
    assert.deepEqual(violacoes, []);
  });
});
