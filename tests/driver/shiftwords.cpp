// Test-driver command `shiftatoms selection=...`: prints entry number, shift
// and deviation of shift list 1 for every selected atom, so that cases can
// check single entries of a large list.
#include "tests/driver/shiftwords.h"

#include <sstream>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/selection.h"
#include "model/telvadata.h"

void shiftatoms(Words& par, int& count, int) {
  params(par, count, "selection=*=");
  if (haverr()) return;
  DArr<bool> mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  const auto& t = telvadata;
  if (!t.iprot.allocated()) return;
  for (int a = 1; a <= t.na; ++a) {
    if (!mask(a)) continue;
    std::ostringstream s;
    s << "  " << textio::rtrim(t.anam(a)) << '.' << t.ir(t.iar(a)) << ' ' << t.iprot(a, 1) << ' '
      << textutil::trim(textio::fmtf(t.shift(a, 1), 30, 3)) << ' '
      << textutil::trim(textio::fmtf(t.dshift(a, 1), 30, 3));
    putlin(11, strp(s.str()));
  }
}
