# Brivel Zeviziz : textes des écrans ; les phrases du moteur (erreurs, décomptes comme 1 204 lignes) se trouvent dans conversao.ftl

## Barre du haut

tb-garantia = L’original n’est jamais modifié · vos fichiers ne quittent pas l’ordinateur
tb-idioma = Langue
tb-tema = Thème clair/sombre
tb-minimizar = Réduire
tb-maximizar = Agrandir
fechar = Fermer

## Erreurs

err-nao-existe = { $nome } est introuvable. A-t-il été déplacé, ou le disque a-t-il été déconnecté ?
err-leitura = Impossible de lire { $nome } ({ $mensagem }).
err-leitura-sem-nome = Impossible de lire le fichier ({ $mensagem }).
err-gravacao = Impossible d’enregistrer { $nome } : { $mensagem }.
err-formato-desconhecido = Un format que Brivel Zeviziz ne connaît pas.
err-nao-converte = { $de } ne peut pas devenir { $para }.
err-danificado = Ne s’ouvre pas ({ $mensagem }). Si le fichier est endommagé, Brivel Repair peut aider.
err-protegido = Protégé par un mot de passe d’ouverture. Ouvrez-le dans le programme d’origine, retirez le mot de passe et réessayez.
err-sem-ffmpeg = Le convertisseur audio et vidéo est introuvable. Réinstallez Brivel Zeviziz.
err-sem-audio = Cette vidéo n’a pas de son.
err-sem-video = Ce fichier n’a pas d’image vidéo.
err-conferencia = Rien n’a été enregistré : { $motivo }.
err-grande-demais = { $motivo }.
err-cancelado = Annulé avant la fin. Rien d’inachevé n’a été enregistré.
err-nada-escolhido = Choisissez au moins un fichier.

## Types de fichier

cat-imagem-nome = Photos et images
cat-imagem-desc = HEIC de l’iPhone, WebP des sites et captures d’écran deviennent des JPG ou PNG qui s’ouvrent partout.
cat-audio-nome = Audio
cat-audio-desc = Messages vocaux WhatsApp, enregistrements et musiques deviennent des MP3 lisibles sur n’importe quel appareil.
cat-video-nome = Vidéos
cat-video-desc = Vidéos du téléphone, de l’appareil photo ou téléchargées deviennent des MP4, ou seulement le son en MP3.
cat-planilha-nome = Feuilles de calcul
cat-planilha-desc = CSV aux accents cassés, zéros qui disparaissent et vieux classeurs deviennent un vrai XLSX ou CSV.

## Formats de destination

alvo-jpg = s’ouvre partout, plus léger
alvo-png = sans perte, avec transparence
alvo-webp = le plus léger, pour les sites
alvo-tiff = pour l’impression et l’archivage
alvo-bmp = anciens programmes
alvo-ico = icône jusqu’à 256 px
alvo-mp3 = se lit partout
alvo-m4a = AAC, pour iPhone et Apple
alvo-wav = sans compression, pour le montage
alvo-flac = sans perte, plus léger que WAV
alvo-mp4 = vidéo qui s’ouvre partout
alvo-xlsx = Excel actuel
alvo-csv = texte délimité, pour les systèmes

## Accueil

ini-titulo = Convertissez photos, audio, vidéos et feuilles de calcul sans rien envoyer à aucun site
ini-lead = La photo d’iPhone qui ne s’ouvre pas sous Windows, le message vocal WhatsApp que la voiture ne lit pas, la vidéo que la télé ne reconnaît pas, le CSV aux accents bizarres. Tout est converti ici, sur votre ordinateur, et le fichier d’origine reste tel quel.
ini-qualquer-tipo = Choisir des fichiers de tout type
ini-pasta-inteira = Convertir un dossier entier
ini-sem-ffmpeg = Le convertisseur audio et vidéo est introuvable dans cette installation. Les photos courantes et les feuilles de calcul fonctionnent ; pour l’audio, la vidéo et le HEIC, réinstallez Brivel Zeviziz.
prom-original-t = L’original reste tel quel
prom-original-d = Chaque résultat est un nouveau fichier, et rien de ce qui existe déjà n’est remplacé.
prom-internet-t = Rien ne part sur Internet
prom-internet-d = Tout fonctionne sans connexion Internet : aucun fichier ne quitte votre ordinateur.
prom-conferido-t = Vérifié avant l’enregistrement
prom-conferido-d = Chaque nouveau fichier est rouvert et vérifié avant de recevoir son nom définitif.
ini-versao = version { $versao }
dlg-pasta-origem = Dossier contenant les fichiers à convertir
dlg-pasta-arquivos = Dossier contenant les fichiers
dlg-pasta-destino = Dossier des fichiers convertis
dlg-filtro-todos = Photos, audio, vidéos et feuilles de calcul
dlg-escolha = Choisissez les fichiers

## Convertir

