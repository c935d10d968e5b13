// What the conversion screen shows of a run: the main button and
// the cancel button of the footer, the run's error box, the progress card and
// the result card. Each takes `execucao`, the value of useExecucao().
import { ArrowRight, Eye, FolderOpen, Loader, TriangleAlert, X } from 'lucide-react';

import Icone from '../Icone.jsx';
import { traduz } from '../idioma.js';
import { icone_da_categoria } from './categorias.js';
import {
  abrir_resultado,
  linhas_do_resultado,
  mensagem_erro,
  mostrar_resultado,
  nome_do_alvo,
  numeros_do_andamento,
  texto_do_andamento,
  texto_do_titulo,
} from './execucao.js';

// The footer's main button. Disabled for the screen's own reasons and while
// any conversion of the page is under way; it then shows the turning spinner.
export function BotaoConverter({ execucao, alvo, desabilitado = false, onClick }) {
  const ocupado = execucao.ocupado || execucao.fase === 'rodando';
  const formato = nome_do_alvo(alvo);
  return (
    <button type="button" className="btn btn-primary btn-lg" disabled={desabilitado || ocupado} onClick={onClick}>
      {ocupado ? (
        <>
          <Icone icone={Loader} classe="spin" />
          {traduz('btn-convertendo')}
        </>
      ) : (
        <>
          {formato === null ? traduz('btn-converter') : traduz('btn-converter-para', { formato })}
          <Icone icone={ArrowRight} classe="flip" />
        </>
      )}
    </button>
  );
}

// Asks the back-end to stop; the screen keeps showing the run until the reply.
// It is there while a conversion of the page is under way.
export function BotaoCancelar({ execucao }) {
  if (!execucao.ocupado && execucao.fase !== 'rodando') return null;
  return (
    <button type="button" className="btn btn-ghost" onClick={() => execucao.cancelar()}>
      <Icone icone={X} />
      {traduz('btn-cancelar')}
    </button>
  );
}

// Why the last `converter` call was refused as a whole.
export function CaixaRejeicao({ execucao }) {
  if (execucao.rejeicao == null) return null;
  const texto = mensagem_erro(execucao.rejeicao);
  return (
    <div className="erro-box" role="alert">
      <Icone icone={TriangleAlert} />
      <span>{texto}</span>
    </div>
  );
}

// Where the running call is: the file of the file count, the overall percent,
// the current file and how far it is.
export function CartaoAndamento({ execucao }) {
  if (execucao.fase !== 'rodando' || execucao.progresso == null) return null;
  const n = numeros_do_andamento(execucao.progresso);
  const titulo = texto_do_andamento(execucao.progresso);
  return (
    <div className="card bloco andamento">
      <div className="acoes">
        <b>{titulo}</b>
        <span className="small fim num">{`${n.geral}%`}</span>
      </div>
      <div className="bar" role="progressbar" aria-label={titulo} aria-valuemin={0} aria-valuemax={100} aria-valuenow={n.largura_geral}>
        <i style={{ inlineSize: `${n.largura_geral}%` }} />
      </div>
      <div className="small muted atual" title={n.arquivo}>
        <bdi>{n.arquivo}</bdi>
      </div>
      <div className="bar fina" role="progressbar" aria-label={n.arquivo} aria-valuemin={0} aria-valuemax={100} aria-valuenow={n.largura_arquivo}>
        <i style={{ inlineSize: `${n.largura_arquivo}%` }} />
      </div>
    </div>
  );
}

function LinhaDeErro({ linha }) {
  const texto = mensagem_erro(linha.erro);
  return (
    <li className="item">
      <span className="item-ic danger">
        <Icone icone={TriangleAlert} />
      </span>
      <div className="item-t">
        <b title={linha.caminho}>
          <bdi>{linha.nome}</bdi>
        </b>
        <span title={texto}>{texto}</span>
      </div>
    </li>
  );
}

function LinhaDeSaida({ linha }) {
  return (
    <li className="item">
      <span className="item-ic">
        <Icone icone={icone_da_categoria(linha.categoria)} />
      </span>
      <div className="item-t">
        <b title={linha.caminho}>
          <bdi>{linha.nome}</bdi>
        </b>
        <span>{linha.detalhe}</span>
      </div>
      <button type="button" className="btn btn-ghost" onClick={() => abrir_resultado(linha.caminho)}>
        <Icone icone={Eye} />
        {traduz('feito-abrir')}
      </button>
      <button type="button" className="btn btn-ghost" onClick={() => mostrar_resultado(linha.caminho)}>
        <Icone icone={FolderOpen} />
        {traduz('feito-mostrar')}
      </button>
    </li>
  );
}

// What the last finished call did: a title, one row per result or failure in
// report order, and the note that the originals are untouched. The target and
// the file count are those of the run, taken when it started.
export function CartaoResultado({ execucao }) {
  const { relatorio, info } = execucao;
  if (relatorio == null) return null;
  const linhas = linhas_do_resultado(relatorio, info?.alvo ?? null);
  return (
    <div className="card bloco feito">
      <h2 className="feito-t">{texto_do_titulo(relatorio, info?.total ?? 0)}</h2>
      {linhas.length > 0 && (
        <ul className="itens">
          {linhas.map((linha) =>
            linha.tipo === 'erro' ? <LinhaDeErro key={linha.chave} linha={linha} /> : <LinhaDeSaida key={linha.chave} linha={linha} />,
          )}
        </ul>
      )}
      <p className="muted small">{traduz('feito-originais')}</p>
    </div>
  );
}
