// Fuzz target of the RDC reader: as the generic reader target, from a fixed
// state that also holds the N-H and C-N dipole types, which only the test
// driver's rdc command can define (the reader reads nothing without one).
#include <cstddef>
#include <cstdint>
#include <string>

#include "orientation/oridata.h"
#include "orientation/rdcfile.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(FUZZ_SETUP);
  // Dipole types survive every clearing of the RDC data: made once.
  if (ori_data.n_dtypes == 0) {
    ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
    ori_readrdc::newdipoletype("C", "N", -1, 0, 1.33, 1.0);
  }
  fuzz::write_file(FUZZ_FILE, data, size);
  bool failed = fuzz::run(std::string(FUZZ_COMMAND) + "\n");
  if (fuzz::ended()) return 0;
  fuzz::check_model("after reading");
  if (failed) fuzz::check_promise(FUZZ_PROMISE, FUZZ_FILE);
  return 0;
}
