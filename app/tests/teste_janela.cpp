// The window shell's parts that need no display: the embedded asset table
// against the real ui/dist, the page's policy, the granted commands, the
// bridge's routing and the open dialog's options and reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/wait.h>

#include "apoio.hpp"
#include "janela/ativos.hpp"
#include "janela/configuracao.hpp"
#include "janela/dialogo.hpp"
#include "janela/ponte.hpp"

namespace brivel::janela {
namespace {

namespace fs = std::filesystem;
using conversao::teste::ler_arquivo;
using conversao::teste::PastaTemporaria;
using nlohmann::json;

// What `sha256sum FILE | xxd -r -p | base64` prints, from coreutils'
// sha256sum so that the check does not share the build's code.
std::string sha256_base64(const fs::path& arquivo) {
    // The path is wrapped in single quotes for the shell. sha256sum prints the 64 hex digits
    // first, and nothing more is read.
    const std::string comando = "sha256sum '" + arquivo.string() + "'";
    FILE* saida = popen(comando.c_str(), "r");
    char hex[65] = {};
    // No pipe, or fewer than 64 characters read, counts as failure and gives an empty string.
    const bool lido = saida != nullptr && std::fread(hex, 1, 64, saida) == 64;
    if (saida != nullptr) pclose(saida);
    if (!lido) return {};
    std::string bytes;
    // Each pair of hex digits becomes one byte, giving the 32-byte digest.
    for (int i = 0; i < 64; i += 2) bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    constexpr std::string_view B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    // Each 3-byte group becomes four 6-bit characters. Bytes past the end read as zero, and their
    // output slots become '='. A 32-byte digest is ten full groups plus one group of 2 bytes (i =
    // 30), so the result is 44 characters ending in a single '='.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Returning 0 past the end lets the last short group be shifted together like a full one.
        const auto byte = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0U; };
        const unsigned trio = (byte(i) << 16U) | (byte(i + 1) << 8U) | byte(i + 2);
        base64 += B64[(trio >> 18U) & 63U];
        base64 += B64[(trio >> 12U) & 63U];
        base64 += i + 1 < bytes.size() ? B64[(trio >> 6U) & 63U] : '=';
        base64 += i + 2 < bytes.size() ? B64[trio & 63U] : '=';
    }
    return base64;
}

// Collects every regular file under pasta, at any depth; directories are skipped.
std::vector<fs::path> arquivos_de(const fs::path& pasta) {
    std::vector<fs::path> arquivos;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta)) {
        if (entrada.is_regular_file()) arquivos.push_back(entrada.path());
    }
    return arquivos;
}

// Every file in the built ui/dist must sit in the embedded table under its "/"-prefixed relative
// path and decompress to identical bytes. Matching counts as well means the table holds no extra
// entries. A compressed copy may be larger than the original by less than 16 bytes, which allows
// for files that do not shrink.
TEST(Ativos, CadaArquivoDoUiDistVoltaIgual) {
    const fs::path dist = UI_DIST;
    const auto arquivos = arquivos_de(dist);
    ASSERT_FALSE(arquivos.empty());
    EXPECT_EQ(ATIVOS_EMBUTIDOS.ativos.size(), arquivos.size());
    for (const fs::path& arquivo : arquivos) {
        // generic_string always uses '/' as the separator, matching the form of the table's keys.
        const std::string caminho = "/" + arquivo.lexically_relative(dist).generic_string();
        const AtivoEmbutido* ativo = procurar_ativo(ATIVOS_EMBUTIDOS, caminho);
        ASSERT_NE(ativo, nullptr) << caminho;
        EXPECT_EQ(descomprimir(*ativo), ler_arquivo(arquivo)) << caminho;
        EXPECT_LT(ativo->comprimido.size(), ativo->tamanho + 16) << caminho;
    }
}

