# Brivel Zeviziz: testi delle schermate; le frasi del motore (errori, conteggi come 1.204 righe) si trovano in conversao.ftl

## Barra in alto

tb-garantia = L’originale non viene mai modificato · i tuoi file non lasciano il computer
tb-idioma = Lingua
tb-tema = Tema chiaro/scuro
tb-minimizar = Riduci a icona
tb-maximizar = Ingrandisci
fechar = Chiudi

## Errori

err-nao-existe = Non troviamo { $nome }. È stato spostato o il disco è stato scollegato?
err-leitura = Impossibile leggere { $nome } ({ $mensagem }).
err-leitura-sem-nome = Impossibile leggere il file ({ $mensagem }).
err-gravacao = Impossibile salvare { $nome }: { $mensagem }.
err-formato-desconhecido = Un formato che Brivel Zeviziz non conosce.
err-nao-converte = { $de } non può diventare { $para }.
err-danificado = Non si apre ({ $mensagem }). Se il file è danneggiato, Brivel Repair può aiutare.
err-protegido = Ha una password di apertura. Aprilo nel programma d’origine, togli la password e riprova.
err-sem-ffmpeg = Il convertitore audio e video non è stato trovato. Reinstalla Brivel Zeviziz.
err-sem-audio = Questo video non ha audio.
err-sem-video = Questo file non ha immagini video.
err-conferencia = Non è stato salvato nulla: { $motivo }.
err-grande-demais = { $motivo }.
err-cancelado = Annullato prima della fine. Non è stato salvato nulla a metà.
err-nada-escolhido = Scegli almeno un file.

## Tipi di file

cat-imagem-nome = Foto e immagini
cat-imagem-desc = HEIC dell’iPhone, WebP dai siti e screenshot diventano JPG o PNG che si aprono ovunque.
cat-audio-nome = Audio
cat-audio-desc = Vocali di WhatsApp, registrazioni e musica diventano MP3 che si ascoltano su qualsiasi dispositivo.
cat-video-nome = Video
cat-video-desc = Video del telefono, della fotocamera o scaricati diventano MP4, o solo l’audio in MP3.
cat-planilha-nome = Fogli di calcolo
cat-planilha-desc = CSV con accenti rovinati, zeri che spariscono e vecchi fogli di calcolo diventano XLSX o CSV come si deve.

## Formati di destinazione

alvo-jpg = si apre ovunque, più leggero
alvo-png = senza perdita, con trasparenza
alvo-webp = il più leggero, per i siti
alvo-tiff = per la stampa e l’archivio
alvo-bmp = vecchi programmi
alvo-ico = icona fino a 256 px
alvo-mp3 = si ascolta ovunque
alvo-m4a = AAC, per iPhone e Apple
alvo-wav = non compresso, per il montaggio
alvo-flac = senza perdita, più leggero del WAV
alvo-mp4 = video che si apre ovunque
alvo-xlsx = Excel attuale
alvo-csv = testo delimitato, per altri sistemi

## Inizio

ini-titulo = Converti foto, audio, video e fogli di calcolo senza inviare nulla a nessun sito
ini-lead = La foto dell’iPhone che non si apre su Windows, il vocale di WhatsApp che in auto non parte, il video che la TV non legge, il CSV con gli accenti strani. Tutto viene convertito qui, sul tuo computer, e il file originale resta com’era.
ini-qualquer-tipo = Scegli file di qualsiasi tipo
ini-pasta-inteira = Converti un’intera cartella
ini-sem-ffmpeg = Il convertitore audio e video non è stato trovato in questa installazione. Le foto comuni e i fogli di calcolo funzionano; per audio, video e HEIC, reinstalla Brivel Zeviziz.
prom-original-t = L’originale resta com’era
prom-original-d = Ogni risultato è un file nuovo, e nulla di ciò che esiste già viene sostituito.
prom-internet-t = Niente va su internet
prom-internet-d = Tutto funziona senza connessione a internet: nessun file esce dal tuo computer.
prom-conferido-t = Verificato prima di salvare
prom-conferido-d = Ogni file nuovo viene riaperto e verificato prima di ricevere il nome definitivo.
ini-versao = versione { $versao }
dlg-pasta-origem = Cartella con i file da convertire
dlg-pasta-arquivos = Cartella con i file
dlg-pasta-destino = Cartella per i file convertiti
dlg-filtro-todos = Foto, audio, video e fogli di calcolo
dlg-escolha = Scegli i file

## Convertire

