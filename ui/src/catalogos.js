// The eighteen catalogue texts, carried inside the script bundle as strings
// (byte for byte, CRLF line ends kept): per language, the screens' catalogue
// first, then the engine's. Only the page build reads this module; hand it to
// usar_catalogos of idioma.js before the first render.

import pt_br_telas from '../../locales/pt-BR/conversao-telas.ftl?raw';
import pt_br_motor from '../../locales/pt-BR/conversao.ftl?raw';
import pt_pt_telas from '../../locales/pt-PT/conversao-telas.ftl?raw';
import pt_pt_motor from '../../locales/pt-PT/conversao.ftl?raw';
import en_telas from '../../locales/en/conversao-telas.ftl?raw';
import en_motor from '../../locales/en/conversao.ftl?raw';
import es_telas from '../../locales/es/conversao-telas.ftl?raw';
import es_motor from '../../locales/es/conversao.ftl?raw';
import fr_telas from '../../locales/fr/conversao-telas.ftl?raw';
import fr_motor from '../../locales/fr/conversao.ftl?raw';
import de_telas from '../../locales/de/conversao-telas.ftl?raw';
import de_motor from '../../locales/de/conversao.ftl?raw';
import it_telas from '../../locales/it/conversao-telas.ftl?raw';
import it_motor from '../../locales/it/conversao.ftl?raw';
import ja_telas from '../../locales/ja/conversao-telas.ftl?raw';
import ja_motor from '../../locales/ja/conversao.ftl?raw';
import ar_telas from '../../locales/ar/conversao-telas.ftl?raw';
import ar_motor from '../../locales/ar/conversao.ftl?raw';

export const CATALOGOS_POR_IDIOMA = Object.freeze({
  'pt-BR': Object.freeze([pt_br_telas, pt_br_motor]),
  'pt-PT': Object.freeze([pt_pt_telas, pt_pt_motor]),
  en: Object.freeze([en_telas, en_motor]),
  es: Object.freeze([es_telas, es_motor]),
  fr: Object.freeze([fr_telas, fr_motor]),
  de: Object.freeze([de_telas, de_motor]),
  it: Object.freeze([it_telas, it_motor]),
  ja: Object.freeze([ja_telas, ja_motor]),
  ar: Object.freeze([ar_telas, ar_motor]),
});
