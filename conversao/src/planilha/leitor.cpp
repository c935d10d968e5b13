/*
 * Chooses and opens the reader for a workbook file, turns each value a reader finds into a cell of
 * the sheet model, and reads whole workbooks into that model. Opening checks for password
 * protection first, then lets a known extension pick one format, and otherwise tries every format
 * in FORMATOS order. Reader failures stay ErroLeitor until erro_de_planilha maps them to the
 * engine's protected or damaged error. Readers without their own streaming get the default
 * ler_aba_em, which reads the sheet whole and then replays it.
 */
#include "planilha/leitor.hpp"

#include <array>

#include "planilha/ods.hpp"
#include "planilha/protecao.hpp"
#include "planilha/xls.hpp"
#include "planilha/xlsb.hpp"
#include "planilha/xlsx.hpp"

namespace conversao::planilha {

namespace {

using Abrir = Lido<std::unique_ptr<LivroAberto>> (*)(const std::filesystem::path&);

// One format's opener with up to three extensions; empty entries only pad the array and never
// match.
struct FormatoLivro {
    std::array<std::string_view, 3> extensoes;
    Abrir abrir;
};

// In the order the trial goes through them.
constexpr std::array<FormatoLivro, 4> FORMATOS = {{
    {{"xls", "xla", ""}, &abrir_xls},
    {{"xlsx", "xlsm", "xlam"}, &abrir_xlsx},
    {{"xlsb", "", ""}, &abrir_xlsb},
    {{"ods", "", ""}, &abrir_ods},
}};

// Added to a 1904-system serial to give the 1900-system serial, so a stored 0 there becomes 1462.
constexpr double DIAS_1900_ATE_1904 = 1462;

// As written: "XLSX" is not taken for "xlsx" and goes through the trial.
std::string extensao(const std::filesystem::path& caminho) {
    // The last dot splits off the extension, so "a.tar.xlsx" gives "xlsx"; a name with no dot, or
    // whose only dot is its first character as in ".xlsx", gives none.
    const std::string nome = caminho.filename().native();
    const std::size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos || ponto == 0) return {};
    return nome.substr(ponto + 1);
}

}  // namespace

std::string_view nome_do_erro(ErroCelula erro) {
    switch (erro) {
        case ErroCelula::div0: return "Div0";
        case ErroCelula::na: return "NA";
        case ErroCelula::name: return "Name";
        case ErroCelula::null: return "Null";
        case ErroCelula::num: return "Num";
        case ErroCelula::ref: return "Ref";
        case ErroCelula::value: return "Value";
        case ErroCelula::getting_data: return "GettingData";
    }
    // Reached only for a value outside the enum's named ones.
    return "Value";
}

std::optional<ErroCelula> erro_de_texto(std::string_view texto) {
    // Matches the whole text exactly and case-sensitively; any other text is not an error value.
    if (texto == "#DIV/0!") return ErroCelula::div0;
    if (texto == "#N/A") return ErroCelula::na;
    if (texto == "#NAME?") return ErroCelula::name;
    if (texto == "#NULL!") return ErroCelula::null;
    if (texto == "#NUM!") return ErroCelula::num;
    if (texto == "#REF!") return ErroCelula::ref;
    if (texto == "#VALUE!") return ErroCelula::value;
    if (texto == "#GETTING_DATA") return ErroCelula::getting_data;
    return std::nullopt;
}

std::optional<ErroCelula> erro_de_codigo(std::uint8_t codigo) {
    switch (codigo) {
        case 0x00: return ErroCelula::null;
        case 0x07: return ErroCelula::div0;
        case 0x0F: return ErroCelula::value;
        case 0x17: return ErroCelula::ref;
        case 0x1D: return ErroCelula::name;
        case 0x24: return ErroCelula::num;
        case 0x2A: return ErroCelula::na;
        case 0x2B: return ErroCelula::getting_data;
        default: return std::nullopt;
    }
}