res-abas = { $n } feuilles
falta-lendo = Lecture des fichiers…
falta-nenhum = Choisissez des fichiers que Brivel Zeviziz connaît.
falta-sem-comum = Ces fichiers n’ont aucun format en commun. Convertissez un type à la fois.
falta-formato = Choisissez le format.
conv-inicio = Accueil
conv-eyebrow = Convertir
conv-titulo-um = Convertir en { $formato }
conv-titulo-varios = { $n ->
   *[other] Convertir { $qtd } fichiers en { $formato }
}
conv-titulo-vazio = Que voulez-vous convertir ?
conv-arquivos = Fichiers
conv-pasta = Dossier
conv-mais = Autres fichiers
conv-nao-entra = exclu
conv-tirar = Retirer de la liste
conv-lendo = Lecture…
conv-nenhum = Aucun fichier. Utilisez les boutons ci-dessus.
conv-para = Convertir en
conv-onde = Où enregistrer
conv-mesma-pasta = Dans le dossier de chaque original, avec le même nom et la nouvelle extension
conv-ao-lado = À côté des originaux
conv-escolher-pasta = Choisir un dossier…
conv-nome-2 = Si un fichier du même nom existe déjà, le nouveau est enregistré sous « nom (2) ». Rien n’est remplacé, et le nouveau fichier garde la date de l’original.
andamento = Conversion en cours : { $atual } sur { $total }
feito-cancelado = Annulé. { $feitos } sur { $total } sont prêts.
feito-um = Terminé. Le nouveau fichier a été vérifié et enregistré.
feito-todos = Terminé. { $qtd } fichiers convertis et vérifiés.
feito-parcial = { $feitos } sur { $total } convertis. Voyez ci-dessous ce qui est resté de côté.
feito-antes = (avant : { $tamanho })
feito-abrir = Ouvrir
feito-mostrar = Afficher
feito-originais = Les fichiers d’origine sont restés exactement tels quels.
rodape-arquivos = { $n ->
    [1] { $qtd } fichier · { $tamanho }
   *[other] { $qtd } fichiers · { $tamanho }
}
btn-cancelar = Annuler
btn-convertendo = Conversion…
btn-converter-para = Convertir en { $formato }
btn-converter = Convertir

## Options

op-como = Comment
op-qualidade = Qualité
op-q-alta = comme l’original
op-q-media = bonne, fichier plus léger
op-q-baixa = fichier bien plus léger
op-tamanho = Taille
op-t-original = Originale
op-t-original-d = la même taille
op-t-4k = Jusqu’à 4K
op-t-4k-d = 3840 px sur le plus grand côté
op-t-2048 = Jusqu’à 2048 px
op-t-2048-d = bien pour l’e-mail
op-t-1280 = Jusqu’à 1280 px
op-t-1280-d = réseaux sociaux et WhatsApp
op-dados = Données de la photo (date, appareil, position)
op-d-manter = Tout garder
op-d-manter-d = la galerie reste dans l’ordre
op-d-sem-loc = Retirer la position
op-d-sem-loc-d = pour l’envoyer à quelqu’un
op-d-nenhum = Tout retirer
op-d-nenhum-d = photo sans données
op-ico = L’icône sort en 256 × 256 pixels au plus, proportions conservées.
op-fundo-branco = Là où l’image est transparente, le { $formato } aura un fond blanc.
op-a-menor = Plus léger
op-a-menor-d = 128 kbit/s, bien pour la voix
op-a-normal = Normal
op-a-alta = Haute qualité
op-a-alta-d = { $taxa }, pour la musique
op-wav = WAV sans compression, 16 bits : idéal pour le montage, mais volumineux.
op-flac = FLAC sans perte : le même son, environ deux fois plus léger que le WAV.
op-v-original = Taille d’origine
op-v-original-d = si c’est déjà du H.264, seul le conteneur change
op-v-1080 = Jusqu’à Full HD
op-v-1080-d = 1920 px, pour la télé et l’ordinateur
op-v-720 = Jusqu’à HD
op-v-720-d = 1280 px, pour WhatsApp et l’e-mail
op-mp4 = Le MP4 sort en H.264 avec un son AAC, lisible sur les téléphones, les téléviseurs, les navigateurs et WhatsApp.
op-sep-pv = Point-virgule ( ; )
op-sep-pv-d = Excel en français, virgule décimale
op-sep-v = Virgule ( , )
op-sep-v-d = standard international, point décimal
op-csv-nota = Enregistré en UTF-8, pour des accents corrects dans Excel. Un classeur à plusieurs feuilles donne un CSV par feuille.
op-tudo-texto = Tout en texte (rien ne devient un nombre)
op-de-csv = Les accents et le séparateur sont détectés automatiquement. Les nombres deviennent des nombres, mais numéros de sécurité sociale, codes postaux, téléphones et codes commençant par zéro restent tels quels.
op-de-planilha = Toutes les feuilles sont reprises. Les formules deviennent leur valeur calculée.
