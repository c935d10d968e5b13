// Browser tests of a conversion run on the conversion screen of the built page
// (ui/dist): the request, the progress card driven by `progresso` events, the
// cancel button, the result card's titles and rows, Open and Show, the run's
// error box for every shape of rejection, and one run at a time across a
// language change. Every test runs on a fresh page with its own server (see
// apoio_pagina.mjs); the bridge stand-in keeps each `converter` call pending
// until the test settles it, and `progresso` events are delivered through the
// callback the page registered for them.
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
const PRINCIPAL = `${TELA} > footer.foot > div.end > button.btn.btn-primary.btn-lg`;
const CANCELAR = `${TELA} > footer.foot > div.end > button.btn.btn-ghost`;
const ANDAMENTO = `${WRAP} > div.card.bloco.andamento`;
const FEITO = `${WRAP} > div.card.bloco.feito`;
const ESCUTA = 'plugin:event|listen';
const FIM_DA_ESCUTA = 'plugin:event|unlisten';

// The request's options when the user changed none.
const OPCOES_PADRAO = {
  qualidade: 90,
  lado_maximo: null,
  metadados: 'manter',
  qualidade_audio: 'normal',
  tamanho_video: 'original',
  separador: 'ponto_e_virgula',
  tudo_texto: false,
};

const pulo = motivoParaPular();
if (pulo) console.log(`# conversion run tests skipped: ${pulo}`);

// ---------------------------------------------------------------- fixtures

const IMAGEM_ALVOS = ['jpg', 'png', 'webp', 'tiff', 'bmp', 'ico'];

function analise(caminho, campos) {
  return {
    caminho,
    bytes: 1000,
    tipo: 'imagem',
    formato: 'PNG',
    largura: null,
    altura: null,
    duracao: null,
    tem_audio: false,
    codec: null,
    abas: [],
    alvos: IMAGEM_ALVOS,
    ...campos,
  };
}
const item_ok = (caminho, campos = {}) => ({ caminho, arquivo: analise(caminho, campos), erro: null });

const FOTOS = ['/home/ana/Fotos/praia 1.png', '/home/ana/Fotos/praia 2.png', '/home/ana/Fotos/praia 3.png', '/home/ana/Fotos/praia 4.png'];
const ANALISE_FOTOS = FOTOS.map((c, i) => item_ok(c, { bytes: 2_400_000 + i, largura: 1920, altura: 1080 }));
const LIVRO = '/home/ana/Planilhas/vendas 2024.xlsx';
const ANALISE_LIVRO = [
  item_ok(LIVRO, { tipo: 'planilha', formato: 'XLSX', bytes: 50_000, abas: ['Janeiro', 'Fevereiro', 'Março'], alvos: ['xlsx', 'csv'] }),
];
const VIDEO = '/home/ana/Vídeos/festa.mov';
const ANALISE_VIDEO = [
  item_ok(VIDEO, {
    tipo: 'video',
    formato: 'MOV',
    bytes: 90_000_000,
    largura: 1920,
    altura: 1080,
    duracao: 61,
    tem_audio: true,
    codec: 'H.264',
    alvos: ['mp3', 'm4a', 'wav', 'flac', 'mp4'],
  }),
];

const saida = (caminho, bytes, detalhe) => ({ caminho, bytes, detalhe });
const feito = (origem, bytes_antes, ...saidas) => ({ origem, bytes_antes, saidas, erro: null });
const falhou = (origem, erro) => ({ origem, bytes_antes: 0, saidas: [], erro });
const jpg = (i) => `/home/ana/Fotos/praia ${i}.jpg`;

// ---------------------------------------------------------------- helpers

// A catalogue value with its variables filled in.
function mensagem(codigo, id, args = {}) {
  return texto(codigo, id).replace(/\{ \$(\w+) \}/g, (_, nome) => {
    assert.ok(nome in args, `argument ${nome} of ${id}`);
    return String(args[nome]);
  });
}

// Bridge answers: the dialog gives `caminhos`, `analisar` the fixture, and
// every `converter` call stays pending in a list the test settles.
function respostasCom(caminhos, analisar, extra = {}) {
  return {
    'plugin:dialog|open': { ok: caminhos },
    analisar: { ok: analisar },
    converter: () =>
      new Promise((resolver, rejeitar) => {
        const chave = Symbol.for('teste.converter');
        if (!window[chave]) Object.defineProperty(window, chave, { value: [] });
        window[chave].push({ resolver, rejeitar });
      }),
    ...extra,
  };
}