// Checks the media type of each asset whose extension is listed; other extensions are only
// recorded. At least one html, one js and one css asset must exist.
TEST(Ativos, TiposDeMidia) {
    std::set<std::string_view> vistos;
    for (const AtivoEmbutido& ativo : ATIVOS_EMBUTIDOS.ativos) {
        const std::string_view extensao = ativo.caminho.substr(ativo.caminho.rfind('.'));
        const std::string_view esperado = extensao == ".html" ? "text/html; charset=utf-8"
                                          : extensao == ".js" ? "text/javascript; charset=utf-8"
                                          : extensao == ".css" ? "text/css; charset=utf-8"
                                          : extensao == ".png" ? "image/png"
                                          : extensao == ".woff2" ? "font/woff2"
                                          : extensao == ".woff" ? "font/woff"
                                                                : "";
        if (!esperado.empty()) {
            EXPECT_EQ(ativo.tipo, esperado) << ativo.caminho;
        }
        vistos.insert(extensao);
    }
    EXPECT_TRUE(vistos.contains(".html") && vistos.contains(".js") && vistos.contains(".css"));
}

// resolver_ativo gives an asset for every request here. Exact paths, a missing leading slash, a
// missing ".html" and doubled slashes all resolve, and anything unmatched falls back to
// /index.html. procurar_ativo, by contrast, is an exact, case-sensitive lookup.
TEST(Ativos, CaminhosPedidosECaminhosDeReserva) {
    const AtivoEmbutido* inicio = procurar_ativo(ATIVOS_EMBUTIDOS, "/index.html");
    ASSERT_NE(inicio, nullptr);
    // Uses the first .js path in the table as a real script name, whatever hash the build gave it.
    const std::string script(std::ranges::find_if(ATIVOS_EMBUTIDOS.ativos, [](const AtivoEmbutido& a) {
                                 return a.caminho.ends_with(".js");
                             })->caminho);
    const struct {
        std::string pedido;
        std::string resposta;
    } casos[] = {
        {"/index.html", "/index.html"},
        {"index.html", "/index.html"},
        {"/index", "/index.html"},           // + ".html"
        {"/", "/index.html"},                // + "/index.html" names nothing; the start page
        {"", "/index.html"},
        {script, script},
        {"//" + script.substr(1), script},  // repeated slashes fold
        {"/INDEX.HTML", "/index.html"},      // case counts: not found, so the start page
        {"/assets/nada.js", "/index.html"},
        {"/assets", "/index.html"},
    };
    for (const auto& caso : casos) {
        const AtivoEmbutido* ativo = resolver_ativo(ATIVOS_EMBUTIDOS, caso.pedido);
        ASSERT_NE(ativo, nullptr) << caso.pedido;
        EXPECT_EQ(ativo->caminho, caso.resposta) << caso.pedido;
    }
    // The uppercased script path must miss, and so must "/index.htm", showing the lookup matches
    // neither case-insensitively nor by prefix.
    std::string maiusculo = script;
    std::ranges::transform(maiusculo, maiusculo.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(procurar_ativo(ATIVOS_EMBUTIDOS, maiusculo), nullptr);
    EXPECT_EQ(procurar_ativo(ATIVOS_EMBUTIDOS, "/index.htm"), nullptr);
}

// Builds a three-entry ConjuntoAtivos by hand. It searches seeds until each path's hash lands in a
// different one of 4 slots, then checks that "/ajuda" and "/ajuda/" reach the folder's own index,
// "/sobre" gains ".html" and "/outra" falls back to the root index.
TEST(Ativos, UmaPastaSoComIndexComoReserva) {
    // A folder whose own index.html exists answers with it, not the root's.
    static constexpr AtivoEmbutido LISTA[] = {
        {"/index.html", "text/html", "", 0},
        {"/ajuda/index.html", "text/html", "", 0},
        {"/sobre.html", "text/html", "", 0},
    };
    // The build's generator lays the table out; here a tiny one by search.
    for (std::uint32_t semente = 0; semente < 10000; ++semente) {
        // Four slots hold three paths. The value 3 is one past the last index into LISTA, so it
        // marks a free slot.
        std::array<std::uint16_t, 4> posicoes{3, 3, 3, 3};
        std::array<std::uint16_t, 1> deslocamentos{0};
        bool livre = true;
        for (std::uint16_t i = 0; i < 3 && livre; ++i) {
            auto& vaga = posicoes[vaga_do_hash(hash_caminho(LISTA[i].caminho, semente), 0, 4)];
            livre = vaga == 3;
            vaga = i;
        }
        // A collision means this seed cannot place all three paths, so the next seed is tried.
        if (!livre) continue;
        const ConjuntoAtivos conjunto{LISTA, semente, deslocamentos, posicoes, {}};
        EXPECT_EQ(resolver_ativo(conjunto, "/ajuda")->caminho, "/ajuda/index.html");
        EXPECT_EQ(resolver_ativo(conjunto, "/ajuda/")->caminho, "/ajuda/index.html");
        EXPECT_EQ(resolver_ativo(conjunto, "/sobre")->caminho, "/sobre.html");
        EXPECT_EQ(resolver_ativo(conjunto, "/outra")->caminho, "/index.html");
        // One working seed is enough. The FAIL below is reached only when none of the 10000 seeds
        // works.
        return;
    }
    FAIL() << "no seed laid the three paths out";
}

// The page policy must list, as 'sha256-…' sources, exactly the hashes of the four .js files in
// ui/dist. Each entry is 53 characters: 7 for "sha256-", 44 for the base64 of the 32-byte digest
// and 2 for the quotes.
TEST(Ativos, HashesDosScriptsNaPolitica) {
    const fs::path dist = UI_DIST;
    std::vector<std::string> esperados;
    for (const fs::path& arquivo : arquivos_de(dist)) {
        if (arquivo.extension() == ".js") esperados.push_back("'sha256-" + sha256_base64(arquivo) + "'");
    }
    ASSERT_EQ(esperados.size(), 4U) << "the entry script and three chunks";
    std::vector<std::string> hashes(ATIVOS_EMBUTIDOS.hashes_de_script.begin(),
                                    ATIVOS_EMBUTIDOS.hashes_de_script.end());
    // Both lists are sorted, so the comparison ignores order.
    std::ranges::sort(esperados);
    std::ranges::sort(hashes);
    EXPECT_EQ(hashes, esperados);
    for (const std::string& hash : hashes) EXPECT_EQ(hash.size(), 53U);

    // The expected policy appends the hashes in the table's order, so politica_da_pagina must keep
    // that order.
    std::string politica = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                           "font-src 'self' data:; script-src 'self'";
    for (const std::string_view hash : ATIVOS_EMBUTIDOS.hashes_de_script) politica += " " + std::string(hash);
    EXPECT_EQ(politica_da_pagina(ATIVOS_EMBUTIDOS), politica);
    EXPECT_EQ(POLITICA_CONTEUDO.size(), 97U);
}

// There must be 98 distinct keys, each starting with "plugin:" and bound to the "main" window.
// Every listed key must be among them.
TEST(Concessoes, NoventaEOitoChavesSemRepeticao) {
    std::set<std::string_view> chaves;
    for (const Concessao& concessao : COMANDOS_CONCEDIDOS) {
        EXPECT_TRUE(concessao.chave.starts_with("plugin:")) << concessao.chave;
        EXPECT_EQ(concessao.padrao_janela, "main");
        chaves.insert(concessao.chave);
    }
    EXPECT_EQ(chaves.size(), 98U);
    for (const std::string_view usada : {"plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
                                         "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
                                         "plugin:event|listen", "plugin:event|unlisten", "plugin:dialog|open",
                                         "plugin:dialog|save"}) {
        EXPECT_TRUE(chaves.contains(usada)) << usada;
    }
}

// A key is allowed only when it matches a grant exactly, so case and a trailing space both count.
// The caller must also be the "main" window showing the program's own page. Every refusal carries
// the fixed "not allowed by ACL" text.
TEST(Concessoes, QuemPodeChamarOQue) {
    // OrigemChamada pairs a window label with whether the calling page is the program's own.
    const OrigemChamada principal{"main", true};
    const struct {
        std::string_view chave;
        OrigemChamada origem;
        bool permitido;
    } casos[] = {
        {"plugin:window|minimize", principal, true},
        {"plugin:dialog|open", principal, true},
        {"plugin:menu|popup", principal, true},
        {"plugin:dialog|message", principal, false},  // no message boxes
        {"plugin:window|set_title", principal, false},
        {"plugin:window|MINIMIZE", principal, false},
        {"plugin:window|minimize ", principal, false},
        {"plugin:fs|read_file", principal, false},
        {"plugin:window|minimize", {"main", false}, false},  // a remote page
        {"plugin:window|minimize", {"outra", true}, false},  // another window
        {"plugin:window|minimize", {"main2", true}, false},
    };
    for (const auto& caso : casos) {
        const auto recusa = recusa_do_comando(caso.chave, caso.origem);
        // No refusal text means the call is allowed.
        EXPECT_EQ(!recusa, caso.permitido) << caso.chave << " from " << caso.origem.rotulo_janela;
        if (recusa) {
            EXPECT_EQ(*recusa, "Command " + std::string(caso.chave) + " not allowed by ACL");
        }
    }
}

// Only the brivel scheme with host exactly "app" counts as the program's own, with or without a
// path, query or fragment. The listed lookalike hosts, the userinfo trick, other schemes, the
// uppercase scheme and the empty string are all rejected.
TEST(Concessoes, EnderecosProprios) {
    for (const std::string_view proprio : {"brivel://app", "brivel://app/", "brivel://app/index.html",
                                           "brivel://app/assets/x.js?v=1#f"}) {
        EXPECT_TRUE(endereco_proprio(proprio)) << proprio;
    }
    for (const std::string_view alheio : {"https://example.org/", "file:///etc/hostname", "about:blank",
                                          "brivel://app.example/", "brivel://app@example/", "brivel://apps/",
                                          "brivel://other/index.html", "BRIVEL://app/", "data:text/html,x", ""}) {
        EXPECT_FALSE(endereco_proprio(alheio)) << alheio;
    }
}

// ler_opcoes_dialogo reads the "options" object of a dialog|open call. Missing, null or empty
// options, and null fields, all give the defaults: one file, not a folder, no title and no
// filters.
TEST(Dialogo, OpcoesLidas) {
    const auto lidas = ler_opcoes_dialogo(json::parse(R"({"options":{"multiple":true,"directory":false,
        "title":"Escolha os arquivos","filters":[{"name":"Fotos","extensions":["jpg","png"]},
        {"name":"Planilhas","extensions":["csv"]}]}})"));
    ASSERT_TRUE(lidas) << lidas.error();
    EXPECT_TRUE(lidas->multiplo);
    EXPECT_FALSE(lidas->pasta);
    EXPECT_EQ(lidas->titulo, "Escolha os arquivos");
    ASSERT_EQ(lidas->filtros.size(), 2U);
    EXPECT_EQ(lidas->filtros[0].nome, "Fotos");
    EXPECT_EQ(lidas->filtros[0].extensoes, (std::vector<std::string>{"jpg", "png"}));

    for (const char* vazio : {R"({})", R"({"options":null})", R"({"options":{}})",
                              R"({"options":{"multiple":null,"title":null,"filters":null}})"}) {
        const auto padrao = ler_opcoes_dialogo(json::parse(vazio));
        ASSERT_TRUE(padrao) << vazio;
        EXPECT_FALSE(padrao->multiplo || padrao->pasta || padrao->titulo || !padrao->filtros.empty()) << vazio;
    }
}

