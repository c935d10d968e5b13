// Workbooks that cannot be read without a password, recognised before any
// reader tries them, whatever their extension says: an encrypted OOXML
// package (a compound file holding EncryptionInfo / EncryptedPackage), an
// XLS whose globals hold a FILEPASS record, an ODS whose manifest carries
// encryption data. The error says it is a protected workbook, so the engine
// reports the file as protected rather than damaged.
#pragma once

#include <filesystem>
#include <optional>

#include "planilha/leitor.hpp"

namespace conversao::planilha {

class Composto;
class Pacote;

std::optional<ErroLeitor> protecao_do_composto(const Composto& composto);
std::optional<ErroLeitor> protecao_do_pacote(const Pacote& pacote);
// Looks at the file's first bytes and checks whichever container it is.
std::optional<ErroLeitor> protecao_do_livro(const std::filesystem::path& caminho);

}  // namespace conversao::planilha
