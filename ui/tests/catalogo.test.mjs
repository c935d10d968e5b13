// Checks of the screens' message catalogue, locales/<code>/conversao-telas.ftl,
// in the nine languages: bytes and line ends, layout, ids and their order,
// selectors, the Arabic isolation marks, and formatting through @fluent/bundle
// together with the engine catalogue conversao.ftl of the same language.
//
// Run from the repository root: node --test ui/tests/

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { FluentBundle, FluentResource } from '@fluent/bundle';

import { LOCALE_POR_IDIOMA } from '../src/idioma.js';

const PASTA_LOCALES = new URL('../../locales/', import.meta.url);

const CODIGOS = ['pt-BR', 'pt-PT', 'en', 'es', 'fr', 'de', 'it', 'ja', 'ar'];
const REFERENCIA = 'pt-BR';

const TITULOS_DAS_SECOES = {
  'pt-BR': ['Barra de cima', 'Erros', 'Tipos de arquivo', 'Formatos de destino', 'Início', 'Converter', 'Opções'],
  'pt-PT': ['Barra de cima', 'Erros', 'Tipos de ficheiro', 'Formatos de destino', 'Início', 'Converter', 'Opções'],
  en: ['Top bar', 'Errors', 'File types', 'Target formats', 'Home', 'Zeviziz', 'Options'],
  es: ['Barra superior', 'Errores', 'Tipos de archivo', 'Formatos de destino', 'Inicio', 'Convertir', 'Opciones'],
  fr: ['Barre du haut', 'Erreurs', 'Types de fichier', 'Formats de destination', 'Accueil', 'Convertir', 'Options'],
  de: ['Obere Leiste', 'Fehler', 'Dateitypen', 'Zielformate', 'Start', 'Umwandeln', 'Optionen'],
  it: ['Barra in alto', 'Errori', 'Tipi di file', 'Formati di destinazione', 'Inizio', 'Convertire', 'Opzioni'],
  ja: ['上部バー', 'エラー', 'ファイルの種類', '変換先の形式', 'ホーム', '変換', 'オプション'],
  ar: ['الشريط العلوي', 'الأخطاء', 'أنواع الملفات', 'صيغ الوجهة', 'البداية', 'التحويل', 'الخيارات'],
};

// Number of messages of each section in the reference language.
const TAMANHO_DAS_SECOES = [6, 15, 8, 13, 17, 37, 45];

// The only two messages with a selector, and their variant keys in file order
// (the default, marked with a star, always last).
const TITULO_VARIOS = 'conv-titulo-varios';
const RODAPE = 'rodape-arquivos';
const VARIANTES_POR_IDIOMA = (() => {
  const exato = { [TITULO_VARIOS]: ['*[other]'], [RODAPE]: ['[1]', '*[other]'] };
  const categoria = { [TITULO_VARIOS]: ['*[other]'], [RODAPE]: ['[one]', '*[other]'] };
  return {
    'pt-BR': exato,
    'pt-PT': exato,
    fr: exato,
    en: categoria,
    es: categoria,
    de: categoria,
    it: categoria,
    ja: { [TITULO_VARIOS]: ['*[other]'], [RODAPE]: ['*[other]'] },
    ar: {
      [TITULO_VARIOS]: ['[two]', '[few]', '*[other]'],
      [RODAPE]: ['[one]', '[two]', '[few]', '*[other]'],
    },
  };
})();

const PREFIXOS = ['tb', 'err', 'cat', 'alvo', 'ini', 'prom', 'dlg', 'res', 'falta', 'conv', 'feito', 'rodape', 'btn', 'op'];
const IDS_AVULSOS = ['fechar', 'andamento'];

const FSI = '\u2068';
const PDI = '\u2069';

// ------------------------------------------------------------------ reading

function lerBytes(codigo, arquivo) {
  return readFileSync(new URL(`${codigo}/${arquivo}`, PASTA_LOCALES));
}

function lerTexto(codigo, arquivo) {
  return new TextDecoder('utf-8', { fatal: true }).decode(lerBytes(codigo, arquivo));
}

