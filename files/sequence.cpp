// Sequence file reader and writer, and the sequence of structure files.
#include "files/sequence.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "files/chaintags.h"
#include "files/coords.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/molecule.h"
#include "model/passedover.h"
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
  passedover::clear();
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

// A line of a PDB file (its record name in columns 1-6), which a sequence
// file never holds: no residue type of the library has such a name.
bool pdb_record(const std::string& line, const std::string& first) {
  static const char* const kRecords[] = {"HEADER", "TITLE ", "COMPND", "REMARK", "CRYST1", "MODEL ",
                                         "ATOM  ", "HETATM", "EXPDTA", "SEQRES", "AUTHOR"};
  if (line.size() < 6 || library_residue(textio::upper(cut(first, 5)))) return false;
  for (const char* r : kRecords)
    if (line.compare(0, 6, r) == 0) return true;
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

// Residues of a sequence file passed over: with look-up mode 1 or 2 a
// residue type the library lacks is named and left out; inside the sequence
// a linker (LNK) stands in its place, breaking the chain there, and takes the
// number it would have had.
struct Dropped {
  int mode = 0;
  bool last = false;    // the last residue word was passed over
  bool leading = false; // ... before any residue: its number word goes too
  bool trailing = false;  // the last residue is a linker for residues passed over
};

// The words of one residue line; false on a line error (messages given).
bool residue_words(const std::vector<std::string>& w, bool built, int lnum,
                   const std::string& line, Counted& counted, Dropped& dropped) {
  Telvadata& t = telvadata;
  for (const std::string& word : w) {
    if (word == "link" || built) return line_error(lnum, line), false;
    if (is_number_word(word)) {
      int v = 0;
      if (dropped.leading) {
        if (!textio::readintbn(word, v)) return line_error(lnum, line), false;
        dropped.leading = false;
        continue;
      }
      if (t.nr == 0 || !textio::readintbn(word, v)) {
        textcheck::fault("The word \"" + word + "\" is " +
                         (t.nr == 0 ? "a number before any residue name" : "no whole residue number") +
                         ": a sequence file holds three-letter residue names (such as ALA), each followed by its "
                         "number where the numbering jumps.");
        return line_error(lnum, line), false;
      }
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
      if (dropped.mode == 0) {
        errmsg("Illegal residue type " + strq(name) + ".");
        return line_error(lnum, line), false;
      }
      wrnmsg("Residue type " + strp(name) + " of line " + intp(lnum) +
             " not in the library, not read.");
      if (t.nr == 0) {
        dropped.leading = true;
        continue;
      }
      dropped.leading = false;
      // One linker for a run of residues passed over; none without a linker type.
      if (dropped.trailing || !library_residue("LNK")) continue;
      name = "LNK";
      cis = false;
    } else {
      dropped.leading = false;
    }
    const bool linker = name == "LNK" && !library_residue(textio::upper(cis ? word.substr(1, 5) : cut(word, 5)));
    if (!counted_number_ok(counted)) return false;
    // Counted on from the residue before, whose number is final now; only a
    // number past every number held so far needs no look for a repeat.
    const int before = t.nr == 0 ? 0 : t.ir(t.nr);
    if (t.nr > 0) counted.highest = std::max(counted.highest, before);
    add_residue(name, before == INT_MAX ? before : before + 1, cis, nullptr);
    dropped.trailing = linker;
    if (t.nr > 1 && (before == INT_MAX || before < counted.highest)) {
      counted.lnum = lnum;
      counted.line = line;
      counted.past_top = before == INT_MAX;
    }
  }
  return true;
}

// A linker that stood for residues passed over at the end of the sequence
// breaks nothing: it goes.
void drop_trailing(Dropped& d) {
  if (d.trailing && telvadata.nr > 0) --telvadata.nr;
  d.trailing = false;
}

}  // namespace

namespace {
// Segments of the file the molecule was read from by segments, and their chains.
std::vector<std::pair<std::string, char>> g_segment_chains;
}  // namespace

