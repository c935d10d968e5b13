// The back-end driven from outside, as the window drives it: the headless
// harness runs as a child process with the real engine, Debian's ffmpeg and
// ffprobe, and stand-ins for the desktop's programs, and every reply is
// checked as the page receives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "apoio.hpp"
#include "apoio_conduzir.hpp"
#include "apoio_midia.hpp"

namespace brivel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using conversao::teste::escrever_arquivo;
using conversao::teste::gerar_midia;
using conversao::teste::ler_arquivo;
using conversao::teste::PastaTemporaria;
using conversao::teste::programa_falso;
using teste::decimal;
using teste::LinhaSaida;
using teste::NucleoConduzido;
using teste::Resposta;
using teste::VariaveisAmbiente;

// The exact refusal the harness gives when converter gets its pedido as a raw bytes payload. Both
// the JSON list case and the unparseable object case sent through chamar_bruto below expect it.
constexpr std::string_view TEXTO_BYTES =
    "invalid args `pedido` for command `converter`: command converter expected a value for key pedido but the "
    "IPC call used a bytes payload";

// ---- Environments.

// PATH holding only this folder: no program of the system is found by name.
VariaveisAmbiente so_com_path(const fs::path& pasta) {
    // The folder is created even when nothing is put in it, so PATH always names a real, empty
    // directory and a lookup by name fails with no such file.
    fs::create_directories(pasta);
    return {{"PATH", pasta.string()}};
}

// Debian's tools by PATH, as an installed program finds them.
VariaveisAmbiente com_ferramentas_no_path() { return {{"PATH", "/usr/bin:/bin"}}; }

// A folder holding links to Debian's ffmpeg and ffprobe, or only to ffmpeg.
fs::path pasta_de_ferramentas(const fs::path& pasta, bool com_ffprobe) {
    fs::create_directories(pasta);
    // create_symlink throws when the link already exists, so each call needs a folder of its own;
    // the callers pass distinct subfolders of the test's temporary folder.
    fs::create_symlink("/usr/bin/ffmpeg", pasta / "ffmpeg");
    if (com_ffprobe) fs::create_symlink("/usr/bin/ffprobe", pasta / "ffprobe");
    return pasta;
}

// The tools named by BRIVEL_FFMPEG and nothing on PATH, so that every run
// of them goes by the folder.
VariaveisAmbiente com_ferramentas_na_pasta(const fs::path& raiz) {
    // With PATH on an empty folder, a harness that still finds the tools can only have found them
    // through BRIVEL_FFMPEG.
    VariaveisAmbiente ambiente = so_com_path(raiz / "path-vazio");
    ambiente["BRIVEL_FFMPEG"] = pasta_de_ferramentas(raiz / "ferramentas", true).string();
    return ambiente;
}

// ---- Source files written by real encoders.

constexpr std::string_view CSV_TRES_LINHAS = "nome;idade\r\nAna;30\r\nBeto;41\r\n";

// Made once per test program: a JPEG and a PNG from FFmpeg's own encoders, a
// CSV, a WAV and an MP4 (H.264 with AAC sound) from its test sources.
struct Fontes {
    PastaTemporaria pasta;
    // These initializers read `pasta`, so `pasta` must stay declared first; members are built in
    // declaration order.
    fs::path jpg = pasta / "foto.jpg";
    fs::path png = pasta / "imagem.png";
    fs::path csv = pasta / "tabela.csv";
    fs::path wav = pasta / "som.wav";
    fs::path mp4 = pasta / "video.mp4";

