// Peak-list reader: passes over the file, header rules of the three layouts,
// XEASY, NMRView and ANSIG peak lines, the format guess and the end of a list.
#include "files/peaklist.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "files/pikfmt.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/pikpoi.h"
#include "model/skipnote.h"
#include "model/telvadata.h"

namespace {

using textio::rtrim;

constexpr int kAllWords = 1 << 30;  // a line's words are all taken, however many
constexpr int kMargin = 5000;  // growth step of the peak and NMRView records
// What a peak number must be: selections and the peak writers reach no other.
const std::string kNumberRange = "a whole number from 0 to " + std::to_string(kMaxPeakNumber);

// Thrown after the message that ends a read; `trim` tells whether the record
// capacities are cut back to the stored counts.
struct Failed {
  bool trim = true;
};

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

bool starts(const std::string& s, const char* p) { return s.compare(0, std::char_traits<char>::length(p), p) == 0; }

std::string lefted(std::string s) {
  lefstr(s);
  return rtrim(s);
}

// Integer field: blanks ignored.
bool ifield(const std::string& s, int& v) { return textio::readintbn(s, v); }
// Integer and real of the whole word: the writers give a number more
// characters than its columns where its value needs them.
bool iword(const std::string& w, int& v) { return textio::readint(w, v); }
bool rword(const std::string& w, double& v) { return textio::readreal(w, v); }

// The NMRView column map of header line 6: column numbers of the label,
// position, width and bounds columns of each dimension and of the named
// columns (0 when absent).
struct ColumnMap {
  std::vector<int> lab, pos, wid, bnd;
  int vol = 0, inten = 0, stat = 0, comment = 0, flag0 = 0;
};

class PeakReader {
 public:
  PeakReader(std::istream& in, int mode, const std::string& filter, std::string& format,
             double weight, bool integrated, bool assigned, bool intensity, bool killed)
      : in_(in), mode_(mode), format_(format), weight_(weight), integrated_(integrated),
        assigned_(assigned), intensity_(intensity), killed_(killed), l_(telvadata.npkl) {
    if (!blank(filter)) {
      size_t b = 0;
      for (;;) {
        size_t e = filter.find(',', b);
        filters_.push_back(filter.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
      }
    }
    const auto& t = telvadata;
    if (t.iprot.allocated() && l_ <= t.iprot.extent(2))
      for (int a = t.na; a >= 1; --a)
        if (t.iprot(a, l_) > 0) protnum_[t.iprot(a, l_)] = a;
  }

  void run();

 private:
  enum class Went { on, new_pass };

  void start_pass();
  void rewind();
  Went read_lines();
  bool header_line();
  void end_header();
  void dimension_count(int n, const std::string& name, const std::string& place, const std::string& held);
  void apply_format();
  void nmrview_header();
  void label_word();
  std::string iname_word() const;
  Went data_line();
  void comment_line();
  bool header_repeats() const;
  void xeasy_line(int p);
  Went nmrview_line(int p);
  void ansig_line(int p);
  int assignment(const std::string& word, bool& number, bool& unknown);
  void note_unknown(int column, int k = 0);
  void finish(int p, const double* pos, bool setpos, const std::vector<std::vector<int>>& poss);
  void guess(const int* ja);
  void no_guess() const;
  void end_list();
  void newnv(int p);
  [[noreturn]] void fail();
  bool columns_complete() const;
  std::string field(const std::vector<std::string>& f, int c);
  void nvbad(const std::vector<std::string>& f, int c, const std::string& expected);

  std::istream& in_;
  int mode_;
  std::vector<std::string> filters_;
  std::string& format_;
  double weight_;
  bool integrated_, assigned_, intensity_, killed_;
  int l_;
  std::unordered_map<int, int> protnum_;  // XEASY atom number -> first atom
  // The field of the XEASY assignment being read, and its dimension.
  std::string assigning_;
  int assigned_dim_ = 0;

  // state of a pass
  // NMRView record p belongs to peak record p: every record read gets one.
  int start_ = 0, npeaks_ = 0, laststart_ = 0;
  int ndim_ = 0, lnum_ = 0, nfilt_ = 0, hdrlen_ = 0;
  bool header_ = true, guess_ = false, nmrview_ = false, ansig_ = false, stored_ = false;
  std::string line_, fmt0_;
  ColumnMap cols_;
  std::string nvhdr_[6];  // the NMRView header's lines
  std::string iname_[4];  // the XEASY header's names of the dimensions
  int nvrep_ = 0;         // lines of a repeated NMRView header seen
};

void PeakReader::fail() {
  textcheck::cannotread(lnum_, line_);
  throw Failed{};
}

void PeakReader::start_pass() {
  auto& t = telvadata;
  // Peaks made without NMRView records get default ones, so that the records
  // of the peaks read now have the peaks' own indices.
  nvpad();
  start_ = npeaks_ = t.npeaks;
  ndim_ = lnum_ = nfilt_ = hdrlen_ = 0;
  header_ = true;
  guess_ = nmrview_ = ansig_ = stored_ = false;
  nvrep_ = 0;
  for (int k = 1; k <= 4; ++k) {
    t.tolpkl(k, l_) = 0.0;
    t.sw(k, l_).clear(), t.sf(k, l_).clear(), t.lab(k, l_).clear();
  }
  t.specnam(l_).clear();
  for (std::string& name : iname_) name.clear();
  fmt0_.clear();
  cols_ = ColumnMap();
  in_.clear();
  in_.seekg(0);
}

// Back to the first data line after a guess: the header stays as read.
void PeakReader::rewind() {
  in_.clear();
  in_.seekg(0);
  std::string skip;
  for (int i = 0; i < hdrlen_; ++i) textio::getline(in_, skip);
  lnum_ = hdrlen_;
  nfilt_ = 0;
  nvrep_ = 0;
}

void PeakReader::run() {
  for (;;) {
    start_pass();
    if (read_lines() == Went::new_pass) continue;
    if (header_) end_header();
    if (guess_) {
      if (blank(fmt0_) && !nmrview_ && !ansig_) fmt0_ = iname_word();
      if (blank(fmt0_) && ndim_ == 2) {
        // A 2D list tells nothing of its nuclei without an assigned peak:
        // read as two protons, said, with the way to read it otherwise.
        fmt0_ = "hH";
        if (!nmrview_ && !ansig_)
          wrnmsg("No peak is assigned so as to tell the columns apart: read as two protons (format=hH); "
                 "format=HN reads a proton and its nitrogen, format=HC its carbon.");
      }
      if (blank(fmt0_)) {
        no_guess();
        throw Failed{};
      }
      format_ = fmt0_;
      continue;
    }
    // A repeated header cut short by the end of the file.
    if (nvrep_ > 0) fail();
    end_list();
    return;
  }
}

// No peak line told the columns apart: the whole file is refused, with what
// the reader needs and the two ways to give it, and no line is blamed.
void PeakReader::no_guess() const {
  static const char* example[] = {"h", "hH", "hNH", "hcNH"};
  const std::string w = example[ndim_ - 1];
  errmsg("Cannot guess peak list format.@/No peak is assigned so as to tell the columns apart: the format word "
         "is needed,@/one letter per column in file order: h and H the two protons, N or C the heavy@/atom bound "
         "to H, n or c the one bound to h. Give it on the read command,@/for example format=" + w +
         ", or as a header line \"#TELVAFORMAT " + w + "\" after the line@/\"# Number of dimensions\".");
  textcheck::told();
}

PeakReader::Went PeakReader::read_lines() {
  while (textio::getline(in_, line_)) {
    ++lnum_;
    if (header_ && header_line()) continue;
    if (data_line() == Went::new_pass) return Went::new_pass;
  }
  return Went::on;
}

// The header rules in their order; false when the line ends the header.
bool PeakReader::header_line() {
  auto& t = telvadata;
  const std::string& s = line_;
  // Blank lines between the lines of an XEASY header keep it open, so that
  // a header line after one is taken, not read as a comment.
  if (blank(s) && !nmrview_ && !ansig_) return true;
  if (!s.empty() && s[0] == '#') {
    if (starts(s, "# Number of dimensions")) {
      int n;
      if (!ifield(s.size() > 22 ? s.substr(22) : std::string(), n))
        textcheck::badfield("the number of dimensions", "after column 22", s.size() > 22 ? s.substr(22) : "",
                            "a whole number from 1 to 4"),
            fail();
      dimension_count(n, "the number of dimensions", "after column 22", s.size() > 22 ? s.substr(22) : "");
      apply_format();
    } else if (s.find("ELVAFORMAT") != std::string::npos) {
      std::string word = textio::cut(lefted(s.size() > 12 ? s.substr(12) : std::string()), 5);
      word = rtrim(word);
      // A tag without a word names no layout; taking it would undo the
      // guessed format of the next pass and guess again for ever.
      if (blank(word)) {
      } else if (blank(format_)) {
        format_ = word;
      } else if (rtrim(format_) != word) {
        wrnmsg("Inconsistent format word: " + strq(word) + " format used.");
        format_ = word;
      }
      apply_format();
    } else if (starts(s, "#INAME")) {
      // "#INAME k name": kept to name the columns when no peak tells them.
      auto w = textio::split(s, 3);
      int k = 0;
      if (w.size() >= 3 && ifield(w[1], k) && k >= 1 && k <= 4) iname_[k - 1] = w[2];
    } else if (s.find("TOLERANCE") != std::string::npos) {
      auto w = textio::split(s, ndim_ + 1);
      double x;
      for (int k = 1; k <= ndim_; ++k)
        if (k >= int(w.size()) || !rword(w[k], x))
          textcheck::badfield("the tolerance of dimension " + std::to_string(k), "field " + std::to_string(k + 1),
                              k < int(w.size()) ? w[k] : std::string(), "a finite number"),
              fail();
      for (int k = 1; k <= ndim_; ++k) rword(w[k], t.tolpkl(k, l_));
    }
    return true;
  }
  if (starts(s, "ANSIG")) {
    ansig_ = true;
    return true;
  }
  if (ansig_ && lnum_ == 2) {
    int n;
    if (!ifield(s.size() > 6 ? s.substr(6, 20) : std::string(), n))
      textcheck::badfield("the number of dimensions", "columns 7-26", rtrim(lefted(s.size() > 6 ? s.substr(6, 20) : "")),
                          "a whole number from 2 to 4"),
          fail();
    // The fixed-column layout exists for 2 to 4 dimensions only.
    dimension_count(n == 1 ? 0 : n, "the number of dimensions", "columns 7-26", s.size() > 6 ? s.substr(6, 20) : "");
    apply_format();
    return true;
  }
  if (starts(s, "label")) {
    nmrview_ = true;
    nvhdr_[0] = s;
    return true;
  }
  if (nmrview_ && lnum_ >= 2 && lnum_ <= 6) {
    nvhdr_[lnum_ - 1] = s;
    nmrview_header();
    return true;
  }
  end_header();
  return false;
}

// A dimension count outside 1 to 4 is refused where it is read, before a
// tolerance line could address more than the 4 entries of a list.
void PeakReader::dimension_count(int n, const std::string& name, const std::string& place,
                                 const std::string& held) {
  if (n < 1 || n > 4) {
    textcheck::badfield(name, place, textio::rtrim(lefted(held)),
                        nmrview_ ? "one label for each of 1 to 4 dimensions"
                                 : ansig_ ? "a whole number from 2 to 4" : "a whole number from 1 to 4");
    errmsg("Illegal number of dimensions.");
    throw Failed{};
  }
  ndim_ = n;
}

void PeakReader::apply_format() {
  if (blank(format_)) return;
  auto& t = telvadata;
  int el[4] = {0, 0, 0, 0}, perm[4] = {0, 0, 0, 0};
  int n = pikfmt(format_, ndim_, ndim_, el, perm);
  for (int k = 1; k <= 4; ++k) {
    if (el[k - 1]) t.ipel(k, l_) = el[k - 1];
    if (perm[k - 1]) t.iperm(k, l_) = perm[k - 1];
  }
  if (n != ndim_) {
    // The word is at fault, not the file (pikfmt named it): say what a
    // word must hold.
    putlin(1, "A format word has one letter for each dimension of the list, such as hH, HN, hNH or hCcH; "
              "\"help read\" gives the letter rules.");
    textcheck::told();
    throw Failed{};
  }
}

// Without these columns a peak line would be read from the wrong fields; the
// missing ones are named in the refusal. Width, bounds, comment and flag
// columns are optional: lists of the older layout have no "comment" and
// "flag0" (nor the ".U" columns, which hold nothing read here).
bool PeakReader::columns_complete() const {
  std::string missing;
  auto add = [&](const std::string& name) { missing += (missing.empty() ? "" : ", ") + name; };
  for (int k = int(cols_.lab.size()) + 1; k <= ndim_; ++k) add(std::to_string(k) + ".L");
  for (int k = int(cols_.pos.size()) + 1; k <= ndim_; ++k) add(std::to_string(k) + ".P");
  for (const auto& [at, name] : {std::pair{cols_.vol, "vol"}, {cols_.inten, "int"}, {cols_.stat, "stat"}})
    if (!at) add(name);
  if (missing.empty()) return true;
  textcheck::fault("The column line (line 6) names no column " + missing +
                   ": a label (.L) and a position (.P) column of each dimension, vol, int and stat are needed.");
  return false;
}

void PeakReader::end_header() {
  if (ndim_ < 1 || ndim_ > 4) {
    // No line gave the count: the file has no header of a peak list.
    textcheck::fault("the header gives no number of dimensions: an XEASY peak list starts with \"# Number of "
                     "dimensions\" and the count, an NMRView list with \"label\", an ANSIG list with \"ANSIG\".");
    errmsg("Illegal number of dimensions.");
    throw Failed{};
  }
  // An NMRView header whose column line was a comment, or whose dimensions a
  // later comment changed, leaves no column for some of the peak fields.
  if (nmrview_ && !columns_complete()) fail();
  hdrlen_ = lnum_ - 1;
  header_ = false;
  guess_ = blank(format_);
}

void PeakReader::nmrview_header() {
  auto& t = telvadata;
  std::string s = line_;
  if (lnum_ == 2) {
    auto w = textio::split(s, 5, 20);
    dimension_count(int(w.size()), "the label line", "line 2", w.empty() ? "" : line_);
    for (int k = 1; k <= ndim_; ++k) t.lab(k, l_) = w[k - 1];
    if (!blank(format_)) apply_format();
    else label_word();
  } else if (lnum_ == 3) {
    t.specnam(l_) = lefted(textio::cut(s, 40));
  } else if (lnum_ == 4 || lnum_ == 5) {
    naked(s, "{}");
    auto w = textio::split(s, 4);
    for (int k = 1; k <= int(w.size()); ++k) (lnum_ == 4 ? t.sw : t.sf)(k, l_) = w[k - 1];
  } else {
    auto w = textio::split(s, kAllWords);
    for (int c = 1; c <= int(w.size()); ++c) {
      size_t dot = w[c - 1].find('.');
      std::string name = dot == std::string::npos ? w[c - 1] : w[c - 1].substr(dot + 1);
      std::vector<int>* kind = name == "L" ? &cols_.lab : name == "P" ? &cols_.pos
                             : name == "W" ? &cols_.wid : name == "B" ? &cols_.bnd : nullptr;
      if (kind && kind->size() < 4) kind->push_back(c);
      if (name == "vol") cols_.vol = c;
      if (name == "int") cols_.inten = c;
      if (name == "stat") cols_.stat = c;
      if (name == "comment") cols_.comment = c;
      if (name == "flag0") cols_.flag0 = c;
    }
    if (!columns_complete()) fail();
  }
}

// The format word from the dimension labels, used when no line allows a guess.
void PeakReader::label_word() {
  const auto& t = telvadata;
  std::vector<std::string> lab;
  for (int k = 1; k <= ndim_; ++k) lab.push_back(rtrim(t.lab(k, l_)));
  fmt0_ = labfmt(lab);
}

// The format word from the names of the "#INAME" lines, each of which must
// begin with its nucleus (H, C or N; a mass number before it passed over):
// a 2D list is a proton and its heavy atom or two protons; a larger one
// takes its word as NMRView labels do (H N h, HN N HA). Empty when a
// dimension has no such name or the names make no word.
std::string PeakReader::iname_word() const {
  std::vector<std::string> names;
  std::string letters;
  for (int k = 1; k <= ndim_; ++k) {
    const std::string& name = iname_[k - 1];
    const size_t a = name.find_first_not_of("0123456789");
    const char c = a == std::string::npos ? ' ' : char(std::toupper((unsigned char)name[a]));
    if (std::string("HCN").find(c) == std::string::npos) return "";
    names.push_back(name);
    letters += c;
  }
  if (ndim_ == 2) {
    if (letters == "HH") return "hH";
    return std::string("HN NH HC CH").find(letters) != std::string::npos ? letters : "";
  }
  const std::string w = labfmt(names);
  int el[4], perm[4];
  if (pikfmt(w, ndim_, ndim_, el, perm, false) != ndim_) return "";
  for (int k = 0; k < ndim_; ++k)
    if (char(std::toupper((unsigned char)w[size_t(k)])) != letters[size_t(k)]) return "";
  return w;
}

PeakReader::Went PeakReader::data_line() {
  // An NMRView header repeated whole among the peaks (a list written with
  // append) is passed over; one cut short or changed refuses the file.
  if (nmrview_ && (nvrep_ > 0 || line_ == nvhdr_[0])) {
    if (line_ != nvhdr_[size_t(nvrep_)]) fail();
    nvrep_ = (nvrep_ + 1) % 6;
    return Went::on;
  }
  if (blank(line_)) return Went::on;
  size_t b = line_.find_first_not_of(" \t");
  if (!ansig_ && b != std::string::npos && line_[b] == '#') {
    // A header line among the peaks that would change the list read before
    // it refuses the file; one that says what the header said (the header
    // of a list written with append) is passed over.
    if (!nmrview_ && !header_repeats()) fail();
    comment_line();
    return Went::on;
  }
  int p = npeaks_ + 1;
  alopik(p, kMargin);
  inipik(p);
  newnv(p);
  if (nmrview_) return nmrview_line(p);
  if (ansig_) ansig_line(p);
  else xeasy_line(p);
  return Went::on;
}

void PeakReader::newnv(int p) {
  alonvpik(p, kMargin);
  ininv(p);
}

// A comment right after a stored peak may withdraw it (all the records its
// line made) by the filter patterns.
// True unless the line is a header line that differs from the header read:
// another dimension count, other tolerances, another format word.
bool PeakReader::header_repeats() const {
  const auto& t = telvadata;
  const std::string& s = line_;
  if (starts(s, "# Number of dimensions")) {
    int n;
    return ifield(s.size() > 22 ? s.substr(22) : std::string(), n) && n == ndim_;
  }
  if (starts(s, "#TOLERANCE")) {
    auto w = textio::split(s, ndim_ + 1);
    if (int(w.size()) < ndim_ + 1) return false;
    for (int k = 1; k <= ndim_; ++k) {
      double v;
      if (!rword(w[k], v) || v != t.tolpkl(k, l_)) return false;
    }
    return true;
  }
  // The layout word as the header takes it, wherever it stands: a word the
  // header did not give would change how the peaks before it were read.
  if (s.find("ELVAFORMAT") != std::string::npos) {
    std::string word = rtrim(textio::cut(lefted(s.size() > 12 ? s.substr(12) : std::string()), 5));
    return blank(word) || (!blank(format_) && rtrim(format_) == word);
  }
  return true;
}

void PeakReader::comment_line() {
  if (!stored_) return;
  stored_ = false;
  if (filters_.empty()) return;
  std::string s = line_;
  s[s.find('#')] = ' ';
  if (blank(s)) return;
  s = lefted(s);
  for (const auto& f : filters_)
    if (match(s, f)) {
      npeaks_ = laststart_ - 1;
      ++nfilt_;
      return;
    }
}

// One XEASY assignment word: an atom number (number true, 0 or less
// unassigned), "?" and other single characters unassigned, or NAME.RESIDUE.
int PeakReader::assignment(const std::string& word0, bool& number, bool& unknown) {
  std::string w = rtrim(word0);
  number = unknown = false;
  if (w.empty()) return 0;
  const std::string what = "the assignment of dimension " + std::to_string(assigned_dim_);
  if (w[0] == '-' || (w[0] >= '0' && w[0] <= '9')) {
    number = true;
    int m = 0;
    if (w != "-" && !iword(w, m)) textcheck::badfield(what, assigning_, w, "an atom number or NAME.RESIDUE"), fail();
    return m;
  }
  if (w.size() == 1) return 0;
  size_t dot = w.find('.');
  int num = 0;
  if (dot == std::string::npos || dot < 1 || dot + 1 >= w.size() || !iword(w.substr(dot + 1), num))
    textcheck::badfield(what, assigning_, w, "an atom number or NAME.RESIDUE"), fail();
  int r = iresid(num, "*", mode_);
  int a = r < 1 ? 0 : iatom(textio::cut(w.substr(0, dot), 5), r, mode_);
  unknown = a < 1;
  return a;
}

// A name of column `column` (name k of the column) that names no atom; a line
// read again in a later pass is noted once.
void PeakReader::note_unknown(int column, int k) {
  skipnote::add("unknown atom name", " skipped",
                std::to_string(lnum_) + " " + std::to_string(column) + " " + std::to_string(k));
}

void PeakReader::xeasy_line(int p) {
  auto& t = telvadata;
  auto w = textio::split(line_, kAllWords);
  stored_ = false;
  const int n = ndim_;
  double x;
  // A name such as HB2.12 in column 2 of a continuation line is no position.
  bool head = w.size() >= 2 && w[1].find('.') != std::string::npos && rword(w[1], x);
  double pos[4] = {0, 0, 0, 0};
  size_t first, tags;
  if (head) {
    if (int(w.size()) < 2 * n + 7) {
      // The fields of an XEASY peak line, in their order.
      const int k = int(w.size()) + 1;
      const std::string name = k <= n + 1 ? "the shift of dimension " + std::to_string(k - 1)
                             : k == n + 2 ? "the colour code"
                             : k == n + 3 ? "the spectrum type"
                             : k == n + 4 ? "the volume"
                             : k == n + 5 ? "the volume error"
                             : k == n + 6 ? "the integration method"
                             : k == n + 7 ? "the unused field"
                                          : "the assignment of dimension " + std::to_string(k - n - 7);
      textcheck::badfield(name, "field " + std::to_string(k), "",
                          "a peak line with " + std::to_string(2 * n + 7) + " fields for " +
                              std::to_string(n) + " dimensions");
      fail();
    }
    if (!iword(w[0], t.npk(p)) || t.npk(p) < 0 || t.npk(p) > kMaxPeakNumber)
      textcheck::badfield("the peak number", "field 1", w[0], kNumberRange), fail();
    for (int k = 0; k < n; ++k)
      if (!rword(w[1 + k], pos[k]))
        textcheck::badfield("the shift of dimension " + std::to_string(k + 1), "field " + std::to_string(k + 2),
                            w[1 + k], "a finite number"),
            fail();
    if (!iword(w[n + 1], t.icolor(p)))
      textcheck::badfield("the colour code", "field " + std::to_string(n + 2), w[n + 1], "a whole number"), fail();
    if (!rword(w[n + 3], t.vol(p)))
      textcheck::badfield("the volume", "field " + std::to_string(n + 4), w[n + 3], "a finite number"), fail();
    t.vol(p) *= weight_;
    t.intmod(p) = w[n + 5].substr(0, 1);
    first = n + 7, tags = 2 * n + 7;
  } else {
    if (npeaks_ > start_) coppik(npeaks_, p), copnvpik(npeaks_, p);
    t.qf(p) = t.volcon(p) = 1.0;
    first = 0, tags = n;
  }
  std::vector<std::vector<int>> ja(n, std::vector<int>(1, 0));
  bool numbers[4] = {false, false, false, false}, all_unassigned_numbers = true;
  bool unknown[4] = {false, false, false, false};
  for (int k = 0; k < n; ++k) {
    std::string word = first + k < w.size() ? w[first + k] : std::string();
    assigning_ = "field " + std::to_string(first + k + 1);
    assigned_dim_ = k + 1;
    ja[k][0] = assignment(word, numbers[k], unknown[k]);
    if (!numbers[k] || ja[k][0] > 0) all_unassigned_numbers = false;
  }
  for (size_t i = tags; i < w.size(); ++i) {
    // A tag run together with its value (or with the asterisks of a value
    // too wide for its field) would be lost without a word.
    for (const char* g : {"#QU", "#VC", "#SUP"}) {
      size_t n = std::char_traits<char>::length(g);
      if (w[i].size() > n && starts(w[i], g) && std::string("0123456789+-.*").find(w[i][n]) != std::string::npos)
        textcheck::badfield(std::string("the tag ") + g, "field " + std::to_string(i + 1), w[i],
                            "a blank between the tag and its value"),
            fail();
    }
    if (i + 1 >= w.size()) break;
    double* dst = w[i] == "#QU" ? &t.qf(p) : w[i] == "#VC" ? &t.volcon(p) : w[i] == "#SUP" ? &t.suppik(p) : nullptr;
    if (dst && !rword(w[i + 1], *dst))
      textcheck::badfield("the value of " + w[i], "field " + std::to_string(i + 2), w[i + 1], "a finite number"), fail();
  }
  if (assigned_ && all_unassigned_numbers) return;
  if (integrated_ && t.intmod(p) == "-") return;
  for (int k = 0; k < n; ++k)
    if (unknown[k]) note_unknown(k + 1);
  t.ipkl(p) = l_;
  bool missing = false;
  for (int k = 0; k < n; ++k) {
    if (!numbers[k]) continue;
    int m = ja[k][0];
    ja[k][0] = 0;
    if (m <= 0) continue;
    auto it = protnum_.find(m);
    if (it != protnum_.end()) ja[k][0] = it->second;
    else missing = true;
  }
  if (missing) wrnmsg("Assignment of peak " + intp(t.npk(p)) + " not found in chemical shift list.");
  if (guess_) {
    int a[4] = {0, 0, 0, 0};
    for (int k = 0; k < n; ++k) a[k] = ja[k][0];
    guess(a);
    return;
  }
  finish(p, pos, head, ja);
}

// Brace fields of an NMRView line joined into one field each; field 1 is the
// peak number, the column named by word c of header line 6 is field c + 1.
std::vector<std::string> nmrview_fields(const std::string& line) {
  auto w = textio::split(line, kAllWords);
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i].find('{') == std::string::npos) continue;
    for (size_t j = i + 1; w[i].find('}') == std::string::npos && j < w.size(); ++j) {
      w[i] += " " + w[j];
      w[j].clear();
    }
  }
  std::vector<std::string> f;
  for (auto& s : w)
    if (!s.empty()) f.push_back(s);
  return f;
}

