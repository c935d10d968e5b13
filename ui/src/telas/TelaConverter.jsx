// The conversion screen: the picked files analysed and listed, the targets
// they all share, the options of the chosen target, where the results go, and
// the footer that says why converting is not possible yet or what will be
// converted. The run itself (progress, results, cancel) comes from the run's
// hook and cards; this screen builds the request and places them.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ArrowLeft, FolderOpen, FolderPlus, Plus, ShieldCheck, TriangleAlert, X } from 'lucide-react';

import Icone from '../Icone.jsx';
import { escolher_arquivos, escolher_pasta } from '../dialogos.js';
import { traduz } from '../idioma.js';
import { chamar_comando, pedir_listagem } from '../ponte.js';
import {
  NOMES_FORMATO,
  alvo_atual as calcular_alvo_atual,
  alvo_com_padrao,
  alvos_comuns as calcular_alvos_comuns,
  caminhos_novos,
  categoria_da_tela,
  colunas_dos_alvos,
  de_tabela_texto,
  falta_ffmpeg as calcular_falta_ffmpeg,
  juntar_resposta,
  legiveis_da_lista,
  motivo_bloqueio as calcular_motivo,
  nome_do_arquivo,
  resumo_arquivo,
  texto_do_rodape,
  titulo_da_tela,
} from './arquivos.js';
import CartaoOpcoes, { GradeEscolhas } from './CartaoOpcoes.jsx';
import { icone_da_categoria } from './categorias.js';
import { BotaoCancelar, BotaoConverter, CaixaRejeicao, CartaoAndamento, CartaoResultado } from './Execucao.jsx';
import { mensagem_erro, normaliza_erro, useExecucao } from './execucao.js';
import { OPCOES_PADRAO } from './opcoes.js';

// The request's options: all seven fields, in their order.
function opcoes_do_pedido(op) {
  return {
    qualidade: op.qualidade,
    lado_maximo: op.lado_maximo,
    metadados: op.metadados,
    qualidade_audio: op.qualidade_audio,
    tamanho_video: op.tamanho_video,
    separador: op.separador,
    tudo_texto: op.tudo_texto,
  };
}

