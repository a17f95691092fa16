// Distance-restraint files: reader and writer of the own line format of
// upper and lower limits, and the XPLOR form of the writer.
#include "files/distrestr.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/passedover.h"
#include "model/quantities.h"
#include "model/restrgroups.h"
#include "model/skipnote.h"
#include "model/telvadata.h"

namespace {

using textio::addcol;
using textio::fmta;
using textio::fmtex;
using textio::fmtf;
using textio::fmtfx;
using textio::fmti;
using textio::fmtiw;

constexpr int kWords = 16;

bool numeric_start(const std::string& w) {
  return !w.empty() && std::string("-+0123456789").find(w[0]) != std::string::npos;
}

void cannot_read(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

// The comment tags survive comment removal with "@" in place of "#".
void protect_tags(std::string& line) {
  for (const char* tag : {"#peak", "#ASS", "#SUP", "#QF", "#CAP"}) {
    size_t p = line.find(tag);
    if (p != std::string::npos) line[p] = '@';
  }
}

// Bound word 7 of a line: absent (or a tag) and 0 both mark a further
// assignment of the restraint before it.
bool continuation_line(const std::vector<std::string>& w) {
  if (w.size() < 7 || w[6].empty() || w[6][0] == '@') return true;
  double v = 0.0;
  return textio::readreal(w[6], v) && v == 0.0;
}

// Reads bound, weight and tagged values of line words `w` into record n;
// false on an error (messages given except the final line report).
// `off` is the number of words in front of the line's own (2 for a line
// that starts with its second atom), so that a fault names the line's field.
bool line_values(const std::vector<std::string>& w, int n, bool first, int off) {
  Telvadata& t = telvadata;
  int nw = int(w.size());
  auto place = [&](int k) { return "field " + std::to_string(k - off); };
  // A tag as the line wrote it (the reader marks tags with "@").
  auto written = [](std::string x) {
    if (!x.empty() && x[0] == '@') x[0] = '#';
    return x;
  };
  t.dco(n) = 0.0;
  if (nw >= 7 && w[6][0] != '@') {
    if (!textio::readreal(w[6], t.dco(n)))
      return textcheck::badfield("the distance bound", place(7), written(w[6]), "a finite number"), false;
    if (t.dco(n) < 0.0) {
      errmsg("Negative distance bound.");
      return false;
    }
    if (t.dco(n) > 0.0 && !quantity::check(quantity::kBound, t.dco(n))) return false;
  }
  if (t.dco(n) == 0.0 && first) {
    errmsg("Illegal ambiguous distance restraint.");
    return false;
  }
  if (nw >= 8 && nw % 2 == 0 && w[7][0] != '<' && w[7][0] != '>') {
    // A tag run together with its value leaves an even count of words, so
    // that the first tag stands where a weight would: that tag is the fault.
    for (int k = 8; w[7][0] == '@' && k <= nw; ++k) {
      const std::string& x = w[size_t(k - 1)];
      for (const char* tag : {"@peak", "@SUP", "@QF", "@CAP"})
        if (x.size() > std::string(tag).size() && x.compare(0, std::string(tag).size(), tag) == 0)
          return textcheck::badfield("the tag #" + std::string(tag + 1), place(k), written(x),
                                     "a blank between the tag and its value"),
                 false;
    }
    if (!textio::readreal(w[7], t.weidco(n)))
      return textcheck::badfield("the weight", place(8), written(w[7]),
                                 w[7][0] == '@' ? "a finite number or one of the tags #peak, #SUP, #QF and #CAP "
                                                  "with a blank before its value"
                                                : "a finite number"),
             false;
    if (!quantity::check(quantity::kWeight, t.weidco(n))) return false;
  }
  // A tag run together with its value ("#SUP100.00") does not read.
  for (int k = 7; k <= nw; ++k) {
    const std::string& x = w[size_t(k - 1)];
    for (const char* tag : {"@peak", "@SUP", "@QF", "@CAP"})
      if (x.size() > std::string(tag).size() && x.compare(0, std::string(tag).size(), tag) == 0)
        return textcheck::badfield("the tag #" + std::string(tag + 1), place(k), "#" + x.substr(1),
                                   "a blank between the tag and its value"),
               false;
  }
  for (int k = 7; k <= nw - 1; ++k) {
    const std::string& tag = w[size_t(k - 1)];
    const std::string& val = w[size_t(k)];
    // A value that does not read is named here; one out of range has its
    // own message from the range check.
    bool ok = true, read = true;
    if (tag == "@peak")
      ok = read = textio::readint(val, t.idcpk(n));
    else if (tag == "@SUP")
      ok = (read = textio::readreal(val, t.supdco(n))) && quantity::check(quantity::kSupport, t.supdco(n));
    else if (tag == "@QF")
      ok = (read = textio::readreal(val, t.qfdco(n))) && quantity::check(quantity::kQuality, t.qfdco(n));
    else if (tag == "@CAP")
      ok = (read = textio::readreal(val, t.dcocap(n))) && quantity::check(quantity::kCap, t.dcocap(n));
    if (!read)
      textcheck::badfield("the value of #" + tag.substr(1), place(k + 1), written(val),
                          tag == "@peak" ? "a whole number" : "a finite number");
    if (!ok) return false;
  }
  return true;
}

// A restraint last seen with a cap below 1e10 (0: none): the search for a
// capped restraint among those held starts there.
int capseen = 0;

// True when one of restraints 1..n has a cap below 1e10. Where the flag was
// set, the one last seen capped usually still is, and the set is not walked.
bool oldcap(int n) {
  const Telvadata& t = telvadata;
  if (capseen >= 1 && capseen <= n && t.dcocap(capseen) < 1e10) return true;
  for (int i = 1; i <= n; ++i)
    if (t.dcocap(i) < 1e10) {
      capseen = i;
      return true;
    }
  return false;
}

}  // namespace

void getdco(std::istream& in, int mode) {
  const passedover::ReadScope indexed;
  Telvadata& t = telvadata;
  const int base = t.ndco;
  int nacc = 0, lnum = 0, res1 = 0;
  std::string rnam1;  // blank: no full line yet
  std::string line, raw;  // the line as read: its tags are shown as written
  auto fail = [&]() {
    std::string shown = line;
    for (size_t i = 0; i < shown.size() && i < raw.size(); ++i)
      if (shown[i] == '@' && raw[i] == '#') shown[i] = '#';
    cannot_read(lnum, shown);
    if (base > 0 && t.dco.extent() >= base)
      cutdco(base);
    else
      alodco(base, 0);
  };
  // The restraint a head line opens. In warning and skip mode a line whose
  // atoms are missing is left out of it; where that is the head line, the
  // first further assignment with atoms takes its values and becomes the
  // head. Left-out lines are counted where the restraint keeps others, a
  // restraint left with none as dropped.
  struct Head {
    std::vector<std::string> w;
    int off = 0, lnum = 0;
    std::string line, raw;
  } head;
  bool promoting = false;  // the head line was left out
  bool kept = false;       // the restraint holds a line
  std::vector<int> left;   // its lines left out
  auto close = [&]() {
    if (!left.empty() && kept)
      for (int l : left) skipnote::add("alternative", " without atoms left out", std::to_string(l));
    else if (!left.empty()) {
      skipnote::add("restraint", " without atoms dropped", std::to_string(left.front()));
      if (mode == 1)
        wrnmsg("Restraint of line " + intp(left.front()) +
               " dropped: none of its assignments has its atoms in the molecule.");
    }
    left.clear();
    promoting = kept = false;
  };
  while (textio::getline(in, line, 200)) {
    ++lnum;
    raw = line;
    protect_tags(line);
    textio::uncomment(line);
    // Sixteen words: the six atom words, bound, weight and the four comment
    // items that the writer gives a head line.
    std::vector<std::string> w = textio::split(line, kWords);
    if (w.empty()) continue;
    if (textio::stars(w[0]))
      return textcheck::badfield("the first residue number", "field 1", w[0], "a whole number"), fail();
    int off = 0;
    if (!numeric_start(w[0])) {
      w.insert(w.begin(), 2, std::string());
      off = 2;
      if (w.size() > size_t(kWords)) w.resize(size_t(kWords));
    } else {
      if (!textio::readint(w[0], res1))
        return textcheck::badfield("the first residue number", "field 1", w[0], "a whole number"), fail();
      if (w.size() < 2)
        return textcheck::badfield("the first residue name", "field 2", "", "a residue name"), fail();
      rnam1 = textio::cut(w[1], 5);
    }
    if (w.size() == 2) continue;
    if (textio::rtrim(rnam1).empty())
      return textcheck::badfield("the residue of the first atom", "fields 1 and 2", "",
                                 "a line that starts a restraint with its residue number and name"),
             fail();
    if (w.size() < 6) {
      static const char* const names[] = {"the second residue number", "the second residue name",
                                          "the second atom name"};
      textcheck::badfield(names[w.size() - 3], "field " + std::to_string(int(w.size()) + 1 - off), "",
                          w.size() == 3 ? "a whole number" : "a name");
      return fail();
    }
    std::string anam1 = textio::cut(w[2], 5), rnam2 = textio::cut(w[4], 5);
    std::string anam2 = textio::cut(w[5], 5);
    int res2 = 0;
    if (!textio::readint(w[3], res2))
      return textcheck::badfield("the second residue number", "field " + std::to_string(4 - off), w[3],
                                 "a whole number"),
             fail();
    bool cont = continuation_line(w);
    if (!cont) close();
    int n = base + nacc + 1;
    // One record at a time: the storage grows geometrically behind it, so
    // that the records held are not moved on every read.
    alodco(n, 0);
    inidco(n);
    int atoms[2] = {0, 0};
    const int rnum[2] = {res1, res2};
    const std::string rname[2] = {rnam1, rnam2}, aname[2] = {anam1, anam2};
    bool found = true;
    for (int k = 0; k < 2 && found; ++k) {
      // A number the read of the molecule passed over a residue at (a
      // linker may hold it) is named with the reason; a number the molecule
      // lacks where the read left out a chain of the file, with that chain.
      if (passedover::lacks(rnum[k], rname[k], mode)) {
        if (mode == 0) return fail();
        found = false;
        break;
      }
      int r = iresid(rnum[k], rname[k], mode);
      if (haverr()) return fail();
      if (r > 0) atoms[k] = iatom(aname[k], r, mode);
      if (haverr()) return fail();
      found = atoms[k] > 0;
    }
    if (!found) {
      left.push_back(lnum);
      if (!cont) {
        promoting = true;
        head = {w, off, lnum, line, raw};
      }
      continue;
    }
    ++nacc;
    sorta(atoms[0], atoms[1]);
    t.idcoa(1, n) = atoms[0], t.idcoa(2, n) = atoms[1];
    if (!line_values(w, n, nacc == 1 && !(cont && promoting), off)) return fail();
    if (cont && promoting) {
      // The values of the head line left out, read where they stand.
      std::swap(lnum, head.lnum), std::swap(line, head.line), std::swap(raw, head.raw);
      if (!line_values(head.w, n, true, head.off)) return fail();
      std::swap(lnum, head.lnum), std::swap(line, head.line), std::swap(raw, head.raw);
    }
    promoting = false;
    kept = true;
  }
  close();
  t.ndco = base + nacc;
  // The records are exactly the set; spare storage is kept for the next read.
  if (!t.dco.allocated() || t.dco.extent() != t.ndco) alodco(t.ndco, 0);
  // The new restraints start a group of their own: their pointers, and the
  // peak number and quality their head lines give their other lines, are
  // worked out behind the set held, which stays as it is.
  dcopoi(base + 1);
  for (int i = base + 1; i <= t.ndco; ++i)
    for (int j = i + 1; j < i + t.indco(i); ++j) t.idcpk(j) = t.idcpk(i), t.qfdco(j) = t.qfdco(i);
  bool capped = false;
  for (int i = base + 1; i <= t.ndco && !capped; ++i)
    if (t.dcocap(i) < 1e10) capped = true, capseen = i;
  t.indcap = capped || (t.indcap && oldcap(base)) ? 1 : 0;
}

namespace {

struct DcoWriter {
  std::ostream& out;
  bool xplor, nocomments;
  int width1;          // columns of the first residue number
  int lasthead = 0;    // group head of the last head line written
  int skipping = 0;    // group head of a restraint left out
  int supcol = 0;      // column of "#SUP" in that line's comment, 0 when none

