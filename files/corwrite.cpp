// Coordinate writers: atom lines of the own format, PDB ATOM and TER records
// with the serial numbers they gave; the field rules of the atom names and
// the extra coordinate digits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "files/chaintags.h"
#include "files/coords.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/lookup.h"

namespace {

using textio::fmta;
using textio::fmtf;
using textio::fmti;

constexpr double kPresent = 1e8;

// Element symbols of the atomic numbers 1 to 110, two characters each.
constexpr char kElements[] =
    "H HeLiBeB C N O F NeNaMgAlSiP S ClArK CaScTiV CrMnFeCoNiCuZnGaGeAsSeBrKrRbSrY ZrNbMoTcRuRhPdAgCd"
    "InSnSbTeI XeCsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHfTaW ReOsIrPtAuHgTlPbBiPoAtRnFrRaAcThPaU NpPuAm"
    "CmBkCfEsFmMdNoLrRfDbSgBhHsMtDs";
static_assert(sizeof(kElements) == 221, "110 element symbols");

}  // namespace

std::string corfield::elsym(int code) {
  if (code < 1 || code > 110) return "? ";
  return std::string(kElements + 2 * (code - 1), 2);
}

namespace {

std::string element(int code) {
  if (code < 1 || code > 110) return " ?";
  std::string s = corfield::elsym(code);
  if (s[1] == ' ') s = std::string(" ") + s[0];
  upcase(s);
  return s;
}

// Atoms of a linker between chains (codes of 900 and more) are no atoms of
// a PDB file, whatever the chain letters: a reader would take them for a
// residue. The own format keeps them. With several chains, the atoms of
// other codes above 110 are left out only on a residue of no chain ("-",
// a linker); those of a residue that has a chain (the orientation frame
// after the last chain) are written as with one chain.
bool held(int a, const LArr& marks, int nchains, bool pdb, char id) {
  const Telvadata& t = telvadata;
  if (!marks(a)) return false;
  if (t.iael(a) == 0 && t.ipseud == 0) return false;
  if (pdb && linker_element(t.iael(a))) return false;
  return nchains <= 1 || t.iael(a) <= 110 || id != '-';
}

bool written(int a, const LArr& marks, int nchains, bool pdb, char id) {
  const Telvadata& t = telvadata;
  for (int c = 1; c <= 3; ++c)
    if (!(std::fabs(t.coo(c, a)) < kPresent)) return false;
  return held(a, marks, nchains, pdb, id);
}

std::vector<int> serials;

int count_chains(const std::string& ids) {
  int n = 1;
  for (size_t i = 1; i < ids.size(); ++i) n += ids[i] != ids[i - 1] && ids[i] != '-';
  return n;
}

// The columns of both formats are read as columns: a value that does not fit
// its field is refused (message naming it) before its line is written.
bool fits(int a, int serial, int mode, double bfactor) {
  const Telvadata& t = telvadata;
  bool pdb = mode == kCorPdb || mode == kCorPdbDigits;
  const std::string kind = pdb ? "a PDB file" : "a DG coordinate file";
  int res = t.ir(t.iar(a));
  if (fmti(serial, pdb ? 7 : 5)[0] == '*') {
    errmsg("Atom serial number " + intp(serial) + " does not fit the columns of " + kind + ".");
    return false;
  }
  if (fmti(res, pdb ? 4 : 6)[0] == '*') {
    errmsg("Residue number " + intp(res) + " does not fit the columns of " + kind + ".");
    return false;
  }
  // PDB coordinates may fill their columns; those of the own format keep a
  // blank before them, so that its values never run together.
  for (int c = 1; c <= 3; ++c) {
    const std::string f = pdb ? fmtf(t.coo(c, a), 8, 3) : fmtf(t.coo(c, a), 11, 4);
    if (f[0] == '*' || (!pdb && f[0] != ' ')) {
      std::string m = "Coordinate " + strp(textio::fmtfw(t.coo(c, a), 0, 4));
      errmsg(m + " of atom " + strp(adesc(a)) + " does not fit the columns of " + kind + ".");
      return false;
    }
  }
  if (mode == kCorPdb && fmtf(bfactor, 6, 2)[0] == '*') {
    errmsg("B-factor " + strp(textio::fmtfw(bfactor, 0, 2)) + " does not fit the columns of " + kind + ".");
    return false;
  }
  return true;
}

std::string own_line(int a, int serial) {
  const Telvadata& t = telvadata;
  int r = t.iar(a);
  return fmti(serial, 5) + " " + fmta(t.anamo(a), 5) + fmti(t.ir(r), 6) + " " + fmta(t.rnam(r), 5) +
         fmtf(t.coo(1, a), 11, 4) + fmtf(t.coo(2, a), 11, 4) + fmtf(t.coo(3, a), 11, 4);
}

std::string atom_record(int a, int serial, int mode, double bfactor, char chain, bool old) {
  const Telvadata& t = telvadata;
  int r = t.iar(a);
  std::string l = "ATOM" + fmti(serial, 7) + " " + corfield::atom_field(a, old);
  l += mode == kCorPdb ? fmta(t.rnam(r), 3) + " " : fmta(t.rnam(r), 4);
  l += std::string(1, chain) + fmti(t.ir(r), 4) + "    ";
  for (int c = 1; c <= 3; ++c) l += fmtf(t.coo(c, a), 8, 3);
  l += fmtf(1.0, 6, 2);
  if (mode == kCorPdb) return l + fmtf(bfactor, 6, 2) + std::string(10, ' ') + element(t.iael(a));
  return l + corfield::extra_digits(t.coo(1, a), t.coo(2, a), t.coo(3, a));
}

std::string ter_record(int a, int serial, char chain) {
  const Telvadata& t = telvadata;
  int r = t.iar(a);
  return "TER " + fmti(serial, 7) + std::string(6, ' ') + fmta(t.rnam(r), 4) + std::string(1, chain) +
         fmti(t.ir(r), 4);
}

// One extra digit: the part of c lost by writing it with three decimals.
void lost_digit(double c, int& digit, bool& negative) {
  double back = 0.0;
  double d = textio::readreal(fmtf(c, 8, 3), back) ? c - back : 0.0;
  negative = d < 0.0;
  long v = std::lround(std::fabs(d) * 10000.0);
  digit = v > 8 ? 9 : int(v);
}

}  // namespace

