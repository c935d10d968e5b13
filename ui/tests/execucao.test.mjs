// Checks of a conversion run outside the browser, ui/src/telas/execucao.js,
// with the real catalogues of locales/: the error records and their texts,
// the numbers of the progress card, the title and rows of the result card,
// and the run itself against a scripted bridge (subscription order, late
// events, rejections, one run at a time for the whole page).
//
// Run from the repository root: node --test ui/tests/

import { describe, test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { aplica_idioma, usar_catalogos } from '../src/idioma.js';
import {
  ESTADO_INICIAL,
  contar_feitos,
  executar_conversao,
  info_da_execucao,
  linha_de_detalhe,
  linhas_do_resultado,
  mensagem_do_erro,
  mensagem_erro,
  nome_do_alvo,
  normaliza_erro,
  numeros_do_andamento,
  pagina_ocupada,
  assinar_loja,
  pedir_conversao,
  percentual_geral,
  texto_do_andamento,
  texto_do_titulo,
  titulo_do_resultado,
} from '../src/telas/execucao.js';

const PASTA_LOCALES = new URL('../../locales/', import.meta.url);
const CODIGOS = ['pt-BR', 'pt-PT', 'en', 'es', 'fr', 'de', 'it', 'ja', 'ar'];
const ler = (codigo, arquivo) => readFileSync(new URL(`${codigo}/${arquivo}`, PASTA_LOCALES), 'utf8');
const CATALOGOS = Object.fromEntries(CODIGOS.map((c) => [c, [ler(c, 'conversao-telas.ftl'), ler(c, 'conversao.ftl')]]));

// Replaces console.error while `corpo` runs and returns what it received.
async function capturar_console_error(corpo) {
  const chamadas = [];
  const original = console.error;
  console.error = (...args) => void chamadas.push(args);
  try {
    await corpo();
  } finally {
    console.error = original;
  }
  return chamadas;
}

beforeEach(() => {
  usar_catalogos(CATALOGOS);
  aplica_idioma('en', false);
});

// ------------------------------------------------------------- file names

describe('targets', () => {
  test('the main button\'s target label', () => {
    assert.equal(nome_do_alvo('webp'), 'WebP');
    assert.equal(nome_do_alvo('tiff'), 'TIFF');
    assert.equal(nome_do_alvo('PNG'), 'PNG', 'a display name passes as it is');
    assert.equal(nome_do_alvo(null), null);
    assert.equal(nome_do_alvo(''), null);
  });

  test('result rows take the category of the run\'s target', () => {
    const relatorio = { itens: [{ origem: '/a', bytes_antes: 0, saidas: [{ caminho: '/a.x', bytes: 1, detalhe: '' }], erro: null }] };
    const casos = [
      ['jpg', 'imagem'],
      ['ico', 'imagem'],
      ['mp3', 'audio'],
      ['flac', 'audio'],
      ['mp4', 'video'],
      ['xlsx', 'planilha'],
      ['csv', 'planilha'],
      ['doc', null],
      ['constructor', null],
      [null, null],
    ];
    for (const [alvo, categoria] of casos) {
      assert.equal(linhas_do_resultado(relatorio, alvo)[0].categoria, categoria, String(alvo));
    }
  });
});

// ----------------------------------------------------------------- errors

describe('error records', () => {
  test('normaliza_erro keeps a record and turns anything else into a leitura without a path', () => {
    const registro = { erro: 'nada_escolhido' };
    assert.equal(normaliza_erro(registro), registro, 'the very object');
    const desconhecido = { erro: 'algo_novo', caminho: '/x' };
    assert.equal(normaliza_erro(desconhecido), desconhecido);
    const casos = [
      ['invalid args `pedido` for command `converter`: missing field `alvo`', 'invalid args `pedido` for command `converter`: missing field `alvo`'],
      ['', ''],
      [42, '42'],
      [null, 'null'],
      [undefined, 'undefined'],
      [new Error('quebrou'), 'Error: quebrou'],
      [{ mensagem: 'sem tag' }, '[object Object]'],
    ];
    for (const [valor, mensagem] of casos) {
      assert.deepEqual(normaliza_erro(valor), { erro: 'leitura', caminho: '', mensagem }, String(mensagem));
    }
    const sem_prototipo = Object.assign(Object.create(null), { a: 1 });
    assert.deepEqual(normaliza_erro(sem_prototipo), { erro: 'leitura', caminho: '', mensagem: '{"a":1}' });
  });

  const CAMINHO = '/home/ana/Documentos/relatório anual.xlsx';
  // Every tag of the back-end's error kind, with the English sentence.
  const TAGS = [
    [{ erro: 'nao_existe', caminho: CAMINHO }, 'We could not find relatório anual.xlsx. Was it moved, or was the drive disconnected?'],
    [{ erro: 'leitura', caminho: CAMINHO, mensagem: 'Permission denied' }, 'Could not read relatório anual.xlsx (Permission denied).'],
    [{ erro: 'leitura', caminho: '', mensagem: 'task 7 panicked' }, 'Could not read the file (task 7 panicked).'],
    [{ erro: 'leitura', mensagem: 'no path at all' }, 'Could not read the file (no path at all).'],
    [{ erro: 'gravacao', caminho: '/saida/foto.jpg', mensagem: 'disk full' }, 'Could not save foto.jpg: disk full.'],
    // A backslash is part of a Linux file name.
    [{ erro: 'gravacao', caminho: '/saida/a\\b.jpg', mensagem: 'disk full' }, 'Could not save a\\b.jpg: disk full.'],
    [{ erro: 'formato_desconhecido', caminho: CAMINHO }, 'A format Brivel Zeviziz does not know.'],
    [{ erro: 'nao_converte', caminho: CAMINHO, de: 'XLSX', para: 'MP3' }, 'XLSX cannot become MP3.'],
    [{ erro: 'danificado', caminho: CAMINHO, mensagem: 'the archive ends early' }, 'It does not open (the archive ends early). If the file is damaged, Brivel Repair can help.'],
    [{ erro: 'protegido', caminho: CAMINHO }, 'It has an opening password. Open it in the original program, remove the password and try again.'],
    [{ erro: 'sem_ffmpeg' }, 'The audio and video converter was not found. Reinstall Brivel Zeviziz.'],
    [{ erro: 'sem_audio', caminho: '/v.mp4' }, 'This video has no sound.'],
    [{ erro: 'sem_video', caminho: '/a.mp3' }, 'This file has no video image.'],
    [{ erro: 'conferencia', caminho: CAMINHO, motivo: 'the result has 3 rows instead of 4' }, 'Nothing was saved: the result has 3 rows instead of 4.'],
    [{ erro: 'grande_demais', caminho: CAMINHO, motivo: 'More than 1,048,576 rows' }, 'More than 1,048,576 rows.'],
    [{ erro: 'cancelado' }, 'Cancelled before finishing. Nothing half-done was saved.'],
    [{ erro: 'nada_escolhido' }, 'Choose at least one file.'],
  ];

  test('mensagem_erro gives the sentence of every tag, with file names only', async () => {
    const erros = await capturar_console_error(() => {
      for (const [registro, esperado] of TAGS) assert.equal(mensagem_erro(registro), esperado, JSON.stringify(registro));
    });
    assert.deepEqual(erros, [], 'no formatting error');
    const tags = new Set(TAGS.map(([r]) => r.erro));
    assert.equal(tags.size, 14, 'the fourteen tags');
  });

  test('mensagem_erro in pt-BR and in Arabic', () => {
    aplica_idioma('pt-BR', false);
    assert.equal(mensagem_erro({ erro: 'nao_existe', caminho: '/fotos/praia.heic' }), 'Não encontramos praia.heic. Ele foi movido ou o disco foi desconectado?');
    assert.equal(mensagem_erro(normaliza_erro('texto cru')), 'Não foi possível ler o arquivo (texto cru).');
    aplica_idioma('ar', false);
    const ar = mensagem_erro({ erro: 'leitura', caminho: '/a/b/c.csv', mensagem: 'x' });
    assert.ok(ar.includes('\u2068c.csv\u2069') && !ar.includes('/a/b'), ar);
  });

  test('an unknown tag, a missing record or missing fields', async () => {
    const erros = await capturar_console_error(() => {
      for (const registro of [{ erro: 'algo_novo' }, { erro: 'constructor' }, { erro: 'toString' }, {}, null, undefined, 'leitura', 7]) {
        assert.equal(mensagem_erro(registro), '', JSON.stringify(registro));
        assert.equal(mensagem_do_erro(registro), null);
      }
      // Fields that are absent or null become empty texts, never "{ $nome }".
      assert.equal(mensagem_erro({ erro: 'nao_existe' }), 'We could not find . Was it moved, or was the drive disconnected?');
      assert.equal(mensagem_erro({ erro: 'nao_converte', de: null }), ' cannot become .');
      assert.deepEqual(mensagem_do_erro({ erro: 'gravacao', caminho: '/x/y.png', mensagem: 5 }), {
        id: 'err-gravacao',
        args: { nome: 'y.png', mensagem: '5' },
      });
    });
    assert.deepEqual(erros, []);
  });
});

// ---------------------------------------------------------------- progress

describe('progress numbers', () => {
  test('overall percent', () => {
    const casos = [
      [null, 0],
      [undefined, 0],
      [{ indice: 1, total: 4, arquivo: 'b.png', fracao: 0.5 }, 38],
      [{ indice: 0, total: 4, arquivo: 'a.png', fracao: 0 }, 0],
      [{ indice: 3, total: 4, arquivo: 'd.png', fracao: 1 }, 100],
      [{ indice: 0, total: 8, arquivo: 'a', fracao: 0.5 }, 6], // 6.25
      [{ indice: 0, total: 8, arquivo: 'a', fracao: 0.6 }, 8], // 7.5 rounds up
      [{ indice: 0, total: 3, arquivo: 'a', fracao: null }, 0],
      [{ indice: 2, total: 3, arquivo: 'a' }, 67],
      [{ indice: 0, total: 0, arquivo: 'a', fracao: 0.42 }, 42],
      [{ indice: 0, total: 0, arquivo: 'a', fracao: 1 }, 100],
      [{ indice: 1, total: 0, arquivo: 'a', fracao: 0 }, 100],
      [{ indice: 0, total: 1, arquivo: 'a', fracao: Number.NaN }, 0],
    ];
    for (const [payload, esperado] of casos) {
      const p = percentual_geral(payload);
      assert.ok(Number.isFinite(p), `finite for ${JSON.stringify(payload)}`);
      assert.equal(p, esperado, JSON.stringify(payload));
    }
  });

  test('card numbers and bar widths', () => {
    assert.deepEqual(numeros_do_andamento({ indice: 1, total: 4, arquivo: 'b.png', fracao: 0.5 }), {
      atual: 2,
      total: 4,
      geral: 38,
      largura_geral: 38,
      largura_arquivo: 50,
      arquivo: 'b.png',
    });
    const zero = numeros_do_andamento({ indice: 0, total: 0, arquivo: 'só.wav', fracao: 0.25 });
    assert.deepEqual([zero.atual, zero.total, zero.geral, zero.largura_arquivo], [1, 0, 25, 25]);
    // Values beyond the track keep the bars inside it.
    const alem = numeros_do_andamento({ indice: 5, total: 2, arquivo: 'x', fracao: 1.5 });
    assert.deepEqual([alem.largura_geral, alem.largura_arquivo], [100, 100]);
    assert.equal(alem.geral, 325, 'the percent text follows the formula');
    assert.equal(numeros_do_andamento({ indice: 0, total: 1, arquivo: 'x', fracao: -0.2 }).largura_arquivo, 0);
  });

  test('"andamento" with formatted numbers', () => {
    assert.equal(texto_do_andamento({ indice: 1, total: 4, arquivo: 'b', fracao: 0.5 }), 'Converting 2 of 4');
    assert.equal(texto_do_andamento({ indice: 1233, total: 2000, arquivo: 'b', fracao: 0 }), 'Converting 1,234 of 2,000');
    assert.equal(texto_do_andamento({ indice: 0, total: 0, arquivo: 'b', fracao: 0 }), 'Converting 1 of 0');
    aplica_idioma('de', false);
    assert.equal(texto_do_andamento({ indice: 1233, total: 2000, arquivo: 'b', fracao: 0 }), '1.234 von 2.000 wird umgewandelt');
  });
});

// ----------------------------------------------------------------- results

const saida = (caminho, bytes, detalhe) => ({ caminho, bytes, detalhe });
const ok = (origem, bytes_antes, ...saidas) => ({ origem, bytes_antes, saidas, erro: null });
const falha = (origem, erro) => ({ origem, bytes_antes: 0, saidas: [], erro });

describe('result card', () => {
  const UM = ok('/f/a.heic', 2_400_000, saida('/f/a.jpg', 812_345, '4032 × 3024'));
  const DOIS = ok('/f/b.heic', 1_000, saida('/f/b.jpg', 900, '10 × 10'));
  const RUIM = falha('/f/c.heic', { erro: 'danificado', caminho: '/f/c.heic', mensagem: 'truncated' });

  test('titles: one, all, partial, cancelled', () => {
    const casos = [
      ['one file', { itens: [UM], cancelado: false }, 1, { id: 'feito-um', numeros: {} }, 'Done. The new file was verified and saved.'],
      ['all of three', { itens: [UM, DOIS, DOIS], cancelado: false }, 3, { id: 'feito-todos', numeros: { qtd: 3 } }, 'Done. 3 files converted and verified.'],
      ['second of three failed', { itens: [UM, RUIM, DOIS], cancelado: false }, 3, { id: 'feito-parcial', numeros: { feitos: 2, total: 3 } }, '2 of 3 converted. See below what was left out.'],
      ['the only file failed', { itens: [RUIM], cancelado: false }, 1, { id: 'feito-parcial', numeros: { feitos: 0, total: 1 } }, '0 of 1 converted. See below what was left out.'],
      ['cancelled after one of four', { itens: [UM], cancelado: true }, 4, { id: 'feito-cancelado', numeros: { feitos: 1, total: 4 } }, 'Cancelled. 1 of 4 were finished.'],
      ['cancelled during the second media file', { itens: [UM, falha('/f/v.mkv', { erro: 'cancelado' })], cancelado: true }, 5, { id: 'feito-cancelado', numeros: { feitos: 1, total: 5 } }, 'Cancelled. 1 of 5 were finished.'],
      ['cancelled before anything', { itens: [], cancelado: true }, 2, { id: 'feito-cancelado', numeros: { feitos: 0, total: 2 } }, 'Cancelled. 0 of 2 were finished.'],
      ['a thousand and more', { itens: Array(1234).fill(DOIS), cancelado: false }, 1234, { id: 'feito-todos', numeros: { qtd: 1234 } }, 'Done. 1,234 files converted and verified.'],
    ];
    for (const [nome, relatorio, total, titulo, texto] of casos) {
      assert.deepEqual(titulo_do_resultado(relatorio, total), titulo, nome);
      assert.equal(texto_do_titulo(relatorio, total), texto, nome);
    }
    assert.equal(contar_feitos({ itens: [UM, RUIM, DOIS] }), 2);
    assert.equal(contar_feitos(null), 0);
  });

  test('the cancelled title counts the files sent, not the report', () => {
    // The report of a cancelled run has items only up to where it stopped.
    const relatorio = { itens: [UM], cancelado: true };
    assert.equal(texto_do_titulo(relatorio, 4), 'Cancelled. 1 of 4 were finished.');
    assert.equal(texto_do_titulo(relatorio, 0), 'Cancelled. 1 of 0 were finished.');
    aplica_idioma('pt-BR', false);
    assert.equal(texto_do_titulo(relatorio, 4), 'Cancelado. 1 de 4 ficaram prontos.');
  });

  test('detail line: detail, size, and the size before for a single output', () => {
    const casos = [
      ['image', saida('/a.jpg', 812_345, '4032 × 3024'), UM, '4032 × 3024 · 793 KB (before 2.3 MB)'],
      ['no detail', saida('/a.jpg', 512, ''), ok('/a', 2048, saida('/a.jpg', 512, '')), '512 bytes (before 2.0 KB)'],
      ['null detail', saida('/a.jpg', 1, null), ok('/a', 0, saida('/a.jpg', 1, null)), '1 byte'],
      ['source size unknown', saida('/a.wav', 4096, '0:03'), ok('/a', 0, saida('/a.wav', 4096, '0:03')), '0:03 · 4.0 KB'],
    ];
    for (const [nome, s, item, esperado] of casos) assert.equal(linha_de_detalhe(s, item), esperado, nome);
  });

  test('rows in report order: outputs, error rows, one row per CSV sheet without the size before', () => {
    const livro = ok(
      '/p/vendas.xlsx',
      50_000,
      saida('/p/vendas - Janeiro.csv', 1200, '10 rows'),
      saida('/p/vendas - Fevereiro.csv', 2400, '20 rows'),
      saida('/p/vendas - Março.csv', 0, ''),
    );
    const linhas = linhas_do_resultado({ itens: [UM, RUIM, livro], cancelado: false }, 'csv');
    assert.deepEqual(linhas, [
      { tipo: 'saida', chave: '0.0', nome: 'a.jpg', caminho: '/f/a.jpg', detalhe: '4032 × 3024 · 793 KB (before 2.3 MB)', categoria: 'planilha' },
      { tipo: 'erro', chave: '1', nome: 'c.heic', caminho: '/f/c.heic', erro: RUIM.erro },
      { tipo: 'saida', chave: '2.0', nome: 'vendas - Janeiro.csv', caminho: '/p/vendas - Janeiro.csv', detalhe: '10 rows · 1.2 KB', categoria: 'planilha' },
      { tipo: 'saida', chave: '2.1', nome: 'vendas - Fevereiro.csv', caminho: '/p/vendas - Fevereiro.csv', detalhe: '20 rows · 2.3 KB', categoria: 'planilha' },
      { tipo: 'saida', chave: '2.2', nome: 'vendas - Março.csv', caminho: '/p/vendas - Março.csv', detalhe: '0 bytes', categoria: 'planilha' },
    ]);
    assert.deepEqual(linhas_do_resultado(null, 'jpg'), []);
    assert.deepEqual(linhas_do_resultado({ itens: [ok('/x', 10)] }, 'jpg'), [], 'an item without outputs shows no row');
  });
});

// ---------------------------------------------------------------- the run

// A bridge stand-in for node: records every call, answers `plugin:event|listen`
// and `plugin:event|unlisten`, keeps `converter` pending until the test
// settles it, and delivers events to the registered callbacks.
function ponte_falsa({ listen = 'ok' } = {}) {
  const chamadas = [];
  const callbacks = new Map();
  const conversoes = [];
  let ultimo = 0;
  const ponte = {
    invoke(cmd, args = {}) {
      chamadas.push({ cmd, args });
      if (cmd === 'plugin:event|listen') {
        if (listen === 'falha') return Promise.reject('listen refused');
        return Promise.resolve(chamadas.filter((c) => c.cmd === cmd).length);
      }
      if (cmd === 'converter') return new Promise((resolver, rejeitar) => conversoes.push({ resolver, rejeitar }));
      if (cmd === 'plugin:event|unlisten') return Promise.reject('unlisten fails, and nobody minds');
      return Promise.resolve(null);
    },
    callback(fn) {
      ultimo += 1;
      callbacks.set(ultimo, fn);
      return ultimo;
    },
  };
  return {
    ponte,
    chamadas,
    conversoes,
    // Delivers one `progresso` payload to every listen call's callback.
    entregar(payload) {
      for (const c of chamadas.filter((x) => x.cmd === 'plugin:event|listen')) {
        callbacks.get(c.args.handler)?.({ event: 'progresso', id: c.args.handler, payload });
      }
    },
  };
}

// Waits (bounded) until `condicao` holds.
async function esperar(condicao, descricao, ms = 2000) {
  const limite = Date.now() + ms;
  while (!condicao()) {
    if (Date.now() > limite) assert.fail(`timed out waiting for ${descricao}`);
    await new Promise((r) => setTimeout(r, 2));
  }
}

describe('a run against the bridge', () => {
  let falsa;
  beforeEach(() => {
    falsa = ponte_falsa();
    globalThis.window = { __ponte: falsa.ponte };
  });
  afterEach(async () => {
    // A failed test must not leave the page busy for the next one.
    for (const c of falsa.conversoes) c.resolver({ itens: [], cancelado: false });
    await esperar(() => !pagina_ocupada(), 'the page to be free');
    delete globalThis.window;
  });

  const conversao = async (n) => {
    await esperar(() => falsa.conversoes.length > n, `converter call ${n + 1}`);
    return falsa.conversoes[n];
  };

  const PEDIDO = Object.freeze({
    arquivos: ['/f/a.png', '/f/b.png', '/f/c.png'],
    alvo: 'jpg',
    opcoes: { qualidade: 90 },
    pasta: null,
  });

  // Runs with a state object that `aplicar` merges into; returns both.
  function comecar(pedido = PEDIDO, info) {
    const estado = { ...ESTADO_INICIAL };
    const historico = [];
    const fim = executar_conversao(pedido, info, (m) => {
      Object.assign(estado, m);
      historico.push({ ...m });
    });
    return { estado, historico, fim };
  }

  const cmds = () => falsa.chamadas.map((c) => c.cmd);

  test('subscribes, calls converter, shows progress, stops listening at the reply', async () => {
    const avisos = [];
    const sair = assinar_loja(() => avisos.push(pagina_ocupada()));
    try {
      const { estado, historico, fim } = comecar(PEDIDO, { alvo: 'jpg', total: 3 });
      assert.equal(pagina_ocupada(), true, 'busy at once');
      assert.deepEqual(historico[0], {
        fase: 'rodando',
        progresso: null,
        relatorio: null,
        rejeicao: null,
        info: { alvo: 'jpg', total: 3 },
      }, 'a new run clears the last result and error');
      const c = await conversao(0);
      assert.deepEqual(cmds(), ['plugin:event|listen', 'converter'], 'the subscription exists before converter is called');
      assert.equal(falsa.chamadas[0].args.event, 'progresso');
      assert.deepEqual(falsa.chamadas[1].args, { pedido: PEDIDO });

      const p1 = { indice: 0, total: 3, arquivo: 'a.png', fracao: 0 };
      const p2 = { indice: 1, total: 3, arquivo: 'b.png', fracao: 0.5 };
      falsa.entregar(p1);
      assert.deepEqual(estado.progresso, p1);
      falsa.entregar(p2);
      assert.deepEqual(estado.progresso, p2, 'the last payload wins');
      falsa.entregar(null);
      assert.deepEqual(estado.progresso, p2, 'a delivery without payload changes nothing');

      const relatorio = { itens: [ok('/f/a.png', 10, saida('/f/a.jpg', 5, ''))], cancelado: false };
      c.resolver(relatorio);
      assert.equal(await fim, true);
      assert.deepEqual(
        { fase: estado.fase, progresso: estado.progresso, rejeicao: estado.rejeicao },
        { fase: 'feito', progresso: null, rejeicao: null },
      );
      assert.equal(estado.relatorio, relatorio);
      assert.equal(pagina_ocupada(), false);
      assert.deepEqual(cmds(), ['plugin:event|listen', 'converter', 'plugin:event|unlisten']);
      // A late event after the reply changes nothing.
      const antes = historico.length;
      falsa.entregar({ indice: 2, total: 3, arquivo: 'c.png', fracao: 1 });
      assert.equal(historico.length, antes);
      assert.equal(estado.progresso, null);
      assert.deepEqual(avisos, [true, false]);
    } finally {
      sair();
    }
  });

  test('rejections become error records', async () => {
    const casos = [
      ['an ErroConversao object', { erro: 'nada_escolhido' }, { erro: 'nada_escolhido' }],
      ['a job that ended abnormally', { erro: 'leitura', caminho: '', mensagem: 'task 3 panicked' }, { erro: 'leitura', caminho: '', mensagem: 'task 3 panicked' }],
      ['a plain text', 'invalid args `pedido`', { erro: 'leitura', caminho: '', mensagem: 'invalid args `pedido`' }],
    ];
    for (const [nome, rejeicao, esperado] of casos) {
      falsa.chamadas.length = 0;
      falsa.conversoes.length = 0;
      const { estado, fim } = comecar();
      (await conversao(0)).rejeitar(rejeicao);
      assert.equal(await fim, true, nome);
      assert.deepEqual(
        { fase: estado.fase, progresso: estado.progresso, relatorio: estado.relatorio, rejeicao: estado.rejeicao },
        { fase: 'feito', progresso: null, relatorio: null, rejeicao: esperado },
        nome,
      );
      assert.equal(pagina_ocupada(), false, nome);
      assert.deepEqual(cmds(), ['plugin:event|listen', 'converter', 'plugin:event|unlisten'], `${nome}: unsubscribed`);
    }
  });

  test('one run at a time for the whole page', async () => {
    const primeira = comecar();
    const segunda = comecar();
    assert.equal(await segunda.fim, false, 'refused while the first is unfinished');
    assert.deepEqual(segunda.historico, [], 'the refused run changes nothing');
    const c1 = await conversao(0);
    // Still refused while the first call waits for its reply.
    assert.equal(await comecar().fim, false);
    assert.equal(cmds().filter((c) => c === 'converter').length, 1);
    c1.resolver({ itens: [], cancelado: false });
    await primeira.fim;
    const terceira = comecar();
    (await conversao(1)).rejeitar('x');
    assert.equal(await terceira.fim, true, 'free again after the reply');
    assert.equal(pagina_ocupada(), false);
  });

  test('without a target nothing is sent', async () => {
    for (const pedido of [null, undefined, { ...PEDIDO, alvo: null }, { ...PEDIDO, alvo: '' }]) {
      const mudancas = [];
      assert.equal(await executar_conversao(pedido, undefined, (m) => mudancas.push(m)), false);
      assert.deepEqual(mudancas, []);
    }
    assert.deepEqual(falsa.chamadas, []);
    assert.equal(pagina_ocupada(), false);
  });

  test('a failed subscription is the run error and converter is not called', async () => {
    falsa = ponte_falsa({ listen: 'falha' });
    globalThis.window = { __ponte: falsa.ponte };
    const { estado, fim } = comecar();
    await fim;
    assert.deepEqual(estado.rejeicao, { erro: 'leitura', caminho: '', mensagem: 'listen refused' });
    assert.deepEqual(cmds(), ['plugin:event|listen']);
    assert.equal(pagina_ocupada(), false);
  });

  test('pedir_conversao hands on the reply and passes on the failure', async () => {
    const vistos = [];
    const pedido = pedir_conversao(PEDIDO, (p) => vistos.push(p));
    const c1 = await conversao(0);
    falsa.entregar({ indice: 0, total: 3, arquivo: 'a.png', fracao: 0.25 });
    c1.resolver('resposta');
    assert.equal(await pedido, 'resposta');
    falsa.entregar({ indice: 1, total: 3, arquivo: 'b.png', fracao: 0 });
    assert.deepEqual(vistos, [{ indice: 0, total: 3, arquivo: 'a.png', fracao: 0.25 }]);

    const recusado = pedir_conversao(PEDIDO, () => {});
    (await conversao(1)).rejeitar({ erro: 'sem_ffmpeg' });
    await assert.rejects(recusado, (e) => e.erro === 'sem_ffmpeg');
    assert.equal(cmds().filter((c) => c === 'plugin:event|unlisten').length, 2);
  });

  test('what a run keeps of its start', () => {
    assert.deepEqual(info_da_execucao(PEDIDO, { alvo: 'png', total: 7 }), { alvo: 'png', total: 7 });
    assert.deepEqual(info_da_execucao(PEDIDO), { alvo: 'jpg', total: 3 });
    assert.deepEqual(info_da_execucao(PEDIDO, { total: 0 }), { alvo: 'jpg', total: 0 });
    assert.deepEqual(info_da_execucao({ alvo: 'csv' }, null), { alvo: 'csv', total: 0 });
  });
});
