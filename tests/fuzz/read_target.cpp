// Fuzz target of one file reader, chosen at build time: the input is written
// as the file FUZZ_FILE and read by the command FUZZ_COMMAND from the fixed
// state that FUZZ_SETUP makes. A first line that starts with byte 1 holds
// extra option words for the command (letters, digits and = . , * + - only).
// After the read the model's invariants are checked, and after a failed read
// what the reader promises (FUZZ_PROMISE, see harness.h). The promise
// "peaks": after a read, the peak-moving actions of the peaks command and an
// appended read keep every NMRView record with its peak record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/telva.h"
#include "peaks/peaks.h"
#include "tests/fuzz/harness.h"

namespace {

// The peaks command, which has no slot in the product's table.
const std::vector<CommandSlot> kPeaksWord = {{"peaks", 1, peaks}};

// Removes, compacts and appends peak records, checking after each step that
// the NMRView records stayed with their peaks.
void move_peaks(const std::string& command) {
  fuzz::check_peaks("after reading");
  fuzz::stamp_peaks();
  const std::string steps[] = {"peaks delete selection=\"numbers=1\"",
                               "peaks unique",
                               "peaks unassign selection=\"numbers=2..3\"",
                               "peaks filter",
                               command + " append",
                               "peaks unassign dimension=1 selection=\"**\"",
                               "peaks delete selection=\"list=1\""};
  for (const std::string& step : steps) {
    fuzz::more(step + "\n", kPeaksWord);
    if (fuzz::ended()) return;
    fuzz::check_model("after " + step);
    fuzz::check_peaks("after " + step);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(FUZZ_SETUP);
  std::string command = FUZZ_COMMAND;
  if (size > 0 && data[0] == 1) {
    size_t n = 1;
    std::string words;
    for (; n < size && data[n] != '\n'; ++n) {
      char c = static_cast<char>(data[n]);
      bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string("=.,*+- ").find(c) != std::string::npos;
      if (!plain) return -1;  // not added to the corpus
      words += c;
    }
    command += " " + words;
    n = n < size ? n + 1 : n;
    data += n;
    size -= n;
  }
  fuzz::write_file(FUZZ_FILE, data, size);
  bool failed = fuzz::run(command + "\n");
  if (fuzz::ended()) return 0;
  fuzz::check_model("after reading");
  if (failed) fuzz::check_promise(FUZZ_PROMISE, FUZZ_FILE);
  else if (fuzz::promises(FUZZ_PROMISE, "peaks")) move_peaks(command);
  return 0;
}
