// Peak assignment file writer: header of the peak list, then the shift-list
// numbers of the assigned atoms of each selected peak in file-column order.
#include "files/asswrite.h"

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"

using textio::fmti;
using textio::fmtiw;
using textio::rtrim;

namespace {

constexpr int kNoEntry = -999999;

// A list's name without its directories, at least one character.
std::string bare(const std::string& name) {
  std::string s = rtrim(name);
  size_t slash = s.rfind('/');
  if (slash != std::string::npos) s.erase(0, slash + 1);
  return s.empty() ? std::string(" ") : s;
}

void header(std::ostream& out, int l) {
  const Telvadata& t = telvadata;
  int nd = t.ndim(l);
  out << "Assignment file:\n";
  out << "   Corresponding peaklist: " << bare(t.pklnam(l)) << '\n';
  out << "   Corresponding coherencelist: " << bare(t.cslnam(l)) << '\n';
  out << "   Number of dimensions:" << fmti(nd, 2) << '\n';
  // Values wider than their columns are written whole and set off by a
  // blank: the lines are read as words.
  std::string line = "   Uncertainties: ";
  for (int d = 1; d <= nd; ++d) {
    int c = t.iperm(d, l);
    textio::addcol(line, textio::fmtfx(c >= 1 && c <= 4 ? t.tolppm[c - 1] : 0.0, 8, 3));
  }
  out << line << '\n';
  out << "# Number of dimensions" << fmti(nd, 2) << '\n';
  out << "#FORMAT xeasy" << fmti(nd, 1) << "D\n";
}

// The shift-list number of atom a in list l; no atom or no entry is -999999.
int number(int a, int l) {
  const Telvadata& t = telvadata;
  if (a < 1 || !t.iprot.allocated() || l > t.iprot.extent(2)) return kNoEntry;
  return t.iprot(a, l);
}

}  // namespace

bool putass(std::ostream& out, int& peaks, int& assigned) {
  const Telvadata& t = telvadata;
  peaks = assigned = 0;
  int l = 0;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!t.psel(i)) continue;
    if (l == 0) {
      l = t.ipkl(i);
    } else if (t.ipkl(i) != l) {
      errmsg("Peaks from more than one peak list selected.");
      return false;
    }
  }
  if (l < 1 || l > t.npkl) return true;
  header(out, l);
  int nd = t.ndim(l);
  for (int i = 1; i <= t.npeaks; ++i) {
    if (t.inpk(i) < 1 || t.npk(i) < 0 || !t.psel(i)) continue;
    ++peaks;
    out << '#' << textio::fmtiw(t.npk(i), 7) << '\n';
    for (int j = i; j < i + t.inpk(i) && j <= t.npeaks; ++j) {
      int a[5] = {0, t.ipa(1, j), t.ipa(2, j), 0, 0};
      if (a[1] < 1 || a[2] < 1) continue;
      a[3] = t.iah(a[2]), a[4] = t.iah(a[1]);
      ++assigned;
      std::string numbers(7, ' ');
      for (int d = 1; d <= nd; ++d) {
        int c = t.iperm(d, l);
        textio::addcol(numbers, textio::fmtiw(c >= 1 && c <= 4 ? number(a[c], l) : kNoEntry, 8));
      }
      out << numbers << '\n';
    }
  }
  return true;
}

namespace asswrite {

WriteSummary write_assign(std::ostream& out, const WriteCtx& c) {
  int p = 0, a = 0;
  if (!putass(out, p, a) || haverr()) return {};
  if (p == 0) {
    nothingtowrite("peaks", telvadata.npeaks > 0);
    return {};
  }
  std::string file = c.file;
  return [=] {
    putlin(2, "Assignment list " + strq(file) + " written, " + plural(p, "peak") + ", " +
                  plural(a, "assignment") + ".");
  };
}

}  // namespace asswrite
