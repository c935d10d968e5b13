# Brivel Zeviziz: frases del motor de conversión (errores, verificación del resultado y el detalle de cada resultado)
# Las pantallas también leen este archivo; los textos propios de las pantallas están en conversao-telas.ftl

## Errores
erro-nao-existe = no se encuentra: { $caminho }
erro-leitura = no se pudo leer { $caminho }: { $mensagem }
erro-gravacao = no se pudo guardar { $caminho }: { $mensagem }
erro-formato-desconhecido = { $caminho }: un formato que Brivel Zeviziz no conoce
erro-nao-converte = { $caminho }: { $de } no se puede convertir en { $para }
erro-danificado = { $caminho } no se abre ({ $mensagem }); si el archivo está dañado, Brivel Repair puede ayudar
erro-protegido = { $caminho } tiene contraseña de apertura; ábralo en el programa de origen, quite la contraseña y vuelva a intentarlo
erro-sem-ffmpeg = no se encontró el conversor de audio y vídeo (FFmpeg); reinstale Brivel Zeviziz
erro-sem-audio = { $caminho } no tiene sonido
erro-sem-video = { $caminho } no tiene imagen de vídeo
erro-conferencia = { $caminho }: el resultado no superó la verificación ({ $motivo }); no se guardó nada con el nombre final
erro-grande-demais = { $caminho }: { $motivo }
erro-cancelado = cancelado
erro-nada-escolhido = no se eligió ningún archivo
erro-nome-ocupado = el nombre se ocupó mientras se guardaba; vuelva a intentarlo
erro-nao-e-imagem = { $formato } no es un formato de imagen
erro-nao-e-convertido = no es un archivo convertido: { $caminho }

## Por qué no se abre un archivo
danif-sem-faixas = no hay sonido ni imagen que se puedan leer
danif-formato-nao-reconhecido = formato no reconocido
danif-nao-abriu = no se abrió
danif-conversor-parou = el conversor se detuvo con un error

## Verificación del resultado (el motivo, cuando no la supera)
conf-vazio = el archivo generado quedó vacío
conf-imagem-nao-abre = la imagen nueva no se abre: { $erro }
conf-dimensoes = { $tem } en lugar de { $esperado }
conf-midia-nao-abre = el archivo nuevo no se abre ({ $erro })
conf-sem-som = el archivo nuevo quedó sin sonido
conf-nao-h264 = el vídeo nuevo no quedó en H.264
conf-duracao = dura { $tem } en lugar de { $esperado }
conf-planilha-nao-abre = la hoja de cálculo nueva no se abre: { $erro }
conf-abas = { $tem } hojas en lugar de { $esperado }
conf-linhas-aba = la hoja "{ $aba }" quedó con { $tem } filas en lugar de { $esperado }
conf-linhas = { $tem } filas en lugar de { $esperado }

## Hoja de cálculo demasiado grande para XLSX
grande-linhas = la hoja "{ $aba }" tiene { $qtd } filas, y Excel admite hasta { $max }
grande-colunas = la hoja "{ $aba }" tiene { $qtd } columnas, y Excel admite hasta { $max }
grande-celula = la celda de la fila { $linha } tiene más texto del que admite Excel ({ $max } caracteres)

## Detalle de cada resultado
linhas = { $n ->
    [one] { $qtd } fila
   *[other] { $qtd } filas
}
linhas-em-abas = { $n ->
    [one] { $qtd } fila en { $abas } hojas
   *[other] { $qtd } filas en { $abas } hojas
}
lido-como = leído como { $leitura }
leitura-csv = { $codificacao }, separado por { $separador }
sep-ponto-e-virgula = punto y coma
sep-virgula = comas
sep-tabulacao = tabulaciones
sep-barra = barras verticales
tamanho-bytes = { $n ->
    [one] { $qtd } byte
   *[other] { $qtd } bytes
}
tipo-planilha = hoja de cálculo

## Nombres (sin marcas de dirección: van a nombres de archivo y de hoja)
nome-arquivo = archivo
nome-aba-padrao = Hoja
