// Tests of the conversion screen's first half: the list of analysed files
// with their summaries and errors, the common targets and the default one,
// the reasons the footer gives, the FFmpeg box, adding files and folders,
// removing, the destination, replies of `analisar` out of order or rejected,
// failing dialogs, the options card of every target, and the request the main
// button sends.
//
// The rules of ui/src/telas/arquivos.js and opcoes.js run under node; the rest
// runs on the built page (ui/dist) in Debian's Chromium, every back-end reply
// given as the exact JSON the program sends.
//
// Run from the repository root: node --test ui/tests/

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { abrirNavegador, abrirPagina, motivoParaPular, texto } from './apoio_pagina.mjs';
import { EXTENSOES_POR_CATEGORIA } from '../src/dialogos.js';
import { aplica_idioma, traduz, usar_catalogos } from '../src/idioma.js';
import {
  NOMES_FORMATO,
  alvo_atual,
  alvo_com_padrao,
  alvos_comuns,
  caminhos_novos,
  categoria_da_tela,
  colunas_dos_alvos,
  de_tabela_texto,
  falta_ffmpeg,
  juntar_resposta,
  legiveis_da_lista,
  motivo_bloqueio,
  nome_do_arquivo,
  resumo_arquivo,
  titulo_da_tela,
} from '../src/telas/arquivos.js';
import {
  OPCOES_PADRAO,
  categoria_do_alvo,
  colunas_da_grade,
  lado_da_grade,
  lado_na_grade,
  qualidade_do_controle,
  veredito_da_qualidade,
} from '../src/telas/opcoes.js';

const TEMPO = { timeout: 120_000 };

// ---------------------------------------------------------------- catalogues

const CODIGOS = ['pt-BR', 'pt-PT', 'en', 'es', 'fr', 'de', 'it', 'ja', 'ar'];
const PASTA_LOCALES = new URL('../../locales/', import.meta.url);
const ler = (codigo, arquivo) => readFileSync(new URL(`${codigo}/${arquivo}`, PASTA_LOCALES), 'utf8');
usar_catalogos(Object.fromEntries(CODIGOS.map((c) => [c, [ler(c, 'conversao-telas.ftl'), ler(c, 'conversao.ftl')]])));

// A message of a language, formatted with the same catalogues the page uses.
function msg(codigo, id, args) {
  aplica_idioma(codigo);
  return traduz(id, args);
}
const en = (id, args) => msg('en', id, args);

// ---------------------------------------------------------------- fixtures

const KiB = 1024;
const MiB = 1024 * KiB;
const IMAGEM = ['jpg', 'png', 'webp', 'tiff', 'bmp', 'ico'];
const AUDIO = ['mp3', 'm4a', 'wav', 'flac'];
const VIDEO_COM_SOM = ['mp4', 'mp3', 'm4a', 'wav', 'flac'];
const PLANILHA = ['xlsx', 'csv'];

// A `ResultadoAnalise` as the back-end writes it: every member, in order.
function analise(caminho, campos) {
  return {
    caminho,
    bytes: 0,
    tipo: 'imagem',
    formato: '',
    largura: null,
    altura: null,
    duracao: null,
    tem_audio: false,
    codec: null,
    abas: [],
    alvos: [],
    ...campos,
  };
}
const lido = (caminho, campos) => ({ caminho, arquivo: analise(caminho, campos), erro: null });
const falhou = (caminho, erro) => ({ caminho, arquivo: null, erro });

const F = {
  praia: lido('/home/ana/Fotos/praia.png', { bytes: 512 * KiB, formato: 'PNG', largura: 800, altura: 600, alvos: IMAGEM }),
  iphone: lido('/home/ana/Fotos/IMG_2041.HEIC', {
    bytes: 2411724,
    formato: 'HEIC',
    largura: 4032,
    altura: 3024,
    alvos: IMAGEM,
  }),
  recibo: lido('/home/ana/Fotos/recibo.jpg', { bytes: 200 * KiB, formato: 'JPG', largura: 1200, altura: 1600, alvos: IMAGEM }),
  gif: lido('/home/ana/Fotos/aceno.gif', { bytes: 30 * KiB, formato: 'GIF', largura: 640, altura: 0, alvos: IMAGEM }),
  recado: lido('/home/ana/Música/recado.opus', {
    bytes: 48213,
    tipo: 'audio',
    formato: 'OPUS',
    duracao: 83.6,
    tem_audio: true,
    codec: 'Opus',
    alvos: AUDIO,
  }),
  festa: lido('/home/ana/Vídeos/aniversário.mov', {
    bytes: 150 * MiB,
    tipo: 'video',
    formato: 'MOV',
    largura: 1920,
    altura: 1080,
    duracao: 3725.2,
    tem_audio: true,
    codec: 'H.264',
    alvos: VIDEO_COM_SOM,
  }),
  tela: lido('/home/ana/Vídeos/gravação de tela.webm', {
    bytes: 3 * MiB,
    tipo: 'video',
    formato: 'WEBM',
    largura: 1280,
    altura: 720,
    duracao: 0,
    tem_audio: false,
    codec: 'VP9',
    alvos: ['mp4'],
  }),
  contas: lido('/home/ana/Documentos/contas.xls', {
    bytes: 1258291,
    tipo: 'planilha',
    formato: 'XLS',
    abas: ['Janeiro', 'Fevereiro', 'Março'],
    alvos: PLANILHA,
  }),
  clientes: lido('/home/ana/Documentos/clientes.csv', {
    bytes: 18 * KiB,
    tipo: 'planilha',
    formato: 'CSV',
    abas: ['clientes'],
    alvos: PLANILHA,
  }),
  quebrada: falhou('/home/ana/Fotos/quebrada.jpg', {
    erro: 'danificado',
    caminho: '/home/ana/Fotos/quebrada.jpg',
    mensagem: 'the JPEG data ends too early',
  }),
  sumida: falhou('/media/pendrive/foto.png', { erro: 'nao_existe', caminho: '/media/pendrive/foto.png' }),
};
// The same HEIC photo analysed again after it changed on disk.
const IPHONE_NOVO = lido('/home/ana/Fotos/IMG_2041.HEIC', {
  bytes: 3 * MiB,
  formato: 'HEIC',
  largura: 4032,
  altura: 3024,
  alvos: IMAGEM,
});

const TABELA = Object.fromEntries(Object.values(F).map((item) => [item.caminho, item]));
const caminhos = (...itens) => itens.map((item) => item.caminho);

// English summary lines of the fixtures.
const RESUMO = {
  praia: 'PNG · 512 KB · 800 × 600',
  iphone: 'HEIC · 2.3 MB · 4,032 × 3,024',
  iphone_novo: 'HEIC · 3.0 MB · 4,032 × 3,024',
  recibo: 'JPG · 200 KB · 1,200 × 1,600',
  gif: 'GIF · 30.0 KB',
  recado: 'OPUS · 47.1 KB · 1:24',
  festa: 'MOV · 150 MB · 1,920 × 1,080 · 1:02:05 · H.264',
  tela: 'WEBM · 3.0 MB · 1,280 × 720 · VP9',
  contas: 'XLS · 1.2 MB · 3 sheets',
  clientes: 'CSV · 18.0 KB',
  quebrada: 'It does not open (the JPEG data ends too early). If the file is damaged, Brivel Repair can help.',
  sumida: 'We could not find foto.png. Was it moved, or was the drive disconnected?',
};

// ------------------------------------------------------------- pure rules

describe('file names', () => {
  // Only "/" separates the pieces of a Linux path; a backslash is part of a name.
  const CASOS = [
    ['/home/ana/Fotos/praia.png', 'praia.png'],
    ['/home/ana/Fotos/', 'Fotos'],
    ['/home/ana//Fotos//', 'Fotos'],
    ['/home/ana/barra\\invertida.png', 'barra\\invertida.png'],
    ['/home/ana/<\\script>.wav', '<\\script>.wav'],
    ['C:\\Users\\ana\\praia.png', 'C:\\Users\\ana\\praia.png'],
    ['/home/ana/termina\\', 'termina\\'],
    ['mixed\\path/to/file.csv', 'file.csv'],
    ['to/mixed\\file.csv', 'mixed\\file.csv'],
    ['praia.png', 'praia.png'],
    ['/', '/'],
    ['\\\\', '\\\\'],
    ['', ''],
  ];
  for (const [caminho, esperado] of CASOS) {
    test(`${JSON.stringify(caminho)} → ${JSON.stringify(esperado)}`, () => {
      assert.equal(nome_do_arquivo(caminho), esperado);
    });
  }
});

