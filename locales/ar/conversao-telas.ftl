# Brivel Zeviziz: نصوص الشاشات؛ أما عبارات المحرك (الأخطاء، والأعداد مثل 1,204 صفوف) ففي conversao.ftl
# كل متغير محاط بعلامتي العزل FSI وPDI لكي تحافظ الأسماء والأرقام على ترتيبها داخل النص العربي

## الشريط العلوي

tb-garantia = لا يُغيَّر الأصل أبدًا · لا تغادر ملفاتك الحاسوب
tb-idioma = اللغة
tb-tema = المظهر الفاتح/الداكن
tb-minimizar = تصغير
tb-maximizar = تكبير
fechar = إغلاق

## الأخطاء

err-nao-existe = لم نعثر على ⁨{ $nome }⁩. هل نُقل، أم فُصل القرص؟
err-leitura = تعذّرت قراءة ⁨{ $nome }⁩ (⁨{ $mensagem }⁩).
err-leitura-sem-nome = تعذّرت قراءة الملف (⁨{ $mensagem }⁩).
err-gravacao = تعذّر حفظ ⁨{ $nome }⁩: ⁨{ $mensagem }⁩.
err-formato-desconhecido = صيغة لا يعرفها Brivel Zeviziz.
err-nao-converte = لا يمكن تحويل ⁨{ $de }⁩ إلى ⁨{ $para }⁩.
err-danificado = لا يُفتح (⁨{ $mensagem }⁩). إن كان الملف تالفًا فقد يساعدك Brivel Repair.
err-protegido = الملف محمي بكلمة مرور للفتح. افتحه في البرنامج الأصلي، وأزل كلمة المرور، ثم حاول مرة أخرى.
err-sem-ffmpeg = لم يُعثر على محوّل الصوت والفيديو. أعد تثبيت Brivel Zeviziz.
err-sem-audio = لا يحتوي هذا الفيديو على صوت.
err-sem-video = لا يحتوي هذا الملف على صورة فيديو.
err-conferencia = لم يُحفظ شيء: ⁨{ $motivo }⁩.
err-grande-demais = ⁨{ $motivo }⁩.
err-cancelado = أُلغيت العملية قبل انتهائها. لم يُحفظ أي ملف ناقص.
err-nada-escolhido = اختر ملفًا واحدًا على الأقل.

## أنواع الملفات

cat-imagem-nome = الصور
cat-imagem-desc = صور HEIC من iPhone وWebP من المواقع ولقطات الشاشة تصبح JPG أو PNG تُفتح في أي مكان.
cat-audio-nome = الصوت
cat-audio-desc = رسائل WhatsApp الصوتية والتسجيلات والموسيقى تصبح MP3 يعمل على أي جهاز.
cat-video-nome = الفيديو
cat-video-desc = مقاطع الفيديو من الهاتف والكاميرا والمقاطع التي نزّلتها تصبح MP4، أو الصوت وحده بصيغة MP3.
cat-planilha-nome = جداول البيانات
cat-planilha-desc = ملفات CSV ذات الحروف المشوّهة والأصفار التي تختفي وجداول البيانات القديمة تصبح XLSX أو CSV سليمًا.

## صيغ الوجهة

alvo-jpg = يُفتح في كل مكان، وحجمه أصغر
alvo-png = بلا فقدان، مع الشفافية
alvo-webp = الأصغر حجمًا، للمواقع
alvo-tiff = للطباعة والأرشفة
alvo-bmp = للبرامج القديمة
alvo-ico = أيقونة حتى 256 px
alvo-mp3 = يعمل في كل مكان
alvo-m4a = AAC، لأجهزة iPhone وApple
alvo-wav = بلا ضغط، للتحرير
alvo-flac = بلا فقدان، وأصغر من WAV
alvo-mp4 = فيديو يُفتح في كل مكان
alvo-xlsx = Excel الحديث
alvo-csv = نص مفصول، للأنظمة

## البداية