void por_valor(DestinoCelulas& destino, std::uint64_t linha, std::uint32_t coluna, const ValorLido& valor) {
    struct Visitante {
        DestinoCelulas& destino;
        std::uint64_t linha;
        std::uint32_t coluna;
        void operator()(std::monostate) const {}
        // Integers become doubles because por_numero takes a double.
        void operator()(std::int64_t n) const { destino.por_numero(linha, coluna, static_cast<double>(n)); }
        void operator()(double n) const { destino.por_numero(linha, coluna, n); }
        void operator()(std::string_view t) const { destino.por_texto(linha, coluna, t); }
        void operator()(bool b) const { destino.por_logico(linha, coluna, b); }
        void operator()(const DiasGuardados& d) const {
            // A duration keeps its stored days in whichever date system it came from; only a
            // date-time is shifted to the 1900 system.
            if (d.duracao) return destino.por_numero(linha, coluna, d.dias);
            const double serial = d.sistema_1904 ? d.dias + DIAS_1900_ATE_1904 : d.dias;
            // Outside the calendar the stored number stays as it was, in its own system.
            if (!data_hora_de_serial(serial)) return destino.por_numero(linha, coluna, d.dias);
            destino.por_data_hora(linha, coluna, serial);
        }
        void operator()(const TextoIso& t) const { destino.por_texto(linha, coluna, t.texto); }
        void operator()(ErroCelula e) const {
            // For example, div0 gives "#Div0", not the "#DIV/0!" spelling that erro_de_texto
            // reads.
            std::string texto = "#";
            texto += nome_do_erro(e);
            destino.por_texto(linha, coluna, texto);
        }
    };
    std::visit(Visitante{destino, linha, coluna}, valor);
}

Lido<std::unique_ptr<LivroAberto>> abrir_livro(const std::filesystem::path& caminho) {
    // A protected workbook says so whatever its extension, before any format
    // would fail on it in its own words.
    if (auto protegido = protecao_do_livro(caminho)) return std::unexpected(*protegido);
    const std::string ext = extensao(caminho);
    // A known extension commits to its format: that reader's result, error included, is returned
    // as it is, with no trial of the others.
    for (const FormatoLivro& formato : FORMATOS) {
        for (const std::string_view e : formato.extensoes) {
            if (!e.empty() && e == ext) return formato.abrir(caminho);
        }
    }
    // The trial keeps the first format that opens and drops the errors of those that failed.
    for (const FormatoLivro& formato : FORMATOS) {
        auto livro = formato.abrir(caminho);
        if (livro) return livro;
    }
    return std::unexpected(ErroLeitor{"Cannot detect file format"});
}

Lido<void> LivroAberto::ler_aba_em(std::size_t indice, DestinoCelulas& destino) {
    // This default reads the sheet whole and replays it, so a reader without its own ler_aba_em
    // saves no memory by streaming.
    auto aba = ler_aba(indice);
    if (!aba) return std::unexpected(std::move(aba.error()));
    reproduzir(*aba, destino);
    return {};
}

std::expected<PlanilhaLida, ErroConversao> ler_livro(const std::filesystem::path& caminho) {
    auto livro = abrir_livro(caminho);
    if (!livro) return std::unexpected(erro_de_planilha(livro.error(), caminho));
    return ler_livro(**livro, caminho);
}

std::expected<PlanilhaLida, ErroConversao> ler_livro(LivroAberto& livro, const std::filesystem::path& caminho) {
    PlanilhaLida lida;
    // A failing sheet ends the reading, and the sheets already read are dropped.
    const std::size_t n = livro.nomes_abas().size();
    lida.abas.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto aba = livro.ler_aba(i);
        if (!aba) return std::unexpected(erro_de_planilha(aba.error(), caminho));
        lida.abas.push_back(std::move(*aba));
    }
    return lida;
}

ErroLeitor livro_protegido(std::string_view como) {
    std::string mensagem = "Workbook is password protected (";
    mensagem += como;
    mensagem += ')';
    return {std::move(mensagem), Falha::protegido};
}

ErroConversao erro_de_planilha(const ErroLeitor& erro, const std::filesystem::path& caminho) {
    // A protected workbook's error carries only its path; the reader's message is not kept.
    if (erro.falha == Falha::protegido) return erros::Protegido{texto_caminho(caminho)};
    return erros::Danificado{texto_caminho(caminho), erro.mensagem};
}

}  // namespace conversao::planilha