describe('summary lines', () => {
  const CASOS = [
    ['image with its size', F.praia.arquivo, RESUMO.praia],
    ['a height of 0 leaves the size out', F.gif.arquivo, RESUMO.gif],
    ['audio: duration, never the codec', F.recado.arquivo, RESUMO.recado],
    ['video: size, duration over an hour, codec', F.festa.arquivo, RESUMO.festa],
    ['a duration of 0 is left out', F.tela.arquivo, RESUMO.tela],
    ['workbook of three sheets', F.contas.arquivo, RESUMO.contas],
    ['one sheet shows no count', F.clientes.arquivo, RESUMO.clientes],
    ['below 1 KB', analise('/a.csv', { bytes: 1, formato: 'CSV', tipo: 'planilha', abas: ['a'] }), 'CSV · 1 byte'],
    ['empty codec of a video', analise('/v.avi', { bytes: 2048, tipo: 'video', formato: 'AVI', codec: '' }), 'AVI · 2.0 KB'],
  ];
  for (const [nome, arquivo, esperado] of CASOS) {
    test(`${nome} (en)`, () => {
      aplica_idioma('en');
      assert.equal(resumo_arquivo(arquivo), esperado);
    });
  }
  test('numbers in the language of the screen', () => {
    aplica_idioma('pt-BR');
    assert.equal(resumo_arquivo(F.iphone.arquivo), 'HEIC · 2,3 MB · 4.032 × 3.024');
    assert.equal(resumo_arquivo(F.contas.arquivo), 'XLS · 1,2 MB · 3 abas');
    aplica_idioma('ar');
    assert.match(resumo_arquivo(F.iphone.arquivo), /^HEIC · 2\.3 MB · 4,032 × 3,024$/);
  });
});

describe('targets, title and footer reason', () => {
  const L = (...itens) => legiveis_da_lista(itens);
  test('readable files are those with an analysis, in list order', () => {
    assert.deepEqual(
      legiveis_da_lista([F.praia, F.quebrada, F.recibo]).map((a) => a.caminho),
      caminhos(F.praia, F.recibo),
    );
  });
  const COMUNS = [
    ['none without readable files', [], []],
    ['one image: its six', [F.praia.arquivo], IMAGEM],
    ['video with sound and an audio file', L(F.festa, F.recado), AUDIO],
    ['an image and a video', L(F.praia, F.festa), []],
    [
      "in the first file's order",
      [analise('/a', { alvos: ['jpg', 'png', 'webp'] }), analise('/b', { alvos: ['webp', 'jpg'] })],
      ['jpg', 'webp'],
    ],
  ];
  for (const [nome, legiveis, esperado] of COMUNS) {
    test(`common targets: ${nome}`, () => assert.deepEqual(alvos_comuns(legiveis), esperado));
  }
  test('the default target and the current one', () => {
    assert.equal(alvo_com_padrao(null, IMAGEM), 'jpg');
    assert.equal(alvo_com_padrao('webp', IMAGEM), 'webp');
    assert.equal(alvo_com_padrao('mp4', AUDIO), 'mp3', 'a choice that left the set moves to the first');
    assert.equal(alvo_com_padrao('png', []), 'png', 'an empty set keeps the choice');
    assert.equal(alvo_atual('png', []), null);
    assert.equal(alvo_atual('png', IMAGEM), 'png');
  });
  const MOTIVOS = [
    [{ lendo: true, legiveis: [], comuns: [], atual: null }, 'falta-lendo'],
    [{ lendo: true, legiveis: [F.praia.arquivo], comuns: IMAGEM, atual: 'jpg' }, 'falta-lendo'],
    [{ lendo: false, legiveis: [], comuns: [], atual: null }, 'falta-nenhum'],
    [{ lendo: false, legiveis: L(F.praia, F.festa), comuns: [], atual: null }, 'falta-sem-comum'],
    [{ lendo: false, legiveis: [F.praia.arquivo], comuns: IMAGEM, atual: null }, 'falta-formato'],
    [{ lendo: false, legiveis: [F.praia.arquivo], comuns: IMAGEM, atual: 'jpg' }, null],
  ];
  for (const [estado, esperado] of MOTIVOS) {
    test(`footer reason ${esperado} (${JSON.stringify({ ...estado, legiveis: estado.legiveis.length })})`, () =>
      assert.equal(motivo_bloqueio(estado), esperado));
  }
  const FFMPEG = [
    [false, L(F.iphone), true],
    [false, L(F.praia, F.recibo), false],
    [false, L(F.recado), true],
    [false, L(F.tela), true],
    [false, [analise('/a.avif', { formato: 'AVIF' })], true],
    [false, [analise('/a.heic', { formato: 'heic' })], false],
    [true, L(F.iphone, F.festa), false],
  ];
  for (const [tem, legiveis, esperado] of FFMPEG) {
    test(`FFmpeg missing: ${tem ? 'present' : 'absent'}, ${legiveis.map((a) => a.formato).join('+')} → ${esperado}`, () =>
      assert.equal(falta_ffmpeg(tem, legiveis), esperado));
  }
  test('columns of the target grid', () => {
    assert.deepEqual([1, 2, 3, 4, 5, 6].map(colunas_dos_alvos), [1, 2, 3, 4, 3, 3]);
  });
  test('text tables among the readable files', () => {
    assert.equal(de_tabela_texto(L(F.contas)), false);
    assert.equal(de_tabela_texto(L(F.contas, F.clientes)), true);
    assert.equal(de_tabela_texto([analise('/a.tsv', { formato: 'TSV' })]), true);
    assert.equal(de_tabela_texto([analise('/a.txt', { formato: 'TXT' })]), true);
  });
  test('category of the eyebrow', () => {
    assert.equal(categoria_da_tela('audio', 'jpg', L(F.praia)), 'audio');
    assert.equal(categoria_da_tela(null, 'mp3', L(F.festa)), 'audio');
    assert.equal(categoria_da_tela(null, null, L(F.festa, F.praia)), 'video');
    assert.equal(categoria_da_tela(null, null, []), null);
  });
  test('titles', () => {
    aplica_idioma('en');
    assert.deepEqual(titulo_da_tela(null, L(F.praia)), ['conv-titulo-vazio', undefined]);
    assert.deepEqual(titulo_da_tela('webp', L(F.praia)), ['conv-titulo-um', { formato: 'WebP' }]);
    assert.deepEqual(titulo_da_tela('tiff', [...L(F.praia, F.recibo), ...Array(1000).fill(F.gif.arquivo)]), [
      'conv-titulo-varios',
      { n: 1002, qtd: '1,002', formato: 'TIFF' },
    ]);
  });
  test('display names of the thirteen targets', () => {
    assert.deepEqual(Object.entries(NOMES_FORMATO), [
      ['jpg', 'JPG'], ['png', 'PNG'], ['webp', 'WebP'], ['tiff', 'TIFF'], ['bmp', 'BMP'], ['ico', 'ICO'],
      ['mp3', 'MP3'], ['m4a', 'M4A'], ['wav', 'WAV'], ['flac', 'FLAC'], ['mp4', 'MP4'], ['xlsx', 'XLSX'], ['csv', 'CSV'],
    ]);
  });
});

describe('joining replies to the list', () => {
  test('paths already listed, and repeats inside a batch, are not sent again', () => {
    assert.deepEqual(caminhos_novos([F.praia], [F.praia.caminho, F.recibo.caminho, F.recibo.caminho]), [F.recibo.caminho]);
    assert.deepEqual(caminhos_novos([F.praia], [F.praia.caminho]), []);
    assert.deepEqual(caminhos_novos([F.praia], ['/home/ana/Fotos/PRAIA.png']), ['/home/ana/Fotos/PRAIA.png']);
  });
  const sem_numero = (lista) => lista.map(({ leitura, ...item }) => item);
  test('a newer reply replaces an older analysis; an older one never replaces a newer', () => {
    const base = juntar_resposta([], [F.praia], 1);
    const antiga = [F.recibo, F.iphone];
    const nova = [IPHONE_NOVO, F.gif];
    const nova_antes = juntar_resposta(juntar_resposta(base, nova, 3), antiga, 2);
    assert.deepEqual(sem_numero(nova_antes), [F.praia, IPHONE_NOVO, F.gif, F.recibo]);
    const antiga_antes = juntar_resposta(juntar_resposta(base, antiga, 2), nova, 3);
    assert.deepEqual(sem_numero(antiga_antes), [F.praia, F.recibo, IPHONE_NOVO, F.gif]);
  });
});

describe('options record', () => {
  test('defaults: all seven fields in order', () => {
    assert.deepEqual(Object.entries(OPCOES_PADRAO), [
      ['qualidade', 90],
      ['lado_maximo', null],
      ['metadados', 'manter'],
      ['qualidade_audio', 'normal'],
      ['tamanho_video', 'original'],
      ['separador', 'ponto_e_virgula'],
      ['tudo_texto', false],
    ]);
    assert.ok(Object.isFrozen(OPCOES_PADRAO));
  });
  test('categories of the targets', () => {
    const por_categoria = {};
    for (const alvo of Object.keys(NOMES_FORMATO)) (por_categoria[categoria_do_alvo(alvo)] ??= []).push(alvo);
    assert.deepEqual(por_categoria, { imagem: IMAGEM, audio: AUDIO, video: ['mp4'], planilha: PLANILHA });
  });
  test('quality verdicts and the slider value', () => {
    assert.deepEqual([100, 90, 89, 75, 74, 50].map(veredito_da_qualidade), [
      'op-q-alta', 'op-q-alta', 'op-q-media', 'op-q-media', 'op-q-baixa', 'op-q-baixa',
    ]);
    assert.deepEqual(['74', '50', '100', 49, 101, '87.6'].map(qualidade_do_controle), [74, 50, 100, 50, 100, 88]);
  });
  test('the size grid shows null as 0 and stores 0 as null', () => {
    assert.equal(lado_na_grade(null), 0);
    assert.equal(lado_na_grade(2048), 2048);
    assert.equal(lado_da_grade(0), null);
    assert.equal(lado_da_grade(3840), 3840);
  });
  test('grid columns: as given, else up to three', () => {
    assert.deepEqual([1, 2, 3, 4, 6].map((n) => colunas_da_grade(n)), [1, 2, 3, 3, 3]);
    assert.equal(colunas_da_grade(4, 4), 4);
  });
});

