// Peak-list writers: the layout choice, the XEASY and NMRView headers and
// the peak lines of the three layouts, grouped peaks included.
#include "files/peakwrite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "files/coords.h"
#include "files/pikfmt.h"
#include "files/shiftwrite.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/params.h"
#include "model/telvadata.h"

using textio::addcol;
using textio::fmtex;
using textio::fmtfx;
using textio::fmti;
using textio::fmtiw;
using textio::rtrim;

std::string pikword(int nd, const int perm[4], const int elem[4]) {
  auto el = [&](int d) { return d >= 1 && d <= 4 ? elem[d - 1] : 0; };
  bool protons = el(1) == 1 && el(2) == 1;
  // A two-letter word that is not a proton pair keeps upper case ("HN",
  // "NH", "CN"), except for a heavy atom in dimension 1 with a proton in 2:
  // "NH" would read as a proton and its heavy atom, "nH" reads in column order.
  bool hetpair = nd == 2 && !(el(1) == 1 && el(2) == 1) && !(el(1) != 1 && el(2) == 1);
  std::string w;
  for (int k = 0; k < nd; ++k) {
    int d = perm[k], e = el(d);
    char c = e == 1 ? 'H' : e == 6 ? 'C' : e == 7 ? 'N' : '?';
    if (!protons && (d == 3 || d == 4)) c = c == 'H' ? 'W' : c == 'C' ? 'K' : c == 'N' ? 'S' : c;
    if ((d == 1 || d == 4) && !hetpair) c = char(std::tolower(static_cast<unsigned char>(c)));
    w += c;
  }
  return w;
}

namespace {

// The file columns of one written list.
struct Layout {
  int nd = 0;
  int perm[4] = {0, 0, 0, 0};
  int elem[4] = {0, 0, 0, 0};
  int ref = 0;  // the list whose header items are written (0: none)
  std::string word;
};

// What one file holds: its peaks (a group with a line of its own counts
// once), the assignments that read back, and those the number form of XEASY
// could not write because an atom has no number in the shift list.
struct PeakCounts {
  int peaks = 0, assigned = 0, unnumbered = 0;
};

// Writes one peak at a time, keeping the head of the last group written so
// that continuation lines and skipped members belong to one file only.
class PeakWriter {
 public:
  PeakWriter(std::ostream& out, int kind, const Layout& lay, bool reference, bool names)
      : out_(out), kind_(kind), lay_(lay), ref_(reference), names_(names) {}
  void reset() { last_ = 0; }
  void write(int i);
  const PeakCounts& counts() const { return n_; }

 private:
  void atoms(int i, int at[5]) const;
  static int head(int i);
  int number(int i, int a) const;
  std::string numbers(int i, const int at[5]) const;
  std::string names(const int at[5]) const;
  void xeasy(int i);
  void nmrview(int i);
  void sparky(int i);

