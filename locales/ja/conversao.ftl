# Brivel Zeviziz：変換エンジンの文言（エラー、結果の検証、各結果の詳細）
# 画面もこのファイルを読み込みます。画面独自の文言は conversao-telas.ftl にあります

## エラー
erro-nao-existe = 見つかりません：{ $caminho }
erro-leitura = { $caminho } を読み込めませんでした：{ $mensagem }
erro-gravacao = { $caminho } を保存できませんでした：{ $mensagem }
erro-formato-desconhecido = { $caminho }：Brivel Zeviziz が対応していない形式です
erro-nao-converte = { $caminho }：{ $de } は { $para } に変換できません
erro-danificado = { $caminho } を開けません（{ $mensagem }）。ファイルが壊れている場合は Brivel Repair が役に立ちます
erro-protegido = { $caminho } には開くためのパスワードが設定されています。元のプログラムで開き、パスワードを解除してからやり直してください
erro-sem-ffmpeg = 音声・動画の変換ツール（FFmpeg）が見つかりません。Brivel Zeviziz を再インストールしてください
erro-sem-audio = { $caminho } には音声がありません
erro-sem-video = { $caminho } には映像がありません
erro-conferencia = { $caminho }：結果が検証を通りませんでした（{ $motivo }）。最終的な名前では何も保存されていません
erro-grande-demais = { $caminho }：{ $motivo }
erro-cancelado = キャンセルされました
erro-nada-escolhido = ファイルが選択されていません
erro-nome-ocupado = 保存中にその名前が使われました。もう一度お試しください
erro-nao-e-imagem = { $formato } は画像形式ではありません
erro-nao-e-convertido = 変換済みのファイルではありません：{ $caminho }

## ファイルが開けない理由
danif-sem-faixas = 読み取れる音声も映像もありません
danif-formato-nao-reconhecido = 形式を認識できません
danif-nao-abriu = 開けませんでした
danif-conversor-parou = 変換ツールがエラーで停止しました

## 結果の検証（通らなかったときの理由）
conf-vazio = 作成されたファイルが空でした
conf-imagem-nao-abre = 新しい画像を開けません：{ $erro }
conf-dimensoes = { $esperado } のはずが { $tem } になりました
conf-midia-nao-abre = 新しいファイルを開けません（{ $erro }）
conf-sem-som = 新しいファイルに音声がありません
conf-nao-h264 = 新しい動画が H.264 になっていません
conf-duracao = 長さが { $esperado } のはずが { $tem } になりました
conf-planilha-nao-abre = 新しい表計算ファイルを開けません：{ $erro }
conf-abas = シートが { $esperado } 枚のはずが { $tem } 枚でした
conf-linhas-aba = シート「{ $aba }」が { $esperado } 行のはずが { $tem } 行でした
conf-linhas = { $esperado } 行のはずが { $tem } 行でした

## XLSX には大きすぎる表計算ファイル
grande-linhas = シート「{ $aba }」は { $qtd } 行ありますが、Excel で扱えるのは { $max } 行までです
grande-colunas = シート「{ $aba }」は { $qtd } 列ありますが、Excel で扱えるのは { $max } 列までです
grande-celula = { $linha } 行目のセルの文字数が Excel の上限（{ $max } 文字）を超えています

## 各結果の詳細
linhas = { $n ->
   *[other] { $qtd } 行
}
linhas-em-abas = { $n ->
   *[other] { $abas } シートで { $qtd } 行
}
lido-como = { $leitura }として読み込み
leitura-csv = { $codificacao }・{ $separador }区切り
sep-ponto-e-virgula = セミコロン
sep-virgula = カンマ
sep-tabulacao = タブ
sep-barra = 縦棒
tamanho-bytes = { $n ->
   *[other] { $qtd } バイト
}
tipo-planilha = 表計算ファイル

## 名前（方向制御文字なし：ファイル名とシート名に使われます）
nome-arquivo = ファイル
nome-aba-padrao = シート