std::string PeakReader::field(const std::vector<std::string>& f, int c) {
  if (c < 1 || c > int(f.size())) nvbad(f, c, "a value of the column"), fail();
  return f[c - 1];
}

// Field c of an NMRView peak line (the column named by word c - 1 of header
// line 6; field 1 is the peak number) did not read.
void PeakReader::nvbad(const std::vector<std::string>& f, int c, const std::string& expected) {
  auto w = textio::split(nvhdr_[5], kAllWords);
  std::string name = c == 1 ? "the peak number"
                   : c >= 2 && c - 1 <= int(w.size()) ? "the value of column " + w[size_t(c - 2)]
                                                      : "field " + std::to_string(c);
  textcheck::badfield(name, "field " + std::to_string(c), c >= 1 && c <= int(f.size()) ? f[size_t(c - 1)] : "",
                      expected);
}

PeakReader::Went PeakReader::nmrview_line(int p) {
  auto& t = telvadata;
  const int n = ndim_;
  auto f = nmrview_fields(line_);
  std::vector<std::vector<int>> poss(n);
  std::vector<std::pair<int, int>> unknown;  // column and name within it
  for (int k = 0; k < n; ++k) {
    for (std::string sub : textio::split(field(f, cols_.lab[k] + 1), 1 << 30)) {
      naked(sub, "{}");
      sub = lefted(sub);
      size_t dot = sub.find('.');
      int a = 0;
      if (sub != "?" && dot != std::string::npos) {
        int num;
        if (!iword(sub.substr(0, dot), num))
          nvbad(f, cols_.lab[k] + 1, "RESIDUE.NAME (a residue number and an atom name) or ?"), fail();
        // In error mode a failed look-up ends the read at once.
        int r = iresid(num, "*", mode_);
        if (r < 1 && mode_ == 0) throw Failed{false};
        if (r >= 1) {
          a = iatom(textio::cut(sub.substr(dot + 1), 5), r, mode_);
          if (a < 1 && mode_ == 0) throw Failed{false};
        }
        if (a < 1) unknown.emplace_back(k + 1, int(poss[k].size()));
      }
      poss[k].push_back(a);
    }
  }
  if (!iword(field(f, cols_.stat + 1), t.istat(p))) nvbad(f, cols_.stat + 1, "a whole number"), fail();
  if (killed_ && t.istat(p) == -1) {
    ++nfilt_;
    return Went::on;
  }
  for (const auto& [k, i] : unknown) note_unknown(k, i);
  if (!iword(f[0], t.npk(p)) || t.npk(p) < 0 || t.npk(p) > kMaxPeakNumber) nvbad(f, 1, kNumberRange), fail();
  double pos[4] = {0, 0, 0, 0};
  for (int k = 0; k < n; ++k)
    if (!rword(field(f, cols_.pos[k] + 1), pos[k])) nvbad(f, cols_.pos[k] + 1, "a finite number"), fail();
  nvrec& nv = t.nvpeak(p);
  if (!rword(field(f, cols_.inten + 1), nv.intensity)) nvbad(f, cols_.inten + 1, "a finite number"), fail();
  if (!rword(field(f, cols_.vol + 1), nv.volume)) nvbad(f, cols_.vol + 1, "a finite number"), fail();
  if (cols_.flag0 && !iword(field(f, cols_.flag0 + 1), nv.flag0)) nvbad(f, cols_.flag0 + 1, "a whole number"), fail();
  t.vol(p) = (intensity_ ? nv.intensity : nv.volume) * weight_;
  nv.volisvol = !intensity_;
  double x;
  for (int k = 0; k < n; ++k) {
    if (k < int(cols_.wid.size())) {
      if (!rword(field(f, cols_.wid[k] + 1), x)) nvbad(f, cols_.wid[k] + 1, "a finite number"), fail();
      nv.width[k] = float(x);
    }
    if (k < int(cols_.bnd.size())) {
      if (!rword(field(f, cols_.bnd[k] + 1), x)) nvbad(f, cols_.bnd[k] + 1, "a finite number"), fail();
      nv.bounds[k] = float(x);
    }
  }
  if (cols_.comment) {
    std::string c = field(f, cols_.comment + 1);
    naked(c, "{}");
    size_t e = c.find("ELVAFORMAT");
    if (guess_ && e != std::string::npos) {
      auto w = textio::split(c.substr(e + 10), 1, 20);
      // Only a word ends the guess; without one the pass would restart as it was.
      if (!w.empty() && !blank(w[0])) {
        format_ = w[0];
        return Went::new_pass;
      }
    }
    size_t tol = c.find("TOLERANCE");
    if (tol != std::string::npos) {
      auto w = textio::split(c, n + 1);
      if (int(w.size()) < n + 1) fail();
      for (int k = 1; k <= n; ++k)
        if (!rword(w[k], t.tolpkl(k, l_))) fail();
    }
  }
  t.ipkl(p) = l_;
  if (guess_) {
    int a[4] = {0, 0, 0, 0};
    for (int k = 0; k < n; ++k) a[k] = poss[k][0];
    guess(a);
    return Went::on;
  }
  finish(p, pos, true, poss);
  return Went::on;
}

