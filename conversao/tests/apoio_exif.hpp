// Shared by the EXIF suites: the corpus of camera photos, and each
// container's picture with EXIF that exiftool wrote, read by the engine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "apoio_imagem.hpp"
#include "exif/exif.hpp"

namespace conversao::teste {

// Real camera photos; their suites skip when the corpus is absent.
inline const std::filesystem::path FOTOS = std::filesystem::path(BRIVEL_CORPUS) / "photos";

// One synthetic photo: its container and the byte order of its EXIF.
struct CasoFoto {
    const char* nome;
    Recipiente recipiente;
    bool mm;
};

// Skips without exiftool. Otherwise `arquivo` holds the case's photo (its
// file in `pasta`) and `exif` what the reader made of it.
class FotoComExif : public testing::TestWithParam<CasoFoto> {
protected:
    void SetUp() override {
        if (!tem_exiftool()) GTEST_SKIP() << "exiftool ausente";
        arquivo = foto_com_exif(pasta, GetParam().recipiente, GetParam().mm);
        ASSERT_TRUE(arquivo);
        exif = ler_exif(*arquivo);
        ASSERT_TRUE(exif);
    }

    PastaTemporaria pasta;
    std::optional<Bytes> arquivo;
    std::optional<ExifLido> exif;
};

}  // namespace conversao::teste