ini-titulo = حوّل الصور والصوت والفيديو وجداول البيانات دون إرسال أي شيء إلى أي موقع
ini-lead = صورة iPhone التي لا تُفتح في Windows، ورسالة WhatsApp الصوتية التي لا تعمل في السيارة، والفيديو الذي لا يقرؤه التلفاز، وملف CSV ذو الحروف الغريبة. يُحوَّل كل شيء هنا، على حاسوبك، ويبقى الملف الأصلي كما كان.
ini-qualquer-tipo = اختيار ملفات من أي نوع
ini-pasta-inteira = تحويل مجلد كامل
ini-sem-ffmpeg = لم يُعثر على محوّل الصوت والفيديو في هذا التثبيت. الصور العادية وجداول البيانات تعمل؛ أما الصوت والفيديو وHEIC فتحتاج إلى إعادة تثبيت Brivel Zeviziz.
prom-original-t = يبقى الأصل كما كان
prom-original-d = كل نتيجة ملف جديد، ولا يُستبدل أي شيء موجود.
prom-internet-t = لا يذهب شيء إلى الإنترنت
prom-internet-d = يعمل كل شيء دون اتصال بالإنترنت: لا يغادر أي ملف حاسوبك.
prom-conferido-t = يُتحقق منه قبل الحفظ
prom-conferido-d = يُعاد فتح كل ملف جديد ويُتحقق منه قبل أن يأخذ اسمه النهائي.
ini-versao = الإصدار ⁨{ $versao }⁩
dlg-pasta-origem = المجلد الذي فيه الملفات المراد تحويلها
dlg-pasta-arquivos = المجلد الذي فيه الملفات
dlg-pasta-destino = مجلد الملفات المحوَّلة
dlg-filtro-todos = الصور والصوت والفيديو وجداول البيانات
dlg-escolha = اختر الملفات

## التحويل

res-abas = عدد الأوراق: ⁨{ $n }⁩
falta-lendo = جارٍ قراءة الملفات…
falta-nenhum = اختر ملفات يعرفها Brivel Zeviziz.
falta-sem-comum = لا توجد صيغة مشتركة بين هذه الملفات. حوّل نوعًا واحدًا في كل مرة.
falta-formato = اختر الصيغة.
conv-inicio = البداية
conv-eyebrow = تحويل
conv-titulo-um = تحويل إلى ⁨{ $formato }⁩
conv-titulo-varios = { $n ->
    [two] تحويل ملفين إلى ⁨{ $formato }⁩
    [few] تحويل ⁨{ $qtd }⁩ ملفات إلى ⁨{ $formato }⁩
   *[other] تحويل ⁨{ $qtd }⁩ ملفًا إلى ⁨{ $formato }⁩
}
conv-titulo-vazio = ماذا سنحوّل؟
conv-arquivos = الملفات
conv-pasta = مجلد
conv-mais = ملفات أخرى
conv-nao-entra = مستبعد
conv-tirar = إزالة من القائمة
conv-lendo = جارٍ القراءة…
conv-nenhum = لا توجد ملفات. استخدم الأزرار أعلاه.
conv-para = التحويل إلى
conv-onde = مكان الحفظ
conv-mesma-pasta = في مجلد كل ملف أصلي، بالاسم نفسه والامتداد الجديد
conv-ao-lado = بجانب الملفات الأصلية
conv-escolher-pasta = اختيار مجلد…
conv-nome-2 = إذا وُجد ملف بالاسم نفسه، يُحفظ الملف الجديد باسم «الاسم (2)». لا يُستبدل أي شيء، ويحتفظ الملف الجديد بتاريخ الأصل.
andamento = جارٍ تحويل ⁨{ $atual }⁩ من ⁨{ $total }⁩
feito-cancelado = أُلغي التحويل. اكتمل ⁨{ $feitos }⁩ من ⁨{ $total }⁩.
feito-um = تم. تحققنا من الملف الجديد وحفظناه.
feito-todos = تم. حُوِّل ⁨{ $qtd }⁩ من الملفات وتحققنا منها.
feito-parcial = حُوِّل ⁨{ $feitos }⁩ من ⁨{ $total }⁩. انظر أدناه ما لم يُحوَّل.
feito-antes = (قبل: ⁨{ $tamanho }⁩)
feito-abrir = فتح
feito-mostrar = إظهار
feito-originais = تبقى الملفات الأصلية كما كانت تمامًا.
rodape-arquivos = { $n ->
    [one] ملف واحد · ⁨{ $tamanho }⁩
    [two] ملفان · ⁨{ $tamanho }⁩
    [few] ⁨{ $qtd }⁩ ملفات · ⁨{ $tamanho }⁩
   *[other] ⁨{ $qtd }⁩ ملفًا · ⁨{ $tamanho }⁩
}
btn-cancelar = إلغاء
btn-convertendo = جارٍ التحويل…
btn-converter-para = تحويل إلى ⁨{ $formato }⁩
btn-converter = تحويل

