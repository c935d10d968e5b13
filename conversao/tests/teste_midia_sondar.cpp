/*
 * Checks how ffprobe output becomes media facts or errors. ler_resposta_sonda takes a hand-built
 * RespostaSonda and yields either an InfoMidia or an ErroConversao, so no process runs here; the
 * RespostaSonda holds the exit status, the JSON text, the last error line and, in one test, a list
 * flag. Other tests cover the ffprobe argument list, frame-rate text, the file argument, and the
 * UltimaLinha and DivisorLinhas helpers that keep the last line of a stream. Most tests are tables
 * of cases walked in a loop, and each failure is labelled with its case name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.hpp"
#include "midia/linhas.hpp"
#include "midia/sondar.hpp"

namespace conversao {
namespace {

// Options of the InfoMidia a case expects; left out: absent.
InfoMidia info(std::optional<double> duracao, std::string formato, std::optional<InfoVideo> video = {},
               std::optional<InfoAudio> audio = {}) {
    // The braces follow the field order duration, container, video, audio. Each case compares the
    // whole value, so a field left at its default must also come out absent or empty in the parsed
    // result.
    return {duracao, std::move(formato), std::move(video), std::move(audio)};
}

// The defaults are those of the stream com_video writes, so video(1920, 1080) equals that stream
// unrotated and video(1080, 1920) equals it with its sides swapped.
InfoVideo video(std::uint32_t largura, std::uint32_t altura, double fps = 25.0, std::string codec = "h264",
                std::string pixel = "yuv420p") {
    // InfoVideo's braces take codec, pixel format, rate, width, height, which is not the parameter
    // order.
    return {std::move(codec), std::move(pixel), fps, largura, altura};
}

// One video stream of 1920 × 1080 with the given extra members.
std::string com_video(std::string_view extra) {
    // extra is spliced just after avg_frame_rate inside the stream object, so it must be empty or
    // start with a comma. The format gives duration 10 and a container list whose first name, mov,
    // is what the cases expect.
    return R"({"streams":[{"codec_type":"video","codec_name":"h264","pix_fmt":"yuv420p","width":1920,)"
           R"("height":1080,"avg_frame_rate":"25/1")" +
           std::string(extra) + R"(}],"format":{"format_name":"mov,mp4,m4a,3gp,3g2,mj2","duration":"10.0"}})";
}

// Every case here must parse, and several pin precedence. A stream flagged attached_pic with the
// number 1 is skipped, but the text "1" does not count. Only the first video and first audio
// streams are taken, and "Video" does not match video. Display-matrix rotation wins over the
// rotate tag unless no side-data entry holds a numeric rotation. 89.5 and -270 swap the sides
// while 45, 91 and 180 do not.
TEST(Sondagem, RelatoriosCondensados) {
    const struct {
        const char* nome;
        std::string json;
        // The cases also fix numeric rules. A width given as text or a negative height gives 0,
        // and a codec that is not text gives an empty name. For channels, 4294967298 keeps its low
        // 32 bits: 4294967298 − 4294967296 = 2. The duration comes from the format unless it is
        // N/A, then from the first stream holding a number: 12.5, not the N/A audio nor the later
        // 99. A format duration of 0 leaves it absent without looking at the streams, and an
        // infinite duration is absent too. With no usable frame rate the video gets 30.
        InfoMidia esperado;
    } casos[] = {
        {"audio com capa: a capa nao e video",
         R"({"streams":[{"codec_type":"audio","codec_name":"mp3","channels":2},)"
         R"({"codec_type":"video","codec_name":"mjpeg","width":600,"height":600,"disposition":{"attached_pic":1}}],)"
         R"("format":{"format_name":"mp3","duration":"3.000000"}})",
         info(3.0, "mp3", std::nullopt, InfoAudio{"mp3", 2})},
        {"capa marcada de outro jeito nao conta",
         R"({"streams":[{"codec_type":"video","codec_name":"png","width":8,"height":6,)"
         R"("disposition":{"attached_pic":"1"}},{"codec_type":"video","width":1,"height":1}]})",
         info(std::nullopt, "", video(8, 6, 30.0, "png", ""))},
        {"so o primeiro video e o primeiro audio",
         R"({"streams":[{"codec_type":"data"},{"codec_type":"Video"},{"codec_type":"audio","codec_name":"aac","channels":6},)"
         R"({"codec_type":"video","codec_name":"vp9","pix_fmt":"yuv420p10le","width":640,"height":360,"r_frame_rate":"24/1"},)"
         R"({"codec_type":"video","codec_name":"h264","width":2,"height":2},{"codec_type":"audio","codec_name":"opus"}],)"
         R"("format":{"format_name":"matroska,webm","duration":42}})",
         info(42.0, "matroska", video(640, 360, 24.0, "vp9", "yuv420p10le"), InfoAudio{"aac", 6})},
        {"container antes da primeira virgula", com_video(""), info(10.0, "mov", video(1920, 1080))},
        {"matriz de exibicao -90 troca os lados",
         com_video(R"(,"side_data_list":[{"side_data_type":"Display Matrix","rotation":-90}])"),
         info(10.0, "mov", video(1080, 1920))},
        {"etiqueta rotate em texto troca", com_video(R"(,"tags":{"rotate":"90"})"), info(10.0, "mov", video(1080, 1920))},
        {"45 graus nao troca", com_video(R"(,"tags":{"rotate":"45"})"), info(10.0, "mov", video(1920, 1080))},
        {"89.5 troca", com_video(R"(,"side_data_list":[{"rotation":89.5}])"), info(10.0, "mov", video(1080, 1920))},
        {"-270 troca", com_video(R"(,"side_data_list":[{"rotation":-270}])"), info(10.0, "mov", video(1080, 1920))},
        {"91 nao troca", com_video(R"(,"side_data_list":[{"rotation":91}])"), info(10.0, "mov", video(1920, 1080))},
        {"180 nao troca", com_video(R"(,"side_data_list":[{"rotation":"180"}])"), info(10.0, "mov", video(1920, 1080))},
        {"dado lateral sem rotacao util cede a etiqueta",
         com_video(R"(,"side_data_list":[{"side_data_type":"x"},{"rotation":"abc"}],"tags":{"rotate":"270"})"),
         info(10.0, "mov", video(1080, 1920))},
        {"matriz vence a etiqueta",
         com_video(R"(,"side_data_list":[{"rotation":0}],"tags":{"rotate":"90"})"), info(10.0, "mov", video(1920, 1080))},
        {"rotacao que nao e numero nao troca", com_video(R"(,"tags":{"rotate":true})"), info(10.0, "mov", video(1920, 1080))},
        {"taxa media 0/0 cede a r_frame_rate",
         R"({"streams":[{"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"25/1"}]})",
         info(std::nullopt, "", video(0, 0, 25.0, "", ""))},
        {"nenhuma taxa usavel da 30",
         R"({"streams":[{"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"x"}]})",
         info(std::nullopt, "", video(0, 0, 30.0, "", ""))},
        {"30000/1001",
         R"({"streams":[{"codec_type":"video","avg_frame_rate":"30000/1001","r_frame_rate":"60/1"}]})",
         info(std::nullopt, "", video(0, 0, 30000.0 / 1001.0, "", ""))},
        {"largura em texto, altura negativa e codec que nao e texto",
         R"({"streams":[{"codec_type":"video","codec_name":7,"pix_fmt":null,"width":"1920","height":-1,"avg_frame_rate":"25/1"}]})",
         info(std::nullopt, "", video(0, 0, 25.0, "", ""))},
        {"inteiro grande fica com os 32 bits de baixo",
         R"({"streams":[{"codec_type":"audio","channels":4294967298}]})",
         info(std::nullopt, "", std::nullopt, InfoAudio{"", 2})},
        {"duracao N/A do formato cede a do primeiro fluxo que a tem",
         R"({"streams":[{"codec_type":"audio","duration":"N/A"},{"codec_type":"data","duration":"12.5"},)"
         R"({"codec_type":"data","duration":"99"}],"format":{"duration":"N/A"}})",
         info(12.5, "", std::nullopt, InfoAudio{"", 0})},
        {"duracao 0 do formato: ausente, fluxos nao consultados",
         R"({"streams":[{"codec_type":"audio","duration":"5"}],"format":{"duration":"0.000000"}})",
         info(std::nullopt, "", std::nullopt, InfoAudio{"", 0})},
        {"duracao infinita: ausente",
         R"({"streams":[{"codec_type":"audio","duration":"inf"}],"format":{}})",
         info(std::nullopt, "", std::nullopt, InfoAudio{"", 0})},
        {"formato sem fluxos basta", R"({"format":{"format_name":"wav"}})", info(std::nullopt, "wav")},
        {"fluxos que nao sao lista", R"({"streams":{"a":1},"format":{"format_name":7}})", info(std::nullopt, "")},
        {"espacos depois do valor", "{\"format\":{\"format_name\":\"flac\"}} \t\r\n", info(std::nullopt, "flac")},
    };
    // The path is only carried into errors; the report text is given directly.
    const std::filesystem::path arquivo = "/tmp/x.mp4";
    for (const auto& caso : casos) {
        // The three fields here are a clean exit, the JSON text and no last error line.
        const auto lido = ler_resposta_sonda(arquivo, {true, caso.json, std::nullopt});
        // An ASSERT inside the loop ends the whole test at the first case that fails to parse, so
        // later cases go unchecked.
        ASSERT_TRUE(lido.has_value()) << caso.nome;
        EXPECT_EQ(*lido, caso.esperado) << caso.nome;
    }
}

// After a failed exit, the last error line becomes the message even when the JSON is usable, and
// an empty line stays an empty message. Only when no line exists does the message fall back to
// "format not recognized". After a clean exit, these are refused too: an empty report, trailing
// text after the JSON value, and a root that is not an object. Text that is not JSON takes the
// last line.
TEST(Sondagem, RelatoriosRecusados) {
    // Fixes the message language to English for the rest of the test, so the fallback text
    // compares literally.
    teste::IdiomaNoTeste idioma("en");
    const struct {
        const char* nome;
        bool saiu_bem;
        std::string json;
        std::optional<std::string> ultima_linha;
        std::string mensagem;
    } casos[] = {
        {"saida nao zero com a ultima linha", false, R"({"format":{"format_name":"mp3"}})",
         "file:/tmp/x.mp4: Invalid data found when processing input",
         "file:/tmp/x.mp4: Invalid data found when processing input"},
        {"saida nao zero sem erros", false, "{}", std::nullopt, "format not recognized"},
        {"ultima linha vazia fica vazia", false, "", "", ""},
        {"nada util", true, "{}", std::nullopt, "format not recognized"},
        {"fluxos vazios e formato nulo", true, R"({"streams":[],"format":null})", std::nullopt,
         "format not recognized"},
        {"texto depois do valor", true, R"({"format":{"format_name":"mp3"}} x)", std::nullopt,
         "format not recognized"},
        {"nao e JSON", true, "format_name=mp3", "aviso", "aviso"},
        {"raiz que nao e objeto", true, R"([{"streams":[1]}])", std::nullopt, "format not recognized"},
    };
    for (const auto& caso : casos) {
        // Each refusal must be a Danificado carrying the path and the expected message.
        const auto lido = ler_resposta_sonda("/tmp/x.mp4", {caso.saiu_bem, caso.json, caso.ultima_linha});
        ASSERT_FALSE(lido.has_value()) << caso.nome;
        EXPECT_EQ(lido.error(), ErroConversao(erros::Danificado{"/tmp/x.mp4", caso.mensagem})) << caso.nome;
    }
}

// A file FFmpeg reads as a list of other files or addresses is no media:
// by the container it reports, or, when it fails to open, by who said so.
TEST(Sondagem, ListasNaoSaoMidia) {
    // Every list reader, whether seen in the container name or in the opening error, must end in
    // this same error for the path.
    const ErroConversao desconhecido = erros::FormatoDesconhecido{"/tmp/x.wav"};
    // A report with sound whose container is `formato`.
    const auto relatorio = [](std::string_view formato) {
        // A clean exit with one audio stream, so the container name is the only thing that can
        // refuse it.
        return RespostaSonda{true,
                             R"({"streams":[{"codec_type":"audio","codec_name":"pcm_s16le"}],)"
                             R"("format":{"format_name":")" + std::string(formato) + "\"}}",
                             std::nullopt};
    };
    // Each name in LEITORES_DE_LISTAS, reported as the container, must be refused as an unknown
    // format rather than accepted as audio.
    for (const std::string_view leitor : LEITORES_DE_LISTAS) {
        const auto lido = ler_resposta_sonda("/tmp/x.wav", relatorio(leitor));
        ASSERT_FALSE(lido.has_value()) << leitor;
        EXPECT_EQ(lido.error(), desconhecido) << leitor;
    }
    // Names that resemble list readers, such as hlsx or image2pipe, still pass, so the container
    // is matched whole rather than by prefix.
    for (const char* formato : {"wav", "mov,mp4,m4a,3gp,3g2,mj2", "image2pipe", "hlsx", "mpegts"}) {
        EXPECT_TRUE(ler_resposta_sonda("/tmp/x.wav", relatorio(formato)).has_value()) << formato;
    }

    // A line counts as coming from a list reader when it starts with such a reader's bracketed
    // name or is a protocol whitelist refusal. Another bracketed container, a bare path message,
    // or the reader names without brackets do not count.
    const struct {
        const char* linha;
        bool de_lista;
    } linhas[] = {
        {"[hls @ 0x55d1c0] Error when loading first segment 'file:/tmp/parte.ts'", true},
        {"[concat @ 0x55d1c0] Impossible to open 'file:/tmp/parte.wav'", true},
        {"[image2 @ 0x55d1c0] Could find no file with path 'file:/tmp/q%d.jpg' and index in the range 0-4", true},
        {"[rtp @ 0x55d1c0] Protocol 'rtp' not on whitelist 'file'!", true},
        {"Protocol 'udp' not on whitelist 'file'!", true},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d1c0] moov atom not found", false},
        {"[wav @ 0x55d1c0] invalid start code", false},
        {"[hlsx @ 0x55d1c0] x", false},
        {"file:/tmp/x.wav: Invalid data found when processing input", false},
        {"hls @ concat", false},
    };
    for (const auto& caso : linhas) {
        EXPECT_EQ(lista_nos_erros(caso.linha), caso.de_lista) << caso.linha;
        // The fourth field carries the flag lista_nos_erros computed, so ler_resposta_sonda relies
        // on the caller to classify the error line.
        RespostaSonda falha{false, "", caso.linha, lista_nos_erros(caso.linha)};
        const auto lido = ler_resposta_sonda("/tmp/x.wav", falha);
        ASSERT_FALSE(lido.has_value()) << caso.linha;
        // A flagged failure becomes FormatoDesconhecido; any other failure is a Danificado quoting
        // the line.
        const ErroConversao esperado =
            caso.de_lista ? desconhecido : ErroConversao(erros::Danificado{"/tmp/x.wav", caso.linha});
        EXPECT_EQ(lido.error(), esperado) << caso.linha;
    }
}

// ffprobe may open the file and nothing by any other protocol.
TEST(Sondagem, LinhaDaSonda) {
    // ErrosSonda is handed to opcoes_sonda; only the argument list is checked here.
    ErrosSonda erros;
    // The file argument already carries its file: prefix, as argumento_arquivo builds it.
    const so::OpcoesProcesso opcoes = opcoes_sonda("/opt/ff/ffprobe", "file:/m/x.wav", erros);
    // The expected arguments are: logging of errors only, JSON output with format and streams, a
    // whitelist of just the file protocol, and the file itself last.
    const std::vector<std::string> esperada = {"/opt/ff/ffprobe", "-v", "error", "-print_format", "json",
                                               "-show_format", "-show_streams", "-protocol_whitelist", "file",
                                               "file:/m/x.wav"};
    EXPECT_EQ(opcoes.argumentos, esperada);
}

// A rate parses only as numerator/denominator with nothing around it and a positive result.
// 30000/1001 gives about 29.97. Exponents and a leading plus are accepted: 2.5e1/1 and +50/2 both
// give 25. A bare number, a zero denominator, 0/0, a negative, a missing numerator or a third part
// give nothing.
TEST(Sondagem, TaxaDeQuadros) {
    const struct {
        const char* texto;
        std::optional<double> esperado;
    } casos[] = {
        {"25/1", 25.0},       {"30000/1001", 30000.0 / 1001.0}, {"0/0", std::nullopt}, {"25", std::nullopt},
        {"-25/1", std::nullopt}, {"25/0", std::nullopt},        {" 25/1", std::nullopt}, {"25/1 ", std::nullopt},
        {"2.5e1/1", 25.0},    {"+50/2", 25.0},                  {"/1", std::nullopt},  {"N/A", std::nullopt},
        {"1/2/3", std::nullopt},
    };
    for (const auto& caso : casos) EXPECT_EQ(ler_taxa_quadros(caso.texto), caso.esperado) << caso.texto;
}

TEST(Sondagem, ArgumentoDeArquivoEAbsolutoComProtocolo) {
    // The path is kept verbatim after file:, a dash or a concat: inside it included.
    EXPECT_EQ(argumento_arquivo("/m/-i.mp4"), "file:/m/-i.mp4");
    EXPECT_EQ(argumento_arquivo("/m/concat:a|b.mp4"), "file:/m/concat:a|b.mp4");
    // A relative name is made absolute against the current directory before the prefix is added,
    // so "-y.wav" never stands at the start of the argument.
    const std::string relativo = argumento_arquivo("-y.wav");
    EXPECT_EQ(relativo, "file:" + (std::filesystem::current_path() / "-y.wav").string());
}

// With so_com_texto false, the last line is kept even when empty. With it true, whitespace-only
// lines are passed over, and input holding nothing else gives no line. A CR is dropped only right
// before an LF, and a byte that is not valid UTF-8 becomes the three-byte U+FFFD.
TEST(LinhasDeSaida, UltimaLinha) {
    const struct {
        const char* nome;
        std::string entrada;
        bool so_com_texto;
        std::optional<std::string> esperado;
    } casos[] = {
        {"vazia", "", false, std::nullopt},
        {"termina em LF", "a\nb\n", false, "b"},
        {"termina em linha vazia", "a\n\n", false, ""},
        {"ultima sem LF", "a\nb", false, "b"},
        {"CR antes do LF sai", "a\r\nb\r\n", false, "b"},
        {"CR solto fica", "a\rb", false, "a\rb"},
        {"UTF-8 invalido vira U+FFFD", "caf\xE9 falhou\n", false, "caf\xEF\xBF\xBD falhou"},
        {"linhas em branco puladas", "erro 1\n  \n\t\n", true, "erro 1"},
        {"so brancos", " \n\n", true, std::nullopt},
        {"ultima sem LF em branco", "erro 2\n   ", true, "erro 2"},
    };
    for (const auto& caso : casos) {
        // The whole input arrives in one call.
        UltimaLinha inteira(caso.so_com_texto);
        inteira.receber(caso.entrada);
        EXPECT_EQ(inteira.linha(), caso.esperado) << caso.nome;
        // Blocks may end anywhere, even between CR and LF or inside a character.
        UltimaLinha aos_pedacos(caso.so_com_texto);
        // Then the same input arrives byte by byte, and both feeds must agree.
        for (const char c : caso.entrada) aos_pedacos.receber(std::string_view(&c, 1));
        EXPECT_EQ(aos_pedacos.linha(), caso.esperado) << caso.nome;
    }
}

TEST(LinhasDeSaida, LinhaLongaEhCortada) {
    // An overlong line does not disturb what follows it: after the newline, the last line is just
    // fim.
    UltimaLinha ultima(false);
    ultima.receber(std::string(DivisorLinhas::LIMITE_LINHA * 3, 'x'));
    ultima.receber("\nfim");
    EXPECT_EQ(ultima.linha(), "fim");
    // DivisorLinhas hands each complete line to the callback cut to LIMITE_LINHA, so LIMITE_LINHA
    // + 10 bytes arrive as exactly LIMITE_LINHA.
    DivisorLinhas divisor;
    std::size_t tamanho = 0;
    // The callback records the size of the line it received and returns true.
    divisor.receber(std::string(DivisorLinhas::LIMITE_LINHA + 10, 'y') + "\n", [&](std::string_view l) {
        tamanho = l.size();
        return true;
    });
    EXPECT_EQ(tamanho, DivisorLinhas::LIMITE_LINHA);
}

}  // namespace
}  // namespace conversao