namespace corfield {

std::string atom_field(int a, bool old) {
  const Telvadata& t = telvadata;
  std::string n = textutil::rtrim(t.anamo(a));
  std::string f = fmta(n, 4).insert(0, 1, ' ');
  if (!old) {
    if (f[4] != ' ') f = fmta(n, 4) + " ";
    return f;
  }
  int b = t.ibond(1, a);
  if (t.iael(a) == 1 && b >= 1 && b <= t.na) {
    std::string bn = textutil::rtrim(t.anamo(b));
    if (n.size() > bn.size() && n.back() >= '0' && n.back() <= '9')
      return fmta(n.back() + n.substr(0, n.size() - 1), 5);
  }
  return f;
}

std::string extra_digits(double x, double y, double z) {
  const double c[3] = {x, y, z};
  int flag = 0, dig[3];
  for (int k = 0; k < 3; ++k) {
    bool neg = false;
    lost_digit(c[k], dig[k], neg);
    if (neg) flag |= 1 << k;
  }
  std::string f = flag ? fmti(flag, 2) : std::string("  ");
  return f + char('0' + dig[0]) + "." + char('0' + dig[1]) + char('0' + dig[2]);
}

std::string pdb_date(const std::string& date) {
  static const char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  int m = 0;
  if (date.size() >= 10) m = (date[3] - '0') * 10 + (date[4] - '0');
  std::string mon = m >= 1 && m <= 12 ? std::string(kMonths + 3 * (m - 1), 3) : std::string("???");
  return date.substr(0, 2) + "-" + mon + "-" + (date.size() >= 10 ? date.substr(8, 2) : "??");
}

}  // namespace corfield

const std::vector<int>& corserials() { return serials; }

bool corholds(int a, int mode, const LArr& marks, const std::string& chainids) {
  bool pdb = mode == kCorPdb || mode == kCorPdbDigits;
  return held(a, marks, count_chains(chainids), pdb, chainids[size_t(telvadata.iar(a) - 1)]);
}

bool putcor(std::ostream& out, int mode, const LArr& marks, double bfactor,
            const std::string& chainids, bool old) {
  const Telvadata& t = telvadata;
  serials.assign(size_t(t.na) + 1, 0);
  if (mode < kCorOwn || mode > kCorPdbDigits) return true;
  int nchains = count_chains(chainids);
  auto chain = [&](int a) { return chainids[size_t(t.iar(a) - 1)]; };
  if (mode == kCorOwn || mode == kCorConnect) {
    // Bonded atoms may come later in the table: serial numbers first.
    std::vector<int> serial(size_t(t.na) + 1, 0);
    int n = 0;
    for (int a = 1; a <= t.na; ++a)
      if (written(a, marks, nchains, false, chain(a))) serial[size_t(a)] = ++n;
    serials = serial;
    int tagged = 0;  // residues before it told
    for (int a = 1; a <= t.na; ++a) {
      // A linker whose atoms have no coordinates (a structure kept as read)
      // is written as a tag, so that the chains it parts stay apart.
      for (; tagged < t.iar(a); ++tagged)
        if (tagged > 0 && chaintags::unwritten_linker(tagged, serial)) out << chaintags::linker_line(tagged) << "\n";
      if (!serial[size_t(a)]) continue;
      if (!fits(a, serial[size_t(a)], mode, bfactor)) return false;
      std::string l = own_line(a, serial[size_t(a)]);
      if (mode == kCorConnect)
        for (int k = 1; k <= 4; ++k) {
          int b = t.ibond(k, a);
          l += fmti(b >= 1 && b <= t.na ? serial[size_t(b)] : 0, 6);
        }
      out << l << "\n";
    }
    return true;
  }
  int n = 0;
  for (int a = 1; a <= t.na; ++a) {
    if (!written(a, marks, nchains, true, chain(a))) continue;
    serials[size_t(a)] = ++n;
    if (!fits(a, n, mode, bfactor)) return false;
    out << atom_record(a, n, mode, bfactor, chain(a), old) << "\n";
    // The chain goes on across a linker that leads back into it (a gap).
    int b = a + 1;
    while (b <= t.na && chain(b) == '-') ++b;
    if (b > t.na || chain(b) != chain(a)) {
      if (!fits(a, ++n, mode, bfactor)) return false;
      out << ter_record(a, n, chain(a)) << "\n";
    }
  }
  return true;
}
