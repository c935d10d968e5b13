# Brivel Zeviziz: the conversion engine's phrases (errors, verification of the result and the detail of each result)
# The screens read this file too; the screens' own texts are in conversao-telas.ftl

## Errors
erro-nao-existe = not found: { $caminho }
erro-leitura = could not read { $caminho }: { $mensagem }
erro-gravacao = could not save { $caminho }: { $mensagem }
erro-formato-desconhecido = { $caminho }: a format Brivel Zeviziz does not know
erro-nao-converte = { $caminho }: { $de } cannot become { $para }
erro-danificado = { $caminho } does not open ({ $mensagem }); if the file is damaged, Brivel Repair can help
erro-protegido = { $caminho } has an opening password; open it in the original program, remove the password and try again
erro-sem-ffmpeg = the audio and video converter (FFmpeg) was not found; reinstall Brivel Zeviziz
erro-sem-audio = { $caminho } has no sound
erro-sem-video = { $caminho } has no video image
erro-conferencia = { $caminho }: the result failed verification ({ $motivo }); nothing was saved under the final name
erro-grande-demais = { $caminho }: { $motivo }
erro-cancelado = cancelled
erro-nada-escolhido = no file chosen
erro-nome-ocupado = the name was taken while saving; try again
erro-nao-e-imagem = { $formato } is not an image format
erro-nao-e-convertido = not a converted file: { $caminho }

## Why a file does not open
danif-sem-faixas = no sound or picture that can be read
danif-formato-nao-reconhecido = format not recognized
danif-nao-abriu = did not open
danif-conversor-parou = the converter stopped with an error

## Verification of the result (the reason, when it fails)
conf-vazio = the generated file was empty
conf-imagem-nao-abre = the new image does not open: { $erro }
conf-dimensoes = { $tem } instead of { $esperado }
conf-midia-nao-abre = the new file does not open ({ $erro })
conf-sem-som = the new file has no sound
conf-nao-h264 = the new video is not H.264
conf-duracao = it came out { $tem } long instead of { $esperado }
conf-planilha-nao-abre = the new spreadsheet does not open: { $erro }
conf-abas = { $tem } sheets instead of { $esperado }
conf-linhas-aba = sheet "{ $aba }" came out with { $tem } rows instead of { $esperado }
conf-linhas = { $tem } rows instead of { $esperado }

## Spreadsheet too large for XLSX
grande-linhas = sheet "{ $aba }" has { $qtd } rows, and Excel accepts up to { $max }
grande-colunas = sheet "{ $aba }" has { $qtd } columns, and Excel accepts up to { $max }
grande-celula = the cell in row { $linha } has more text than Excel accepts ({ $max } characters)

## Detail of each result
linhas = { $n ->
    [one] { $qtd } row
   *[other] { $qtd } rows
}
linhas-em-abas = { $n ->
    [one] { $qtd } row in { $abas } sheets
   *[other] { $qtd } rows in { $abas } sheets
}
lido-como = read as { $leitura }
leitura-csv = { $codificacao }, separated by { $separador }
sep-ponto-e-virgula = semicolons
sep-virgula = commas
sep-tabulacao = tabs
sep-barra = vertical bars
tamanho-bytes = { $n ->
    [one] { $qtd } byte
   *[other] { $qtd } bytes
}
tipo-planilha = spreadsheet

## Names (no direction marks: they go into file and sheet names)
nome-arquivo = file
nome-aba-padrao = Sheet
