# Brivel Zeviziz: عبارات محرك التحويل (الأخطاء، والتحقق من النتيجة، وتفاصيل كل نتيجة)
# تقرأ الشاشات هذا الملف أيضًا، أما نصوص الشاشات الخاصة بها ففي conversao-telas.ftl
# كل متغير محاط بعلامتي العزل FSI وPDI لكي تحافظ المسارات والأرقام على ترتيبها داخل النص العربي

## الأخطاء
erro-nao-existe = غير موجود: ⁨{ $caminho }⁩
erro-leitura = تعذّرت قراءة ⁨{ $caminho }⁩: ⁨{ $mensagem }⁩
erro-gravacao = تعذّر حفظ ⁨{ $caminho }⁩: ⁨{ $mensagem }⁩
erro-formato-desconhecido = ⁨{ $caminho }⁩: صيغة لا يعرفها Brivel Zeviziz
erro-nao-converte = ⁨{ $caminho }⁩: لا يمكن تحويل ⁨{ $de }⁩ إلى ⁨{ $para }⁩
erro-danificado = ⁨{ $caminho }⁩ لا يُفتح (⁨{ $mensagem }⁩)؛ إن كان الملف تالفًا فقد يساعدك Brivel Repair
erro-protegido = ⁨{ $caminho }⁩ محمي بكلمة مرور للفتح؛ افتحه في البرنامج الأصلي، وأزل كلمة المرور، ثم حاول مرة أخرى
erro-sem-ffmpeg = لم يُعثر على محوّل الصوت والفيديو (FFmpeg)؛ أعد تثبيت Brivel Zeviziz
erro-sem-audio = لا يحتوي ⁨{ $caminho }⁩ على صوت
erro-sem-video = لا يحتوي ⁨{ $caminho }⁩ على صورة فيديو
erro-conferencia = ⁨{ $caminho }⁩: لم تجتز النتيجة التحقق (⁨{ $motivo }⁩)؛ لم يُحفظ شيء بالاسم النهائي
erro-grande-demais = ⁨{ $caminho }⁩: ⁨{ $motivo }⁩
erro-cancelado = أُلغيت العملية
erro-nada-escolhido = لم يُختر أي ملف
erro-nome-ocupado = صار الاسم مستخدمًا أثناء الحفظ؛ حاول مرة أخرى
erro-nao-e-imagem = ⁨{ $formato }⁩ ليست صيغة صورة
erro-nao-e-convertido = ليس ملفًا محوَّلًا: ⁨{ $caminho }⁩

## لماذا لا يُفتح ملف
danif-sem-faixas = لا صوت ولا صورة يمكن قراءتهما
danif-formato-nao-reconhecido = صيغة غير معروفة
danif-nao-abriu = لم يُفتح
danif-conversor-parou = توقف المحوّل بسبب خطأ

## التحقق من النتيجة (السبب، عندما لا تجتازه)
conf-vazio = الملف الناتج فارغ
conf-imagem-nao-abre = الصورة الجديدة لا تُفتح: ⁨{ $erro }⁩
conf-dimensoes = ⁨{ $tem }⁩ بدلًا من ⁨{ $esperado }⁩
conf-midia-nao-abre = الملف الجديد لا يُفتح (⁨{ $erro }⁩)
conf-sem-som = الملف الجديد بلا صوت
conf-nao-h264 = الفيديو الجديد ليس بصيغة H.264
conf-duracao = المدة ⁨{ $tem }⁩ بدلًا من ⁨{ $esperado }⁩
conf-planilha-nao-abre = جدول البيانات الجديد لا يُفتح: ⁨{ $erro }⁩
conf-abas = عدد الأوراق ⁨{ $tem }⁩ بدلًا من ⁨{ $esperado }⁩
conf-linhas-aba = عدد صفوف الورقة «⁨{ $aba }⁩» ⁨{ $tem }⁩ بدلًا من ⁨{ $esperado }⁩
conf-linhas = عدد الصفوف ⁨{ $tem }⁩ بدلًا من ⁨{ $esperado }⁩

## جدول بيانات أكبر مما يقبله XLSX
grande-linhas = عدد صفوف الورقة «⁨{ $aba }⁩» هو ⁨{ $qtd }⁩، وأقصى ما يقبله Excel هو ⁨{ $max }⁩
grande-colunas = عدد أعمدة الورقة «⁨{ $aba }⁩» هو ⁨{ $qtd }⁩، وأقصى ما يقبله Excel هو ⁨{ $max }⁩
grande-celula = نص الخلية في الصف ⁨{ $linha }⁩ أطول مما يقبله Excel (الحد الأقصى ⁨{ $max }⁩ حرفًا)

## تفاصيل كل نتيجة
linhas = { $n ->
    [one] صف واحد
    [two] صفان
    [few] ⁨{ $qtd }⁩ صفوف
   *[other] ⁨{ $qtd }⁩ صفًا
}
linhas-em-abas = { $n ->
    [one] صف واحد في أوراق عددها ⁨{ $abas }⁩
    [two] صفان في أوراق عددها ⁨{ $abas }⁩
    [few] ⁨{ $qtd }⁩ صفوف في أوراق عددها ⁨{ $abas }⁩
   *[other] ⁨{ $qtd }⁩ صفًا في أوراق عددها ⁨{ $abas }⁩
}
lido-como = قُرئ بصيغة ⁨{ $leitura }⁩
leitura-csv = ⁨{ $codificacao }⁩، مفصول بـ⁨{ $separador }⁩
sep-ponto-e-virgula = فواصل منقوطة
sep-virgula = فواصل
sep-tabulacao = علامات جدولة
sep-barra = خطوط عمودية
tamanho-bytes = { $n ->
   *[other] ⁨{ $qtd }⁩ بايت
}
tipo-planilha = جدول بيانات

## الأسماء (بلا علامات اتجاه: تدخل في أسماء الملفات والأوراق)
nome-arquivo = ملف
nome-aba-padrao = ورقة