// Problems with the raw bytes: BOM, invalid UTF-8, line ends other than CRLF.
function problemasDeBytes(bytes) {
  const problemas = [];
  if (bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
    problemas.push('starts with a byte-order mark');
  }
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    problemas.push('not valid UTF-8');
  }
  let linha = 1;
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 0x0a) {
      if (i === 0 || bytes[i - 1] !== 0x0d) problemas.push(`line ${linha}: LF without CR`);
      linha++;
    } else if (bytes[i] === 0x0d && bytes[i + 1] !== 0x0a) {
      problemas.push(`line ${linha}: CR without LF`);
    }
  }
  const n = bytes.length;
  if (n < 2 || bytes[n - 2] !== 0x0d || bytes[n - 1] !== 0x0a) {
    problemas.push('no CRLF after the last line');
  } else if (n >= 4 && bytes[n - 4] === 0x0d && bytes[n - 3] === 0x0a) {
    problemas.push('empty line at the end');
  }
  return problemas;
}

// Reads the catalogue line by line, following its layout strictly:
//   header comment line(s), empty line, then sections of
//   "## title", empty line, messages, and an empty line before the next heading.
// A message is "id = text"; a selector is "id = { $n ->", variants
// "    [key] text", the default "   *[other] text", and a line "}".
// Returns { cabecalho, secoes: [{ titulo, mensagens }], problemas }.
function lerCatalogo(texto) {
  const linhas = texto.split('\r\n');
  if (linhas.at(-1) === '') linhas.pop();
  const problemas = [];
  const falha = (i, o_que) => problemas.push(`line ${i + 1}: ${o_que}: ${JSON.stringify(linhas[i] ?? '')}`);
  const RE_MENSAGEM = /^([a-z][a-z0-9]*(?:-[a-z0-9]+)*) = (\S.*)$/;
  const RE_VARIANTE = /^(    |   \*)\[([a-z]+|[0-9]+)\] (\S.*)$/;

  linhas.forEach((linha, i) => {
    if (/[ \t]$/.test(linha)) falha(i, 'trailing white space');
  });

  let i = 0;
  const cabecalho = [];
  while (i < linhas.length && linhas[i].startsWith('#') && !linhas[i].startsWith('##')) {
    if (!linhas[i].startsWith('# ')) falha(i, 'header comment without a space after "#"');
    cabecalho.push(linhas[i].slice(2));
    i++;
  }
  if (linhas[i] !== '') falha(i, 'expected an empty line after the header');
  i++;

  const secoes = [];
  while (i < linhas.length) {
    if (!linhas[i].startsWith('## ')) {
      falha(i, 'expected a section heading');
      break;
    }
    const secao = { titulo: linhas[i].slice(3), mensagens: [] };
    secoes.push(secao);
    i++;
    if (linhas[i] !== '') falha(i, 'expected an empty line after the heading');
    i++;
    while (i < linhas.length && linhas[i] !== '') {
      const m = RE_MENSAGEM.exec(linhas[i]);
      if (!m) {
        falha(i, 'not a one-line message');
        i++;
        continue;
      }
      const mensagem = { id: m[1], linha: i + 1, texto: m[2] };
      secao.mensagens.push(mensagem);
      i++;
      if (m[2] !== '{ $n ->') {
        if (m[2].includes('->')) falha(i - 1, 'a selector must be on $n and open its own block');
        continue;
      }
      mensagem.variantes = [];
      while (i < linhas.length && linhas[i] !== '}') {
        const v = RE_VARIANTE.exec(linhas[i]);
        if (!v) {
          falha(i, 'not a variant line');
          if (linhas[i] === '' || RE_MENSAGEM.test(linhas[i])) break;
        } else {
          const padrao = v[1] === '   *';
          mensagem.variantes.push({ chave: `${padrao ? '*' : ''}[${v[2]}]`, padrao, texto: v[3] });
        }
        i++;
      }
      if (linhas[i] === '}') i++;
      else falha(i, `selector of ${mensagem.id} not closed by a line "}"`);
      const padroes = mensagem.variantes.filter((v) => v.padrao);
      if (padroes.length !== 1 || mensagem.variantes.at(-1)?.chave !== '*[other]') {
        falha(mensagem.linha - 1, 'the default variant must be *[other], once, and last');
      }
    }
    if (i < linhas.length) {
      i++; // the empty line before the next heading
      if (i >= linhas.length || linhas[i] === '') falha(i - 1, 'empty line not followed by a heading');
    }
  }
  return { cabecalho, secoes, problemas };
}

