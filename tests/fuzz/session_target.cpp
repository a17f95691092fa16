// Fuzz target of whole sessions: the input is decoded by the session grammar
// into 5 to 40 commands of every subsystem (reading the hand-made fixtures of
// tests/fuzz/session/ and the files the session writes, editing, computing,
// writing and plotting) and typed with the test driver's words in the
// sandbox, from the fixed state of the shipped library. The model's
// invariants are checked after every command. Faults that need a history
// (arrays sized for an earlier molecule, lists one command edits and another
// indexes) live here, out of reach of the one-input targets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/telva.h"
#include "tests/driver/driver_table.h"
#include "tests/fuzz/harness.h"
#include "tests/fuzz/session_grammar.h"

namespace {

void searchless(Words&, int&, int) {}

// The product's table with the schedule searches made empty, as in the
// command target: they run for minutes by design.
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

const std::vector<CommandSlot>& words() {
  static const std::vector<CommandSlot> w = driver_words();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    std::vector<std::string> files;
    for (const std::string& f : session::fixtures()) files.push_back(std::string(DUOMARK_SESSION_DIR) + "/" + f);
    std::string setup;
    for (const std::string& line : session::prologue(DUOMARK_LIBDIR)) setup += (setup.empty() ? "" : "|") + line;
    fuzz::start(setup, files);
    return true;
  }();
  (void)started;
  std::string lines;
  for (const std::string& line : session::decode(data, size)) lines += line + "\n";
  fuzz::run_checked(lines, table(), words());
  return 0;
}