void getseq(std::istream& in, int mode) {
  Telvadata& t = telvadata;
  t.nr = 0;
  t.nlink = 0;
  g_segment_chains.clear();
  bool built = false;
  int lnum = 0;
  Counted counted;
  Dropped dropped;
  dropped.mode = mode;
  std::string line;
  chaintags::Tags tags;
  while (textio::getline(in, line)) {
    ++lnum;
    int linker = 0;
    if (tags.take(line, linker)) continue;
    textio::uncomment(line);
    // Every word counts, however many residues a line holds.
    std::vector<std::string> w = textio::split(line, kAllWords);
    if (w.empty()) continue;
    if (pdb_record(line, w[0])) {
      textcheck::fault("A record of a PDB file: read pdb with the option new takes the sequence from its ATOM records.");
      return line_error(lnum, line), clear_sequence();
    }
    if (w[0] != "link") {
      if (!residue_words(w, built, lnum, line, counted, dropped)) return clear_sequence();
      continue;
    }
    if (!counted_number_ok(counted)) return clear_sequence();
    if (w.size() != 5) return line_error(lnum, line), clear_sequence();
    if (!built) {
      drop_trailing(dropped);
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
  if (!built) drop_trailing(dropped);
  exact_size();
  t.rid.grow(t.nr, 0);
  // A linker is of no chain: "-" and its number.
  for (int i = 1; i <= t.nr; ++i) t.rid(i) = (t.rnam(i) == "LNK" ? "-" : "") + intstr(t.ir(i));
  // Chain tags give the residues the chains and numbers they had.
  tags.apply_chains();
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

// A residue of the first structure of a PDB file, as extseq meets it.
struct FileResidue {
  char chain = ' ';
  int num = 0;
  std::string name;
  int lnum = 0;      // line of its first record
  std::string line;  // that record
  bool het = false;  // of HETATM records
  bool keep = true;  // made a residue of the molecule
  bool has_c = false, has_n = false, has_ca = false;
  double c[3] = {0, 0, 0}, n[3] = {0, 0, 0}, ca[3] = {0, 0, 0};
  // The C and N of the models after the first, by model.
  std::map<int, std::array<double, 3>> later_c, later_n;
};

// The two cysteines of an SSBOND record of a PDB file, by chain and number.
struct Bridge {
  char chain[2] = {'A', 'A'};
  int num[2] = {0, 0};
};

// The residues of an SSBOND record (columns 16 and 18-21, 30 and 32-35); a
// blank chain counts as A, as in the atom records. False where a number
// does not read.
bool read_bridge(const std::string& line, Bridge& b) {
  std::string p = line;
  p.resize(36, ' ');
  for (int k = 0; k < 2; ++k) {
    const char c = p[size_t(15 + 14 * k)];
    b.chain[k] = c == ' ' ? 'A' : c;
    if (!textio::readintbn(p.substr(size_t(17 + 14 * k), 4), b.num[k])) return false;
  }
  return true;
}

// The name of a PDB atom record (at least 17 columns) for the C, N and CA
// atoms: a digit in column 17 is an alternate location, as no such name
// holds one: the first (1) is read, the others passed over (false).
bool backbone_name(const std::string& p, std::string& atom) {
  if (p[16] >= '2' && p[16] <= '9') return false;
  return corfield::read_name(p[16] == '1' ? p.substr(12, 4) : p.substr(12, 5), atom);
}

// One line of a structure file for extseq: 1 adds or skips, 0 ends the
// sequence, -1 is a line error.
struct SeqScan {
  int format;
  std::string chains;
  int mode = 0;
  char first_chain = ' ';
  corfield::SegmentChains segments;  // chains of records of a blank chain
  std::string passed;                // chains of no letter, passed over
  std::string file_chains;           // chains of the ATOM records, in order
  std::vector<FileResidue> res;      // PDB files: residues in file order
  int first_atom = -1;               // index in res of the first residue of ATOM records
  std::vector<Bridge> bridges;       // PDB files: the SSBOND records
  std::set<int> own_numbers;         // own-format files: the numbers read
  chaintags::Tags tags;              // own files: chains, linkers and links

  // A tag line of an own file; true when taken (a linker tag adds the
  // linker, whose atoms the file does not hold). False ends the sequence.
  int tag(const std::string& l) {
    int num = 0;
    const int k = tags.take(l, num);
    if (k != 2) return k;
    if (!own_numbers.insert(num).second) return -1;
    const std::string rid = std::string("-").append(intstr(num));
    add_residue("LNK", num, false, &rid);
    return 1;
  }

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
      // A number read before begins the next structure (a linker may be
      // numbered past the chain after it, so a lower number need not).
      if (!own_numbers.insert(num).second) return 0;
      std::string rid = std::string("A").append(intstr(num));
      add_residue(cut(w[3], 5), num, false, &rid);
      return 1;
    }
    if (l.compare(0, 6, "ENDMDL") == 0) return 0;
    Bridge b;
    if (l.compare(0, 6, "SSBOND") == 0 && read_bridge(l, b)) bridges.push_back(b);
    const bool het = l.compare(0, 6, "HETATM") == 0;
    if (l.compare(0, 5, "ATOM ") != 0 && !het) return 1;
    std::string p = l;
    p.resize(54, ' ');
    std::string name = rtrim(p.substr(17, 4));
    const char chain = segments.chain(l);
    // A segment past the 26th has no chain letter: the coordinate reader names it.
    if (chain == corfield::SegmentChains::kPastZ) return 1;
    int num = 0;
    if (!textio::readintbn(p.substr(22, 4), num)) {
      if (het) return 1;
      textcheck::badfield("the residue number", "columns 23-26", p.substr(22, 4), "a whole number");
      return -1;
    }
    if (!het && file_chains.find(chain) == std::string::npos) file_chains += chain;
    if (first_chain == ' ' && !het) first_chain = chain;
    const std::string& sel = chains;
    if (sel == "first") {
      if (!het && chain != first_chain) return 0;
      // A HETATM residue before the first ATOM record (an N-terminal MSE)
      // may open the first chain: it is held until that chain is known, so
      // that the restraint readers can name it as passed over.
      if (het && chain != first_chain && first_chain != ' ') return 1;
    } else if (!corfield::takes_chain(sel, chain, first_chain)) {
      return 1;
    }
    // Residues are told apart by a chain letter, capital or small (a digit
    // would run into the residue number of the identifier): a chain of
    // another identifier is passed over, and named at the end.
    if (!corfield::chain_letter(chain)) {
      if (!het && passed.find(chain) == std::string::npos) passed += chain;
      return 1;
    }
    // A residue with an insertion code has no number of its own: the
    // coordinate reader names it.
    if (p[26] != ' ') return 1;
    const bool same = !res.empty() && res.back().chain == chain && res.back().num == num &&
                      res.back().het == het && res.back().name == name;
    // The first residue met again: the next model, without MODEL records
    // (the first of ATOM records, where HETATM records open the chain).
    if (!same && !het && first_atom >= 0 && res[size_t(first_atom)].chain == chain &&
        res[size_t(first_atom)].num == num)
      return 0;
    if (!same) {
      FileResidue r;
      r.chain = chain, r.num = num, r.name = name, r.lnum = lnum, r.line = l, r.het = het;
      if (!het && first_atom < 0) first_atom = int(res.size());
      res.push_back(r);
    }
    // The C, N and CA atoms, for the distance across a gap in the chain.
    std::string atom;
    FileResidue& r = res.back();
    double x[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) ok = textio::readreal(p.substr(size_t(30 + 8 * k), 8), x[k]);
    if (ok && backbone_name(p, atom) && (atom == "C" || atom == "N" || atom == "CA")) {
      double* to = atom == "C" ? r.c : atom == "N" ? r.n : r.ca;
      bool& has = atom == "C" ? r.has_c : atom == "N" ? r.has_n : r.has_ca;
      if (!has) std::copy(x, x + 3, to), has = true;
    }
    return 1;
  }
};

// The C and N atoms of the residues in the models after the first, from the
// line that ended the first on: a chain may lie farther from the one before
// it in a later model, and the linkers between them must reach it there too.
// A model begins after a MODEL or ENDMDL record, or where the first residue
// comes again.
void later_models(std::istream& in, std::string line, SeqScan& scan) {
  std::map<std::pair<char, int>, size_t> at;
  for (size_t i = 0; i < scan.res.size(); ++i)
    if (!scan.res[i].het) at.emplace(std::make_pair(scan.res[i].chain, scan.res[i].num), i);
  if (at.empty()) return;
  auto head = std::find_if(scan.res.begin(), scan.res.end(), [](const FileResidue& r) { return !r.het; });
  const std::pair<char, int> front{head->chain, head->num};
  std::pair<char, int> last{0, 0};
  int model = 1;
  bool open = false;
  do {
    if (line.compare(0, 5, "MODEL") == 0 || line.compare(0, 6, "ENDMDL") == 0) open = false;
    if (line.compare(0, 5, "ATOM ") != 0) continue;
    std::string p = line;
    p.resize(54, ' ');
    const char chain = scan.segments.chain(line);
    int num = 0;
    if (chain == corfield::SegmentChains::kPastZ || !textio::readintbn(p.substr(22, 4), num) || p[26] != ' ')
      continue;
    const std::pair<char, int> key{chain, num};
    if (!open || (key == front && last != front)) ++model, open = true;
    last = key;
    auto it = at.find(key);
    std::string atom;
    if (it == at.end() || !backbone_name(p, atom) || (atom != "C" && atom != "N")) continue;
    FileResidue& r = scan.res[it->second];
    std::array<double, 3> x;
    bool ok = rtrim(p.substr(17, 4)) == r.name;
    for (int k = 0; k < 3 && ok; ++k) ok = textio::readreal(p.substr(size_t(30 + 8 * k), 8), x[size_t(k)]);
    if (ok) (atom == "C" ? r.later_c : r.later_n).emplace(model, x);
  } while (textio::getline(in, line));
}

// Library type of the residue name, the way the molecule build takes it.
bool buildable(const std::string& name) { return library_residue(cut(name, 5)); }

// One residue of a sequence taken from a PDB file, before it is numbered.
struct Slot {
  std::string name;
  int num = 0;
  char chain = ' ';  // ' ' for a linker
  int file_num = 0;  // the number in the file, which the identifier keeps
};

// Raises the residue numbers of a chain where they do not all lie above the
// numbers of the chains before it, so that they would collide with or fall
// among them: by the previous residue's number cut to a multiple of 100, plus
// 100 (chains A 1-76 and B 1-76 become 1-76 and 101-176), and, should that
// not lift them clear, past the largest number before them. A chain numbered
// on from the chains before it keeps its numbers, so a file this program
// wrote reads back with the numbers it holds. Linkers take no part; each
// raised chain is told. Numbers stay within the four digits of a PDB file:
// where the rounded raise would pass 9999 the chain is numbered on just past
// the numbers before it and its linkers; where even that passes, the read is
// refused (false, message given), so that no molecule is read that write pdb
// cannot write.
bool renumber_chains(std::vector<Slot>& s) {
  constexpr int kTop = 9999;
  std::vector<size_t> own;  // the chain residues, in order
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].chain != ' ') own.push_back(i);
  int top = 0;
  for (size_t first = 0, last; first < own.size(); first = last + 1) {
    int low = s[own[first]].num, lo = low, hi = low;
    last = first;
    while (last + 1 < own.size() && s[own[last + 1]].chain == s[own[first]].chain) {
      ++last;
      low = std::min(low, s[own[last]].num);
      hi = std::max(hi, s[own[last]].num);
    }
    lo = low;
    int offset = 0;
    if (first > 0 && low <= top) {
      offset = (s[own[first - 1]].num / 100) * 100 + 100;
      if (low + offset <= top) offset = ((top - low) / 100) * 100 + 100;
      const int linkers = int(own[first] - own[first - 1]) - 1;
      if (hi > kTop - offset) offset = top + 1 + linkers - low;
      if (hi > kTop - offset) {
        const std::string c(1, s[own[first]].chain);
        errmsg("Chain " + strp(c) + " " + intp(lo) + (hi > lo ? "-" + intp(hi) : "") +
               " cannot be numbered on past " + intp(top) +
               " within the four digits of a PDB residue number: read it on its own (chains=" + c +
               ") or number the chains apart in the file.");
        textcheck::told();
        return false;
      }
    }
    for (size_t k = first; k <= last; ++k) {
      s[own[k]].num += offset;
      top = k == 0 ? s[own[k]].num : std::max(top, s[own[k]].num);
    }
    auto span = [](int a, int b) { return a == b ? intp(a) : intp(a) + "-" + intp(b); };
    if (offset != 0)
      putlin(2, "Chain " + strp(std::string(1, s[own[first]].chain)) + " " + span(lo, hi) + " read as " +
                    span(lo + offset, hi + offset) + ".");
  }
  return true;
}