  std::ostream& out_;
  int kind_;
  const Layout& lay_;
  bool ref_, names_;
  int last_ = 0;
  PeakCounts n_;
};

// The column of list l that showed canonical dimension d in the file the
// list was read from (1..ndim), 0 when the list has no such column.
int read_column(int l, int d) {
  const Telvadata& t = telvadata;
  if (l < 1 || l > t.npkl || d < 1 || d > 4) return 0;
  int n = std::min(t.ndim(l), 4);
  for (int c = 1; c <= n; ++c) {
    // A list made without a layout shows its dimensions in column order.
    int p = t.iperm(c, l);
    if ((p >= 1 && p <= 4 ? p : c) == d) return c;
  }
  return 0;
}

int PeakWriter::head(int i) {
  int p = telvadata.inpk(i);
  return p >= 1 ? i : i + p;
}

// Atoms of canonical dimensions 1..4 (at[1..4]): the two assigned atoms and
// the heavy atoms bound to them.
void PeakWriter::atoms(int i, int at[5]) const {
  const Telvadata& t = telvadata;
  const IArr& a = ref_ ? t.iparef : t.ipa;
  at[1] = a(1, i), at[2] = a(2, i);
  at[3] = at[2] > 0 ? iaob(at[2], lay_.elem[2]) : 0;
  at[4] = at[1] > 0 ? iaob(at[1], lay_.elem[3]) : 0;
  for (int d = 1; d <= 4; ++d) at[d] = std::max(at[d], 0);
}

// The number of atom a in the shift list of peak i's list; 0 for no atom
// and for an atom without a number there.
int PeakWriter::number(int i, int a) const {
  const Telvadata& t = telvadata;
  int l = t.ipkl(i);
  bool list = t.iprot.allocated() && l >= 1 && l <= t.iprot.extent(2);
  return a > 0 && list ? std::max(t.iprot(a, l), 0) : 0;
}

// The readers split the lines into words: a number or name wider than its
// columns is written whole and set off by a blank, never cut or run into
// its neighbour.
std::string PeakWriter::numbers(int i, const int at[5]) const {
  std::string s;
  for (int k = 0; k < lay_.nd; ++k) addcol(s, fmtiw(number(i, at[lay_.perm[k]]), 6));
  return s;
}

std::string PeakWriter::names(const int at[5]) const {
  const Telvadata& t = telvadata;
  std::string s = " ";
  for (int k = 0; k < lay_.nd; ++k) {
    int a = at[lay_.perm[k]];
    std::string name = a > 0 ? rtrim(t.anamo(a)) + "." + std::to_string(t.ir(t.iar(a))) : "-";
    name.resize(std::max(name.size() + 1, size_t(10)), ' ');
    s += name;
  }
  return s;
}

void PeakWriter::xeasy(int i) {
  const Telvadata& t = telvadata;
  int at[5];
  atoms(i, at);
  if (at[1] > 0 && at[2] > 0) {
    // In the number form an atom without a number is written as 0: the
    // assignment reads back only when both assigned atoms have one, and
    // any written atom without one is lost.
    bool lost = false;
    for (int k = 0; k < lay_.nd && !names_; ++k) {
      int a = at[lay_.perm[k]];
      lost = lost || (a > 0 && number(i, a) < 1);
    }
    if (names_ || (number(i, at[1]) > 0 && number(i, at[2]) > 0)) ++n_.assigned;
    if (lost) ++n_.unnumbered;
  }
  std::string s = rtrim(names_ ? names(at) : numbers(i, at));
  // A tag and its value are two words, however wide the value.
  auto tag = [&s](const char* name, const std::string& value) { addcol(s += name, value); };
  if (std::fabs(t.volcon(i) - 1.0) > 0.0001 && !ref_) tag(" #VC", fmtfx(t.volcon(i), 8, 5));
  if (t.qf(i) != 1.0) tag(" #QU", fmtfx(t.qf(i), 6, 3));
  if (t.suppik(i) != 0.0) tag(" #SUP", fmtfx(t.suppik(i), 6, 2));
  int h = head(i);
  if (t.inpk(i) < 1 && h == last_) {
    int indent = lay_.nd <= 2 ? 54 : lay_.nd == 3 ? 62 : 70;
    out_ << std::string(size_t(indent), ' ') << s << '\n';
    return;
  }
  last_ = h;
  ++n_.peaks;
  std::string line = fmtiw(t.npk(i), 7);
  for (int k = 0; k < lay_.nd; ++k) addcol(line, fmtfx(t.ppm(lay_.perm[k], i), 8, 3));
  std::string mode = t.intmod(i).empty() ? std::string(" ") : t.intmod(i).substr(0, 1);
  addcol(line, fmtiw(t.icolor(i), 2)) += " U " + fmtex(t.vol(i), 11, 3) + fmtex(0.0, 11, 3) + " " + mode + " 0";
  out_ << addcol(line, s) << '\n';
}

void PeakWriter::nmrview(int i) {
  const Telvadata& t = telvadata;
  int h = head(i);
  if (t.inpk(i) < 1 && h == last_) return;
  last_ = h;
  ++n_.peaks;
  int first = ref_ ? i : h, end = ref_ ? i : h + std::max(t.inpk(h), 1) - 1;
  std::vector<std::string> col(size_t(lay_.nd));
  // Every selected member of the group stands in this line, one assignment
  // possibility each.
  for (int m = first; m <= std::min(end, t.npeaks); ++m) {
    if (!t.psel(m)) continue;
    int at[5];
    atoms(m, at);
    if (at[1] > 0 && at[2] > 0) ++n_.assigned;
    for (int k = 0; k < lay_.nd; ++k) {
      int a = at[lay_.perm[k]];
      std::string& c = col[size_t(k)];
      if (!c.empty()) c += ' ';
      c += a > 0 ? std::to_string(t.ir(t.iar(a))) + "." + rtrim(t.anamo(a)) : "?";
    }
  }
  // The NMRView record of peak record i has the index i. Its widths and
  // bounds stand in the column order of the file the peak was read from:
  // each written column takes those of the read column that showed the same
  // dimension, and a dimension the read list did not have those of a new
  // record.
  const nvrec fresh;
  nvrec rec;
  if (i <= t.nvpeaks) rec = t.nvpeak(i);
  // Other programs split these lines into words as well: every value keeps
  // a blank before it, however wide (volumes of 1e6 and more are common).
  std::string line = fmtiw(t.npk(i), 7);
  for (int k = 0; k < lay_.nd; ++k) {
    int d = lay_.perm[k], c = read_column(t.ipkl(i), d);
    const nvrec& from = c > 0 ? rec : fresh;
    int j = c > 0 ? c - 1 : 0;
    line += " {" + col[size_t(k)] + "}";
    addcol(line, fmtfx(t.ppm(d, i), 8, 3));
    addcol(line, fmtfx(from.width[j], 7, 3));
    addcol(line, fmtfx(from.bounds[j], 7, 3));
  }
  addcol(line, fmtfx(rec.volisvol ? t.vol(i) : rec.volume, 11, 3));
  addcol(line, fmtfx(rec.volisvol ? rec.intensity : t.vol(i), 11, 3));
  addcol(line, fmtiw(t.istat(i), 3));
  addcol(line, fmtiw(rec.flag0, 3));
  out_ << line << '\n';
}

void PeakWriter::sparky(int i) {
  const Telvadata& t = telvadata;
  int at[5];
  atoms(i, at);
  if (at[1] > 0 && at[2] > 0) ++n_.assigned;
  // Members of a group share the peak number: the peak counts once.
  int h = head(i);
  if (t.inpk(i) >= 1 || h != last_) ++n_.peaks;
  last_ = h;
  std::string label;
  int prev = 0;
  for (int k = 0; k < lay_.nd; ++k) {
    int a = at[lay_.perm[k]];
    if (k > 0) label += '-';
    if (a < 1) {
      label += '?';
      prev = 0;
      continue;
    }
    int r = t.iar(a);
    if (r != prev) {
      char code = rcode(t.rnam(r));
      label += (code == 'X' ? rtrim(t.rnam(r)) : std::string(1, code)) + std::to_string(t.ir(r));
    }
    label += rtrim(t.anam(a));
    prev = r;
  }
  label.resize(std::max(label.size(), size_t(9 * lay_.nd)), ' ');
  std::string line = label;
  for (int k = 0; k < lay_.nd; ++k) addcol(line, fmtfx(t.ppm(lay_.perm[k], i), 11, 3));
  addcol(line, fmtex(t.vol(i), 11, 3)) += " ga NP" + std::to_string(t.npk(i));
  out_ << line << '\n';
}

void PeakWriter::write(int i) {
  if (i == 0) return reset();
  if (kind_ == kPeakXeasy) xeasy(i);
  else if (kind_ == kPeakNmrview) nmrview(i);
  else sparky(i);
}

// A format word may reorder or project the dimensions of the written lists
// but not rename their nuclei: the positions of a proton dimension written
// under a nitrogen letter would read back as a nitrogen assigned to a proton.
// A dimension whose element the list does not know takes any letter.
bool same_nuclei(const std::string& format, const Layout& lay, const std::vector<bool>& lists) {
  const Telvadata& t = telvadata;
  for (int l = 1; l < int(lists.size()); ++l) {
    if (!lists[size_t(l)]) continue;
    for (int d = 1; d <= lay.nd; ++d) {
      int e = t.ipel(d, l), w = lay.elem[d - 1];
      if (e < 1 || e == w) continue;
      errmsg("Format " + strq(rtrim(format)) + " gives " + rtrim(corfield::elsym(w)) + " for dimension " +
             std::to_string(d) + " of a peak list with " + rtrim(corfield::elsym(e)) + ".");
      return false;
    }
  }
  return true;
}

// The layout: columns of the smallest dimension count among the lists that
// hold selected peaks, header items from the first such list.
bool choose_layout(const std::string& format, Layout& lay) {
  const Telvadata& t = telvadata;
  std::vector<bool> marked(size_t(std::max(t.npkl, 0)) + 1, false);
  for (int i = 1; i <= t.npeaks; ++i) {
    int l = t.ipkl(i);
    if (t.psel(i) && l >= 1 && l <= t.npkl) marked[size_t(l)] = true;
  }
  int nd0 = 0;
  for (int l = 1; l <= t.npkl; ++l)
    if (marked[size_t(l)] && (lay.ref == 0 || t.ndim(l) < nd0)) nd0 = t.ndim(l), lay.ref = l;
  if (lay.ref == 0 && t.npkl >= 1) lay.ref = 1, nd0 = t.ndim(1);
  if (lay.ref == 0) {
    errmsg("No peak list present.");
    return false;
  }
  if (rtrim(format).empty()) {
    lay.nd = std::clamp(nd0, 0, 4);
    for (int k = 1; k <= 4; ++k) {
      int d = t.iperm(k, lay.ref);
      // A list made without a layout shows its dimensions in column order.
      lay.perm[k - 1] = k > lay.nd ? 0 : d >= 1 && d <= 4 ? d : k;
      lay.elem[k - 1] = t.ipel(k, lay.ref);
    }
  } else {
    int n = pikfmt(format, 2, nd0, lay.elem, lay.perm);
    if (n < 0) return false;
    lay.nd = n;
    marked[size_t(lay.ref)] = true;  // no selected peak: the header list's nuclei
    if (!same_nuclei(format, lay, marked)) return false;
  }
  lay.word = pikword(lay.nd, lay.perm, lay.elem);
  return true;
}

void xeasy_header(std::ostream& out, const Layout& lay) {
  const Telvadata& t = telvadata;
  out << "# Number of dimensions" << fmti(lay.nd, 2) << '\n';
  out << "#FORMAT xeasy" << fmti(lay.nd, 1) << "D\n";
  for (int k = 1; k <= lay.nd; ++k) out << "#INAME" << fmti(k, 2) << ' ' << lay.word[size_t(k - 1)] << '\n';
  out << "#TELVAFORMAT " << lay.word << '\n';
  if (lay.ref == 0) return;
  bool any = false;
  for (int d = 1; d <= lay.nd; ++d) any = any || t.tolpkl(d, lay.ref) > 0.0;
  if (!any) return;
  std::string line = "#TOLERANCE";
  for (int k = 0; k < lay.nd; ++k) addcol(line, fmtfx(t.tolpkl(lay.perm[k], lay.ref), 9, 4));
  out << line << '\n';
}

// A list read from another layout has no labels: the column's letter of the
// format word stands in, so that the file names its columns and reads back.
void nmrview_header(std::ostream& out, const Layout& lay) {
  const Telvadata& t = telvadata;
  std::vector<std::string> lab;
  std::string sw, sf, dataset;
  for (int k = 0; k < lay.nd; ++k) {
    int d = lay.perm[k];
    std::string l = lay.ref ? rtrim(t.lab(d, lay.ref)) : "";
    lab.push_back(l.empty() ? lay.word.substr(size_t(k), 1) : l);
    if (k) sw += ' ', sf += ' ';
    sw += '{', sf += '{';
    if (lay.ref) sw += rtrim(t.sw(d, lay.ref)), sf += rtrim(t.sf(d, lay.ref));
    sw += '}', sf += '}';
  }
  if (lay.ref) dataset = rtrim(t.specnam(lay.ref));
  out << "label dataset sw sf\n";
  for (size_t k = 0; k < lab.size(); ++k) out << (k ? " " : "") << lab[k];
  out << '\n' << dataset << '\n' << sw << '\n' << sf << '\n';
  for (const std::string& l : lab)
    for (const char* x : {".L", ".P", ".W", ".B"}) out << l << x << "  ";
  out << "vol  int stat flag0\n";
}

// A value the readers cannot take back: a negative peak number, or a real
// that is no number (nan) or infinite. Checked on every peak to be written
// before the first line, so that a refused file is not begun.
class Unwritable {
 public:
  explicit Unwritable(int npk) : npk_(npk) {}
  bool real(const char* what, double v) {
    if (std::isfinite(v)) return false;
    return say(what, std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
  }
  bool say(const char* what, const std::string& value) {
    errmsg(std::string(what) + " " + value + (npk_ < 0 ? "" : " of peak " + intp(npk_)) + " cannot be written.");
    return true;
  }

 private:
  int npk_;
};

bool unwritable(int kind, const Layout& lay, bool reference) {
  const Telvadata& t = telvadata;
  bool tolerances = false;
  for (int d = 1; d <= lay.nd && lay.ref; ++d) tolerances = tolerances || t.tolpkl(d, lay.ref) > 0.0;
  for (int k = 0; k < lay.nd && kind == kPeakXeasy && tolerances; ++k)
    if (Unwritable(-1).real("Tolerance", t.tolpkl(lay.perm[k], lay.ref))) return true;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!t.psel(i) || (reference && t.inpk(i) < 1)) continue;
    if (t.npk(i) < 0) return Unwritable(-1).say("Peak number", intp(t.npk(i)));
    Unwritable u(t.npk(i));
    for (int k = 0; k < lay.nd; ++k)
      if (u.real("Position", t.ppm(lay.perm[k], i))) return true;
    if (u.real("Volume", t.vol(i))) return true;
    if (kind == kPeakXeasy) {
      // The tags are written only where they differ from the plain value.
      if (!reference && std::fabs(t.volcon(i) - 1.0) > 0.0001 && u.real("Volume contribution", t.volcon(i)))
        return true;
      if (u.real("Quality", t.qf(i)) || u.real("Support", t.suppik(i))) return true;
    }
    if (kind == kPeakNmrview && i <= t.nvpeaks) {
      const nvrec& r = t.nvpeak(i);
      for (int c = 0; c < 4; ++c)
        if (u.real("Width", r.width[c]) || u.real("Bound", r.bounds[c])) return true;
      if (r.volisvol ? u.real("Intensity", r.intensity) : u.real("Volume", r.volume)) return true;
    }
  }
  return false;
}

}  // namespace

