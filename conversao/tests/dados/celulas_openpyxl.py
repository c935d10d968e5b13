# Prints every non-empty cell of a workbook as openpyxl reads it, one line
# each: sheet, coordinate, data type, value (repr), number format.
# Usage: celulas_openpyxl.py LIVRO
import sys

import openpyxl

livro = openpyxl.load_workbook(sys.argv[1])
for folha in livro.worksheets:
    for linha in folha.iter_rows():
        for celula in linha:
            if celula.value is not None:
                print("\t".join([folha.title, celula.coordinate, celula.data_type, repr(celula.value),
                                 celula.number_format]))
