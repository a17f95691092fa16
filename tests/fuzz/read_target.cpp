// Fuzz target of one file reader, chosen at build time: the input is written
// as the file FUZZ_FILE and read by the command FUZZ_COMMAND from the fixed
// state that FUZZ_SETUP makes. A first line that starts with byte 1 holds
// extra option words for the command (letters, digits and = . , * + - only).
// After the read the model's invariants are checked, and after a failed read
// what the reader promises (FUZZ_PROMISE, see harness.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/harness.h"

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
  return 0;
}