void PeakReader::ansig_line(int p) {
  auto& t = telvadata;
  const int n = ndim_;
  std::string s = line_;
  const int base = (n + 1) * 13 + 54 + 12 * (n - 2);
  if (int(s.size()) < base + 12 * n) s.resize(size_t(base + 12 * n), ' ');
  double pos[4] = {0, 0, 0, 0}, inten;
  auto columns = [](int k) { return "columns " + std::to_string(13 * k + 1) + "-" + std::to_string(13 * k + 13); };
  for (int k = 0; k < n; ++k)
    if (!textio::readfixreal(s.substr(size_t(13 * k), 13), 6, pos[k]))
      textcheck::badfield("the shift of dimension " + std::to_string(k + 1), columns(k), s.substr(size_t(13 * k), 13),
                          "a finite number"),
          fail();
  if (!textio::readfixreal(s.substr(size_t(13 * n), 13), 6, inten))
    textcheck::badfield("the intensity", columns(n), s.substr(size_t(13 * n), 13), "a finite number"), fail();
  std::vector<std::vector<int>> ja(n, std::vector<int>(1, 0));
  for (int k = 0; k < n; ++k) {
    std::string res = s.substr(size_t(base + 4 * k), 4), atom = s.substr(size_t(base + 8 * n + 4 * k), 4);
    if (blank(res) || blank(atom)) continue;
    int a = iaxp("residue " + res + " and name " + atom, mode_, {}, {}, 0);
    if (a < 1 && mode_ == 0) fail();
    if (a < 1) {
      skipnote::add("peak", " with unknown atoms skipped", std::to_string(lnum_));
      return;
    }
    ja[k][0] = a;
  }
  // The peaks are numbered by their lines: a list longer than the largest
  // peak number would give peaks that no selection reaches.
  if (lnum_ - 2 > kMaxPeakNumber)
    textcheck::badfield("the peak number, the line's place in the list", "line " + std::to_string(lnum_),
                        std::to_string(lnum_ - 2), "at most " + std::to_string(kMaxPeakNumber) + " peak lines"),
        fail();
  t.npk(p) = lnum_ - 2;
  t.ipkl(p) = l_;
  t.vol(p) = inten * weight_;
  if (guess_) {
    int a[4] = {0, 0, 0, 0};
    for (int k = 0; k < n; ++k) a[k] = ja[k][0];
    guess(a);
    return;
  }
  finish(p, pos, true, ja);
}

