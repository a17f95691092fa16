// Driver words that make the next file writes fail, or a target-function
// evaluation give a number that is not finite.
#include "tests/driver/writewords.h"

#include <cmath>

#include "mervol/outfile.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "structure/target.h"

namespace {

int g_failing = 0;
int g_evaluations = 0;  // evaluations until the failing one; 0 for none

void fail_evaluation(double& f) {
  if (g_evaluations <= 0 || --g_evaluations > 0) return;
  f = std::nan("");
  auto& d = telvadata;
  if (d.ndfree >= 1) d.dval(1) = std::nan("");
}

bool fail_next(const std::string&) {
  if (g_failing <= 0) return false;
  --g_failing;
  return true;
}

int g_closed = 0;  // files still to be written whose folder takes no new file

bool closed_next(const std::string&) {
  if (g_closed <= 0) return false;
  --g_closed;
  return true;
}

}  // namespace

void failwrite(Words& par, int& count, int) {
  params(par, count, "count=0<=@i<=1000=1 folder");
  if (haverr()) return;
  const int n = iparam("count");
  if (haverr()) return;
  if (option("folder")) {
    g_closed = n;
    OutFile::set_temp_hook(closed_next);
    return;
  }
  g_failing = n;
  OutFile::set_commit_hook(fail_next);
}

void failtarget(Words& par, int& count, int) {
  params(par, count, "at=0<=@i<=100000000=1");
  if (haverr()) return;
  g_evaluations = iparam("at");
  set_target_hook(fail_evaluation);
}
