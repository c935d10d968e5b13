// The root of the screens: the title bar over the stage, which shows the home
// screen or the conversion screen. It holds the theme, the language, the
// reply of `sobre` and which screen is current.
import { useEffect, useState } from 'react';

import BarraDeCima from './BarraDeCima.jsx';
import { escolher_arquivos, escolher_pasta } from './dialogos.js';
import { aplica_idioma, idioma_inicial, traduz, trocar_idioma } from './idioma.js';
import { enviar_idioma, pedir_listagem, pedir_sobre } from './ponte.js';
import { e_escuro, gravar_tema, ler_tema } from './tema.js';
import TelaConverter from './telas/TelaConverter.jsx';
import TelaInicio from './telas/TelaInicio.jsx';

function idioma_da_partida() {
  const codigo = idioma_inicial();
  aplica_idioma(codigo, false);
  return codigo;
}

export default function Aplicativo() {
  const [tema, setTema] = useState(ler_tema);
  const [sobre, setSobre] = useState(null);
  const [tela_atual, setTelaAtual] = useState(null);
  const [idioma, setIdioma] = useState(idioma_da_partida);
  const modo_escuro = e_escuro(tema);

  // The engine's texts follow the screens' language, at start and on every change.
  useEffect(() => {
    enviar_idioma(idioma).catch(() => {});
  }, [idioma]);

  useEffect(() => {
    pedir_sobre().then(setSobre, () => {});
  }, []);

  useEffect(() => {
    const raiz = document.documentElement.classList;
    raiz.toggle('dark', modo_escuro);
    raiz.toggle('light', !modo_escuro);
    if (tema !== null) gravar_tema(tema);
  }, [tema, modo_escuro]);

  const abrir = async (tipo) => {
    const caminhos = await escolher_arquivos(tipo);
    if (caminhos.length > 0) setTelaAtual({ tipo, caminhos });
  };

  const abrir_pasta = async () => {
    const pasta = await escolher_pasta(traduz('dlg-pasta-origem'));
    if (pasta === null) return;
    const caminhos = await pedir_listagem(pasta);
    if (caminhos.length > 0) setTelaAtual({ tipo: null, caminhos });
  };

  const tem_ffmpeg = sobre?.tem_ffmpeg ?? true;
  return (
    <div className="app">
      <BarraDeCima
        idioma={idioma}
        onIdioma={(codigo) => trocar_idioma(codigo, setIdioma)}
        escuro={modo_escuro}
        onTema={() => setTema(modo_escuro ? 'claro' : 'escuro')}
      />
      <main className="stage" key={idioma}>
        {tela_atual ? (
          <TelaConverter
            key={tela_atual.caminhos.join('|')}
            inicial={tela_atual.caminhos}
            tipo={tela_atual.tipo}
            temFfmpeg={tem_ffmpeg}
            onVoltar={() => setTelaAtual(null)}
          />
        ) : (
          <TelaInicio
            versao={sobre?.versao}
            temFfmpeg={tem_ffmpeg}
            onAbrir={(tipo) => abrir(tipo).catch((erro) => console.error('file dialog failed:', erro))}
            onPasta={() => abrir_pasta().catch((erro) => console.error('whole-folder choice failed:', erro))}
          />
        )}
      </main>
    </div>
  );
}
