# Brivel Zeviziz: textos de las pantallas; las frases del motor (errores, recuentos como 1.204 filas) están en conversao.ftl

## Barra superior

tb-garantia = El original nunca se modifica · sus archivos no salen del equipo
tb-idioma = Idioma
tb-tema = Tema claro/oscuro
tb-minimizar = Minimizar
tb-maximizar = Maximizar
fechar = Cerrar

## Errores

err-nao-existe = No encontramos { $nome }. ¿Se movió o se desconectó el disco?
err-leitura = No se pudo leer { $nome } ({ $mensagem }).
err-leitura-sem-nome = No se pudo leer el archivo ({ $mensagem }).
err-gravacao = No se pudo guardar { $nome }: { $mensagem }.
err-formato-desconhecido = Un formato que Brivel Zeviziz no conoce.
err-nao-converte = { $de } no se puede convertir en { $para }.
err-danificado = No se abre ({ $mensagem }). Si el archivo está dañado, Brivel Repair puede ayudar.
err-protegido = Tiene contraseña de apertura. Ábralo en el programa de origen, quite la contraseña y vuelva a intentarlo.
err-sem-ffmpeg = No se encontró el conversor de audio y vídeo. Reinstale Brivel Zeviziz.
err-sem-audio = Este vídeo no tiene sonido.
err-sem-video = Este archivo no tiene imagen de vídeo.
err-conferencia = No se guardó nada: { $motivo }.
err-grande-demais = { $motivo }.
err-cancelado = Cancelado antes de terminar. No se guardó nada a medias.
err-nada-escolhido = Elija al menos un archivo.

## Tipos de archivo

cat-imagem-nome = Fotos e imágenes
cat-imagem-desc = HEIC del iPhone, WebP de sitios web y capturas de pantalla se convierten en JPG o PNG que se abren en cualquier sitio.
cat-audio-nome = Audio
cat-audio-desc = Audios de WhatsApp, grabaciones y música se convierten en MP3 que suena en cualquier aparato.
cat-video-nome = Vídeos
cat-video-desc = Vídeos del móvil, de la cámara o descargados se convierten en MP4, o solo el sonido en MP3.
cat-planilha-nome = Hojas de cálculo
cat-planilha-desc = CSV con tildes rotas, ceros que desaparecen y hojas de cálculo antiguas se convierten en un XLSX o CSV como es debido.

## Formatos de destino

alvo-jpg = se abre en todo, más ligero
alvo-png = sin pérdida, con transparencia
alvo-webp = el más ligero, para webs
alvo-tiff = para imprenta y archivo
alvo-bmp = programas antiguos
alvo-ico = icono de hasta 256 px
alvo-mp3 = suena en cualquier sitio
alvo-m4a = AAC, para iPhone y Apple
alvo-wav = sin compresión, para editar
alvo-flac = sin pérdida, más ligero que WAV
alvo-mp4 = vídeo que se abre en todo
alvo-xlsx = Excel actual
alvo-csv = texto separado, para sistemas

## Inicio

ini-titulo = Convierta fotos, audios, vídeos y hojas de cálculo sin enviar nada a ningún sitio web
ini-lead = La foto del iPhone que no se abre en Windows, el audio de WhatsApp que no suena en el coche, el vídeo que la tele no lee, el CSV con tildes raras. Todo se convierte aquí, en su equipo, y el archivo original queda como estaba.
ini-qualquer-tipo = Elegir archivos de cualquier tipo
ini-pasta-inteira = Convertir una carpeta entera
ini-sem-ffmpeg = No se encontró el conversor de audio y vídeo en esta instalación. Las fotos normales y las hojas de cálculo funcionan; para audio, vídeo y HEIC, reinstale Brivel Zeviziz.
prom-original-t = El original queda como estaba
prom-original-d = Cada resultado es un archivo nuevo, y no se reemplaza nada de lo que ya existe.
prom-internet-t = Nada va a internet
prom-internet-d = Todo funciona sin conexión a internet: ningún archivo sale de su equipo.
prom-conferido-t = Verificado antes de guardar
prom-conferido-d = Cada archivo nuevo se vuelve a abrir y se verifica antes de recibir su nombre final.
ini-versao = versión { $versao }
dlg-pasta-origem = Carpeta con los archivos que convertir
dlg-pasta-arquivos = Carpeta con los archivos
dlg-pasta-destino = Carpeta para los archivos convertidos
dlg-filtro-todos = Fotos, audios, vídeos y hojas de cálculo
dlg-escolha = Elija los archivos

## Convertir

