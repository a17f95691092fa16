// Chemical-shift list reader: the three layouts, the comparison of a list
// added to a column, the move of group entries to their pseudo-atom, and the
// read command's copying of a list into the columns of the peak lists.
#include "files/shiftlist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"
#include "model/chkcsl.h"
#include "model/entrynumbers.h"
#include "model/lookup.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/telvadata.h"

namespace {

using textio::rtrim;

constexpr int kLineWidth = 200;
constexpr int kNoEntry = -999999;

bool iword(const std::string& w, int& v) { return textio::readint(w, v); }
bool rword(const std::string& w, double& v) { return textio::readreal(w, v); }
// The deviation of a shift is of the size of a tolerance (the sign other
// lists give it is kept), so that the comparisons and the written list stay
// finite and readable.
bool dword(const std::string& w, double& v) {
  return rword(w, v) && quantity::within(quantity::kTolerance, std::fabs(v));
}

// Column numbers of the NMR-STAR 2.1 tags of the current loop (0: absent).
struct StarTags {
  int label = 0, num = 0, auth = 0, seq = 0, name = 0, shift = 0, dev = 0;
};

// One entry of a shift line as read from the file.
struct Entry {
  int num = 0;        // atom number in the list
  bool hasnum = true; // false: the atom is numbered by its index
  double shift = 0.0, dev = 0.0;
  std::string name;
  int res = 0;
};

class ShiftReader {
 public:
  ShiftReader(std::istream& in, int layout, bool add, int mode, int col, bool index, const std::string& file)
      : in_(in), layout_(layout), add_(add), mode_(mode), col_(col), index_(index), file_(file) {}
  int multiple();
  int column();
  ShiftFileInfo info() const { return {star3_, found_}; }

 private:
  bool next();
  bool bad();
  // An entry whose residue or atom the molecule lacks, for a read in skip mode.
  void skipped() { skipnote::add("chemical shift", " skipped", std::to_string(lnum_)); }
  enum class Row { skip, entry, bad };
  Row star_row(Entry& e);
  Row xeasy_row(Entry& e);
  Row wrong(const std::string& name, int c, const std::vector<std::string>& w, const std::string& expected);
  Row nmrview_row(Entry& e);
  bool store(Entry& e);
  void compare(int a, const Entry& e);
  void report();
  void to_pseudo();
  void give_way();