void PeakReader::finish(int p, const double* pos, bool setpos, const std::vector<std::vector<int>>& poss) {
  auto& t = telvadata;
  const int n = ndim_;
  if (setpos)
    for (int k = 1; k <= n; ++k) t.ppm(t.iperm(k, l_), p) = pos[k - 1];
  size_t m = poss[0].size();
  for (int k = 1; k < n; ++k) m = std::min(m, poss[k].size());
  m = std::max<size_t>(m, 1);
  const bool several = std::any_of(poss.begin(), poss.end(), [](const auto& v) { return v.size() != 1; });
  if (several) {
    alopik(p + int(m) - 1, kMargin);
    alonvpik(p + int(m) - 1, kMargin);
    for (int i = 1; i < int(m); ++i) coppik(p + i - 1, p + i), copnvpik(p + i - 1, p + i);
  }
  for (int i = 0; i < int(m); ++i) {
    int rec = p + i, at[5] = {0, 0, 0, 0, 0};
    for (int k = 1; k <= n; ++k) at[t.iperm(k, l_)] = poss[k - 1][size_t(i)];
    if (n >= 1) t.ipa(1, rec) = at[1];
    if (n >= 2) t.ipa(2, rec) = at[2];
    // The heavy atoms of canonical dimensions 3 and 4 are checked, not stored.
    for (int c : {3, 4}) {
      int h = at[c == 3 ? 2 : 1];
      if (n < c || h <= 0 || iaob(h, t.ipel(c, l_)) == at[c]) continue;
      if (several)
        wrnmsg("Inconsistency for assignment possibility " + intp(i + 1) + " of peak " + intp(t.npk(rec)) + ".");
      else
        wrnmsg("Inconsistent assignment for peak " + intp(t.npk(p)) + ".");
    }
  }
  int last = p + int(m) - 1;
  if (assigned_) {
    // Every possibility is tested alike; those without both protons go.
    int keep = p - 1;
    for (int rec = p; rec <= last; ++rec)
      if (t.ipa(1, rec) >= 1 && t.ipa(2, rec) >= 1) ++keep, coppik(rec, keep), copnvpik(rec, keep);
    if (keep < p) return;
    last = keep;
  }
  laststart_ = p;
  npeaks_ = last;
  stored_ = true;
}

