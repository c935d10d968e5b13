#include "planilha/tabela.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "conversao/idioma.hpp"
#include "saida.hpp"
#include "so/arquivos.hpp"
#include "texto.hpp"

namespace conversao::planilha {

namespace {

constexpr char32_t SUBSTITUTO = 0xFFFD;
constexpr std::size_t BLOCO_LEITURA = 64U << 10U;

// Windows-1252 bytes 0x80..0x9F (WHATWG): the five bytes Windows leaves
// undefined map to the C1 controls of the same number.
constexpr std::array<char16_t, 32> CP1252_80_9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool comeca_com(std::string_view bytes, std::string_view marca) { return bytes.starts_with(marca); }

// Eight bytes at once, for the long stretches of ASCII most tables are.
bool oito_ascii(std::string_view bytes, std::size_t pos) {
    std::uint64_t oito = 0;
    std::memcpy(&oito, bytes.data() + pos, sizeof oito);
    return (oito & 0x8080808080808080U) == 0;
}

bool e_utf8_valido(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (pos + 8 <= bytes.size() && oito_ascii(bytes, pos)) {
            pos += 8;
            continue;
        }
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t c = 0;
        std::size_t tamanho = 0;
        if (!texto::decodificar_utf8(bytes, pos, c, tamanho)) return false;
        pos += tamanho;
    }
    return true;
}

std::string de_utf16(std::string_view bytes, bool grande_primeiro) {
    std::string texto;
    texto.reserve(bytes.size());
    const auto unidade = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return grande_primeiro ? char32_t((a << 8U) | b) : char32_t((b << 8U) | a);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unidade(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t baixa = unidade(i + 2);
            if (baixa >= 0xDC00 && baixa <= 0xDFFF) {
                texto::anexar_utf8(texto, 0x10000 + ((u - 0xD800) << 10U) + (baixa - 0xDC00));
                i += 2;
                continue;
            }
        }
        texto::anexar_utf8(texto, (u >= 0xD800 && u <= 0xDFFF) ? SUBSTITUTO : u);
    }
    if (i < bytes.size()) texto::anexar_utf8(texto, SUBSTITUTO);
    return texto;
}

std::string de_cp1252(std::string_view bytes) {
    std::string texto;
    texto.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = (b >= 0x80 && b <= 0x9F) ? CP1252_80_9F[b - 0x80] : char32_t{b};
        texto::anexar_utf8(texto, c);
    }
    return texto;
}

// The lines the separator is judged on: split at LF (a CR before it belongs
// to the line end), blank ones skipped.
std::vector<std::string_view> amostra(std::string_view texto) {
    std::vector<std::string_view> linhas;
    std::size_t inicio = 0;
    while (inicio < texto.size() && linhas.size() < AMOSTRA_SEPARADOR) {
        std::size_t fim = texto.find('\n', inicio);
        if (fim == std::string_view::npos) fim = texto.size();
        std::string_view linha = texto.substr(inicio, fim - inicio);
        if (linha.ends_with('\r')) linha.remove_suffix(1);
        if (!texto::aparar(linha).empty()) linhas.push_back(linha);
        inicio = fim + 1;
    }
    return linhas;
}

std::size_t contar_fora_de_aspas(std::string_view linha, char candidato) {
    std::size_t n = 0;
    bool entre_aspas = false;
    for (const char c : linha) {
        if (c == '"') {
            entre_aspas = !entre_aspas;
        } else if (c == candidato && !entre_aspas) {
            ++n;
        }
    }
    return n;
}

struct Pontuacao {
    std::size_t linhas = 0;
    std::size_t contagem = 0;
};