// Opens a page, runs `fn`, and always closes it. A run must end without a
// policy violation, a page error, a console error or a request for a file
// ui/dist does not have.
async function comTela(navegador, opcoes, fn) {
  const s = await abrirPagina(navegador, opcoes);
  try {
    await fn(s);
    assert.deepEqual(await s.violacoes(), [], 'content security policy violations');
    assert.deepEqual(s.execucao.erros, [], 'uncaught errors in the page');
    const erros = s.execucao.console.filter((m) => m.tipo === 'error').map((m) => m.texto);
    assert.deepEqual(erros, [], 'console errors');
    const faltantes = s.servidor.faltantes.filter((p) => p !== '/favicon.ico');
    assert.deepEqual(faltantes, [], 'requests for files that ui/dist does not have');
  } finally {
    await s.fechar();
  }
}

const doTipo = (cmd) => (chamadas) => chamadas.filter((c) => c.cmd === cmd);

// From the home screen to a conversion screen whose files have been read and
// whose main button can be pressed.
async function abrirConversao(s, codigo) {
  await s.pagina.click(`${WRAP} > div.acoes > button.btn-outline`, { timeout: ESPERA });
  await s.esperarChamadas((c) => doTipo('analisar')(c).length >= 1, 'analisar');
  await s.pagina.waitForSelector(`${PRINCIPAL}:not([disabled])`, { timeout: ESPERA });
  assert.equal(await s.pagina.textContent(`${WRAP} > button.link`), texto(codigo, 'conv-inicio'));
}

// Presses the main button and waits for the `n`th converter call (1-based).
async function converter(s, n) {
  await s.pagina.click(PRINCIPAL, { timeout: ESPERA });
  const chamadas = await s.esperarChamadas((c) => doTipo('converter')(c).length >= n, `converter call ${n}`);
  return doTipo('converter')(chamadas)[n - 1].args;
}

// Settles the `i`th converter call (0-based).
const responder = (s, i, valor) =>
  s.pagina.evaluate(([i, v]) => window[Symbol.for('teste.converter')][i].resolver(v), [i, valor]);
const recusar = (s, i, valor) =>
  s.pagina.evaluate(([i, v]) => window[Symbol.for('teste.converter')][i].rejeitar(v), [i, valor]);

// Delivers one `progresso` payload through the callback of a subscription
// (the newest by default).
async function entregar(s, payload, qual = -1) {
  const escutas = doTipo(ESCUTA)(await s.chamadas()).filter((c) => c.args.event === 'progresso');
  assert.ok(escutas.length > 0, 'no subscription to progresso');
  const numero = escutas.at(qual).args.handler;
  await s.pagina.evaluate(([n, p]) => window.__ponte.deliver(n, { event: 'progresso', id: n, payload: p }), [numero, payload]);
}