// Numbers of the linkers: the number after the residue before where it is
// free, else the number after the largest.
void number_linkers(std::vector<Slot>& s) {
  std::set<int> used;
  for (const Slot& x : s)
    if (x.chain != ' ') used.insert(x.num);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].chain != ' ') continue;
    int want = i > 0 && s[i - 1].num < INT_MAX ? s[i - 1].num + 1 : INT_MIN;
    if (want == INT_MIN || used.count(want)) want = used.empty() ? 1 : *used.rbegin() + 1;
    s[i].num = want;
    used.insert(want);
  }
}

double distance(const double* a, const double* b) {
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(d);
}

// Linkers that span the gap from the C of residue a to the N of residue b,
// in the model where it is widest: one per 25 A or part of it, at least one.
int linkers_for(const FileResidue& a, const FileResidue& b) {
  constexpr double kSpan = 25.0;
  double gap = a.has_c && b.has_n ? distance(a.c, b.n) : a.has_ca && b.has_ca ? distance(a.ca, b.ca) : 0.0;
  for (const auto& [model, c] : a.later_c) {
    auto n = b.later_n.find(model);
    if (n != b.later_n.end()) gap = std::max(gap, distance(c.data(), n->second.data()));
  }
  return std::max(1, int(std::ceil(gap / kSpan)));
}