// Each wrong type is refused with its own reason after the fixed "invalid args `options`…" prefix.
// A filter without "name" is refused even when its extensions are valid.
TEST(Dialogo, OpcoesRecusadas) {
    const struct {
        const char* argumentos;
        const char* motivo;
    } casos[] = {
        {R"({"options":[]})", "expected an object"},
        {R"({"options":{"multiple":"yes"}})", "multiple must be a boolean"},
        {R"({"options":{"directory":1}})", "directory must be a boolean"},
        {R"({"options":{"title":7}})", "`title` must be a string"},
        {R"({"options":{"filters":{}}})", "`filters` must be a list"},
        {R"({"options":{"filters":["x"]}})", "a filter must be an object"},
        {R"({"options":{"filters":[{"extensions":["a"]}]}})", "a filter's `name` must be a string"},
        {R"({"options":{"filters":[{"name":"x","extensions":"a"}]}})", "a filter's `extensions` must be a list of strings"},
        {R"({"options":{"filters":[{"name":"x","extensions":[1]}]}})", "a filter's `extensions` must be a list of strings"},
    };
    for (const auto& caso : casos) {
        const auto lidas = ler_opcoes_dialogo(json::parse(caso.argumentos));
        ASSERT_FALSE(lidas) << caso.argumentos;
        EXPECT_EQ(lidas.error(), std::string("invalid args `options` for command `plugin:dialog|open`: ") + caso.motivo);
    }
}