// The count most lines share (the larger one on a tie) and how many share it.
Pontuacao pontuar(const std::vector<std::string_view>& linhas, char candidato) {
    std::vector<std::size_t> contagens;
    for (const std::string_view linha : linhas) {
        const std::size_t n = contar_fora_de_aspas(linha, candidato);
        if (n != 0) contagens.push_back(n);
    }
    std::sort(contagens.begin(), contagens.end());
    Pontuacao melhor;
    for (std::size_t i = 0; i < contagens.size();) {
        std::size_t j = i;
        while (j < contagens.size() && contagens[j] == contagens[i]) ++j;
        if (j - i >= melhor.linhas) melhor = {j - i, contagens[i]};
        i = j;
    }
    return melhor;
}

bool so_digitos(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits read as one integer, at most MAX_DIGITOS_NUMERO of them, so
// that it stays exact in a double.
struct Digitos {
    std::uint64_t valor = 0;
    std::size_t quantos = 0;
    bool comeca_com_zero = false;

    bool anexar(std::string_view grupo) {
        if (!so_digitos(grupo) || quantos + grupo.size() > MAX_DIGITOS_NUMERO) return false;
        if (quantos == 0 && grupo.starts_with('0')) comeca_com_zero = true;
        for (const char c : grupo) valor = valor * 10 + static_cast<std::uint64_t>(c - '0');
        quantos += grupo.size();
        return true;
    }
};

// The integer part's digits without thousands separators, or nothing when
// its groups are not 1-3 digits followed by groups of exactly 3, or when
// they are too many.
std::optional<Digitos> digitos_inteiros(std::string_view parte, char milhar) {
    Digitos digitos;
    if (parte.find(milhar) == std::string_view::npos) {
        if (!digitos.anexar(parte)) return std::nullopt;
        return digitos;
    }
    std::size_t inicio = 0;
    bool primeiro = true;
    while (true) {
        const std::size_t fim = parte.find(milhar, inicio);
        const std::string_view grupo = parte.substr(inicio, fim - inicio);
        const bool tamanho_certo = primeiro ? (!grupo.empty() && grupo.size() <= 3) : grupo.size() == 3;
        if (!tamanho_certo || !digitos.anexar(grupo)) return std::nullopt;
        if (fim == std::string_view::npos) return digitos;
        inicio = fim + 1;
        primeiro = false;
    }
}

// Both are exact in a double (10^14 at most), so the one division rounds the
// quotient once, as reading the decimal text would.
double com_casas(std::uint64_t digitos, std::size_t casas) {
    constexpr std::array<double, MAX_DIGITOS_NUMERO> POTENCIAS = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
    return static_cast<double>(digitos) / POTENCIAS[casas];
}

// True for a byte that may begin or end a space texto::aparar removes: an
// ASCII byte other than these is a character of its own.
bool pode_ser_espaco(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || b == ' ' || (b >= '\t' && b <= '\r');
}

// texto::aparar, without decoding anything when neither end can be a space.
std::string_view aparar_campo(std::string_view campo) {
    if (!campo.empty() && !pode_ser_espaco(campo.front()) && !pode_ser_espaco(campo.back())) return campo;
    return texto::aparar(campo);
}

// Most texts are told from numbers by their first byte, without trimming them.
bool pode_comecar_numero(std::string_view campo) {
    if (campo.empty()) return false;
    const char c = campo.front();
    return pode_ser_espaco(c) || c == '-' || (c >= '0' && c <= '9');
}

std::string_view nome_do_separador(char separador) {
    switch (separador) {
        case '\t': return "sep-tabulacao";
        case ',': return "sep-virgula";
        case '|': return "sep-barra";
        default: return "sep-ponto-e-virgula";
    }
}

std::string extensao_minuscula(const std::filesystem::path& caminho) {
    const std::string nome = caminho.filename().native();
    const std::size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos || ponto == 0) return {};
    return texto::minusculas_ascii(texto::utf8_com_substituicao(std::string_view(nome).substr(ponto + 1)));
}

// Every field ends at a separator, a line break or the end of the text.
std::size_t campos_no_maximo(std::string_view texto, char separador) {
    std::size_t n = 1;
    for (const char c : texto) n += (c == separador || c == '\n' || c == '\r') ? 1 : 0;
    return n;
}

}  // namespace

