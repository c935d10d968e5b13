// Helpers for the spreadsheet suites: small XLSX packages built part by part
// (for damage no office program would write), a sheet described as text, and
// the peak memory of a reading or writing.
#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <zip.h>

#include "planilha/csv.hpp"
#include "planilha/modelo.hpp"

namespace conversao::teste {

struct ParteZip {
    std::string nome;
    std::string conteudo;
};

inline void montar_zip(const std::filesystem::path& caminho, const std::vector<ParteZip>& partes) {
    int erro = 0;
    zip_t* arquivo = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    for (const ParteZip& parte : partes) {
        zip_source_t* fonte = zip_source_buffer(arquivo, parte.conteudo.data(), parte.conteudo.size(), 0);
        zip_file_add(arquivo, parte.nome.c_str(), fonte, ZIP_FL_ENC_UTF_8);
    }
    zip_close(arquivo);
}

// A workbook with one worksheet per sheetData body given, named Plan1, Plan2...
inline std::vector<ParteZip> livro_xlsx(const std::vector<std::string>& corpos, const std::string& textos = "",
                                        const std::string& estilos = "", bool sistema_1904 = false) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string tipo = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string livro = "<workbook " + ns + ">" + (sistema_1904 ? "<workbookPr date1904=\"1\"/>" : "") + "<sheets>";
    std::string relacoes = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<ParteZip> partes;
    for (std::size_t i = 0; i < corpos.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        livro += "<sheet name=\"Plan" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        relacoes += "<Relationship Id=\"rId" + n + "\" Type=\"" + tipo + "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        partes.push_back({"xl/worksheets/sheet" + n + ".xml",
                          "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" + corpos[i] + "</sheetData></worksheet>"});
    }
    if (!textos.empty()) {
        relacoes += "<Relationship Id=\"rT\" Type=\"" + tipo + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        partes.push_back({"xl/sharedStrings.xml", "<sst " + ns + ">" + textos + "</sst>"});
    }
    if (!estilos.empty()) {
        relacoes += "<Relationship Id=\"rS\" Type=\"" + tipo + "styles\" Target=\"/xl/styles.xml\"/>";
        partes.push_back({"xl/styles.xml", "<styleSheet " + ns + ">" + estilos + "</styleSheet>"});
    }
    partes.push_back({"_rels/.rels",
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" + tipo + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                      "</Relationships>"});
    partes.push_back({"xl/workbook.xml", livro + "</sheets></workbook>"});
    partes.push_back({"xl/_rels/workbook.xml.rels", relacoes + "</Relationships>"});
    return partes;
}

inline std::string referencia(std::uint64_t linha, std::uint32_t coluna) {
    std::string letras;
    for (std::uint64_t c = std::uint64_t{coluna} + 1; c > 0; c = (c - 1) / 26) {
        letras.insert(letras.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return letras + std::to_string(linha + 1);
}

// Each stored cell as "B2 t:text", "C3 n:1.5", "D4 b:1" or "E5 d:2023-03-15 12:00:00".
inline std::vector<std::string> descrever(const planilha::Aba& aba) {
    using planilha::Tipo;
    std::vector<std::string> linhas;
    for (std::size_t k = 0; k < aba.quantas_linhas(); ++k) {
        for (const planilha::Celula& c : aba.celulas_da_linha(k)) {
            std::string d = referencia(aba.indice_linha(k), c.coluna()) + " ";
            switch (c.tipo()) {
                case Tipo::texto: d += "t:" + std::string(aba.texto(c)); break;
                case Tipo::numero: d += "n:" + planilha::texto_do_numero(c.numero()); break;
                case Tipo::logico: d += c.logico() ? "b:1" : "b:0"; break;
                case Tipo::data_hora: {
                    planilha::Aba so_a_data("d");
                    so_a_data.por_data_hora(0, 0, c.serial());
                    so_a_data.concluir();
                    const planilha::Crescente<char> csv = planilha::montar_csv(so_a_data, Separador::virgula);
                    d += "d:" + std::string(csv.data() + 3, csv.size() - 5);
                    break;
                }
                case Tipo::vazia: break;
            }
            linhas.push_back(std::move(d));
        }
    }
    return linhas;
}

// How much resident memory the process gained at its peak since this was
// made: the measure of what reading or writing a workbook holds at once.
class PicoDeMemoria {
public:
    PicoDeMemoria() {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        inicio_ = campo("VmRSS:");
    }
    // The kernel's per-thread RSS counts are folded in lazily, so with more
    // than one thread the peak read later may still lag the start read here.
    std::uint64_t acrescimo() const {
        const std::uint64_t pico = campo("VmHWM:");
        return pico > inicio_ ? pico - inicio_ : 0;
    }

private:
    // A line of /proc/self/status, in bytes.
    static std::uint64_t campo(std::string_view nome) {
        std::ifstream status("/proc/self/status");
        std::string linha;
        while (std::getline(status, linha)) {
            if (linha.starts_with(nome)) return std::stoull(linha.substr(nome.size())) * 1024;
        }
        return 0;
    }
    std::uint64_t inicio_ = 0;
};

}  // namespace conversao::teste