// Each letter becomes a bracket pair of both cases, so the filter matches JPG and jpg alike.
// Digits pass unchanged, while other characters such as '*' are bracketed so they match literally.
TEST(Dialogo, PadraoDeExtensaoEmQualquerCaixa) {
    EXPECT_EQ(padrao_da_extensao("jpg"), "*.[jJ][pP][gG]");
    EXPECT_EQ(padrao_da_extensao("M2TS"), "*.[mM]2[tT][sS]");
    EXPECT_EQ(padrao_da_extensao("a*b"), "*.[aA][*][bB]");
}

// An empty choice is JSON null in every mode. Multiple mode answers with a list, even for one
// path, while single and folder modes answer with a bare string. Quotes are JSON-escaped, and a
// byte that is not valid UTF-8 is replaced rather than passed through.
TEST(Dialogo, Resposta) {
    OpcoesDialogo varios;
    varios.multiplo = true;
    const OpcoesDialogo um;
    OpcoesDialogo pasta = varios;
    pasta.pasta = true;
    const std::vector<fs::path> dois{"/home/u/a \"b\".jpg", "/home/u/ç.png"};
    EXPECT_EQ(resposta_do_dialogo(varios, {}), "null");
    EXPECT_EQ(resposta_do_dialogo(um, {}), "null");
    EXPECT_EQ(resposta_do_dialogo(varios, dois), R"(["/home/u/a \"b\".jpg","/home/u/ç.png"])");
    EXPECT_EQ(resposta_do_dialogo(varios, {dois[1]}), R"(["/home/u/ç.png"])");
    EXPECT_EQ(resposta_do_dialogo(um, {dois[0]}), R"("/home/u/a \"b\".jpg")");
    EXPECT_EQ(resposta_do_dialogo(pasta, {"/home/u"}), R"("/home/u")");
    EXPECT_EQ(resposta_do_dialogo(um, {fs::path("/tmp/\xff.png")}), "\"/tmp/\xef\xbf\xbd.png\"");
}