res-abas = { $n } hojas
falta-lendo = Leyendo los archivos…
falta-nenhum = Elija archivos que Brivel Zeviziz conozca.
falta-sem-comum = Estos archivos no tienen ningún formato en común. Convierta un tipo cada vez.
falta-formato = Elija el formato.
conv-inicio = Inicio
conv-eyebrow = Convertir
conv-titulo-um = Convertir a { $formato }
conv-titulo-varios = { $n ->
   *[other] Convertir { $qtd } archivos a { $formato }
}
conv-titulo-vazio = ¿Qué vamos a convertir?
conv-arquivos = Archivos
conv-pasta = Carpeta
conv-mais = Más archivos
conv-nao-entra = se queda fuera
conv-tirar = Quitar de la lista
conv-lendo = Leyendo…
conv-nenhum = Ningún archivo. Use los botones de arriba.
conv-para = Convertir a
conv-onde = Dónde guardar
conv-mesma-pasta = En la misma carpeta que cada original, con el mismo nombre y la extensión nueva
conv-ao-lado = Junto a los originales
conv-escolher-pasta = Elegir carpeta…
conv-nome-2 = Si ya existe un archivo con el mismo nombre, el nuevo se guarda como "nombre (2)". No se reemplaza nada, y el archivo nuevo conserva la fecha del original.
andamento = Convirtiendo { $atual } de { $total }
feito-cancelado = Cancelado. { $feitos } de { $total } quedaron listos.
feito-um = Listo. El archivo nuevo se verificó y se guardó.
feito-todos = Listo. { $qtd } archivos convertidos y verificados.
feito-parcial = { $feitos } de { $total } convertidos. Vea abajo lo que quedó fuera.
feito-antes = (antes { $tamanho })
feito-abrir = Abrir
feito-mostrar = Mostrar
feito-originais = Los archivos originales siguen exactamente como estaban.
rodape-arquivos = { $n ->
    [one] { $qtd } archivo · { $tamanho }
   *[other] { $qtd } archivos · { $tamanho }
}
btn-cancelar = Cancelar
btn-convertendo = Convirtiendo…
btn-converter-para = Convertir a { $formato }
btn-converter = Convertir

## Opciones

op-como = Cómo
op-qualidade = Calidad
op-q-alta = como la original
op-q-media = buena, archivo más ligero
op-q-baixa = archivo mucho más ligero
op-tamanho = Tamaño
op-t-original = Original
op-t-original-d = el mismo tamaño
op-t-4k = Hasta 4K
op-t-4k-d = 3840 px en el lado mayor
op-t-2048 = Hasta 2048 px
op-t-2048-d = bueno para el correo
op-t-1280 = Hasta 1280 px
op-t-1280-d = redes sociales y WhatsApp
op-dados = Datos de la foto (fecha, cámara, ubicación)
op-d-manter = Conservar todo
op-d-manter-d = la galería sigue en orden
op-d-sem-loc = Quitar la ubicación
op-d-sem-loc-d = para enviarla a alguien
op-d-nenhum = Quitar todo
op-d-nenhum-d = foto sin datos
op-ico = El icono sale con hasta 256 × 256 píxeles, manteniendo la proporción.
op-fundo-branco = Donde la imagen es transparente, el { $formato } queda con fondo blanco.
op-a-menor = Menor
op-a-menor-d = 128 kbit/s, bueno para voz
op-a-normal = Normal
op-a-alta = Alta
op-a-alta-d = { $taxa }, para música
op-wav = WAV sin compresión, 16 bits: bueno para editar, pero ocupa mucho.
op-flac = FLAC sin pérdida: el mismo sonido, más o menos la mitad de tamaño que el WAV.
op-v-original = Tamaño original
op-v-original-d = si ya es H.264, solo cambia el contenedor
op-v-1080 = Hasta Full HD
op-v-1080-d = 1920 px, para TV y ordenador
op-v-720 = Hasta HD
op-v-720-d = 1280 px, para WhatsApp y correo
op-mp4 = El MP4 sale en H.264 con sonido AAC, que se abre en móviles, televisores, navegadores y WhatsApp.
op-sep-pv = Punto y coma ( ; )
op-sep-pv-d = Excel en español, coma decimal
op-sep-v = Coma ( , )
op-sep-v-d = estándar internacional, punto decimal
op-csv-nota = Sale en UTF-8, que muestra bien las tildes en Excel. Una hoja de cálculo con varias hojas da un CSV por hoja.
op-tudo-texto = Todo como texto (nada se convierte en número)
op-de-csv = Las tildes y el separador se detectan solos. Los números pasan a ser números, pero DNI, códigos postales, teléfonos y códigos con ceros a la izquierda se quedan como están.
op-de-planilha = Todas las hojas van juntas. Las fórmulas pasan a ser el valor calculado.
