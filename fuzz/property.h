// What a harness checks besides crashes: a property of the output that must hold for
// every input. A broken one stops the run with what broke, as a crash does, so that
// the fuzzer keeps the input and a replay of the corpus fails.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace homeport::fuzz {

inline void require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
  }
}

}  // namespace homeport::fuzz
