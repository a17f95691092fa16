// Proton list of the loaded molecule from the residue library's shift
// table: average shifts or random shifts within one deviation.
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "files/textio.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/outfile.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"
#include "model/telvadata.h"
#include "peaks/expeaks.h"

namespace {

using textutil::rtrim;

// Pseudo-atoms are listed unless they stand for two protons outside PHE;
// atoms when they have no pseudo-atom or one of two members.
bool listable(int i) {
  const Telvadata& d = telvadata;
  if (d.iael(i) == 0) return !(d.nqa(i) == 2 && rtrim(d.rnam(d.iar(i))) != "PHE");
  return d.iaq(i) == 0 || d.nqa(d.iaq(i)) == 2;
}

// The library average of an atom, taken from its pseudo-atom when it has one.
double average(int i) {
  const Telvadata& d = telvadata;
  const int x = d.iaq(i) > 0 ? d.iaq(i) : i;
  const int r = d.irlib(d.iar(x));
  return d.cstab(1, d.ifirat(r) + (x - d.ifira(d.iar(x))), r);
}

// A group is given once. A pseudo-atom one of whose atoms is listed, or a
// smaller pseudo-atom between them (QD1 within QQD), is split: it is left
// out and its atoms that nothing else lists take its shift (HZ of PHE when
// HD1 is listed beside the ring). The shift-list check then finds no group
// listed beside its members when the list is read back.
bool split(int i) {
  const Telvadata& d = telvadata;
  if (d.iael(i) != 0 || !listable(i)) return false;
  for (int k = 1; k <= d.nqa(i); ++k) {
    const int m = d.iqa(k, i), p = d.iaq(m);
    if (m != i && d.iael(m) != 0 && listable(m) && average(m) > 0.0) return true;
    if (p >= 1 && p != i && listable(p) && average(p) > 0.0) return true;
  }
  return false;
}

bool listed(int i) {
  const Telvadata& d = telvadata;
  if (d.iael(i) == 0) return listable(i) && !split(i);
  return listable(i) || (d.iaq(i) > 0 && split(d.iaq(i)));
}

}  // namespace

void makprotls(Words& par, int& count, int) {
  Telvadata& d = telvadata;
  putlin(2, "Makeprotls... Generates proton list based on  chemical shift table.");
  // The file takes the extension that "read prot" adds, so that the name
  // given here reads back as given.
  params(par, count, "random=@i=0 file=@f.prot");
  if (haverr()) return;
  const std::string file = rtrim(getpar("file"));
  if (haverr()) return;
  chknam(file);
  const int random = iparam("random");
  if (haverr()) return;
  // The new seed is |iseed| * random, taken modulo 2^31 - 1 where the
  // product would leave the integers the generator can negate: the state of
  // a generator that has run is large, and any factor stays usable after it.
  const long long s = random >= 1 ? static_cast<long long>(seedabs(d.iseed)) * random % INT_MAX : 0;
  // A file that cannot be written refuses the command before the seed moves.
  OutFile out;
  if (!out.open(file, false)) {
    errmsg("Output file " + strq(file) + " cannot be opened.");
    return;
  }
  if (random < 1) {
    plain::line("");
    plain::line("Makeprotls... AVERAGE CHEMICAL SHIFTS USED.");
    plain::line("");
  } else {
    plain::line("");
    plain::line("Makprotls... RANDOM CHEMICAL SHIFTS USED.");
    plain::line("");
    d.iseed = -static_cast<int>(s);
    impi("seed", std::vector<int>{d.iseed}, 1);
    putlin(2, "Makprotls... Random numbers generated withseed " + intp(static_cast<int>(s)) + ".");
  }
  for (int i = 1; i <= d.na; ++i) {
    if (d.iael(i) >= 8 || !listed(i)) continue;
    const int x = d.iaq(i) > 0 ? d.iaq(i) : i;
    const int r = d.irlib(d.iar(x));
    const int l = d.ifirat(r) + (x - d.ifira(d.iar(x)));
    double sh = average(i);
    if (random >= 1) sh += (1.0 - 2.0 * ran1(d.iseed)) * d.cstab(2, l, r);
    if (!(sh > 0.0)) continue;
    // Every field has a blank before it: a number too wide for its columns
    // is written whole, so that the proton-list reader takes it back.
    out.stream() << textio::fmtiw(i, 6) << ' ' << textio::fmtfw(sh, 7, 3) << "   " << textio::fmtf(0.0, 5, 3) << ' '
        << textio::fmta(d.anam(i), 5) << ' ' << textio::fmtiw(d.iar(i), 3) << '\n';
  }
  if (!out.commit()) errmsg("Output file " + strq(file) + " cannot be written.");
}
