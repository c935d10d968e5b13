# Brivel Zeviziz: frases do motor de conversão (erros, conferência do resultado e o detalhe de cada resultado)
# As telas também leem este arquivo; os textos próprios das telas ficam em conversao-telas.ftl

## Erros
erro-nao-existe = não encontrado: { $caminho }
erro-leitura = não foi possível ler { $caminho }: { $mensagem }
erro-gravacao = não foi possível gravar { $caminho }: { $mensagem }
erro-formato-desconhecido = { $caminho }: formato que o Brivel Zeviziz não conhece
erro-nao-converte = { $caminho }: { $de } não vira { $para }
erro-danificado = { $caminho } não abre ({ $mensagem }); se o arquivo estiver danificado, o Brivel Repair pode ajudar
erro-protegido = { $caminho } tem senha de abrir; abra no programa de origem, tire a senha e tente de novo
erro-sem-ffmpeg = o conversor de áudio e vídeo (FFmpeg) não foi encontrado; reinstale o Brivel Zeviziz
erro-sem-audio = { $caminho } não tem som
erro-sem-video = { $caminho } não tem imagem de vídeo
erro-conferencia = { $caminho }: o resultado não passou na conferência ({ $motivo }); nada foi gravado com o nome final
erro-grande-demais = { $caminho }: { $motivo }
erro-cancelado = cancelado
erro-nada-escolhido = nenhum arquivo escolhido
erro-nome-ocupado = o nome foi ocupado durante a gravação; tente de novo
erro-nao-e-imagem = { $formato } não é formato de imagem
erro-nao-e-convertido = não é um arquivo convertido: { $caminho }

## Por que um arquivo não abre
danif-sem-faixas = sem som nem imagem que dê para ler
danif-formato-nao-reconhecido = formato não reconhecido
danif-nao-abriu = não abriu
danif-conversor-parou = o conversor parou com erro

## Conferência do resultado (o motivo, quando não passa)
conf-vazio = o arquivo gerado ficou vazio
conf-imagem-nao-abre = a imagem nova não abre: { $erro }
conf-dimensoes = { $tem } em vez de { $esperado }
conf-midia-nao-abre = o arquivo novo não abre ({ $erro })
conf-sem-som = o arquivo novo ficou sem som
conf-nao-h264 = o vídeo novo não ficou em H.264
conf-duracao = ficou com { $tem } em vez de { $esperado }
conf-planilha-nao-abre = a planilha nova não abre: { $erro }
conf-abas = { $tem } abas em vez de { $esperado }
conf-linhas-aba = a aba "{ $aba }" ficou com { $tem } linhas em vez de { $esperado }
conf-linhas = { $tem } linhas em vez de { $esperado }

## Planilha grande demais para o XLSX
grande-linhas = a aba "{ $aba }" tem { $qtd } linhas, e o Excel aceita até { $max }
grande-colunas = a aba "{ $aba }" tem { $qtd } colunas, e o Excel aceita até { $max }
grande-celula = a célula da linha { $linha } tem texto maior do que o Excel aceita ({ $max } caracteres)

## Detalhe de cada resultado
linhas = { $n ->
    [1] { $qtd } linha
   *[other] { $qtd } linhas
}
linhas-em-abas = { $n ->
    [1] { $qtd } linha em { $abas } abas
   *[other] { $qtd } linhas em { $abas } abas
}
lido-como = lido como { $leitura }
leitura-csv = { $codificacao }, separado por { $separador }
sep-ponto-e-virgula = ponto e vírgula
sep-virgula = vírgula
sep-tabulacao = tabulação
sep-barra = barra vertical
tamanho-bytes = { $n ->
    [1] { $qtd } byte
   *[other] { $qtd } bytes
}
tipo-planilha = planilha

## Nomes (sem marcas de direção: vão para nomes de arquivo e de aba)
nome-arquivo = arquivo
nome-aba-padrao = Planilha