// The residues passed over (waters aside), for the restraint readers to
// name: each with the number its chain's raise would give it.
void note_passed(const std::vector<FileResidue>& res, const std::vector<Slot>& s) {
  std::map<char, long long> raise;
  for (const Slot& x : s)
    if (x.chain != ' ') raise.emplace(x.chain, 1LL * x.num - x.file_num);
  for (const FileResidue& r : res) {
    const bool water = r.name == "HOH" || r.name == "WAT" || r.name == "DOD" || r.name == "H2O";
    if (r.keep || water) continue;
    auto it = raise.find(r.chain);
    const long long num = it == raise.end() ? r.num : r.num + it->second;
    if (num < INT_MIN || num > INT_MAX) continue;
    passedover::add({r.chain, r.num, int(num), r.name, r.het});
  }
}

// The sequence of the residues of a PDB file: chains joined by linkers, and a
// chain broken by linkers where residues were passed over inside it or where
// its numbering jumps across a gap in space. False after an error (messages
// given).
bool pdb_sequence(std::vector<FileResidue>& res, const std::vector<Bridge>& bridges, int mode) {
  // A peptide C-N is 1.33 A; 2 A allows for a poorly refined file, and a C
  // and N of no bond lie farther apart (their contact distance is near 3 A).
  constexpr double kBond = 2.0;
  // Where the file lacks the C or the N, the CA atoms of residues joined by
  // a peptide bond lie 3.8 A apart (2.9 A across a cis bond).
  constexpr double kCaCa = 4.2;
  // Without a linker type in the library chains follow on one another.
  const bool linkers = library_residue("LNK");
  // A cysteine of an SSBOND record is the bridged type, without HG.
  std::set<std::pair<char, int>> bridged;
  for (const Bridge& b : bridges)
    for (int k = 0; k < 2; ++k) bridged.emplace(b.chain[k], b.num[k]);
  const bool cyss = library_residue("CYSS");
  for (FileResidue& r : res) {
    if (cyss && !r.het && r.name == "CYS" && bridged.count({r.chain, r.num})) r.name = "CYSS";
    if (r.het) {
      r.keep = false;
    } else if (!buildable(r.name)) {
      if (mode == 0) {
        errmsg("Illegal residue type " + strq(r.name) + " (unknown=skip or warning passes over it).");
        line_error(r.lnum, r.line);
        return false;
      }
      r.keep = false;
      wrnmsg("Residue " + strp(r.name) + " " + intp(r.num) + " of chain " + strp(std::string(1, r.chain)) +
             " not read: the library has no residue type " + strp(r.name) + ".");
    }
  }
  std::vector<Slot> s;
  const FileResidue* prev = nullptr;
  bool dropped = false;  // residues passed over since the last one kept
  for (const FileResidue& r : res) {
    if (!r.keep) {
      // Waters among the records of a chain break nothing.
      const bool water = r.name == "HOH" || r.name == "WAT" || r.name == "DOD" || r.name == "H2O";
      dropped = dropped || (prev && prev->chain == r.chain && !water);
      continue;
    }
    int links = 0;
    if (prev && prev->chain != r.chain) {
      links = linkers_for(*prev, r);
    } else if (prev) {
      // A C-N farther apart than any peptide bond breaks the chain, whatever
      // the numbers; where the file lacks either atom, CA atoms too far apart
      // for a bond do; where it lacks those too, only a jump in the numbers.
      const bool jump = r.num != prev->num + 1 || prev->num == INT_MAX;
      const bool apart = prev->has_c && r.has_n     ? distance(prev->c, r.n) > kBond
                         : prev->has_ca && r.has_ca ? distance(prev->ca, r.ca) > kCaCa
                                                    : jump;
      // A chain broken in a later model of an ensemble is broken in all.
      bool apart_later = false;
      for (const auto& [model, c] : prev->later_c) {
        auto n = r.later_n.find(model);
        apart_later = apart_later || (n != r.later_n.end() && distance(c.data(), n->second.data()) > kBond);
      }
      if (dropped || apart || apart_later) {
        links = linkers_for(*prev, r);
        putlin(2, "Chain " + strp(std::string(1, r.chain)) + " breaks between " + intp(prev->num) + " and " +
                      intp(r.num) + ".");
      }
    }
    for (int k = 0; k < links && linkers; ++k) s.push_back({"LNK", 0, ' '});
    s.push_back({r.name, r.num, r.chain, r.num});
    prev = &r;
    dropped = false;
  }
  if (!renumber_chains(s)) return false;
  number_linkers(s);
  note_passed(res, s);
  for (const Slot& x : s) {
    std::string rid = x.chain == ' ' ? "-" + intstr(x.num) : std::string(1, x.chain) + intstr(x.file_num);
    add_residue(x.name, x.num, false, &rid);
  }
  return true;
}