  std::istream& in_;
  int layout_;
  bool add_;
  int mode_, col_;
  bool index_;
  std::string file_;  // named in the messages on lines that do not read
  std::string raw_, line_;
  std::string fault_;  // what was wrong with the line's row, shown with its refusal
  int lnum_ = 0;
  // NMR-STAR loop state: -1 outside a loop, else the number of tags seen.
  int ntag_ = -1;
  StarTags tags_;
  std::vector<std::pair<int, int>> resmap_;  // (author number, sequential number)
  // Comparison with the entries already in the column.
  int npairs_ = 0, nsig_ = 0;
  double sumabs_ = 0.0, sum_ = 0.0, t1_ = 0.0, t2_ = 0.0;
  // With `add`: the numbers the entries of the column hold.
  std::optional<EntryNumbers> numbers_;
  // Without `add`: the atoms numbered by their index for want of a number.
  std::vector<int> byindex_;
  // The atoms given an entry with a shift by this read: the count reported
  // is that of the entries stored, an atom named twice or a group moved to
  // its pseudo-atom counting once.
  std::vector<char> stored_;
  int count() const;
  bool star3_ = false;
  int found_ = 0;  // entries whose atom was found, stored or compared
};

// The next non-blank line without its comment; false at the end of the file.
bool ShiftReader::next() {
  while (textio::getline(in_, raw_, kLineWidth)) {
    ++lnum_;
    line_ = raw_;
    fault_.clear();
    if (!star3_ && textutil::trim(raw_).rfind("_Atom_chem_shift.", 0) == 0) star3_ = true;
    textio::uncomment(line_);
    if (!textutil::trim(line_).empty()) return true;
  }
  return false;
}

// A line that does not read: an error that ends the call, a warning, or
// nothing, by the look-up mode. True when the call ends.
bool ShiftReader::bad() {
  if (mode_ == 0 || mode_ == 1) {
    std::string where = file_.empty() ? std::string() : " of file " + strq(file_);
    std::string shown = textcheck::shown(raw_);
    // A file of another kind fails on its first line: said what it looks like.
    const std::string like = mode_ == 0 ? textcheck::looks(lnum_) : std::string();
    // A message holds 400 characters: a long line is cut so that the fault
    // after it is shown whole.
    const size_t said = fault_.size() + like.size() + file_.size();
    if ((!fault_.empty() || !like.empty()) && shown.size() + said > 330)
      shown = shown.substr(0, std::max<size_t>(330 - std::min<size_t>(330, said), 40)) + " ...";
    std::string text = "Cannot read line " + intp(lnum_) + where + ":@/" + strp(shown);
    if (!fault_.empty()) text += "@/" + strp(fault_);
    if (!like.empty()) text += "@/" + strp(like);
    if (mode_ == 0) {
      errmsg(text);
      textcheck::told();
      return true;
    }
    wrnmsg(text);
  } else {
    skipnote::add("unreadable line", " skipped", std::to_string(lnum_));
  }
  return false;
}

int ShiftReader::multiple() {
  auto& t = telvadata;
  t.ncu = 0;
  while (next()) {
    auto w = textio::split(line_, 25);
    double v, dv;
    int res;
    if (w.size() < 5 || !rword(w[1], v) || !dword(w[2], dv) || !iword(w[4], res)) {
      if (bad()) break;
      continue;
    }
    // In error mode a failed look-up has set the error flag and ends the call.
    int r = iresid(res, "*", mode_);
    if (r < 1 && mode_ == 0) break;
    int a = r < 1 ? 0 : iatom(textio::cut(w[3], 5), r, mode_);
    if (a < 1 && mode_ == 0) break;
    if (a < 1) {
      skipped();
      continue;
    }
    ++t.ncu, ++found_;
    t.iacu.grow(t.ncu, 5000), t.cu.grow(t.ncu, 5000), t.dcu.grow(t.ncu, 5000);
    t.iacu(t.ncu) = a, t.cu(t.ncu) = v, t.dcu(t.ncu) = dv;
  }
  t.iacu.grow(t.ncu, 0), t.cu.grow(t.ncu, 0), t.dcu.grow(t.ncu, 0);
  return t.ncu;
}

// A row that does not read, with what was wrong in it: the field `c`
// (1-based) of the words `w` and what it should hold.
ShiftReader::Row ShiftReader::wrong(const std::string& name, int c, const std::vector<std::string>& w,
                                    const std::string& expected) {
  std::string held = c <= int(w.size()) ? w[size_t(c - 1)] : std::string();
  fault_ = name + " (field " + std::to_string(c) + ") is " +
           (held.empty() ? std::string("missing") : "\"" + textcheck::shown(held) + "\"") + ": " + expected +
           " is expected.";
  return Row::bad;
}

ShiftReader::Row ShiftReader::xeasy_row(Entry& e) {
  auto w = textio::split(line_, 25);
  if (w.size() < 1 || !iword(w[0], e.num)) return wrong("The atom number", 1, w, "a whole number");
  if (w.size() < 2 || !rword(w[1], e.shift)) return wrong("The shift", 2, w, "a finite number");
  if (w.size() < 3 || !rword(w[2], e.dev)) return wrong("The deviation", 3, w, "a finite number");
  if (!dword(w[2], e.dev))
    return wrong("The deviation", 3, w, "a size " + quantity::describe(quantity::kTolerance));
  if (w.size() < 4) return wrong("The atom name", 4, w, "a name");
  if (w.size() < 5 || !iword(w[4], e.res)) return wrong("The residue number", 5, w, "a whole number");
  e.name = textio::cut(w[3], 5);
  return Row::entry;
}

ShiftReader::Row ShiftReader::nmrview_row(Entry& e) {
  auto w = textio::split(line_, 25);
  size_t dot = w.empty() ? std::string::npos : w[0].find('.');
  if (dot == std::string::npos || !iword(w[0].substr(0, dot), e.res))
    return wrong("The atom", 1, w, "RESIDUE.NAME, a residue number and an atom name");
  if (w.size() < 2 || !rword(w[1], e.shift)) return wrong("The shift", 2, w, "a finite number");
  e.name = textio::cut(w[0].substr(dot + 1), 5);
  e.hasnum = false;
  e.dev = 0.0;
  return Row::entry;
}

ShiftReader::Row ShiftReader::star_row(Entry& e) {
  std::string s = line_;
  lefstr(s);
  // A line of control characters only splits into no word at all.
  auto head = textio::split(s, 1);
  std::string first = head.empty() ? std::string() : head[0];
  if (first == "loop_") {
    ntag_ = 0;
    tags_ = StarTags();
    return Row::skip;
  }
  if (first == "stop_") {
    ntag_ = -1;
    return Row::skip;
  }
  // Lines outside a loop ("save_", saveframe tags) are never rows.
  if (ntag_ < 0) return Row::skip;
  StarTags& g = tags_;
  if (s[0] == '_') {
    ++ntag_;
    std::string tag = rtrim(s);
    if (tag == "_Residue_label") g.label = ntag_;
    if (tag == "_Atom_shift_assign_ID") g.num = ntag_;
    if (tag == "_Residue_author_seq_code") g.auth = ntag_;
    if (tag == "_Residue_seq_code") g.seq = ntag_;
    if (tag == "_Atom_name") g.name = ntag_;
    if (tag == "_Chem_shift_value") g.shift = ntag_;
    if (tag == "_Chem_shift_value_error") g.dev = ntag_;
    return Row::skip;
  }
  if (ntag_ == 0) return Row::skip;
  int m1 = std::min({g.dev, g.shift, g.name, g.auth + g.seq, g.num});
  int m2 = std::min({g.label, g.seq, g.auth});
  if (m1 + m2 <= 0) return Row::skip;
  auto w = textio::split(s, 25);
  auto word = [&](int c) -> const std::string& { return w[size_t(c - 1)]; };
  if (g.label && g.seq && g.auth && !g.shift) {
    // A residue loop may hold several rows on one line (5 in the files
    // written here); each row gives one pair of the map.
    if (int(w.size()) < std::max(g.seq, g.auth))
      return wrong("The residue number", int(w.size()) + 1, w, "a residue loop row of " + std::to_string(ntag_) + " fields");
    for (size_t b = 0; b + size_t(std::max(g.seq, g.auth)) <= w.size(); b += size_t(ntag_)) {
      int a, q;
      if (!iword(w[b + size_t(g.auth) - 1], a)) return wrong("The author residue number", int(b) + g.auth, w, "a whole number");
      if (!iword(w[b + size_t(g.seq) - 1], q)) return wrong("The residue number", int(b) + g.seq, w, "a whole number");
      resmap_.emplace_back(a, q);
    }
    return Row::skip;
  }
  int rescol = index_ ? g.seq : g.auth;
  bool mapped = false;
  if (rescol == 0) {
    // A residue is only known through the residue loop's map.
    if (g.seq == 0 || resmap_.empty()) {
      fault_ = "The loop has no _Residue_author_seq_code column, and no residue loop before it maps its "
               "_Residue_seq_code.";
      return Row::bad;
    }
    rescol = g.seq, mapped = true;
  }
  if (!g.shift || !g.name) {
    fault_ = "The loop has no _Chem_shift_value or no _Atom_name column.";
    return Row::bad;
  }
  int need = std::max({g.num, g.shift, g.dev, g.name, rescol});
  if (int(w.size()) < need) {
    const int c = int(w.size()) + 1;
    return wrong(c == g.shift ? "The shift" : c == g.name ? "The atom name" : c == g.dev ? "The shift error"
                 : c == rescol ? "The residue number" : c == g.num ? "The entry number" : "Field " + std::to_string(c),
                 c, w, "a row of at least " + std::to_string(need) + " fields");
  }
  e.hasnum = g.num > 0;
  if (e.hasnum && !iword(word(g.num), e.num)) return wrong("The entry number", g.num, w, "a whole number");
  if (!rword(word(g.shift), e.shift)) return wrong("The shift", g.shift, w, "a finite number");
  e.dev = 0.0;
  if (g.dev && word(g.dev) != "." && !dword(word(g.dev), e.dev))
    return wrong("The shift error", g.dev, w,
                 rword(word(g.dev), e.dev) ? "a size " + quantity::describe(quantity::kTolerance)
                                           : std::string("\".\" or a finite number"));
  e.name = textio::cut(word(g.name), 5);
  if (!iword(word(rescol), e.res)) return wrong("The residue number", rescol, w, "a whole number");
  if (mapped)
    for (auto& [auth, seq] : resmap_)
      if (seq == e.res) {
        e.res = auth;
        break;
      }
  return Row::entry;
}

void ShiftReader::compare(int a, const Entry& e) {
  const auto& t = telvadata;
  ++npairs_;
  double d = t.shift(a, col_) - e.shift;
  sumabs_ += std::fabs(d), sum_ += d;
  // Heavy atoms take the heteronuclear tolerance, protons and pseudo-atoms
  // the proton tolerance.
  double thr = std::max({t.dshift(a, col_), e.dev, t.iael(a) > 1 ? t2_ : t1_});
  if (std::fabs(d) > thr) {
    ++nsig_;
    putlin(3, "Deviation of " + realf(d, 8, 3) + " ppm in atom " + strp(adescr(a)));
  }
}

// A number the list can hold: positive (the sign marks an entry without a
// shift, and 0 is no entry number: its shift would be dropped), and for an
// entry without a shift one whose negation is not the mark of no entry.
bool storable(const Entry& e) {
  if (!e.hasnum) return true;
  return e.num >= 1 && (std::fabs(e.shift) <= 900.0 || e.num <= kLargestEntry);
}

// Looks the entry's atom up and stores it; false when the call ends.
bool ShiftReader::store(Entry& e) {
  auto& t = telvadata;
  bool none = std::fabs(e.shift) > 900.0;
  int m = none ? 2 : mode_;
  // In error mode a failed look-up has set the error flag and ends the call.
  int r = iresid(e.res, "*", m);
  int a = r < 1 ? 0 : iatom(e.name, r, m);
  if (a < 1) {
    if (!none) skipped();
    return m != 0;
  }
  ++found_;
  int num = e.hasnum ? e.num : a;
  if (none) num = -std::abs(num);
  int old = t.iprot(a, col_);
  if (old > 0 && !add_) {
    if (num < 0) return true;
    errmsg("Atom " + strp(t.anam(a)) + " of " + strp(t.rnam(r)) + " " + intp(t.ir(r)) +
           " occurs twice in the proton list.");
  }
  if (old > 0 && num > 0) compare(a, e);
  if (add_) {
    if (old > 0) return true;
    // The atom's entry without a shift gives its number up to the new one; a
    // number that another atom holds (whatever the sign) is replaced by a
    // free one.
    numbers_->release(old);
    if (numbers_->held(num)) {
      int n = numbers_->take(std::abs(num));
      if (n == 0) return false;
      num = num < 0 ? -n : n;
    } else {
      numbers_->hold(num);
    }
  }
  t.iprot(a, col_) = num, t.shift(a, col_) = e.shift, t.dshift(a, col_) = e.dev;
  if (!add_ && !e.hasnum && num != 0) byindex_.push_back(a);
  if (num > 0) stored_.resize(std::max(stored_.size(), size_t(a) + 1)), stored_[size_t(a)] = 1;
  return true;
}

void ShiftReader::report() {
  if (npairs_ == 0) return;
  putlin(3, intp(nsig_) + " significant deviations, average deviation " + realf(sumabs_ / npairs_, 0, 3) +
                " ppm.");
  putlin(3, "New proton list should be shifted by " + realf(sum_ / npairs_, 0, 3) + " ppm.");
}

// An entry numbered by its atom (a loop without numbers) whose number the file
// gave to another atom (with or without a shift) takes a free number, so that
// peaks find their atoms by the file's numbers.
void ShiftReader::give_way() {
  auto& t = telvadata;
  if (byindex_.empty()) return;
  std::vector<char> own(size_t(t.na) + 1, 0), held(size_t(t.na) + 1, 1);
  for (int a : byindex_) own[size_t(a)] = std::abs(t.iprot(a, col_)) == a;
  for (int a = 1; a <= t.na; ++a) held[size_t(a)] = !own[size_t(a)];
  EntryNumbers numbers(col_, held);
  std::vector<int> moved;
  for (int a = 1; a <= t.na; ++a) {
    if (!own[size_t(a)]) continue;
    if (numbers.held(a))
      moved.push_back(a);
    else
      numbers.hold(a);
  }
  for (int a : moved) {
    int n = numbers.take(a);
    if (n == 0) return;
    int& e = t.iprot(a, col_);
    e = e < 0 ? -n : n;
  }
}

int ShiftReader::count() const {
  const auto& t = telvadata;
  int n = 0;
  for (size_t a = 1; a < stored_.size() && int(a) <= t.na; ++a) n += stored_[a] && t.iprot(int(a), col_) > 0;
  return n;
}

// A group whose members all carry one entry is given to its pseudo-atom.
void ShiftReader::to_pseudo() {
  auto& t = telvadata;
  for (int i = 1; i <= t.na; ++i) {
    if (t.nqa(i) <= 1 || t.iprot(i, col_) > 0) continue;
    int first = t.iqa(1, i), num = t.iprot(first, col_);
    if (num == kNoEntry) continue;
    bool same = true;
    for (int k = 2; k <= t.nqa(i) && same; ++k) same = t.iprot(t.iqa(k, i), col_) == num;
    if (!same) continue;
    // One entry holds one shift: members that differ lose theirs, said.
    bool differ = false;
    for (int k = 1; k <= t.nqa(i); ++k)
      differ = differ || std::fabs(t.shift(t.iqa(k, i), col_) - t.shift(first, col_)) > 0.0005;
    std::string values;  // with a print argument each: made only to be said
    for (int k = 1; k <= t.nqa(i) && differ; ++k) {
      const int m = t.iqa(k, i);
      values += (k > 1 ? ", " : "") + textutil::trim(t.anam(m)) + " " + realf(t.shift(m, col_), 0, 3);
    }
    if (differ)
      wrnmsg("Entry " + intp(num) + " of " + strp(adescr(i)) + " holds different shifts (" + values + "): " +
             textutil::trim(t.anam(i)) + " takes " + realf(t.shift(first, col_), 0, 3) + ".");
    t.iprot(i, col_) = num, t.shift(i, col_) = t.shift(first, col_), t.dshift(i, col_) = t.dshift(first, col_);
    for (int k = 1; k <= t.nqa(i); ++k) {
      int m = t.iqa(k, i);
      if (size_t(m) < stored_.size() && stored_[size_t(m)])
        stored_.resize(std::max(stored_.size(), size_t(i) + 1)), stored_[size_t(i)] = 1;
      t.iprot(m, col_) = kNoEntry, t.shift(m, col_) = kNoShift, t.dshift(m, col_) = 0.0;
    }
  }
}

int ShiftReader::column() {
  auto& t = telvadata;
  for (int a = 1; a <= t.na; ++a) {
    if (!add_) t.iprot(a, col_) = kNoEntry, t.shift(a, col_) = kNoShift, t.dshift(a, col_) = 0.0;
  }
  if (add_) numbers_.emplace(col_, std::vector<char>());
  t1_ = std::max(t.tolppm[0], t.tolppm[1]);
  t2_ = std::max(t.tolppm[2], t.tolppm[3]);
  while (next()) {
    Entry e;
    Row row = layout_ == kShiftXeasy ? xeasy_row(e) : layout_ == kShiftStar ? star_row(e) : nmrview_row(e);
    if (row == Row::skip) continue;
    if (row == Row::entry && !storable(e)) row = Row::bad;
    if (row == Row::bad) {
      if (bad()) return count();
      continue;
    }
    if (!store(e)) return count();
  }
  report();
  give_way();
  to_pseudo();
  chkcsl(col_, wrnmsg);
  return count();
}

}  // namespace