  // The own format is read word by word: a number wider than its columns is
  // written whole, and a blank keeps it apart from the name before it.
  std::string atoms(int a, int b) const {
    const Telvadata& t = telvadata;
    int ra = t.iar(a), rb = t.iar(b);
    if (xplor)
      return "(resid" + fmti(t.ir(ra), 5) + " and name " + fmta(t.anamo(a), 5) + ") (resid" +
             fmti(t.ir(rb), 5) + " and name " + fmta(t.anamo(b), 5) + ")";
    std::string l = fmtiw(t.ir(ra), width1) + " " + fmta(t.rnam(ra), 5) + fmta(t.anamo(a), 5);
    addcol(l, fmtiw(t.ir(rb), 4));
    return l + " " + fmta(t.rnam(rb), 5) + fmta(t.anamo(b), 5);
  }

  // "#SUP" and the other items: keyword padded to 4 columns, value in 6.
  static void item(std::string& c, const char* key, double v) {
    size_t last = c.find_last_not_of(' ');
    size_t at = last == std::string::npos ? 1 : last + 2;
    std::string s = fmta(key, 4);
    addcol(s, fmtfx(v, 6, 2));
    c.replace(at, s.size(), s);
  }

  static std::string squeezed_from(const std::string& c, size_t from) {
    std::string tail = c.substr(from);
    squeze(tail);
    return textio::rtrim(c.substr(0, from) + tail);
  }