    // Each step records a failed expectation instead of aborting, so a source that cannot be
    // encoded fails the tests that use it while the other sources are still made.
    Fontes() {
        // A single 64x48 frame goes to each image; AnalisarCadaTipoNaOrdemDoPedido expects exactly
        // that width and height back.
        const std::string quadro = "testsrc2=size=64x48:rate=1";
        EXPECT_TRUE(gerar_midia({"-f", "lavfi", "-i", quadro, "-frames:v", "1", jpg.string()}));
        EXPECT_TRUE(gerar_midia({"-f", "lavfi", "-i", quadro, "-frames:v", "1", png.string()}));
        escrever_arquivo(csv, CSV_TRES_LINHAS);
        // Two seconds of 16-bit PCM, which analysis must report with codec PCM and a duration near
        // 2.0.
        EXPECT_TRUE(gerar_midia(
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "pcm_s16le",
             wav.string()}));
        // 320x240 at 25 frames per second for two seconds, plus the sine as AAC; -shortest stops
        // at the shorter input, so the file lasts about two seconds, matching the duration, size
        // and codec that analysis checks.
        EXPECT_TRUE(gerar_midia({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi",
                                      "-i", "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                      "-c:a", "aac", "-shortest", mp4.string()}));
    }
};

const Fontes& fontes() {
    // A function-local static is built on the first call only, so encoding happens once for the
    // whole program and tests that never call fontes() skip it; every caller gets the same files,
    // so no test may change them.
    static const Fontes feitas;
    return feitas;
}

// std::filesystem::file_size throws when the file is missing, so asking for an absent result fails
// the test instead of giving a size.
std::uint64_t tamanho(const fs::path& arquivo) { return fs::file_size(arquivo); }

// The names a folder holds, sorted.
std::vector<std::string> nomes_em(const fs::path& pasta) {
    std::vector<std::string> nomes;
    // With the error_code overload a missing or unreadable folder yields an empty list instead of
    // an exception, so a comparison against an empty list also holds when no output folder was
    // ever made.
    std::error_code erro;
    for (const fs::directory_entry& entrada : fs::directory_iterator(pasta, erro)) {
        nomes.push_back(entrada.path().filename().string());
    }
    // std::string orders bytewise, so callers sort their expected names the same way before
    // comparing.
    std::ranges::sort(nomes);
    return nomes;
}

// ---- Stand-ins for the desktop's programs.

constexpr std::string_view FIM_DA_CHAMADA = "<fim>";

// A program name followed by the arguments it was started with.
using ProgramaIniciado = std::vector<std::string>;

// A stand-in that appends its name and its arguments, one per line, to the
// log and exits with `saida`. It runs with the harness's PATH, so it uses
// only the shell's built-ins.
void programa_que_registra(const fs::path& pasta, std::string_view nome, const fs::path& registro, int saida) {
    // printf repeats its format for each argument, so the script writes its name, each argument
    // and the end marker on lines of their own, appending with >> so several runs share one log.
    // Started as xdg-open with "/a b" and exit 0, it adds the lines xdg-open, /a b and <fim>, then
    // returns 0.
    programa_falso(pasta / nome, "printf '%s\\n' '" + std::string(nome) + "' \"$@\" '" +
                                            std::string(FIM_DA_CHAMADA) + "' >> '" + registro.string() +
                                            "'\nexit " + decimal(saida));
}

// The complete calls in the log, in the order they were written.
std::vector<ProgramaIniciado> chamadas(const fs::path& registro) {
    std::vector<ProgramaIniciado> lidas;
    // Arguments gather here until the end marker closes the call; lines after the last marker
    // belong to a run still writing and are dropped, so a half-written call is never counted.
    ProgramaIniciado atual;
    const std::string texto = ler_arquivo(registro);
    std::size_t inicio = 0;
    // Text after the last newline is ignored as well: a line is only taken once its newline has
    // been written.
    for (std::size_t fim = texto.find('\n'); fim != std::string::npos; fim = texto.find('\n', inicio)) {
        std::string linha = texto.substr(inicio, fim - inicio);
        inicio = fim + 1;
        if (linha == FIM_DA_CHAMADA) {
            lidas.push_back(std::move(atual));
            atual.clear();
        } else {
            atual.push_back(std::move(linha));
        }
    }
    return lidas;
}

// The programs are started by the harness without being waited for.
void aguardar_chamadas(const fs::path& registro, std::size_t quantas) {
    // The count is a lower bound, so an extra call does not fail here; the tests compare the whole
    // list once the harness has ended to catch extras.
    EXPECT_TRUE(teste::aguardar_ate([&] { return chamadas(registro).size() >= quantas; }))
        << "the log holds " << chamadas(registro).size() << " calls, not " << quantas;
}

// The file manager's ShowItems call up to its two arguments.
const ProgramaIniciado INICIO_DO_GDBUS = {
    "gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
    "--object-path", "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems"};

// ASCII hex digits, in either case.
bool e_hexadecimal(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int valor_hexadecimal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Setting bit 0x20 lowers an ASCII capital, so 'F' becomes 'f' and gives 15; the caller must
    // have passed the character through e_hexadecimal first.
    return (c | 0x20) - 'a' + 10;
}

// The path a file URI names, or none when the URI holds a character that
// must have been percent-encoded: a blank, a quote (which would end the
// D-Bus string), a byte outside ASCII, a stray %.
std::optional<std::string> caminho_da_uri(std::string_view uri) {
    constexpr std::string_view esquema = "file://";
    // Besides letters and digits only these characters may appear as they are; anything else,
    // including a % in the name, must come as an escape such as %20 for a blank.
    constexpr std::string_view permitidos = "-._~/!$&()*+,;=:@";
    if (!uri.starts_with(esquema)) return std::nullopt;
    std::string caminho;
    for (std::size_t i = esquema.size(); i < uri.size(); ++i) {
        const char c = uri[i];
        if (c == '%') {
            // An escape needs two more characters before the end: with '%' at the last or
            // second-to-last position, i + 2 reaches the size and the URI is refused.
            if (i + 2 >= uri.size() || !e_hexadecimal(uri[i + 1]) || !e_hexadecimal(uri[i + 2])) return std::nullopt;
            // The two digits give one byte, high digit first: %25 gives 2 * 16 + 5 = 37, a percent
            // sign.
            caminho += static_cast<char>(valor_hexadecimal(uri[i + 1]) * 16 + valor_hexadecimal(uri[i + 2]));
            // Together with the loop's ++i this steps past the % and both digits.
            i += 2;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   permitidos.find(c) != std::string_view::npos) {
            caminho += c;
        } else {
            return std::nullopt;
        }
    }
    return caminho;
}

// Checks a ShowItems call for one file: the fixed arguments, the one-item
// array of the file's URI, and the empty startup id.
void conferir_gdbus(const ProgramaIniciado& chamada, const fs::path& arquivo) {
    // 11 fixed arguments plus the item array and the startup id make 13; the assertion keeps the
    // indexing below in range.
    ASSERT_EQ(chamada.size(), INICIO_DO_GDBUS.size() + 2);
    EXPECT_TRUE(std::equal(INICIO_DO_GDBUS.begin(), INICIO_DO_GDBUS.end(), chamada.begin()));
    // The item array is the first argument after the fixed part, in GVariant text form.
    const std::string& itens = chamada[INICIO_DO_GDBUS.size()];
    ASSERT_TRUE(itens.starts_with("['") && itens.ends_with("']")) << itens;
    EXPECT_EQ(caminho_da_uri(std::string_view(itens).substr(2, itens.size() - 4)), arquivo.string()) << itens;
    // The last argument is two double-quote characters, the text form of an empty string.
    EXPECT_EQ(chamada.back(), "\"\"");
}

// ---- Replies.

std::string literal_json(std::string_view texto) { return json(texto).dump(); }

void esperar_texto(const Resposta& resposta, bool resolvida, std::string_view texto) {
    // resolvida tells an ok reply from an err one; the whole line is printed on failure.
    EXPECT_EQ(resposta.resolvida, resolvida) << resposta.linha;
    EXPECT_EQ(resposta.valor, literal_json(texto)) << resposta.linha;
}

void esperar_nulo(const Resposta& resposta) {
    EXPECT_TRUE(resposta.resolvida) << resposta.linha;
    // abrir_pasta, abrir_arquivo and cancelar answer a bare null on success.
    EXPECT_EQ(resposta.valor, "null");
}

// ---- Progress.

// The whole percent the back-end filters on: the product in 32-bit float,
// truncated; null (a NaN) counts as 0.
std::int32_t percentual(const json& fracao) {
    if (!fracao.is_number()) return 0;
    // Multiplying in float, as the back-end does, keeps the truncation on the same side at
    // boundaries; 0.123 gives 12.3 and so 12.
    return static_cast<std::int32_t>(static_cast<float>(fracao.get<double>()) * 100.0F);
}

std::string linha_de_progresso(std::size_t indice, std::size_t total, std::string_view arquivo,
                               std::string_view fracao) {
    // The fraction is spliced in as text, so "0.0" and "1.0" must match the harness's spelling
    // exactly, with the keys in the order indice, total, arquivo, fracao.
    return R"({"event":"progresso","payload":{"indice":)" + decimal(static_cast<long long>(indice)) +
           ",\"total\":" + decimal(static_cast<long long>(total)) + ",\"arquivo\":" + literal_json(arquivo) +
           ",\"fracao\":" + std::string(fracao) + "}}";
}

// Every line between the call and its reply is a progress event of that
// call: the files in order, each opened by its 0.0 event and closed by its
// 1.0 event (unless its conversion was `interrompido`), and no (file, whole
// percent) pair sent twice in a row.
void conferir_progresso(const std::vector<LinhaSaida>& linhas, std::size_t de, std::size_t ate,
                        const std::vector<std::string>& arquivos, std::optional<std::size_t> interrompido = {}) {
    // Pointers into `linhas` stay valid because the vector is not changed while it is checked.
    std::vector<std::vector<const LinhaSaida*>> por_arquivo(arquivos.size());
    // The (file, whole percent) of the previous event, used to check order and repeats.
    std::optional<std::pair<std::size_t, std::int32_t>> anterior;
    for (std::size_t i = de; i < ate; ++i) {
        const LinhaSaida& linha = linhas[i];
        // An ASSERT here returns from this helper only; the calling test goes on with its other
        // checks.
        ASSERT_TRUE(linha.e_evento() && linha.json["event"] == "progresso") << linha.texto;
        const json& carga = linha.json["payload"];
        const auto indice = carga["indice"].get<std::size_t>();
        ASSERT_LT(indice, arquivos.size()) << linha.texto;
        EXPECT_EQ(carga["total"], arquivos.size()) << linha.texto;
        EXPECT_EQ(carga["arquivo"], arquivos[indice]) << linha.texto;
        const std::pair par{indice, percentual(carga["fracao"])};
        if (anterior) {
            // The file index never goes back, so files report in request order and never
            // interleave.
            EXPECT_GE(par.first, anterior->first) << linha.texto;
            // Two events in a row with the same file and whole percent fail: fractions 0.501 then
            // 0.509 both truncate to 50 and count as a repeat.
            EXPECT_NE(par, *anterior) << linha.texto;
        }
        anterior = par;
        por_arquivo[indice].push_back(&linha);
    }
    // With interrompido = 1 only files 0 and 1 may have events; every later file must have none.
    const std::size_t vistos = interrompido ? *interrompido + 1 : arquivos.size();
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        SCOPED_TRACE(arquivos[i]);
        if (i >= vistos) {
            EXPECT_TRUE(por_arquivo[i].empty());
            continue;
        }
        ASSERT_FALSE(por_arquivo[i].empty());
        // Each file's first event must be exactly its 0.0 line.
        EXPECT_EQ(por_arquivo[i].front()->texto, linha_de_progresso(i, arquivos.size(), arquivos[i], "0.0"));
        // Comparing a size_t with an empty optional is false, so without interrompido every file
        // must end on 1.0.
        if (i == interrompido) {
            EXPECT_NE(por_arquivo[i].back()->json["payload"]["fracao"], 1.0);
        } else {
            EXPECT_EQ(por_arquivo[i].back()->texto, linha_de_progresso(i, arquivos.size(), arquivos[i], "1.0"));
        }
    }
}

// No event follows the reply of a conversion.
void nada_depois(const NucleoConduzido& nucleo, const Resposta& resposta) {
    // resposta.posicao indexes the reply in linhas(); the tests call this after encerrar, when
    // every line written has been read.
    for (std::size_t i = resposta.posicao + 1; i < nucleo.lidas(); ++i) {
        EXPECT_FALSE(nucleo.linhas()[i].e_evento()) << nucleo.linhas()[i].texto;
    }
}

json pedido(const std::vector<fs::path>& arquivos, std::string_view alvo, const fs::path& pasta,
            const json& opcoes = json::object()) {
    // Each path goes as its string; opcoes defaults to an empty object and pasta is always sent.
    json lista = json::array();
    for (const fs::path& a : arquivos) lista.push_back(a.string());
    return {{"pedido", {{"arquivos", lista}, {"alvo", alvo}, {"opcoes", opcoes}, {"pasta", pasta.string()}}}};
}

std::string nome_de(const fs::path& caminho) { return caminho.filename().string(); }

class PontaAPonta : public ::testing::Test {
protected:
    // A temporary folder per test, for sources, outputs and the scripts' logs.
    PastaTemporaria pasta;
};

// ---- sobre and the command names.

TEST_F(PontaAPonta, SobreDizSeAsDuasFerramentasForamAchadas) {
    const fs::path raiz = pasta.caminho();
    // The environment is a function so each case's folders and links are made only when that case
    // runs, inside the loop.
    const struct {
        const char* caso;
        std::function<VariaveisAmbiente()> ambiente;
        bool tem_ffmpeg;
    } casos[] = {
        {"pasta de BRIVEL_FFMPEG com as duas", [&] { return com_ferramentas_na_pasta(raiz / "a"); }, true},
        {"as duas no PATH", [] { return com_ferramentas_no_path(); }, true},
        {"BRIVEL_FFMPEG vazio e as duas no PATH",
         [] {
             VariaveisAmbiente a = com_ferramentas_no_path();
             a["BRIVEL_FFMPEG"] = "";
             return a;
         },
         true},
        {"nenhuma em lugar algum", [&] { return so_com_path(raiz / "vazia"); }, false},
        {"pasta de BRIVEL_FFMPEG so com o ffmpeg",
         [&] {
             VariaveisAmbiente a = so_com_path(raiz / "vazia");
             a["BRIVEL_FFMPEG"] = pasta_de_ferramentas(raiz / "so-ffmpeg", false).string();
             return a;
         },
         false},
        {"pasta de BRIVEL_FFMPEG com uma pasta chamada ffmpeg",
         [&] {
             VariaveisAmbiente a = so_com_path(raiz / "vazia");
             const fs::path ferramentas = raiz / "ffmpeg-pasta";
             fs::create_directories(ferramentas / "ffmpeg");
             fs::create_symlink("/usr/bin/ffprobe", ferramentas / "ffprobe");
             a["BRIVEL_FFMPEG"] = ferramentas.string();
             return a;
         },
         false},
        {"ffprobe do PATH falha ao responder a versao",
         [&] {
             const fs::path bin = pasta_de_ferramentas(raiz / "probe-falha", false);
             programa_falso(bin / "ffprobe", "exit 1");
             return so_com_path(bin);
         },
         false},
    };
    // An empty BRIVEL_FFMPEG is treated as unset and PATH is searched; a folder with ffmpeg alone,
    // or with a directory named ffmpeg, reports false, as does a ffprobe on PATH that exits 1, so
    // both tools must be found as files and must answer.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Each case starts its own harness, so the tools are looked up under that case's
        // environment.
        NucleoConduzido nucleo(caso.ambiente());
        const int id = nucleo.chamar("sobre");
        // A fresh harness numbers its calls from 1, so the first reply carries id 1.
        EXPECT_EQ(nucleo.resposta(id).linha, std::string(R"({"id":1,"ok":{"versao":"0.1.1","tem_ffmpeg":)") +
                                                 (caso.tem_ffmpeg ? "true" : "false") + "}}");
        // encerrar ends the harness's input and gives its exit status, which must be 0.
        EXPECT_EQ(nucleo.encerrar(), 0);
    }
}