res-abas = { $n } fogli
falta-lendo = Lettura dei file…
falta-nenhum = Scegli file che Brivel Zeviziz conosce.
falta-sem-comum = Questi file non hanno un formato in comune. Converti un tipo alla volta.
falta-formato = Scegli il formato.
conv-inicio = Inizio
conv-eyebrow = Converti
conv-titulo-um = Converti in { $formato }
conv-titulo-varios = { $n ->
   *[other] Converti { $qtd } file in { $formato }
}
conv-titulo-vazio = Cosa convertiamo?
conv-arquivos = File
conv-pasta = Cartella
conv-mais = Altri file
conv-nao-entra = escluso
conv-tirar = Togli dall’elenco
conv-lendo = Lettura…
conv-nenhum = Nessun file. Usa i pulsanti qui sopra.
conv-para = Converti in
conv-onde = Dove salvare
conv-mesma-pasta = Nella stessa cartella di ogni originale, con lo stesso nome e la nuova estensione
conv-ao-lado = Accanto agli originali
conv-escolher-pasta = Scegli cartella…
conv-nome-2 = Se esiste già un file con lo stesso nome, quello nuovo viene salvato come «nome (2)». Non viene sostituito nulla, e il file nuovo mantiene la data dell’originale.
andamento = Conversione { $atual } di { $total }
feito-cancelado = Annullato. { $feitos } su { $total } sono pronti.
feito-um = Fatto. Il file nuovo è stato verificato e salvato.
feito-todos = Fatto. { $qtd } file convertiti e verificati.
feito-parcial = { $feitos } su { $total } convertiti. Qui sotto trovi quelli rimasti fuori.
feito-antes = (prima { $tamanho })
feito-abrir = Apri
feito-mostrar = Mostra
feito-originais = I file originali restano esattamente com’erano.
rodape-arquivos = { $n ->
    [one] { $qtd } file · { $tamanho }
   *[other] { $qtd } file · { $tamanho }
}
btn-cancelar = Annulla
btn-convertendo = Conversione…
btn-converter-para = Converti in { $formato }
btn-converter = Converti

## Opzioni

op-como = Come
op-qualidade = Qualità
op-q-alta = come l’originale
op-q-media = buona, file più leggero
op-q-baixa = file molto più leggero
op-tamanho = Dimensioni
op-t-original = Originali
op-t-original-d = le stesse dimensioni
op-t-4k = Fino a 4K
op-t-4k-d = 3840 px sul lato più lungo
op-t-2048 = Fino a 2048 px
op-t-2048-d = buono per l’e-mail
op-t-1280 = Fino a 1280 px
op-t-1280-d = social e WhatsApp
op-dados = Dati della foto (data, fotocamera, posizione)
op-d-manter = Mantieni tutto
op-d-manter-d = la galleria resta in ordine
op-d-sem-loc = Togli la posizione
op-d-sem-loc-d = per inviarla a qualcuno
op-d-nenhum = Togli tutto
op-d-nenhum-d = foto senza dati
op-ico = L’icona esce al massimo a 256 × 256 pixel, mantenendo le proporzioni.
op-fundo-branco = Dove l’immagine è trasparente, il { $formato } avrà lo sfondo bianco.
op-a-menor = Ridotta
op-a-menor-d = 128 kbit/s, buona per la voce
op-a-normal = Normale
op-a-alta = Alta
op-a-alta-d = { $taxa }, per la musica
op-wav = WAV non compresso, 16 bit: ottimo per il montaggio, ma pesante.
op-flac = FLAC senza perdita: lo stesso suono, circa metà del peso del WAV.
op-v-original = Dimensioni originali
op-v-original-d = se è già H.264, cambia solo il contenitore
op-v-1080 = Fino a Full HD
op-v-1080-d = 1920 px, per TV e computer
op-v-720 = Fino a HD
op-v-720-d = 1280 px, per WhatsApp ed e-mail
op-mp4 = L’MP4 esce in H.264 con audio AAC, che si apre su telefoni, TV, browser e WhatsApp.
op-sep-pv = Punto e virgola ( ; )
op-sep-pv-d = Excel in italiano, virgola decimale
op-sep-v = Virgola ( , )
op-sep-v-d = standard internazionale, punto decimale
op-csv-nota = Esce in UTF-8, che mostra gli accenti giusti in Excel. Un foglio di calcolo con più fogli diventa un CSV per foglio.
op-tudo-texto = Tutto come testo (niente diventa numero)
op-de-csv = Accenti e separatore vengono riconosciuti da soli. I numeri diventano numeri, ma codici fiscali, CAP, telefoni e codici con zeri iniziali restano come sono.
op-de-planilha = Tutti i fogli vengono inclusi. Le formule diventano il valore calcolato.
