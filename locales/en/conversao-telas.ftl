# Brivel Zeviziz: the screens' texts; the engine's phrases (errors, counts such as 1,204 rows) are in conversao.ftl

## Top bar

tb-garantia = The original is never changed · your files never leave the computer
tb-idioma = Language
tb-tema = Light/dark theme
tb-minimizar = Minimize
tb-maximizar = Maximize
fechar = Close

## Errors

err-nao-existe = We could not find { $nome }. Was it moved, or was the drive disconnected?
err-leitura = Could not read { $nome } ({ $mensagem }).
err-leitura-sem-nome = Could not read the file ({ $mensagem }).
err-gravacao = Could not save { $nome }: { $mensagem }.
err-formato-desconhecido = A format Brivel Zeviziz does not know.
err-nao-converte = { $de } cannot become { $para }.
err-danificado = It does not open ({ $mensagem }). If the file is damaged, Brivel Repair can help.
err-protegido = It has an opening password. Open it in the original program, remove the password and try again.
err-sem-ffmpeg = The audio and video converter was not found. Reinstall Brivel Zeviziz.
err-sem-audio = This video has no sound.
err-sem-video = This file has no video image.
err-conferencia = Nothing was saved: { $motivo }.
err-grande-demais = { $motivo }.
err-cancelado = Cancelled before finishing. Nothing half-done was saved.
err-nada-escolhido = Choose at least one file.

## File types

cat-imagem-nome = Photos and images
cat-imagem-desc = iPhone HEIC, WebP from websites and screenshots become JPG or PNG that open anywhere.
cat-audio-nome = Audio
cat-audio-desc = WhatsApp voice messages, recordings and music become MP3 that plays on any device.
cat-video-nome = Video
cat-video-desc = Videos from your phone, camera or downloads become MP4, or just the sound in MP3.
cat-planilha-nome = Spreadsheets
cat-planilha-desc = CSV with broken accents, disappearing zeros and old spreadsheets become a proper XLSX or CSV.

## Target formats

alvo-jpg = opens everywhere, smaller
alvo-png = lossless, with transparency
alvo-webp = the smallest, for websites
alvo-tiff = for printing and archiving
alvo-bmp = old programs
alvo-ico = icon up to 256 px
alvo-mp3 = plays anywhere
alvo-m4a = AAC, for iPhone and Apple
alvo-wav = uncompressed, for editing
alvo-flac = lossless, smaller than WAV
alvo-mp4 = video that opens everywhere
alvo-xlsx = current Excel
alvo-csv = delimited text, for systems

## Home

ini-titulo = Zeviziz photos, audio, video and spreadsheets without sending anything to any website
ini-lead = The iPhone photo that won't open on Windows, the WhatsApp voice message that won't play in the car, the video the TV can't read, the CSV with garbled accents. Everything is converted here, on your computer, and the original file stays as it was.
ini-qualquer-tipo = Choose files of any type
ini-pasta-inteira = Zeviziz a whole folder
ini-sem-ffmpeg = The audio and video converter was not found in this installation. Ordinary photos and spreadsheets work; for audio, video and HEIC, reinstall Brivel Zeviziz.
prom-original-t = The original stays as it was
prom-original-d = Each result is a new file, and nothing that already exists is replaced.
prom-internet-t = Nothing goes to the internet
prom-internet-d = Everything works without an internet connection: no file leaves your computer.
prom-conferido-t = Verified before saving
prom-conferido-d = Each new file is reopened and checked before it gets its final name.
ini-versao = version { $versao }
dlg-pasta-origem = Folder with the files to convert
dlg-pasta-arquivos = Folder with the files
dlg-pasta-destino = Folder for the converted files
dlg-filtro-todos = Photos, audio, video and spreadsheets
dlg-escolha = Choose the files

## Zeviziz