TEST_F(PontaAPonta, NomesDeComandoDiferenciamMaiusculas) {
    NucleoConduzido nucleo(so_com_path(pasta / "vazia"));
    // Command names match exactly: another case, a trailing blank, or a name that is no command
    // are all refused.
    for (const char* nome : {"Sobre", "SOBRE", "sobre ", "abrir"}) {
        SCOPED_TRACE(nome);
        const int id = nucleo.chamar(nome);
        const std::string rejeicao = literal_json("unknown command `" + std::string(nome) + "`");
        // The refusal is a plain JSON string under err, and the reply still carries the call's id.
        EXPECT_EQ(nucleo.resposta(id).linha, "{\"id\":" + decimal(id) + ",\"err\":" + rejeicao + "}");
    }
    // After the refusals the same harness still serves a valid call.
    const int id = nucleo.chamar("sobre");
    EXPECT_TRUE(nucleo.resposta(id).resolvida);
    EXPECT_EQ(nucleo.encerrar(), 0);
}

// ---- listar_pasta.

TEST_F(PontaAPonta, ListarPastaGuardaSoArquivosListaveisEmOrdemDeNome) {
    const fs::path p = pasta / "todos";
    fs::create_directory(p);
    // Only names with a listable extension are kept, the extension's case ignored; names with no
    // stem or an empty extension, .txt, .pdf and .tar.gz are left out, and the partial-result
    // marker is matched with its case, so only its lowercase form is hidden.
    for (const char* nome : {"Foto.JPG", "a.tar.gz", ".png", "b.", "notas.txt", "x.brivel-convert-parcial.png",
                             "X.BRIVEL-CONVERT-PARCIAL.png", "zebra.png", "\xC3\x81" "baco.png", "video.MKV",
                             "som.Flac", "planilha.ods", "documento.pdf"}) {
        escrever_arquivo(p / nome, "x");
    }
    // A folder with an image's name is neither listed nor entered.
    fs::create_directory(p / "c.png");
    escrever_arquivo(p / "c.png" / "dentro.png", "x");
    // A link to a regular file is listed under its own name though its target's extension is not
    // listable; the broken link and the FIFO below are left out.
    fs::create_symlink("notas.txt", p / "d.mp3");
    fs::create_symlink("nada.png", p / "e.png");
    ASSERT_EQ(::mkfifo((p / "x.mp3").c_str(), 0600), 0);
    // The order compares ASCII letters without case (d before Foto, video before X) and puts the
    // name beginning with a non-ASCII byte after all of them.
    const std::vector<std::string> ordem = {"d.mp3",     "Foto.JPG",  "planilha.ods",
                                            "som.Flac",  "video.MKV", "X.BRIVEL-CONVERT-PARCIAL.png",
                                            "zebra.png", "\xC3\x81" "baco.png"};

    // The names are joined to the folder exactly as it was sent, with one
    // separator; a relative folder is the harness's working folder's.
    NucleoConduzido nucleo(so_com_path(pasta / "vazia"), pasta.caminho());
    // Absolute, absolute with a trailing slash, and relative: the joined paths never double the
    // slash, and a relative folder stays relative in the reply.
    const struct {
        std::string enviado;
        std::string prefixo;
    } formas[] = {{p.string(), p.string() + "/"}, {p.string() + "/", p.string() + "/"}, {"todos", "todos/"}};
    for (const auto& [enviado, prefixo] : formas) {
        SCOPED_TRACE(enviado);
        json esperado = json::array();
        for (const std::string& nome : ordem) esperado.push_back(prefixo + nome);
        // The reply is the JSON array of joined paths, compared as text so the order counts.
        const Resposta r = nucleo.resposta(nucleo.chamar("listar_pasta", {{"caminho", enviado}}));
        EXPECT_TRUE(r.resolvida) << r.linha;
        EXPECT_EQ(r.valor, esperado.dump());
    }
    EXPECT_EQ(nucleo.encerrar(), 0);
}

TEST_F(PontaAPonta, ListarPastaRecusaOQueNaoSeAbreComoPasta) {
    fs::create_directory(pasta / "vazia");
    escrever_arquivo(pasta / "foto.png", "x");
    const std::string base = pasta.caminho().string();
    // Refusals carry the operating system's own message (os error 20 for a file, 2 for a missing
    // path) or the argument parser's text; a valid JSON list sent as bytes is refused like any
    // bytes payload.
    const struct {
        const char* caso;
        std::optional<json> argumentos;  // none: sent as bytes
        bool resolvida;
        std::string valor;
    } casos[] = {
        {"pasta vazia", json{{"caminho", base + "/vazia"}}, true, "[]"},
        {"um arquivo", json{{"caminho", base + "/foto.png"}}, false, literal_json("Not a directory (os error 20)")},
        {"pasta que falta", json{{"caminho", base + "/falta"}}, false,
         literal_json("No such file or directory (os error 2)")},
        {"sem caminho", json::object(), false,
         literal_json("invalid args `caminho` for command `listar_pasta`: command listar_pasta missing required "
                      "key caminho")},
        {"caminho que nao e texto", json{{"caminho", 5}}, false,
         literal_json("invalid args `caminho` for command `listar_pasta`: invalid type: integer `5`, expected a "
                      "string")},
        {"bytes", std::nullopt, false,
         literal_json("invalid args `caminho` for command `listar_pasta`: command listar_pasta expected a value "
                      "for key caminho but the IPC call used a bytes payload")},
    };
    NucleoConduzido nucleo(so_com_path(pasta / "vazia"));
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // chamar_bruto sends its body as the page's raw bytes rather than as JSON arguments.
        const int id = caso.argumentos ? nucleo.chamar("listar_pasta", *caso.argumentos)
                                       : nucleo.chamar_bruto("listar_pasta", "[\"" + base + "\"]");
        const Resposta r = nucleo.resposta(id);
        EXPECT_EQ(r.resolvida, caso.resolvida) << r.linha;
        EXPECT_EQ(r.valor, caso.valor);
    }
    EXPECT_EQ(nucleo.encerrar(), 0);
}

// ---- abrir_pasta and abrir_arquivo, with the desktop's programs stood in.

class PontaAPontaAbrir : public PontaAPonta {
protected:
    // Stand-ins on the harness's only PATH; the harness runs inside `pasta`
    // so that relative paths resolve there.
    VariaveisAmbiente ambiente(std::optional<int> saida_do_gdbus) {
        // xdg-open always exits 0; only gdbus's exit status changes between cases.
        programa_que_registra(bin, "xdg-open", registro, 0);
        // Without saida_do_gdbus no gdbus script is written, so the harness finds none.
        if (saida_do_gdbus) programa_que_registra(bin, "gdbus", registro, *saida_do_gdbus);
        // PATH is `bin` alone, so the scripts are the only programs the harness can start by name.
        return so_com_path(bin);
    }

    // These use the base fixture's `pasta`, which is built before any member of this class.
    const fs::path bin = pasta / "bin";
    const fs::path registro = pasta / "chamadas.log";
    const fs::path base = pasta.caminho();
};

TEST_F(PontaAPontaAbrir, AbrirPastaDeUmaPastaAbreOCaminhoAbsoluto) {
    // A name with a blank, quotes and non-ASCII bytes must reach xdg-open as one argument,
    // unchanged.
    fs::create_directory(base / "pasta com espa\xC3\xA7o 'e' \"aspas\"");
    fs::create_directory(base / "-pasta");
    // The link is relative to its own folder, and xdg-open gets the link's path, not its target.
    fs::create_directory_symlink("-pasta", base / "atalho");
    const struct {
        std::string enviado;
        fs::path aberto;
    } casos[] = {
        {(base / "pasta com espa\xC3\xA7o 'e' \"aspas\"").string(), base / "pasta com espa\xC3\xA7o 'e' \"aspas\""},
        // Relative, and shaped like an option: it must reach xdg-open absolute.
        {"-pasta", base / "-pasta"},
        // A link to a folder is opened by its own name.
        {"atalho", base / "atalho"},
    };
    // gdbus is present but exits 1; folders never go through it, as the expected log holds
    // xdg-open alone.
    NucleoConduzido nucleo(ambiente(1), base);
    std::vector<ProgramaIniciado> esperadas;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.enviado);
        esperar_nulo(nucleo.resposta(nucleo.chamar("abrir_pasta", {{"caminho", caso.enviado}})));
        esperadas.push_back({"xdg-open", caso.aberto.string()});
        // Waiting for each call before sending the next keeps the log in the order of the cases.
        aguardar_chamadas(registro, esperadas.size());
    }
    EXPECT_EQ(nucleo.encerrar(), 0);
    EXPECT_EQ(chamadas(registro), esperadas);
}