// The destination text takes the free width of its row and ends in an ellipsis.
const UMA_LINHA = { flex: '1 1 0', minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' };

const rolagem_suave = () => !globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches;

function LinhaArquivo({ item, travado, onTirar }) {
  const { arquivo, erro } = item;
  const linha = arquivo ? resumo_arquivo(arquivo) : erro ? mensagem_erro(erro) : '';
  const tirar = traduz('conv-tirar');
  return (
    <li className="item">
      <span className="item-ic">
        <Icone icone={icone_da_categoria(arquivo?.tipo ?? null)} />
      </span>
      <div className="item-t">
        <b>
          <bdi>{nome_do_arquivo(item.caminho)}</bdi>
        </b>
        <span>{linha}</span>
      </div>
      {!arquivo && <span className="chip danger">{traduz('conv-nao-entra')}</span>}
      <button
        type="button"
        className="tb-btn"
        aria-label={tirar}
        title={tirar}
        disabled={travado}
        onClick={() => onTirar(item.caminho)}
      >
        <Icone icone={X} tamanho={14} />
      </button>
    </li>
  );
}

function CartaoArquivos({ lista, lendo, travado, onPasta, onMais, onTirar }) {
  return (
    <div className="card bloco" style={{ marginTop: 20 }}>
      <div className="acoes">
        <b>{traduz('conv-arquivos')}</b>
        <button type="button" className="btn btn-ghost fim" disabled={travado} onClick={onPasta}>
          <Icone icone={FolderPlus} />
          {traduz('conv-pasta')}
        </button>
        <button type="button" className="btn btn-outline" disabled={travado} onClick={onMais}>
          <Icone icone={Plus} />
          {traduz('conv-mais')}
        </button>
      </div>
      {lista.length > 0 ? (
        <ul className="itens" style={{ maxHeight: 280, overflowY: 'auto' }}>
          {lista.map((item) => (
            <LinhaArquivo key={item.caminho} item={item} travado={travado} onTirar={onTirar} />
          ))}
        </ul>
      ) : (
        <p className="muted small">{traduz(lendo ? 'conv-lendo' : 'conv-nenhum')}</p>
      )}
    </div>
  );
}

function CartaoAlvos({ comuns, atual, onMuda }) {
  const opcoes = comuns.map((alvo) => [alvo, NOMES_FORMATO[alvo], traduz(`alvo-${alvo}`)]);
  return (
    <div className="card bloco" style={{ marginTop: 16 }}>
      <b>{traduz('conv-para')}</b>
      <GradeEscolhas
        valor={atual ?? comuns[0]}
        opcoes={opcoes}
        colunas={colunas_dos_alvos(comuns.length)}
        onMuda={onMuda}
      />
    </div>
  );
}

function CartaoDestino({ pasta, travado, onAoLado, onEscolher }) {
  return (
    <div className="card bloco" style={{ marginTop: 16 }}>
      <b>{traduz('conv-onde')}</b>
      <div className="acoes">
        <span className="small" style={UMA_LINHA}>
          {pasta === null ? traduz('conv-mesma-pasta') : <bdi>{pasta}</bdi>}
        </span>
        {pasta !== null && (
          <button type="button" className="btn btn-ghost" onClick={onAoLado}>
            {traduz('conv-ao-lado')}
          </button>
        )}
        <button type="button" className="btn btn-outline" disabled={travado} onClick={onEscolher}>
          <Icone icone={FolderOpen} />
          {traduz('conv-escolher-pasta')}
        </button>
      </div>
      <p className="muted small">{traduz('conv-nome-2')}</p>
    </div>
  );
}

function CaixaErro({ texto }) {
  return (
    <div className="erro-box" role="alert">
      <Icone icone={TriangleAlert} />
      <span>{texto}</span>
    </div>
  );
}

export default function TelaConverter({ inicial, tipo = null, temFfmpeg = true, onVoltar }) {
  const [lista, setLista] = useState([]);
  const [lendo, setLendo] = useState(true);
  const [alvo_escolhido, setAlvoEscolhido] = useState(null);
  const [opcoes_escolhidas, setOpcoesEscolhidas] = useState(() => ({ ...OPCOES_PADRAO }));
  const [pasta_destino, setPastaDestino] = useState(null);
  // The error record of the newest addition whose `analisar` was rejected.
  const [erro_da_leitura, setErroDaLeitura] = useState(null);

  const execucao = useExecucao();

  // Mirrors for the asynchronous handlers, which must see the current values.
  const lista_atual = useRef(lista);
  lista_atual.current = lista;
  const limpar_execucao = useRef(execucao.limpar);
  limpar_execucao.current = execucao.limpar;
  // Number of the newest addition; only its reply settles the reading state.
  const ultima_leitura = useRef(0);
  const leu_inicial = useRef(false);
  const fim = useRef(null);

  const legiveis = legiveis_da_lista(lista);
  const comuns = calcular_alvos_comuns(legiveis);
  const atual = calcular_alvo_atual(alvo_escolhido, comuns);
  const motivo = calcular_motivo({ lendo, legiveis, comuns, atual });
  const falta_ffmpeg = calcular_falta_ffmpeg(temFfmpeg, legiveis);
  const convertendo = execucao.fase === 'rodando';

  const adicionar_caminhos = async (caminhos) => {
    const novos = caminhos_novos(lista_atual.current, caminhos);
    if (novos.length === 0) return;
    ultima_leitura.current += 1;
    const numero = ultima_leitura.current;
    setLendo(true);
    setErroDaLeitura(null);
    // The result card and the run's error box of an earlier run go away.
    limpar_execucao.current();
    try {
      const resposta = await chamar_comando('analisar', { caminhos: novos });
      if (!Array.isArray(resposta)) throw new TypeError('analisar answered without a list');
      setLista((anterior) => juntar_resposta(anterior, resposta, numero));
      if (numero === ultima_leitura.current) setLendo(false);
    } catch (erro) {
      console.error('analisar', erro);
      if (numero === ultima_leitura.current) {
        setLendo(false);
        setErroDaLeitura(normaliza_erro(erro));
      }
    }
  };

  // The picked paths, analysed once per screen.
  useEffect(() => {
    if (leu_inicial.current) return;
    leu_inicial.current = true;
    if (caminhos_novos([], inicial ?? []).length === 0) setLendo(false);
    else adicionar_caminhos(inicial);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The default target: the first common one whenever the choice is not common.
  const padrao = alvo_com_padrao(alvo_escolhido, comuns);
  useLayoutEffect(() => {
    if (padrao !== alvo_escolhido) setAlvoEscolhido(padrao);
  }, [padrao, alvo_escolhido]);

  // A new result or run error comes into sight.
  useEffect(() => {
    if (execucao.relatorio == null && execucao.rejeicao == null) return;
    fim.current?.scrollIntoView({ behavior: rolagem_suave() ? 'smooth' : 'auto', block: 'end' });
  }, [execucao.relatorio, execucao.rejeicao]);

  const com_registro = (nome, acao) => async () => {
    try {
      await acao();
    } catch (erro) {
      console.error(nome, erro);
    }
  };

  const mais_arquivos = com_registro('conv-mais', async () => {
    const caminhos = await escolher_arquivos(tipo);
    await adicionar_caminhos(caminhos);
  });

  const pasta_inteira = com_registro('conv-pasta', async () => {
    const pasta = await escolher_pasta(traduz('dlg-pasta-arquivos'));
    if (pasta === null) return;
    const caminhos = await pedir_listagem(pasta);
    if (!Array.isArray(caminhos)) throw new TypeError('listar_pasta answered without a list');
    await adicionar_caminhos(caminhos);
  });

  const escolher_destino = com_registro('conv-escolher-pasta', async () => {
    const pasta = await escolher_pasta(traduz('dlg-pasta-destino'));
    if (pasta !== null) setPastaDestino(pasta);
  });

  const tirar = (caminho) => setLista((anterior) => anterior.filter((item) => item.caminho !== caminho));

  const mudar_opcoes = (parcial) => setOpcoesEscolhidas((anterior) => ({ ...anterior, ...parcial }));

  const iniciar_conversao = () => {
    if (atual == null) return;
    const pedido = {
      arquivos: legiveis.map((a) => a.caminho),
      alvo: atual,
      opcoes: opcoes_do_pedido(opcoes_escolhidas),
      pasta: pasta_destino,
    };
    execucao.executar(pedido, { alvo: atual, total: legiveis.length });
  };

  const categoria = categoria_da_tela(tipo, atual, legiveis);
  const [id_titulo, args_titulo] = titulo_da_tela(atual, legiveis);
  const bloqueado = motivo !== null || falta_ffmpeg || convertendo || execucao.ocupado;

  return (
    <section className="screen active">
      <div className="scroll">
        <div className="wrap">
          <button type="button" className="link" disabled={convertendo} onClick={onVoltar}>
            <Icone icone={ArrowLeft} tamanho={14} classe="flip" />
            {traduz('conv-inicio')}
          </button>
          <p className="eyebrow" style={{ marginTop: 18 }}>
            {categoria !== null && <Icone icone={icone_da_categoria(categoria)} tamanho={14} />}
            {traduz(categoria !== null ? `cat-${categoria}-nome` : 'conv-eyebrow')}
          </p>
          <h1 className="h1">{traduz(id_titulo, args_titulo)}</h1>

          <CartaoArquivos
            lista={lista}
            lendo={lendo}
            travado={convertendo}
            onPasta={pasta_inteira}
            onMais={mais_arquivos}
            onTirar={tirar}
          />

          {comuns.length > 0 && <CartaoAlvos comuns={comuns} atual={atual} onMuda={setAlvoEscolhido} />}

          {atual !== null && (
            <CartaoOpcoes
              alvo={atual}
              op={opcoes_escolhidas}
              mudar={mudar_opcoes}
              deCsv={de_tabela_texto(legiveis)}
            />
          )}

          {legiveis.length > 0 && (
            <CartaoDestino
              pasta={pasta_destino}
              travado={convertendo}
              onAoLado={() => setPastaDestino(null)}
              onEscolher={escolher_destino}
            />
          )}

          {erro_da_leitura !== null && <CaixaErro texto={mensagem_erro(erro_da_leitura)} />}
          {falta_ffmpeg && <CaixaErro texto={mensagem_erro({ erro: 'sem_ffmpeg' })} />}
          <CaixaRejeicao execucao={execucao} />
          <CartaoAndamento execucao={execucao} />
          <CartaoResultado execucao={execucao} />
          <div ref={fim} />
        </div>
      </div>

      <footer className="foot">
        <p className="foot-note">
          <Icone icone={ShieldCheck} tamanho={14} />
          <span>{motivo !== null ? traduz(motivo) : texto_do_rodape(legiveis)}</span>
        </p>
        <div className="end">
          <BotaoCancelar execucao={execucao} />
          <BotaoConverter execucao={execucao} alvo={atual} desabilitado={bloqueado} onClick={iniciar_conversao} />
        </div>
      </footer>
    </section>
  );
}