// What the run shows, in one snapshot (null where an element is missing).
function lerExecucao(pagina) {
  return pagina.evaluate(
    ({ principal, cancelar, andamento, feito, wrap }) => {
      // Every name the icon set gave the glyph (an icon may carry its aliases).
      const glifo = (svg) => {
        const nomes = [...(svg?.classList ?? [])].filter((c) => c.startsWith('lucide-')).map((c) => c.slice(7));
        return nomes.length > 0 ? nomes.join('|') : null;
      };
      const botao = document.querySelector(principal);
      const card = document.querySelector(andamento);
      const resultado = document.querySelector(feito);
      const caixa = document.querySelector(`${wrap} > div.erro-box`);
      const bar = (seletor) => {
        const b = card?.querySelector(seletor);
        return b ? b.querySelector(':scope > i')?.style.inlineSize ?? null : null;
      };
      return {
        botao: botao
          ? {
              texto: botao.textContent,
              desabilitado: botao.disabled,
              glifos: [...botao.querySelectorAll('svg')].map((g) => `${glifo(g)}${g.classList.contains('spin') ? '.spin' : ''}${g.classList.contains('flip') ? '.flip' : ''}`),
            }
          : null,
        cancelar: document.querySelector(cancelar)?.textContent ?? null,
        andamento: card
          ? {
              filhos: [...card.children].map((e) => `${e.localName}.${[...e.classList].join('.')}`),
              titulo: card.querySelector(':scope > .acoes > b')?.textContent ?? null,
              percentual: card.querySelector(':scope > .acoes > .small.fim')?.textContent ?? null,
              geral: bar(':scope > .bar:not(.fina)'),
              arquivo: card.querySelector(':scope > .atual > bdi')?.textContent ?? null,
              doArquivo: bar(':scope > .bar.fina'),
            }
          : null,
        feito: resultado
          ? {
              titulo: resultado.querySelector(':scope > .feito-t')?.textContent ?? null,
              linhas: [...resultado.querySelectorAll(':scope > ul.itens > li.item')].map((li) => ({
                icone: glifo(li.querySelector(':scope > .item-ic > svg')),
                nome: li.querySelector(':scope > .item-t > b > bdi')?.textContent ?? null,
                linha: li.querySelector(':scope > .item-t > :not(b)')?.textContent ?? null,
                botoes: [...li.querySelectorAll(':scope > button.btn.btn-ghost')].map((b) => `${glifo(b.querySelector('svg'))} ${b.textContent}`),
              })),
              nota: resultado.querySelector(':scope > p.muted.small')?.textContent ?? null,
            }
          : null,
        erro: caixa ? { icone: glifo(caixa.querySelector(':scope > svg')), texto: caixa.textContent } : null,
      };
    },
    { principal: PRINCIPAL, cancelar: CANCELAR, andamento: ANDAMENTO, feito: FEITO, wrap: WRAP },
  ).then(normalizarGlifos);
}

// Names of the glyphs, the first of each group standing for all of them.
const GLIFOS = [
  ['triangle-alert', 'triangle-exclamation-point', 'alert-triangle'],
  ['file-spreadsheet', 'sheet'],
  ['image'],
  ['audio-lines'],
  ['eye'],
  ['folder-open'],
  ['loader'],
  ['arrow-right'],
];

function nomeDoGlifo(nomes) {
  if (nomes == null) return null;
  const lista = nomes.split('|');
  return GLIFOS.find((grupo) => grupo.some((n) => lista.includes(n)))?.[0] ?? nomes;
}

function normalizarGlifos(l) {
  const trocar = (texto) => texto.replace(/^[a-z|-]+(?=[ .]|$)/, (nomes) => nomeDoGlifo(nomes));
  if (l.botao) l.botao.glifos = l.botao.glifos.map(trocar);
  if (l.feito) {
    for (const linha of l.feito.linhas) {
      linha.icone = nomeDoGlifo(linha.icone);
      linha.botoes = linha.botoes.map(trocar);
    }
  }
  if (l.erro) l.erro.icone = nomeDoGlifo(l.erro.icone);
  return l;
}

