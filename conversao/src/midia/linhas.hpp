// FFmpeg's and ffprobe's outputs arrive in blocks of any size; these turn
// them into lines without keeping more than the line being read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace conversao {

// Splits a stream into lines: a line ends at LF, a CR right before the LF is
// not part of it, and `terminar` hands over a last line without LF. A line
// longer than LIMITE_LINHA keeps only its first LIMITE_LINHA bytes.
class DivisorLinhas {
public:
    static constexpr std::size_t LIMITE_LINHA = 64U << 10U;

    // Calls `ao_ler(std::string_view linha)` for each line the block ends;
    // stops early, returning false, when a call returns false.
    template <typename F>
    bool receber(std::string_view bloco, F&& ao_ler) {
        while (!bloco.empty()) {
            const std::size_t fim = bloco.find('\n');
            guardar(bloco.substr(0, fim));
            if (fim == std::string_view::npos) return true;
            bloco.remove_prefix(fim + 1);
            std::string_view linha = pendente_;
            if (linha.ends_with('\r')) linha.remove_suffix(1);
            const bool seguir = ao_ler(linha);
            pendente_.clear();
            if (!seguir) return false;
        }
        return true;
    }

    // The last line when the stream did not end with LF.
    std::optional<std::string_view> terminar() const {
        if (pendente_.empty()) return std::nullopt;
        return std::string_view(pendente_);
    }

private:
    void guardar(std::string_view parte) {
        const std::size_t cabe = LIMITE_LINHA - std::min(LIMITE_LINHA, pendente_.size());
        pendente_.append(parte.substr(0, cabe));
    }

    std::string pendente_;
};

// The last line of an error output, kept as it streams by.
class UltimaLinha {
public:
    // With `so_com_texto`, lines made only of white space are passed over.
    explicit UltimaLinha(bool so_com_texto) : so_com_texto_(so_com_texto) {}

    // Suits the child-process runner's callback: it never asks to stop.
    bool receber(std::string_view bloco);

    // The last line as valid UTF-8 (invalid bytes shown as U+FFFD); absent
    // when the output held no such line (for an empty output, always).
    std::optional<std::string> linha() const;

private:
    bool conta(std::string_view linha) const;

    bool so_com_texto_;
    DivisorLinhas divisor_;
    std::optional<std::string> ultima_;
};

}  // namespace conversao
