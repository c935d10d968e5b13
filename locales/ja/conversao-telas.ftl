# Brivel Zeviziz：画面の文言。エンジンの文言（エラーや「1,204 行」のような件数）は conversao.ftl にあります

## 上部バー

tb-garantia = 元のファイルは変更されません · ファイルがこのコンピューターの外に出ることはありません
tb-idioma = 言語
tb-tema = ライト／ダークテーマ
tb-minimizar = 最小化
tb-maximizar = 最大化
fechar = 閉じる

## エラー

err-nao-existe = { $nome } が見つかりません。移動されたか、ドライブが取り外された可能性があります。
err-leitura = { $nome } を読み込めませんでした（{ $mensagem }）。
err-leitura-sem-nome = ファイルを読み込めませんでした（{ $mensagem }）。
err-gravacao = { $nome } を保存できませんでした：{ $mensagem }。
err-formato-desconhecido = Brivel Zeviziz が対応していない形式です。
err-nao-converte = { $de } は { $para } に変換できません。
err-danificado = 開けません（{ $mensagem }）。ファイルが壊れている場合は Brivel Repair が役に立ちます。
err-protegido = 開くためのパスワードが設定されています。元のプログラムで開き、パスワードを解除してからやり直してください。
err-sem-ffmpeg = 音声・動画の変換ツールが見つかりません。Brivel Zeviziz を再インストールしてください。
err-sem-audio = この動画には音声がありません。
err-sem-video = このファイルには映像がありません。
err-conferencia = 何も保存されていません：{ $motivo }。
err-grande-demais = { $motivo }。
err-cancelado = 完了前にキャンセルされました。途中までのファイルは保存されていません。
err-nada-escolhido = ファイルを 1 つ以上選んでください。

## ファイルの種類

cat-imagem-nome = 写真と画像
cat-imagem-desc = iPhone の HEIC、Web サイトの WebP、スクリーンショットを、どこでも開ける JPG や PNG に変換します。
cat-audio-nome = 音声
cat-audio-desc = WhatsApp のボイスメッセージ、録音、音楽を、どの機器でも再生できる MP3 に変換します。
cat-video-nome = 動画
cat-video-desc = スマートフォンやカメラの動画、ダウンロードした動画を MP4 に、または音声だけを MP3 に変換します。
cat-planilha-nome = 表計算ファイル
cat-planilha-desc = 文字化けした CSV、消えてしまうゼロ、古い表計算ファイルを、正しい XLSX や CSV に変換します。

## 変換先の形式

alvo-jpg = どこでも開ける、小さめ
alvo-png = 劣化なし、透過に対応
alvo-webp = いちばん小さい、Web 向け
alvo-tiff = 印刷・保管向け
alvo-bmp = 古いプログラム向け
alvo-ico = 最大 256 px のアイコン
alvo-mp3 = どこでも再生できる
alvo-m4a = AAC、iPhone・Apple 向け
alvo-wav = 非圧縮、編集向け
alvo-flac = 劣化なし、WAV より小さい
alvo-mp4 = どこでも開ける動画
alvo-xlsx = 現行の Excel
alvo-csv = 区切りテキスト、システム連携向け

## ホーム

ini-titulo = 写真、音声、動画、表計算ファイルを、どのサイトにも送らずに変換
ini-lead = Windows で開けない iPhone の写真、車で再生できない WhatsApp の音声、テレビが読み込めない動画、文字化けした CSV。すべてこのコンピューターの中で変換され、元のファイルはそのまま残ります。
ini-qualquer-tipo = 種類を問わずファイルを選ぶ
ini-pasta-inteira = フォルダーごと変換
ini-sem-ffmpeg = このインストールには音声・動画の変換ツールが見つかりません。一般的な写真と表計算ファイルは変換できます。音声、動画、HEIC を変換するには Brivel Zeviziz を再インストールしてください。
prom-original-t = 元のファイルはそのまま
prom-original-d = 結果は毎回新しいファイルになり、既存のファイルが置き換えられることはありません。
prom-internet-t = インターネットには何も送りません
prom-internet-d = インターネットに接続しなくてもすべて動作し、ファイルがこのコンピューターの外に出ることはありません。
prom-conferido-t = 保存前に確認
prom-conferido-d = 新しいファイルはすべて開き直して確認してから、最終的な名前を付けます。
ini-versao = バージョン { $versao }
dlg-pasta-origem = 変換するファイルのあるフォルダー
dlg-pasta-arquivos = ファイルのあるフォルダー
dlg-pasta-destino = 変換したファイルの保存先フォルダー
dlg-filtro-todos = 写真、音声、動画、表計算ファイル
dlg-escolha = ファイルを選択

## 変換