// The permutation of the list from the first line whose atoms allow it;
// the file is then read again from its first data line.
void PeakReader::guess(const int* ja) {
  auto& t = telvadata;
  const int n = ndim_;
  for (int k = 0; k < n; ++k) {
    if (ja[k] <= 0) return;
    for (int j = 0; j < k; ++j)
      if (ja[j] == ja[k]) return;
  }
  int pairs = 0, pp[2] = {0, 0}, qq[2] = {0, 0};
  for (int p = 0; p < n; ++p) {
    if (t.iael(ja[p]) >= 2) continue;
    for (int q = 0; q < n; ++q)
      if (ja[q] == t.iah(ja[p])) {
        if (pairs < 2) pp[pairs] = p, qq[pairs] = q;
        ++pairs;
      }
  }
  if (n == 3 && pairs != 1) return;
  if (n == 4 && (pairs != 2 || qq[0] == qq[1])) return;
  int perm[4] = {1, 2, 3, 4}, col[4] = {0, 1, 2, 3};  // col[c-1]: file column of canonical c
  if (n == 2 && t.iael(ja[0]) >= 2) perm[0] = 2, perm[1] = 1, col[0] = 1, col[1] = 0;
  if (n == 3) {
    int r = 3 - pp[0] - qq[0];
    perm[r] = 1, perm[pp[0]] = 2, perm[qq[0]] = 3;
    col[0] = r, col[1] = pp[0], col[2] = qq[0];
  }
  if (n == 4) {
    perm[pp[0]] = 1, perm[pp[1]] = 2, perm[qq[1]] = 3, perm[qq[0]] = 4;
    col[0] = pp[0], col[1] = pp[1], col[2] = qq[1], col[3] = qq[0];
  }
  for (int k = 1; k <= n; ++k) {
    t.iperm(k, l_) = perm[k - 1];
    t.ipel(k, l_) = std::max(t.iael(ja[col[k - 1]]), 1);
  }
  guess_ = false;
  rewind();
}