  // The bound and the comment text after the atoms, apart from each other.
  void line(const std::string& atoms, double bound, const std::string& text) {
    std::string l = atoms;
    addcol(l, fmtfx(bound, 7, 2));
    if (!text.empty()) addcol(l, text);
    out << l << '\n';
  }

  // X-PLOR tables keep their columns: a residue number or value that would
  // fill its field and run into the text before it is refused.
  static bool xplor_residues(int a, int b) {
    const Telvadata& t = telvadata;
    for (int x : {a, b}) {
      int n = t.ir(t.iar(x));
      if (n < -999 || n > 9999) {
        errmsg("Residue number " + intp(n) + " does not fit the columns of an X-PLOR file.");
        return false;
      }
    }
    return true;
  }

  // The three numbers of an assign line: false, said, unless each keeps a
  // blank before it and the line reads back as the same kind of limit (an
  // upper limit of 900 or more, or a lower one of 0.001 or less, reads as
  // none).
  // The restraint's atoms are named only in a message: each name takes a
  // print-argument slot that only a printed message frees.
  static bool xplor_numbers(double bound, bool up, const double (&x)[3], int a, int b) {
    double back[3];
    for (int k = 0; k < 3; ++k) {
      std::string f = fmtf(x[k], 8, 2);
      if (f[0] != ' ' || !textio::readreal(f, back[k])) {
        leftout("Distance bound " + strp(fmtfx(bound, 0, 2)) + " of " + pair_of(a, b) +
                " does not fit the columns of an X-PLOR file");
        return false;
      }
    }
    double limit = up ? back[0] + back[2] : back[0] - back[1];
    if (up ? !(limit > 0.0 && limit < 900.0) : !(limit > double(0.001f))) {
      leftout(std::string(up ? "Upper" : "Lower") + " limit " + strp(fmtfx(bound, 0, 3)) + " of " + pair_of(a, b) +
              " would read back from an X-PLOR file as no limit");
      return false;
    }
    return true;
  }

