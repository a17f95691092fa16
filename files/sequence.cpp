// Sequence file reader and writer, and the sequence of structure files.
#include "files/sequence.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "files/coords.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/molecule.h"
#include "model/telvadata.h"

using textio::cut;
using textio::rtrim;

namespace {

constexpr int kAllWords = 1 << 30;
constexpr int kMargin = 500;

void line_error(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

// Appends a residue to the sequence arrays, which grow with a margin.
void add_residue(const std::string& name, int num, bool cis, const std::string* rid) {
  Telvadata& t = telvadata;
  int n = ++t.nr;
  t.ir.grow(n, kMargin);
  t.rnam.grow(n, kMargin);
  t.cis.grow(n, kMargin);
  t.ir(n) = num;
  t.rnam(n) = name;
  t.cis(n) = cis;
  if (rid) {
    t.rid.grow(n, kMargin);
    t.rid(n) = *rid;
  }
}

void exact_size() {
  Telvadata& t = telvadata;
  t.ir.grow(t.nr, 0);
  t.rnam.grow(t.nr, 0);
  t.cis.grow(t.nr, 0);
}

// After a failure: no sequence, and no molecule (the last one's, or the
// one built before a failing link line).
void clear_sequence() {
  Telvadata& t = telvadata;
  nomolecule();
  t.ir.release();
  t.rnam.release();
  t.cis.release();
  t.rid.release();
}

// Residue whose number is `num`, 0 when none.
int residue_of(int num) {
  for (int i = 1; i <= telvadata.nr; ++i)
    if (telvadata.ir(i) == num) return i;
  return 0;
}

// One atom of a link line: atom name and residue number words.
int link_atom(const std::string& aword, const std::string& rword) {
  const Telvadata& t = telvadata;
  int num = 0;
  if (!textio::readint(rword, num)) return 0;
  int r = residue_of(num);
  if (!r) return 0;
  std::string name = cut(aword, 5);
  for (int a = t.ifira(r); a < t.ifira(r + 1); ++a)
    if (t.anam(a) == name) return a;
  return 0;
}

// Whether the library holds a residue type of the name (the molecule
// build looks it up the same way).
bool library_residue(const std::string& name) {
  const Telvadata& t = telvadata;
  for (int k = 1; k <= t.naa; ++k)
    if (t.aanam(k) == name && t.aatyp(k) == "RESID") return true;
  return false;
}

bool is_number_word(const std::string& w) {
  return std::string("0123456789+-").find(w[0]) != std::string::npos;
}

// The last residue while it holds the number that follows the one before
// it: a number word may still replace it, so it is checked once it is final.
struct Counted {
  int lnum = 0;  // 0: the last residue's number was given or is checked
  std::string line;
  bool past_top = false;  // the residue before it holds the largest number
  int highest = INT_MIN;  // of the residues before the last
};

// False (messages given) when the last residue's counted number lies past
// the largest number or repeats the number of a residue before it.
bool counted_number_ok(Counted& c) {
  const Telvadata& t = telvadata;
  if (c.lnum == 0) return true;
  const int lnum = c.lnum;
  c.lnum = 0;
  if (c.past_top) {
    errmsg("Residue number after " + intp(INT_MAX) + " out of range.");
    return line_error(lnum, c.line), false;
  }
  const int v = t.ir(t.nr);
  for (int i = 1; i < t.nr; ++i)
    if (t.ir(i) == v) {
      errmsg("Duplicate residue number " + intp(v) + ".");
      return line_error(lnum, c.line), false;
    }
  return true;
}

// The words of one residue line; false on a line error (messages given).
bool residue_words(const std::vector<std::string>& w, bool built, int lnum,
                   const std::string& line, Counted& counted) {
  Telvadata& t = telvadata;
  for (const std::string& word : w) {
    if (word == "link" || built) return line_error(lnum, line), false;
    if (is_number_word(word)) {
      int v = 0;
      if (t.nr == 0 || !textio::readintbn(word, v)) return line_error(lnum, line), false;
      t.ir(t.nr) = v;
      counted.lnum = 0;
      for (int i = 1; i < t.nr; ++i)
        if (t.ir(i) == v) {
          errmsg("Duplicate residue number " + intp(v) + ".");
          return line_error(lnum, line), false;
        }
      continue;
    }
    bool cis = word.size() >= 2 && word[0] == 'c' && word[1] >= 'A' && word[1] <= 'Z';
    std::string name = textio::upper(cis ? word.substr(1, 5) : cut(word, 5));
    if (!library_residue(name)) {
      errmsg("Illegal residue type " + strq(name) + ".");
      return line_error(lnum, line), false;
    }
    if (!counted_number_ok(counted)) return false;
    // Counted on from the residue before, whose number is final now; only a
    // number past every number held so far needs no look for a repeat.
    const int before = t.nr == 0 ? 0 : t.ir(t.nr);
    if (t.nr > 0) counted.highest = std::max(counted.highest, before);
    add_residue(name, before == INT_MAX ? before : before + 1, cis, nullptr);
    if (t.nr > 1 && (before == INT_MAX || before < counted.highest)) {
      counted.lnum = lnum;
      counted.line = line;
      counted.past_top = before == INT_MAX;
    }
  }
  return true;
}

}  // namespace

void getseq(std::istream& in) {
  Telvadata& t = telvadata;
  t.nr = 0;
  t.nlink = 0;
  bool built = false;
  int lnum = 0;
  Counted counted;
  std::string line;
  while (textio::getline(in, line)) {
    ++lnum;
    textio::uncomment(line);
    // Every word counts, however many residues a line holds.
    std::vector<std::string> w = textio::split(line, kAllWords);
    if (w.empty()) continue;
    if (w[0] != "link") {
      if (!residue_words(w, built, lnum, line, counted)) return clear_sequence();
      continue;
    }
    if (!counted_number_ok(counted)) return clear_sequence();
    if (w.size() != 5) return line_error(lnum, line), clear_sequence();
    if (!built) {
      built = true;
      build();
      if (haverr()) return clear_sequence();
    }
    int a1 = link_atom(w[1], w[2]);
    if (!a1) return line_error(lnum, line), clear_sequence();
    ++t.nlink;
    t.ialink.grow2(2, t.nlink, 0, 0);
    t.ialink(1, t.nlink) = a1;
    int a2 = link_atom(w[3], w[4]);
    if (!a2) return line_error(lnum, line), clear_sequence();
    t.ialink(2, t.nlink) = a2;
  }
  if (in.bad()) return line_error(lnum + 1, ""), clear_sequence();
  if (!counted_number_ok(counted)) return clear_sequence();
  exact_size();
  t.rid.grow(t.nr, 0);
  for (int i = 1; i <= t.nr; ++i) t.rid(i) = intstr(t.ir(i));
  if (!built) {
    build();
    if (haverr()) return clear_sequence();
  }
  if (t.nr == 0) {
    // An empty sequence would leave a molecule without torsion angles.
    errmsg("The sequence file holds no residues.");
    textcheck::told();
    return clear_sequence();
  }
  t.nlink0 = t.nlink;
}

namespace {

// One line of a structure file for extseq: 1 adds or skips, 0 ends the
// sequence, -1 is a line error.
struct SeqScan {
  int format;
  std::string chains;
  char first_chain = ' ';
  bool seen_hash_line = false;
  corfield::SegmentChains segments;  // chains of records of a blank chain
  std::string passed;                // chains of no capital letter, passed over

