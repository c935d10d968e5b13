// Memory the process will not read again, given back to the system before
// the allocation that holds it is freed; memory it is about to fill, asked
// for in large pages.
#pragma once

#include <span>

namespace conversao::so {

// Gives the system back the whole pages inside `bytes`, which the caller
// never reads again (they would read as zeros); the allocation stays the
// caller's and is freed as usual. Returns the bytes after the last page given
// back (all of them when none was), where a later call for the bytes that
// follow starts, so that no page is left between two calls.
std::span<unsigned char> devolver_paginas(std::span<unsigned char> bytes);

// Asks for the whole large pages inside `bytes`, not touched yet, to be
// backed by large pages when they are first written: a few faults instead of
// one per small page. Only a hint, which the system may refuse.
void preferir_paginas_grandes(std::span<unsigned char> bytes);

}  // namespace conversao::so
