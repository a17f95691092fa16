// Fuzz target of the command language: the input is typed as command lines
// (substitution, words, options, expressions, blocks, loops, macros defined
// on the spot, the program's commands) from the fixed state that FUZZ_SETUP
// makes. The sandbox keeps system, chdir, remove, sleep and the parallel
// loops from acting, and a budget of lines and time ends endless loops.
#include <cstddef>
#include <cstdint>
#include <string>

#include "main/telva.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(FUZZ_SETUP);
  std::string lines(reinterpret_cast<const char*>(data), size);
  // Device and process files never end or change under the reader; they are
  // outside what the language is tested for.
  for (const char* dir : {"/dev", "/proc", "/sys"})
    if (lines.find(dir) != std::string::npos) return -1;
  fuzz::run(lines, fuzz::searchless_table());
  if (fuzz::ended()) return 0;
  fuzz::check_model("after the commands");
  return 0;
}