  int line(int lnum, std::string& l, bool had_hash) {
    Telvadata& t = telvadata;
    if (format == 0) {
      if (lnum > 1 && had_hash) return 0;
      std::vector<std::string> w = textio::split(l, 2);
      if (w.size() < 2 || std::string("-+0123456789").find(w[0][0]) == std::string::npos) return 1;
      int num = 0;
      if (!textio::readint(w[0], num)) return -1;
      std::string rid = std::string("A").append(intstr(num));
      add_residue(cut(w[1], 5), num, false, &rid);
      return 1;
    }
    if (format == 1) {
      if (lnum <= 3) return 1;
      std::vector<std::string> w = textio::split(l, 7);
      if (w.size() < 7) return 1;
      int num = 0;
      if (!textio::readint(w[2], num)) return -1;
      if (t.nr > 0 && num == t.ir(t.nr)) return 1;
      if (t.nr > 0 && num < t.ir(t.nr)) return 0;
      std::string rid = std::string("A").append(intstr(num));
      add_residue(cut(w[3], 5), num, false, &rid);
      return 1;
    }
    if (l.compare(0, 6, "ENDMDL") == 0) return 0;
    if (l.compare(0, 5, "ATOM ") != 0) return 1;
    std::string p = l;
    p.resize(27, ' ');
    std::string name = rtrim(p.substr(17, 4));
    const char chain = segments.chain(l);
    // A segment past the 26th has no chain letter: the coordinate reader names it.
    if (chain == corfield::SegmentChains::kPastZ) return 1;
    int num = 0;
    if (!textio::readintbn(p.substr(22, 4), num)) return -1;
    if (first_chain == ' ') first_chain = chain;
    std::string sel = rtrim(chains);
    if (sel == "first") {
      if (chain != first_chain) return 0;
    } else if (sel != "*" && sel != "all" && !match(std::string(1, chain), sel)) {
      return 1;
    }
    // Residues are told apart by a capital chain letter: a chain of another
    // identifier is passed over, and named at the end.
    if (chain < 'A' || chain > 'Z') {
      if (passed.find(chain) == std::string::npos) passed += chain;
      return 1;
    }
    // A residue with an insertion code has no number of its own: the
    // coordinate reader names it.
    if (p[26] != ' ') return 1;
    std::string rid = std::string(1, chain) + intstr(num);
    if (t.nr > 0 && rid == t.rid(t.nr)) return 1;
    if (t.nr > 0 && rid == t.rid(1)) return 0;
    add_residue(name, num, false, &rid);
    return 1;
  }
};

// Raises the residue numbers of a chain where they do not all lie above the
// numbers of the chains before it, so that they would collide with or fall
// among them: by the previous residue's number cut to a multiple of 100, plus
// 100 (chains A 1-76 and B 1-76 become 1-76 and 101-176), and, should that
// not lift them clear, past the largest number before them. A chain numbered
// on from the chains before it keeps its numbers, so a file this program
// wrote reads back with the numbers it holds.
void renumber_chains() {
  Telvadata& t = telvadata;
  int top = 0;
  for (int first = 1, last; first <= t.nr; first = last + 1) {
    int low = t.ir(first);
    last = first;
    while (last < t.nr && t.rid(last + 1)[0] == t.rid(first)[0]) low = std::min(low, t.ir(++last));
    int offset = 0;
    if (first > 1 && low <= top) {
      offset = (t.ir(first - 1) / 100) * 100 + 100;
      if (low + offset <= top) offset = ((top - low) / 100) * 100 + 100;
    }
    for (int i = first; i <= last; ++i) {
      t.ir(i) += offset;
      top = i == 1 ? t.ir(i) : std::max(top, t.ir(i));
    }
  }
}

}  // namespace

void extseq(std::istream& in, int format, const std::string& chains) {
  Telvadata& t = telvadata;
  if (format < 0 || format > 3) fatmsg("Illegal file format.");
  t.nr = 0;
  t.nlink = 0;
  SeqScan scan{format, chains, ' ', false, {}, {}};
  if (format >= 2) scan.segments.scan(in);
  int lnum = 0;
  std::string line;
  while (textio::getline(in, line)) {
    ++lnum;
    bool hash = textio::uncomment(line);
    int r = scan.line(lnum, line, hash);
    if (r < 0) return line_error(lnum, line), clear_sequence();
    if (r == 0) break;
  }
  for (char c : scan.passed)
    wrnmsg("Chain " + strp(std::string(1, c)) + " of the file not read into the sequence: only chains A to Z make residues.");
  exact_size();
  t.rid.grow(t.nr, 0);
  renumber_chains();
  build();
  if (haverr()) return clear_sequence();
  t.nlink0 = t.nlink;
}

bool putseq(std::ostream& out, bool pure) {
  const Telvadata& t = telvadata;
  // Numbers keep their 5 columns; a wider one (any number the reader takes,
  // to the whole 32-bit range) is set off by a blank, since the reader
  // splits the line into words.
  for (int i = 1; i <= t.nr; ++i) {
    // A cis residue keeps its whole name so that it reads back as the same type.
    std::string line = !pure && t.cis(i) ? std::string("c").append(t.rnam(i)) : t.rnam(i);
    if (line.size() < 5) line.resize(5, ' ');
    out << textio::addcol(line, textio::fmtiw(t.ir(i), 5)) << "\n";
  }
  if (pure || t.nlink0 < 1) return true;
  out << "\n";
  for (int k = 1; k <= t.nlink0; ++k) {
    int a = t.ialink(1, k), b = t.ialink(2, k);
    std::string l = "link " + textio::fmta(t.anamo(a), 5) + " " + std::to_string(t.ir(t.iar(a))) + " " +
                    textio::fmta(t.anamo(b), 5) + " " + std::to_string(t.ir(t.iar(b)));
    squeze(l);
    out << rtrim(l) << "\n";
  }
  return true;
}