function idsDe(catalogo) {
  return catalogo.secoes.flatMap((s) => s.mensagens.map((m) => m.id));
}

// Placeables as written in the source: "{ $name }".
const RE_PLACEABLE = /\{\s*\$([a-zA-Z][\w-]*)\s*\}/g;

// The texts of a message (its value, or each variant's text).
function textosDe(mensagem) {
  return mensagem.variantes ? mensagem.variantes.map((v) => v.texto) : [mensagem.texto];
}

// In Arabic every variable placeable sits between FSI and PDI and no other mark
// occurs; the selector's opening is never wrapped. Elsewhere neither mark occurs.
function problemasDeIsolamento(texto, codigo) {
  const problemas = [];
  const catalogo = lerCatalogo(texto);
  if (codigo !== 'ar') {
    if (texto.includes(FSI) || texto.includes(PDI)) problemas.push('isolation marks outside the Arabic file');
    return problemas;
  }
  for (const secao of catalogo.secoes) {
    for (const mensagem of secao.mensagens) {
      if (mensagem.variantes && /[\u2068\u2069]/.test(mensagem.texto)) {
        problemas.push(`${mensagem.id}: the selector's opening is wrapped`);
      }
      for (const t of textosDe(mensagem)) {
        let marcados = 0;
        for (const m of t.matchAll(RE_PLACEABLE)) {
          const antes = t[m.index - 1];
          const depois = t[m.index + m[0].length];
          if (antes !== FSI || depois !== PDI) problemas.push(`${mensagem.id}: ${m[0]} without FSI … PDI`);
          else marcados++;
        }
        const fsi = [...t].filter((c) => c === FSI).length;
        const pdi = [...t].filter((c) => c === PDI).length;
        if (fsi !== marcados || pdi !== marcados) problemas.push(`${mensagem.id}: isolation marks that enclose no placeable`);
      }
    }
  }
  return problemas;
}

// Variable names a Fluent pattern uses, selectors included; throws on any
// expression the catalogue must not use (terms, message references, functions,
// literals) and on a selector on anything but $n.
function variaveisDoPadrao(padrao, nomes = new Set()) {
  if (typeof padrao === 'string' || padrao === null) return nomes;
  for (const elemento of padrao) {
    if (typeof elemento === 'string') continue;
    if (elemento.type === 'var') {
      nomes.add(elemento.name);
    } else if (elemento.type === 'select') {
      assert.deepEqual(elemento.selector, { type: 'var', name: 'n' }, 'selectors are on $n only');
      nomes.add('n');
      for (const variante of elemento.variants) variaveisDoPadrao(variante.value, nomes);
    } else {
      assert.fail(`expression of type ${elemento.type} in the catalogue`);
    }
  }
  return nomes;
}

function variaveisDaMensagem(recurso, id) {
  const mensagem = recurso.body.find((m) => m.id === id);
  assert.ok(mensagem, `${id} missing from the parsed resource`);
  return [...variaveisDoPadrao(mensagem.value)].sort();
}

function montarPacote(codigo) {
  const pacote = new FluentBundle(LOCALE_POR_IDIOMA[codigo], { useIsolating: false });
  const erros = [
    ...pacote.addResource(new FluentResource(lerTexto(codigo, 'conversao-telas.ftl'))),
    ...pacote.addResource(new FluentResource(lerTexto(codigo, 'conversao.ftl'))),
  ];
  return { pacote, erros };
}

