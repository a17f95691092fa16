// Driver word that makes the next file writes fail.
#include "tests/driver/writewords.h"

#include "mervol/outfile.h"
#include "mervol/params.h"
#include "mervol/sysos.h"

namespace {

int g_failing = 0;

bool fail_next(const std::string&) {
  if (g_failing <= 0) return false;
  --g_failing;
  return true;
}

}  // namespace

void failwrite(Words& par, int& count, int) {
  params(par, count, "count=0<=@i<=1000=1");
  if (haverr()) return;
  const int n = iparam("count");
  if (haverr()) return;
  g_failing = n;
  OutFile::set_commit_hook(fail_next);
}