// escolha_de_teste reads a reply in those JSON forms back into paths. null gives an empty list, a
// string gives one path and a string array several. Anything else, including an array holding a
// non-string, gives nullopt.
TEST(Dialogo, EscolhaDosTestes) {
    using Caminhos = std::vector<fs::path>;
    EXPECT_EQ(escolha_de_teste("null"), Caminhos{});
    EXPECT_EQ(escolha_de_teste(R"("/tmp/a b.png")"), Caminhos{"/tmp/a b.png"});
    EXPECT_EQ(escolha_de_teste(R"(["/a","/b"])"), (Caminhos{"/a", "/b"}));
    for (const char* invalida : {"", "{}", "[1]", "7", "[\"/a\",null]"}) EXPECT_EQ(escolha_de_teste(invalida), std::nullopt) << invalida;
}

// The window's side of the bridge, recording what the page asked of it.
struct JanelaGravada final : AcoesJanela {
    // Names of the actions carried out, in call order, plus one "entregar" line per delivered
    // event.
    std::vector<std::string> feito;
    // Answer callbacks of open dialogs. A test calls one to act as the dialog closing.
    std::vector<std::function<void(std::string)>> dialogos;
    void minimizar() override { feito.emplace_back("minimizar"); }
    void alternar_maximizar() override { feito.emplace_back("maximizar"); }
    void fechar() override { feito.emplace_back("fechar"); }
    void comecar_arraste() override { feito.emplace_back("arrastar"); }
    void abrir_dialogo(const OpcoesDialogo& opcoes, std::function<void(std::string)> responder) override {
        // The title is recorded so a test can tell which options reached the window.
        feito.push_back("dialogo:" + opcoes.titulo.value_or(""));
        dialogos.push_back(std::move(responder));
    }
    void entregar(std::uint64_t callback, std::string mensagem) override {
        feito.push_back("entregar " + std::to_string(callback) + " " + mensagem);
    }
};