// ------------------------------------------------------------- the page

const pulo = motivoParaPular();
if (pulo) console.log(`# conversion screen page tests skipped: ${pulo}`);

const DIALOGO = 'plugin:dialog|open';
const CHAVE_ROTEIRO = 'teste.roteiro';

// A scripted answer: each call takes the next step (the last one repeats).
// A step is {ok}, {err}, {tabela} (an `analisar` reply made of the fixtures,
// unknown paths as `formato_desconhecido`), 'portao' (pending until the test
// settles it with `soltar`) or 'nunca'. Built as source text, since the
// stand-in writes the function into the page.
function roteiro(nome, passos) {
  const n = JSON.stringify(nome);
  return new Function(
    'args',
    `const passos = ${JSON.stringify(passos)};
    const reg = (window[Symbol.for(${JSON.stringify(CHAVE_ROTEIRO)})] ??= { vezes: {}, portoes: [] });
    const i = (reg.vezes[${n}] = (reg.vezes[${n}] ?? -1) + 1);
    const passo = passos[Math.min(i, passos.length - 1)];
    if (passo === 'nunca') return new Promise(() => {});
    if (passo === 'portao') {
      return new Promise((resolver, rejeitar) => reg.portoes.push({ nome: ${n}, args, resolver, rejeitar }));
    }
    if ('err' in passo) throw passo.err;
    if ('tabela' in passo) {
      return args.caminhos.map((c) => passo.tabela[c] ?? { caminho: c, arquivo: null, erro: { erro: 'formato_desconhecido', caminho: c } });
    }
    return passo.ok;`,
  );
}
const analisar = (...passos) => roteiro('analisar', passos.length ? passos : [{ tabela: TABELA }]);
const POR_TABELA = { tabela: TABELA };

