// The tests run from the build tree, where no installation puts the door
// library: every probe they hold preloads the build's copy, named before any
// test runs.
#include "midia/sonda_retida.hpp"

namespace {

[[maybe_unused]] const bool ESPERA_DA_CONSTRUCAO = [] {
    conversao::SondaRetida::usar_biblioteca(BRIVEL_ESPERA_CONSTRUIDA);
    return true;
}();

}  // namespace
