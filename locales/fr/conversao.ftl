# Brivel Zeviziz : phrases du moteur de conversion (erreurs, vérification du résultat et détail de chaque résultat)
# Les écrans lisent aussi ce fichier ; leurs propres textes se trouvent dans conversao-telas.ftl

## Erreurs
erro-nao-existe = introuvable : { $caminho }
erro-leitura = impossible de lire { $caminho } : { $mensagem }
erro-gravacao = impossible d’enregistrer { $caminho } : { $mensagem }
erro-formato-desconhecido = { $caminho } : un format que Brivel Zeviziz ne connaît pas
erro-nao-converte = { $caminho } : { $de } ne peut pas devenir { $para }
erro-danificado = { $caminho } ne s’ouvre pas ({ $mensagem }) ; si le fichier est endommagé, Brivel Repair peut aider
erro-protegido = { $caminho } a un mot de passe d’ouverture ; ouvrez-le dans le programme d’origine, retirez le mot de passe et réessayez
erro-sem-ffmpeg = le convertisseur audio et vidéo (FFmpeg) est introuvable ; réinstallez Brivel Zeviziz
erro-sem-audio = { $caminho } n’a pas de son
erro-sem-video = { $caminho } n’a pas d’image vidéo
erro-conferencia = { $caminho } : le résultat n’a pas passé la vérification ({ $motivo }) ; rien n’a été enregistré sous le nom final
erro-grande-demais = { $caminho } : { $motivo }
erro-cancelado = annulé
erro-nada-escolhido = aucun fichier choisi
erro-nome-ocupado = le nom a été pris pendant l’enregistrement ; réessayez
erro-nao-e-imagem = { $formato } n’est pas un format d’image
erro-nao-e-convertido = ce n’est pas un fichier converti : { $caminho }

## Pourquoi un fichier ne s’ouvre pas
danif-sem-faixas = ni son ni image lisibles
danif-formato-nao-reconhecido = format non reconnu
danif-nao-abriu = ne s’est pas ouvert
danif-conversor-parou = le convertisseur s’est arrêté sur une erreur

## Vérification du résultat (le motif, quand elle échoue)
conf-vazio = le fichier produit est vide
conf-imagem-nao-abre = la nouvelle image ne s’ouvre pas : { $erro }
conf-dimensoes = { $tem } au lieu de { $esperado }
conf-midia-nao-abre = le nouveau fichier ne s’ouvre pas ({ $erro })
conf-sem-som = le nouveau fichier n’a pas de son
conf-nao-h264 = la nouvelle vidéo n’est pas en H.264
conf-duracao = durée de { $tem } au lieu de { $esperado }
conf-planilha-nao-abre = le nouveau classeur ne s’ouvre pas : { $erro }
conf-abas = { $tem } feuilles au lieu de { $esperado }
conf-linhas-aba = la feuille « { $aba } » a { $tem } lignes au lieu de { $esperado }
conf-linhas = { $tem } lignes au lieu de { $esperado }

## Classeur trop grand pour le XLSX
grande-linhas = la feuille « { $aba } » a { $qtd } lignes, et Excel en accepte au plus { $max }
grande-colunas = la feuille « { $aba } » a { $qtd } colonnes, et Excel en accepte au plus { $max }
grande-celula = la cellule de la ligne { $linha } contient plus de texte qu’Excel n’en accepte ({ $max } caractères)

## Détail de chaque résultat
linhas = { $n ->
    [1] { $qtd } ligne
   *[other] { $qtd } lignes
}
linhas-em-abas = { $n ->
    [1] { $qtd } ligne sur { $abas } feuilles
   *[other] { $qtd } lignes sur { $abas } feuilles
}
lido-como = lu en { $leitura }
leitura-csv = { $codificacao }, séparé par des { $separador }
sep-ponto-e-virgula = points-virgules
sep-virgula = virgules
sep-tabulacao = tabulations
sep-barra = barres verticales
tamanho-bytes = { $n ->
    [1] { $qtd } octet
   *[other] { $qtd } octets
}
tipo-planilha = classeur

## Noms (sans marques de direction : ils deviennent des noms de fichier et de feuille)
nome-arquivo = fichier
nome-aba-padrao = Feuille