TEST_F(PontaAPontaAbrir, AbrirPastaDeUmArquivoMostraOArquivoNoGerenciador) {
    // A file is first shown through gdbus; when gdbus exits 1 or is missing, the harness opens the
    // file's folder with xdg-open instead. A relative name such as --help.png is made absolute, so
    // it reaches gdbus inside a file URI and not as an option.
    const struct {
        const char* caso;
        std::optional<int> saida_do_gdbus;  // none: there is no gdbus
        std::string enviado;
        fs::path arquivo;
        bool abre_a_pasta;  // falls back to opening the file's folder
    } casos[] = {
        {"o gerenciador mostra o arquivo", 0, (base / "com espa\xC3\xA7o 'e' \"aspas\" 100%.png").string(),
         base / "com espa\xC3\xA7o 'e' \"aspas\" 100%.png", false},
        {"o gerenciador falha", 1, (base / "foto.png").string(), base / "foto.png", true},
        {"sem gdbus", std::nullopt, "-x.png", base / "-x.png", true},
        {"nome de opcao com gerenciador", 0, "--help.png", base / "--help.png", false},
    };
    fs::create_directory(base / "sincronia");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Log and scripts are cleared per case, so the log holds only this case's calls and a case
        // without gdbus really has none.
        fs::remove(registro);
        fs::remove_all(bin);
        escrever_arquivo(caso.arquivo, "x");
        NucleoConduzido nucleo(ambiente(caso.saida_do_gdbus), base);
        esperar_nulo(nucleo.resposta(nucleo.chamar("abrir_pasta", {{"caminho", caso.enviado}})));
        // One call for gdbus when present plus one for the fallback: gdbus exiting 1 gives 2, no
        // gdbus gives 0 + 1 = 1, gdbus exiting 0 gives 1.
        const std::size_t quantas = (caso.saida_do_gdbus ? 1 : 0) + (caso.abre_a_pasta ? 1 : 0);
        aguardar_chamadas(registro, quantas);
        // A folder opened afterwards shows that no late fallback followed.
        esperar_nulo(nucleo.resposta(nucleo.chamar("abrir_pasta", {{"caminho", (base / "sincronia").string()}})));
        aguardar_chamadas(registro, quantas + 1);
        EXPECT_EQ(nucleo.encerrar(), 0);

        const std::vector<ProgramaIniciado> feitas = chamadas(registro);
        // The exact count, sincronia call included, shows that no extra fallback ran.
        ASSERT_EQ(feitas.size(), quantas + 1);
        std::size_t i = 0;
        if (caso.saida_do_gdbus) conferir_gdbus(feitas[i++], caso.arquivo);
        if (caso.abre_a_pasta) {
            // The fallback opens the folder holding the file, here the harness's working folder.
            EXPECT_EQ(feitas[i++], (ProgramaIniciado{"xdg-open", base.string()}));
        }
        EXPECT_EQ(feitas[i], (ProgramaIniciado{"xdg-open", (base / "sincronia").string()}));
    }
}

TEST_F(PontaAPontaAbrir, AbrirPastaQueNaoExisteRecusaComOCaminhoComoEnviado) {
    NucleoConduzido nucleo(ambiente(1), base);
    // An absolute missing path, a relative one and an empty string: each is refused with the path
    // echoed as sent, in the default language, and no program is started.
    for (const std::string& enviado : {(base / "falta").string(), std::string("nada/aqui"), std::string("")}) {
        SCOPED_TRACE(enviado);
        esperar_texto(nucleo.resposta(nucleo.chamar("abrir_pasta", {{"caminho", enviado}})), false,
                      "n\xC3\xA3o encontrado: " + enviado);
    }
    EXPECT_EQ(nucleo.encerrar(), 0);
    EXPECT_TRUE(chamadas(registro).empty());
}

TEST_F(PontaAPontaAbrir, SemOsProgramasDoDesktopRecusaComOErroDoSistema) {
    fs::create_directory(base / "pasta");
    escrever_arquivo(base / "foto.png", "x");
    const struct {
        const char* comando;
        fs::path caminho;
    } casos[] = {
        {"abrir_pasta", base / "pasta"},
        {"abrir_pasta", base / "foto.png"},
        {"abrir_arquivo", base / "foto.png"},
    };
    // PATH is an empty folder, so starting xdg-open or gdbus fails with no such file, and that
    // system error is the refusal for a folder and for a file alike.
    NucleoConduzido nucleo(so_com_path(pasta / "vazia"), base);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caminho.string());
        esperar_texto(nucleo.resposta(nucleo.chamar(caso.comando, {{"caminho", caso.caminho.string()}})), false,
                      "No such file or directory (os error 2)");
    }
    EXPECT_EQ(nucleo.encerrar(), 0);
}

TEST_F(PontaAPontaAbrir, AbrirArquivoSoAbreArquivosDeFormatoAlvo) {
    for (const char* nome : {"x.JPEG", "tabela.csv", "-y.mp3", "x.gif", "semextensao"}) {
        escrever_arquivo(base / nome, "x");
    }
    fs::create_directory(base / "y.png");
    // Only files whose extension is a conversion target, in any case, are opened: x.gif, a missing
    // file, a folder named y.png and a name with no extension share one refusal, while a CSV
    // counts as a target and -y.mp3 is made absolute before reaching xdg-open.
    const struct {
        std::string enviado;
        std::optional<fs::path> aberto;  // none: rejected
    } casos[] = {
        {"x.gif", std::nullopt},
        {(base / "falta.png").string(), std::nullopt},
        {"y.png", std::nullopt},
        {"semextensao", std::nullopt},
        {"x.JPEG", base / "x.JPEG"},
        {(base / "tabela.csv").string(), base / "tabela.csv"},
        {"-y.mp3", base / "-y.mp3"},
    };
    NucleoConduzido nucleo(ambiente(1), base);
    std::vector<ProgramaIniciado> esperadas;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.enviado);
        const Resposta r = nucleo.resposta(nucleo.chamar("abrir_arquivo", {{"caminho", caso.enviado}}));
        if (!caso.aberto) {
            esperar_texto(r, false, "n\xC3\xA3o \xC3\xA9 um arquivo convertido: " + caso.enviado);
            continue;
        }
        esperar_nulo(r);
        esperadas.push_back({"xdg-open", caso.aberto->string()});
        aguardar_chamadas(registro, esperadas.size());
    }
    EXPECT_EQ(nucleo.encerrar(), 0);
    EXPECT_EQ(chamadas(registro), esperadas);
}

// ---- The engine's language.

// The engine's text for a file that is no conversion result, in the
// languages these tests pick.
struct TextoNoIdioma {
    // The tag definir_idioma answers with when it settles on this language.
    std::string_view codigo;
    // Prefix of the refusal for a file that is no conversion result; the path as sent follows it.
    std::string_view nao_convertido;
    std::string_view linhas;  // "3 rows" of a CSV result's detail
};
constexpr TextoNoIdioma PT_BR{"pt-BR", "n\xC3\xA3o \xC3\xA9 um arquivo convertido: ", "3 linhas"};
constexpr TextoNoIdioma PT_PT{"pt-PT", "n\xC3\xA3o \xC3\xA9 um ficheiro convertido: ", "3 linhas"};
constexpr TextoNoIdioma EN{"en", "not a converted file: ", "3 rows"};
constexpr TextoNoIdioma DE{"de", "keine konvertierte Datei: ", "3 Zeilen"};
constexpr TextoNoIdioma ES{"es", "no es un archivo convertido: ", "3 filas"};
constexpr TextoNoIdioma FR{"fr", "ce n\xE2\x80\x99" "est pas un fichier converti : ", "3 lignes"};

// The x.gif refusal is used because its text is translated and needs no existing file: the name is
// echoed after the prefix.
void conferir_idioma(NucleoConduzido& nucleo, const TextoNoIdioma& idioma) {
    esperar_texto(nucleo.resposta(nucleo.chamar("abrir_arquivo", {{"caminho", "x.gif"}})), false,
                  std::string(idioma.nao_convertido) + "x.gif");
}

TEST_F(PontaAPonta, IdiomaDePartidaVemDoAmbiente) {
    // BRIVEL_CONVERT_IDIOMA comes first, trimmed, and is skipped when only blanks; LANGUAGE is
    // taken before LC_ALL, its empty first entry skipped, and LC_MESSAGES before LANG. LC_ALL=C
    // names no language yet still ends the search with the default pt-BR, which no variable at all
    // also gives, while an unknown language gives English.
    const struct {
        const char* caso;
        VariaveisAmbiente variaveis;
        const TextoNoIdioma& idioma;
    } casos[] = {
        {"nenhuma variavel", {}, PT_BR},
        {"BRIVEL_CONVERT_IDIOMA antes do locale", {{"BRIVEL_CONVERT_IDIOMA", "en"}, {"LANG", "de_DE.UTF-8"}}, EN},
        {"BRIVEL_CONVERT_IDIOMA com brancos em volta", {{"BRIVEL_CONVERT_IDIOMA", " pt_PT "}}, PT_PT},
        {"BRIVEL_CONVERT_IDIOMA so com brancos", {{"BRIVEL_CONVERT_IDIOMA", "  "}, {"LANG", "fr_FR.UTF-8"}}, FR},
        {"LANG", {{"LANG", "de_DE.UTF-8"}}, DE},
        {"LANGUAGE antes de LC_ALL", {{"LANGUAGE", ":es:en"}, {"LC_ALL", "de_DE.UTF-8"}}, ES},
        {"LC_MESSAGES antes de LANG", {{"LC_MESSAGES", "pt_PT.UTF-8@euro"}, {"LANG", "de_DE.UTF-8"}}, PT_PT},
        {"LC_ALL=C nao nomeia idioma", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, PT_BR},
        {"idioma fora dos nove", {{"LANG", "zz_ZZ.UTF-8"}}, EN},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Each case adds its variables to a PATH with no programs and starts its own harness, so
        // the language is the one read at start-up.
        VariaveisAmbiente variaveis = so_com_path(pasta / "vazia");
        variaveis.insert(caso.variaveis.begin(), caso.variaveis.end());
        NucleoConduzido nucleo(variaveis, pasta.caminho());
        conferir_idioma(nucleo, caso.idioma);
        EXPECT_EQ(nucleo.encerrar(), 0);
    }
}