function formatar(pacote, id, args) {
  const mensagem = pacote.getMessage(id);
  assert.ok(mensagem?.value, `${id} has no value`);
  const erros = [];
  const texto = pacote.formatPattern(mensagem.value, args, erros);
  assert.deepEqual(erros.map(String), [], `${id}: formatting errors`);
  return texto;
}

// ------------------------------------------------------------------ the files

const TEXTOS = Object.fromEntries(CODIGOS.map((c) => [c, lerTexto(c, 'conversao-telas.ftl')]));
const CATALOGOS = Object.fromEntries(CODIGOS.map((c) => [c, lerCatalogo(TEXTOS[c])]));
const RECURSOS = Object.fromEntries(CODIGOS.map((c) => [c, new FluentResource(TEXTOS[c])]));
const IDS_REFERENCIA = idsDe(CATALOGOS[REFERENCIA]);

describe('conversao-telas.ftl: bytes e fins de linha', () => {
  for (const codigo of CODIGOS) {
    test(`${codigo}: UTF-8 sem BOM, CRLF em toda linha, inclusive na última`, () => {
      assert.deepEqual(problemasDeBytes(lerBytes(codigo, 'conversao-telas.ftl')), []);
    });
  }
});

describe('conversao-telas.ftl: cabeçalho, seções e ids', () => {
  test('pt-BR tem 141 ids, únicos, com os prefixos dos grupos, nas seções do tamanho certo', () => {
    const catalogo = CATALOGOS[REFERENCIA];
    assert.equal(IDS_REFERENCIA.length, 141);
    assert.equal(new Set(IDS_REFERENCIA).size, IDS_REFERENCIA.length, 'an id repeats');
    assert.deepEqual(catalogo.secoes.map((s) => s.mensagens.length), TAMANHO_DAS_SECOES);
    const fora = IDS_REFERENCIA.filter((id) => !IDS_AVULSOS.includes(id) && !PREFIXOS.includes(id.split('-')[0]));
    assert.deepEqual(fora, [], 'ids without a group prefix');
  });

  for (const codigo of CODIGOS) {
    test(`${codigo}: layout, cabeçalho e títulos das seções`, () => {
      const catalogo = CATALOGOS[codigo];
      assert.deepEqual(catalogo.problemas, []);
      const { cabecalho } = catalogo;
      assert.equal(cabecalho.length, codigo === 'ar' ? 2 : 1, 'number of header comment lines');
      assert.match(cabecalho[0], /Brivel Zeviziz/);
      assert.match(cabecalho[0], /conversao\.ftl/);
      if (codigo === 'ar') assert.match(cabecalho[1], /FSI.*PDI/);
      assert.deepEqual(catalogo.secoes.map((s) => s.titulo), TITULOS_DAS_SECOES[codigo]);
    });

    test(`${codigo}: os mesmos ids de pt-BR, na mesma ordem e nas mesmas seções`, () => {
      const porSecao = (c) => CATALOGOS[c].secoes.map((s) => s.mensagens.map((m) => m.id));
      assert.deepEqual(porSecao(codigo), porSecao(REFERENCIA));
    });

    test(`${codigo}: o parser Fluent lê todas as entradas, sem termos nem atributos`, () => {
      const recurso = RECURSOS[codigo];
      assert.deepEqual(recurso.body.map((m) => m.id), idsDe(CATALOGOS[codigo]), 'entries dropped or misread');
      for (const m of recurso.body) {
        assert.ok(m.value !== null, `${m.id} has no value`);
        assert.deepEqual(Object.keys(m.attributes), [], `${m.id} has attributes`);
      }
    });

    test(`${codigo}: nenhum id repete um id de conversao.ftl`, () => {
      const doMotor = new Set(new FluentResource(lerTexto(codigo, 'conversao.ftl')).body.map((m) => m.id));
      assert.ok(doMotor.size > 0, 'engine catalogue not read');
      assert.deepEqual(idsDe(CATALOGOS[codigo]).filter((id) => doMotor.has(id)), []);
    });
  }
});

