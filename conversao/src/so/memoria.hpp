// Memory the process will not read again, given back to the system before
// the allocation that holds it is freed.
#pragma once

#include <span>

namespace conversao::so {

// Gives the system back the whole pages inside `bytes`, which the caller
// never reads again (they would read as zeros); the allocation stays the
// caller's and is freed as usual. Returns the bytes after the last page given
// back (all of them when none was), where a later call for the bytes that
// follow starts, so that no page is left between two calls.
std::span<unsigned char> devolver_paginas(std::span<unsigned char> bytes);

}  // namespace conversao::so
