# Writes a CSV table of N rows and 10 columns: integers, decimals, ISO dates,
# texts with quotes, separators and non-ASCII letters. Usage: gerar_tabela.py N DESTINO
import random
import sys

linhas = int(sys.argv[1])
aleatorio = random.Random(42)
palavras = ["maçã", "pão", "café", "naïve", "Zürich", "日本", "العربية", "plain", "texto", "ação"]
with open(sys.argv[2], "w", encoding="utf-8", newline="") as saida:
    saida.write("id,quantidade,preco,data,nome,nota,ativo,codigo,fator,descricao\r\n")
    for i in range(linhas):
        nome = aleatorio.choice(palavras)
        nota = '"diz ""%s"", ok"' % aleatorio.choice(palavras)
        saida.write("%d,%d,%.2f,2024-%02d-%02d,%s,%s,%s,%05d,%.6f,%s %s\r\n" % (
            i, aleatorio.randint(0, 100000), aleatorio.uniform(0, 10000), aleatorio.randint(1, 12),
            aleatorio.randint(1, 28), nome, nota, aleatorio.choice(["sim", "não"]), aleatorio.randint(0, 99999),
            aleatorio.random(), aleatorio.choice(palavras), aleatorio.choice(palavras)))
