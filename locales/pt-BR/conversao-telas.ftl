# Brivel Zeviziz: textos das telas; as frases do motor (erros, contagens como 1.204 linhas) ficam em conversao.ftl

## Barra de cima

tb-garantia = O original nunca é alterado · seus arquivos não saem do computador
tb-idioma = Idioma
tb-tema = Tema claro/escuro
tb-minimizar = Minimizar
tb-maximizar = Maximizar
fechar = Fechar

## Erros

err-nao-existe = Não encontramos { $nome }. Ele foi movido ou o disco foi desconectado?
err-leitura = Não foi possível ler { $nome } ({ $mensagem }).
err-leitura-sem-nome = Não foi possível ler o arquivo ({ $mensagem }).
err-gravacao = Não foi possível gravar { $nome }: { $mensagem }.
err-formato-desconhecido = Formato que o Brivel Zeviziz não conhece.
err-nao-converte = { $de } não vira { $para }.
err-danificado = Não abre ({ $mensagem }). Se o arquivo estiver danificado, o Brivel Repair pode ajudar.
err-protegido = Tem senha de abrir. Abra no programa de origem, tire a senha e tente de novo.
err-sem-ffmpeg = O conversor de áudio e vídeo não foi encontrado. Reinstale o Brivel Zeviziz.
err-sem-audio = Este vídeo não tem som.
err-sem-video = Este arquivo não tem imagem de vídeo.
err-conferencia = Nada foi salvo: { $motivo }.
err-grande-demais = { $motivo }.
err-cancelado = Cancelado antes de terminar. Nada pela metade ficou salvo.
err-nada-escolhido = Escolha ao menos um arquivo.

## Tipos de arquivo

cat-imagem-nome = Fotos e imagens
cat-imagem-desc = HEIC do iPhone, WebP de sites e prints viram JPG ou PNG que abrem em qualquer lugar.
cat-audio-nome = Áudios
cat-audio-desc = Áudio do WhatsApp, gravações e músicas viram MP3 que toca em qualquer aparelho.
cat-video-nome = Vídeos
cat-video-desc = Vídeos do celular, da câmera e baixados viram MP4, ou só o som em MP3.
cat-planilha-nome = Planilhas
cat-planilha-desc = CSV com acento quebrado, zeros que somem e planilhas antigas viram XLSX ou CSV certo.

## Formatos de destino

alvo-jpg = abre em tudo, menor
alvo-png = sem perda, com transparência
alvo-webp = o menor, para sites
alvo-tiff = para gráfica e arquivo
alvo-bmp = programas antigos
alvo-ico = ícone até 256 px
alvo-mp3 = toca em qualquer lugar
alvo-m4a = AAC, para iPhone e Apple
alvo-wav = sem compressão, para editar
alvo-flac = sem perda, menor que WAV
alvo-mp4 = vídeo que abre em tudo
alvo-xlsx = Excel atual
alvo-csv = texto separado, para sistemas

## Início

ini-titulo = Converta fotos, áudios, vídeos e planilhas sem mandar nada para site nenhum
ini-lead = A foto do iPhone que não abre no Windows, o áudio do WhatsApp que não toca no carro, o vídeo que a TV não lê, o CSV com acentos estranhos. Tudo é convertido aqui, no seu computador, e o arquivo original fica como estava.
ini-qualquer-tipo = Escolher arquivos de qualquer tipo
ini-pasta-inteira = Converter uma pasta inteira
ini-sem-ffmpeg = O conversor de áudio e vídeo não foi encontrado nesta instalação. Fotos comuns e planilhas funcionam; para áudio, vídeo e HEIC, reinstale o Brivel Zeviziz.
prom-original-t = O original fica como estava
prom-original-d = Cada resultado é um arquivo novo, e nada que já existe é substituído.
prom-internet-t = Nada vai para a internet
prom-internet-d = Tudo funciona sem conexão com a internet: nenhum arquivo sai do seu computador.
prom-conferido-t = Conferido antes de salvar
prom-conferido-d = Cada arquivo novo é reaberto e conferido antes de ganhar o nome final.
ini-versao = versão { $versao }
dlg-pasta-origem = Pasta com os arquivos para converter
dlg-pasta-arquivos = Pasta com os arquivos
dlg-pasta-destino = Pasta para os arquivos convertidos
dlg-filtro-todos = Fotos, áudios, vídeos e planilhas
dlg-escolha = Escolha os arquivos

## Converter

