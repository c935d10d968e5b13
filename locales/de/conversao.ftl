# Brivel Zeviziz: Sätze der Konvertierungs-Engine (Fehler, Prüfung des Ergebnisses und die Einzelheiten jedes Ergebnisses)
# Die Ansichten der Oberfläche lesen diese Datei ebenfalls; ihre eigenen Texte stehen in conversao-telas.ftl

## Fehler
erro-nao-existe = nicht gefunden: { $caminho }
erro-leitura = { $caminho } konnte nicht gelesen werden: { $mensagem }
erro-gravacao = { $caminho } konnte nicht gespeichert werden: { $mensagem }
erro-formato-desconhecido = { $caminho }: ein Format, das Brivel Zeviziz nicht kennt
erro-nao-converte = { $caminho }: { $de } lässt sich nicht in { $para } umwandeln
erro-danificado = { $caminho } lässt sich nicht öffnen ({ $mensagem }); falls die Datei beschädigt ist, kann Brivel Repair helfen
erro-protegido = { $caminho } hat ein Kennwort zum Öffnen; öffnen Sie die Datei im ursprünglichen Programm, entfernen Sie das Kennwort und versuchen Sie es erneut
erro-sem-ffmpeg = der Audio- und Videokonverter (FFmpeg) wurde nicht gefunden; installieren Sie Brivel Zeviziz neu
erro-sem-audio = { $caminho } hat keinen Ton
erro-sem-video = { $caminho } hat kein Videobild
erro-conferencia = { $caminho }: das Ergebnis hat die Prüfung nicht bestanden ({ $motivo }); unter dem endgültigen Namen wurde nichts gespeichert
erro-grande-demais = { $caminho }: { $motivo }
erro-cancelado = abgebrochen
erro-nada-escolhido = keine Datei ausgewählt
erro-nome-ocupado = der Name wurde während des Speicherns vergeben; versuchen Sie es erneut
erro-nao-e-imagem = { $formato } ist kein Bildformat
erro-nao-e-convertido = keine konvertierte Datei: { $caminho }

## Warum sich eine Datei nicht öffnen lässt
danif-sem-faixas = weder lesbarer Ton noch lesbares Bild
danif-formato-nao-reconhecido = Format nicht erkannt
danif-nao-abriu = ließ sich nicht öffnen
danif-conversor-parou = der Konverter wurde mit einem Fehler beendet

## Prüfung des Ergebnisses (der Grund, wenn sie fehlschlägt)
conf-vazio = die erzeugte Datei ist leer
conf-imagem-nao-abre = das neue Bild lässt sich nicht öffnen: { $erro }
conf-dimensoes = { $tem } statt { $esperado }
conf-midia-nao-abre = die neue Datei lässt sich nicht öffnen ({ $erro })
conf-sem-som = die neue Datei hat keinen Ton
conf-nao-h264 = das neue Video ist nicht in H.264
conf-duracao = die Dauer beträgt { $tem } statt { $esperado }
conf-planilha-nao-abre = die neue Tabelle lässt sich nicht öffnen: { $erro }
conf-abas = { $tem } Blätter statt { $esperado }
conf-linhas-aba = das Blatt „{ $aba }“ hat { $tem } Zeilen statt { $esperado }
conf-linhas = { $tem } Zeilen statt { $esperado }

## Tabelle zu groß für XLSX
grande-linhas = das Blatt „{ $aba }“ hat { $qtd } Zeilen, und Excel erlaubt höchstens { $max }
grande-colunas = das Blatt „{ $aba }“ hat { $qtd } Spalten, und Excel erlaubt höchstens { $max }
grande-celula = die Zelle in Zeile { $linha } enthält mehr Text, als Excel zulässt ({ $max } Zeichen)

## Einzelheiten jedes Ergebnisses
linhas = { $n ->
    [one] { $qtd } Zeile
   *[other] { $qtd } Zeilen
}
linhas-em-abas = { $n ->
    [one] { $qtd } Zeile in { $abas } Blättern
   *[other] { $qtd } Zeilen in { $abas } Blättern
}
lido-como = gelesen als { $leitura }
leitura-csv = { $codificacao }, getrennt durch { $separador }
sep-ponto-e-virgula = Semikolons
sep-virgula = Kommas
sep-tabulacao = Tabulatoren
sep-barra = senkrechte Striche
tamanho-bytes = { $n ->
    [one] { $qtd } Byte
   *[other] { $qtd } Bytes
}
tipo-planilha = Tabelle

## Namen (ohne Richtungszeichen: sie werden zu Datei- und Blattnamen)
nome-arquivo = Datei
nome-aba-padrao = Tabelle
