// Where FFmpeg and ffprobe are. The engine never decodes audio or video
// itself: it runs these two programs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace conversao {

class SondaRetida;

class Ferramentas {
public:
    // Both files in one folder, or both the bare names "ffmpeg" and "ffprobe"
    // that are looked up on PATH each time one of them starts.
    Ferramentas(std::filesystem::path ffmpeg, std::filesystem::path ffprobe);

    const std::filesystem::path& ffmpeg() const { return ffmpeg_; }
    const std::filesystem::path& ffprobe() const { return ffprobe_; }

    // The encoders this FFmpeg offers, listed once and kept for the life of
    // the process (copies share the list); the first caller waits for a
    // listing started ahead, or lists itself. A listing that fails leaves it
    // empty for good.
    const std::vector<std::string>& codificadores() const;
    bool tem_codificador(std::string_view nome) const;

    // Starts the listing on a thread of its own, once, so that it runs while
    // the caller does other work (such as probing a source). The last copy
    // to go ends a listing still running and waits for its thread.
    void antecipar_codificadores() const;

    // From now on keeps one ffprobe started ahead and held ready for the
    // next probe of a source, so that its start-up is paid while nothing
    // waits for it. The last copy to go ends the one held and waits for it.
    void antecipar_sonda() const;

    // The held ffprobe ready now, replaced at once by a new one; none until
    // antecipar_sonda, or when none could be started.
    std::unique_ptr<SondaRetida> tomar_sonda() const;

private:
    struct ListaCodificadores;
    struct SondaPronta;
    std::filesystem::path ffmpeg_;
    std::filesystem::path ffprobe_;
    std::shared_ptr<ListaCodificadores> lista_;
    std::shared_ptr<SondaPronta> sonda_;
};

// What the search reads from the process.
struct OrigemFerramentas {
    std::optional<std::string> brivel_ffmpeg;         // BRIVEL_FFMPEG, unset when absent
    std::optional<std::filesystem::path> executavel;  // the running program's path
};

// Looks, in this order, in the folder named by BRIVEL_FFMPEG, in a folder
// "ffmpeg" beside the program, beside the program, and on PATH (where both
// must answer "-version"). Absent when none holds both programs.
std::optional<Ferramentas> localizar_ferramentas(const OrigemFerramentas& origem);

// The same search with BRIVEL_FFMPEG and the program's path of this process.
std::optional<Ferramentas> localizar_ferramentas();

}  // namespace conversao