// The records cut back to the peaks held, in place: the storage stays for
// the next read, and the peaks held are not moved.
void trim_records() {
  auto& t = telvadata;
  if (t.npeaks > 0 && t.vol.extent() >= t.npeaks) {
    const int n = t.npeaks;
    for (auto* a : {&t.npk, &t.ipkl, &t.ipa, &t.iparef, &t.icolor, &t.inpk, &t.istat}) a->cut_records(n);
    for (auto* a : {&t.ppm, &t.vol, &t.qf, &t.suppik, &t.pupl, &t.volcon}) a->cut_records(n);
    t.intmod.cut_records(n), t.psel.cut_records(n);
  } else {
    alopik(t.npeaks, 0);
  }
  if (t.nvpeaks > 0 && t.nvpeak.extent() >= t.nvpeaks)
    t.nvpeak.cut_records(t.nvpeaks);
  else
    alonvpik(t.nvpeaks, 0);
}

void PeakReader::end_list() {
  auto& t = telvadata;
  if (nfilt_ > 0) putlin(3, intp(nfilt_) + " peaks filtered out.");
  t.npeaks = t.nvpeaks = npeaks_;
  const int n = ndim_;
  double tol[4];
  std::string sw[4], sf[4], lab[4];
  for (int k = 1; k <= n; ++k)
    tol[k - 1] = t.tolpkl(k, l_), sw[k - 1] = t.sw(k, l_), sf[k - 1] = t.sf(k, l_), lab[k - 1] = t.lab(k, l_);
  for (int k = 1; k <= n; ++k) {
    int c = t.iperm(k, l_);
    t.tolpkl(c, l_) = tol[k - 1];
    if (nmrview_) t.sw(c, l_) = sw[k - 1], t.sf(c, l_) = sf[k - 1], t.lab(c, l_) = lab[k - 1];
  }
  t.ndim(l_) = n;
  pikpoi(start_ + 1);
  for (int p = start_ + 1; p <= t.npeaks; ++p)
    if (t.intmod(p) != "-") t.iparef(1, p) = t.ipa(1, p), t.iparef(2, p) = t.ipa(2, p);
  trim_records();
}

}  // namespace

