// Test-driver command `peakdump`: prints the peak records, the NMRView
// records and the peak-list headers, so that cases can check what a reader
// stored.
#include "tests/driver/peakdump.h"

#include <cstdlib>

#include "files/textio.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace {

using textio::fmtf;
using textio::fmti;
using textio::rtrim;

std::string atom(int a) {
  const auto& t = telvadata;
  if (a < 1 || a > t.na) return std::to_string(a);
  return rtrim(t.anam(a)) + "." + std::to_string(t.ir(t.iar(a)));
}

// A real with d decimals, without blanks.
std::string num(double x, int d) { return textutil::trim(fmtf(x, 30, d)); }

void line(const std::string& s) { putlin(11, strp(s)); }

}  // namespace

void peakdump(Words&, int&, int) {
  const auto& t = telvadata;
  for (int l = 1; l <= t.npkl; ++l) {
    std::string s = "list " + std::to_string(l) + " ndim " + std::to_string(t.ndim(l)) + " iperm";
    for (int k = 1; k <= t.ndim(l); ++k) s += " " + std::to_string(t.iperm(k, l));
    s += " ipel";
    for (int k = 1; k <= t.ndim(l); ++k) s += " " + std::to_string(t.ipel(k, l));
    s += " tol";
    for (int k = 1; k <= 4; ++k) s += " " + rtrim(num(t.tolpkl(k, l), 3));
    line(s + " name " + t.pklnam(l));
    if (!t.specnam(l).empty() || !t.lab(1, l).empty()) {
      s = "  spec \"" + t.specnam(l) + "\"";
      for (int k = 1; k <= t.ndim(l); ++k) s += " " + t.lab(k, l) + "/" + t.sw(k, l) + "/" + t.sf(k, l);
      line(s);
    }
  }
  for (int p = 1; p <= t.npeaks; ++p) {
    std::string s = fmti(p, 3) + fmti(t.npk(p), 7) + fmti(t.ipkl(p), 2);
    for (int k = 1; k <= 4; ++k) s += fmtf(t.ppm(k, p), 9, 3);
    s += " vol " + num(t.vol(p), 1) + " ipa " + atom(t.ipa(1, p)) + " " + atom(t.ipa(2, p));
    s += " ref " + atom(t.iparef(1, p)) + " " + atom(t.iparef(2, p)) + " inpk " + std::to_string(t.inpk(p));
    s += " col " + std::to_string(t.icolor(p)) + " int " + t.intmod(p) + " qf " + num(t.qf(p), 2);
    s += " vc " + num(t.volcon(p), 2) + " sup " + num(t.suppik(p), 2);
    s += " stat " + std::to_string(t.istat(p));
    line(s);
  }
  line("nvpeaks " + std::to_string(t.nvpeaks));
  for (int i = 1; i <= t.nvpeaks; ++i) {
    const nvrec& v = t.nvpeak(i);
    std::string s = "nv" + fmti(i, 3);
    for (int k = 0; k < 4; ++k) s += fmtf(v.width[k], 7, 3);
    for (int k = 0; k < 4; ++k) s += fmtf(v.bounds[k], 7, 3);
    s += std::string(" usevol ") + (v.volisvol ? "T" : "F") + " vol " + num(v.volume, 1) +
         " int " + num(v.intensity, 1) + " flag0 " + std::to_string(v.flag0);
    line(s);
  }
}

void shiftdump(Words& par, int& count, int) {
  const auto& t = telvadata;
  int l = count > 0 ? std::atoi(par[0].c_str()) : 1;
  if (l < 1 || !t.iprot.allocated() || l > t.iprot.extent(2)) return;
  line("column " + std::to_string(l) + " name " + (l <= t.cslnam.extent() ? t.cslnam(l) : std::string()));
  for (int a = 1; a <= t.na; ++a) {
    bool ref = t.iprotr.allocated() && l <= t.iprotr.extent(2) && t.iprotr(a, l) != -999999;
    if (t.iprot(a, l) == -999999 && !ref) continue;
    std::string s = "  " + atom(a) + " " + std::to_string(t.iprot(a, l)) + " " + num(t.shift(a, l), 3) + " " +
                    num(t.dshift(a, l), 3);
    if (ref) s += " ref " + std::to_string(t.iprotr(a, l)) + " " + num(t.shiftr(a, l), 3);
    line(s);
  }
  for (int i = 1; i <= t.ncu; ++i)
    line("  single " + atom(t.iacu(i)) + " " + num(t.cu(i), 3) + " " + num(t.dcu(i), 3));
}