TEST_F(PontaAPonta, DefinirIdiomaTrocaOsTextosDoMotor) {
    escrever_arquivo(pasta / "tabela.csv", CSV_TRES_LINHAS);
    VariaveisAmbiente variaveis = so_com_path(pasta / "vazia");
    variaveis["LANG"] = "de_DE.UTF-8";
    NucleoConduzido nucleo(variaveis, pasta.caminho());
    conferir_idioma(nucleo, DE);
    // Each step switches the language and checks both a direct refusal and a conversion: pt_BR
    // with an underscore, an unknown code falling to English, an empty code back to pt-BR, a
    // blank-padded regional French, pt with another region giving pt-PT, then Spanish.
    const struct {
        const char* codigo;
        const TextoNoIdioma& idioma;
    } passos[] = {{"pt_BR", PT_BR}, {"zz", EN}, {"", PT_BR}, {" fr-CA ", FR}, {"pt-ao", PT_PT}, {"es", ES}};
    for (std::size_t i = 0; i < std::size(passos); ++i) {
        const auto& passo = passos[i];
        SCOPED_TRACE(passo.codigo);
        esperar_texto(nucleo.resposta(nucleo.chamar("definir_idioma", {{"codigo", passo.codigo}})), true,
                      passo.idioma.codigo);
        conferir_idioma(nucleo, passo.idioma);
        // The conversion runs on a worker, and still writes in the new language.
        const fs::path saida = pasta / ("saida" + decimal(static_cast<long long>(i)));
        const Resposta r = nucleo.resposta(nucleo.chamar("converter", pedido({pasta / "tabela.csv"}, "xlsx", saida)));
        ASSERT_TRUE(r.resolvida) << r.linha;
        // The detail opens with the translated line count: the CSV's three lines (header, Ana,
        // Beto) give 3.
        EXPECT_TRUE(r.json["itens"][0]["saidas"][0]["detalhe"].get<std::string>().starts_with(passo.idioma.linhas))
            << r.linha;
    }
    // Refused calls leave the language as it was, so Spanish from the last step still applies
    // afterwards.
    const struct {
        json argumentos;
        std::string texto;
    } recusas[] = {
        {json::object(),
         "invalid args `codigo` for command `definir_idioma`: command definir_idioma missing required key codigo"},
        {json{{"codigo", nullptr}},
         "invalid args `codigo` for command `definir_idioma`: invalid type: null, expected a string"},
    };
    for (const auto& recusa : recusas) {
        esperar_texto(nucleo.resposta(nucleo.chamar("definir_idioma", recusa.argumentos)), false, recusa.texto);
    }
    conferir_idioma(nucleo, ES);
    EXPECT_EQ(nucleo.encerrar(), 0);
}

// ---- analisar.

ordered_json analise_esperada(const fs::path& arquivo, std::string_view tipo, std::string_view formato,
                              std::optional<std::uint32_t> largura, std::optional<std::uint32_t> altura,
                              const std::vector<std::string>& abas, const std::vector<std::string>& alvos) {
    // ordered_json keeps insertion order, so this object dumps with its keys in the order the
    // reply must have and compares with the reply's text.
    ordered_json r;
    r["caminho"] = arquivo.string();
    r["bytes"] = tamanho(arquivo);
    r["tipo"] = tipo;
    r["formato"] = formato;
    // Images carry their pixel size; spreadsheets send null for both.
    r["largura"] = largura ? ordered_json(*largura) : ordered_json(nullptr);
    r["altura"] = altura ? ordered_json(*altura) : ordered_json(nullptr);
    // Duration, audio and codec are null, false and null for images and spreadsheets alike.
    r["duracao"] = nullptr;
    r["tem_audio"] = false;
    r["codec"] = nullptr;
    r["abas"] = abas;
    r["alvos"] = alvos;
    return r;
}

ordered_json item_esperado(std::string_view caminho, const ordered_json& arquivo, const ordered_json& erro) {
    ordered_json item;
    item["caminho"] = caminho;
    item["arquivo"] = arquivo;
    item["erro"] = erro;
    return item;
}

const std::vector<std::string> ALVOS_IMAGEM = {"jpg", "png", "webp", "tiff", "bmp", "ico"};
const std::vector<std::string> ALVOS_PLANILHA = {"xlsx", "csv"};

TEST_F(PontaAPonta, AnalisarCadaTipoNaOrdemDoPedido) {
    const Fontes& f = fontes();
    NucleoConduzido nucleo(com_ferramentas_na_pasta(pasta.caminho()));
    // The workbook is the harness's own conversion of the CSV.
    const Resposta convertido = nucleo.resposta(nucleo.chamar("converter", pedido({f.csv}, "xlsx", pasta / "livro")));
    ASSERT_TRUE(convertido.resolvida) << convertido.linha;
    const fs::path xlsx = pasta / "livro" / "tabela.xlsx";
    ASSERT_TRUE(fs::is_regular_file(xlsx));

    // Images, spreadsheets and a missing file: the whole reply, byte for byte.
    const std::string falta = "nao/existe.png";
    ordered_json esperado = ordered_json::array();
    esperado.push_back(item_esperado(
        f.jpg.string(), analise_esperada(f.jpg, "imagem", "JPG", 64, 48, {}, ALVOS_IMAGEM), nullptr));
    // A missing file keeps its place in the list: arquivo is null and the error echoes the path as
    // sent, relative here.
    esperado.push_back(item_esperado(falta, nullptr, {{"erro", "nao_existe"}, {"caminho", falta}}));
    esperado.push_back(item_esperado(
        f.png.string(), analise_esperada(f.png, "imagem", "PNG", 64, 48, {}, ALVOS_IMAGEM), nullptr));
    esperado.push_back(item_esperado(
        f.csv.string(), analise_esperada(f.csv, "planilha", "CSV", {}, {}, {"tabela"}, ALVOS_PLANILHA), nullptr));
    esperado.push_back(item_esperado(
        xlsx.string(), analise_esperada(xlsx, "planilha", "XLSX", {}, {}, {"tabela"}, ALVOS_PLANILHA), nullptr));
    const Resposta r = nucleo.resposta(nucleo.chamar(
        "analisar", {{"caminhos", {f.jpg.string(), falta, f.png.string(), f.csv.string(), xlsx.string()}}}));
    EXPECT_TRUE(r.resolvida);
    // The whole reply is compared as text, so item order, key order and numbers must all match.
    EXPECT_EQ(r.valor, esperado.dump());

    // Audio and video: the duration is FFprobe's, so it is compared loosely.
    const Resposta midia =
        nucleo.resposta(nucleo.chamar("analisar", {{"caminhos", {f.wav.string(), f.mp4.string()}}}));
    ASSERT_TRUE(midia.resolvida) << midia.linha;
    ASSERT_EQ(midia.json.size(), 2U) << midia.linha;
    // Width and height are null for the WAV, and the MP4's targets add mp4 before the audio ones.
    const struct {
        const fs::path& arquivo;
        const char* tipo;
        const char* formato;
        json largura;
        json altura;
        const char* codec;
        std::vector<std::string> alvos;
    } esperados[] = {
        {f.wav, "audio", "WAV", nullptr, nullptr, "PCM", {"mp3", "m4a", "wav", "flac"}},
        {f.mp4, "video", "MP4", 320, 240, "H.264", {"mp4", "mp3", "m4a", "wav", "flac"}},
    };
    for (std::size_t i = 0; i < std::size(esperados); ++i) {
        const auto& e = esperados[i];
        SCOPED_TRACE(e.formato);
        const json& item = midia.json[i];
        EXPECT_EQ(item["caminho"], e.arquivo.string());
        EXPECT_TRUE(item["erro"].is_null());
        const json& a = item["arquivo"];
        // FFprobe's duration may be off by 0.1 s either way; it is then copied into the expected
        // object so the rest compares exactly.
        EXPECT_NEAR(a["duracao"].get<double>(), 2.0, 0.1);
        const json conhecido = {{"caminho", e.arquivo.string()}, {"bytes", tamanho(e.arquivo)}, {"tipo", e.tipo},
                                {"formato", e.formato}, {"largura", e.largura}, {"altura", e.altura},
                                {"duracao", a["duracao"]}, {"tem_audio", true}, {"codec", e.codec},
                                {"abas", json::array()}, {"alvos", e.alvos}};
        // nlohmann::json compares objects regardless of key order; the raw text is checked
        // separately below.
        EXPECT_EQ(a, conhecido);
    }
    EXPECT_TRUE(midia.valor.starts_with(R"([{"caminho":)")) << midia.valor;

    // The fourth call of this harness (converter, two analisar calls, then this one), hence id 4;
    // an empty list answers an empty array.
    EXPECT_EQ(nucleo.resposta(nucleo.chamar("analisar", {{"caminhos", json::array()}})).linha,
              R"({"id":4,"ok":[]})");
    EXPECT_EQ(nucleo.encerrar(), 0);
    // Analysis reports no progress: only the conversion above did.
    for (std::size_t i = convertido.posicao + 1; i < nucleo.lidas(); ++i) {
        EXPECT_FALSE(nucleo.linhas()[i].e_evento()) << nucleo.linhas()[i].texto;
    }
}