// A bridge with token "f1" whose program-command handler records each command name and resolves
// the call with a fixed version object. The window side is the recording JanelaGravada.
struct PonteNoTeste {
    JanelaGravada janela;
    std::vector<std::string> comandos;
    // Declared after janela and comandos, so both already exist when the bridge is built with a
    // reference to the window and a lambda that uses this.
    Ponte ponte{"f1", [this](Chamada chamada) {
                    comandos.push_back(chamada.comando);
                    chamada.responder(Desfecho::resolvida, R"({"versao":"0.1.1"})");
                },
                janela};

    // The answer as "ok:JSON" or "err:JSON", or "" while there is none.
    std::string chamar(const json& mensagem, bool pagina_propria = true) {
        // Stays empty when receber does not answer before returning, as with an open dialog.
        std::string resposta;
        ponte.receber(mensagem.dump(), pagina_propria, [&resposta](Desfecho desfecho, std::string json) {
            resposta = (desfecho == Desfecho::resolvida ? "ok:" : "err:") + json;
        });
        return resposta;
    }
};

// Uses this run's token "f1" by default; the token must match the bridge's for a call to be
// accepted.
json mensagem(std::string_view comando, json argumentos = json::object(), std::string_view ficha = "f1") {
    return {{"ficha", ficha}, {"cmd", comando}, {"args", std::move(argumentos)}};
}

// A non-plugin command such as "sobre" goes to the program's handler. Window commands act on the
// window and answer null, and both maximize keys lead to the same action.
TEST(Ponte, ComandosDoProgramaEDaCasca) {
    PonteNoTeste teste;
    EXPECT_EQ(teste.chamar(mensagem("sobre")), R"(ok:{"versao":"0.1.1"})");
    EXPECT_EQ(teste.comandos, std::vector<std::string>{"sobre"});
    const struct {
        std::string_view chave;
        std::string feito;
    } janela[] = {
        {"plugin:window|minimize", "minimizar"},
        {"plugin:window|toggle_maximize", "maximizar"},
        {"plugin:window|internal_toggle_maximize", "maximizar"},
        {"plugin:window|start_dragging", "arrastar"},
        {"plugin:window|close", "fechar"},
    };
    for (const auto& caso : janela) {
        EXPECT_EQ(teste.chamar(mensagem(caso.chave, {{"label", "main"}})), "ok:null") << caso.chave;
        EXPECT_EQ(teste.janela.feito.back(), caso.feito);
    }
}

// Keys that are not granted get the ACL text. Keys that pass the grants but are not handled here,
// such as window|title and dialog|save, get "not available in this window". A wrong or empty
// token, or a foreign page, is treated as not allowed. Malformed messages get "invalid bridge
// message". No refused call reaches the handler or the window.
TEST(Ponte, Recusas) {
    PonteNoTeste teste;
    const struct {
        json mensagem;
        bool pagina_propria;
        std::string resposta;
    } casos[] = {
        {mensagem("plugin:dialog|message"), true, R"(err:"Command plugin:dialog|message not allowed by ACL")"},
        {mensagem("plugin:window|set_title"), true, R"(err:"Command plugin:window|set_title not allowed by ACL")"},
        {mensagem("plugin:window|title"), true, R"(err:"command plugin:window|title is not available in this window")"},
        {mensagem("plugin:dialog|save"), true, R"(err:"command plugin:dialog|save is not available in this window")"},
        // Without this run's token (another frame) or from another page.
        {mensagem("plugin:window|minimize", {}, "f2"), true, R"(err:"Command plugin:window|minimize not allowed by ACL")"},
        {mensagem("plugin:window|minimize"), false, R"(err:"Command plugin:window|minimize not allowed by ACL")"},
        {mensagem("sobre", {}, ""), true, R"(err:"Command sobre not allowed by ACL")"},
        {json{{"cmd", "sobre"}}, true, R"(err:"invalid bridge message")"},
        {json::array(), true, R"(err:"invalid bridge message")"},
    };
    for (const auto& caso : casos) EXPECT_EQ(teste.chamar(caso.mensagem, caso.pagina_propria), caso.resposta) << caso.mensagem;
    EXPECT_TRUE(teste.comandos.empty());
    EXPECT_TRUE(teste.janela.feito.empty());
}