void getpik(std::istream& in, int mode, const std::string& filter, std::string& format,
            double weight, bool integrated, bool assigned, bool intensity, bool killed) {
  PeakReader r(in, mode, filter, format, weight, integrated, assigned, intensity, killed);
  try {
    r.run();
  } catch (const Failed& f) {
    if (f.trim) trim_records();
  }
}

namespace {

// What a peak-list read may change, kept so that a failed read can put the
// peaks and lists back as they were. A read that adds behind the peaks held
// changes none of them: they are cut back to their count, not copied.
struct PeakState {
  int npeaks, nvpeaks, npkl;
  bool whole = true;  // the peaks copied too
  IArr npk, ipkl, ipa, iparef, icolor, inpk, istat, ndim, iperm, ipel, iprot, iprotr;
  RArr ppm, vol, qf, suppik, pupl, volcon, tolpkl, acal, shift, dshift, shiftr;
  SArr intmod, pklnam, cslnam, specnam, sw, sf, lab;
  LArr psel, aobs;
  DArr<nvrec> nvpeak;

  template <class F>
  static void peaks(Telvadata& t, PeakState& s, F f) {
    f(t.npk, s.npk), f(t.ipkl, s.ipkl), f(t.ipa, s.ipa), f(t.iparef, s.iparef);
    f(t.icolor, s.icolor), f(t.inpk, s.inpk), f(t.istat, s.istat);
    f(t.ppm, s.ppm), f(t.vol, s.vol), f(t.qf, s.qf), f(t.suppik, s.suppik), f(t.pupl, s.pupl);
    f(t.volcon, s.volcon), f(t.intmod, s.intmod), f(t.psel, s.psel), f(t.nvpeak, s.nvpeak);
  }
  template <class F>
  static void lists(Telvadata& t, PeakState& s, F f) {
    f(t.ndim, s.ndim), f(t.iperm, s.iperm), f(t.ipel, s.ipel), f(t.iprot, s.iprot), f(t.iprotr, s.iprotr);
    f(t.tolpkl, s.tolpkl), f(t.acal, s.acal), f(t.shift, s.shift);
    f(t.dshift, s.dshift), f(t.shiftr, s.shiftr), f(t.pklnam, s.pklnam);
    f(t.cslnam, s.cslnam), f(t.specnam, s.specnam), f(t.sw, s.sw), f(t.sf, s.sf), f(t.lab, s.lab);
    f(t.aobs, s.aobs);
  }
  void save(bool append) {
    auto& t = telvadata;
    npeaks = t.npeaks, nvpeaks = t.nvpeaks, npkl = t.npkl;
    // The records of the peaks held must be exactly as many as the peaks.
    whole = !append || t.vol.extent() != npeaks || t.nvpeak.extent() != nvpeaks;
    lists(t, *this, [](auto& live, auto& kept) { kept = live; });
    if (whole) peaks(t, *this, [](auto& live, auto& kept) { kept = live; });
  }
  void restore() {
    auto& t = telvadata;
    t.npeaks = npeaks, t.nvpeaks = nvpeaks, t.npkl = npkl;
    lists(t, *this, [](auto& live, auto& kept) { live = std::move(kept); });
    if (whole)
      peaks(t, *this, [](auto& live, auto& kept) { live = std::move(kept); });
    else
      trim_records();
  }
};

}  // namespace