int getpro(std::istream& in, int layout, bool add, int mode, int col, bool multiple, bool index,
           ShiftFileInfo* info, const std::string& file) {
  ShiftReader r(in, layout, add, mode, col, index, file);
  int n = multiple ? r.multiple() : r.column();
  if (info) *info = r.info();
  return n;
}

void readshifts(std::istream& in, const std::string& file, int mode, int layout) {
  auto& t = telvadata;
  if (option("reference")) t.refcsl = true;
  int c = option("append") ? t.npkl + 1 : 1;
  if (c > t.npkl) {
    // Room for the column without counting it as a peak list.
    ++t.npkl;
    alopkl();
    --t.npkl;
  }
  ShiftFileInfo info;
  int s = getpro(in, layout, option("add"), mode, c, option("multiple"), option("index"), &info, file);
  if (haverr()) return;
  // A list that gave no entry at all is most often a file of another layout
  // or one damaged: it replaces nothing.
  if (s == 0 && info.found == 0) {
    textcheck::told();
    if (info.star3)
      errmsg("No chemical shift read from " + strq(file) +
             ": NMR-STAR version 3 files are not read,@/version 2.1 files are.");
    else {
      const std::string like = textcheck::looks(0);
      errmsg("No chemical shift read from " + strq(file) + "." + (like.empty() ? "" : "@/" + strp(like)));
    }
    return;
  }
  t.cslnam(c) = file;
  for (int j = c; j <= std::max(c, t.npkl); ++j) {
    for (int a = 1; a <= t.na; ++a) {
      if (j != c) t.iprot(a, j) = t.iprot(a, c), t.shift(a, j) = t.shift(a, c), t.dshift(a, j) = t.dshift(a, c);
      if (option("reference")) {
        t.iprotr(a, j) = t.iprot(a, c), t.shiftr(a, j) = t.shift(a, c);
      } else if (c == 1 && !t.refcsl) {
        t.iprotr(a, j) = kNoEntry, t.shiftr(a, j) = kNoShift;
      }
    }
    t.cslnam(j) = t.cslnam(c);
  }
  putlin(2, "Chemical shift list " + strq(file) + " read, " + plural(s, "chemical shift") + ".");
}
