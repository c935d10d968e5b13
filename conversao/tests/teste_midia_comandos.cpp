/*
 * Checks how FFmpeg argument lists are built for each media target, without running a conversion.
 * montar_argumentos gets hand-made InfoMidia descriptions and a Ferramentas whose fake ffmpeg
 * lists a chosen set of encoders. The returned argument list and muxer are compared with lists
 * assembled from the shared head, copy and x264 pieces below. Further tests pin the bitrate
 * expected from taxa_video, the fixed head and tail that linha_de_comando wraps around the
 * arguments, which targets query the encoder listing, and which audio codecs may be copied
 * unchanged.
 */
#include <gtest/gtest.h>

#include <optional>

#include "apoio_midia.hpp"
#include "midia/comandos.hpp"

namespace conversao {
namespace {

using Lista = std::vector<std::string>;

// Appends b to a copy of a, so the shared constant lists below can be combined without being
// changed.
Lista mais(Lista a, const Lista& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Audio targets map only the first audio stream, drop video, subtitle and data streams, and keep
// the global metadata of input 0.
const Lista CABECA_AUDIO = {"-map", "0:a:0", "-vn", "-sn", "-dn", "-map_metadata", "0"};
// Video targets take the first video stream and the first audio stream if there is one; the
// trailing "?" lets a silent source pass.
const Lista CABECA_VIDEO = {"-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn", "-map_metadata", "0"};
// Stream copy into MP4: the H.264 track is tagged avc1, and +faststart moves the index to the
// front of the file.
const Lista COPIA = {"-c", "copy", "-tag:v", "avc1", "-movflags", "+faststart"};
const Lista X264 = {"-c:v", "libx264", "-preset", "medium", "-crf", "21"};
// Keeps the source size but rounds each side down to an even number, as yuv420p needs: 161x121
// becomes 160x120.
const std::string ESCALA_ORIGINAL = "scale=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p";
// Caps the long side. Landscape (iw >= ih) gets width min(1920, even iw) and height -2; portrait
// gets the reverse, so a 1080x1920 video keeps its orientation. The -2 lets FFmpeg pick an even
// side that keeps the aspect ratio.
const std::string ESCALA_1080 =
    "scale='if(gte(iw,ih),min(1920,trunc(iw/2)*2),-2)':'if(gte(iw,ih),-2,min(1920,trunc(ih/2)*2))',format=yuv420p";
// Same expression as ESCALA_1080, with the long side capped at 1280.
const std::string ESCALA_720 =
    "scale='if(gte(iw,ih),min(1280,trunc(iw/2)*2),-2)':'if(gte(iw,ih),-2,min(1280,trunc(ih/2)*2))',format=yuv420p";

// Builds a 60-second "mov" source; when a codec is given, its audio gets that codec and a second
// field of 2.
InfoMidia midia(std::optional<InfoVideo> video, std::optional<std::string> codec_audio) {
    InfoMidia info{60.0, "mov", std::move(video), std::nullopt};
    if (codec_audio) info.audio = InfoAudio{*codec_audio, 2};
    return info;
}

// Parameters come in width, height, fps order, but InfoVideo is built as codec, pixel format, fps,
// width, height. Unless told otherwise the picture is 1920x1080 at 30 fps.
InfoVideo video(std::string codec, std::string pixel, std::uint32_t largura = 1920, std::uint32_t altura = 1080,
                double fps = 30.0) {
    return {std::move(codec), std::move(pixel), fps, largura, altura};
}

// Encoder sets the fake ffmpeg reports, picked per test case through kit().
enum class Kit { completo, so_mf, so_openh264, vazio };

class ComandosMidia : public ::testing::Test {
protected:
    // The final return only runs for a value outside the four enumerators, which the switch does
    // not cover.
    const Ferramentas& kit(Kit k) const {
        switch (k) {
            case Kit::completo: return completo_;
            case Kit::so_mf: return so_mf_;
            case Kit::so_openh264: return so_openh264_;
            case Kit::vazio: return vazio_;
        }
        return vazio_;
    }

    // Each Ferramentas below gets its own subfolder of this folder, which is declared first so it
    // exists before they are built.
    teste::PastaTemporaria pasta_;
    // With libx264, h264_mf and libopenh264 all listed, the cases expect libx264; from so_mf_ they
    // expect h264_mf over libopenh264.
    Ferramentas completo_ = teste::ferramentas_com_codificadores(
        pasta_ / "completo", {"libmp3lame", "libx264", "h264_mf", "libopenh264", "aac", "flac"});
    // Order in the listing does not matter, the order of preference does.
    Ferramentas so_mf_ = teste::ferramentas_com_codificadores(pasta_ / "so_mf", {"libopenh264", "h264_mf"});
    Ferramentas so_openh264_ = teste::ferramentas_com_codificadores(pasta_ / "so_openh264", {"libopenh264"});
    // No encoders listed, yet m4a still uses aac, wav and flac still build, and a whole copy needs
    // nothing from the listing.
    Ferramentas vazio_ = teste::ferramentas_com_codificadores(pasta_ / "vazio", {});
};

TEST_F(ComandosMidia, ListaPorAlvo) {
    using enum FormatoAlvo;
    using enum QualidadeAudio;
    using enum TamanhoVideo;
    // An audio-only opus source, so the size setting has no effect on the audio rows.
    const InfoMidia so_som = midia(std::nullopt, "opus");
    // Rows fix these rules. Bitrates are mp3 128k/192k/320k and m4a 128k/192k/256k for
    // menor/normal/alta, and 160k aac when an MP4 re-encodes its sound; wav and flac ignore
    // quality. An H.264 yuv420p or yuvj420p source with aac, mp3 or no sound is copied whole. Opus
    // sound, 10-bit pixels or a size limit force a video re-encode, where aac is still copied but
    // mp3 becomes aac. With h264_mf or libopenh264, a -b:v rate from taxa_video replaces the x264
    // crf.
    const struct {
        const char* nome;
        FormatoAlvo alvo;
        QualidadeAudio qualidade;
        TamanhoVideo tamanho;
        InfoMidia info;
        Kit kit;
        Lista lista;
        std::string muxer;
    } casos[] = {
        {"mp3 menor", mp3, menor, original, so_som, Kit::completo,
         mais(CABECA_AUDIO, {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}), "mp3"},
        {"mp3 normal", mp3, normal, original, so_som, Kit::completo,
         mais(CABECA_AUDIO, {"-c:a", "libmp3lame", "-b:a", "192k", "-id3v2_version", "3"}), "mp3"},
        {"mp3 alta", mp3, alta, ate720, so_som, Kit::completo,
         mais(CABECA_AUDIO, {"-c:a", "libmp3lame", "-b:a", "320k", "-id3v2_version", "3"}), "mp3"},
        {"m4a menor", m4a, menor, original, so_som, Kit::vazio,
         mais(CABECA_AUDIO, {"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"}), "ipod"},
        {"m4a normal", m4a, normal, original, so_som, Kit::vazio,
         mais(CABECA_AUDIO, {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"}), "ipod"},
        {"m4a alta", m4a, alta, original, so_som, Kit::vazio,
         mais(CABECA_AUDIO, {"-c:a", "aac", "-b:a", "256k", "-movflags", "+faststart"}), "ipod"},
        {"wav sem efeito da qualidade", wav, alta, ate1080, so_som, Kit::vazio,
         mais(CABECA_AUDIO, {"-c:a", "pcm_s16le"}), "wav"},
        {"flac sem efeito da qualidade", flac, menor, original, so_som, Kit::vazio,
         mais(CABECA_AUDIO, {"-c:a", "flac"}), "flac"},
        {"mp4 h264 yuv420p com aac copiado", mp4, alta, original, midia(video("h264", "yuv420p"), "aac"),
         Kit::vazio, mais(CABECA_VIDEO, COPIA), "mp4"},
        {"mp4 h264 yuvj420p com mp3 copiado", mp4, normal, original, midia(video("h264", "yuvj420p"), "mp3"),
         Kit::vazio, mais(CABECA_VIDEO, COPIA), "mp4"},
        {"mp4 h264 sem som copiado", mp4, normal, original, midia(video("h264", "yuv420p"), std::nullopt),
         Kit::vazio, mais(CABECA_VIDEO, COPIA), "mp4"},
        {"som opus obriga a recodificar", mp4, normal, original, midia(video("h264", "yuv420p"), "opus"),
         Kit::completo,
         mais(mais(CABECA_VIDEO, {"-vf", ESCALA_ORIGINAL}), mais(X264, {"-c:a", "aac", "-b:a", "160k",
                                                                       "-movflags", "+faststart"})),
         "mp4"},
        {"10 bits recodifica, aac copiado", mp4, normal, original, midia(video("h264", "yuv420p10le"), "aac"),
         Kit::completo,
         mais(mais(CABECA_VIDEO, {"-vf", ESCALA_ORIGINAL}), mais(X264, {"-c:a", "copy", "-movflags", "+faststart"})),
         "mp4"},
        {"ate720 recodifica h264", mp4, menor, ate720, midia(video("h264", "yuv420p"), "aac"), Kit::completo,
         mais(mais(CABECA_VIDEO, {"-vf", ESCALA_720}), mais(X264, {"-c:a", "copy", "-movflags", "+faststart"})),
         "mp4"},
        {"h264_mf com taxa, mp3 vira aac", mp4, normal, ate1080, midia(video("vp9", "yuv420p"), "mp3"), Kit::so_mf,
         mais(CABECA_VIDEO, {"-vf", ESCALA_1080, "-c:v", "h264_mf", "-b:v", "6221k", "-c:a", "aac", "-b:a", "160k",
                             "-movflags", "+faststart"}),
         "mp4"},
        {"libopenh264 em pe, sem som", mp4, normal, ate720,
         midia(video("hevc", "yuv420p", 1080, 1920), std::nullopt), Kit::so_openh264,
         mais(CABECA_VIDEO, {"-vf", ESCALA_720, "-c:v", "libopenh264", "-b:v", "2765k", "-movflags", "+faststart"}),
         "mp4"},
    };
    for (const auto& caso : casos) {
        // ASSERT_TRUE returns from the whole test, so the first case without a result hides the
        // rest; the name streamed after each check tells which row failed.
        const auto args = montar_argumentos(caso.alvo, caso.qualidade, caso.tamanho, caso.info, kit(caso.kit));
        ASSERT_TRUE(args.has_value()) << caso.nome;
        EXPECT_EQ(args->lista, caso.lista) << caso.nome;
        EXPECT_EQ(args->muxer, caso.muxer) << caso.nome;
    }
}

TEST_F(ComandosMidia, FaltaDeCodificador) {
    // VP9 video with opus sound can be copied into none of these targets, so every row must
    // encode.
    const InfoMidia vp9 = midia(video("vp9", "yuv420p"), "opus");
    // Each row lacks the encoder its target needs; the third shows that a copyable H.264 source
    // still needs one once a size limit is asked for.
    const struct {
        const char* nome;
        FormatoAlvo alvo;
        TamanhoVideo tamanho;
        InfoMidia info;
        Kit kit;
    } casos[] = {
        {"mp3 sem libmp3lame", FormatoAlvo::mp3, TamanhoVideo::original, vp9, Kit::so_mf},
        {"mp4 recodificado sem H.264", FormatoAlvo::mp4, TamanhoVideo::original, vp9, Kit::vazio},
        {"copia pedida em tamanho menor precisa de codificador", FormatoAlvo::mp4, TamanhoVideo::ate1080,
         midia(video("h264", "yuv420p"), "aac"), Kit::vazio},
    };
    for (const auto& caso : casos) {
        const auto args =
            montar_argumentos(caso.alvo, QualidadeAudio::normal, caso.tamanho, caso.info, kit(caso.kit));
        ASSERT_FALSE(args.has_value()) << caso.nome;
        // e<T>() checks which kind of error the result holds, here the missing-tool one.
        EXPECT_TRUE(args.error().e<erros::SemFfmpeg>()) << caso.nome;
    }
    // Image targets are not built from media: the error names the container "mov" from midia() and
    // the label "JPG", with an empty path in this call.
    const auto imagem = montar_argumentos(FormatoAlvo::jpg, QualidadeAudio::normal, TamanhoVideo::original,
                                          vp9, completo_);
    ASSERT_FALSE(imagem.has_value());
    EXPECT_EQ(imagem.error(), ErroConversao(erros::NaoConverte{"", "mov", "JPG"}));
}

// The expected rates match width x height x fps / 10000 kbit/s, rounded. The size is first fitted
// to the target, fps is held to 10..60 and the result to 1000..16000. 1920x1080 at 30 gives
// 6220.8, so 6221; fitted to 720 it is 1280x720x30, 2764.8, so 2765. 640x480 at 25 gives 768,
// raised to 1000. 2560x1440 at 30000/1001 fits to 1920x1080 and gives 6214.6, so 6215.
TEST(TaxaVideo, PorTamanhoEQuadros) {
    const struct {
        std::uint32_t largura, altura;
        double fps;
        TamanhoVideo tamanho;
        std::uint32_t esperado;
    } casos[] = {
        {1920, 1080, 30.0, TamanhoVideo::original, 6221},
        {1920, 1080, 30.0, TamanhoVideo::ate720, 2765},
        {1280, 720, 30.0, TamanhoVideo::ate1080, 2765},  // nothing grows
        {1080, 1920, 30.0, TamanhoVideo::ate720, 2765},
        {640, 480, 25.0, TamanhoVideo::original, 1000},
        {3840, 2160, 60.0, TamanhoVideo::original, 16000},
        {0, 0, 30.0, TamanhoVideo::original, 1000},
        {1920, 1080, 5.0, TamanhoVideo::original, 2074},    // at least 10 frames per second
        {1920, 1080, 120.0, TamanhoVideo::original, 12442},  // at most 60
        {2560, 1440, 30000.0 / 1001.0, TamanhoVideo::ate1080, 6215},
    };
    for (const auto& caso : casos) {
        const InfoVideo v{"h264", "yuv420p", caso.fps, caso.largura, caso.altura};
        EXPECT_EQ(taxa_video(v, caso.tamanho), caso.esperado) << caso.largura << "x" << caso.altura << "@" << caso.fps;
    }
}

// Fixed head: no banner, no stdin, errors only, -n so an existing output is never overwritten, and
// only the file protocol. Both paths get a "file:" prefix, so "-i name:x.wav" stays a file name.
// The tail sends progress to stdout (pipe:1) and forces the muxer named in the arguments.
TEST(LinhaDeComando, CabecaECaudaFixas) {
    const Ferramentas ferramentas("/opt/ff/ffmpeg", "/opt/ff/ffprobe");
    const ArgumentosAlvo args{{"-c:a", "flac"}, "flac"};
    const Lista esperada = {"/opt/ff/ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-n",
                            "-protocol_whitelist", "file", "-i", "file:/m/-i name:x.wav", "-c:a", "flac",
                            "-progress", "pipe:1", "-nostats", "-f", "flac", "file:/d/.x.brivel-convert-parcial.flac"};
    EXPECT_EQ(linha_de_comando(ferramentas, "/m/-i name:x.wav", args, "/d/.x.brivel-convert-parcial.flac"),
              esperada);
}

TEST(UsaCodificadores, SoOsAlvosQueConsultamALista) {
    // Each audio and video target built from a source that must be
    // re-encoded: the listing runs exactly for the targets that say so.
    teste::PastaTemporaria pasta;
    // MPEG-4 video with PCM sound cannot be copied into any of these media targets, so each must
    // pick encoders.
    const InfoMidia fonte = midia(video("mpeg4", "yuv420p"), "pcm_s16le");
    for (const FormatoAlvo alvo : {FormatoAlvo::mp3, FormatoAlvo::m4a, FormatoAlvo::wav, FormatoAlvo::flac,
                                   FormatoAlvo::mp4}) {
        const std::string nome(nome_exibicao(alvo));
        SCOPED_TRACE(nome);
        const std::filesystem::path marca = pasta / (nome + ".listou");
        // The fake ffmpeg only touches a marker file, so the marker exists exactly when
        // montar_argumentos ran it to list encoders; whether the build succeeds does not matter
        // here.
        teste::programa_falso(pasta / nome / "ffmpeg", "touch '" + marca.string() + "'");
        const Ferramentas ferramentas(pasta / nome / "ffmpeg", pasta / nome / "ffprobe");
        [[maybe_unused]] const auto args =
            montar_argumentos(alvo, QualidadeAudio::normal, TamanhoVideo::original, fonte, ferramentas);
        EXPECT_EQ(std::filesystem::exists(marca), usa_codificadores(alvo));
    }
    // Image and spreadsheet targets never query the listing.
    for (const FormatoAlvo alvo : {FormatoAlvo::jpg, FormatoAlvo::png, FormatoAlvo::xlsx, FormatoAlvo::csv}) {
        EXPECT_FALSE(usa_codificadores(alvo));
    }
}

TEST(AudioCopiavel, SoAacEMp3) {
    EXPECT_TRUE(audio_copiavel("aac"));
    EXPECT_TRUE(audio_copiavel("mp3"));
    // Only the exact lowercase names count: "AAC", a decoder name such as "mp3float" and the empty
    // string are refused.
    for (const char* outro : {"AAC", "opus", "mp3float", "", "ac3"}) EXPECT_FALSE(audio_copiavel(outro)) << outro;
}

}  // namespace
}  // namespace conversao