// Past the size or the depth the bridge script allows, a message is refused
// unread; just within them it is an ordinary call.
TEST(Ponte, MensagensAlemDosLimites) {
    PonteNoTeste teste;
    // Builds a callback that writes the outcome into the given string as "ok:" or "err:" followed
    // by the JSON.
    const auto responder = [](std::string& resposta) {
        return [&resposta](Desfecho desfecho, std::string json) {
            resposta = (desfecho == Desfecho::resolvida ? "ok:" : "err:") + json;
        };
    };
    // With n−1 brackets inside args, a message has n levels. LIMITE_NIVEIS_MENSAGEM levels are
    // accepted and one more is refused.
    const auto aninhado = [](int niveis) {
        // {"ficha":…,"cmd":"sobre","args":[[…]]}: the call object is level 1.
        return R"({"ficha":"f1","cmd":"sobre","args":)" + std::string(static_cast<std::size_t>(niveis - 1), '[') +
               std::string(static_cast<std::size_t>(niveis - 1), ']') + "}";
    };
    // cabe opens a string value. The next two cases pad it with N 'x's and close with the 3
    // characters "}} so the message is exactly LIMITE_BYTES_MENSAGEM bytes (accepted) or one byte
    // more (refused).
    const std::string cabe = R"({"ficha":"f1","cmd":"sobre","args":{"x":")";
    const struct {
        std::string texto;
        std::string resposta;
    } casos[] = {
        {aninhado(LIMITE_NIVEIS_MENSAGEM), R"(ok:{"versao":"0.1.1"})"},
        {aninhado(LIMITE_NIVEIS_MENSAGEM + 1), R"(err:"invalid bridge message")"},
        // Brackets inside a string are no nesting.
        {cabe + std::string(1000, '[') + R"("}})", R"(ok:{"versao":"0.1.1"})"},
        {cabe + std::string(LIMITE_BYTES_MENSAGEM - cabe.size() - 3, 'x') + R"("}})", R"(ok:{"versao":"0.1.1"})"},
        {cabe + std::string(LIMITE_BYTES_MENSAGEM - cabe.size() - 2, 'x') + R"("}})", R"(err:"invalid bridge message")"},
    };
    for (const auto& caso : casos) {
        std::string resposta;
        teste.ponte.receber(caso.texto, true, responder(resposta));
        EXPECT_EQ(resposta, caso.resposta) << caso.texto.substr(0, 80) << "… (" << caso.texto.size() << " bytes)";
    }
    // Three cases are accepted, so the handler sees "sobre" three times; the refused messages
    // never reach it.
    EXPECT_EQ(teste.comandos, (std::vector<std::string>{"sobre", "sobre", "sobre"}));
}