describe('conversao-telas.ftl: seletores em $n', () => {
  for (const codigo of CODIGOS) {
    test(`${codigo}: só ${TITULO_VARIOS} e ${RODAPE} têm seletor, com as chaves do idioma`, () => {
      const chaves = {};
      for (const secao of CATALOGOS[codigo].secoes) {
        for (const m of secao.mensagens) {
          if (m.variantes) chaves[m.id] = m.variantes.map((v) => v.chave);
        }
      }
      assert.deepEqual(chaves, VARIANTES_POR_IDIOMA[codigo]);
    });
  }
});

describe('conversao-telas.ftl: marcas de isolamento', () => {
  for (const codigo of CODIGOS) {
    const como = codigo === 'ar' ? 'cada variável entre FSI e PDI, seletores sem marcas' : 'nenhuma FSI nem PDI';
    test(`${codigo}: ${como}`, () => {
      assert.deepEqual(problemasDeIsolamento(TEXTOS[codigo], codigo), []);
    });
  }

  test('ar: o arquivo tem de fato variáveis marcadas', () => {
    const marcadas = TEXTOS.ar.match(/\u2068\{ \$[a-z]+ \}\u2069/g) ?? [];
    const todas = TEXTOS.ar.match(RE_PLACEABLE) ?? [];
    assert.ok(todas.length > 30);
    assert.equal(marcadas.length, todas.length);
  });
});

describe('conversao-telas.ftl: nomes de produto em letras latinas', () => {
  const casos = [
    ['err-formato-desconhecido', 'Brivel Zeviziz'],
    ['err-sem-ffmpeg', 'Brivel Zeviziz'],
    ['ini-sem-ffmpeg', 'Brivel Zeviziz'],
    ['falta-nenhum', 'Brivel Zeviziz'],
    ['err-danificado', 'Brivel Repair'],
  ];
  for (const codigo of CODIGOS) {
    test(codigo, () => {
      const { pacote } = montarPacote(codigo);
      for (const [id, nome] of casos) {
        assert.ok(formatar(pacote, id, { mensagem: 'x' }).includes(nome), `${id} does not name ${nome}`);
      }
    });
  }
});

describe('conversao-telas.ftl com conversao.ftl num só FluentBundle', () => {
  for (const codigo of CODIGOS) {
    test(`${codigo}: sem erros ao juntar, e cada mensagem formata com as variáveis de pt-BR`, () => {
      const { pacote, erros } = montarPacote(codigo);
      assert.deepEqual(erros.map(String), []);
      for (const id of IDS_REFERENCIA) {
        const variaveis = variaveisDaMensagem(RECURSOS[REFERENCIA], id);
        assert.deepEqual(variaveisDaMensagem(RECURSOS[codigo], id), variaveis, `${id}: variables differ from pt-BR`);
        // n = 5 takes a variant that shows every variable in every language.
        const args = Object.fromEntries(variaveis.map((v) => [v, v === 'n' ? 5 : `«${v}-valor»`]));
        const texto = formatar(pacote, id, args);
        assert.ok(texto.trim().length > 0, `${id} is empty`);
        assert.ok(!/[{}]/.test(texto), `${id} left a placeable unresolved: ${texto}`);
        for (const v of variaveis) {
          if (v !== 'n') assert.ok(texto.includes(args[v]), `${id} does not show $${v}: ${texto}`);
        }
      }
    });
  }
});

