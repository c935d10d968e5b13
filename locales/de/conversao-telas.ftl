# Brivel Zeviziz: Texte der Oberfläche; die Sätze der Engine (Fehler, Zählungen wie 1.204 Zeilen) stehen in conversao.ftl

## Obere Leiste

tb-garantia = Das Original wird nie verändert · Ihre Dateien verlassen den Computer nicht
tb-idioma = Sprache
tb-tema = Helles/dunkles Design
tb-minimizar = Minimieren
tb-maximizar = Maximieren
fechar = Schließen

## Fehler

err-nao-existe = { $nome } wurde nicht gefunden. Wurde die Datei verschoben oder das Laufwerk getrennt?
err-leitura = { $nome } konnte nicht gelesen werden ({ $mensagem }).
err-leitura-sem-nome = Die Datei konnte nicht gelesen werden ({ $mensagem }).
err-gravacao = { $nome } konnte nicht gespeichert werden: { $mensagem }.
err-formato-desconhecido = Ein Format, das Brivel Zeviziz nicht kennt.
err-nao-converte = { $de } lässt sich nicht in { $para } umwandeln.
err-danificado = Lässt sich nicht öffnen ({ $mensagem }). Falls die Datei beschädigt ist, kann Brivel Repair helfen.
err-protegido = Die Datei hat ein Kennwort zum Öffnen. Öffnen Sie sie im ursprünglichen Programm, entfernen Sie das Kennwort und versuchen Sie es erneut.
err-sem-ffmpeg = Der Audio- und Videokonverter wurde nicht gefunden. Installieren Sie Brivel Zeviziz neu.
err-sem-audio = Dieses Video hat keinen Ton.
err-sem-video = Diese Datei hat kein Videobild.
err-conferencia = Es wurde nichts gespeichert: { $motivo }.
err-grande-demais = { $motivo }.
err-cancelado = Vor dem Ende abgebrochen. Nichts Halbfertiges wurde gespeichert.
err-nada-escolhido = Wählen Sie mindestens eine Datei aus.

## Dateitypen

cat-imagem-nome = Fotos und Bilder
cat-imagem-desc = HEIC vom iPhone, WebP von Websites und Screenshots werden zu JPG oder PNG, die sich überall öffnen lassen.
cat-audio-nome = Audio
cat-audio-desc = WhatsApp-Sprachnachrichten, Aufnahmen und Musik werden zu MP3, das auf jedem Gerät läuft.
cat-video-nome = Videos
cat-video-desc = Videos vom Handy, von der Kamera oder aus dem Internet werden zu MP4, oder nur der Ton zu MP3.
cat-planilha-nome = Tabellen
cat-planilha-desc = CSV mit kaputten Umlauten, verschwindende Nullen und alte Tabellen werden zu sauberem XLSX oder CSV.

## Zielformate

alvo-jpg = öffnet sich überall, kleiner
alvo-png = verlustfrei, mit Transparenz
alvo-webp = am kleinsten, für Websites
alvo-tiff = für Druck und Archiv
alvo-bmp = alte Programme
alvo-ico = Symbol bis 256 px
alvo-mp3 = läuft überall
alvo-m4a = AAC, für iPhone und Apple
alvo-wav = unkomprimiert, zum Bearbeiten
alvo-flac = verlustfrei, kleiner als WAV
alvo-mp4 = Video, das sich überall öffnen lässt
alvo-xlsx = aktuelles Excel
alvo-csv = getrennter Text, für andere Systeme

## Start

ini-titulo = Fotos, Audio, Videos und Tabellen umwandeln, ohne etwas an eine Website zu schicken
ini-lead = Das iPhone-Foto, das sich unter Windows nicht öffnet, die WhatsApp-Sprachnachricht, die im Auto nicht läuft, das Video, das der Fernseher nicht liest, die CSV mit seltsamen Umlauten. Alles wird hier umgewandelt, auf Ihrem Computer, und die Originaldatei bleibt, wie sie war.
ini-qualquer-tipo = Dateien beliebigen Typs auswählen
ini-pasta-inteira = Einen ganzen Ordner umwandeln
ini-sem-ffmpeg = Der Audio- und Videokonverter wurde in dieser Installation nicht gefunden. Normale Fotos und Tabellen funktionieren; für Audio, Video und HEIC installieren Sie Brivel Zeviziz neu.
prom-original-t = Das Original bleibt, wie es war
prom-original-d = Jedes Ergebnis ist eine neue Datei, und nichts Vorhandenes wird ersetzt.
prom-internet-t = Nichts geht ins Internet
prom-internet-d = Alles funktioniert ohne Internetverbindung: Keine Datei verlässt Ihren Computer.
prom-conferido-t = Vor dem Speichern geprüft
prom-conferido-d = Jede neue Datei wird erneut geöffnet und geprüft, bevor sie ihren endgültigen Namen erhält.
ini-versao = Version { $versao }
dlg-pasta-origem = Ordner mit den Dateien zum Umwandeln
dlg-pasta-arquivos = Ordner mit den Dateien
dlg-pasta-destino = Ordner für die umgewandelten Dateien
dlg-filtro-todos = Fotos, Audio, Videos und Tabellen
dlg-escolha = Dateien auswählen

## Umwandeln