  // A bound that a form cannot hold leaves its restraint out of the file,
  // said; the other restraints are written.
  static void leftout(const std::string& why) { wrnmsg(why + ": restraint left out."); }

  static std::string pair_of(int a, int b) {
    return "the restraint " + strp(textio::rtrim(adesc(a)) + " - " + textio::rtrim(adesc(b)));
  }

  bool head(int h, int a, int b) {
    const Telvadata& t = telvadata;
    double bound = std::fabs(t.dco(h));
    lasthead = h;
    supcol = 0;
    if (xplor) {
      bool up = t.dco(h) >= 0.0;
      // A lower limit's d+ reaches up to 990 A (no upper limit); from 990 A
      // on it is 0, never negative, which the reader would refuse.
      const double x[3] = {bound, up ? bound : 0.0, up ? 0.0 : std::max(0.0, 990.0 - bound)};
      if (!xplor_residues(a, b)) return false;
      if (!xplor_numbers(bound, up, x, a, b)) return skipping = h, true;
      out << "assign " << atoms(a, b) << fmtf(x[0], 8, 2) << fmtf(x[1], 8, 2) << fmtf(x[2], 8, 2)
          << '\n';
      return true;
    }
    // A bound written as 0.00 would read back as a further assignment of
    // the restraint before it.
    double back = 0.0;
    if (!textio::readreal(fmtfx(bound, 7, 2), back) || back == 0.0) {
      leftout("Distance bound " + strp(fmtfx(bound, 0, 4)) + " of " + pair_of(a, b) +
              " would read back as a further assignment of the restraint before it");
      return skipping = h, true;
    }
    std::string c(200, ' ');
    if (t.weidco(h) != 1.0) c.replace(0, 10, fmtex(t.weidco(h), 10, 2));
    if (!nocomments) {
      if (t.idcpk(h) > 0) {
        std::string s = "#peak";
        addcol(s, fmtiw(t.idcpk(h), 10));
        c.replace(12, s.size(), s);
      }
      if (t.supdco(h) != 0.0) item(c, "#SUP", t.supdco(h));
      if (t.qfdco(h) != 1.0) item(c, "#QF", t.qfdco(h));
      if (t.dcocap(h) < 1e10) item(c, "#CAP", t.dcocap(h));
    }
    std::string text = squeezed_from(c, 12);
    size_t p = text.find("#SUP");
    if (p != std::string::npos) supcol = int(p) + 1;
    line(atoms(a, b), bound, text);
    return true;
  }