void readpeaks(std::istream& in, const std::string& file, int mode) {
  auto& t = telvadata;
  bool append = option("append");
  std::string filter = getpar("filter"), format = textio::cut(getpar("format"), 20);
  PeakState kept;
  kept.save(append);
  int first = 1;
  if (append) {
    first = t.npeaks + 1;
  } else {
    t.npkl = 0, t.npeaks = 0, t.nvpeaks = 0;
  }
  ++t.npkl;
  alopkl();
  getpik(in, mode, filter, format, rparam("weight"), option("integrated"), option("assigned"),
         option("intensity"), option("killed"));
  if (haverr()) {
    kept.restore();
    return;
  }
  t.pklnam(t.npkl) = file;
  for (int a = 1; a <= t.na; ++a) t.aobs(a, t.npkl) = true;
  auto counts = [&](int from, int& n, int& m) {
    n = m = 0;
    for (int p = from; p <= t.npeaks; ++p) {
      n += t.inpk(p) > 0;
      m += t.ipa(1, p) > 0 && t.ipa(2, p) > 0;
    }
  };
  int n, m;
  counts(first, n, m);
  putlin(2, "Peak list " + strq(file) + " read, " + plural(n, "peak") + ", " + plural(m, "assignment") + ".");
  // The totals walk every peak: only when they are shown.
  if (inflev() < 4) return;
  counts(1, n, m);
  putlin(4, "Total: " + plural(n, "peak") + ", " + plural(m, "assignment") + ".");
}