res-abas = { $n } Blätter
falta-lendo = Dateien werden gelesen…
falta-nenhum = Wählen Sie Dateien aus, die Brivel Zeviziz kennt.
falta-sem-comum = Diese Dateien haben kein gemeinsames Format. Wandeln Sie immer nur einen Typ um.
falta-formato = Wählen Sie das Format.
conv-inicio = Start
conv-eyebrow = Umwandeln
conv-titulo-um = In { $formato } umwandeln
conv-titulo-varios = { $n ->
   *[other] { $qtd } Dateien in { $formato } umwandeln
}
conv-titulo-vazio = Was wandeln wir um?
conv-arquivos = Dateien
conv-pasta = Ordner
conv-mais = Weitere Dateien
conv-nao-entra = wird übersprungen
conv-tirar = Aus der Liste entfernen
conv-lendo = Wird gelesen…
conv-nenhum = Keine Dateien. Nutzen Sie die Schaltflächen oben.
conv-para = Umwandeln in
conv-onde = Speicherort
conv-mesma-pasta = Im Ordner des jeweiligen Originals, mit demselben Namen und der neuen Endung
conv-ao-lado = Neben den Originalen
conv-escolher-pasta = Ordner wählen…
conv-nome-2 = Gibt es schon eine Datei mit demselben Namen, wird die neue als „Name (2)“ gespeichert. Nichts wird ersetzt, und die neue Datei behält das Datum des Originals.
andamento = { $atual } von { $total } wird umgewandelt
feito-cancelado = Abgebrochen. { $feitos } von { $total } sind fertig.
feito-um = Fertig. Die neue Datei wurde geprüft und gespeichert.
feito-todos = Fertig. { $qtd } Dateien umgewandelt und geprüft.
feito-parcial = { $feitos } von { $total } umgewandelt. Unten sehen Sie, was nicht umgewandelt wurde.
feito-antes = (vorher { $tamanho })
feito-abrir = Öffnen
feito-mostrar = Anzeigen
feito-originais = Die Originaldateien sind genau so geblieben, wie sie waren.
rodape-arquivos = { $n ->
    [one] { $qtd } Datei · { $tamanho }
   *[other] { $qtd } Dateien · { $tamanho }
}
btn-cancelar = Abbrechen
btn-convertendo = Wird umgewandelt…
btn-converter-para = In { $formato } umwandeln
btn-converter = Umwandeln

## Optionen

op-como = Wie
op-qualidade = Qualität
op-q-alta = wie das Original
op-q-media = gut, kleinere Datei
op-q-baixa = deutlich kleinere Datei
op-tamanho = Größe
op-t-original = Original
op-t-original-d = dieselbe Größe
op-t-4k = Bis 4K
op-t-4k-d = 3840 px an der längsten Seite
op-t-2048 = Bis 2048 px
op-t-2048-d = gut für E-Mails
op-t-1280 = Bis 1280 px
op-t-1280-d = soziale Netzwerke und WhatsApp
op-dados = Fotodaten (Datum, Kamera, Standort)
op-d-manter = Alles behalten
op-d-manter-d = die Galerie bleibt sortiert
op-d-sem-loc = Standort entfernen
op-d-sem-loc-d = zum Weiterschicken
op-d-nenhum = Alles entfernen
op-d-nenhum-d = Foto ohne Daten
op-ico = Das Symbol wird höchstens 256 × 256 Pixel groß, die Proportionen bleiben erhalten.
op-fundo-branco = Wo das Bild transparent ist, bekommt das { $formato } einen weißen Hintergrund.
op-a-menor = Kleiner
op-a-menor-d = 128 kbit/s, gut für Sprache
op-a-normal = Normal
op-a-alta = Hoch
op-a-alta-d = { $taxa }, für Musik
op-wav = Unkomprimiertes WAV mit 16 Bit: gut zum Bearbeiten, aber groß.
op-flac = Verlustfreies FLAC: derselbe Klang, etwa halb so groß wie WAV.
op-v-original = Originalgröße
op-v-original-d = ist es schon H.264, wird nur der Container gewechselt
op-v-1080 = Bis Full HD
op-v-1080-d = 1920 px, für Fernseher und Computer
op-v-720 = Bis HD
op-v-720-d = 1280 px, für WhatsApp und E-Mail
op-mp4 = Das MP4 wird in H.264 mit AAC-Ton gespeichert und lässt sich auf Handys, Fernsehern, in Browsern und in WhatsApp öffnen.
op-sep-pv = Semikolon ( ; )
op-sep-pv-d = Excel auf Deutsch, Dezimalkomma
op-sep-v = Komma ( , )
op-sep-v-d = internationaler Standard, Dezimalpunkt
op-csv-nota = Wird in UTF-8 gespeichert, damit Excel Umlaute richtig anzeigt. Eine Tabelle mit mehreren Blättern ergibt eine CSV pro Blatt.
op-tudo-texto = Alles als Text (nichts wird zur Zahl)
op-de-csv = Zeichenkodierung und Trennzeichen werden automatisch erkannt. Zahlen werden zu Zahlen, aber Postleitzahlen, Telefonnummern, Kennnummern und Codes mit führenden Nullen bleiben, wie sie sind.
op-de-planilha = Alle Blätter werden übernommen. Formeln werden zum berechneten Wert.
