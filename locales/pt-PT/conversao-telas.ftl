# Brivel Zeviziz: textos dos ecrãs; as frases do motor (erros, contagens como 1.204 linhas) estão em conversao.ftl

## Barra de cima

tb-garantia = O original nunca é alterado · os seus ficheiros não saem do computador
tb-idioma = Idioma
tb-tema = Tema claro/escuro
tb-minimizar = Minimizar
tb-maximizar = Maximizar
fechar = Fechar

## Erros

err-nao-existe = Não encontrámos { $nome }. Foi movido ou o disco foi desligado?
err-leitura = Não foi possível ler { $nome } ({ $mensagem }).
err-leitura-sem-nome = Não foi possível ler o ficheiro ({ $mensagem }).
err-gravacao = Não foi possível guardar { $nome }: { $mensagem }.
err-formato-desconhecido = Formato que o Brivel Zeviziz não conhece.
err-nao-converte = { $de } não passa a { $para }.
err-danificado = Não abre ({ $mensagem }). Se o ficheiro estiver danificado, o Brivel Repair pode ajudar.
err-protegido = Tem palavra-passe de abertura. Abra-o no programa de origem, retire a palavra-passe e tente novamente.
err-sem-ffmpeg = O conversor de áudio e vídeo não foi encontrado. Reinstale o Brivel Zeviziz.
err-sem-audio = Este vídeo não tem som.
err-sem-video = Este ficheiro não tem imagem de vídeo.
err-conferencia = Nada foi guardado: { $motivo }.
err-grande-demais = { $motivo }.
err-cancelado = Cancelado antes de terminar. Nada ficou guardado a meio.
err-nada-escolhido = Escolha pelo menos um ficheiro.

## Tipos de ficheiro

cat-imagem-nome = Fotografias e imagens
cat-imagem-desc = HEIC do iPhone, WebP de sites e capturas de ecrã passam a JPG ou PNG que abrem em qualquer lado.
cat-audio-nome = Áudio
cat-audio-desc = Áudios do WhatsApp, gravações e músicas passam a MP3, que toca em qualquer aparelho.
cat-video-nome = Vídeos
cat-video-desc = Vídeos do telemóvel, da câmara ou transferidos passam a MP4, ou só o som a MP3.
cat-planilha-nome = Folhas de cálculo
cat-planilha-desc = CSV com acentos estragados, zeros que desaparecem e folhas de cálculo antigas passam a XLSX ou CSV como deve ser.

## Formatos de destino

alvo-jpg = abre em tudo, mais pequeno
alvo-png = sem perdas, com transparência
alvo-webp = o mais pequeno, para sites
alvo-tiff = para impressão e arquivo
alvo-bmp = programas antigos
alvo-ico = ícone até 256 px
alvo-mp3 = toca em qualquer lado
alvo-m4a = AAC, para iPhone e Apple
alvo-wav = sem compressão, para editar
alvo-flac = sem perdas, mais pequeno que WAV
alvo-mp4 = vídeo que abre em tudo
alvo-xlsx = Excel atual
alvo-csv = texto separado, para sistemas

## Início

ini-titulo = Converta fotografias, áudio, vídeos e folhas de cálculo sem enviar nada para nenhum site
ini-lead = A fotografia do iPhone que não abre no Windows, o áudio do WhatsApp que não toca no carro, o vídeo que a televisão não lê, o CSV com acentos estranhos. Tudo é convertido aqui, no seu computador, e o ficheiro original fica como estava.
ini-qualquer-tipo = Escolher ficheiros de qualquer tipo
ini-pasta-inteira = Converter uma pasta inteira
ini-sem-ffmpeg = O conversor de áudio e vídeo não foi encontrado nesta instalação. As fotografias comuns e as folhas de cálculo funcionam; para áudio, vídeo e HEIC, reinstale o Brivel Zeviziz.
prom-original-t = O original fica como estava
prom-original-d = Cada resultado é um ficheiro novo, e nada do que já existe é substituído.
prom-internet-t = Nada vai para a internet
prom-internet-d = Tudo funciona sem ligação à internet: nenhum ficheiro sai do seu computador.
prom-conferido-t = Verificado antes de guardar
prom-conferido-d = Cada ficheiro novo é reaberto e verificado antes de receber o nome final.
ini-versao = versão { $versao }
dlg-pasta-origem = Pasta com os ficheiros a converter
dlg-pasta-arquivos = Pasta com os ficheiros
dlg-pasta-destino = Pasta para os ficheiros convertidos
dlg-filtro-todos = Fotografias, áudio, vídeos e folhas de cálculo
dlg-escolha = Escolha os ficheiros

## Converter