describe('escolha do plural com o pacote real', () => {
  const tamanho = { 'pt-BR': '2,0 MB', 'pt-PT': '2,0 MB', fr: '2,0 MB', en: '2.0 MB', es: '2,0 MB', ja: '2.0 MB', ar: '2.0 MB' };
  const I = (t) => `${FSI}${t}${PDI}`;
  const casos = [
    // The key [1] matches only the number 1: 0 is plural although CLDR puts it in "one".
    ['pt-BR', 0, '0 arquivos · 2,0 MB'],
    ['pt-BR', 1, '1 arquivo · 2,0 MB'],
    ['pt-BR', 2, '2 arquivos · 2,0 MB'],
    ['pt-BR', 11, '11 arquivos · 2,0 MB'],
    ['pt-BR', 1204, '1.204 arquivos · 2,0 MB'],
    ['pt-PT', 1, '1 ficheiro · 2,0 MB'],
    ['fr', 0, '0 fichiers · 2,0 MB'],
    ['fr', 1, '1 fichier · 2,0 MB'],
    ['en', 0, '0 files · 2.0 MB'],
    ['en', 1, '1 file · 2.0 MB'],
    ['en', 2, '2 files · 2.0 MB'],
    ['en', 11, '11 files · 2.0 MB'],
    ['es', 1, '1 archivo · 2,0 MB'],
    ['es', 2, '2 archivos · 2,0 MB'],
    // Arabic: 0 is "zero" and 11 "many", neither has a variant: both fall to *[other].
    ['ar', 0, `${I('0')} ملفًا · ${I('2.0 MB')}`],
    ['ar', 1, `ملف واحد · ${I('2.0 MB')}`],
    ['ar', 2, `ملفان · ${I('2.0 MB')}`],
    ['ar', 3, `${I('3')} ملفات · ${I('2.0 MB')}`],
    ['ar', 11, `${I('11')} ملفًا · ${I('2.0 MB')}`],
    ['ar', 103, `${I('103')} ملفات · ${I('2.0 MB')}`],
    ['ja', 0, '0 個のファイル · 2.0 MB'],
    ['ja', 1, '1 個のファイル · 2.0 MB'],
    ['ja', 2, '2 個のファイル · 2.0 MB'],
    ['ja', 11, '11 個のファイル · 2.0 MB'],
  ];
  for (const [codigo, n, esperado] of casos) {
    test(`${RODAPE}, ${codigo}, n = ${n}`, () => {
      const { pacote } = montarPacote(codigo);
      const qtd = new Intl.NumberFormat(LOCALE_POR_IDIOMA[codigo]).format(n);
      assert.equal(formatar(pacote, RODAPE, { n, qtd, tamanho: tamanho[codigo] }), esperado);
    });
  }

  const titulos = [
    ['pt-BR', 2, 'Converter 2 arquivos para PNG'],
    ['en', 2, 'Zeviziz 2 files to PNG'],
    ['ar', 2, `تحويل ملفين إلى ${I('PNG')}`],
    ['ar', 3, `تحويل ${I('3')} ملفات إلى ${I('PNG')}`],
    ['ar', 11, `تحويل ${I('11')} ملفًا إلى ${I('PNG')}`],
    ['ja', 2, '2 個のファイルを PNG に変換'],
  ];
  for (const [codigo, n, esperado] of titulos) {
    test(`${TITULO_VARIOS}, ${codigo}, n = ${n}`, () => {
      const { pacote } = montarPacote(codigo);
      assert.equal(formatar(pacote, TITULO_VARIOS, { n, qtd: String(n), formato: 'PNG' }), esperado);
    });
  }

  // res-abas shows $n itself, written by the bundle's own number format.
  const abas = [
    ['pt-BR', '1.204 abas'],
    ['en', '1,204 sheets'],
    ['fr', '1\u202f204 feuilles'],
    ['ar', `عدد الأوراق: ${I('1,204')}`],
  ];
  for (const [codigo, esperado] of abas) {
    test(`res-abas, ${codigo}, n = 1204 no formato de número do idioma`, () => {
      const { pacote } = montarPacote(codigo);
      assert.equal(formatar(pacote, 'res-abas', { n: 1204 }), esperado);
    });
  }
});

