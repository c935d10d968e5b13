# Writes the workbook the spreadsheet suites read: several sheets (one
# hidden, one empty), every kind of value, data that starts at C5.
# Usage: livro_openpyxl.py DESTINO [1904]
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

livro = openpyxl.Workbook()
if len(sys.argv) > 2 and sys.argv[2] == "1904":
    livro.epoch = CALENDAR_MAC_1904

jan = livro.active
jan.title = "Jan"
jan.append(["nome", "valor", "quando"])
jan.append(["ana", 1234.5, datetime.datetime(2024, 3, 5, 7, 8, 9)])
jan.append(["b\u00e9", True, datetime.date(2024, 3, 5)])
jan.append(["00123", 42, 0.1])
jan.append(["a;b", False, datetime.timedelta(days=1, hours=12)])

fev = livro.create_sheet("Fev")
fev["C5"] = "x"
fev["D14"] = 7

oculta = livro.create_sheet("Oculta")
oculta["A1"] = 1
oculta.sheet_state = "hidden"

livro.create_sheet("Vazia")
livro.save(sys.argv[1])
