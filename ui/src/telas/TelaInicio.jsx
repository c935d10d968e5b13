// The home screen: what the program does, the four kinds of file as cards,
// files of any type, a whole folder, the warning when the audio and video
// tools are missing, three promises and the version. It keeps no state: the
// version and the tools flag come from the root component's `sobre` reply,
// and the two actions are carried out there.
import { FolderPlus, Plus, RefreshCw, ShieldCheck, TriangleAlert, WifiOff } from 'lucide-react';

import Icone from '../Icone.jsx';
import { traduz } from '../idioma.js';
import { CATEGORIAS } from './categorias.js';

// Never translated: the same in every language.
const EYEBROW = 'Brivel Zeviziz';

const PROMESSAS = [
  { id: 'prom-original', icone: RefreshCw },
  { id: 'prom-internet', icone: WifiOff },
  { id: 'prom-conferido', icone: ShieldCheck },
];

// Two equal columns, over the sheet's automatic ones.
const GRADE = { gridTemplateColumns: 'repeat(2, minmax(0, 1fr))' };
const EXEMPLOS = { marginBlockStart: 6, fontSize: 11, letterSpacing: '0.02em' };

function Cartao({ tipo, exemplos, icone, onAbrir }) {
  return (
    <button type="button" className="card serv" onClick={() => onAbrir(tipo)}>
      <span className="serv-ic">
        <Icone icone={icone} tamanho={18} />
      </span>
      <b>{traduz(`cat-${tipo}-nome`)}</b>
      <span className="small">{traduz(`cat-${tipo}-desc`)}</span>
      <span className="small muted" style={EXEMPLOS}>
        {exemplos}
      </span>
    </button>
  );
}

export default function TelaInicio({ versao, temFfmpeg = true, onAbrir, onPasta }) {
  return (
    <section className="screen active">
      <div className="scroll">
        <div className="wrap">
          <div className="welcome-glow" aria-hidden="true" />
          <p className="eyebrow">{EYEBROW}</p>
          <h1 className="h1">{traduz('ini-titulo')}</h1>
          <p className="lead">{traduz('ini-lead')}</p>

          <div className="servicos" style={GRADE}>
            {CATEGORIAS.map((categoria) => (
              <Cartao key={categoria.tipo} {...categoria} onAbrir={onAbrir} />
            ))}
          </div>

          <div className="acoes">
            <button type="button" className="btn btn-outline" onClick={() => onAbrir(null)}>
              <Icone icone={Plus} />
              {traduz('ini-qualquer-tipo')}
            </button>
            <button type="button" className="btn btn-ghost" onClick={() => onPasta()}>
              <Icone icone={FolderPlus} />
              {traduz('ini-pasta-inteira')}
            </button>
          </div>

          {temFfmpeg === false && (
            <div className="erro-box" role="alert">
              <Icone icone={TriangleAlert} />
              <span>{traduz('ini-sem-ffmpeg')}</span>
            </div>
          )}

          <div className="promises">
            {PROMESSAS.map(({ id, icone }) => (
              <div key={id} className="promise">
                <span className="pi">
                  <Icone icone={icone} />
                </span>
                <div>
                  <b>{traduz(`${id}-t`)}</b>
                  <span>{traduz(`${id}-d`)}</span>
                </div>
              </div>
            ))}
          </div>

          <p className="small muted">{versao != null && versao !== '' ? traduz('ini-versao', { versao }) : ''}</p>
        </div>
      </div>
    </section>
  );
}