## الخيارات

op-como = الطريقة
op-qualidade = الجودة
op-q-alta = مثل الأصل
op-q-media = جيدة، وملف أصغر
op-q-baixa = ملف أصغر بكثير
op-tamanho = الأبعاد
op-t-original = الأصلية
op-t-original-d = الأبعاد نفسها
op-t-4k = حتى 4K
op-t-4k-d = 3840 px للضلع الأطول
op-t-2048 = حتى 2048 px
op-t-2048-d = مناسب للبريد الإلكتروني
op-t-1280 = حتى 1280 px
op-t-1280-d = للشبكات الاجتماعية وWhatsApp
op-dados = بيانات الصورة (التاريخ، الكاميرا، الموقع)
op-d-manter = إبقاء كل شيء
op-d-manter-d = يبقى ترتيب المعرض كما هو
op-d-sem-loc = إزالة الموقع
op-d-sem-loc-d = لإرسالها إلى شخص ما
op-d-nenhum = إزالة كل شيء
op-d-nenhum-d = صورة بلا بيانات
op-ico = تخرج الأيقونة بحجم 256 × 256 بكسل على الأكثر، مع الحفاظ على التناسب.
op-fundo-branco = حيث تكون الصورة شفافة، تصبح خلفية ⁨{ $formato }⁩ بيضاء.
op-a-menor = أصغر
op-a-menor-d = 128 kbit/s، مناسب للكلام
op-a-normal = عادية
op-a-alta = عالية
op-a-alta-d = ⁨{ $taxa }⁩، للموسيقى
op-wav = WAV بلا ضغط، 16 بت: مناسب للتحرير، لكن حجمه كبير.
op-flac = FLAC بلا فقدان: الصوت نفسه، بنحو نصف حجم WAV.
op-v-original = الأبعاد الأصلية
op-v-original-d = إن كان H.264 أصلًا، تتغير الحاوية فقط
op-v-1080 = حتى Full HD
op-v-1080-d = 1920 px، للتلفاز والحاسوب
op-v-720 = حتى HD
op-v-720-d = 1280 px، لـWhatsApp والبريد الإلكتروني
op-mp4 = يخرج MP4 بترميز H.264 مع صوت AAC، ويُفتح على الهواتف والتلفزيونات والمتصفحات وفي WhatsApp.
op-sep-pv = فاصلة منقوطة ( ; )
op-sep-pv-d = Excel بلغات أوروبية كثيرة، فاصلة عشرية
op-sep-v = فاصلة ( , )
op-sep-v-d = المعيار الدولي، نقطة عشرية
op-csv-nota = يُحفظ بترميز UTF-8، فتظهر الحروف صحيحة في Excel. جدول البيانات ذو الأوراق المتعددة يصبح ملف CSV لكل ورقة.
op-tudo-texto = كل شيء نصًّا (لا شيء يصبح رقمًا)
op-de-csv = يُكتشف الترميز والفاصل تلقائيًا. تصبح الأرقام أرقامًا، أما أرقام الهوية والرموز البريدية وأرقام الهاتف والرموز التي تبدأ بصفر فتبقى كما هي.
op-de-planilha = تُنقل كل الأوراق معًا. تصبح الصيغ قيمها المحسوبة.