TEST_F(PontaAPonta, AnalisarRecusaCaminhosIlegiveis) {
    const struct {
        std::optional<json> argumentos;  // none: sent as bytes
        std::string texto;
    } casos[] = {
        {json::object(), "command analisar missing required key caminhos"},
        {json{{"caminhos", "a.png"}}, "invalid type: string \"a.png\", expected a sequence"},
        {json{{"caminhos", {"a.png", 1}}}, "invalid type: integer `1`, expected a string"},
        {json{{"caminhos", {nullptr}}}, "invalid type: null, expected a string"},
        {std::nullopt, "command analisar expected a value for key caminhos but the IPC call used a bytes payload"},
    };
    NucleoConduzido nucleo(so_com_path(pasta / "vazia"));
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        const int id = caso.argumentos ? nucleo.chamar("analisar", *caso.argumentos)
                                       : nucleo.chamar_bruto("analisar", "{\"caminhos\":");
        // Every refusal shares this prefix naming the argument and the command.
        esperar_texto(nucleo.resposta(id), false, "invalid args `caminhos` for command `analisar`: " + caso.texto);
    }
    EXPECT_EQ(nucleo.encerrar(), 0);
}

TEST_F(PontaAPonta, SemFerramentasMidiaFalhaEImagensConvertem) {
    const Fontes& f = fontes();
    NucleoConduzido nucleo(so_com_path(pasta / "vazia"));
    // Without the tools an audio file fails analysis with sem_ffmpeg, an error that carries no
    // caminho.
    const Resposta analise = nucleo.resposta(nucleo.chamar("analisar", {{"caminhos", {f.wav.string()}}}));
    EXPECT_EQ(analise.valor, R"([{"caminho":)" + literal_json(f.wav.string()) +
                                 R"(,"arquivo":null,"erro":{"erro":"sem_ffmpeg"}}])");
    // The image converts though no tool is found, and only the WAV item fails; the call as a whole
    // still resolves.
    const Resposta r = nucleo.resposta(nucleo.chamar("converter", pedido({f.jpg, f.wav}, "png", pasta / "saida")));
    ASSERT_TRUE(r.resolvida) << r.linha;
    EXPECT_EQ(r.json["itens"][0]["saidas"][0]["caminho"], (pasta / "saida" / "foto.png").string());
    EXPECT_EQ(r.json["itens"][1]["erro"], json({{"erro", "sem_ffmpeg"}}));
    EXPECT_EQ(nucleo.encerrar(), 0);
}

// ---- converter.

// One file of a request and what it should come to: the name of its result
// in the chosen folder, or the error of its item.
struct Desfecho {
    // Points into the shared Fontes, which lives until the program ends.
    const fs::path* fonte;
    // Empty when the file yields no result.
    std::string resultado;
    json erro;
};

// The error of an item whose format cannot become the target, with both formats in capitals, as
// CSV and PNG.
json nao_converte(const fs::path& fonte, std::string_view de, std::string_view para) {
    return {{"erro", "nao_converte"}, {"caminho", fonte.string()}, {"de", de}, {"para", para}};
}

TEST_F(PontaAPonta, ConverterRelataOProgressoDeCadaArquivoAntesDaResposta) {
    const Fontes& f = fontes();
    // Files that convert and files that cannot share a request: the failing items get nao_converte
    // and no output while the others are still converted. The mp3 case takes the sound of both a
    // WAV and an MP4.
    const struct {
        const char* alvo;
        json opcoes;
        std::vector<Desfecho> arquivos;
    } casos[] = {
        {"png",
         json::object(),
         {{&f.jpg, "foto.png", nullptr},
          {&f.csv, "", nao_converte(f.csv, "CSV", "PNG")},
          {&f.wav, "", nao_converte(f.wav, "WAV", "PNG")}}},
        {"xlsx", json::object(), {{&f.csv, "tabela.xlsx", nullptr}, {&f.png, "", nao_converte(f.png, "PNG", "XLSX")}}},
        {"mp3", json::object(), {{&f.wav, "som.mp3", nullptr}, {&f.mp4, "video.mp3", nullptr}}},
        // A size limit makes FFmpeg encode the picture again, frame by frame.
        {"mp4", json{{"tamanho_video", "ate720"}}, {{&f.mp4, "video.mp4", nullptr}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.alvo);
        // A fresh output folder per case, so the final listing shows only this case's files.
        const PastaTemporaria saida;
        std::vector<fs::path> fontes_do_pedido;
        std::vector<std::string> nomes;
        std::vector<std::string> resultados;
        for (const Desfecho& d : caso.arquivos) {
            fontes_do_pedido.push_back(*d.fonte);
            nomes.push_back(nome_de(*d.fonte));
            // Files that fail are left out of the expected listing.
            if (!d.resultado.empty()) resultados.push_back(d.resultado);
        }
        // Sorted the way nomes_em sorts.
        std::ranges::sort(resultados);

        NucleoConduzido nucleo(com_ferramentas_no_path());
        // Lines already read before the call, so the progress check starts at this call's first
        // event.
        const std::size_t antes = nucleo.lidas();
        const int id = nucleo.chamar("converter", pedido(fontes_do_pedido, caso.alvo, saida.caminho(), caso.opcoes));
        const Resposta r = nucleo.resposta(id);
        // Ending the harness first means every line it wrote has been read for the checks below.
        EXPECT_EQ(nucleo.encerrar(), 0);
        ASSERT_TRUE(r.resolvida) << r.linha;
        conferir_progresso(nucleo.linhas(), antes, r.posicao, nomes);
        nada_depois(nucleo, r);

        // cancelado is the reply's last key, false when no cancel came.
        EXPECT_TRUE(r.valor.ends_with(R"(],"cancelado":false})")) << r.valor;
        ASSERT_EQ(r.json["itens"].size(), caso.arquivos.size()) << r.linha;
        for (std::size_t i = 0; i < caso.arquivos.size(); ++i) {
            const Desfecho& d = caso.arquivos[i];
            const json& item = r.json["itens"][i];
            SCOPED_TRACE(nomes[i]);
            EXPECT_EQ(item["origem"], d.fonte->string());
            EXPECT_EQ(item["bytes_antes"], tamanho(*d.fonte));
            // Null for a converted file, the nao_converte object otherwise.
            EXPECT_EQ(item["erro"], d.erro);
            if (d.resultado.empty()) {
                EXPECT_EQ(item["saidas"], json::array());
                continue;
            }
            ASSERT_EQ(item["saidas"].size(), 1U);
            const fs::path resultado = saida / d.resultado;
            EXPECT_EQ(item["saidas"][0]["caminho"], resultado.string());
            ASSERT_TRUE(fs::is_regular_file(resultado));
            // The reported size must equal that of the file left on disk.
            EXPECT_EQ(item["saidas"][0]["bytes"], tamanho(resultado));
        }
        // Nothing but the results: no unfinished file stays behind.
        EXPECT_EQ(nomes_em(saida.caminho()), resultados);
    }
}

TEST_F(PontaAPonta, ConverterSemArquivosRecusaComNadaEscolhido) {
    NucleoConduzido nucleo(com_ferramentas_no_path());
    // The request has no pasta and no opcoes, yet the answer is the nada_escolhido error object
    // rather than a parse error, so those fields are not needed to read it.
    const int id = nucleo.chamar("converter", {{"pedido", {{"arquivos", json::array()}, {"alvo", "png"}}}});
    EXPECT_EQ(nucleo.resposta(id).linha, R"({"id":1,"err":{"erro":"nada_escolhido"}})");
    EXPECT_EQ(nucleo.encerrar(), 0);
    // The reply is the only line read: no progress for an empty request and nothing from start-up.
    EXPECT_EQ(nucleo.lidas(), 1U) << nucleo.historico();
}

TEST_F(PontaAPonta, ConverterRecusaPedidoIlegivelComTextoSimples) {
    // The targets in the order the parser lists them.
    const std::string alvos =
        "one of `jpg`, `png`, `webp`, `tiff`, `bmp`, `ico`, `mp3`, `m4a`, `wav`, `flac`, `mp4`, `xlsx`, `csv`";
    // Each refusal is plain text under err; a floating 90.0 for qualidade is refused because an
    // unsigned byte is expected, and a pedido sent as a five-element list is refused for its
    // length.
    const struct {
        const char* caso;
        std::optional<json> argumentos;  // none: `bruto` is sent as the page's bytes
        std::string bruto;
        std::string erro;  // after "invalid args `pedido` for command `converter`: "
    } casos[] = {
        {"sem pedido", json::object(), "", "command converter missing required key pedido"},
        {"pedido sem arquivos", json{{"pedido", {{"alvo", "png"}}}}, "", "missing field `arquivos`"},
        {"arquivos que nao sao lista", json{{"pedido", {{"arquivos", "a.png"}, {"alvo", "png"}}}}, "",
         "invalid type: string \"a.png\", expected a sequence"},
        {"arquivo que nao e texto", json{{"pedido", {{"arquivos", {1}}, {"alvo", "png"}}}}, "",
         "invalid type: integer `1`, expected path string"},
        {"alvo em maiusculas", json{{"pedido", {{"arquivos", json::array()}, {"alvo", "PNG"}}}}, "",
         "unknown variant `PNG`, expected " + alvos},
        {"opcoes nulas", json{{"pedido", {{"arquivos", json::array()}, {"alvo", "png"}, {"opcoes", nullptr}}}}, "",
         "invalid type: null, expected struct Opcoes"},
        {"pedido em lista longa demais", json{{"pedido", {json::array(), "png", json::object(), nullptr, 1}}}, "",
         "invalid length 5, expected fewer elements in array"},
        {"qualidade com fracao", std::nullopt,
         R"({"pedido":{"arquivos":["a.png"],"alvo":"png","opcoes":{"qualidade":90.0}}})",
         "invalid type: floating point `90.0`, expected u8"},
        {"bytes em lista", std::nullopt, R"([{"arquivos":["a.png"],"alvo":"png"}])", std::string(TEXTO_BYTES)},
        {"json malformado", std::nullopt, R"({"pedido":{"arquivos":["a.png"],"alvo":"png"})",
         std::string(TEXTO_BYTES)},
    };
    NucleoConduzido nucleo(com_ferramentas_no_path());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        const int id = caso.argumentos ? nucleo.chamar("converter", *caso.argumentos)
                                       : nucleo.chamar_bruto("converter", caso.bruto);
        // TEXTO_BYTES already begins with the prefix, so it is not added twice.
        const std::string texto = caso.erro.starts_with("invalid args")
                                      ? caso.erro
                                      : "invalid args `pedido` for command `converter`: " + caso.erro;
        esperar_texto(nucleo.resposta(id), false, texto);
    }
    EXPECT_EQ(nucleo.encerrar(), 0);
    // One reply line per refused call, ten here, and no event at all.
    EXPECT_EQ(nucleo.lidas(), std::size(casos)) << "no progress for a request that was never read";
}

