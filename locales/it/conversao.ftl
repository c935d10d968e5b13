# Brivel Zeviziz: frasi del motore di conversione (errori, verifica del risultato e dettaglio di ogni risultato)
# Anche le schermate leggono questo file; i testi propri delle schermate si trovano in conversao-telas.ftl

## Errori
erro-nao-existe = non trovato: { $caminho }
erro-leitura = impossibile leggere { $caminho }: { $mensagem }
erro-gravacao = impossibile salvare { $caminho }: { $mensagem }
erro-formato-desconhecido = { $caminho }: un formato che Brivel Zeviziz non conosce
erro-nao-converte = { $caminho }: { $de } non può diventare { $para }
erro-danificado = { $caminho } non si apre ({ $mensagem }); se il file è danneggiato, Brivel Repair può aiutare
erro-protegido = { $caminho } ha una password di apertura; aprilo nel programma d’origine, togli la password e riprova
erro-sem-ffmpeg = il convertitore audio e video (FFmpeg) non è stato trovato; reinstalla Brivel Zeviziz
erro-sem-audio = { $caminho } non ha audio
erro-sem-video = { $caminho } non ha immagini video
erro-conferencia = { $caminho }: il risultato non ha superato la verifica ({ $motivo }); non è stato salvato nulla con il nome finale
erro-grande-demais = { $caminho }: { $motivo }
erro-cancelado = annullato
erro-nada-escolhido = nessun file scelto
erro-nome-ocupado = il nome è stato occupato durante il salvataggio; riprova
erro-nao-e-imagem = { $formato } non è un formato di immagine
erro-nao-e-convertido = non è un file convertito: { $caminho }

## Perché un file non si apre
danif-sem-faixas = né audio né immagini leggibili
danif-formato-nao-reconhecido = formato non riconosciuto
danif-nao-abriu = non si è aperto
danif-conversor-parou = il convertitore si è fermato con un errore

## Verifica del risultato (il motivo, quando non la supera)
conf-vazio = il file generato è vuoto
conf-imagem-nao-abre = la nuova immagine non si apre: { $erro }
conf-dimensoes = { $tem } invece di { $esperado }
conf-midia-nao-abre = il nuovo file non si apre ({ $erro })
conf-sem-som = il nuovo file è senza audio
conf-nao-h264 = il nuovo video non è in H.264
conf-duracao = dura { $tem } invece di { $esperado }
conf-planilha-nao-abre = il nuovo foglio di calcolo non si apre: { $erro }
conf-abas = { $tem } fogli invece di { $esperado }
conf-linhas-aba = il foglio «{ $aba }» ha { $tem } righe invece di { $esperado }
conf-linhas = { $tem } righe invece di { $esperado }

## Foglio di calcolo troppo grande per XLSX
grande-linhas = il foglio «{ $aba }» ha { $qtd } righe, ma Excel ne accetta al massimo { $max }
grande-colunas = il foglio «{ $aba }» ha { $qtd } colonne, ma Excel ne accetta al massimo { $max }
grande-celula = la cella della riga { $linha } contiene più testo di quanto Excel accetti ({ $max } caratteri)

## Dettaglio di ogni risultato
linhas = { $n ->
    [one] { $qtd } riga
   *[other] { $qtd } righe
}
linhas-em-abas = { $n ->
    [one] { $qtd } riga in { $abas } fogli
   *[other] { $qtd } righe in { $abas } fogli
}
lido-como = letto come { $leitura }
leitura-csv = { $codificacao }, separato da { $separador }
sep-ponto-e-virgula = punti e virgola
sep-virgula = virgole
sep-tabulacao = tabulazioni
sep-barra = barre verticali
tamanho-bytes = { $n ->
    [one] { $qtd } byte
   *[other] { $qtd } byte
}
tipo-planilha = foglio di calcolo

## Nomi (senza segni di direzione: finiscono nei nomi di file e di foglio)
nome-arquivo = file
nome-aba-padrao = Foglio