// The links of the SSBOND records of a PDB file between the SG atoms of
// the cysteines the molecule took; a record whose residues are not both
// bridged cysteines of the molecule is told and left out.
void bridge_links(const std::vector<Bridge>& bridges) {
  Telvadata& t = telvadata;
  std::map<std::string, int> by_id;
  for (int i = 1; i <= t.nr; ++i) by_id.emplace(rtrim(t.rid(i)), i);
  for (const Bridge& b : bridges) {
    int sg[2] = {0, 0};
    std::string why;
    for (int k = 0; k < 2; ++k) {
      const std::string id = std::string(1, b.chain[k]) + intstr(b.num[k]);
      auto it = by_id.find(id);
      if (it == by_id.end()) {
        if (why.empty()) why = "residue " + std::string(1, b.chain[k]) + " " + intstr(b.num[k]) + " not read";
        continue;
      }
      for (int a = t.ifira(it->second); a < t.ifira(it->second + 1); ++a)
        if (rtrim(t.anam(a)) == "SG") sg[k] = a;
      if (!sg[k] && why.empty()) why = "residue " + std::string(1, b.chain[k]) + " " + intstr(b.num[k]) + " is no cysteine";
    }
    const std::string pair = std::string(1, b.chain[0]) + " " + intstr(b.num[0]) + " and " + b.chain[1] + " " +
                             intstr(b.num[1]);
    if (sg[0] == 0 || sg[1] == 0 || sg[0] == sg[1] || rtrim(t.rnam(t.iar(sg[0]))) != "CYSS" ||
        rtrim(t.rnam(t.iar(sg[1]))) != "CYSS") {
      if (why.empty()) why = "no bridge the library can make";
      wrnmsg("Disulfide bond of the SSBOND record of " + strp(pair) + " left out: " + strp(why) + ".");
      continue;
    }
    ++t.nlink;
    t.ialink.grow2(2, t.nlink, 0, 0);
    t.ialink(1, t.nlink) = sg[0], t.ialink(2, t.nlink) = sg[1];
  }
  if (!bridges.empty() && t.nlink > 0) putlin(2, plural(t.nlink, "disulfide bond") + " of SSBOND records linked.");
}