// Waits (bounded) until the snapshot satisfies `condicao`; returns it.
async function esperarExecucao(s, condicao, descricao, ms = ESPERA) {
  const limite = Date.now() + ms;
  for (;;) {
    const leitura = await lerExecucao(s.pagina);
    if (condicao(leitura)) return leitura;
    if (Date.now() > limite) assert.fail(`timed out waiting for ${descricao}; screen: ${JSON.stringify(leitura)}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const rodando = (codigo) => ({
  texto: texto(codigo, 'btn-convertendo'),
  desabilitado: true,
  glifos: ['loader.spin'],
});
const parado = (codigo, formato) => ({
  texto: mensagem(codigo, 'btn-converter-para', { formato }),
  desabilitado: false,
  glifos: ['arrow-right.flip'],
});
const BOTOES_DE_LINHA = (codigo) => [`eye ${texto(codigo, 'feito-abrir')}`, `folder-open ${texto(codigo, 'feito-mostrar')}`];

// ------------------------------------------------------------------ tests

describe('conversion run in the browser', { skip: pulo ?? false }, () => {
  let navegador;
  before(async () => {
    navegador = await abrirNavegador();
  });
  after(async () => {
    await navegador?.close();
  });

  const tela = (opcoes, fn) => comTela(navegador, opcoes, fn);

  test('the request, the progress card and the end of the subscription', TEMPO, () =>
    tela(
      { nome: 'run: progress', armazenamento: { idioma: 'en' }, respostas: respostasCom(FOTOS, ANALISE_FOTOS) },
      async (s) => {
        await abrirConversao(s, 'en');
        assert.deepEqual(await lerExecucao(s.pagina), {
          botao: parado('en', 'JPG'),
          cancelar: null,
          andamento: null,
          feito: null,
          erro: null,
        });
        const args = await converter(s, 1);
        assert.deepEqual(args, { pedido: { arquivos: FOTOS, alvo: 'jpg', opcoes: OPCOES_PADRAO, pasta: null } });
        const chamadas = await s.chamadas();
        const iEscuta = chamadas.findIndex((c) => c.cmd === ESCUTA && c.args.event === 'progresso');
        const iConverter = chamadas.findIndex((c) => c.cmd === 'converter');
        assert.ok(iEscuta >= 0 && iEscuta < iConverter, 'subscribed to progresso before converter was called');

        // Running, before any event: spinner and cancel, no card yet.
        const antes = await esperarExecucao(s, (l) => l.botao?.desabilitado, 'the running state');
        assert.deepEqual(antes, { botao: rodando('en'), cancelar: texto('en', 'btn-cancelar'), andamento: null, feito: null, erro: null });

        const CASOS = [
          [{ indice: 0, total: 4, arquivo: 'praia 1.png', fracao: 0 }, 'Converting 1 of 4', '0%', '0%', '0%'],
          [{ indice: 1, total: 4, arquivo: 'praia 2.png', fracao: 0.5 }, 'Converting 2 of 4', '38%', '38%', '50%'],
          [{ indice: 3, total: 4, arquivo: 'praia 4.png', fracao: 1 }, 'Converting 4 of 4', '100%', '100%', '100%'],
          [{ indice: 0, total: 0, arquivo: 'só.png', fracao: 0.42 }, 'Converting 1 of 0', '42%', '42%', '42%'],
          [{ indice: 2, total: 3, arquivo: 'sem fração.png', fracao: null }, 'Converting 3 of 3', '67%', '67%', '0%'],
          [{ indice: 1233, total: 2000, arquivo: 'muitos.png', fracao: 0.2 }, 'Converting 1,234 of 2,000', '62%', '62%', '20%'],
        ];
        for (const [payload, titulo, percentual, geral, doArquivo] of CASOS) {
          await entregar(s, payload);
          const l = await esperarExecucao(s, (x) => x.andamento?.arquivo === payload.arquivo, `progress ${JSON.stringify(payload)}`);
          assert.deepEqual(
            l.andamento,
            {
              filhos: ['div.acoes', 'div.bar', 'div.small.muted.atual', 'div.bar.fina'],
              titulo,
              percentual,
              geral,
              arquivo: payload.arquivo,
              doArquivo,
            },
            JSON.stringify(payload),
          );
          assert.deepEqual(l.botao, rodando('en'));
        }

        // A long name keeps its end: the beginning is what gets cut.
        const LONGO = `${'um nome de arquivo muito comprido '.repeat(8)}fim.png`;
        await entregar(s, { indice: 1, total: 4, arquivo: LONGO, fracao: 0.5 });
        await esperarExecucao(s, (x) => x.andamento?.arquivo === LONGO, 'the long name');
        const corte = await s.pagina.evaluate((seletor) => {
          const linha = document.querySelector(`${seletor} > .atual`);
          const nome = linha.querySelector('bdi').getBoundingClientRect();
          const caixa = linha.getBoundingClientRect();
          return { fimVisivel: nome.right <= caixa.right + 0.5, inicioCortado: nome.left < caixa.left, reticencias: getComputedStyle(linha).textOverflow };
        }, ANDAMENTO);
        assert.deepEqual(corte, { fimVisivel: true, inicioCortado: true, reticencias: 'ellipsis' });

        // The sheen runs on the overall bar only and the spinner turns; with
        // less motion asked for, both stand still.
        const movimento = () =>
          s.pagina.evaluate(
            ({ andamento, principal }) => {
              const depois = (e) => getComputedStyle(e, '::after');
              const geral = document.querySelector(`${andamento} > .bar:not(.fina) > i`);
              const fina = document.querySelector(`${andamento} > .bar.fina > i`);
              const giro = getComputedStyle(document.querySelector(`${principal} > svg.spin`));
              return {
                brilho: depois(geral).content === 'none' ? 'none' : depois(geral).animationName,
                brilhoFino: depois(fina).content,
                giro: `${giro.animationName} ${giro.animationDuration} ${giro.animationTimingFunction} ${giro.animationIterationCount}`,
              };
            },
            { andamento: ANDAMENTO, principal: PRINCIPAL },
          );
        assert.deepEqual(await movimento(), { brilho: 'sheen', brilhoFino: 'none', giro: 'spin 1s linear infinite' });
        await s.pagina.emulateMedia({ reducedMotion: 'reduce' });
        assert.deepEqual(await movimento(), { brilho: 'none', brilhoFino: 'none', giro: 'none 0s ease 1' });
        await s.pagina.emulateMedia({ reducedMotion: 'no-preference' });

        const relatorio = { itens: FOTOS.map((c, i) => feito(c, 2_400_000, saida(jpg(i + 1), 800_000, '1920 × 1080'))), cancelado: false };
        await responder(s, 0, relatorio);
        const depois = await esperarExecucao(s, (l) => l.feito !== null, 'the result card');
        assert.equal(depois.andamento, null, 'the progress card goes with the reply');
        assert.deepEqual(depois.botao, parado('en', 'JPG'));
        assert.equal(depois.cancelar, null);
        await s.esperarChamadas((c) => doTipo(FIM_DA_ESCUTA)(c).length === 1, 'the end of the subscription');

        // A late event after the reply changes nothing.
        await entregar(s, { indice: 3, total: 4, arquivo: 'atrasado.png', fracao: 0.5 });
        await s.assentar();
        assert.deepEqual(await lerExecucao(s.pagina), depois);
        assert.equal(doTipo('converter')(await s.chamadas()).length, 1);
      },
    ),
  );

  describe('result card', () => {
    const RUIM = { erro: 'danificado', caminho: FOTOS[1], mensagem: 'the file ends early' };
    const linhaJpg = (i, detalhe) => ({ icone: 'image', nome: `praia ${i}.jpg`, linha: detalhe, botoes: BOTOES_DE_LINHA('en') });
    const CASOS = [
      {
        nome: 'one image: "feito-um" and the size before',
        arquivos: FOTOS.slice(0, 1),
        analise: ANALISE_FOTOS.slice(0, 1),
        relatorio: { itens: [feito(FOTOS[0], 2_400_000, saida(jpg(1), 812_345, '1920 × 1080'))], cancelado: false },
        titulo: 'Done. The new file was verified and saved.',
        linhas: [linhaJpg(1, '1920 × 1080 · 793 KB (before 2.3 MB)')],
      },
      {
        nome: 'all of three: "feito-todos"',
        arquivos: FOTOS.slice(0, 3),
        analise: ANALISE_FOTOS.slice(0, 3),
        relatorio: { itens: [1, 2, 3].map((i) => feito(FOTOS[i - 1], 0, saida(jpg(i), 2048, ''))), cancelado: false },
        titulo: 'Done. 3 files converted and verified.',
        linhas: [1, 2, 3].map((i) => linhaJpg(i, '2.0 KB')),
      },
      {
        nome: 'the second of three failed: "feito-parcial" and an error row',
        arquivos: FOTOS.slice(0, 3),
        analise: ANALISE_FOTOS.slice(0, 3),
        relatorio: {
          itens: [feito(FOTOS[0], 1024, saida(jpg(1), 512, '1 × 1')), falhou(FOTOS[1], RUIM), feito(FOTOS[2], 0, saida(jpg(3), 512, null))],
          cancelado: false,
        },
        titulo: '2 of 3 converted. See below what was left out.',
        linhas: [
          linhaJpg(1, '1 × 1 · 512 bytes (before 1.0 KB)'),
          {
            icone: 'triangle-alert',
            nome: 'praia 2.png',
            linha: 'It does not open (the file ends early). If the file is damaged, Brivel Repair can help.',
            botoes: [],
          },
          linhaJpg(3, '512 bytes'),
        ],
      },
      {
        nome: 'four files cancelled after the first: "feito-cancelado" with the files sent',
        arquivos: FOTOS,
        analise: ANALISE_FOTOS,
        relatorio: { itens: [feito(FOTOS[0], 0, saida(jpg(1), 1, ''))], cancelado: true },
        titulo: 'Cancelled. 1 of 4 were finished.',
        linhas: [linhaJpg(1, '1 byte')],
      },
      {
        nome: 'a workbook to CSV with three sheets: one row per sheet, no size before',
        arquivos: [LIVRO],
        analise: ANALISE_LIVRO,
        alvo: 'CSV',
        relatorio: {
          itens: [
            feito(
              LIVRO,
              50_000,
              saida('/home/ana/Planilhas/vendas 2024 - Janeiro.csv', 1200, '10 rows'),
              saida('/home/ana/Planilhas/vendas 2024 - Fevereiro.csv', 2400, '20 rows'),
              saida('/home/ana/Planilhas/vendas 2024 - Março.csv', 3600, '30 rows'),
            ),
          ],
          cancelado: false,
        },
        titulo: 'Done. The new file was verified and saved.',
        linhas: [
          ['Janeiro', '10 rows · 1.2 KB'],
          ['Fevereiro', '20 rows · 2.3 KB'],
          ['Março', '30 rows · 3.5 KB'],
        ].map(([aba, linha]) => ({ icone: 'file-spreadsheet', nome: `vendas 2024 - ${aba}.csv`, linha, botoes: BOTOES_DE_LINHA('en') })),
      },
    ];
    for (const caso of CASOS) {
      test(caso.nome, TEMPO, () =>
        tela(
          { nome: `result: ${caso.nome}`, armazenamento: { idioma: 'en' }, respostas: respostasCom(caso.arquivos, caso.analise) },
          async (s) => {
            await abrirConversao(s, 'en');
            if (caso.alvo) await s.pagina.click(`${WRAP} button.sit:has(> b:text-is("${caso.alvo}"))`);
            await converter(s, 1);
            await responder(s, 0, caso.relatorio);
            const l = await esperarExecucao(s, (x) => x.feito !== null, 'the result card');
            assert.deepEqual(l.feito, { titulo: caso.titulo, linhas: caso.linhas, nota: texto('en', 'feito-originais') });
            assert.equal(l.andamento, null);
            assert.equal(l.erro, null);
          },
        ),
      );
    }
  });

  test('Open and Show send the output path; their failures show nothing', TEMPO, () =>
    tela(
      {
        nome: 'result: open and show',
        armazenamento: { idioma: 'en' },
        respostas: respostasCom([LIVRO], ANALISE_LIVRO, {
          abrir_arquivo: { err: 'no program opens this file' },
          abrir_pasta: { err: 'the folder is gone' },
        }),
      },
      async (s) => {
        await abrirConversao(s, 'en');
        await converter(s, 1);
        const SAIDAS = ['Janeiro', 'Fevereiro'].map((a) => `/home/ana/Planilhas/vendas 2024 - ${a}.csv`);
        await responder(s, 0, { itens: [feito(LIVRO, 0, ...SAIDAS.map((c) => saida(c, 10, '')))], cancelado: false });
        const antes = await esperarExecucao(s, (x) => x.feito !== null, 'the result card');
        const linha = (n) => `${FEITO} > ul.itens > li.item:nth-child(${n})`;
        await s.pagina.click(`${linha(2)} > button:nth-of-type(1)`);
        await s.pagina.click(`${linha(2)} > button:nth-of-type(2)`);
        await s.pagina.click(`${linha(1)} > button:nth-of-type(2)`);
        const chamadas = await s.esperarChamadas(
          (c) => c.filter((x) => x.cmd === 'abrir_arquivo' || x.cmd === 'abrir_pasta').length >= 3,
          'the three desktop calls',
        );
        assert.deepEqual(
          chamadas.filter((x) => x.cmd === 'abrir_arquivo' || x.cmd === 'abrir_pasta'),
          [
            { cmd: 'abrir_arquivo', args: { caminho: SAIDAS[1] } },
            { cmd: 'abrir_pasta', args: { caminho: SAIDAS[1] } },
            { cmd: 'abrir_pasta', args: { caminho: SAIDAS[0] } },
          ],
        );
        await s.assentar();
        assert.deepEqual(await lerExecucao(s.pagina), antes, 'the rejected calls change nothing on the screen');
      },
    ),
  );

  test('cancel sends cancelar, the run goes on until the cancelled reply, which keeps its count', TEMPO, () =>
    tela(
      {
        nome: 'run: cancel',
        armazenamento: { idioma: 'en' },
        respostas: respostasCom(FOTOS, ANALISE_FOTOS, { cancelar: { err: 'refused' } }),
      },
      async (s) => {
        await abrirConversao(s, 'en');
        await converter(s, 1);
        await entregar(s, { indice: 1, total: 4, arquivo: 'praia 2.png', fracao: 0.25 });
        const durante = await esperarExecucao(s, (l) => l.andamento !== null, 'the progress card');
        const antes = (await s.chamadas()).length;
        await s.pagina.click(CANCELAR);
        await s.pagina.click(CANCELAR);
        const novas = (await s.esperarChamadas((c) => doTipo('cancelar')(c).length === 2, 'two cancelar calls')).slice(antes);
        assert.deepEqual(novas, [
          { cmd: 'cancelar', args: {} },
          { cmd: 'cancelar', args: {} },
        ]);
        await s.assentar();
        assert.deepEqual(await lerExecucao(s.pagina), durante, 'cancel changes nothing on the screen');

        await responder(s, 0, { itens: [feito(FOTOS[0], 0, saida(jpg(1), 1, ''))], cancelado: true });
        const depois = await esperarExecucao(s, (l) => l.feito !== null, 'the result card');
        assert.equal(depois.feito.titulo, 'Cancelled. 1 of 4 were finished.');
        assert.equal(depois.cancelar, null);

        // The report keeps the count and the target of its run: removing a
        // file afterwards rewrites nothing.
        await s.pagina.click(`${WRAP} ul.itens > li.item:has(bdi:text-is("praia 4.png")) > button.tb-btn`);
        await s.pagina.waitForFunction(
          (wrap) => ![...document.querySelectorAll(`${wrap} bdi`)].some((b) => b.textContent === 'praia 4.png'),
          WRAP,
          { timeout: ESPERA },
        );
        const tirado = await lerExecucao(s.pagina);
        assert.deepEqual(tirado.feito, depois.feito);
      },
    ),
  );

  test('the result keeps the target of its run when the target changes', TEMPO, () =>
    tela(
      { nome: 'result: target changed', armazenamento: { idioma: 'en' }, respostas: respostasCom([VIDEO], ANALISE_VIDEO) },
      async (s) => {
        await abrirConversao(s, 'en');
        assert.deepEqual((await lerExecucao(s.pagina)).botao, parado('en', 'MP3'));
        const { pedido } = await converter(s, 1);
        assert.equal(pedido.alvo, 'mp3');
        await responder(s, 0, { itens: [feito(VIDEO, 90_000_000, saida('/home/ana/Vídeos/festa.mp3', 1_000_000, '1:01'))], cancelado: false });
        const depois = await esperarExecucao(s, (l) => l.feito !== null, 'the result card');
        assert.deepEqual(depois.feito.linhas.map((l) => [l.icone, l.linha]), [['audio-lines', '1:01 · 977 KB (before 85.8 MB)']]);
        await s.pagina.click(`${WRAP} button.sit:has(> b:text-is("MP4"))`);
        const mp4 = await esperarExecucao(s, (l) => l.botao?.texto === mensagem('en', 'btn-converter-para', { formato: 'MP4' }), 'the MP4 label');
        assert.deepEqual(mp4.feito, depois.feito);
      },
    ),
  );

  test('rejections of converter show in the run error box', TEMPO, () =>
    tela(
      { nome: 'run: rejections', armazenamento: { idioma: 'en' }, respostas: respostasCom(FOTOS.slice(0, 2), ANALISE_FOTOS.slice(0, 2)) },
      async (s) => {
        await abrirConversao(s, 'en');
        const CASOS = [
          ['an ErroConversao object', { erro: 'nada_escolhido' }, 'Choose at least one file.'],
          ['a plain text', 'invalid args `pedido` for command `converter`: missing field `alvo`', 'Could not read the file (invalid args `pedido` for command `converter`: missing field `alvo`).'],
          ['a leitura without a path', { erro: 'leitura', caminho: '', mensagem: 'task 3 panicked' }, 'Could not read the file (task 3 panicked).'],
          ['a record with a full path', { erro: 'nao_existe', caminho: '/home/ana/Fotos/praia 2.png' }, 'We could not find praia 2.png. Was it moved, or was the drive disconnected?'],
          ['an unknown tag', { erro: 'algo_novo', caminho: '/x' }, ''],
        ];
        let n = 0;
        for (const [nome, rejeicao, esperado] of CASOS) {
          await converter(s, n + 1);
          // A new run clears the box of the last one.
          const durante = await esperarExecucao(s, (l) => l.botao?.desabilitado, `${nome}: running`);
          assert.equal(durante.erro, null, `${nome}: the earlier box is gone`);
          await entregar(s, { indice: 0, total: 2, arquivo: 'praia 1.png', fracao: 0.5 });
          await recusar(s, n, rejeicao);
          const l = await esperarExecucao(s, (x) => x.erro !== null && !x.botao.desabilitado, `${nome}: the error box`);
          assert.deepEqual(l, { botao: parado('en', 'JPG'), cancelar: null, andamento: null, feito: null, erro: { icone: 'triangle-alert', texto: esperado } }, nome);
          n += 1;
        }
        // A report after a rejection replaces the box with the result card.
        await converter(s, n + 1);
        await responder(s, n, { itens: [feito(FOTOS[0], 0, saida(jpg(1), 1, '')), feito(FOTOS[1], 0, saida(jpg(2), 1, ''))], cancelado: false });
        const fim = await esperarExecucao(s, (x) => x.feito !== null, 'the result card');
        assert.equal(fim.erro, null);
        assert.equal(fim.feito.titulo, 'Done. 2 files converted and verified.');
      },
    ),
  );

  test('a language change during a run allows no second run until the first call ends', TEMPO, () =>
    tela(
      { nome: 'run: language change', armazenamento: { idioma: 'en' }, respostas: respostasCom(FOTOS.slice(0, 2), ANALISE_FOTOS.slice(0, 2)) },
      async (s) => {
        await abrirConversao(s, 'en');
        await converter(s, 1);
        await entregar(s, { indice: 0, total: 2, arquivo: 'praia 1.png', fracao: 0.5 });
        await esperarExecucao(s, (l) => l.andamento !== null, 'the progress card');

        await s.pagina.selectOption('header.titlebar select', 'pt-BR');
        // The rebuilt screen reads its files again, then stays blocked.
        await s.esperarChamadas((c) => doTipo('analisar')(c).length === 2, 'the second analisar');
        const reconstruida = await esperarExecucao(
          s,
          (l) => l.botao?.texto === texto('pt-BR', 'btn-convertendo'),
          'the rebuilt screen',
        );
        await s.pagina.waitForSelector(`${WRAP} ul.itens > li.item`, { timeout: ESPERA });
        await s.assentar();
        assert.deepEqual(await lerExecucao(s.pagina), {
          botao: rodando('pt-BR'),
          cancelar: texto('pt-BR', 'btn-cancelar'),
          andamento: null,
          feito: null,
          erro: null,
        });
        assert.deepEqual(reconstruida.botao, rodando('pt-BR'));
        // Its earlier progress does not show on the rebuilt screen.
        await entregar(s, { indice: 1, total: 2, arquivo: 'praia 2.png', fracao: 0.1 }, 0);
        await s.pagina.click(PRINCIPAL, { force: true }).catch(() => {});
        await s.assentar();
        assert.equal((await lerExecucao(s.pagina)).andamento, null);
        assert.equal(doTipo('converter')(await s.chamadas()).length, 1, 'no second converter call');

        // The first call ends: its result does not show, and the screen is free.
        await responder(s, 0, { itens: [feito(FOTOS[0], 0, saida(jpg(1), 1, ''))], cancelado: false });
        const livre = await esperarExecucao(s, (l) => l.botao && !l.botao.desabilitado, 'the main button enabled');
        assert.deepEqual(livre, { botao: parado('pt-BR', 'JPG'), cancelar: null, andamento: null, feito: null, erro: null });

        // The rebuilt screen runs again, in its language.
        await converter(s, 2);
        await entregar(s, { indice: 1, total: 2, arquivo: 'praia 2.png', fracao: 0.5 });
        const andamento = await esperarExecucao(s, (l) => l.andamento !== null, 'the new progress card');
        assert.equal(andamento.andamento.titulo, mensagem('pt-BR', 'andamento', { atual: 2, total: 2 }));
        assert.equal(andamento.andamento.percentual, '75%');
        await responder(s, 1, { itens: [feito(FOTOS[0], 0, saida(jpg(1), 1, '')), feito(FOTOS[1], 0, saida(jpg(2), 1, ''))], cancelado: false });
        const fim = await esperarExecucao(s, (l) => l.feito !== null, 'the new result card');
        assert.equal(fim.feito.titulo, mensagem('pt-BR', 'feito-todos', { qtd: 2 }));
        assert.deepEqual(fim.botao, parado('pt-BR', 'JPG'));
      },
    ),
  );
});
