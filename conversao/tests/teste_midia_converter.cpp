#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

#include "apoio_midia.hpp"
#include "conversao/conversor.hpp"
#include "midia/converter.hpp"
#include "midia/sondar.hpp"
#include "progresso.hpp"
#include "saida.hpp"
#include "so/arquivos.hpp"

namespace conversao {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;
using namespace std::chrono_literals;

// A fraction is out_time in microseconds over the duration, clamped to 0..1: 5000000 us over 10 s
// is 0.5, 20 s over 10 s is 1.0, and a negative time is 0. Only a line starting with out_time_us=
// or out_time_ms= counts. Blanks around the value are allowed; a blank before the key, a
// non-number or a missing duration give nothing.
TEST(ProgressoMidia, LinhasParaFracoes) {
    const struct {
        const char* linha;
        std::optional<double> duracao;
        std::optional<float> esperado;
    } casos[] = {
        {"out_time_us=5000000", 10.0, 0.5F},
        {"out_time_ms=2500000", 10.0, 0.25F},  // microseconds too, despite the name
        {"out_time_us= 1000000 \t", 10.0, 0.1F},
        {"out_time_us=20000000", 10.0, 1.0F},
        {"out_time_us=-500", 10.0, 0.0F},
        {"out_time_us=N/A", 10.0, std::nullopt},
        {"out_time_us=", 10.0, std::nullopt},
        {"out_time_us=nan", 10.0, std::nullopt},
        {"out_time=00:00:05.000000", 10.0, std::nullopt},
        {"total_size=1000", 10.0, std::nullopt},
        {"progress=end", 10.0, std::nullopt},
        {" out_time_us=1", 10.0, std::nullopt},
        {"out_time_us=5000000", std::nullopt, std::nullopt},
    };
    for (const auto& caso : casos) EXPECT_EQ(fracao_progresso(caso.linha, caso.duracao), caso.esperado) << caso.linha;
}

// Rounds to the nearest second, halves up: 0.5 is 0:01, and 3599.6 is 3600, so 1:00:00. Below an
// hour the text is m:ss, from an hour on h:mm:ss; negatives and NaN become 0:00.
TEST(ProgressoMidia, TextoDaDuracao) {
    const struct {
        double segundos;
        const char* esperado;
    } casos[] = {
        {0.0, "0:00"},       {0.4, "0:00"},      {0.5, "0:01"},          {59.4, "0:59"},
        {59.5, "1:00"},      {125.0, "2:05"},    {3599.4, "59:59"},      {3599.6, "1:00:00"},
        {3661.0, "1:01:01"}, {36000.0, "10:00:00"}, {-5.0, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
    };
    for (const auto& caso : casos) EXPECT_EQ(texto_duracao(caso.segundos), caso.esperado) << caso.segundos;
}

// Inputs made by the real FFmpeg from its test sources, small and short,
// each on first use (every test may run in a process of its own).
class ConversaoMidia : public ::testing::Test {
protected:
    // Frees the input folder shared by all tests of the suite, together with the generated files.
    static void TearDownTestSuite() {
        delete entradas_;
        entradas_ = nullptr;
    }

    // Makes the shared folder on first use and each file only if missing. It uses EXPECT rather
    // than ASSERT because the function returns a value; a failure still hands back the path, so
    // the test fails further on.
    static fs::path entrada(std::string_view nome) {
        if (entradas_ == nullptr) entradas_ = new PastaTemporaria;
        const fs::path caminho = *entradas_ / nome;
        if (!fs::exists(caminho)) {
            EXPECT_TRUE(gerar(nome, caminho)) << nome;
        }
        return caminho;
    }

    // Returns false for a name it does not know, which entrada reports as a failure.
    static bool gerar(std::string_view nome, const fs::path& caminho) {
        const std::string c = caminho.string();
        const std::string testsrc = "testsrc=size=160x120:rate=25:duration=2";
        // Three seconds of a 440 Hz sine; audio results below are expected to read 0:03.
        if (nome == "som.wav") return teste::gerar_midia({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", c});
        if (nome == "video.mp4") {
            // H.264 yuv420p with AAC, 160x120 at 25 fps, cut to 2 s by -shortest.
            return teste::gerar_midia({"-f", "lavfi", "-i", testsrc, "-f", "lavfi", "-i", "sine=duration=2", "-c:v",
                                       "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", c});
        }
        if (nome == "girado.mp4") {
            // Turned by the display matrix only: the pictures stay 160 × 120.
            return teste::gerar_midia(
                {"-i", entrada("video.mp4").string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", c});
        }
        // Odd sides and MPEG-4 video with no sound: the MP4 target must encode it and round it to
        // 160x120.
        if (nome == "mudo.mkv") {
            return teste::gerar_midia(
                {"-f", "lavfi", "-i", "testsrc=size=161x121:rate=25:duration=2", "-c:v", "mpeg4", c});
        }
        // Twenty seconds, long enough for a cancel on the first progress report to land while
        // FFmpeg still runs.
        if (nome == "longo.mkv") {
            return teste::gerar_midia(
                {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=20", "-c:v", "mpeg4", c});
        }
        if (nome == "ruido.mkv") {
            // Noise does not compress: as H.264 it still takes megabytes.
            return teste::gerar_midia({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-vf",
                                       "noise=alls=100:allf=t", "-c:v", "mpeg4", "-q:v", "3", c});
        }
        // An MP3 carrying a cover picture as an attached stream; probing it reports no video.
        if (nome == "capa.mp3") {
            return teste::gerar_midia({"-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
                                       "testsrc=size=64x64:duration=1", "-map", "0", "-map", "1", "-frames:v", "1",
                                       "-c:a", "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
                                       "-id3v2_version", "3", c});
        }
        if (nome == "danificado.mp4") {
            // The head of a real MP4 without the rest: its index never arrives.
            const std::string inteiro = teste::ler_arquivo(entrada("video.mp4"));
            teste::escrever_arquivo(caminho, inteiro.substr(0, inteiro.size() / 3));
            return true;
        }
        return false;
    }

    // The job for one file, its progress and cancel flag this fixture's.
    Trabalho trabalho(const fs::path& origem, FormatoAlvo alvo, const fs::path& pasta, const Ferramentas& ferramentas,
                      TamanhoVideo tamanho = TamanhoVideo::original) {
        // The job stores the addresses of the tools and of cancelar_, so the Ferramentas passed in
        // must outlive the conversion.
        Trabalho t{.origem = origem,
                   .alvo = alvo,
                   .pasta = pasta,
                   .ferramentas = &ferramentas,
                   .cancelar = &cancelar_,
                   .progresso = AvisoProgresso{relator_, 0, 1, arquivo_}};
        t.opcoes.qualidade_audio = QualidadeAudio::normal;
        t.opcoes.tamanho_video = tamanho;
        return t;
    }

    // Converts into the fixture's output folder, with normal audio quality.
    std::expected<Saida, ErroConversao> converter(const fs::path& origem, FormatoAlvo alvo,
                                                  const Ferramentas& ferramentas,
                                                  TamanhoVideo tamanho = TamanhoVideo::original) {
        return converter_midia(trabalho(origem, alvo, saida_.caminho(), ferramentas, tamanho));
    }

    // The names now in the output folder, sorted.
    std::vector<std::string> nomes_na_saida() const {
        std::vector<std::string> nomes;
        // directory_iterator order is unspecified, hence the sort.
        for (const auto& item : fs::directory_iterator(saida_.caminho())) nomes.push_back(item.path().filename());
        std::ranges::sort(nomes);
        return nomes;
    }

    // Shared by every test of the suite, so each input is generated once; inline static needs no
    // definition elsewhere.
    static inline PastaTemporaria* entradas_ = nullptr;
    PastaTemporaria saida_;
    // Declared before relator_, whose lambda writes into it.
    std::vector<float> fracoes_;
    // Some tests replace this reporter so that a progress report sets the cancel flag.
    RelatorProgresso relator_ = [this](Progresso p) { fracoes_.push_back(p.fracao); };
    std::string arquivo_ = "entrada";
    Cancelar cancelar_{false};
    Ferramentas reais_ = teste::ferramentas_reais();
};

TEST_F(ConversaoMidia, SondagemDasEntradas) {
    // girado.mp4 is expected at 120x160 though its pictures are 160x120, so the probe reports the
    // rotated sizes. The sine is one-channel AAC, the odd 161x121 sides come through unchanged,
    // and the MP3's cover is not reported as video.
    const struct {
        const char* nome;
        InfoMidia esperado;
    } casos[] = {
        {"girado.mp4", {2.0, "mov", InfoVideo{"h264", "yuv420p", 25.0, 120, 160}, InfoAudio{"aac", 1}}},
        {"mudo.mkv", {2.0, "matroska", InfoVideo{"mpeg4", "yuv420p", 25.0, 161, 121}, std::nullopt}},
        {"capa.mp3", {std::nullopt, "mp3", std::nullopt, InfoAudio{"mp3", 1}}},
    };
    for (const auto& caso : casos) {
        auto info = sondar_midia(reais_.ffprobe(), entrada(caso.nome));
        ASSERT_TRUE(info.has_value()) << caso.nome;
        // Containers round durations their own way; the streams are exact.
        EXPECT_NEAR(info->duracao.value_or(2.0), 2.0, 0.1) << caso.nome;
        // Duration is only checked approximately above, so it is copied from the expectation
        // before the exact comparison.
        info->duracao = caso.esperado.duracao;
        EXPECT_EQ(*info, caso.esperado) << caso.nome;
    }
}

TEST_F(ConversaoMidia, AlvosComAsFerramentasReais) {
    // Video details read "W × H · m:ss" and audio details just the duration. The 161x121 source
    // comes out 160x120, and the rotated source 120x160 under ate720.
    const struct {
        const char* origem;
        FormatoAlvo alvo;
        TamanhoVideo tamanho;
        const char* nome_final;
        const char* detalhe;
        const char* codec_video;  // null: no video expected
        const char* codec_audio;  // null: no sound expected
        std::uint32_t largura, altura;
    } casos[] = {
        {"som.wav", FormatoAlvo::mp3, TamanhoVideo::original, "som.mp3", "0:03", nullptr, "mp3", 0, 0},
        {"som.wav", FormatoAlvo::m4a, TamanhoVideo::original, "som.m4a", "0:03", nullptr, "aac", 0, 0},
        {"som.wav", FormatoAlvo::wav, TamanhoVideo::original, "som.wav", "0:03", nullptr, "pcm_s16le", 0, 0},
        {"som.wav", FormatoAlvo::flac, TamanhoVideo::original, "som.flac", "0:03", nullptr, "flac", 0, 0},
        {"video.mp4", FormatoAlvo::mp3, TamanhoVideo::original, "video.mp3", "0:02", nullptr, "mp3", 0, 0},
        {"video.mp4", FormatoAlvo::mp4, TamanhoVideo::original, "video.mp4", "160 × 120 · 0:02", "h264", "aac",
         160, 120},
        {"girado.mp4", FormatoAlvo::mp4, TamanhoVideo::ate720, "girado.mp4", "120 × 160 · 0:02", "h264", "aac", 120,
         160},
        {"mudo.mkv", FormatoAlvo::mp4, TamanhoVideo::original, "mudo.mp4", "160 × 120 · 0:02", "h264", nullptr, 160,
         120},
        {"capa.mp3", FormatoAlvo::flac, TamanhoVideo::original, "capa.flac", "0:02", nullptr, "flac", 0, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.origem) + " -> " + caso.nome_final);
        // Fractions from the previous case are dropped, so each case is checked on its own.
        fracoes_.clear();
        const std::string antes = teste::ler_arquivo(entrada(caso.origem));
        const auto saida = converter(entrada(caso.origem), caso.alvo, reais_, caso.tamanho);
        ASSERT_TRUE(saida.has_value()) << texto_do_erro(saida.error());
        const fs::path final = saida_ / caso.nome_final;
        EXPECT_EQ(saida->caminho, final.string());
        EXPECT_EQ(saida->bytes, fs::file_size(final));
        EXPECT_EQ(saida->detalhe, caso.detalhe);
        // The source must be unchanged byte for byte, and the result's modification time must
        // equal the source's to the second.
        EXPECT_EQ(teste::ler_arquivo(entrada(caso.origem)), antes);
        EXPECT_EQ(so::data_modificacao(final)->tv_sec, so::data_modificacao(entrada(caso.origem))->tv_sec);

        const auto info = sondar_midia(reais_.ffprobe(), final);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->audio.has_value(), caso.codec_audio != nullptr);
        if (caso.codec_audio != nullptr && info->audio) {
            EXPECT_EQ(info->audio->codec, caso.codec_audio);
        }
        EXPECT_EQ(info->video.has_value(), caso.codec_video != nullptr);
        if (caso.codec_video != nullptr && info->video) {
            EXPECT_EQ(info->video->codec, caso.codec_video);
            EXPECT_EQ(info->video->largura, caso.largura);
            EXPECT_EQ(info->video->altura, caso.altura);
        }

        ASSERT_FALSE(fracoes_.empty());
        // Fractions never go down, and the last lies above 0.9 and at most 1.
        EXPECT_TRUE(std::ranges::is_sorted(fracoes_));
        EXPECT_GE(fracoes_.front(), 0.0F);
        EXPECT_GT(fracoes_.back(), 0.9F);
        EXPECT_LE(fracoes_.back(), 1.0F);
        // Once the result is removed the folder must be empty, so no partial or extra file stayed
        // behind.
        fs::remove(final);
        EXPECT_TRUE(nomes_na_saida().empty());
    }
}

// Given what the source holds, the conversion starts ffprobe on the result
// alone and goes by what it was given; without it, it probes the source first.
TEST_F(ConversaoMidia, SondaDaOrigemSoQuandoNaoVemDada) {
    // ferramentas_que_anotam_sondas writes each probed input, one per line, into the sondas file.
    const PastaTemporaria ferramentas;
    const fs::path sondas = ferramentas / "sondas";
    const Ferramentas anotam = teste::ferramentas_que_anotam_sondas(ferramentas.caminho(), sondas);
    const fs::path som = entrada("som.wav");
    const auto fonte = sondar_midia(reais_.ffprobe(), som);
    ASSERT_TRUE(fonte.has_value());
    InfoMidia sem_som = *fonte;
    sem_som.audio.reset();
    // The result is probed under its partial name ".<stem>.brivel-convert-parcial.<ext>" in the
    // destination.
    const std::string parcial = "file:" + (saida_ / ".som.brivel-convert-parcial.flac").string();
    // A given probe without sound makes the flac conversion fail with SemAudio before any probe or
    // FFmpeg run, so the given probe is used instead of the file.
    const struct {
        const char* nome;
        const InfoMidia* dada;
        std::optional<ErroConversao> erro;
        std::vector<std::string> sondados;
    } casos[] = {
        {"sem sondagem dada", nullptr, std::nullopt, {"file:" + som.string(), parcial}},
        {"com a sondagem da analise", &*fonte, std::nullopt, {parcial}},
        {"sondagem dada manda", &sem_som, erros::SemAudio{som.string()}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Cleared per case, so each list holds only that case's probes.
        fs::remove(sondas);
        const Trabalho t = trabalho(som, FormatoAlvo::flac, saida_.caminho(), anotam);
        const auto saida = caso.dada != nullptr ? converter_midia(t, *caso.dada) : converter_midia(t);
        if (caso.erro) {
            ASSERT_FALSE(saida.has_value());
            EXPECT_EQ(saida.error(), *caso.erro) << texto_do_erro(saida.error());
        } else {
            ASSERT_TRUE(saida.has_value()) << texto_do_erro(saida.error());
            EXPECT_EQ(saida->detalhe, "0:03");
            fs::remove(saida->caminho);
        }
        EXPECT_EQ(teste::linhas_do_arquivo(sondas), caso.sondados);
        EXPECT_TRUE(nomes_na_saida().empty());
    }
}

TEST_F(ConversaoMidia, NomesOcupadosNuncaSubstituidos) {
    // Both the final and the partial names are taken beforehand.
    teste::escrever_arquivo(saida_ / "som.flac", "antigo");
    teste::escrever_arquivo(saida_ / ".som.brivel-convert-parcial.flac", "de outro");
    const auto saida = converter(entrada("som.wav"), FormatoAlvo::flac, reais_);
    ASSERT_TRUE(saida.has_value()) << texto_do_erro(saida.error());
    // The result gets the next free name with " (2)", and neither existing file is touched.
    EXPECT_EQ(saida->caminho, (saida_ / "som (2).flac").string());
    EXPECT_EQ(teste::ler_arquivo(saida_ / "som.flac"), "antigo");
    EXPECT_EQ(teste::ler_arquivo(saida_ / ".som.brivel-convert-parcial.flac"), "de outro");
    EXPECT_EQ(nomes_na_saida(),
              (std::vector<std::string>{".som.brivel-convert-parcial.flac", "som (2).flac", "som.flac"}));
}

TEST_F(ConversaoMidia, NomesQueParecemOpcoesOuProtocolos) {
    // Only ever files: not an option, not the "concat" or "pipe" protocols.
    for (const char* nome : {"-i name:x.wav", "concat:som.wav|som.wav", "pipe:1.wav", "-y"}) {
        SCOPED_TRACE(nome);
        // Sources sit in a subfolder under names that would read as an option or a protocol if
        // passed bare; results still land in the output folder itself.
        const fs::path origem = saida_ / "fontes" / nome;
        fs::create_directories(origem.parent_path());
        fs::copy_file(entrada("som.wav"), origem);
        const auto saida = converter(origem, FormatoAlvo::flac, reais_);
        ASSERT_TRUE(saida.has_value()) << texto_do_erro(saida.error());
        EXPECT_EQ(fs::path(saida->caminho).parent_path(), saida_.caminho());
        EXPECT_EQ(saida->detalhe, "0:03");
        fs::remove(saida->caminho);
        fs::remove(origem);
    }
    // Only the now empty source subfolder remains.
    EXPECT_EQ(nomes_na_saida(), std::vector<std::string>{"fontes"});
}

TEST_F(ConversaoMidia, FontesQueNaoServem) {
    // Sets English message texts so system error strings compare as written.
    teste::IdiomaNoTeste idioma("en");
    const auto danificado = converter(entrada("danificado.mp4"), FormatoAlvo::mp3, reais_);
    ASSERT_FALSE(danificado.has_value());
    // como<T>() gives a pointer to the held error of that kind, and null otherwise.
    const auto* d = danificado.error().como<erros::Danificado>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caminho, entrada("danificado.mp4").string());
    EXPECT_FALSE(d->mensagem.empty());

    const std::string mudo = entrada("mudo.mkv").string();
    const std::string capa = entrada("capa.mp3").string();
    const std::string som = entrada("som.wav").string();
    const std::string nada = (saida_ / "nada.wav").string();
    // A silent source asked for sound gives SemAudio, and a cover-only MP3 asked for video gives
    // SemVideo. An image target gives NaoConverte with container and label, and a missing file
    // gives Danificado with the probe's own message.
    const struct {
        std::string origem;
        FormatoAlvo alvo;
        ErroConversao esperado;
    } casos[] = {
        {mudo, FormatoAlvo::wav, erros::SemAudio{mudo}},
        {capa, FormatoAlvo::mp4, erros::SemVideo{capa}},
        {som, FormatoAlvo::png, erros::NaoConverte{som, "wav", "PNG"}},
        {nada, FormatoAlvo::mp3, erros::Danificado{nada, "file:" + nada + ": No such file or directory"}},
    };
    for (const auto& caso : casos) {
        const auto saida = converter(caso.origem, caso.alvo, reais_);
        ASSERT_FALSE(saida.has_value()) << caso.origem;
        EXPECT_EQ(saida.error(), caso.esperado) << texto_do_erro(saida.error());
    }
    EXPECT_TRUE(nomes_na_saida().empty());
}

// A destination that fills up while FFmpeg writes: the failure is the
// destination's, with the system's text, although the space is free again
// once the partial file is gone; nothing is left there.
TEST_F(ConversaoMidia, DestinoCheioEAFalhaDoDestino) {
    // The 256 KiB tmpfs fills long before the noisy video is written.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path pequeno = saida_ / "pequeno";
    fs::create_directory(pequeno);
    if (::mount("tmpfs", pequeno.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
    }
    // Unmounts on every way out of the test, ASSERT failures included; MNT_DETACH lets the unmount
    // proceed even if something is still open there.
    const struct Desmontar {
        const fs::path& ponto;
        ~Desmontar() { ::umount2(ponto.c_str(), MNT_DETACH); }
    } desmontar{pequeno};
    teste::IdiomaNoTeste idioma("en");
    const auto saida = converter_midia(trabalho(entrada("ruido.mkv"), FormatoAlvo::mp4, pequeno, reais_));
    ASSERT_FALSE(saida.has_value());
    // The error names the partial file and gives the system's ENOSPC text.
    EXPECT_EQ(saida.error(), ErroConversao(erros::Gravacao{(pequeno / ".ruido.brivel-convert-parcial.mp4").string(),
                                                           "No space left on device (os error 28)"}))
        << texto_do_erro(saida.error());
    // Not even the partial file remains on the small mount.
    EXPECT_TRUE(fs::is_empty(pequeno));
}

TEST_F(ConversaoMidia, CancelarNoMeioNaoDeixaNada) {
    // Cancel on the first progress report: FFmpeg is ended mid-run.
    relator_ = [this](Progresso) { cancelar_ = true; };
    const auto saida = converter(entrada("longo.mkv"), FormatoAlvo::mp4, reais_);
    ASSERT_FALSE(saida.has_value());
    EXPECT_TRUE(saida.error().e<erros::Cancelado>());
    EXPECT_TRUE(nomes_na_saida().empty());
}

TEST_F(ConversaoMidia, CanceladoAntesDeComecar) {
    // Cancelled before the call: no progress is reported and nothing is written.
    cancelar_ = true;
    const auto saida = converter(entrada("som.wav"), FormatoAlvo::flac, reais_);
    ASSERT_FALSE(saida.has_value());
    EXPECT_TRUE(saida.error().e<erros::Cancelado>());
    EXPECT_TRUE(fracoes_.empty());
    EXPECT_TRUE(nomes_na_saida().empty());
}

// FFmpeg stand-ins: `$out` is the partial file FFmpeg would write.
constexpr std::string_view SAIDA_FALSA = R"(for a; do out=$a; done; out=${out#file:}; )";

class FerramentasFalsas : public ConversaoMidia {
protected:
    Ferramentas com_ffmpeg(std::string_view corpo, const fs::path& ffprobe = "/usr/bin/ffprobe") {
        // A fresh numbered name per call, so no case reuses another case's script.
        const fs::path programa = falsos_ / ("ffmpeg-" + std::to_string(++contador_));
        teste::programa_falso(programa, std::string(SAIDA_FALSA) + std::string(corpo));
        return Ferramentas(programa, ffprobe);
    }

    PastaTemporaria falsos_;
    int contador_ = 0;
};

TEST_F(FerramentasFalsas, FalhasDoFfmpegEDaConferencia) {
    teste::IdiomaNoTeste idioma("en");
    const std::string som = entrada("som.wav").string();
    const std::string video = entrada("video.mp4").string();
    const auto conferencia = [](const std::string& origem, std::string motivo) {
        return ErroConversao(erros::Conferencia{origem, std::move(motivo)});
    };
    const std::string parcial = (saida_ / ".som.brivel-convert-parcial.wav").string();
    const std::string parcial_flac = (saida_ / ".som.brivel-convert-parcial.flac").string();
    // The expected text for a result that does not open embeds the full text of a Danificado error
    // on the partial file.
    const std::string nao_abre = texto_do_erro(
        erros::Danificado{parcial, "file:" + parcial + ": Invalid data found when processing input"});
    // Copies a silent MKV in as the result of a flac conversion.
    const std::string copiar_mudo = "cp '" + entrada("mudo.mkv").string() + "' \"$out\"";
    // The converter's message is the last stderr line with text, trimmed, with invalid UTF-8
    // replaced rather than dropped; with no such line, or when killed by a signal, a fixed message
    // is used. Quota and size-limit texts on any line become Gravacao on the partial file with the
    // matching system error. The remaining rows get past FFmpeg and fail the check of the result:
    // it does not open, has no sound, has no H.264 video, or runs 0.5 s, shown as 0:01, against
    // 0:03.
    const struct {
        const char* nome;
        std::string corpo;
        std::string origem;
        FormatoAlvo alvo;
        ErroConversao esperado;
    } casos[] = {
        {"ultima linha de erro com texto, UTF-8 invalido mostrado",
         R"(echo x > "$out"; printf 'primeira\n  Erro final: caf\351  \n \n\n' >&2; exit 1)", som,
         FormatoAlvo::flac, erros::Danificado{som, "Erro final: caf\xEF\xBF\xBD"}},
        {"sem saida de erro", R"(echo x > "$out"; exit 3)", som, FormatoAlvo::flac,
         erros::Danificado{som, "the converter stopped with an error"}},
        {"morto por um sinal", R"(echo x > "$out"; kill -9 $$)", som, FormatoAlvo::flac,
         erros::Danificado{som, "the converter stopped with an error"}},
        // Failures only a destination gives, on whichever line FFmpeg told them.
        {"cota esgotada no destino",
         R"(echo x > "$out"; printf 'Error writing trailer of x: Disk quota exceeded\nLast line\n' >&2; exit 1)",
         som, FormatoAlvo::flac, erros::Gravacao{parcial_flac, "Disk quota exceeded (os error 122)"}},
        {"arquivo maior que o destino aceita",
         R"(echo x > "$out"; echo 'av_interleaved_write_frame(): File too large' >&2; exit 1)", som,
         FormatoAlvo::flac, erros::Gravacao{parcial_flac, "File too large (os error 27)"}},
        {"resultado que nao abre", R"(echo lixo > "$out")", som, FormatoAlvo::wav,
         conferencia(som, "the new file does not open (" + nao_abre + ")")},
        {"resultado sem som", copiar_mudo, som, FormatoAlvo::flac, conferencia(som, "the new file has no sound")},
        {"resultado que nao e H.264",
         "/usr/bin/ffmpeg -v error -i '" + video + R"(' -c:v mpeg4 -c:a copy -f mp4 "$out")", video, FormatoAlvo::mp4,
         conferencia(video, "the new video is not H.264")},
        {"duracao encurtada", R"(/usr/bin/ffmpeg -v error -f lavfi -i sine=duration=0.5 -f wav "$out")", som,
         FormatoAlvo::wav, conferencia(som, "it came out 0:01 long instead of 0:03")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // A fresh script per case; the folder must be empty after each failure.
        const auto saida = converter(caso.origem, caso.alvo, com_ffmpeg(caso.corpo));
        ASSERT_FALSE(saida.has_value());
        EXPECT_EQ(saida.error(), caso.esperado) << texto_do_erro(saida.error());
        EXPECT_TRUE(nomes_na_saida().empty());
    }
}

TEST_F(FerramentasFalsas, ResultadoVazio) {
    // An ffprobe that answers for any file, so only the size can catch it.
    teste::IdiomaNoTeste idioma("en");
    // The canned probe report claims a 3 s flac track, so only the size check can find the empty
    // file.
    teste::escrever_arquivo(falsos_ / "relatorio.json",
                            R"({"streams":[{"codec_type":"audio","codec_name":"flac"}],"format":{"duration":"3"}})");
    const fs::path ffprobe = falsos_ / "ffprobe";
    teste::programa_falso(ffprobe, "exec cat '" + (falsos_ / "relatorio.json").string() + "'");
    const auto saida = converter(entrada("som.wav"), FormatoAlvo::flac, com_ffmpeg(R"(: > "$out")", ffprobe));
    ASSERT_FALSE(saida.has_value());
    EXPECT_EQ(saida.error(),
              ErroConversao(erros::Conferencia{entrada("som.wav").string(), "the generated file was empty"}));
    EXPECT_TRUE(nomes_na_saida().empty());
}

TEST_F(FerramentasFalsas, NadaComecaSemOQueEPreciso) {
    teste::IdiomaNoTeste idioma("en");
    // A regular file in the output folder, used as a parent where no folder can be made.
    const fs::path ocupado = saida_ / "arquivo";
    teste::escrever_arquivo(ocupado, "");
    const std::string som = entrada("som.wav").string();
    const std::string mudo = entrada("mudo.mkv").string();
    // Each row fails before anything is written. A missing encoder gives SemFfmpeg, and a missing
    // ffmpeg gives Leitura on the tool's path. A missing ffprobe gives Leitura on the source, and
    // a folder under a file gives Gravacao with ENOTDIR.
    const struct {
        const char* nome;
        Ferramentas ferramentas;
        std::string origem;
        FormatoAlvo alvo;
        fs::path pasta;
        ErroConversao esperado;
    } casos[] = {
        {"mp3 sem libmp3lame", teste::ferramentas_com_codificadores(falsos_ / "sem-lame", {"libx264"}), som,
         FormatoAlvo::mp3, saida_.caminho(), erros::SemFfmpeg{}},
        {"mp4 recodificado sem H.264", teste::ferramentas_com_codificadores(falsos_ / "sem-h264", {"libmp3lame"}),
         mudo, FormatoAlvo::mp4, saida_.caminho(), erros::SemFfmpeg{}},
        {"ffmpeg que nao existe", Ferramentas(falsos_ / "nada" / "ffmpeg", "/usr/bin/ffprobe"), som,
         FormatoAlvo::wav, saida_.caminho(),
         erros::Leitura{(falsos_ / "nada" / "ffmpeg").string(), "No such file or directory (os error 2)"}},
        {"ffprobe que nao existe", Ferramentas("/usr/bin/ffmpeg", falsos_ / "nada" / "ffprobe"), som,
         FormatoAlvo::wav, saida_.caminho(), erros::Leitura{som, "No such file or directory (os error 2)"}},
        {"pasta que nao se cria", teste::ferramentas_reais(), mudo, FormatoAlvo::mp4, ocupado / "sub",
         erros::Gravacao{(ocupado / "sub").string(), "Not a directory (os error 20)"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto saida = converter_midia(trabalho(caso.origem, caso.alvo, caso.pasta, caso.ferramentas));
        ASSERT_FALSE(saida.has_value());
        EXPECT_EQ(saida.error(), caso.esperado) << texto_do_erro(saida.error());
        // Only the blocking file remains after every row.
        EXPECT_EQ(nomes_na_saida(), std::vector<std::string>{"arquivo"});
    }
}

TEST_F(FerramentasFalsas, NomeParcialTomadoNaoEApagado) {
    // Another program takes the partial name just before FFmpeg starts:
    // FFmpeg refuses it ("-n"), the failure is the destination's and the
    // other program's file stays.
    teste::IdiomaNoTeste idioma("en");
    teste::escrever_arquivo(falsos_ / "real", "");
    // Writes the partial file first, then runs the real FFmpeg with the same arguments; its -n
    // makes it refuse the existing name.
    const auto ferramentas = com_ffmpeg(R"(echo alheio > "$out"; exec /usr/bin/ffmpeg "$@")");
    const auto saida = converter(entrada("som.wav"), FormatoAlvo::flac, ferramentas);
    ASSERT_FALSE(saida.has_value());
    const fs::path parcial = saida_ / ".som.brivel-convert-parcial.flac";
    EXPECT_EQ(saida.error(),
              ErroConversao(erros::Gravacao{parcial.string(), "the name was taken while saving; try again"}))
        << texto_do_erro(saida.error());
    // The other program's content is left in place.
    EXPECT_EQ(teste::ler_arquivo(parcial), "alheio\n");
}

TEST_F(FerramentasFalsas, DestinoQueSomeEAFalhaDoDestino) {
    // The destination folder is removed after it was made and before FFmpeg
    // writes: the real FFmpeg fails on its output, and the source is sound.
    teste::IdiomaNoTeste idioma("en");
    const fs::path pasta = saida_ / "destino";
    const auto ferramentas = com_ffmpeg(R"(rm -r "${out%/*}"; exec /usr/bin/ffmpeg "$@")");
    const auto saida = converter_midia(trabalho(entrada("som.wav"), FormatoAlvo::flac, pasta, ferramentas));
    ASSERT_FALSE(saida.has_value());
    EXPECT_EQ(saida.error(), ErroConversao(erros::Gravacao{(pasta / ".som.brivel-convert-parcial.flac").string(),
                                                           "No such file or directory (os error 2)"}))
        << texto_do_erro(saida.error());
    // The destination was inside the output folder and is gone, so that folder is empty.
    EXPECT_TRUE(nomes_na_saida().empty());
}

TEST_F(FerramentasFalsas, CancelarUmFfmpegQueSeCalou) {
    // One progress line, then silence and no end, with a grandchild holding
    // the pipes open: Cancel still ends it all, and the partial file goes.
    const auto ferramentas =
        com_ffmpeg(R"(echo x > "$out"; echo out_time_us=1000000; sleep 600 & wait)");
    std::atomic<bool> relatou{false};
    relator_ = [&](Progresso) { relatou = true; };
    // Waits for the first report, then gives the run 100 ms more, so the cancel lands during the
    // silence; jthread joins when the test ends.
    std::jthread cancelador([&] {
        while (!relatou) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(100ms);
        cancelar_ = true;
    });
    const auto saida = converter(entrada("som.wav"), FormatoAlvo::flac, ferramentas);
    ASSERT_FALSE(saida.has_value());
    EXPECT_TRUE(saida.error().e<erros::Cancelado>());
    EXPECT_TRUE(nomes_na_saida().empty());
}

TEST_F(FerramentasFalsas, CancelarQuandoOFfmpegTermina) {
    // The flag set on FFmpeg's very last line is still honoured, even though
    // FFmpeg itself succeeded.
    const auto ferramentas =
        com_ffmpeg(R"(cp ')" + entrada("som.wav").string() + R"(' "$out"; printf 'out_time_us=3000000')");
    // Sets the flag on that last report.
    relator_ = [this](Progresso) { cancelar_ = true; };
    const auto saida = converter(entrada("som.wav"), FormatoAlvo::wav, ferramentas);
    ASSERT_FALSE(saida.has_value());
    EXPECT_TRUE(saida.error().e<erros::Cancelado>());
    EXPECT_TRUE(nomes_na_saida().empty());
}

TEST_F(FerramentasFalsas, ListagemCorreDuranteASondaDaOrigem) {
    // The encoder listing and the source's probe each wait (5 s at most) for
    // the other to have started: only side by side do both go on. Both are
    // the real programs after that, so the results are the real ones.
    const fs::path listou = falsos_ / "listagem-comecou";
    const fs::path sondou = falsos_ / "sonda-comecou";
    const fs::path vezes = falsos_ / "listagens";
    // Polls for the named file every 0.02 s, at most 250 times (5 s), and fails if it never
    // appears.
    const std::string esperar = R"(esperar() { i=0; while [ ! -e "$1" ] && [ $i -lt 250 ]; do sleep 0.02; )"
                                R"(i=$((i+1)); done; [ -e "$1" ]; }; )";
    // Only the encoder-listing run (second argument -encoders) counts itself in vezes, marks its
    // start and waits for the probe; other runs go straight to the real ffmpeg.
    teste::programa_falso(falsos_ / "ffmpeg", esperar + R"(if [ "$2" = -encoders ]; then echo x >> ')" +
                                                  vezes.string() + "'; : > '" + listou.string() + "'; esperar '" +
                                                  sondou.string() + R"(' || exit 1; fi; exec /usr/bin/ffmpeg "$@")");
    // The probe marks its start and waits for the listing, so if either ran strictly after the
    // other, both would give up after 5 s.
    teste::programa_falso(falsos_ / "ffprobe", esperar + ": > '" + sondou.string() + "'; esperar '" +
                                                   listou.string() + R"(' || exit 1; exec /usr/bin/ffprobe "$@")");
    const Ferramentas falsas(falsos_ / "ffmpeg", falsos_ / "ffprobe");
    const Ferramentas reais = teste::ferramentas_reais();
    const std::vector<fs::path> origens = {entrada("som.wav"), entrada("video.mp4")};

    PastaTemporaria com_reais;
    for (const auto& [ferramentas, pasta] : {std::pair{&falsas, saida_.caminho()}, {&reais, com_reais.caminho()}}) {
        const auto relatorio = converter_pedido(Pedido{origens, FormatoAlvo::mp3, {}, pasta}, ferramentas, relator_,
                                                cancelar_);
        ASSERT_TRUE(relatorio.has_value());
        for (const ResultadoArquivo& item : relatorio->itens) {
            ASSERT_FALSE(item.erro.has_value()) << texto_do_erro(*item.erro);
        }
    }
    // One listing serves both files: the encoder list is asked for once per request.
    EXPECT_EQ(teste::ler_arquivo(vezes), "x\n");
    EXPECT_EQ(nomes_na_saida(), (std::vector<std::string>{"som.mp3", "video.mp3"}));
    for (const char* nome : {"som.mp3", "video.mp3"}) {
        EXPECT_TRUE(teste::ler_arquivo(saida_ / nome) == teste::ler_arquivo(com_reais / nome)) << nome;
    }
}

}  // namespace
}  // namespace conversao
