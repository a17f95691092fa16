// Test-driver commands `peakdump` and `shiftdump`: print the peak records,
// the NMRView records, the peak-list headers and a shift column, so that
// cases can check what the readers stored.
#include "tests/driver/peakdump.h"

#include <sstream>

#include "files/textio.h"
#include "mervol/messages.h"
#include "model/telvadata.h"
#include "tests/driver/driverargs.h"

namespace {

using textio::fmti;
using textio::rtrim;

// Prints stored peak lists, peak records, NMRView records and shift columns as text, reading the
// global model without changing it. Both commands build each output line in a string stream and
// send it through line to the same output unit. Atom indices go through this helper, which gives
// name and residue number for an atom of the molecule but the bare index otherwise, so 0 prints as
// 0 with no array lookup.
std::string atom(int a) {
  const auto& t = telvadata;
  std::ostringstream s;
  if (a < 1 || a > t.na) s << a;
  else s << rtrim(t.anam(a)) << '.' << t.ir(t.iar(a));
  return s.str();
}

// A real with d decimals, without blanks.
std::string num(double x, int d) { return textutil::trim(textio::fmtfx(x, 0, d)); }

void line(const std::string& s) { putlin(11, strp(s)); }

}  // namespace

void peakdump(Words&, int&, int) {
  const auto& t = telvadata;
  for (int l = 1; l <= t.npkl; ++l) {
    std::ostringstream s;
    s << "list " << l << " ndim " << t.ndim(l) << " iperm";
    for (int k = 1; k <= t.ndim(l); ++k) s << ' ' << t.iperm(k, l);
    s << " ipel";
    for (int k = 1; k <= t.ndim(l); ++k) s << ' ' << t.ipel(k, l);
    s << " tol";
    for (int k = 1; k <= 4; ++k) s << ' ' << num(t.tolpkl(k, l), 3);
    s << " name " << t.pklnam(l);
    line(s.str());
    // The spectrum line appears only if the list has a spectrum name or a label in its first
    // dimension; otherwise the list takes one line.
    if (!t.specnam(l).empty() || !t.lab(1, l).empty()) {
      std::ostringstream h;
      h << "  spec \"" << t.specnam(l) << '"';
      for (int k = 1; k <= t.ndim(l); ++k) h << ' ' << t.lab(k, l) << '/' << t.sw(k, l) << '/' << t.sf(k, l);
      line(h.str());
    }
  }
  for (int p = 1; p <= t.npeaks; ++p) {
    std::ostringstream s;
    // Wide values are shown whole and apart, as the files hold them.
    std::string head = fmti(p, 3);
    // addcol extends head in place and hands it back, which lets the calls nest: the inner one
    // adds the peak number before the outer adds the list number.
    textio::addcol(textio::addcol(head, textio::fmtiw(t.npk(p), 7)), textio::fmtiw(t.ipkl(p), 2));
    for (int k = 1; k <= 4; ++k) textio::addcol(head, textio::fmtfx(t.ppm(k, p), 9, 3));
    s << head;
    s << " vol " << num(t.vol(p), 1) << " ipa " << atom(t.ipa(1, p)) << ' ' << atom(t.ipa(2, p));
    s << " ref " << atom(t.iparef(1, p)) << ' ' << atom(t.iparef(2, p)) << " inpk " << t.inpk(p);
    s << " col " << t.icolor(p) << " int " << t.intmod(p) << " qf " << num(t.qf(p), 2);
    s << " vc " << num(t.volcon(p), 2) << " sup " << num(t.suppik(p), 2) << " stat " << t.istat(p);
    line(s.str());
  }
  line("nvpeaks " + std::to_string(t.nvpeaks));
  for (int i = 1; i <= t.nvpeaks; ++i) {
    const nvrec& v = t.nvpeak(i);
    std::ostringstream s;
    std::string head = "nv" + fmti(i, 3);
    // width and bounds count from 0, unlike the model arrays, which are indexed from 1 here.
    for (int k = 0; k < 4; ++k) textio::addcol(head, textio::fmtfx(v.width[k], 7, 3));
    for (int k = 0; k < 4; ++k) textio::addcol(head, textio::fmtfx(v.bounds[k], 7, 3));
    s << head;
    s << " usevol " << (v.volisvol ? 'T' : 'F') << " vol " << num(v.volume, 1) << " int "
      << num(v.intensity, 1) << " flag0 " << v.flag0;
    line(s.str());
  }
}

void shiftdump(Words& par, int& count, int) {
  const auto& t = telvadata;
  int l = 1;
  // Without a word the first column is printed; a word that is no integer is reported by int_arg
  // itself.
  if (count > 0 && !int_arg(par[0], "column", l)) return;
  if (l < 1 || !t.iprot.allocated() || l > t.iprot.extent(2)) return;
  std::ostringstream h;
  h << "column " << l << " name " << (l <= t.cslnam.extent() ? t.cslnam(l) : std::string());
  line(h.str());
  for (int a = 1; a <= t.na; ++a) {
    // The column is checked against iprotr separately, because the test above covered iprot alone.
    bool ref = t.iprotr.allocated() && l <= t.iprotr.extent(2) && t.iprotr(a, l) != -999999;
    // An atom is left out only when both entries are missing: iprot at -999999 with iprotr at 12
    // still gets a row, ending in ref 12 and its shift.
    if (t.iprot(a, l) == -999999 && !ref) continue;
    std::ostringstream s;
    s << "  " << atom(a) << ' ' << t.iprot(a, l) << ' ' << num(t.shift(a, l), 3) << ' ' << num(t.dshift(a, l), 3);
    if (ref) s << " ref " << t.iprotr(a, l) << ' ' << num(t.shiftr(a, l), 3);
    line(s.str());
  }
  // The single values are printed whichever column was asked for.
  for (int i = 1; i <= t.ncu; ++i) {
    std::ostringstream s;
    s << "  single " << atom(t.iacu(i)) << ' ' << num(t.cu(i), 3) << ' ' << num(t.dcu(i), 3);
    line(s.str());
  }
}
