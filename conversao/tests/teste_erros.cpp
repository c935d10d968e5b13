/*
 * Checks the error layer. texto_caminho turns path bytes into UTF-8 with U+FFFD for invalid
 * sequences. Each ErroConversao variant has a tag, a message key and named fields in a fixed
 * order. System error text is rendered in the C locale with an "(os error N)" suffix, and
 * texto_do_erro produces sentences in the language each case sets through IdiomaNoTeste.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <future>
#include <unistd.h>

#include "apoio.hpp"
#include "conversao/erros.hpp"

namespace conversao {
namespace {

using teste::IdiomaNoTeste;

TEST(TextoCaminho, BytesInvalidosViramSubstituto) {
    // The substitute counts per case: a truncated sequence gives one, while an encoded surrogate
    // gives three, an overlong form two and a code point past U+10FFFF four, one for each rejected
    // byte.
    const struct {
        std::string bytes;
        std::string texto;
    } casos[] = {
        {"/fotos/férias/ü.jpg", "/fotos/férias/ü.jpg"},
        {"/a/\xFF\xFE.png", "/a/\uFFFD\uFFFD.png"},
        {"/a/\xE2\x82.png", "/a/\uFFFD.png"},            // a cut sequence is one substitute
        {"/a/\xED\xA0\x80.png", "/a/\uFFFD\uFFFD\uFFFD.png"},  // an encoded surrogate is not UTF-8
        {"/a/\xC0\xAF", "/a/\uFFFD\uFFFD"},                // overlong form
        {"/a/\xF0\x9F\x98\x80", "/a/\U0001F600"},
        {"/a/\xF4\x90\x80\x80", "/a/\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"relativo/../x", "relativo/../x"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(texto_caminho(std::filesystem::path(caso.bytes)), caso.texto);
    }
}

TEST(ErroConversao, TagsChavesECampos) {
    // A tag is the snake_case name and a key is "erro-" plus the kebab-case name. Variants without
    // fields, such as Cancelado, give an empty list.
    const struct {
        ErroConversao erro;
        const char* tag;
        const char* chave;
        std::vector<std::pair<std::string, std::string>> campos;
    } casos[] = {
        {erros::NaoExiste{"c"}, "nao_existe", "erro-nao-existe", {{"caminho", "c"}}},
        {erros::Leitura{"c", "m"}, "leitura", "erro-leitura", {{"caminho", "c"}, {"mensagem", "m"}}},
        {erros::Gravacao{"c", "m"}, "gravacao", "erro-gravacao", {{"caminho", "c"}, {"mensagem", "m"}}},
        {erros::FormatoDesconhecido{"c"}, "formato_desconhecido", "erro-formato-desconhecido", {{"caminho", "c"}}},
        {erros::NaoConverte{"c", "PNG", "MP3"}, "nao_converte", "erro-nao-converte",
         {{"caminho", "c"}, {"de", "PNG"}, {"para", "MP3"}}},
        {erros::Danificado{"c", "m"}, "danificado", "erro-danificado", {{"caminho", "c"}, {"mensagem", "m"}}},
        {erros::Protegido{"c"}, "protegido", "erro-protegido", {{"caminho", "c"}}},
        {erros::SemFfmpeg{}, "sem_ffmpeg", "erro-sem-ffmpeg", {}},
        {erros::SemAudio{"c"}, "sem_audio", "erro-sem-audio", {{"caminho", "c"}}},
        {erros::SemVideo{"c"}, "sem_video", "erro-sem-video", {{"caminho", "c"}}},
        {erros::Conferencia{"c", "m"}, "conferencia", "erro-conferencia", {{"caminho", "c"}, {"motivo", "m"}}},
        {erros::GrandeDemais{"c", "m"}, "grande_demais", "erro-grande-demais", {{"caminho", "c"}, {"motivo", "m"}}},
        {erros::Cancelado{}, "cancelado", "erro-cancelado", {}},
        {erros::NadaEscolhido{}, "nada_escolhido", "erro-nada-escolhido", {}},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(caso.erro.tag(), caso.tag);
        EXPECT_EQ(caso.erro.chave(), caso.chave);
        std::vector<std::pair<std::string, std::string>> campos;
        // Fields are copied into pairs so the whole list compares at once, order included.
        for (const CampoErro& c : caso.erro.campos()) campos.emplace_back(c.nome, c.valor);
        EXPECT_EQ(campos, caso.campos) << caso.tag;
    }
}

TEST(ErroConversao, TextoDeErroDoSistemaNoLocaleC) {
    // Opening a path that does not exist yields a real errno rather than a made-up code.
    const int fd = ::open("/nao/existe/de/jeito/nenhum", O_RDONLY);
    ASSERT_LT(fd, 0);
    const std::error_code erro(errno, std::system_category());
    // The process locale must not change the text.
    std::setlocale(LC_ALL, "");
    // The invalid byte 0xFF in the path comes out as U+FFFD in the error's path field.
    const ErroConversao leitura = erro_leitura("/nao/existe/\xFF", erro);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(leitura, ErroConversao(erros::Leitura{"/nao/existe/\uFFFD", "No such file or directory (os error 2)"}));

    // The system message is followed by the errno value in parentheses; ENOSPC gives 28 here.
    EXPECT_EQ(erro_gravacao("/x", std::make_error_code(std::errc::no_space_on_device)),
              ErroConversao(erros::Gravacao{"/x", "No space left on device (os error 28)"}));
    // Ready-made text is stored as given, braces and placeholders included.
    EXPECT_EQ(erro_gravacao_texto("/x", "{ $caminho } texto pronto"),
              ErroConversao(erros::Gravacao{"/x", "{ $caminho } texto pronto"}));
    // An error without an operating-system code keeps its own description.
    EXPECT_EQ(texto_erro_es(std::make_error_code(std::future_errc::broken_promise)),
              std::make_error_code(std::future_errc::broken_promise).message());
}

TEST(ErroConversao, FrasesNoIdiomaAtual) {
    const struct {
        const char* idioma;
        ErroConversao erro;
        const char* frase;
    } casos[] = {
        {"en", erros::SemFfmpeg{}, "the audio and video converter (FFmpeg) was not found; reinstall Brivel Zeviziz"},
        {"pt-BR", erros::Cancelado{}, "cancelado"},
        {"en", erros::NaoConverte{"/a/b.png", "PNG", "MP3"}, "/a/b.png: PNG cannot become MP3"},
        // Fluent syntax inside a field is inserted literally, never interpreted.
        {"pt-BR", erros::Leitura{"/x{ $mensagem }", "falhou { $caminho } {"},
         "não foi possível ler /x{ $mensagem }: falhou { $caminho } {"},
        {"ar", erros::NaoExiste{"C:/a.png"}, nullptr},
        {"fr", erros::NaoExiste{"/a.png"}, "introuvable : /a.png"},
    };
    for (const auto& caso : casos) {
        // IdiomaNoTeste sets the language for one iteration's scope only.
        IdiomaNoTeste idioma(caso.idioma);
        const std::string frase = texto_do_erro(caso.erro);
        // A null phrase marks the Arabic case, which is checked by structure rather than by exact
        // text.
        if (caso.frase != nullptr) {
            EXPECT_EQ(frase, caso.frase) << caso.idioma;
        } else {
            // Arabic text carries its own isolates around the path, and no others.
            EXPECT_NE(frase.find("\u2068C:/a.png\u2069"), std::string::npos) << frase;
            for (const char* marca : {"\u2068", "\u2069"}) {
                const auto primeira = frase.find(marca);
                EXPECT_EQ(frase.find(marca, primeira + 1), std::string::npos) << frase;
            }
        }
    }
}

}  // namespace
}  // namespace conversao