// Residue identifiers of a file of the program's own formats, which hold no
// chain letters: where linkers (LNK) part chains, the molecule is a complex
// as one read from a sequence file is, its residues known by their numbers
// and a linker by "-" and its number, so that write pdb letters the chains
// by the linkers (each with its TER), molecules define * makes one molecule
// of each, and a PDB file reads onto it by its numbers. A file of one chain
// keeps the identifiers "A" and the number.
void complex_identifiers() {
  Telvadata& t = telvadata;
  auto linker = [&](int i) { return rtrim(t.rnam(i)) == "LNK"; };
  int first = 1, last = t.nr;
  while (first <= t.nr && linker(first)) ++first;
  while (last >= first && linker(last)) --last;
  bool parted = false;
  for (int i = first + 1; i < last && !parted; ++i) parted = linker(i);
  if (!parted) return;
  for (int i = 1; i <= t.nr; ++i) t.rid(i) = (linker(i) ? "-" : "") + intstr(t.ir(i));
}

// The chains of a file, "A, B and C".
std::string chain_list(const std::string& c) {
  std::string out;
  for (size_t k = 0; k < c.size(); ++k)
    out += (k > 0 ? (k + 1 == c.size() ? " and " : ", ") : "") + std::string(1, c[k]);
  return out;
}