res-abas = { $n } folhas
falta-lendo = A ler os ficheiros…
falta-nenhum = Escolha ficheiros que o Brivel Zeviziz conheça.
falta-sem-comum = Estes ficheiros não têm um formato em comum. Converta um tipo de cada vez.
falta-formato = Escolha o formato.
conv-inicio = Início
conv-eyebrow = Converter
conv-titulo-um = Converter para { $formato }
conv-titulo-varios = { $n ->
   *[other] Converter { $qtd } ficheiros para { $formato }
}
conv-titulo-vazio = O que vamos converter?
conv-arquivos = Ficheiros
conv-pasta = Pasta
conv-mais = Mais ficheiros
conv-nao-entra = fica de fora
conv-tirar = Retirar da lista
conv-lendo = A ler…
conv-nenhum = Nenhum ficheiro. Use os botões acima.
conv-para = Converter para
conv-onde = Onde guardar
conv-mesma-pasta = Na mesma pasta de cada original, com o mesmo nome e a extensão nova
conv-ao-lado = Ao lado dos originais
conv-escolher-pasta = Escolher pasta…
conv-nome-2 = Se já existir um ficheiro com o mesmo nome, o novo é guardado como "nome (2)". Nada é substituído, e o ficheiro novo mantém a data do original.
andamento = A converter { $atual } de { $total }
feito-cancelado = Cancelado. { $feitos } de { $total } ficaram prontos.
feito-um = Concluído. O ficheiro novo foi verificado e guardado.
feito-todos = Concluído. { $qtd } ficheiros convertidos e verificados.
feito-parcial = { $feitos } de { $total } convertidos. Veja abaixo o que ficou de fora.
feito-antes = (antes { $tamanho })
feito-abrir = Abrir
feito-mostrar = Mostrar
feito-originais = Os ficheiros originais continuam exatamente como estavam.
rodape-arquivos = { $n ->
    [1] { $qtd } ficheiro · { $tamanho }
   *[other] { $qtd } ficheiros · { $tamanho }
}
btn-cancelar = Cancelar
btn-convertendo = A converter…
btn-converter-para = Converter para { $formato }
btn-converter = Converter

## Opções

op-como = Como
op-qualidade = Qualidade
op-q-alta = como a original
op-q-media = boa, ficheiro mais pequeno
op-q-baixa = ficheiro muito mais pequeno
op-tamanho = Tamanho
op-t-original = Original
op-t-original-d = o mesmo tamanho
op-t-4k = Até 4K
op-t-4k-d = 3840 px no lado maior
op-t-2048 = Até 2048 px
op-t-2048-d = bom para e-mail
op-t-1280 = Até 1280 px
op-t-1280-d = redes sociais e WhatsApp
op-dados = Dados da fotografia (data, câmara, localização)
op-d-manter = Manter tudo
op-d-manter-d = a galeria continua por ordem
op-d-sem-loc = Retirar a localização
op-d-sem-loc-d = para enviar a alguém
op-d-nenhum = Retirar tudo
op-d-nenhum-d = fotografia sem dados
op-ico = O ícone sai com até 256 × 256 píxeis, mantendo as proporções.
op-fundo-branco = Onde a imagem é transparente, o { $formato } fica com fundo branco.
op-a-menor = Menor
op-a-menor-d = 128 kbit/s, bom para voz
op-a-normal = Normal
op-a-alta = Alta
op-a-alta-d = { $taxa }, para música
op-wav = WAV sem compressão, 16 bits: bom para editar, mas fica grande.
op-flac = FLAC sem perdas: o mesmo som, cerca de metade do tamanho do WAV.
op-v-original = Tamanho original
op-v-original-d = se já for H.264, só muda o contentor
op-v-1080 = Até Full HD
op-v-1080-d = 1920 px, para televisão e computador
op-v-720 = Até HD
op-v-720-d = 1280 px, para WhatsApp e e-mail
op-mp4 = O MP4 sai em H.264 com som AAC, que abre em telemóveis, televisões, navegadores e no WhatsApp.
op-sep-pv = Ponto e vírgula ( ; )
op-sep-pv-d = Excel em português, vírgula decimal
op-sep-v = Vírgula ( , )
op-sep-v-d = padrão internacional, ponto decimal
op-csv-nota = Sai em UTF-8, que mostra os acentos certos no Excel. Um ficheiro com várias folhas dá um CSV por folha.
op-tudo-texto = Tudo como texto (nada passa a número)
op-de-csv = Os acentos e o separador são detetados automaticamente. Os números passam a números, mas NIF, códigos postais, telefones e códigos com zeros à esquerda ficam como estão.
op-de-planilha = Todas as folhas vão juntas. As fórmulas passam a ser o valor calculado.