// The checks above are only worth something if they notice a broken file:
// each case breaks a copy of a real catalogue in memory and expects a complaint.
describe('as verificações apontam um catálogo estragado', () => {
  const ptBR = TEXTOS['pt-BR'];
  const ar = TEXTOS.ar;
  const bytes = (t) => Buffer.from(t, 'utf-8');
  const layout = (t) => lerCatalogo(t).problemas;
  const ids = (t) => (JSON.stringify(idsDe(lerCatalogo(t))) === JSON.stringify(IDS_REFERENCIA) ? [] : ['ids differ']);
  const chaves = (codigo) => (t) => {
    const achadas = {};
    for (const s of lerCatalogo(t).secoes) for (const m of s.mensagens) if (m.variantes) achadas[m.id] = m.variantes.map((v) => v.chave);
    return JSON.stringify(achadas) === JSON.stringify(VARIANTES_POR_IDIOMA[codigo]) ? [] : ['keys differ'];
  };
  const casos = [
    ['uma linha só com LF', ptBR, (t) => t.replace('tb-idioma = Idioma\r\n', 'tb-idioma = Idioma\n'), (t) => problemasDeBytes(bytes(t))],
    ['um CR solto', ptBR, (t) => t.replace('Idioma\r\n', 'Idi\roma\r\n'), (t) => problemasDeBytes(bytes(t))],
    ['sem fim de linha no fim', ptBR, (t) => t.slice(0, -2), (t) => problemasDeBytes(bytes(t))],
    ['com BOM', ptBR, (t) => '\ufeff' + t, (t) => problemasDeBytes(bytes(t))],
    ['UTF-8 inválido', ptBR, null, () => problemasDeBytes(Buffer.concat([bytes(ptBR), Buffer.from([0xc3, 0x28, 0x0d, 0x0a])]))],
    ['um id a menos', ptBR, (t) => t.replace('conv-mais = Mais arquivos\r\n', ''), ids],
    ['dois ids trocados de lugar', ptBR, (t) => t.replace('tb-minimizar = Minimizar\r\ntb-maximizar = Maximizar', 'tb-maximizar = Maximizar\r\ntb-minimizar = Minimizar'), ids],
    ['linha vazia entre mensagens', ptBR, (t) => t.replace('tb-idioma = Idioma\r\n', 'tb-idioma = Idioma\r\n\r\n'), layout],
    ['sem linha vazia após o título', ptBR, (t) => t.replace('## Erros\r\n\r\n', '## Erros\r\n'), layout],
    ['mensagem em duas linhas', ptBR, (t) => t.replace('tb-tema = Tema claro/escuro', 'tb-tema =\r\n    Tema claro/escuro'), layout],
    ['variante padrão com recuo de quatro', ptBR, (t) => t.replace('   *[other] Converter', '    *[other] Converter'), layout],
    ['variante padrão antes da outra', ptBR, (t) => t.replace(/( {4}\[1\] .*\r\n)( {3}\*\[other\] .*\r\n)/, '$2$1'), layout],
    ['chave [one] no lugar de [1]', ptBR, (t) => t.replace('    [1] { $qtd } arquivo', '    [one] { $qtd } arquivo'), chaves('pt-BR')],
    ['árabe sem a variante [two]', ar, (t) => t.replace(/ {4}\[two\] ملفان .*\r\n/, ''), chaves('ar')],
    ['árabe com um placeable sem marcas', ar, (t) => t.replace(`${FSI}{ $nome }${PDI}`, '{ $nome }'), (t) => problemasDeIsolamento(t, 'ar')],
    ['árabe com só a FSI', ar, (t) => t.replace(`{ $versao }${PDI}`, '{ $versao }'), (t) => problemasDeIsolamento(t, 'ar')],
    ['árabe com a abertura do seletor marcada', ar, (t) => t.replace('rodape-arquivos = { $n ->', `rodape-arquivos = ${FSI}{ $n ->`), (t) => problemasDeIsolamento(t, 'ar')],
    ['marca fora do árabe', ptBR, (t) => t.replace('{ $versao }', `${FSI}{ $versao }${PDI}`), (t) => problemasDeIsolamento(t, 'pt-BR')],
  ];
  for (const [nome, original, estragar, verificar] of casos) {
    test(nome, () => {
      const estragado = estragar ? estragar(original) : original;
      if (estragar) assert.notEqual(estragado, original, 'the case did not change the text');
      assert.notDeepEqual(verificar(estragado), []);
    });
  }
});