res-abas = { $n } abas
falta-lendo = Lendo os arquivos…
falta-nenhum = Escolha arquivos que o Brivel Zeviziz conheça.
falta-sem-comum = Esses arquivos não têm um formato em comum. Converta um tipo de cada vez.
falta-formato = Escolha o formato.
conv-inicio = Início
conv-eyebrow = Converter
conv-titulo-um = Converter para { $formato }
conv-titulo-varios = { $n ->
   *[other] Converter { $qtd } arquivos para { $formato }
}
conv-titulo-vazio = O que vamos converter?
conv-arquivos = Arquivos
conv-pasta = Pasta
conv-mais = Mais arquivos
conv-nao-entra = não entra
conv-tirar = Tirar da lista
conv-lendo = Lendo…
conv-nenhum = Nenhum arquivo. Use os botões acima.
conv-para = Converter para
conv-onde = Onde salvar
conv-mesma-pasta = Na mesma pasta de cada original, com o mesmo nome e a extensão nova
conv-ao-lado = Ao lado dos originais
conv-escolher-pasta = Escolher pasta…
conv-nome-2 = Se já existir um arquivo com o mesmo nome, o novo é salvo como "nome (2)". Nada é substituído, e o arquivo novo mantém a data do original.
andamento = Convertendo { $atual } de { $total }
feito-cancelado = Cancelado. { $feitos } de { $total } ficaram prontos.
feito-um = Pronto. O arquivo novo foi conferido e salvo.
feito-todos = Pronto. { $qtd } arquivos convertidos e conferidos.
feito-parcial = { $feitos } de { $total } convertidos. Veja abaixo o que ficou de fora.
feito-antes = (antes { $tamanho })
feito-abrir = Abrir
feito-mostrar = Mostrar
feito-originais = Os arquivos originais continuam exatamente como estavam.
rodape-arquivos = { $n ->
    [1] { $qtd } arquivo · { $tamanho }
   *[other] { $qtd } arquivos · { $tamanho }
}
btn-cancelar = Cancelar
btn-convertendo = Convertendo…
btn-converter-para = Converter para { $formato }
btn-converter = Converter

## Opções

op-como = Como
op-qualidade = Qualidade
op-q-alta = como a original
op-q-media = boa, arquivo menor
op-q-baixa = arquivo bem menor
op-tamanho = Tamanho
op-t-original = Original
op-t-original-d = o mesmo tamanho
op-t-4k = Até 4K
op-t-4k-d = 3840 px no lado maior
op-t-2048 = Até 2048 px
op-t-2048-d = bom para e-mail
op-t-1280 = Até 1280 px
op-t-1280-d = redes e WhatsApp
op-dados = Dados da foto (data, câmera, localização)
op-d-manter = Manter tudo
op-d-manter-d = a galeria continua na ordem
op-d-sem-loc = Tirar a localização
op-d-sem-loc-d = para mandar a alguém
op-d-nenhum = Tirar tudo
op-d-nenhum-d = foto sem dados
op-ico = O ícone sai com até 256 × 256 pixels, mantendo a proporção.
op-fundo-branco = Onde a imagem é transparente, o { $formato } fica com fundo branco.
op-a-menor = Menor
op-a-menor-d = 128 kbit/s, bom para voz
op-a-normal = Normal
op-a-alta = Alta
op-a-alta-d = { $taxa }, para música
op-wav = WAV sem compressão, 16 bits: bom para editar, mas fica grande.
op-flac = FLAC sem perda: o mesmo som, cerca de metade do tamanho do WAV.
op-v-original = Tamanho original
op-v-original-d = se já for H.264, só troca a embalagem
op-v-1080 = Até Full HD
op-v-1080-d = 1920 px, para TV e computador
op-v-720 = Até HD
op-v-720-d = 1280 px, para WhatsApp e e-mail
op-mp4 = O MP4 sai em H.264 com som AAC, que abre em celulares, TVs, navegadores e no WhatsApp.
op-sep-pv = Ponto e vírgula ( ; )
op-sep-pv-d = Excel em português, vírgula decimal
op-sep-v = Vírgula ( , )
op-sep-v-d = padrão internacional, ponto decimal
op-csv-nota = Sai em UTF-8, que mostra os acentos certos no Excel. Planilha com várias abas vira um CSV por aba.
op-tudo-texto = Tudo como texto (nada vira número)
op-de-csv = Acentos e separador são descobertos sozinhos. Números viram números, mas CPF, CEP, telefone e códigos com zero à esquerda continuam como estão.
op-de-planilha = Todas as abas vão juntas. Fórmulas viram o valor calculado.