// A file whose first chain holds no residue type of the library (a DNA
// chain before the protein), read with chains=first: refused with the chains
// of the file it leaves out and how to read them (true, message given).
bool first_chain_unread(std::istream& in, SeqScan& scan) {
  std::set<std::string> names;
  for (const FileResidue& r : scan.res) {
    if (r.het) continue;
    if (buildable(r.name)) return false;
    names.insert(textutil::trim(r.name));
  }
  if (names.empty()) return false;
  // The chains of the first model, in order, from the file's start.
  in.clear();
  in.seekg(0);
  corfield::SegmentChains seg = scan.segments;
  seg.restart();
  std::string chains, readable, line;
  while (textio::getline(in, line)) {
    if (line.compare(0, 6, "ENDMDL") == 0) break;
    if (line.compare(0, 5, "ATOM ") != 0) continue;
    const char c = seg.chain(line);
    if (c == corfield::SegmentChains::kPastZ || c == '-') continue;
    if (chains.find(c) == std::string::npos) chains += c;
    if (readable.find(c) == std::string::npos && line.size() > 20 && buildable(rtrim(line.substr(17, 4))))
      readable += c;
  }
  in.clear();
  if (chains.size() < 2 || readable.empty()) return false;
  std::string types;
  int n = 0;
  for (const std::string& x : names)
    if (n++ < 5) types += (types.empty() ? "" : ", ") + x;
  if (n > 5) types += ", ...";
  const std::string rest = chains.substr(1);
  errmsg("Chain " + strp(chains.substr(0, 1)) + ", the file's first, holds no residue type of the library (" +
         strp(types) + "): " + (rest.size() > 1 ? "chains " : "chain ") + strp(chain_list(rest)) +
         " not read; chains=" + strp(readable) + " reads " + (readable.size() > 1 ? "chains " : "chain ") +
         strp(chain_list(readable)) + " (chains=* every chain).");
  textcheck::told();
  return true;
}

}  // namespace