bool putpik(std::ostream& out, int kind, const std::string& format, bool reference, bool names,
            int& peaks, int& assigned, int& unnumbered) {
  const Telvadata& t = telvadata;
  peaks = assigned = unnumbered = 0;
  Layout lay;
  if (!choose_layout(format, lay) || unwritable(kind, lay, reference)) return false;
  if (kind == kPeakXeasy) xeasy_header(out, lay);
  else if (kind == kPeakNmrview) nmrview_header(out, lay);
  PeakWriter w(out, kind, lay, reference, names);
  w.write(0);
  for (int i = 1; i <= t.npeaks; ++i) {
    bool head = t.inpk(i) >= 1;
    if (!t.psel(i) || (reference && !head)) continue;
    w.write(i);
  }
  peaks = w.counts().peaks, assigned = w.counts().assigned, unnumbered = w.counts().unnumbered;
  return true;
}

namespace peakwrite {

WriteSummary write_peaks(std::ostream& out, const WriteCtx& c) {
  int kind = c.action == "xpk" ? kPeakNmrview : c.action == "sparky" ? kPeakSparky : kPeakXeasy;
  int p = 0, a = 0, u = 0;
  if (!putpik(out, kind, getpar("format"), option("reference"), option("names"), p, a, u) || haverr())
    return {};
  // The XEASY and NMRView lists of no peak keep their header and read back
  // as an empty list; a SPARKY list of no peak would be an empty file.
  if (p == 0 && kind == kPeakSparky) {
    nothingtowrite("peaks", telvadata.npeaks > 0);
    return {};
  }
  std::string file = c.file;
  return [=] {
    putlin(2, "Peak list " + strq(file) + " written, " + plural(p, "peak") + ", " + plural(a, "assignment") + ".");
    if (u > 0)
      wrnmsg("Atoms of " + plural(u, "assignment") + " not found in chemical shift list, written as 0; option " +
             strq("names") + " keeps them.");
  };
}

}  // namespace peakwrite