// listen hands out ids 1, 2 and 3 in order. A listener without a target still subscribes, and a
// handler of 9.0 counts as 9, but a string handler or a missing event is refused. emitir delivers
// to each subscriber of that event, by handler number, with the event name, listener id and
// payload. unlisten removes one listener by id, and esquecer_assinaturas removes them all.
TEST(Ponte, EventosChegamSoAosAssinantes) {
    PonteNoTeste teste;
    const json alvo = {{"kind", "Any"}};
    EXPECT_EQ(teste.chamar(mensagem("plugin:event|listen", {{"event", "progresso"}, {"target", alvo}, {"handler", 7}})),
              "ok:1");
    EXPECT_EQ(teste.chamar(mensagem("plugin:event|listen", {{"event", "outro"}, {"target", alvo}, {"handler", 8}})),
              "ok:2");
    // The page's numbers arrive as JSON numbers, which may be doubles.
    EXPECT_EQ(teste.chamar(mensagem("plugin:event|listen", {{"event", "progresso"}, {"handler", 9.0}})), "ok:3");
    EXPECT_EQ(teste.chamar(mensagem("plugin:event|listen", {{"event", "progresso"}, {"handler", "9"}})),
              R"(err:"invalid args for command `plugin:event|listen`")");
    EXPECT_EQ(teste.chamar(mensagem("plugin:event|listen", {{"handler", 9}})),
              R"(err:"invalid args for command `plugin:event|listen`")");

    // Only handlers 7 and 9 hear "progresso"; handler 8 listens to "outro".
    teste.ponte.emitir("progresso", R"({"indice":0})");
    EXPECT_EQ(teste.janela.feito, (std::vector<std::string>{
                                      R"(entregar 7 {"event":"progresso","id":1,"payload":{"indice":0}})",
                                      R"(entregar 9 {"event":"progresso","id":3,"payload":{"indice":0}})"}));

    teste.janela.feito.clear();
    EXPECT_EQ(teste.chamar(mensagem("plugin:event|unlisten", {{"event", "progresso"}, {"eventId", 1}})), "ok:null");
    teste.ponte.emitir("progresso", "{}");
    EXPECT_EQ(teste.janela.feito,
              std::vector<std::string>{R"(entregar 9 {"event":"progresso","id":3,"payload":{}})"});

    teste.janela.feito.clear();
    teste.ponte.esquecer_assinaturas();
    teste.ponte.emitir("progresso", "{}");
    teste.ponte.emitir("outro", "{}");
    EXPECT_TRUE(teste.janela.feito.empty());
}

// dialog|open gives no answer at once. The window gets the options and a callback, and the reply
// goes out when that callback runs with the dialog's JSON result. Invalid options are refused
// immediately.
TEST(Ponte, DialogoRespondeQuandoFecha) {
    PonteNoTeste teste;
    const json opcoes = {{"options", {{"directory", true}, {"title", "Pasta"}}}};
    EXPECT_EQ(teste.chamar(mensagem("plugin:dialog|open", opcoes)), "");
    ASSERT_EQ(teste.janela.dialogos.size(), 1U);
    EXPECT_EQ(teste.janela.feito.back(), "dialogo:Pasta");
    std::string resposta;
    // A second open whose answer is captured. The latest dialog callback belongs to this call, so
    // running it answers this call.
    teste.ponte.receber(mensagem("plugin:dialog|open", opcoes).dump(), true,
                        [&resposta](Desfecho desfecho, std::string json) {
                            resposta = (desfecho == Desfecho::resolvida ? "ok:" : "err:") + json;
                        });
    teste.janela.dialogos.back()(R"("/home/u")");
    EXPECT_EQ(resposta, R"(ok:"/home/u")");
    EXPECT_EQ(teste.chamar(mensagem("plugin:dialog|open", {{"options", {{"multiple", 1}}}})),
              R"(err:"invalid args `options` for command `plugin:dialog|open`: multiple must be a boolean")");
}

// Without a display the program cannot start: it says so on standard error
// and ends with 101, showing nothing.
TEST(Programa, SemTelaTerminaCom101) {
    PastaTemporaria pasta;
    const fs::path erro = pasta.caminho() / "erro.txt";
    // Removing both display variables keeps the program from opening a window. stdout is discarded
    // and stdin is empty, while stderr goes to a file to be compared.
    const std::string comando = "env -u DISPLAY -u WAYLAND_DISPLAY '" + std::string(BRIVEL_PROGRAMA) + "' 2>'" +
                                erro.string() + "' >/dev/null </dev/null";
    const int estado = std::system(comando.c_str());
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 101);
    EXPECT_EQ(ler_arquivo(erro), "erro ao iniciar o Brivel Zeviziz: cannot open display: \n");
}

}  // namespace
}  // namespace brivel::janela