const std::vector<std::pair<std::string, char>>& segment_chain_names() { return g_segment_chains; }

void extseq(std::istream& in, int format, const std::string& chains, int mode) {
  Telvadata& t = telvadata;
  if (format < 0 || format > 3) fatmsg("Illegal file format.");
  t.nr = 0;
  t.nlink = 0;
  g_segment_chains.clear();
  passedover::clear();
  SeqScan scan;
  scan.format = format, scan.chains = chains, scan.mode = mode;
  if (format >= 2) scan.segments.scan(in);
  // Words of the selection that name a segment stand for its chain.
  scan.chains = scan.segments.selection(rtrim(chains));
  int lnum = 0;
  std::string line;
  while (textio::getline(in, line)) {
    ++lnum;
    if (format < 2) {
      const int k = scan.tag(line);
      if (k > 0) continue;
      if (k < 0) break;
    }
    bool hash = textio::uncomment(line);
    int r = scan.line(lnum, line, hash);
    if (r < 0) return line_error(lnum, line), clear_sequence();
    if (r > 0) continue;
    if (format >= 2) later_models(in, line, scan);
    break;
  }
  for (char c : scan.passed)
    wrnmsg("Chain " + strp(std::string(1, c)) + " of the file not read into the sequence: only chains of a letter make residues.");
  if (format >= 2) {
    const std::string sel = rtrim(chains);
    if (scan.res.empty() && !scan.file_chains.empty() && sel != "*" && sel != "all" && sel != "first") {
      errmsg("No chain of the file matches chains=" + sel + ": it holds " +
             (scan.file_chains.size() > 1 ? "chains " : "chain ") + chain_list(scan.file_chains) + ".");
      textcheck::told();
      return clear_sequence();
    }
    // HETATM residues held before the first chain was known, of another chain.
    if (scan.chains == "first")
      std::erase_if(scan.res, [&](const FileResidue& r) { return r.het && r.chain != scan.first_chain; });
    if (sel == "first" && first_chain_unread(in, scan)) return clear_sequence();
    if (!pdb_sequence(scan.res, scan.bridges, mode)) return clear_sequence();
  }
  exact_size();
  t.rid.grow(t.nr, 0);
  const bool tagged = format < 2 && scan.tags.apply_chains();
  build();
  if (haverr()) return clear_sequence();
  if (format < 2 && !tagged) complex_identifiers();
  if (format < 2) scan.tags.apply_links();
  if (format >= 2) bridge_links(scan.bridges);
  t.nlink0 = t.nlink;
  const std::vector<std::string>& segs = scan.segments.segments();
  for (size_t k = 0; k < segs.size(); ++k)
    if (!segs[k].empty() && scan.segments.letter(k) != corfield::SegmentChains::kPastZ)
      g_segment_chains.emplace_back(segs[k], scan.segments.letter(k));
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
  if (pure) return true;
  for (const std::string& l : chaintags::chain_lines()) out << l << "\n";
  if (t.nlink0 < 1) return true;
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