  bool continuation(int i, int a, int b) {
    const Telvadata& t = telvadata;
    if (xplor) {
      if (!xplor_residues(a, b)) return false;
      out << "    or " << atoms(a, b) << '\n';
      return true;
    }
    std::string c(200, ' ');
    if (t.weidco(i) != 1.0) c.replace(0, 10, fmtex(t.weidco(i), 10, 2));
    std::string text = textio::rtrim(c);
    if (!nocomments && t.supdco(i) != 0.0) {
      int p = std::max(supcol, int(text.size()) + 2);
      std::string s = fmta("#SUP", 4);
      addcol(s, fmtfx(t.supdco(i), 6, 2));
      c.replace(size_t(p - 1), s.size(), s);
      text = squeezed_from(c, size_t(p - 1));
    }
    line(atoms(a, b), 0.0, text);
    return true;
  }
};

}  // namespace

void putdco(std::ostream& out, bool upper, int order, bool sorted, bool swapped, bool xplor,
            bool nocomments, int& nrestraints, int& nlines) {
  const Telvadata& t = telvadata;
  nrestraints = nlines = 0;
  auto headof = [&](int i) { return t.indco(i) >= 1 ? i : i + t.indco(i); };
  // Runs of taken lines of one group, each written as a unit.
  std::vector<std::pair<int, int>> runs;
  for (int i = 1; i <= t.ndco; ++i) {
    int h = headof(i);
    if (!t.dcosel(i) || (t.dco(h) >= 0.0) != upper) continue;
    ++nlines;
    if (!runs.empty() && runs.back().second == i - 1 && headof(runs.back().first) == h)
      runs.back().second = i;
    else
      runs.emplace_back(i, i);
  }
  auto mapped = [&](int i) {
    std::pair<int, int> p(t.idcoa(1, i), t.idcoa(2, i));
    if (swapped && t.ias.allocated()) {
      if (p.first >= 1 && p.first <= t.na) p.first = t.ias(p.first);
      if (p.second >= 1 && p.second <= t.na) p.second = t.ias(p.second);
    }
    if (order) sorta(p.first, p.second);
    return p;
  };
  if (sorted) {
    std::vector<std::pair<int, int>> key(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
      std::pair<int, int> best(0, 0);
      for (int i = runs[r].first; i <= runs[r].second; ++i) {
        std::pair<int, int> p = mapped(i);
        if (p.first > p.second) std::swap(p.first, p.second);
        if (i == runs[r].first || p < best) best = p;
      }
      key[r] = best;
    }
    std::vector<size_t> idx(runs.size());
    for (size_t r = 0; r < idx.size(); ++r) idx[r] = r;
    std::stable_sort(idx.begin(), idx.end(), [&](size_t x, size_t y) { return key[x] < key[y]; });
    std::vector<std::pair<int, int>> s;
    for (size_t r : idx) s.push_back(runs[r]);
    runs.swap(s);
  }
  // Three columns while every residue number fits them, else four, or as
  // many as the widest number takes.
  int width1 = 3;
  for (int r = 1; r <= t.nr; ++r)
    width1 = std::max(width1, t.ir(r) >= -99 && t.ir(r) <= 999 ? 3 : std::max(4, int(std::to_string(t.ir(r)).size())));
  DcoWriter w{out, xplor, nocomments, width1};
  for (const auto& run : runs)
    for (int i = run.first; i <= run.second; ++i) {
      std::pair<int, int> p = mapped(i);
      int h = headof(i);
      // A restraint is counted by its head line, also one written for a
      // line whose own head is not selected.
      bool ok = true;
      if (w.skipping == h && w.lasthead == h) {
        --nlines;  // a line of a restraint left out
        continue;
      }
      if (i == h || w.lasthead != h) {
        ok = w.head(h, p.first, p.second);
        if (w.skipping == h) --nlines;
        else ++nrestraints;
      } else {
        ok = w.continuation(i, p.first, p.second);
      }
      if (!ok) return;
    }
}