// Waits (bounded) for the n-th pending call of a command, then settles it.
async function soltar(s, nome, ordem, { ok, err }) {
  const limite = Date.now() + 5000;
  for (;;) {
    const feito = await s.pagina.evaluate(
      ({ chave, nome, ordem, ok, err, falha }) => {
        const reg = window[Symbol.for(chave)];
        const portao = reg?.portoes.filter((p) => p.nome === nome)[ordem];
        if (!portao) return false;
        if (falha) portao.rejeitar(err);
        else portao.resolver(ok);
        return true;
      },
      { chave: CHAVE_ROTEIRO, nome, ordem, ok, err, falha: err !== undefined },
    );
    if (feito) return;
    if (Date.now() > limite) assert.fail(`no pending call number ${ordem} of ${nome}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// A fresh page; a run must end without policy violations and page errors, and
// every console error must be one the test expects (each expected one seen).
async function naPagina(navegador, opcoes, fn, errosEsperados = []) {
  const sessao = await abrirPagina(navegador, opcoes);
  try {
    await fn(sessao);
    assert.deepEqual(await sessao.violacoes(), [], 'content security policy violations');
    assert.deepEqual(sessao.execucao.erros, [], 'uncaught errors in the page');
    const erros = sessao.execucao.console.filter((m) => m.tipo === 'error').map((m) => m.texto);
    for (const erro of erros) {
      assert.ok(errosEsperados.some((padrao) => padrao.test(erro)), `unexpected console error: ${erro}`);
    }
    for (const padrao of errosEsperados) {
      assert.ok(erros.some((erro) => padrao.test(erro)), `expected a console error matching ${padrao}`);
    }
  } finally {
    await sessao.fechar();
  }
}

// Everything the screen shows that these tests check, in one snapshot.
// Cards are told apart by their bold heading, given in the page's language.
function lerTela(pagina, titulos) {
  return pagina.evaluate((t) => {
    const tela = document.querySelector('#root main.stage > section.screen.active');
    const wrap = tela?.querySelector(':scope > div.scroll > div.wrap');
    if (!wrap || !tela.querySelector(':scope > footer.foot')) return null;
    const txt = (e) => (e ? e.textContent : null);
    // The glyph by the name these tests know it by (the icon set also
    // marks each glyph with its aliases).
    const GLIFOS = ['image', 'audio-lines', 'film', 'file-spreadsheet', 'file-question-mark', 'triangle-alert', 'shield-check'];
    const icone = (e) => {
      const svg = e?.querySelector(':scope > svg');
      if (!svg) return null;
      return GLIFOS.find((g) => svg.classList.contains(`lucide-${g}`)) ?? [...svg.classList].join(' ');
    };
    const cartoes = [...wrap.querySelectorAll(':scope > div.card.bloco')];
    const cartao = (titulo) =>
      cartoes.find((c) => c.querySelector(':scope > b, :scope > .acoes:first-child > b')?.textContent === titulo) ?? null;
    const colunas = (g) => getComputedStyle(g).gridTemplateColumns.split(' ').length;
    const grade = (g) => ({
      colunas: colunas(g),
      escolhas: [...g.children].map((b) => [
        txt(b.querySelector(':scope > b')),
        txt(b.querySelector(':scope > span')),
        b.getAttribute('aria-pressed') === 'true' && b.classList.contains('on'),
      ]),
    });
    const arquivos = cartao(t.arquivos);
    const lista = arquivos?.querySelector(':scope > ul.itens');
    const alvos = cartao(t.para);
    const opcoes = cartao(t.como);
    const destino = cartao(t.onde);
    const blocos = (card) =>
      [...card.children].slice(1).map((e) => {
        if (e.matches('div.sits')) return { grade: grade(e) };
        if (e.matches('p')) return { nota: e.textContent, discreta: e.classList.contains('muted') };
        if (e.matches('label') && e.querySelector('input[type=checkbox]')) {
          return { caixa: e.querySelector('input').checked, texto: e.textContent, classes: e.className };
        }
        const faixa = e.querySelector(':scope > input[type=range]');
        if (faixa) {
          return {
            qualidade: Number(faixa.value),
            limites: [faixa.min, faixa.max, faixa.step].map(Number),
            nome: faixa.getAttribute('aria-label'),
            rotulos: [...e.querySelectorAll(':scope > span')].map((x) => x.textContent),
          };
        }
        const secao = e.querySelector(':scope > .lic-l');
        if (secao) return { secao: secao.textContent, grade: grade(e.querySelector(':scope > div.sits')) };
        return { outro: e.outerHTML };
      });
    const botao = tela.querySelector(':scope > footer.foot > div.end > button.btn.btn-primary');
    const sobrancelha = wrap.querySelector(':scope > .eyebrow');
    return {
      voltar: txt(wrap.querySelector(':scope > button.link')),
      sobrancelha: { icone: icone(sobrancelha), texto: txt(sobrancelha) },
      titulo: txt(wrap.querySelector(':scope > h1.h1')),
      itens: lista
        ? [...lista.children].map((li) => ({
            icone: icone(li.querySelector(':scope > .item-ic')),
            nome: txt(li.querySelector(':scope > .item-t > b > bdi')),
            linha: txt(li.querySelector(':scope > .item-t > :not(b)')),
            fora: txt(li.querySelector(':scope > .chip.danger')),
          }))
        : null,
      vazio: txt(arquivos?.querySelector(':scope > p.muted.small')),
      alvos: alvos ? grade(alvos.querySelector(':scope > div.sits')) : null,
      opcoes: opcoes ? blocos(opcoes) : null,
      destino: destino
        ? {
            texto: txt(destino.querySelector(':scope > div.acoes > span')),
            bdi: destino.querySelector(':scope > div.acoes > span > bdi') !== null,
            aoLado: destino.querySelector(':scope > div.acoes > button.btn-ghost') !== null,
          }
        : null,
      caixas: [...wrap.querySelectorAll(':scope > div.erro-box')].map((c) => [icone(c), c.textContent]),
      resultado: wrap.querySelector(':scope > div.card.feito') !== null,
      rodape: txt(tela.querySelector(':scope > footer.foot > .foot-note')),
      rodapeIcone: icone(tela.querySelector(':scope > footer.foot > .foot-note')),
      botao: botao ? { texto: botao.textContent, desabilitado: botao.disabled } : null,
    };
  }, titulos);
}

const TITULOS_EN = {
  arquivos: en('conv-arquivos'),
  para: en('conv-para'),
  como: en('op-como'),
  onde: en('conv-onde'),
};

// Waits (bounded) until the snapshot satisfies `condicao`; returns it.
async function esperarTela(s, condicao, descricao, titulos = TITULOS_EN) {
  const limite = Date.now() + 5000;
  let tela;
  for (;;) {
    tela = await lerTela(s.pagina, titulos);
    if (tela && condicao(tela)) return tela;
    if (Date.now() > limite) assert.fail(`timed out waiting for ${descricao}; screen: ${JSON.stringify(tela, null, 1)}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// The screen once the list holds `n` rows and nothing is being read.
const esperarLista = (s, n) =>
  esperarTela(s, (t) => t.itens?.length === n && t.rodape !== en('falta-lendo'), `${n} listed files`);

const botaoPorTexto = (s, nome) => s.pagina.getByRole('button', { name: nome, exact: true });
const escolha = (s, rotulo) =>
  s.pagina.locator('button.sit').filter({ has: s.pagina.locator(':scope > b', { hasText: new RegExp(`^${rotulo.replace(/[()+.]/g, '\\$&')}$`) }) });
const tirar = (s, nome) =>
  s.pagina.locator('li.item').filter({ hasText: nome }).getByRole('button', { name: en('conv-tirar'), exact: true });

// Opens the conversion screen from the home screen: a category card, or
// "files of any type" for null.
async function entrar(s, tipo, codigo = 'en') {
  const botao =
    tipo === null
      ? s.pagina.getByRole('button', { name: msg(codigo, 'ini-qualquer-tipo'), exact: true })
      : s.pagina.locator('button.card.serv').filter({ hasText: msg(codigo, `cat-${tipo}-nome`) });
  await botao.click();
  await s.pagina.waitForSelector('#root main.stage > section.screen.active > footer.foot', { timeout: 5000 });
}

const chamadasDe = (chamadas, cmd) => chamadas.filter((c) => c.cmd === cmd);

// Options card blocks, as lerTela reads them, in English.
const grade = (colunas, escolhas, valor) => ({
  colunas,
  escolhas: escolhas.map(([v, rotulo, descricao]) => [rotulo, descricao || null, v === valor]),
});
const TAMANHOS = [
  [0, en('op-t-original'), en('op-t-original-d')],
  [3840, en('op-t-4k'), en('op-t-4k-d')],
  [2048, en('op-t-2048'), en('op-t-2048-d')],
  [1280, en('op-t-1280'), en('op-t-1280-d')],
];
const DADOS = [
  ['manter', en('op-d-manter'), en('op-d-manter-d')],
  ['sem_localizacao', en('op-d-sem-loc'), en('op-d-sem-loc-d')],
  ['nenhum', en('op-d-nenhum'), en('op-d-nenhum-d')],
];
const audio = (taxa) => [
  ['menor', en('op-a-menor'), en('op-a-menor-d')],
  ['normal', en('op-a-normal'), '192 kbit/s'],
  ['alta', en('op-a-alta'), en('op-a-alta-d', { taxa })],
];
const VIDEOS = [
  ['original', en('op-v-original'), en('op-v-original-d')],
  ['ate1080', en('op-v-1080'), en('op-v-1080-d')],
  ['ate720', en('op-v-720'), en('op-v-720-d')],
];
const SEPARADORES = [
  ['ponto_e_virgula', en('op-sep-pv'), en('op-sep-pv-d')],
  ['virgula', en('op-sep-v'), en('op-sep-v-d')],
];
const QUALIDADE = (valor, veredito) => ({
  qualidade: valor,
  limites: [50, 100, 1],
  nome: en('op-qualidade'),
  rotulos: [en('op-qualidade'), String(valor), en(veredito)],
});
const secao = (id, g) => ({ secao: en(id), grade: g });
const nota = (id, discreta, args) => ({ nota: en(id, args), discreta });

describe('conversion screen in the browser', { skip: pulo ?? false }, () => {
  let navegador;
  before(async () => {
    navegador = await abrirNavegador();
  });
  after(async () => {
    await navegador?.close();
  });

  // A page in English whose home screen hands `inicial` to the screen.
  const pagina = (opcoes, fn, erros) => {
    const { inicial = [], respostas = {}, ...resto } = opcoes;
    return naPagina(
      navegador,
      {
        armazenamento: { idioma: 'en' },
        ...resto,
        respostas: { [DIALOGO]: { ok: inicial }, analisar: analisar(), ...respostas },
      },
      fn,
      erros,
    );
  };

  describe('file list', () => {
    test('summaries, icons and the items that cannot be converted', TEMPO, () => {
      const itens = [F.praia, F.gif, F.recado, F.festa, F.tela, F.contas, F.clientes, F.quebrada, F.sumida];
      return pagina({ nome: 'file rows', inicial: caminhos(...itens) }, async (s) => {
        await entrar(s, null);
        const tela = await esperarLista(s, itens.length);
        const linha = (item, resumo, icone) => ({
          icone,
          nome: nome_do_arquivo(item.caminho),
          linha: resumo,
          fora: item.arquivo ? null : en('conv-nao-entra'),
        });
        assert.deepEqual(tela.itens, [
          linha(F.praia, RESUMO.praia, 'image'),
          linha(F.gif, RESUMO.gif, 'image'),
          linha(F.recado, RESUMO.recado, 'audio-lines'),
          linha(F.festa, RESUMO.festa, 'film'),
          linha(F.tela, RESUMO.tela, 'film'),
          linha(F.contas, RESUMO.contas, 'file-spreadsheet'),
          linha(F.clientes, RESUMO.clientes, 'file-spreadsheet'),
          linha(F.quebrada, RESUMO.quebrada, 'file-question-mark'),
          linha(F.sumida, RESUMO.sumida, 'file-question-mark'),
        ]);
        // No category, no target: the eyebrow names the first readable file's.
        assert.deepEqual(tela.sobrancelha, { icone: 'image', texto: en('cat-imagem-nome') });
        assert.equal(tela.voltar, en('conv-inicio'));
        assert.equal(tela.titulo, en('conv-titulo-vazio'));
        assert.equal(tela.rodape, en('falta-sem-comum'));
        assert.equal(tela.rodapeIcone, 'shield-check');
        assert.equal(tela.alvos, null);
        assert.equal(tela.opcoes, null);
        assert.deepEqual(tela.destino, { texto: en('conv-mesma-pasta'), bdi: false, aoLado: false });
        assert.deepEqual(tela.botao, { texto: en('btn-converter'), desabilitado: true });
        assert.deepEqual(
          (await s.chamadas()).filter((c) => c.cmd === 'analisar'),
          [{ cmd: 'analisar', args: { caminhos: caminhos(...itens) } }],
        );
      });
    });

    test('names in bidirectional isolation, numbers of the language (ar, pt-BR)', TEMPO, async () => {
      for (const [codigo, resumo] of [
        ['ar', 'HEIC · 2.3 MB · 4,032 × 3,024'],
        ['pt-BR', 'HEIC · 2,3 MB · 4.032 × 3.024'],
      ]) {
        const titulos = {
          arquivos: msg(codigo, 'conv-arquivos'),
          para: msg(codigo, 'conv-para'),
          como: msg(codigo, 'op-como'),
          onde: msg(codigo, 'conv-onde'),
        };
        await pagina(
          { nome: `file rows ${codigo}`, armazenamento: { idioma: codigo }, inicial: caminhos(F.iphone) },
          async (s) => {
            await entrar(s, 'imagem', codigo);
            const tela = await esperarTela(
              s,
              (t) => t.itens?.length === 1 && t.alvos !== null,
              'one listed photo',
              titulos,
            );
            assert.deepEqual(tela.itens, [{ icone: 'image', nome: 'IMG_2041.HEIC', linha: resumo, fora: null }]);
            assert.equal(tela.titulo, msg(codigo, 'conv-titulo-um', { formato: 'JPG' }));
            assert.equal(tela.sobrancelha.texto, msg(codigo, 'cat-imagem-nome'));
          },
        );
      }
    });
  });

  describe('targets', () => {
    const todos = (alvos) => alvos.map((a) => [NOMES_FORMATO[a], en(`alvo-${a}`), a === alvos[0]]);
    const CASOS = [
      { nome: 'one image: six targets in rows of three', itens: [F.praia], alvos: IMAGEM, colunas: 3, rodape: '1 file · 512 KB' },
      {
        nome: 'video and audio: the four audio targets in one row',
        itens: [F.festa, F.recado],
        alvos: AUDIO,
        colunas: 4,
        rodape: '2 files · 150 MB',
      },
      { nome: 'video with sound: five targets, three columns', itens: [F.festa], alvos: VIDEO_COM_SOM, colunas: 3, rodape: '1 file · 150 MB' },
      { nome: 'video without sound: one target', itens: [F.tela], alvos: ['mp4'], colunas: 1, rodape: '1 file · 3.0 MB' },
      { nome: 'spreadsheets: two targets', itens: [F.contas, F.clientes], alvos: PLANILHA, colunas: 2, rodape: '2 files · 1.2 MB' },
      {
        nome: "the first file's order",
        itens: [
          lido('/tmp/a.png', { bytes: 100, formato: 'PNG', alvos: ['jpg', 'png', 'webp'] }),
          lido('/tmp/b.png', { bytes: 100, formato: 'PNG', alvos: ['webp', 'jpg'] }),
        ],
        alvos: ['jpg', 'webp'],
        colunas: 2,
        rodape: '2 files · 200 bytes',
      },
      {
        nome: 'an image and an unreadable file: one file counts',
        itens: [F.praia, F.quebrada],
        alvos: IMAGEM,
        colunas: 3,
        rodape: '1 file · 512 KB',
      },
    ];
    for (const caso of CASOS) {
      test(caso.nome, TEMPO, () =>
        pagina(
          {
            nome: `targets: ${caso.nome}`,
            inicial: caminhos(...caso.itens),
            respostas: { analisar: analisar({ ok: caso.itens }) },
          },
          async (s) => {
            await entrar(s, null);
            const tela = await esperarTela(s, (t) => t.alvos !== null && t.rodape !== en('falta-lendo'), 'the target grid');
            assert.deepEqual(tela.alvos, { colunas: caso.colunas, escolhas: todos(caso.alvos) });
            const legiveis = caso.itens.filter((i) => i.arquivo).length;
            const formato = NOMES_FORMATO[caso.alvos[0]];
            assert.equal(
              tela.titulo,
              legiveis === 1
                ? en('conv-titulo-um', { formato })
                : en('conv-titulo-varios', { n: legiveis, qtd: String(legiveis), formato }),
            );
            assert.equal(tela.rodape, caso.rodape);
            assert.deepEqual(tela.botao, { texto: en('btn-converter-para', { formato }), desabilitado: false });
            assert.equal(tela.sobrancelha.texto, en(`cat-${categoria_do_alvo(caso.alvos[0])}-nome`));
          },
        ),
      );
    }

    test('a kept choice, a choice moved to the first target, and a choice back again', TEMPO, () =>
      pagina(
        {
          nome: 'target choice',
          inicial: caminhos(F.festa),
          respostas: {
            [DIALOGO]: roteiro(DIALOGO, [
              { ok: caminhos(F.festa) },
              { ok: caminhos(F.recado) },
              { ok: caminhos(F.recado) },
              { ok: caminhos(F.praia) },
            ]),
          },
        },
        async (s) => {
          await entrar(s, 'video');
          await esperarLista(s, 1);
          const atual = (t) => t.alvos?.escolhas.find((e) => e[2])?.[0] ?? null;
          await escolha(s, 'M4A').click();
          let tela = await esperarTela(s, (t) => atual(t) === 'M4A', 'M4A chosen');
          // Audio added: M4A is still common and stays.
          await botaoPorTexto(s, en('conv-mais')).click();
          tela = await esperarLista(s, 2);
          assert.equal(atual(tela), 'M4A');
          // MP4 chosen, then removing the audio file and adding it again:
          // MP4 leaves the set, the first common target takes its place, and
          // keeps it after the audio file is gone.
          await tirar(s, nome_do_arquivo(F.recado.caminho)).click();
          tela = await esperarLista(s, 1);
          await escolha(s, 'MP4').click();
          await esperarTela(s, (t) => atual(t) === 'MP4', 'MP4 chosen');
          await botaoPorTexto(s, en('conv-mais')).click();
          tela = await esperarLista(s, 2);
          assert.equal(atual(tela), 'MP3');
          await tirar(s, nome_do_arquivo(F.recado.caminho)).click();
          tela = await esperarLista(s, 1);
          assert.equal(atual(tela), 'MP3');
          // A photo empties the common set; the choice waits, and is current
          // again once the photo is removed.
          await escolha(s, 'FLAC').click();
          await esperarTela(s, (t) => atual(t) === 'FLAC', 'FLAC chosen');
          await botaoPorTexto(s, en('conv-mais')).click();
          tela = await esperarLista(s, 2);
          assert.equal(tela.alvos, null);
          assert.equal(tela.rodape, en('falta-sem-comum'));
          await tirar(s, 'praia.png').click();
          tela = await esperarLista(s, 1);
          assert.equal(atual(tela), 'FLAC');
          assert.equal(tela.titulo, en('conv-titulo-um', { formato: 'FLAC' }));
        },
      ),
    );
  });

  describe('footer reasons and the FFmpeg box', () => {
    test('while reading: the list and the footer say so, the button waits', TEMPO, () =>
      pagina({ nome: 'reading', inicial: caminhos(F.praia), respostas: { analisar: analisar('nunca') } }, async (s) => {
        await entrar(s, null);
        const tela = await esperarTela(s, (t) => t.vazio !== null, 'the empty list');
        assert.equal(tela.vazio, en('conv-lendo'));
        assert.equal(tela.rodape, en('falta-lendo'));
        assert.equal(tela.titulo, en('conv-titulo-vazio'));
        assert.deepEqual(tela.sobrancelha, { icone: null, texto: en('conv-eyebrow') });
        assert.deepEqual(tela.botao, { texto: en('btn-converter'), desabilitado: true });
        assert.deepEqual([tela.alvos, tela.opcoes, tela.destino], [null, null, null]);
      }),
    );

    test('every file unreadable: nothing to choose', TEMPO, () =>
      pagina({ nome: 'all unreadable', inicial: caminhos(F.quebrada, F.sumida) }, async (s) => {
        await entrar(s, 'imagem');
        const tela = await esperarLista(s, 2);
        assert.equal(tela.rodape, en('falta-nenhum'));
        assert.deepEqual(tela.sobrancelha, { icone: 'image', texto: en('cat-imagem-nome') });
        assert.deepEqual([tela.alvos, tela.opcoes, tela.destino], [null, null, null]);
        assert.equal(tela.botao.desabilitado, true);
      }),
    );

    const CASOS = [
      { nome: 'HEIC photo without FFmpeg', tem: false, itens: [F.iphone], caixa: true },
      { nome: 'audio without FFmpeg', tem: false, itens: [F.recado], caixa: true },
      { nome: 'plain photos without FFmpeg', tem: false, itens: [F.praia, F.recibo], caixa: false },
      { nome: 'HEIC photo with FFmpeg', tem: true, itens: [F.iphone], caixa: false },
    ];
    for (const caso of CASOS) {
      test(caso.nome, TEMPO, () =>
        pagina(
          {
            nome: `ffmpeg: ${caso.nome}`,
            inicial: caminhos(...caso.itens),
            respostas: { sobre: { ok: { versao: '0.1.1', tem_ffmpeg: caso.tem } } },
          },
          async (s) => {
            await s.esperarChamadas((c) => c.some((x) => x.cmd === 'sobre'), 'sobre');
            await entrar(s, null);
            const tela = await esperarTela(s, (t) => t.alvos !== null && t.rodape !== en('falta-lendo'), 'the targets');
            assert.deepEqual(tela.caixas, caso.caixa ? [['triangle-alert', en('err-sem-ffmpeg')]] : []);
            assert.equal(tela.botao.desabilitado, caso.caixa);
            // The footer still counts the files.
            assert.match(tela.rodape, caso.itens.length === 1 ? /^1 file · / : /^2 files · /);
          },
        ),
      );
    }
  });

  describe('adding and removing', () => {
    test('more files: the category filter, only new paths analysed, repeats and cancels change nothing', TEMPO, () =>
      pagina(
        {
          nome: 'more files',
          inicial: caminhos(F.praia),
          respostas: {
            [DIALOGO]: roteiro(DIALOGO, [
              { ok: caminhos(F.praia) },
              { ok: caminhos(F.praia, F.recibo) },
              { ok: caminhos(F.recibo, F.praia) },
              { ok: null },
              { ok: F.iphone.caminho },
            ]),
          },
        },
        async (s) => {
          await entrar(s, 'imagem');
          await esperarLista(s, 1);
          const mais = botaoPorTexto(s, en('conv-mais'));
          await mais.click();
          let tela = await esperarLista(s, 2);
          let chamadas = await s.chamadas();
          const dialogos = chamadasDe(chamadas, DIALOGO);
          assert.equal(dialogos.length, 2);
          assert.deepEqual(dialogos[1].args.options, {
            multiple: true,
            directory: false,
            title: en('dlg-escolha'),
            filters: [{ name: en('cat-imagem-nome'), extensions: [...EXTENSOES_POR_CATEGORIA.imagem] }],
          });
          assert.deepEqual(chamadasDe(chamadas, 'analisar').map((c) => c.args), [
            { caminhos: caminhos(F.praia) },
            { caminhos: caminhos(F.recibo) },
          ]);
          // Only paths already listed, then a cancelled dialog: no analysis.
          const antes = tela;
          await mais.click();
          await s.esperarChamadas((c) => chamadasDe(c, DIALOGO).length === 3, 'third dialog');
          await mais.click();
          await s.esperarChamadas((c) => chamadasDe(c, DIALOGO).length === 4, 'fourth dialog');
          await s.assentar();
          assert.equal(chamadasDe(await s.chamadas(), 'analisar').length, 2);
          assert.deepEqual(await lerTela(s.pagina, TITULOS_EN), antes);
          // One path given as a plain text.
          await mais.click();
          tela = await esperarLista(s, 3);
          assert.deepEqual(tela.itens.map((i) => i.nome), ['praia.png', 'recibo.jpg', 'IMG_2041.HEIC']);
          assert.equal(tela.titulo, en('conv-titulo-varios', { n: 3, qtd: '3', formato: 'JPG' }));
        },
      ),
    );

    test('files of any type: every filter', TEMPO, () =>
      pagina(
        {
          nome: 'more files of any type',
          respostas: { [DIALOGO]: roteiro(DIALOGO, [{ ok: caminhos(F.contas) }, { ok: caminhos(F.clientes) }]) },
        },
        async (s) => {
          await entrar(s, null);
          await esperarLista(s, 1);
          await botaoPorTexto(s, en('conv-mais')).click();
          await esperarLista(s, 2);
          const dialogo = chamadasDe(await s.chamadas(), DIALOGO)[1].args.options;
          assert.deepEqual(
            dialogo.filters.map((f) => f.name),
            [en('dlg-filtro-todos'), ...['imagem', 'audio', 'video', 'planilha'].map((c) => en(`cat-${c}-nome`))],
          );
        },
      ),
    );

    test('a folder: its listing analysed; cancelled or empty adds nothing', TEMPO, () =>
      pagina(
        {
          nome: 'folder',
          respostas: {
            [DIALOGO]: roteiro(DIALOGO, [
              { ok: caminhos(F.praia) },
              { ok: null },
              { ok: '/home/ana/Vazia' },
              { ok: '/home/ana/Fotos' },
            ]),
            listar_pasta: roteiro('listar_pasta', [{ ok: [] }, { ok: caminhos(F.praia, F.iphone, F.quebrada) }]),
          },
        },
        async (s) => {
          await entrar(s, 'imagem');
          const antes = await esperarLista(s, 1);
          const pasta = botaoPorTexto(s, en('conv-pasta'));
          await pasta.click();
          await s.esperarChamadas((c) => chamadasDe(c, DIALOGO).length === 2, 'cancelled folder dialog');
          await pasta.click();
          await s.esperarChamadas((c) => chamadasDe(c, 'listar_pasta').length === 1, 'listing of an empty folder');
          await s.assentar();
          assert.deepEqual(await lerTela(s.pagina, TITULOS_EN), antes);
          await pasta.click();
          const tela = await esperarLista(s, 3);
          const chamadas = await s.chamadas();
          assert.deepEqual(chamadasDe(chamadas, DIALOGO)[1].args.options, {
            directory: true,
            multiple: false,
            title: en('dlg-pasta-arquivos'),
          });
          assert.deepEqual(chamadasDe(chamadas, 'listar_pasta').map((c) => c.args), [
            { caminho: '/home/ana/Vazia' },
            { caminho: '/home/ana/Fotos' },
          ]);
          assert.deepEqual(chamadasDe(chamadas, 'analisar').map((c) => c.args.caminhos), [
            caminhos(F.praia),
            caminhos(F.iphone, F.quebrada),
          ]);
          assert.deepEqual(tela.itens.map((i) => [i.nome, i.fora]), [
            ['praia.png', null],
            ['IMG_2041.HEIC', null],
            ['quebrada.jpg', en('conv-nao-entra')],
          ]);
          assert.equal(tela.rodape, '2 files · 2.8 MB');
        },
      ),
    );

    test('removing rows: the totals and targets follow, nothing is analysed', TEMPO, () =>
      pagina({ nome: 'remove', inicial: caminhos(F.praia, F.festa, F.quebrada) }, async (s) => {
        await entrar(s, null);
        let tela = await esperarLista(s, 3);
        assert.equal(tela.rodape, en('falta-sem-comum'));
        await tirar(s, 'quebrada.jpg').click();
        await tirar(s, nome_do_arquivo(F.festa.caminho)).click();
        tela = await esperarLista(s, 1);
        assert.deepEqual(tela.itens.map((i) => i.nome), ['praia.png']);
        assert.equal(tela.rodape, '1 file · 512 KB');
        assert.equal(tela.alvos.escolhas.length, 6);
        await tirar(s, 'praia.png').click();
        tela = await esperarTela(s, (t) => t.itens === null, 'an empty list');
        assert.equal(tela.vazio, en('conv-nenhum'));
        assert.equal(tela.rodape, en('falta-nenhum'));
        assert.deepEqual([tela.alvos, tela.opcoes, tela.destino], [null, null, null]);
        assert.equal(chamadasDe(await s.chamadas(), 'analisar').length, 1);
      }),
    );

    test('the destination folder: chosen, cancelled, back beside the originals', TEMPO, () =>
      pagina(
        {
          nome: 'destination',
          inicial: caminhos(F.praia),
          respostas: {
            [DIALOGO]: roteiro(DIALOGO, [
              { ok: caminhos(F.praia) },
              { ok: '/home/ana/Convertidas' },
              { ok: null },
            ]),
          },
        },
        async (s) => {
          await entrar(s, 'imagem');
          let tela = await esperarLista(s, 1);
          assert.deepEqual(tela.destino, { texto: en('conv-mesma-pasta'), bdi: false, aoLado: false });
          const escolher = botaoPorTexto(s, en('conv-escolher-pasta'));
          await escolher.click();
          tela = await esperarTela(s, (t) => t.destino?.bdi, 'the chosen folder');
          assert.deepEqual(tela.destino, { texto: '/home/ana/Convertidas', bdi: true, aoLado: true });
          assert.deepEqual(chamadasDe(await s.chamadas(), DIALOGO)[1].args.options, {
            directory: true,
            multiple: false,
            title: en('dlg-pasta-destino'),
          });
          await escolher.click();
          await s.esperarChamadas((c) => chamadasDe(c, DIALOGO).length === 3, 'cancelled destination dialog');
          await s.assentar();
          assert.deepEqual((await lerTela(s.pagina, TITULOS_EN)).destino, tela.destino);
          await botaoPorTexto(s, en('conv-ao-lado')).click();
          tela = await esperarTela(s, (t) => !t.destino?.bdi, 'beside the originals');
          assert.deepEqual(tela.destino, { texto: en('conv-mesma-pasta'), bdi: false, aoLado: false });
        },
      ),
    );
  });

  describe('replies of analisar', () => {
    // Two additions under way at once: "More files" with recibo and the HEIC
    // photo, then "Folder" with the HEIC photo (changed meanwhile) and the GIF.
    const CASOS = [
      {
        nome: 'the newer reply first',
        ordem: ['nova', 'antiga'],
        depoisDaPrimeira: { nomes: ['praia.png', 'IMG_2041.HEIC', 'aceno.gif'], rodape: '3 files · 3.5 MB' },
        final: ['praia.png', 'IMG_2041.HEIC', 'aceno.gif', 'recibo.jpg'],
      },
      {
        nome: 'the older reply first',
        ordem: ['antiga', 'nova'],
        depoisDaPrimeira: { nomes: ['praia.png', 'recibo.jpg', 'IMG_2041.HEIC'], rodape: en('falta-lendo') },
        final: ['praia.png', 'recibo.jpg', 'IMG_2041.HEIC', 'aceno.gif'],
      },
      {
        nome: 'the older one rejected after the newer',
        ordem: ['nova', 'antiga'],
        antigaFalha: true,
        depoisDaPrimeira: { nomes: ['praia.png', 'IMG_2041.HEIC', 'aceno.gif'], rodape: '3 files · 3.5 MB' },
        final: ['praia.png', 'IMG_2041.HEIC', 'aceno.gif'],
      },
    ];
    for (const caso of CASOS) {
      test(`out of order: ${caso.nome}`, TEMPO, () =>
        pagina(
          {
            nome: `out of order: ${caso.nome}`,
            inicial: caminhos(F.praia),
            respostas: {
              [DIALOGO]: roteiro(DIALOGO, [{ ok: caminhos(F.praia) }, { ok: caminhos(F.recibo, F.iphone) }, { ok: '/home/ana/Fotos' }]),
              listar_pasta: { ok: caminhos(F.iphone, F.gif) },
              analisar: analisar(POR_TABELA, 'portao', 'portao'),
            },
          },
          async (s) => {
            await entrar(s, 'imagem');
            await esperarLista(s, 1);
            await botaoPorTexto(s, en('conv-mais')).click();
            await s.esperarChamadas((c) => chamadasDe(c, 'analisar').length === 2, 'the first addition');
            await botaoPorTexto(s, en('conv-pasta')).click();
            const chamadas = await s.esperarChamadas((c) => chamadasDe(c, 'analisar').length === 3, 'the second addition');
            assert.deepEqual(chamadasDe(chamadas, 'analisar').slice(1).map((c) => c.args.caminhos), [
              caminhos(F.recibo, F.iphone),
              caminhos(F.iphone, F.gif),
            ]);
            const respostas = {
              antiga: [0, caso.antigaFalha ? { err: 'Broken pipe' } : { ok: [F.recibo, F.iphone] }],
              nova: [1, { ok: [IPHONE_NOVO, F.gif] }],
            };
            const [primeira, segunda] = caso.ordem;
            await soltar(s, 'analisar', ...respostas[primeira]);
            let tela = await esperarTela(s, (t) => t.itens?.length === 3, 'the first reply');
            assert.deepEqual(tela.itens.map((i) => i.nome), caso.depoisDaPrimeira.nomes);
            assert.equal(tela.rodape, caso.depoisDaPrimeira.rodape);
            await soltar(s, 'analisar', ...respostas[segunda]);
            tela = await esperarTela(
              s,
              (t) => t.itens?.length === caso.final.length && t.rodape !== en('falta-lendo'),
              'the second reply',
            );
            if (caso.antigaFalha) await s.assentar();
            tela = await lerTela(s.pagina, TITULOS_EN);
            assert.deepEqual(tela.itens.map((i) => i.nome), caso.final);
            // The HEIC photo shows its newer analysis, whatever the order.
            assert.equal(tela.itens.find((i) => i.nome === 'IMG_2041.HEIC').linha, RESUMO.iphone_novo);
            assert.deepEqual(tela.caixas, []);
          },
          caso.antigaFalha ? [/^analisar Broken pipe/] : [],
        ),
      );
    }

    const REJEICOES = [
      { nome: 'a plain text', err: 'Permission denied (os error 13)', texto: en('err-leitura-sem-nome', { mensagem: 'Permission denied (os error 13)' }) },
      {
        nome: 'an error record',
        err: { erro: 'nao_existe', caminho: '/media/pendrive/foto.png' },
        texto: RESUMO.sumida,
      },
    ];
    for (const caso of REJEICOES) {
      test(`rejected with ${caso.nome}: reading ends, the error box says why, a later addition clears it`, TEMPO, () =>
        pagina(
          {
            nome: `rejected analisar: ${caso.nome}`,
            inicial: caminhos(F.praia),
            respostas: {
              [DIALOGO]: roteiro(DIALOGO, [{ ok: caminhos(F.praia) }, { ok: caminhos(F.recibo) }]),
              analisar: analisar({ err: caso.err }, POR_TABELA),
            },
          },
          async (s) => {
            await entrar(s, 'imagem');
            let tela = await esperarTela(s, (t) => t.caixas.length > 0, 'the error box');
            assert.deepEqual(tela.caixas, [['triangle-alert', caso.texto]]);
            assert.equal(tela.vazio, en('conv-nenhum'));
            assert.equal(tela.rodape, en('falta-nenhum'));
            assert.equal(tela.botao.desabilitado, true);
            await botaoPorTexto(s, en('conv-mais')).click();
            tela = await esperarLista(s, 1);
            assert.deepEqual(tela.caixas, []);
            assert.deepEqual(tela.itens.map((i) => i.nome), ['recibo.jpg']);
          },
          [/^analisar/],
        ),
      );
    }
  });

  describe('failing dialogs and listings', () => {
    const CASOS = [
      { nome: 'the files dialog', botao: 'conv-mais', respostas: { [DIALOGO]: roteiro(DIALOGO, [{ ok: caminhos(F.praia) }, { err: 'portal gone' }]) } },
      { nome: 'the folder dialog', botao: 'conv-pasta', respostas: { [DIALOGO]: roteiro(DIALOGO, [{ ok: caminhos(F.praia) }, { err: 'portal gone' }]) } },
      {
        nome: 'the folder listing',
        botao: 'conv-pasta',
        respostas: {
          [DIALOGO]: roteiro(DIALOGO, [{ ok: caminhos(F.praia) }, { ok: '/root' }]),
          listar_pasta: { err: 'Permission denied (os error 13)' },
        },
      },
      {
        nome: 'the destination dialog',
        botao: 'conv-escolher-pasta',
        respostas: { [DIALOGO]: roteiro(DIALOGO, [{ ok: caminhos(F.praia) }, { err: 'portal gone' }]) },
      },
    ];
    for (const caso of CASOS) {
      test(`${caso.nome}: logged, the screen stays as it was`, TEMPO, () =>
        pagina(
          { nome: `failing ${caso.nome}`, respostas: caso.respostas },
          async (s) => {
            await entrar(s, 'imagem');
            const antes = await esperarLista(s, 1);
            await botaoPorTexto(s, en(caso.botao)).click();
            await s.esperarChamadas((c) => chamadasDe(c, DIALOGO).length === 2, 'the failing dialog');
            await s.assentar();
            assert.deepEqual(await lerTela(s.pagina, TITULOS_EN), antes);
            assert.equal(chamadasDe(await s.chamadas(), 'analisar').length, 1);
          },
          [new RegExp(`^${caso.botao} `)],
        ),
      );
    }
  });

  describe('options card', () => {
    const CASOS = [
      {
        itens: [F.praia],
        alvos: {
          JPG: [
            QUALIDADE(90, 'op-q-alta'),
            secao('op-tamanho', grade(4, TAMANHOS, 0)),
            secao('op-dados', grade(3, DADOS, 'manter')),
            nota('op-fundo-branco', true, { formato: 'JPG' }),
          ],
          PNG: [secao('op-tamanho', grade(4, TAMANHOS, 0)), secao('op-dados', grade(3, DADOS, 'manter'))],
          WebP: [QUALIDADE(90, 'op-q-alta'), secao('op-tamanho', grade(4, TAMANHOS, 0)), secao('op-dados', grade(3, DADOS, 'manter'))],
          TIFF: [secao('op-tamanho', grade(4, TAMANHOS, 0))],
          BMP: [secao('op-tamanho', grade(4, TAMANHOS, 0)), nota('op-fundo-branco', true, { formato: 'BMP' })],
          ICO: [nota('op-ico', false)],
        },
      },
      {
        itens: [F.festa],
        alvos: {
          MP4: [{ grade: grade(3, VIDEOS, 'original') }, nota('op-mp4', true)],
          MP3: [{ grade: grade(3, audio('320 kbit/s'), 'normal') }],
          M4A: [{ grade: grade(3, audio('256 kbit/s'), 'normal') }],
          WAV: [nota('op-wav', false)],
          FLAC: [nota('op-flac', false)],
        },
      },
      {
        itens: [F.contas],
        alvos: {
          XLSX: [nota('op-de-planilha', true)],
          CSV: [{ grade: grade(2, SEPARADORES, 'ponto_e_virgula') }, nota('op-csv-nota', true)],
        },
      },
      {
        itens: [F.contas, F.clientes],
        alvos: {
          XLSX: [
            { caixa: false, texto: en('op-tudo-texto'), classes: 'acoes small' },
            nota('op-de-csv', true),
          ],
        },
      },
    ];
    for (const caso of CASOS) {
      const nomes = caso.itens.map((i) => nome_do_arquivo(i.caminho)).join(' + ');
      test(`what each target shows: ${nomes}`, TEMPO, () =>
        pagina({ nome: `options ${nomes}`, inicial: caminhos(...caso.itens) }, async (s) => {
          await entrar(s, null);
          await esperarLista(s, caso.itens.length);
          for (const [rotulo, esperado] of Object.entries(caso.alvos)) {
            await escolha(s, rotulo).click();
            const tela = await esperarTela(
              s,
              (t) => t.alvos.escolhas.some(([r, , on]) => r === rotulo && on),
              `${rotulo} chosen`,
            );
            assert.deepEqual(tela.opcoes, esperado, `options of ${rotulo}`);
          }
        }),
      );
    }

    test('slider, grids and check box: values kept across targets and files', TEMPO, () =>
      pagina(
        {
          nome: 'options controls',
          respostas: { analisar: analisar({ ok: [F.praia] }, { ok: [F.contas, F.clientes] }), [DIALOGO]: roteiro(DIALOGO, [{ ok: caminhos(F.praia) }, { ok: caminhos(F.contas, F.clientes) }]) },
        },
        async (s) => {
          await entrar(s, null);
          await esperarLista(s, 1);
          const faixa = s.pagina.locator('input[type=range]');
          const qualidade = async () => (await lerTela(s.pagina, TITULOS_EN)).opcoes[0];
          await faixa.focus();
          const PASSOS = [
            ['ArrowLeft', 89, 'op-q-media'],
            ...Array.from({ length: 14 }, (_, i) => ['ArrowLeft', 88 - i, 88 - i >= 75 ? 'op-q-media' : 'op-q-baixa']),
            ['ArrowLeft', 74, 'op-q-baixa'],
            ['Home', 50, 'op-q-baixa'],
            ['ArrowLeft', 50, 'op-q-baixa'],
            ['End', 100, 'op-q-alta'],
            ['ArrowRight', 100, 'op-q-alta'],
          ];
          for (const [tecla, valor, veredito] of PASSOS) {
            await s.pagina.keyboard.press(tecla);
            assert.deepEqual(await qualidade(), QUALIDADE(valor, veredito), `after ${tecla}`);
          }
          await s.pagina.keyboard.press('Home');
          // Size: 2048, then Original again, which shows as pressed.
          await escolha(s, en('op-t-2048')).click();
          let tela = await esperarTela(s, (t) => t.opcoes[1].grade.escolhas[2][2], '2048 pressed');
          await escolha(s, en('op-t-original')).click();
          await escolha(s, en('op-t-original')).click();
          tela = await esperarTela(s, (t) => t.opcoes[1].grade.escolhas[0][2], 'Original pressed');
          assert.deepEqual(tela.opcoes[1], secao('op-tamanho', grade(4, TAMANHOS, 0)));
          await escolha(s, en('op-d-nenhum')).click();
          // A detour through PNG keeps the JPG quality.
          await escolha(s, 'PNG').click();
          tela = await esperarTela(s, (t) => t.opcoes.length === 2, 'PNG options');
          assert.deepEqual(tela.opcoes[1], secao('op-dados', grade(3, DADOS, 'nenhum')));
          await escolha(s, 'JPG').click();
          tela = await esperarTela(s, (t) => t.opcoes.length === 4, 'JPG options');
          assert.deepEqual(tela.opcoes[0], QUALIDADE(50, 'op-q-baixa'));
          // Spreadsheets with a text table: the box, ticked through its text.
          await tirar(s, 'praia.png').click();
          await botaoPorTexto(s, en('conv-mais')).click();
          tela = await esperarLista(s, 2);
          assert.equal(tela.opcoes[0].caixa, false);
          await s.pagina.getByText(en('op-tudo-texto'), { exact: true }).click();
          tela = await esperarTela(s, (t) => t.opcoes[0].caixa === true, 'the box ticked');
          await tirar(s, 'clientes.csv').click();
          tela = await esperarLista(s, 1);
          assert.deepEqual(tela.opcoes, [nota('op-de-planilha', true)]);
        },
      ),
    );
  });

  describe('the request of the main button', () => {
    const LISTEN = 'plugin:event|listen';
    const RELATORIO = {
      itens: [
        {
          origem: F.praia.caminho,
          bytes_antes: 512 * KiB,
          saidas: [{ caminho: '/home/ana/Convertidas/praia.webp', bytes: 61440, detalhe: '800 × 600' }],
          erro: null,
        },
      ],
      cancelado: false,
    };

    // Presses the main button; returns the `converter` call and checks that the
    // subscription to `progresso` was asked for before it.
    async function converter(s) {
      await s.pagina.locator('footer.foot button.btn-primary').click();
      const chamadas = await s.esperarChamadas((c) => c.some((x) => x.cmd === 'converter'), 'converter');
      const ouvir = chamadas.findIndex((c) => c.cmd === LISTEN && c.args.event === 'progresso');
      const conv = chamadas.findIndex((c) => c.cmd === 'converter');
      assert.ok(ouvir >= 0 && ouvir < conv, `listen (${ouvir}) before converter (${conv})`);
      assert.equal(chamadasDe(chamadas, 'converter').length, 1);
      return chamadas[conv].args;
    }
    const ordem = (pedido) => ({ pedido: Object.keys(pedido), opcoes: Object.keys(pedido.opcoes) });
    const ORDEM = {
      pedido: ['arquivos', 'alvo', 'opcoes', 'pasta'],
      opcoes: ['qualidade', 'lado_maximo', 'metadados', 'qualidade_audio', 'tamanho_video', 'separador', 'tudo_texto'],
    };

    test('chosen options, target and folder; unreadable files left out; the screen during and after the run', TEMPO, () =>
      pagina(
        {
          nome: 'request with choices',
          inicial: caminhos(F.praia, F.quebrada, F.recibo),
          respostas: {
            [DIALOGO]: roteiro(DIALOGO, [
              { ok: caminhos(F.praia, F.quebrada, F.recibo) },
              { ok: '/home/ana/Convertidas' },
              { ok: caminhos(F.gif) },
            ]),
            converter: roteiro('converter', ['portao']),
          },
        },
        async (s) => {
          await entrar(s, 'imagem');
          await esperarLista(s, 3);
          await escolha(s, 'WebP').click();
          await s.pagina.locator('input[type=range]').focus();
          for (let i = 0; i < 16; i += 1) await s.pagina.keyboard.press('ArrowLeft');
          await escolha(s, en('op-t-2048')).click();
          await escolha(s, en('op-d-sem-loc')).click();
          await botaoPorTexto(s, en('conv-escolher-pasta')).click();
          await esperarTela(s, (t) => t.destino?.bdi, 'the chosen folder');
          const { pedido } = await converter(s);
          assert.deepEqual(pedido, {
            arquivos: caminhos(F.praia, F.recibo),
            alvo: 'webp',
            opcoes: {
              qualidade: 74,
              lado_maximo: 2048,
              metadados: 'sem_localizacao',
              qualidade_audio: 'normal',
              tamanho_video: 'original',
              separador: 'ponto_e_virgula',
              tudo_texto: false,
            },
            pasta: '/home/ana/Convertidas',
          });
          assert.deepEqual(ordem(pedido), ORDEM);
          assert.ok(Number.isInteger(pedido.opcoes.qualidade));

          // While it runs: the list and the folder are locked, the target,
          // the options and "next to the originals" stay usable.
          const estados = () =>
            s.pagina.evaluate((t) => {
              const tela = document.querySelector('#root main.stage > section.screen.active');
              const cartao = (titulo) =>
                [...tela.querySelectorAll('.wrap > .card')].find(
                  (c) => c.querySelector(':scope > b, :scope > .acoes:first-child > b')?.textContent === titulo,
                );
              const d = (e) => (e ? e.disabled : null);
              return {
                voltar: d(tela.querySelector('.wrap > button.link')),
                acoes: [...cartao(t.arquivos).querySelectorAll(':scope > .acoes > button')].map(d),
                tirar: [...tela.querySelectorAll('li.item > button.tb-btn')].map(d),
                alvos: [...tela.querySelectorAll('button.sit')].some((b) => b.disabled),
                faixa: d(tela.querySelector('input[type=range]')),
                destino: [...cartao(t.onde).querySelectorAll(':scope > .acoes > button')].map(d),
                principal: d(tela.querySelector('footer .end > button.btn-primary')),
                botoes: tela.querySelectorAll('footer .end > button').length,
              };
            }, TITULOS_EN);
          const rodando = await estados();
          assert.deepEqual(rodando, {
            voltar: true,
            acoes: [true, true],
            tirar: [true, true, true],
            alvos: false,
            faixa: false,
            destino: [false, true],
            principal: true,
            botoes: 2,
          });
          await soltar(s, 'converter', 0, { ok: RELATORIO });
          let tela = await esperarTela(s, (t) => t.resultado, 'the result card');
          assert.deepEqual(await estados(), {
            voltar: false,
            acoes: [false, false],
            tirar: [false, false, false],
            alvos: false,
            faixa: false,
            destino: [false, false],
            principal: false,
            botoes: 1,
          });
          // Removing keeps the result; adding a file clears it.
          await tirar(s, 'quebrada.jpg').click();
          tela = await esperarLista(s, 2);
          assert.equal(tela.resultado, true);
          await botaoPorTexto(s, en('conv-mais')).click();
          tela = await esperarLista(s, 3);
          assert.equal(tela.resultado, false);
        },
      ),
    );

    test('defaults: Original as null, beside the originals as null, a ticked box kept after its file left', TEMPO, () =>
      pagina(
        {
          nome: 'request with defaults',
          inicial: caminhos(F.clientes, F.contas),
          respostas: { converter: { ok: { itens: [], cancelado: false } } },
        },
        async (s) => {
          await entrar(s, 'planilha');
          await esperarLista(s, 2);
          await s.pagina.getByText(en('op-tudo-texto'), { exact: true }).click();
          await esperarTela(s, (t) => t.opcoes?.[0]?.caixa === true, 'the box ticked');
          await tirar(s, 'clientes.csv').click();
          await esperarLista(s, 1);
          const { pedido } = await converter(s);
          assert.deepEqual(pedido, {
            arquivos: caminhos(F.contas),
            alvo: 'xlsx',
            opcoes: { ...OPCOES_PADRAO, tudo_texto: true },
            pasta: null,
          });
          assert.deepEqual(ordem(pedido), ORDEM);
        },
      ),
    );

    test('an image request after Up to 4K and back to Original sends null', TEMPO, () =>
      pagina(
        { nome: 'request original size', inicial: caminhos(F.iphone), respostas: { converter: 'never' } },
        async (s) => {
          await entrar(s, 'imagem');
          await esperarLista(s, 1);
          await escolha(s, en('op-t-4k')).click();
          await escolha(s, en('op-t-original')).click();
          await esperarTela(s, (t) => t.opcoes?.[1]?.grade.escolhas[0][2], 'Original pressed');
          const { pedido } = await converter(s);
          assert.deepEqual(pedido, { arquivos: caminhos(F.iphone), alvo: 'jpg', opcoes: { ...OPCOES_PADRAO }, pasta: null });
        },
      ),
    );
  });
});