res-abas = { $n } sheets
falta-lendo = Reading the files…
falta-nenhum = Choose files that Brivel Zeviziz knows.
falta-sem-comum = These files have no format in common. Zeviziz one type at a time.
falta-formato = Choose the format.
conv-inicio = Home
conv-eyebrow = Zeviziz
conv-titulo-um = Zeviziz to { $formato }
conv-titulo-varios = { $n ->
   *[other] Zeviziz { $qtd } files to { $formato }
}
conv-titulo-vazio = What shall we convert?
conv-arquivos = Files
conv-pasta = Folder
conv-mais = More files
conv-nao-entra = left out
conv-tirar = Remove from the list
conv-lendo = Reading…
conv-nenhum = No files. Use the buttons above.
conv-para = Zeviziz to
conv-onde = Where to save
conv-mesma-pasta = In the same folder as each original, with the same name and the new extension
conv-ao-lado = Next to the originals
conv-escolher-pasta = Choose folder…
conv-nome-2 = If a file with the same name already exists, the new one is saved as "name (2)". Nothing is replaced, and the new file keeps the original's date.
andamento = Converting { $atual } of { $total }
feito-cancelado = Cancelled. { $feitos } of { $total } were finished.
feito-um = Done. The new file was verified and saved.
feito-todos = Done. { $qtd } files converted and verified.
feito-parcial = { $feitos } of { $total } converted. See below what was left out.
feito-antes = (before { $tamanho })
feito-abrir = Open
feito-mostrar = Show
feito-originais = The original files are exactly as they were.
rodape-arquivos = { $n ->
    [one] { $qtd } file · { $tamanho }
   *[other] { $qtd } files · { $tamanho }
}
btn-cancelar = Cancel
btn-convertendo = Converting…
btn-converter-para = Zeviziz to { $formato }
btn-converter = Zeviziz

## Options

op-como = How
op-qualidade = Quality
op-q-alta = like the original
op-q-media = good, smaller file
op-q-baixa = much smaller file
op-tamanho = Size
op-t-original = Original
op-t-original-d = the same size
op-t-4k = Up to 4K
op-t-4k-d = 3840 px on the longest side
op-t-2048 = Up to 2048 px
op-t-2048-d = good for email
op-t-1280 = Up to 1280 px
op-t-1280-d = social media and WhatsApp
op-dados = Photo data (date, camera, location)
op-d-manter = Keep everything
op-d-manter-d = the gallery stays in order
op-d-sem-loc = Remove the location
op-d-sem-loc-d = to send to someone
op-d-nenhum = Remove everything
op-d-nenhum-d = photo without data
op-ico = The icon comes out at up to 256 × 256 pixels, keeping the proportions.
op-fundo-branco = Where the image is transparent, the { $formato } gets a white background.
op-a-menor = Smaller
op-a-menor-d = 128 kbit/s, good for voice
op-a-normal = Normal
op-a-alta = High
op-a-alta-d = { $taxa }, for music
op-wav = Uncompressed 16-bit WAV: good for editing, but large.
op-flac = Lossless FLAC: the same sound, about half the size of WAV.
op-v-original = Original size
op-v-original-d = if it is already H.264, only the container changes
op-v-1080 = Up to Full HD
op-v-1080-d = 1920 px, for TV and computer
op-v-720 = Up to HD
op-v-720-d = 1280 px, for WhatsApp and email
op-mp4 = The MP4 comes out in H.264 with AAC sound, which opens on phones, TVs, browsers and WhatsApp.
op-sep-pv = Semicolon ( ; )
op-sep-pv-d = Excel in many European languages, decimal comma
op-sep-v = Comma ( , )
op-sep-v-d = international standard, decimal point
op-csv-nota = Saved in UTF-8, which shows accents correctly in Excel. A spreadsheet with several sheets becomes one CSV per sheet.
op-tudo-texto = Everything as text (nothing becomes a number)
op-de-csv = Accents and separator are detected automatically. Numbers become numbers, but IDs, postal codes, phone numbers and codes with leading zeros stay as they are.
op-de-planilha = All sheets go together. Formulas become the calculated value.