TextoDecodificado decodificar_texto(std::string bytes) {
    if (comeca_com(bytes, "\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
        if (!e_utf8_valido(bytes)) bytes = texto::utf8_com_substituicao(bytes);
        return {std::move(bytes), "UTF-8"};
    }
    if (comeca_com(bytes, "\xFF\xFE")) return {de_utf16(std::string_view(bytes).substr(2), false), "UTF-16"};
    if (comeca_com(bytes, "\xFE\xFF")) return {de_utf16(std::string_view(bytes).substr(2), true), "UTF-16"};
    if (e_utf8_valido(bytes)) return {std::move(bytes), "UTF-8"};
    return {de_cp1252(bytes), "Windows-1252"};
}

char detectar_separador(std::string_view texto) {
    const std::vector<std::string_view> linhas = amostra(texto);
    char vencedor = ';';
    Pontuacao melhor;
    for (const char candidato : {';', ',', '\t', '|'}) {
        const Pontuacao p = pontuar(linhas, candidato);
        if (p.linhas > melhor.linhas || (p.linhas == melhor.linhas && p.contagem > melhor.contagem)) {
            vencedor = candidato;
            melhor = p;
        }
    }
    return vencedor;
}

std::optional<double> reconhecer_numero(std::string_view campo, char decimal) {
    if (!pode_comecar_numero(campo)) return std::nullopt;
    const char milhar = decimal == ',' ? '.' : ',';
    std::string_view resto = aparar_campo(campo);
    const bool negativo = resto.starts_with('-');
    if (negativo) resto.remove_prefix(1);
    const std::size_t ponto = resto.find(decimal);
    const std::string_view parte_inteira = resto.substr(0, ponto);
    if (parte_inteira.empty()) return std::nullopt;
    std::optional<Digitos> digitos = digitos_inteiros(parte_inteira, milhar);
    if (!digitos || (digitos->quantos > 1 && digitos->comeca_com_zero)) return std::nullopt;
    std::size_t casas = 0;
    if (ponto != std::string_view::npos) {
        const std::string_view fracao = resto.substr(ponto + 1);
        if (fracao.empty() || !digitos->anexar(fracao)) return std::nullopt;
        casas = fracao.size();
    }
    const double valor = com_casas(digitos->valor, casas);
    return negativo ? -valor : valor;
}

bool e_tabela_texto(const std::filesystem::path& caminho) {
    const std::string ext = extensao_minuscula(caminho);
    return ext == "csv" || ext == "tsv" || ext == "txt";
}

std::expected<std::string, std::error_code> ler_bytes(const std::filesystem::path& caminho) {
    so::Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (arquivo.fd() < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    struct stat info {};
    if (::fstat(arquivo.fd(), &info) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    char bloco[BLOCO_LEITURA];
    while (true) {
        const auto lidos = so::ler(arquivo.fd(), bloco);
        if (!lidos) return std::unexpected(lidos.error());
        bytes.append(bloco, *lidos);
        if (*lidos < sizeof bloco) return bytes;
    }
}

void ContagemLinhasCsv::alimentar(std::string_view bytes) {
    if (codificacao_ == Codificacao::indefinida) {
        const std::size_t k = std::min(bytes.size(), 3 - inicio_.size());
        inicio_.append(bytes.substr(0, k));
        bytes.remove_prefix(k);
        if (inicio_.size() < 3) return;
        decidir();
    }
    passar(bytes);
}

std::uint64_t ContagemLinhasCsv::terminar() {
    if (codificacao_ == Codificacao::indefinida) decidir();
    // An odd last byte of UTF-16 is decoded as U+FFFD, a character like any other.
    if (byte_pendente_) divisor_.alimentar("\x80");
    divisor_.terminar();
    return linhas_;
}

// As decodificar_texto chooses. UTF-8 (repaired or not) and Windows-1252 keep
// every ASCII byte and turn the others into characters that are not ASCII,
// so the bytes themselves split as the text does.
void ContagemLinhasCsv::decidir() {
    std::string_view resto = inicio_;
    codificacao_ = Codificacao::bytes;
    if (comeca_com(resto, "\xEF\xBB\xBF")) {
        resto.remove_prefix(3);
    } else if (comeca_com(resto, "\xFF\xFE")) {
        codificacao_ = Codificacao::utf16_le;
        resto.remove_prefix(2);
    } else if (comeca_com(resto, "\xFE\xFF")) {
        codificacao_ = Codificacao::utf16_be;
        resto.remove_prefix(2);
    }
    passar(resto);
}

// UTF-16 code units below 0x80 are those ASCII characters; any other unit
// (a surrogate pair counts as two) stands for a character that only fills a field.
void ContagemLinhasCsv::passar(std::string_view bytes) {
    if (codificacao_ == Codificacao::bytes) return divisor_.alimentar(bytes);
    for (const char b : bytes) {
        if (!byte_pendente_) {
            byte_pendente_ = static_cast<unsigned char>(b);
            continue;
        }
        const unsigned char primeiro = *byte_pendente_;
        const auto segundo = static_cast<unsigned char>(b);
        byte_pendente_.reset();
        const unsigned unidade =
            codificacao_ == Codificacao::utf16_le ? (segundo << 8U) | primeiro : (primeiro << 8U) | segundo;
        const char c = unidade < 0x80 ? static_cast<char>(unidade) : '\x80';
        divisor_.alimentar(std::string_view(&c, 1));
    }
}

std::expected<std::uint64_t, std::error_code> contar_linhas_csv(const std::filesystem::path& caminho,
                                                               char separador) {
    so::Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (arquivo.fd() < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    ContagemLinhasCsv contagem(separador);
    const auto bloco = std::make_unique_for_overwrite<char[]>(BLOCO_LEITURA);
    while (true) {
        const auto lidos = so::ler(arquivo.fd(), std::span(bloco.get(), BLOCO_LEITURA));
        if (!lidos) return std::unexpected(lidos.error());
        contagem.alimentar(std::string_view(bloco.get(), *lidos));
        if (*lidos < BLOCO_LEITURA) return contagem.terminar();
    }
}

std::expected<PlanilhaLida, ErroConversao> ler_tabela_texto(const std::filesystem::path& caminho,
                                                           bool tudo_texto) {
    auto bytes = ler_bytes(caminho);
    if (!bytes) return std::unexpected(erro_leitura(caminho, bytes.error()));
    const TextoDecodificado decodificado = decodificar_texto(std::move(*bytes));
    const std::string_view texto = decodificado.texto;
    const char separador = extensao_minuscula(caminho) == "tsv" ? '\t' : detectar_separador(texto);
    const char decimal = separador == ',' ? '.' : ',';

    Aba aba(nome_base(caminho));
    aba.reservar(campos_no_maximo(texto, separador));
    std::uint64_t linha = 0;
    std::uint32_t coluna = 0;
    dividir_csv(
        texto, separador,
        [&](std::string_view campo) {
            if (!campo.empty()) {
                const std::optional<double> numero =
                    tudo_texto ? std::nullopt : reconhecer_numero(campo, decimal);
                if (numero) {
                    aba.por_numero(linha, coluna, *numero);
                } else {
                    aba.por_texto(linha, coluna, campo);
                }
            }
            // Past four billion fields in one row the last column takes the rest.
            if (coluna < std::numeric_limits<std::uint32_t>::max()) ++coluna;
        },
        [&] {
            ++linha;
            coluna = 0;
        });
    aba.concluir();

    ArgumentosFluent args;
    args.definir("codificacao", decodificado.codificacao);
    args.definir("separador", traduzir(nome_do_separador(separador)));
    PlanilhaLida lida;
    lida.abas.push_back(std::move(aba));
    lida.leitura = traduzir("leitura-csv", args);
    return lida;
}

}  // namespace conversao::planilha
