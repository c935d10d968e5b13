// The ODS reader: content.xml streamed, tables in document order (hidden
// ones too), repeated rows and cells, every value type, texts with their
// spaces, tabs and line breaks, covered cells. Dates and times stay the
// ISO 8601 texts the file stores.
//
// Repeats of empty rows and cells only move the position (office programs
// write counts near a million to reach the end of the grid); repeats of
// non-empty ones are expanded, clipped at the grid's edge.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "planilha/leitor.hpp"

namespace conversao::planilha {

// Cells a sheet may gain by repetition beyond those written out: the bound
// that keeps a small file from expanding into gigabytes of model.
inline constexpr std::uint64_t LIMITE_CELULAS_REPETIDAS = 1U << 24U;
// A cell's text may not grow beyond this through <text:s text:c="..."/>.
inline constexpr std::uint64_t LIMITE_TEXTO_CELULA = 1U << 20U;
// The spaces all the cells of one reading may gain that way together:
// without it every cell could hold its megabyte for a few bytes of XML.
inline constexpr std::uint64_t LIMITE_ESPACOS_REPETIDOS = 1U << 24U;

Lido<std::unique_ptr<LivroAberto>> abrir_ods(const std::filesystem::path& caminho);

}  // namespace conversao::planilha