TEST_F(PontaAPonta, FimDaEntradaEsperaAsChamadasEmCurso) {
    const Fontes& f = fontes();
    NucleoConduzido nucleo(com_ferramentas_no_path());
    const int analise = nucleo.chamar("analisar", {{"caminhos", {f.jpg.string()}}});
    // Both calls are written before the input is closed, so end of input comes while their jobs
    // may still run.
    const int conversao = nucleo.chamar("converter", pedido({f.jpg, f.png}, "webp", pasta / "saida"));
    // The input ends right behind the calls, before their jobs have
    // necessarily finished: both are still answered.
    EXPECT_EQ(nucleo.encerrar(), 0);
    EXPECT_TRUE(nucleo.resposta(analise).resolvida);
    EXPECT_TRUE(nucleo.resposta(conversao).resolvida);
    // The conversion finished both files before the harness exited.
    EXPECT_EQ(nomes_em(pasta / "saida"), (std::vector<std::string>{"foto.webp", "imagem.webp"}));
}

TEST_F(PontaAPonta, CancelarAntesDeConverterNaoTemEfeito) {
    const Fontes& f = fontes();
    NucleoConduzido nucleo(com_ferramentas_no_path());
    // A cancel with no conversion running still answers null.
    esperar_nulo(nucleo.resposta(nucleo.chamar("cancelar")));
    // An unreadable request does not start a conversion, nor clear the flag.
    EXPECT_FALSE(nucleo.resposta(nucleo.chamar("converter")).resolvida);
    // Three files to BMP: the CSV cannot become one, but the images convert and cancelado is
    // false, so the earlier cancel is not kept for a later conversion.
    const Resposta r =
        nucleo.resposta(nucleo.chamar("converter", pedido({f.jpg, f.png, f.csv}, "bmp", pasta / "saida")));
    ASSERT_TRUE(r.resolvida) << r.linha;
    EXPECT_EQ(r.json["cancelado"], false);
    ASSERT_EQ(r.json["itens"].size(), 3U) << r.linha;
    // The second item, the PNG, was converted.
    EXPECT_EQ(r.json["itens"][1]["saidas"][0]["caminho"], (pasta / "saida" / "imagem.bmp").string());
    EXPECT_EQ(nucleo.encerrar(), 0);
}

TEST_F(PontaAPonta, CancelarDuranteUmVideoParaAConversaoSemDeixarArquivo) {
    const Fontes& f = fontes();
    // Long enough that re-encoding it takes seconds: MPEG-4 Part 2 cannot be
    // copied into the MP4 result, so every frame goes through H.264.
    const fs::path longo = pasta / "longo.mkv";
    // 1280x720 at 30 frames per second for 40 s is 1200 frames to re-encode.
    ASSERT_TRUE(gerar_midia({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=40", "-c:v", "mpeg4",
                                  "-q:v", "20", longo.string()}));
    const fs::path saida = pasta / "saida";
    // Names in request order; the CSV is never reached.
    const std::vector<std::string> nomes = {"video.mp4", "longo.mkv", "tabela.csv"};

    NucleoConduzido nucleo(com_ferramentas_no_path());
    const std::size_t antes = nucleo.lidas();
    const int id = nucleo.chamar("converter", pedido({f.mp4, longo, f.csv}, "mp4", saida));
    // Cancel once FFmpeg reports it is under way with the long video.
    const auto em_andamento = nucleo.esperar(
        [](const LinhaSaida& l) {
            // Only the long video's events (index 1) count, and only once its fraction lies
            // strictly between 0 and 1, so FFmpeg has started and the opening 0.0 event is passed
            // over.
            if (!l.e_evento()) return false;
            const json& carga = l.json["payload"];
            return carga["indice"] == 1 && carga["fracao"].is_number() && carga["fracao"].get<double>() > 0.0 &&
                   carga["fracao"].get<double>() < 1.0;
        },
        antes);
    ASSERT_TRUE(em_andamento.has_value());
    // The cancel is sent while the conversion still runs, so its own reply must come first.
    const Resposta cancelada = nucleo.resposta(nucleo.chamar("cancelar"));
    esperar_nulo(cancelada);
    const Resposta r = nucleo.resposta(id);
    EXPECT_EQ(nucleo.encerrar(), 0);

    // The cancel was answered while the conversion ran.
    EXPECT_LT(cancelada.posicao, r.posicao);
    ASSERT_TRUE(r.resolvida) << r.linha;
    EXPECT_TRUE(r.valor.ends_with(R"(],"cancelado":true})")) << r.valor;
    // Two items: the finished MP4 and the cancelled video; the CSV after it gets no item.
    ASSERT_EQ(r.json["itens"].size(), 2U) << r.linha;
    EXPECT_EQ(r.json["itens"][0]["saidas"][0]["caminho"], (saida / "video.mp4").string());
    // The cancelled item has no outputs and the error cancelado; bytes_antes still holds its size.
    const json esperado = {{"origem", longo.string()},
                           {"bytes_antes", tamanho(longo)},
                           {"saidas", json::array()},
                           {"erro", {{"erro", "cancelado"}}}};
    EXPECT_EQ(r.json["itens"][1], esperado);

    std::vector<LinhaSaida> eventos;
    // The cancel's reply sits among the events and is skipped, so only progress lines reach the
    // check.
    for (std::size_t i = antes; i < r.posicao; ++i) {
        if (i != cancelada.posicao) eventos.push_back(nucleo.linhas()[i]);
    }
    // interrompido = 1: the long video must not end on 1.0 and the CSV must have no events.
    conferir_progresso(eventos, 0, eventos.size(), nomes, 1);
    nada_depois(nucleo, r);
    // Only the first result stays; the long video's partial file is gone.
    EXPECT_EQ(nomes_em(saida), std::vector<std::string>{"video.mp4"});
}

// "Max open files" of a process: its soft and its hard limit, as /proc
// writes them.
std::optional<std::pair<std::string, std::string>> limites_de_arquivos(pid_t pid) {
    // The file holds one limit per line; the soft and hard values follow the label, separated by
    // blanks.
    const std::string texto = ler_arquivo("/proc/" + decimal(pid) + "/limits");
    constexpr std::string_view rotulo = "Max open files";
    const std::size_t inicio = texto.find(rotulo);
    // No such line means the process has gone or its limits could not be read.
    if (inicio == std::string::npos) return std::nullopt;
    std::istringstream linha(texto.substr(inicio + rotulo.size(), texto.find('\n', inicio) - inicio));
    std::pair<std::string, std::string> limites;
    // The values stay text, so "unlimited" compares as well as a number.
    if (!(linha >> limites.first >> limites.second)) return std::nullopt;
    return limites;
}

// The processes `pai` started that are running `nome` now.
std::vector<pid_t> filhos_chamados(pid_t pai, std::string_view nome) {
    std::vector<pid_t> achados;
    std::error_code erro;
    // Each thread of `pai` lists the children it started in task/<tid>/children; with error_code a
    // vanished process just gives no entries.
    for (const fs::directory_entry& tarefa : fs::directory_iterator("/proc/" + decimal(pai) + "/task", erro)) {
        std::istringstream filhos(ler_arquivo(tarefa.path() / "children"));
        for (long long pid = 0; filhos >> pid;) {
            // comm holds the program name followed by a newline.
            if (ler_arquivo("/proc/" + decimal(pid) + "/comm") == std::string(nome) + "\n") {
                achados.push_back(static_cast<pid_t>(pid));
            }
        }
    }
    return achados;
}

