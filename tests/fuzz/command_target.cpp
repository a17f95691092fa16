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

namespace {

void searchless(Words&, int&, int) {}

// The product's table with the schedule searches made empty: they run for
// minutes by design (addbatch tries every order of the batch, showwhatsleft
// every code for a pair) and are no part of the language.
const std::vector<CommandSlot>& table() {
  static const std::vector<CommandSlot> t = [] {
    std::vector<CommandSlot> t = command_table();
    for (auto& s : t)
      for (const char* w : {"countuniquepairs", "duomark", "optimiselabeling", "fastsched", "test_duomark",
                            "score_test_ov", "addbatch", "showwhatsleft"})
        if (s.word == w) s.handler = searchless;
    return t;
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(FUZZ_SETUP);
  std::string lines(reinterpret_cast<const char*>(data), size);
  // Device and process files never end or change under the reader; they are
  // outside what the language is tested for.
  for (const char* dir : {"/dev", "/proc", "/sys"})
    if (lines.find(dir) != std::string::npos) return -1;
  fuzz::run(lines, table());
  if (fuzz::ended()) return 0;
  fuzz::check_model("after the commands");
  return 0;
}