res-abas = { $n } シート
falta-lendo = ファイルを読み込んでいます…
falta-nenhum = Brivel Zeviziz が対応しているファイルを選んでください。
falta-sem-comum = これらのファイルには共通の形式がありません。種類ごとに変換してください。
falta-formato = 形式を選んでください。
conv-inicio = ホーム
conv-eyebrow = 変換
conv-titulo-um = { $formato } に変換
conv-titulo-varios = { $n ->
   *[other] { $qtd } 個のファイルを { $formato } に変換
}
conv-titulo-vazio = 何を変換しますか？
conv-arquivos = ファイル
conv-pasta = フォルダー
conv-mais = ファイルを追加
conv-nao-entra = 対象外
conv-tirar = リストから外す
conv-lendo = 読み込み中…
conv-nenhum = ファイルがありません。上のボタンを使ってください。
conv-para = 変換先
conv-onde = 保存先
conv-mesma-pasta = それぞれの元のファイルと同じフォルダーに、同じ名前と新しい拡張子で保存
conv-ao-lado = 元のファイルと同じ場所
conv-escolher-pasta = フォルダーを選択…
conv-nome-2 = 同じ名前のファイルがすでにある場合、新しいファイルは「名前 (2)」として保存されます。何も置き換えられず、新しいファイルには元のファイルの日付が引き継がれます。
andamento = 変換中：{ $atual } / { $total }
feito-cancelado = キャンセルしました。{ $total } 個中 { $feitos } 個が完了しています。
feito-um = 完了しました。新しいファイルを確認して保存しました。
feito-todos = 完了しました。{ $qtd } 個のファイルを変換し、確認しました。
feito-parcial = { $total } 個中 { $feitos } 個を変換しました。変換できなかったものは下をご覧ください。
feito-antes = （変換前 { $tamanho }）
feito-abrir = 開く
feito-mostrar = 表示
feito-originais = 元のファイルはまったく変更されていません。
rodape-arquivos = { $n ->
   *[other] { $qtd } 個のファイル · { $tamanho }
}
btn-cancelar = キャンセル
btn-convertendo = 変換中…
btn-converter-para = { $formato } に変換
btn-converter = 変換

## オプション

op-como = 変換方法
op-qualidade = 画質
op-q-alta = 元とほぼ同じ
op-q-media = 良好、ファイルは小さめ
op-q-baixa = ファイルがかなり小さい
op-tamanho = サイズ
op-t-original = 元のサイズ
op-t-original-d = サイズを変えない
op-t-4k = 4K まで
op-t-4k-d = 長辺 3840 px
op-t-2048 = 2048 px まで
op-t-2048-d = メール向き
op-t-1280 = 1280 px まで
op-t-1280-d = SNS や WhatsApp 向き
op-dados = 写真のデータ（日時、カメラ、位置情報）
op-d-manter = すべて残す
op-d-manter-d = ギャラリーの並び順が保たれます
op-d-sem-loc = 位置情報を削除
op-d-sem-loc-d = 人に送るとき向き
op-d-nenhum = すべて削除
op-d-nenhum-d = データのない写真
op-ico = アイコンは縦横比を保ったまま最大 256 × 256 ピクセルになります。
op-fundo-branco = 画像の透明な部分は、{ $formato } では白い背景になります。
op-a-menor = 小さめ
op-a-menor-d = 128 kbit/s、音声向き
op-a-normal = 標準
op-a-alta = 高音質
op-a-alta-d = { $taxa }、音楽向き
op-wav = 非圧縮の 16 ビット WAV：編集に向いていますが、ファイルは大きくなります。
op-flac = 劣化のない FLAC：音はそのままで、サイズは WAV の半分ほどです。
op-v-original = 元のサイズ
op-v-original-d = すでに H.264 ならコンテナーだけを変更
op-v-1080 = フル HD まで
op-v-1080-d = 1920 px、テレビやパソコン向き
op-v-720 = HD まで
op-v-720-d = 1280 px、WhatsApp やメール向き
op-mp4 = MP4 は H.264 と AAC 音声で出力され、スマートフォン、テレビ、ブラウザー、WhatsApp で開けます。
op-sep-pv = セミコロン ( ; )
op-sep-pv-d = ヨーロッパ各国の Excel、小数点はカンマ
op-sep-v = カンマ ( , )
op-sep-v-d = 国際標準、小数点はピリオド
op-csv-nota = UTF-8 で出力するので、Excel でも文字化けしません。複数のシートがある表計算ファイルは、シートごとに 1 つの CSV になります。
op-tudo-texto = すべて文字列として扱う（数値に変換しない）
op-de-csv = 文字コードと区切り文字は自動で判定されます。数値は数値になりますが、郵便番号、電話番号、先頭が 0 のコードなどはそのまま残ります。
op-de-planilha = すべてのシートをまとめて変換します。数式は計算結果の値になります。
