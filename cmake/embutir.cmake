# Writes a C++ source that holds the engine catalogues as byte arrays, so that
# the library carries them and needs no file at run time.
# Called with -DSAIDA=<file.cpp> -DRAIZ=<locales folder> -DCODIGOS=<a;b;...>
set(corpo "// Generated from locales/*/conversao.ftl at build time. Do not edit.\n")
string(APPEND corpo "#include <array>\n#include <string_view>\n\nnamespace conversao::detalhe {\n\n")
set(linhas "")
set(i 0)
foreach(codigo IN LISTS CODIGOS)
  file(READ "${RAIZ}/${codigo}/conversao.ftl" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND corpo "static const unsigned char catalogo_${i}[] = {${bytes}};\n")
  string(APPEND linhas "    std::string_view{reinterpret_cast<const char*>(catalogo_${i}), sizeof catalogo_${i}},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND corpo "\nextern const std::array<std::string_view, ${i}> CATALOGOS_EMBUTIDOS = {\n${linhas}};\n\n}  // namespace conversao::detalhe\n")
file(WRITE "${SAIDA}.tmp" "${corpo}")
file(COPY_FILE "${SAIDA}.tmp" "${SAIDA}" ONLY_IF_DIFFERENT)
