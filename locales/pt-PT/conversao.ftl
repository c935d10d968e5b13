# Brivel Zeviziz: frases do motor de conversão (erros, verificação do resultado e o detalhe de cada resultado)
# Os ecrãs também leem este ficheiro; os textos próprios dos ecrãs estão em conversao-telas.ftl

## Erros
erro-nao-existe = não encontrado: { $caminho }
erro-leitura = não foi possível ler { $caminho }: { $mensagem }
erro-gravacao = não foi possível guardar { $caminho }: { $mensagem }
erro-formato-desconhecido = { $caminho }: formato que o Brivel Zeviziz não conhece
erro-nao-converte = { $caminho }: { $de } não passa a { $para }
erro-danificado = { $caminho } não abre ({ $mensagem }); se o ficheiro estiver danificado, o Brivel Repair pode ajudar
erro-protegido = { $caminho } tem palavra-passe de abertura; abra-o no programa de origem, retire a palavra-passe e tente novamente
erro-sem-ffmpeg = o conversor de áudio e vídeo (FFmpeg) não foi encontrado; reinstale o Brivel Zeviziz
erro-sem-audio = { $caminho } não tem som
erro-sem-video = { $caminho } não tem imagem de vídeo
erro-conferencia = { $caminho }: o resultado não passou na verificação ({ $motivo }); nada foi guardado com o nome final
erro-grande-demais = { $caminho }: { $motivo }
erro-cancelado = cancelado
erro-nada-escolhido = nenhum ficheiro escolhido
erro-nome-ocupado = o nome foi ocupado enquanto se guardava; tente novamente
erro-nao-e-imagem = { $formato } não é um formato de imagem
erro-nao-e-convertido = não é um ficheiro convertido: { $caminho }

## Porque é que um ficheiro não abre
danif-sem-faixas = sem som nem imagem que se consiga ler
danif-formato-nao-reconhecido = formato não reconhecido
danif-nao-abriu = não abriu
danif-conversor-parou = o conversor parou com um erro

## Verificação do resultado (o motivo, quando não passa)
conf-vazio = o ficheiro gerado ficou vazio
conf-imagem-nao-abre = a imagem nova não abre: { $erro }
conf-dimensoes = { $tem } em vez de { $esperado }
conf-midia-nao-abre = o ficheiro novo não abre ({ $erro })
conf-sem-som = o ficheiro novo ficou sem som
conf-nao-h264 = o vídeo novo não ficou em H.264
conf-duracao = ficou com { $tem } em vez de { $esperado }
conf-planilha-nao-abre = a folha de cálculo nova não abre: { $erro }
conf-abas = { $tem } folhas em vez de { $esperado }
conf-linhas-aba = a folha "{ $aba }" ficou com { $tem } linhas em vez de { $esperado }
conf-linhas = { $tem } linhas em vez de { $esperado }

## Folha de cálculo demasiado grande para o XLSX
grande-linhas = a folha "{ $aba }" tem { $qtd } linhas, e o Excel aceita até { $max }
grande-colunas = a folha "{ $aba }" tem { $qtd } colunas, e o Excel aceita até { $max }
grande-celula = a célula da linha { $linha } tem mais texto do que o Excel aceita ({ $max } caracteres)

## Detalhe de cada resultado
linhas = { $n ->
    [1] { $qtd } linha
   *[other] { $qtd } linhas
}
linhas-em-abas = { $n ->
    [1] { $qtd } linha em { $abas } folhas
   *[other] { $qtd } linhas em { $abas } folhas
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
tipo-planilha = folha de cálculo

## Nomes (sem marcas de direção: vão para nomes de ficheiro e de folha)
nome-arquivo = ficheiro
nome-aba-padrao = Folha