// Started with the common soft limit of 1024 open files, the back-end takes
// all its hard limit allows, while FFmpeg and ffprobe get 1024 back.
TEST_F(PontaAPonta, LimiteDeArquivosElevadoNaPartida) {
    struct rlimit nosso {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &nosso), 0);
    // The test needs a finite hard limit above 1024 to tell the raised limit from the lowered one,
    // and is skipped otherwise.
    if (nosso.rlim_max == RLIM_INFINITY || nosso.rlim_max <= 1024) GTEST_SKIP() << "no hard limit above 1024";
    // Held in an optional so the harness is started inside the block, while the lowered limit
    // applies.
    std::optional<NucleoConduzido> nucleo;
    {
        struct rlimit comum = nosso;
        // The harness inherits this soft limit of 1024 when started; the test's own limit is put
        // back right after, since raising the soft limit up to the hard one is allowed.
        comum.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &comum), 0);
        nucleo.emplace(com_ferramentas_na_pasta(pasta.caminho()));
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &nosso), 0);
    }
    const std::string duro = decimal(static_cast<long long>(nosso.rlim_max));
    // Start-up is over once the first call is answered.
    const Resposta sobre = nucleo->resposta(nucleo->chamar("sobre"));
    ASSERT_TRUE(sobre.resolvida) << sobre.linha;
    // Soft and hard both read the hard limit: the harness raised its soft limit all the way.
    EXPECT_EQ(limites_de_arquivos(nucleo->pid()), std::pair(duro, duro));

    // The probe held ready since start-up, then one that analyses a file.
    std::vector<pid_t> sondas;
    // The probe kept ready from start-up is a child named ffprobe; wait until one shows up.
    ASSERT_TRUE(teste::aguardar_ate([&] {
        sondas = filhos_chamados(nucleo->pid(), "ffprobe");
        return !sondas.empty();
    }));
    // The probe starts with its soft limit back at 1024 and the hard one unchanged.
    EXPECT_EQ(limites_de_arquivos(sondas.front()), std::pair(std::string("1024"), duro));
    // A real analysis through the probe still succeeds under those limits.
    const Resposta analise = nucleo->resposta(nucleo->chamar("analisar", {{"caminhos", {fontes().wav.string()}}}));
    ASSERT_TRUE(analise.resolvida) << analise.linha;
    EXPECT_TRUE(analise.json[0]["erro"].is_null()) << analise.linha;
    EXPECT_EQ(nucleo->encerrar(), 0);
}

// The probe of the source that never answers: one that sleeps, or one that
// is stopped (a SIGSTOP, a debugger), whether it is the probe held ready from
// start-up or, with LD_PRELOAD taken, an ordinary one. The cancel ends it
// and the conversion answers at once, with nothing written.
TEST_F(PontaAPonta, CancelarDuranteASondaDaOrigemEncerraASonda) {
    const Fontes& f = fontes();
    const struct {
        const char* nome;
        const char* depois;  // what the probe does once it knows its file
        bool retida;
    } casos[] = {
        {"dorme, retida", "exec /bin/sleep 600", true},
        {"parada, retida", "kill -STOP $$", true},
        {"dorme, comum", "exec /bin/sleep 600", false},
        {"parada, comum", "kill -STOP $$", false},
    };
    // Each case gets its own folder, named by its index, for its tools, marks and output.
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const auto& caso = casos[i];
        SCOPED_TRACE(caso.nome);
        const fs::path raiz = pasta / decimal(static_cast<long long>(i));
        const fs::path marca = raiz / "sonda.pid";
        const fs::path porta = raiz / "porta";
        VariaveisAmbiente ambiente = so_com_path(raiz / "path-vazio");
        const fs::path ferramentas = raiz / "ferramentas";
        fs::create_directories(ferramentas);
        fs::create_symlink("/usr/bin/ffmpeg", ferramentas / "ffmpeg");
        // It notes whether it was held at the door, which only the door
        // library loaded into it can have done.
        programa_falso(ferramentas / "ffprobe", "/bin/grep -c brivel-espera /proc/$$/maps > '" + porta.string() +
                                                    "'\necho $$ > '" + marca.string() + "'\n" + caso.depois);
        ambiente["BRIVEL_FFMPEG"] = ferramentas.string();
        if (!caso.retida) ambiente["LD_PRELOAD"] = "";
        const fs::path saida = raiz / "saida";

        NucleoConduzido nucleo(ambiente);
        // The WAV comes first, so the conversion waits on its probe; the JPG after it is never
        // reached.
        const int id = nucleo.chamar("converter", pedido({f.wav, f.jpg}, "mp3", saida));
        long long pid = 0;
        ASSERT_TRUE(teste::aguardar_ate([&] {
            const std::string texto = ler_arquivo(marca);
            // The trailing newline shows that echo has finished, so the pid is read whole.
            return texto.ends_with('\n') && std::from_chars(texto.data(), texto.data() + texto.size(), pid).ec ==
                                                 std::errc();
        })) << "the probe never started";
        // The door file reads 0 and a newline when the probe was not held there.
        EXPECT_EQ(ler_arquivo(porta) != "0\n", caso.retida) << ler_arquivo(porta);
        // Stopped, or become sleep: either way it will not end by itself.
        const std::string proc = "/proc/" + decimal(pid);
        ASSERT_TRUE(teste::aguardar_ate([&] {
            const std::string estado = ler_arquivo(proc + "/stat");
            // The state letter follows the last ") " of stat, since the program name in
            // parentheses may itself contain one; T means stopped.
            const std::size_t fim = estado.rfind(") ");
            return ler_arquivo(proc + "/comm") == "sleep\n" ||
                   (fim != std::string::npos && fim + 2 < estado.size() && estado[fim + 2] == 'T');
        }));

        esperar_nulo(nucleo.resposta(nucleo.chamar("cancelar")));
        // Only a guard against the wait that never ends: the reply is due as
        // soon as the probe is killed.
        const Resposta r = nucleo.resposta(id, std::chrono::seconds(10));
        // Signal 0 only tests whether the process exists; a probe that survived is killed so it
        // does not outlive the test.
        const bool sonda_viva = ::kill(static_cast<pid_t>(pid), 0) == 0;
        if (sonda_viva) ::kill(static_cast<pid_t>(pid), SIGKILL);
        EXPECT_FALSE(sonda_viva) << "the cancel left the probe running";
        ASSERT_TRUE(r.resolvida) << r.linha;
        // Only the WAV appears, cancelled; the JPG gets no item, and cancelado is true.
        const json esperado = {{"itens",
                                {{{"origem", f.wav.string()},
                                  {"bytes_antes", tamanho(f.wav)},
                                  {"saidas", json::array()},
                                  {"erro", {{"erro", "cancelado"}}}}}},
                               {"cancelado", true}};
        EXPECT_EQ(r.json, esperado);
        // The output folder was never created.
        EXPECT_FALSE(fs::exists(saida));
        EXPECT_EQ(nucleo.encerrar(), 0);
    }
}

// A shutdown, a logout or Ctrl+C during a video conversion: the harness ends
// at once, without waiting for the conversion, with the shells' 128 + the
// signal, and FFmpeg's unfinished result goes with it.
TEST_F(PontaAPonta, SinalDeFimDuranteUmVideoNaoDeixaArquivoParcial) {
    const fs::path longo = pasta / "longo.mkv";
    ASSERT_TRUE(gerar_midia({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=40", "-c:v", "mpeg4",
                                  "-q:v", "20", longo.string()}));
    // A separate harness and output folder per signal.
    for (const int sinal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sinal));
        // Named by the signal's number, e.g. saida-15 for SIGTERM on Linux.
        const fs::path saida = pasta / ("saida-" + decimal(sinal));
        NucleoConduzido nucleo(com_ferramentas_no_path());
        const std::size_t antes = nucleo.lidas();
        nucleo.chamar("converter", pedido({longo}, "mp4", saida));
        // Wait until FFmpeg reports a fraction strictly between 0 and 1, so encoding is under way.
        const auto em_andamento = nucleo.esperar(
            [](const LinhaSaida& l) {
                if (!l.e_evento()) return false;
                const json& fracao = l.json["payload"]["fracao"];
                return fracao.is_number() && fracao.get<double>() > 0.0 && fracao.get<double>() < 1.0;
            },
            antes);
        ASSERT_TRUE(em_andamento.has_value());
        const auto parcial_presente = [&] {
            const std::vector<std::string> nomes = nomes_em(saida);
            // The partial result is a hidden file named after the source's stem and is the
            // folder's only entry.
            return nomes.size() == 1 && nomes[0].starts_with(".longo.brivel-convert-parcial");
        };
        ASSERT_TRUE(teste::aguardar_ate(parcial_presente)) << "FFmpeg's partial file never appeared";

        const auto inicio = std::chrono::steady_clock::now();
        // sinalizar gives the harness's wait status, or nothing when it could not be had.
        const std::optional<int> status = nucleo.sinalizar(sinal);
        const auto levou = std::chrono::steady_clock::now() - inicio;
        ASSERT_TRUE(status.has_value());
        // WIFEXITED rather than WIFSIGNALED: the harness catches the signal and exits by itself.
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by the signal itself: " << WTERMSIG(*status);
        // For SIGTERM, 15, the status is 143.
        EXPECT_EQ(WEXITSTATUS(*status), 128 + sinal);
        // Far less than the 40 s video would take to encode, so the conversion was not waited for.
        EXPECT_LT(levou, std::chrono::seconds(3));
        // The partial file was removed before the harness exited.
        EXPECT_EQ(nomes_em(saida), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace brivel
