// Coordinate reader: one structure per call from an own-format or PDB file,
// mapped onto the molecule by residue and atom name; torsion angles from the
// coordinates and the choice between a flexible and a rigid structure.
#include "files/coords.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "files/angles.h"
#include "files/framefit.h"
#include "files/junction.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/passedover.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/superpose.h"

namespace {

constexpr int kLineLen = 200;
constexpr double kPresent = 1e8;
// RMSD per chain of a rebuilt structure from its file above which its free
// angles are refitted to follow the file (a file of the library's geometry,
// written to three decimals, lies within a few thousandths).
constexpr double kFollowFrom = 0.05;
constexpr char kDigitsRemark[] = "B-FACTOR COLUMN STORES ADDITIONAL COORDINATE DIGITS";

// State that lives from one call to the next of the same file.
struct CorState {
  std::string line;          // first record of the next structure
  int nstruct = 0;           // number of the structure within the file
  bool digits = false;       // the file announced extra coordinate digits
  std::vector<double> tfs;   // target-function values by structure number, -1 unset
  std::string own_chains;    // chains numbered as the molecule numbers its residues
} g;

// One atom record, whichever the format.
struct Record {
  std::string atom, res;
  int num = 0;
  int file_num = 0;   // the number as the file gives it
  char chain = 'A';   // the record's chain (a blank counts as A)
  char absent = ' ';  // chain of a record whose residue the molecule lacks
  double x[3] = {0, 0, 0};
};

void line_error(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

bool present(int a) {
  const Telvadata& t = telvadata;
  return std::fabs(t.coo(1, a)) < kPresent && std::fabs(t.coo(2, a)) < kPresent &&
         std::fabs(t.coo(3, a)) < kPresent;
}

// The text of columns col .. col+w-1 (1-based) of a line, as far as it goes.
std::string field_held(const std::string& line, int col, int w) {
  return size_t(col - 1) < line.size() ? line.substr(size_t(col - 1), size_t(w)) : std::string();
}

// Real number filling columns col .. col+w-1 (1-based); blanks alone do not read.
bool field_real(const std::string& p, int col, int w, double& v) {
  return textio::readreal(p.substr(size_t(col - 1), size_t(w)), v);
}

bool read_own(std::string p, Record& r) {
  const std::string line = p;
  // A number running over the last column of the residue number or of z (a
  // non-blank on both sides of the edge, where the layout has a blank or the
  // end of the line) would be read cut, as another value: the line is
  // refused. The coordinate fields may touch, a value filling its columns.
  if (p.size() > 17 && p[16] != ' ' && p[17] != ' ')
    return textcheck::badfield("the residue number", "columns 12-17", field_held(line, 12, 7),
                               "a whole number ending in column 17"), false;
  if (p.size() > 56 && p[55] != ' ' && p[56] != ' ')
    return textcheck::badfield("the z coordinate", "columns 46-56", field_held(line, 46, 12),
                               "a finite number ending in column 56"), false;
  p.resize(56, ' ');
  r.atom = textutil::trim(p.substr(6, 5));
  r.res = textutil::trim(p.substr(18, 5));
  if (!textio::readint(p.substr(11, 6), r.num))
    return textcheck::badfield("the residue number", "columns 12-17", field_held(line, 12, 6), "a whole number"),
           false;
  for (int k = 0; k < 3; ++k)
    if (!field_real(p, 24 + 11 * k, 11, r.x[k]))
      return textcheck::badfield(std::string("the ") + "xyz"[k] + " coordinate",
                                 "columns " + std::to_string(24 + 11 * k) + "-" + std::to_string(34 + 11 * k),
                                 field_held(line, 24 + 11 * k, 11), "a finite number"),
             false;
  return true;
}

// Digit of a single column; a blank counts as 0.
bool digit_at(char c, int& d) {
  if (c == ' ') return d = 0, true;
  if (c < '0' || c > '9') return false;
  d = c - '0';
  return true;
}

bool read_digits(const std::string& p, Record& r) {
  int code = 0, dig[3];
  std::string s = p.substr(60, 2);
  if (s != "  " && !textio::readintbn(s, code)) return false;
  if (!digit_at(p[62], dig[0]) || !digit_at(p[64], dig[1]) || !digit_at(p[65], dig[2])) return false;
  for (int k = 0; k < 3; ++k) r.x[k] += corfield::digit_increment(code, k, dig[k]);
  return true;
}

void pdb_remark(const std::string& line) {
  if (line.find(kDigitsRemark) != std::string::npos) g.digits = true;
  size_t p = line.find("Structure");
  if (p == std::string::npos) return;
  std::string rest = line.substr(p + 9);
  size_t c = rest.find(',');
  if (c != std::string::npos) rest.resize(c);
  int k = 0;
  // A structure number outside 1..100000 names no structure of a file.
  if (!textio::readint(rest, k) || k < 1 || k > 100000) return;
  if (int(g.tfs.size()) < k) g.tfs.resize(size_t(k), -1.0);
  g.tfs[size_t(k - 1)] = gettf(line);
}

// A residue name of a record agrees with the molecule's, also where the
// record holds its first three characters only.
bool name_agrees(const std::string& name, int i) {
  std::string own = textutil::trim(telvadata.rnam(i));
  return name == own || (name.size() == 3 && own.compare(0, 3, name) == 0);
}

// What the first structure of a PDB file holds, seen before it is read: its
// chains in the order they come (a residue of no chain, "-", is none), the
// residues (number and name) of each, and whether this program wrote it.
struct FileScan {
  std::string chains;
  std::map<char, std::set<std::pair<int, std::string>>> keys;
  bool ours = false;
  corfield::SegmentChains segments;  // chains of records of a blank chain
};

FileScan scan_pdb(std::istream& in) {
  FileScan f;
  std::streampos start = in.tellg();
  if (start == std::streampos(-1)) return f;
  f.segments.scan(in);
  std::string line;
  while (textio::getline(in, line, kLineLen)) {
    // The header as this program writes it, plain or with its details.
    f.ours = f.ours || (line.compare(0, 6, "HEADER") == 0 && line.find(" FROM TELVA ") != std::string::npos) ||
             (line.compare(0, 6, "REMARK") == 0 && line.find("PROGRAM     : TELVA ") != std::string::npos);
    if (line.compare(0, 6, "ENDMDL") == 0) break;
    if (line.compare(0, 5, "ATOM ") != 0) continue;
    const char chain = f.segments.chain(line);
    if (chain == corfield::SegmentChains::kPastZ) continue;
    line.resize(66, ' ');
    int num = 0;
    if (!textio::readintbn(line.substr(22, 4), num) || line[26] != ' ') continue;
    if (chain == '-') continue;
    if (f.chains.find(chain) == std::string::npos) f.chains += chain;
    f.keys[chain].emplace(num, textutil::trim(line.substr(17, 4)));
  }
  in.clear();
  in.seekg(start);
  return f;
}

// Whether the chain selection of the read takes a chain; `first` is the
// file's first chain.
bool takes(const std::string& sel, char chain, char first) { return corfield::takes_chain(sel, chain, first); }

// Chain of a residue: the letter its identifier begins with, as a molecule
// taken from a structure file has; ' ' when it has none.
char chain_of(int i) {
  const std::string& id = telvadata.rid(i);
  return !id.empty() && corfield::chain_letter(id[0]) ? id[0] : ' ';
}

// A linker residue between chains: its identifier begins with "-" and it
// holds atoms of a linker (a residue numbered below 0 of a molecule without
// chains has such an identifier too).
bool linker_residue(int i) {
  const Telvadata& t = telvadata;
  const std::string& id = t.rid(i);
  if (id.empty() || id[0] != '-') return false;
  for (int a = std::max(t.ifira(i), 1); a <= t.na && t.iar(a) <= i; ++a)
    if (t.iar(a) == i && linker_element(t.iael(a))) return true;
  return false;
}

// The chains of a PDB file that carry the molecule's own residue numbers
// rather than the numbers of its residue identifiers. A file this program
// wrote holds the numbers of chains raised past the chains before them (B 1-4
// written as B 101-104); where such a number is also the identifier of
// another residue of the chain (B 101 of B 1-4, 101-104), taking it as the
// identifier would put the records on the wrong residues. Each chain goes by
// the reading under which more of its residues exist with the names the
// records give; where both find as many, the identifiers, unless the header
// says this program wrote the file (a part of a chain written, B 101-104 of
// B 1-4, 101-104). Where the file does not say, the choice is told for each
// chain read.
std::string own_numbered_chains(const FileScan& f, const std::string& sel) {
  const Telvadata& t = telvadata;
  std::map<std::string, int> by_id;
  std::map<std::pair<char, int>, int> by_number;
  bool raised = false;
  for (int i = 1; i <= t.nr; ++i) {
    std::string id = textio::rtrim(t.rid(i));
    if (id.empty() || linker_residue(i)) continue;
    by_id.emplace(id, i);
    by_number.emplace(std::make_pair(id[0], t.ir(i)), i);
    int n = 0;
    raised = raised || !textio::readint(id.substr(1), n) || n != t.ir(i);
  }
  if (!raised) return "";
  std::string own;
  for (char chain : f.chains) {
    int ids = 0, numbers = 0;
    // Records that the two readings put on different residues: one that the
    // file's numbers place and one that the molecule's place, as examples.
    bool differ = false;
    int num_id = 0, id0 = 0, num_own = 0, own0 = 0;
    for (const auto& [num, name] : f.keys.at(chain)) {
      auto a = by_id.find(std::string(1, chain).append(textio::cut(intstr(num), 4)));
      auto b = by_number.find({chain, num});
      int i = a == by_id.end() ? 0 : a->second, j = b == by_number.end() ? 0 : b->second;
      if (i != j && i > 0 && id0 == 0) num_id = num, id0 = i;
      if (i != j && j > 0 && own0 == 0) num_own = num, own0 = j;
      differ = differ || i != j;
      ids += i > 0 && name_agrees(name, i);
      numbers += j > 0 && name_agrees(name, j);
    }
    if (differ && (numbers > ids || (f.ours && numbers == ids && numbers > 0))) own += chain;
    if (differ && numbers == ids && numbers > 0 && id0 > 0 && own0 > 0 && !f.ours && takes(sel, chain, f.chains[0]))
      wrnmsg("Chain " + strp(std::string(1, chain)) +
             " fits the molecule alike by the file's numbers and by its own:@/read by the file's (" +
             strp(std::string(1, chain)) + " " + intp(num_id) + " as residue " + intp(t.ir(id0)) +
             "), not by its own (" + strp(std::string(1, chain)) + " " + intp(num_own) + " as residue " +
             intp(t.ir(own0)) + ").");
  }
  return own;
}

// The letters that the segments of a file whose chains are told apart by
// segment identifier alone stand for, told.
void segment_chains(const corfield::SegmentChains& seg) {
  const std::vector<std::string>& s = seg.segments();
  if (s.size() < (seg.beside_letters() ? 1u : 2u)) return;
  auto name = [&](size_t k) { return s[k].empty() ? std::string("(blank)") : s[k]; };
  std::string list, past;
  int npast = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    const char c = seg.letter(k);
    if (c != corfield::SegmentChains::kPastZ) list += std::string(list.empty() ? "" : ", ") + name(k) + " as " + c;
    else past += std::string(npast++ > 0 ? ", " : "") + name(k);
  }
  wrnmsg(seg.beside_letters()
             ? "Segments of the file without a chain letter read as chains: " + strp(list) + "."
             : "The file's chains are told apart by segment identifier only, read as chains: " + strp(list) + ".");
  if (!past.empty())
    wrnmsg(std::string(npast > 1 ? "Segments " : "Segment ") + strp(past) +
           " of the file not read: no chain letter is left for them; letters in the"
           " chain column (22) of the file read every chain.");
}

// Chains of the file that the selection "first" leaves out, told with the
// way to read them.
void untaken_chains(const FileScan& f, const std::string& sel) {
  if (sel != "first" || f.chains.size() < 2) return;
  std::string rest;
  for (size_t k = 1; k < f.chains.size(); ++k)
    rest += (k > 1 ? (k + 1 == f.chains.size() ? " and " : ", ") : "") + std::string(1, f.chains[k]);
  wrnmsg((f.chains.size() > 2 ? "Chains " : "Chain ") + strp(rest) + " of the file not read: chains=* reads every chain.");
}

// How the records of each chain find their residue, for a molecule whose
// residues carry their chain letters: only among the residues of their own
// chain. A molecule of one chain still takes the one chain a selection reads
// from a file by its numbers, whatever its letter. A file this program wrote
// holds the molecule's own numbers whatever chain letters it was written
// with (write pdb chains=A of two chains): a record its chain does not hold
// goes by that number.
struct Placing {
  bool lettered = false;        // every residue carries a chain letter
  std::string chains;           // the molecule's chains
  bool by_numbers_only = false; // one chain read onto a molecule of one chain
  bool ours = false;            // the file carries this program's header
  std::unordered_map<std::string, int> by_id;
  std::map<std::pair<char, int>, int> by_number;
  std::unordered_map<int, int> by_ir;
};

Placing placing(const FileScan& f, const std::string& sel) {
  const Telvadata& t = telvadata;
  const std::string& file_chains = f.chains;
  Placing p;
  p.ours = f.ours;
  p.lettered = t.nr > 0;
  for (int i = 1; i <= t.nr && p.lettered; ++i) {
    // A linker between chains belongs to no chain.
    if (linker_residue(i)) {
      p.by_id.emplace(textio::rtrim(t.rid(i)), i);
      continue;
    }
    char c = chain_of(i);
    p.lettered = c != ' ';
    if (p.chains.find(c) == std::string::npos) p.chains += c;
    p.by_id.emplace(textio::rtrim(t.rid(i)), i);
    p.by_number.emplace(std::make_pair(c, t.ir(i)), i);
    p.by_ir.emplace(t.ir(i), i);
  }
  if (!p.lettered) return p;
  int taken = 0;
  for (char c : file_chains) taken += takes(sel, c, file_chains[0]);
  p.by_numbers_only = p.chains.size() == 1 && taken <= 1;
  return p;
}

// Residue numbers as ranges ("1-9", "81-100").
std::vector<std::string> ranges(const std::set<int>& nums) {
  std::vector<std::string> out;
  for (auto it = nums.begin(); it != nums.end();) {
    int lo = *it, hi = lo;
    for (++it; it != nums.end() && hi < INT_MAX && *it == hi + 1; ++it) ++hi;
    out.push_back(std::to_string(lo));
    if (hi > lo) out.back().append("-").append(std::to_string(hi));
  }
  return out;
}

// Per-file state of the chains of a PDB file.
struct ChainState {
  char first = ' ';                          // the file's first chain
  corfield::SegmentChains segments;          // chains of records of a blank chain
  Placing place;                             // how records find their residues
  std::map<char, std::set<int>> absent, told;  // residues the molecule lacks; those told
  // Residues of a chain whose numbers fall on residues another chain of the
  // same structure gave, by the chain and that other chain; those told.
  std::map<std::pair<char, char>, std::set<int>> fallen, told_fallen;
  // Residues with an insertion code, by chain (number and code); those told.
  std::map<char, std::set<std::pair<int, char>>> inserted, told_inserted;
  // HETATM residues (number, name) by chain: those met since the chain's last
  // ATOM record, and those an ATOM record of their chain followed, inside
  // the chain (a modified residue; waters and ligands after a chain are not);
  // those told.
  std::map<char, std::set<std::pair<int, std::string>>> het_pending, het_inside, told_het;
  // Number of the last residue of each chain not yet closed by a TER: a
  // HETATM residue numbered next (MSE at a chain's end in a file without
  // TER records) is the chain's own.
  std::map<char, int> chain_end;
  // Residues of a chain that would fill a gap of a chain before it, in a
  // molecule without chain letters, by the chain and that other chain.
  std::map<std::pair<char, char>, std::set<int>> gapped, told_gapped;
} gc;

// Warns of residue numbers of a chain passed over since the last warning,
// `head` before the first list; a long list goes on in further warnings, so
// that none is cut.
void tell_list(const std::set<int>& nums, std::set<int>& told, const std::function<std::string(int)>& head,
               char chain) {
  constexpr size_t kPerLine = 10;
  std::set<int> fresh;
  for (int num : nums)
    if (told.insert(num).second) fresh.insert(num);
  if (fresh.empty()) return;
  const std::vector<std::string> r = ranges(fresh);
  for (size_t k = 0; k < r.size(); k += kPerLine) {
    std::string list;
    for (size_t j = k; j < std::min(r.size(), k + kPerLine); ++j) list += (j > k ? ", " : "") + r[j];
    // The message's parameters are taken in the order they are made.
    std::string text = k > 0 ? "Residues of chain " + strp(std::string(1, chain)) + " skipped (continued): "
                             : head(int(fresh.size()));
    wrnmsg(text + strp(list) + ".");
  }
}

// Warns of the residues of the file's chains that the molecule lacks, and of
// those that fell on residues another chain gave, by chain, by the file's
// numbers.
void tell_absent() {
  for (const auto& [chain, nums] : gc.absent) {
    const std::string c(1, chain);
    const bool known = gc.place.chains.find(chain) != std::string::npos;
    tell_list(nums, gc.told[chain],
              [&](int n) {
                return known ? plural(n, "residue") + " of chain " + strp(c) + " not in the molecule skipped: "
                             : "Chain " + strp(c) + " not in the molecule, " + plural(n, "residue") + " skipped: ";
              },
              chain);
  }
  for (const auto& [chains, nums] : gc.fallen) {
    const std::string c(1, chains.first), o(1, chains.second);
    tell_list(nums, gc.told_fallen[chains],
              [&](int n) {
                return plural(n, "residue") + " of chain " + strp(c) +
                       (n == 1 ? " falls on a residue that chain " : " fall on residues that chain ") + strp(o) +
                       " gave, skipped: ";
              },
              chains.first);
  }
  for (const auto& [chains, nums] : gc.gapped) {
    const std::string c(1, chains.first), o(1, chains.second);
    tell_list(nums, gc.told_gapped[chains],
              [&](int n) {
                return plural(n, "residue") + " of chain " + strp(c) + (n == 1 ? " falls" : " fall") +
                       " in a gap of chain " + strp(o) + ", skipped: ";
              },
              chains.first);
  }
  for (const auto& [chain, res] : gc.het_inside)
    for (const auto& [num, name] : res)
      if (gc.told_het[chain].insert({num, name}).second)
        wrnmsg("HETATM residue " + strp(name) + " " + intp(num) + " of chain " + strp(std::string(1, chain)) +
               " not read.");
  for (const auto& [chain, codes] : gc.inserted) {
    std::vector<std::string> fresh;
    for (const auto& [num, code] : codes)
      if (gc.told_inserted[chain].insert({num, code}).second) fresh.push_back(std::to_string(num) + code);
    constexpr size_t kPerLine = 10;
    for (size_t k = 0; k < fresh.size(); k += kPerLine) {
      std::string list;
      for (size_t j = k; j < std::min(fresh.size(), k + kPerLine); ++j) list += (j > k ? ", " : "") + fresh[j];
      std::string text = k > 0 ? "Residues of chain " + strp(std::string(1, chain)) + " skipped (continued): "
                               : plural(int(fresh.size()), "residue") + " of chain " + strp(std::string(1, chain)) +
                                     " with an insertion code skipped: ";
      wrnmsg(text + strp(list) + ".");
    }
  }
}

}  // namespace

bool corfield::takes_chain(const std::string& sel, char chain, char first) {
  if (sel == "first") return chain == first;
  if (sel == "*" || sel == "all") return true;
  const std::string c(1, chain);
  for (size_t a = 0, b; a <= sel.size(); a = b + 1) {
    b = sel.find(',', a);
    if (b == std::string::npos) b = sel.size();
    const std::string w = textutil::trim(sel.substr(a, b - a));
    if (w.empty()) continue;
    if (match(c, w)) return true;
    // A word of several letters without a wildcard lists chains.
    if (w.size() > 1 && w.find_first_of("*?%[") == std::string::npos && w.find(chain) != std::string::npos)
      return true;
  }
  return false;
}

namespace {

// One call's reading of the lines of one structure.
class Reader {
 public:
  Reader(std::istream& in, int& format, const std::string& chains, double& tf, int mode)
      : in_(in), format_(format), chains_(gc.segments.selection(textio::rtrim(chains))), tf_(tf), mode_(mode),
        seen_(size_t(telvadata.nr) + 1, 0), first_chain_(gc.first) {}

  // Returns the continuation state; false after an error (message given).
  bool run(int& next, bool cont) {
    int lnum = cont ? next - 1 : 0;
    next = -1;
    bool use_kept = cont;
    std::string line;
    for (;;) {
      if (use_kept) {
        line = g.line;
        use_kept = false;
      } else if (!textio::getline(in_, line, kLineLen)) {
        if (in_.bad()) return line_error(lnum + 1, ""), false;
        // A head cut short by the end of the file.
        if (head_ > 0) return line_error(lnum, headline_), false;
        return true;
      }
      ++lnum;
      if (head_ > 0) headline_ = line;
      Record r;
      int got = format_ == 1 ? own_line(line, lnum, r) : pdb_line(line, lnum, r);
      if (got < 0) return false;
      if (got == 0) continue;
      if (got == 2) return true;
      // A refusal names the record at fault, whatever the check that refused it.
      if (r.absent != ' ' && !absent(r)) return line_error(lnum, line), false;
      if (r.absent != ' ') continue;
      int k = residue(r);
      if (haverr()) {
        textcheck::fault("The molecule has no residue " + r.res + " " + std::to_string(r.num) +
                         ": unknown=skip or unknown=warning passes over its records.");
        return line_error(lnum, line), false;
      }
      if (k < 1) continue;
      const char by = seen_[size_t(k)];
      // In a molecule without chain letters a later chain never fills a gap
      // of a chain before it: its residues there are passed over and named.
      if (by == 0 && !gc.place.lettered && r.chain != '-') {
        char gap = 0;
        for (const auto& [c, top] : top_)
          if (c != r.chain && top > k) gap = c;
        if (gap) {
          if (mode_ == 0) {
            errmsg("Residue " + intp(r.file_num) + " of chain " + strp(std::string(1, r.chain)) +
                   " falls in a gap of chain " + strp(std::string(1, gap)) + " (unknown=skip passes over it).");
            return line_error(lnum, line), false;
          }
          gc.gapped[{r.chain, gap}].insert(r.file_num);
          continue;
        }
      }
      if (by != 0 && by != r.chain) {
        if (!fallen(r, by)) return line_error(lnum, line), false;
        continue;
      }
      if (k != last_ && by != 0) {
        next = lnum;
        g.line = line;
        return true;
      }
      seen_[size_t(k)] = r.chain;
      if (r.chain != '-') top_[r.chain] = std::max(top_[r.chain], k);
      last_ = k;
      int a = iatom(r.atom, k, mode_);
      if (haverr()) {
        textcheck::fault("Residue " + r.res + " " + std::to_string(r.file_num) + " of the molecule has no atom " +
                         r.atom + ": unknown=skip or unknown=warning passes over such atoms.");
        return line_error(lnum, line), false;
      }
      Telvadata& t = telvadata;
      if (a < 1 || (t.iael(a) == 0 && t.ipseud == 0)) continue;
      // A coordinate too far out for any structure marks the atom as one
      // without coordinates, as every later step takes it, so that no
      // superposition or angle is computed from it.
      const bool far = !(std::fabs(r.x[0]) < kPresent && std::fabs(r.x[1]) < kPresent && std::fabs(r.x[2]) < kPresent);
      // Nearer, a coordinate is one the coordinate writers can write again.
      if (!far && !quantity::writablecoordinates(r.x)) {
        double v = r.x[0];
        for (double x : r.x)
          if (!(x >= quantity::kCoordLo && x <= quantity::kCoordHi)) v = x;
        errmsg("Coordinate " + strp(numstr(v, 9)) + " out of range (at least " + strp(numstr(quantity::kCoordLo, 9)) +
               " and at most " + strp(numstr(quantity::kCoordHi, 9)) + ").");
        return line_error(lnum, line), false;
      }
      for (int m = 0; m < 3; ++m) t.coo(m + 1, a) = far ? kNoCoord : r.x[m];
      ++placed_;
    }
  }

  // Records of the structure that gave an atom its coordinates.
  int placed() const { return placed_; }

 private:
  std::istream& in_;
  int& format_;
  std::string chains_;
  double& tf_;
  int mode_;
  std::vector<char> seen_;
  std::map<char, int> top_;  // the last residue each chain placed, in the molecule's order
  char first_chain_;
  int last_ = 0, placed_ = 0;
  int cnum_ = 0, ck_ = 0;
  std::string cname_;
  bool cached_ = false;
  char atom_chain_ = 0;   // chain of the last ATOM record taken
  int head_ = 0;          // lines of a head within the file still to come
  std::string headline_;  // the last of them read

  // 1 a record, 0 a line passed over, 2 the end of the structure, -1 an error.
  int own_line(std::string& line, int lnum, Record& r) {
    textio::uncomment(line);
    if (textutil::trim(line).empty()) return 0;
    if (lnum == 1) tf_ = gettf(line);
    if (lnum <= 3) return 0;
    // The three head lines of a file written after this one (a write with
    // append) are passed over; the value of its first line goes to the
    // structure that follows them.
    if (head_ > 0) {
      const std::string want = head_ == 2 ? "TELVA " : "Number of residues:";
      if (line.compare(0, want.size(), want) != 0) return line_error(lnum, line), -1;
      --head_;
      return 0;
    }
    if (!read_own(line, r)) {
      if (line.find("from TELVA") == std::string::npos) return line_error(lnum, line), -1;
      textcheck::nofault();
      head_ = 2;
      const size_t k = size_t(g.nstruct) + 1;
      if (g.tfs.size() < k) g.tfs.resize(k, -1.0);
      g.tfs[k - 1] = gettf(line);
      return 0;
    }
    return 1;
  }

  int pdb_line(const std::string& line, int lnum, Record& r) {
    if (textutil::trim(line).empty()) return 0;
    if (line.compare(0, 6, "HEADER") == 0) tf_ = gettf(line);
    if (line.compare(0, 6, "REMARK") == 0) pdb_remark(line);
    // A TER ends the chain of the ATOM records before it: HETATM residues
    // between them (a modified residue at the end, as MSE) are of the chain.
    if (line.compare(0, 3, "TER") == 0) {
      auto pend = gc.het_pending.find(atom_chain_);
      if (pend != gc.het_pending.end()) gc.het_inside[atom_chain_].insert(pend->second.begin(), pend->second.end());
    }
    if (line.compare(0, 3, "TER") == 0) gc.chain_end.erase(atom_chain_);
    if (line.compare(0, 3, "TER") == 0 || line.compare(0, 5, "MODEL") == 0 || line.compare(0, 6, "ENDMDL") == 0)
      gc.het_pending.clear();
    if (line.compare(0, 5, "MODEL") == 0 || line.compare(0, 6, "ENDMDL") == 0) gc.chain_end.clear();
    if (line.compare(0, 6, "HETATM") == 0) {
      het_line(line);
      return 0;
    }
    if (line.compare(0, 5, "ATOM ") != 0) return 0;
    if (!g.digits) format_ = 2;
    std::string p = line;
    p.resize(66, ' ');
    const char chain = gc.segments.chain(line);
    if (chain == corfield::SegmentChains::kPastZ) return 0;
    if (!textio::readintbn(p.substr(22, 4), r.num)) {
      textcheck::badfield("the residue number", "columns 23-26", field_held(line, 23, 4), "a whole number");
      return line_error(lnum, line), -1;
    }
    for (int k = 0; k < 3; ++k)
      if (!field_real(p, 31 + 8 * k, 8, r.x[k])) {
        textcheck::badfield(std::string("the ") + "xyz"[k] + " coordinate",
                            "columns " + std::to_string(31 + 8 * k) + "-" + std::to_string(38 + 8 * k),
                            field_held(line, 31 + 8 * k, 8), "a finite number");
        return line_error(lnum, line), -1;
      }
    if (format_ == 3 && !read_digits(p, r)) return line_error(lnum, line), -1;
    // A residue of no chain, as a linker or the orientation frame is written,
    // goes with the chain it joins: it neither chooses nor ends the first.
    bool linker = chain == '-';
    // The records of other chains are passed over, not taken as the end of
    // the file: the models after the first are read too.
    if (first_chain_ == ' ' && !linker) first_chain_ = chain;
    if (!(linker && chains_ == "first") && !takes(chains_, chain, first_chain_)) return 0;
    atom_chain_ = chain;
    // HETATM residues before this record of their chain lie inside it.
    auto pend = gc.het_pending.find(chain);
    if (pend != gc.het_pending.end()) {
      gc.het_inside[chain].insert(pend->second.begin(), pend->second.end());
      gc.het_pending.erase(pend);
    }
    if (!corfield::read_name(p.substr(12, 5), r.atom)) return 0;
    // A residue with an insertion code (column 27) is another residue than
    // the one its number names: the molecule has no place for it, and its
    // atoms would overwrite that residue's. It is passed over and named.
    if (p[26] != ' ') return gc.inserted[chain].emplace(r.num, p[26]), 0;
    r.file_num = r.num;
    r.chain = chain;
    gc.chain_end[chain] = r.num;
    place(chain, linker, r);
    r.res = textutil::trim(p.substr(17, 4));
    return 1;
  }

  // A HETATM record (a modified residue such as MSE, a ligand, a water):
  // never read, its residue noted for the warning that names it once an ATOM
  // record of its chain follows.
  void het_line(const std::string& line) {
    std::string p = line;
    p.resize(27, ' ');
    const char chain = gc.segments.chain(line);
    int num = 0;
    if (chain == corfield::SegmentChains::kPastZ || !textio::readintbn(p.substr(22, 4), num)) return;
    if (!takes(chains_, chain, first_chain_ == ' ' ? chain : first_chain_)) return;
    const std::string name = textutil::trim(p.substr(17, 4));
    // Waters are no residues of the chain, wherever they stand.
    if (name == "HOH" || name == "WAT" || name == "DOD" || name == "H2O") return;
    auto end = gc.chain_end.find(chain);
    if (end != gc.chain_end.end() && num == end->second + 1) {
      end->second = num;
      gc.het_inside[chain].emplace(num, name);
      return;
    }
    gc.het_pending[chain].emplace(num, name);
  }

  // The molecule's number for the residue of a record: by the residue
  // identifiers of its chain, or by the molecule's own numbers where the
  // chain carries them. A record of a chain the molecule lacks, or of a
  // residue its chain lacks, is marked absent. A molecule without chain
  // letters, and a residue of no chain, go by the identifier where one
  // matches, else by the number as read.
  void place(char chain, bool linker, Record& r) {
    const Placing& p = gc.place;
    const std::string id = std::string(1, chain).append(textio::cut(intstr(r.num), 4));
    const bool known = p.chains.find(chain) != std::string::npos;
    if (!p.lettered || linker || (p.by_numbers_only && !known)) {
      auto it = p.by_id.find(id);
      if (it != p.by_id.end()) r.num = telvadata.ir(it->second);
      return;
    }
    int i = 0;
    if (known && g.own_chains.find(chain) != std::string::npos) {
      auto it = p.by_number.find({chain, r.num});
      if (it != p.by_number.end()) i = it->second;
    } else if (known) {
      auto it = p.by_id.find(id);
      if (it != p.by_id.end()) i = it->second;
    }
    if (i == 0 && p.ours) {
      auto it = p.by_ir.find(r.num);
      if (it != p.by_ir.end()) i = it->second;
    }
    if (i > 0) r.num = telvadata.ir(i);
    else r.absent = chain;
  }

  // A record whose residue the molecule lacks: an error in error mode, else
  // noted for the warning that names such residues.
  bool absent(const Record& r) {
    // A chain of a digit, which no molecule's residue carries (the sequence
    // read named it), is passed over and named, not an error.
    if (mode_ == 0 && !(gc.place.lettered && r.absent >= '0' && r.absent <= '9')) {
      errmsg("Residue " + intp(r.num) + " of chain " + strp(std::string(1, r.absent)) +
             " not in the molecule (unknown=skip passes over it).");
      return false;
    }
    gc.absent[r.absent].insert(r.num);
    return true;
  }

  // A record whose number falls on a residue that another chain of this
  // structure gave (a molecule without chain letters takes the file's numbers
  // as they stand): it would overwrite that chain's atoms or be taken as the
  // start of another structure. An error in error mode, else noted for the
  // warning that names such residues.
  bool fallen(const Record& r, char by) {
    if (mode_ == 0) {
      errmsg("Residue " + intp(r.file_num) + " of chain " + strp(std::string(1, r.chain)) +
             " falls on a residue that chain " + strp(std::string(1, by)) +
             " gave (unknown=skip passes over it).");
      return false;
    }
    gc.fallen[{r.chain, by}].insert(r.file_num);
    return true;
  }

  // Residue of a record; consecutive records of one residue ask only once.
  int residue(const Record& r) {
    if (cached_ && r.num == cnum_ && r.res == cname_) return ck_;
    ck_ = iresid(r.num, r.res, mode_);
    if (ck_ < 1) skipnote::add("residue number", " not in the sequence", std::to_string(r.num));
    cnum_ = r.num, cname_ = r.res, cached_ = true;
    return ck_;
  }
};

void pseudo_positions() {
  Telvadata& t = telvadata;
  for (int i = 1; i <= t.na; ++i) {
    int n = t.nqa1(i);
    if (n < 1) continue;
    double s[3] = {0, 0, 0};
    bool all = true;
    for (int k = 1; k <= n && all; ++k) {
      int m = t.iqa(k, i);
      all = present(m);
      for (int c = 0; c < 3 && all; ++c) s[c] += t.coo(c + 1, m);
    }
    if (!all) continue;
    bool had = present(i), off = false;
    for (int c = 0; c < 3; ++c) {
      s[c] /= n;
      off = off || std::fabs(t.coo(c + 1, i) - s[c]) > double(0.001f);
      t.coo(c + 1, i) = s[c];
    }
    if (had && off) wrnmsg("@_Inaccurate position for " + strp(adescr(i)) + " corrected.");
  }
}

// An atom the file lacks (the atoms of a linker between chains are in no
// file).
bool lacking(int a) { return !present(a) && !linker_element(telvadata.iael(a)); }

// In skip mode the atoms go to the summary at the end of the read instead,
// where the structure stays rigid (note_missing). Returns their number.
int report_missing(int mode) {
  const Telvadata& t = telvadata;
  int m = 0;
  for (int a = 1; a <= t.na; ++a) m += lacking(a);
  if (mode == 2 || m < 1) return m;
  if (m <= 10 || inflev() >= 4)
    for (int a = 1; a <= t.na; ++a)
      if (lacking(a)) wrnmsg("@_Coordinates of " + strp(adescr(a)) + " missing.");
  wrnmsg("Coordinates of " + plural(m, "atom") + " missing.");
  return m;
}

// The atoms without coordinates of a rigid structure, for the summary of a
// read in skip mode.
void note_missing(int mode) {
  if (mode != 2) return;
  for (int a = 1; a <= telvadata.na; ++a)
    if (lacking(a)) skipnote::add("atom", " without coordinates", std::to_string(a));
}

// A flexible structure has every atom where its torsion angles put it, also
// those the file lacks: said, so that their distances and steric
// violations are not taken for figures of atoms without coordinates.
void tell_placed(int missing) {
  if (missing > 0)
    putlin(1, plural(missing, "atom") + " the file lacks placed by the library geometry from the torsion angles "
              "(the option rigid leaves them without coordinates).");
}

// Free angles that the coordinates need not define: every atom read off
// the angle's axis lies on one side of it, and the other side holds no
// heavy atom either, so its turn moves only hydrogens and dummy atoms that
// the file lacks (the PHI of a chain's first residue in a file without
// hydrogens, the turns of a frame the file does not hold). Flags by angle
// 1 .. ndfree.
std::vector<char> idle_angles() {
  const Telvadata& t = telvadata;
  const int nf = std::max(t.ndfree, 0);
  std::vector<int> below(size_t(nf) + 1, 0), heavy(size_t(nf) + 1, 0);
  int total = 0, heavies = 0;
  for (int a = 1; a <= t.na; ++a) {
    const int el = t.iael(a), u = t.iaunit(a);
    if (linker_element(el)) continue;
    const bool read = present(a);
    if (!read && !(chemical_element(el) && el > 1)) continue;
    (read ? total : heavies) += 1;
    if (u >= 1 && u <= nf) (read ? below : heavy)[size_t(u)] += 1;
  }
  // Units after their parents in generation order: sums up the tree, with
  // the number of units in each subtree.
  std::vector<int> size(size_t(nf) + 1, 1);
  for (int p = nf; p >= 1; --p) {
    int j = t.idgen(p), up = t.iprev(j);
    if (j >= 1 && j <= nf && up >= 1 && up <= nf)
      below[size_t(up)] += below[size_t(j)], heavy[size_t(up)] += heavy[size_t(j)],
          size[size_t(up)] += size[size_t(j)];
  }
  // Each unit's place in a depth-first order of the tree: a unit lies under
  // k exactly when its place falls in the span of k's subtree, one look-up
  // instead of a walk up the tree from every axis atom.
  std::vector<int> place(size_t(nf) + 1, -1), next(size_t(nf) + 1, 0);
  int roots = 0;
  for (int p = 1; p <= nf; ++p) {
    int j = t.idgen(p), up = t.iprev(j);
    if (j < 1 || j > nf || place[size_t(j)] >= 0) continue;
    int& from = up >= 1 && up <= nf && place[size_t(up)] >= 0 ? next[size_t(up)] : roots;
    place[size_t(j)] = from;
    from += size[size_t(j)];
    next[size_t(j)] = place[size_t(j)] + 1;
  }
  auto under = [&](int a, int k) {
    const int u = t.iaunit(a);
    if (u < 1 || u > nf) return false;
    if (place[size_t(u)] < 0 || place[size_t(k)] < 0) return u == k;
    return place[size_t(u)] >= place[size_t(k)] && place[size_t(u)] < place[size_t(k)] + size[size_t(k)];
  };
  std::vector<char> out(size_t(nf) + 1, 0);
  for (int k = 1; k <= nf; ++k) {
    int in = below[size_t(k)], outside = total - in;
    for (int m = 2; m <= 3; ++m) {
      int a = t.ida(m, k);
      if (a < 1 || a > t.na || !present(a) || linker_element(t.iael(a))) continue;
      (under(a, k) ? in : outside) -= 1;
    }
    const int lost_in = heavy[size_t(k)], lost_out = heavies - lost_in;
    out[size_t(k)] = (in <= 0 && lost_in == 0) || (outside <= 0 && lost_out == 0);
  }
  return out;
}

// Torsion angles from the coordinates; returns the number of free ones
// defined. The angles of a junction (flags by angle) are not measured: they
// start at 0, to be fitted. An idle angle the coordinates do not define
// keeps its value and counts as defined.
int torsions_from_coordinates(const std::vector<char>& junction, const std::vector<char>& idle) {
  Telvadata& t = telvadata;
  int defined = 0;
  for (int k = 1; k <= t.nd; ++k) {
    bool free = k <= t.ndfree;
    if (free && junction[size_t(k)]) {
      t.dval(k) = 0.0;
      continue;
    }
    double v = calang(k, 0);
    if (v > 2.0 * 3.141592653589793) {
      if (free && idle[size_t(k)] && std::isfinite(t.dval(k))) {
        ++defined;
      } else if (free) {
        t.dval(k) = 0.0;
      }
    } else if (free) {
      t.dval(k) = v;
      ++defined;
    } else if (std::fabs(v - t.dval(k)) > double(0.0001f)) {
      t.dval(k) = v;
    }
  }
  return defined;
}

// Residue as its name and number ("ORI 101"), with the chain letter a
// molecule from a structure file gives it.
std::string residue_text(int i) {
  const Telvadata& t = telvadata;
  std::string id = textio::rtrim(t.rid(i));
  return textutil::trim(t.rnam(i)) + " " + (id.empty() || id[0] == '-' ? std::to_string(t.ir(i)) : id);
}

// Why a structure is rigid for free angles that its coordinates do not
// define, and what makes it flexible: told in every look-up mode.
void tell_undefined(int n, const std::vector<char>& junction, const std::vector<char>& idle) {
  const Telvadata& t = telvadata;
  std::string names;
  int named = 0;
  for (int k = 1; k <= t.ndfree && named < 3; ++k) {
    if (junction[size_t(k)] || idle[size_t(k)] || calang(k, 0) <= 2.0 * 3.141592653589793) continue;
    names += (named > 0 ? ", " : "") + textutil::trim(t.dnam(k)) + " of " + residue_text(t.idr(k));
    ++named;
  }
  if (n > named) names += ", ...";
  wrnmsg(plural(n, "free angle") + " not defined (" + strp(names) +
         "): rigid structure; the coordinates of their atoms in the file make it flexible.");
}

// Fits the angles of the linkers between chains so that each chain lands
// where the file puts it; false, with the reason told, when a chain cannot:
// the structure is then rigid, as read.
bool place_chains(const std::vector<char>& junction) {
  bool all = true;
  for (const JunctionFit& f : fit_junctions(junction)) {
    if (f.placed) continue;
    all = false;
    const std::string head = "Rigid structure: the chain from " + strp(residue_text(f.after)) +
                             " cannot be placed where the file puts it: ";
    const std::string tail =
        "; more linker residues (LNK) before it in the sequence make it flexible"
        " (a read with new sizes the linkers to the file).";
    if (f.distance > f.reach - 0.5)
      wrnmsg(head + "it starts " + realf(f.distance, 0, 1) + " A from " + strp(residue_text(f.before)) +
             ", beyond the reach of the linker (" + realf(f.reach, 0, 1) + " A)" + tail);
    else
      wrnmsg(head + "the linker's turns leave it " + realf(f.miss, 0, 2) + " A off" + tail);
  }
  return all;
}

// The coordinates of slot 0, atom by atom.
std::vector<double> held_coordinates() {
  const Telvadata& t = telvadata;
  std::vector<double> read;
  read.reserve(size_t(3) * size_t(t.na + 1));
  for (int a = 0; a <= t.na; ++a)
    for (int c = 0; c < 3; ++c) read.push_back(t.coo(c + 1, a));
  return read;
}

// RMSD after superposition of the generated coordinates on those read, over
// the atoms read (np of them); quiet: 0 for atoms that give no orientation,
// without the warning of a degenerate superposition.
double deviation_from_read(const std::vector<double>& read, int& np, bool quiet = false) {
  const Telvadata& t = telvadata;
  std::vector<double> x, y;
  for (int a = 1; a <= t.na; ++a) {
    const double* r = &read[size_t(3 * a)];
    if (!(std::fabs(r[0]) < kPresent && std::fabs(r[1]) < kPresent && std::fabs(r[2]) < kPresent))
      continue;
    for (int c = 0; c < 3; ++c) x.push_back(t.coo(c + 1, a)), y.push_back(r[c]);
  }
  np = int(x.size() / 3);
  if (np <= 3) return 0.0;
  if (!quiet) return rmsd(x.data(), y.data(), np, 0, nullptr, 0);
  std::array<double, 9> r;
  junction::V3 tr;
  if (!junction::kabsch(x, y, r, tr)) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < np; ++k)
    for (int i = 0; i < 3; ++i) {
      const double* p = &x[size_t(3 * k)];
      const double d = r[size_t(3 * i)] * p[0] + r[size_t(3 * i + 1)] * p[1] + r[size_t(3 * i + 2)] * p[2] +
                       tr[size_t(i)] - y[size_t(3 * k + i)];
      sum += d * d;
    }
  return std::sqrt(sum / np);
}

// Where a structure follows its file: for each atom read, the chain run it
// belongs to (a run of residues between linkers), -1 for atoms no file holds
// and for those that the angles of a linker place (the O before it, the
// start of the chain after it), which the fit that places the chains keeps.
struct Runs {
  std::vector<int> of_atom, of_residue;
  int count = 0;
};

Runs chain_runs(const std::vector<double>& read, const std::vector<char>& junction) {
  const Telvadata& t = telvadata;
  Runs r;
  r.of_atom.assign(size_t(t.na) + 1, -1);
  r.of_residue.assign(size_t(t.nr) + 2, -1);
  bool open = false;
  for (int i = 1; i <= t.nr; ++i) {
    bool lnk = false;
    for (int a = std::max(t.ifira(i), 1); a <= t.na && t.iar(a) <= i; ++a)
      if (t.iar(a) == i && linker_element(t.iael(a))) lnk = true;
    if (lnk) {
      open = false;
      continue;
    }
    if (!open) ++r.count, open = true;
    r.of_residue[size_t(i)] = r.count - 1;
  }
  for (int a = 1; a <= t.na; ++a) {
    const double* x = &read[size_t(3 * a)];
    const int u = t.iaunit(a);
    const bool held = std::fabs(x[0]) < kPresent && std::fabs(x[1]) < kPresent && std::fabs(x[2]) < kPresent &&
                      !linker_element(t.iael(a));
    if (held && t.iar(a) >= 1 && t.iar(a) <= t.nr && !(u >= 1 && u <= t.ndfree && junction[size_t(u)]))
      r.of_atom[size_t(a)] = r.of_residue[size_t(t.iar(a))];
  }
  return r;
}

// Residues on from an angle whose atoms it is fitted to.
constexpr int kAhead = 4;

// The atoms each angle turns that it is fitted to: those below it in the
// tree, up to kAhead residues on, so that an angle steers the chain after it
// back onto the file, not only its own atoms; never those of another run
// (the chain after a linker, superposed apart).
std::vector<std::vector<int>> fitted_atoms(const Runs& runs) {
  const Telvadata& t = telvadata;
  const int nf = t.ndfree;
  std::vector<std::vector<int>> out(size_t(nf) + 1);
  for (int a = 1; a <= t.na; ++a) {
    const int k = runs.of_atom[size_t(a)];
    if (k < 0) continue;
    for (int u = t.iaunit(a), hops = 0; u >= 1 && u <= nf && hops <= nf; u = t.iprev(u), ++hops) {
      if (t.idr(u) < t.iar(a) - kAhead) break;
      if (t.idr(u) >= 1 && t.idr(u) <= t.nr && runs.of_residue[size_t(t.idr(u))] == k) out[size_t(u)].push_back(a);
    }
  }
  return out;
}

// The residue where each run's generation starts: that of its atom nearest
// the root of the tree.
std::vector<int> run_starts(const Runs& runs) {
  const Telvadata& t = telvadata;
  const int nf = t.ndfree;
  std::vector<int> depth(size_t(nf) + 1, 0), start(size_t(runs.count), 0), best(size_t(runs.count), INT_MAX);
  for (int p = 1; p <= nf; ++p) depth[size_t(t.idgen(p))] = p;
  for (int a = 1; a <= t.na; ++a) {
    const int k = runs.of_atom[size_t(a)], u = t.iaunit(a);
    if (k < 0) continue;
    const int d = u >= 1 && u <= nf ? depth[size_t(u)] : 0;
    if (d < best[size_t(k)]) best[size_t(k)] = d, start[size_t(k)] = t.iar(a);
  }
  return start;
}

// The file's coordinates superposed on the structure generated from the
// angles as they stand, run by run, into `target`: by the atoms within
// kAhead residues of the run's start (near), so that the start does not lie
// off the file where the rest of the chain would pull a superposition over
// all of it, or by all its atoms. A run too small to orient is dropped.
// Returns the largest RMSD of a run after the superposition.
double superpose_runs(const std::vector<double>& read, Runs& runs, const std::vector<int>& start, bool near,
                      std::vector<double>& target) {
  const Telvadata& t = telvadata;
  gener();
  double worst = 0.0;
  for (int k = 0; k < runs.count; ++k) {
    std::vector<double> x, y;
    std::vector<int> at;
    for (int a = 1; a <= t.na; ++a) {
      if (runs.of_atom[size_t(a)] != k) continue;
      at.push_back(a);
      if (near && std::abs(t.iar(a) - start[size_t(k)]) > kAhead) continue;
      for (int c = 0; c < 3; ++c) x.push_back(read[size_t(3 * a + c)]), y.push_back(t.coo(c + 1, a));
    }
    std::array<double, 9> r;
    junction::V3 tr;
    if (x.size() < 9 || !junction::kabsch(x, y, r, tr)) {
      for (int a : at) runs.of_atom[size_t(a)] = -1;
      continue;
    }
    double sum = 0.0;
    for (int a : at) {
      const double* p = &read[size_t(3 * a)];
      for (int i = 0; i < 3; ++i) {
        const double v = r[size_t(3 * i)] * p[0] + r[size_t(3 * i + 1)] * p[1] + r[size_t(3 * i + 2)] * p[2] + tr[size_t(i)];
        target[size_t(3 * a + i)] = v;
        sum += (v - t.coo(i + 1, a)) * (v - t.coo(i + 1, a));
      }
    }
    worst = std::max(worst, std::sqrt(sum / double(at.size())));
  }
  return worst;
}

// Rows of a 3x4 affine map: a unit's frame in space, as gener composes them.
using Frame = std::array<double, 12>;

// The frames of every unit from the angles, in generation order (index u+1
// for unit u, from -1). With `fit` >= 0 each free angle of that run but a
// linker's is first chosen to bring its fitted atoms onto their targets,
// their places in the unit's frame taken from `old`, the frames of the
// coordinates generated last. For one angle the best turn has a closed
// form: its atoms move on circles about the axis, at P0 + cos(d) U + sin(d) V,
// so d = atan2(sum V.D, sum U.D) with D = target - P0.
void unit_frames(std::vector<Frame>& g, const std::vector<Frame>& old, int fit, const Runs& runs,
                 const std::vector<std::vector<int>>& atoms, const std::vector<double>& target,
                 const std::vector<char>& junction) {
  Telvadata& t = telvadata;
  const int nf = t.ndfree;
  g.assign(size_t(nf) + 2, Frame{});
  const double q0 = t.dval(0), q1 = t.dval(-1), q2 = t.dval(-2), q3 = t.dval(-3);
  const double n = std::sqrt(q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3);
  const double a = q0 / n, b = q1 / n, c = q2 / n, d = q3 / n;
  g[0] = g[1] = {2 * (a * a - 0.5 + b * b), 2 * (b * c - a * d), 2 * (b * d + a * c), t.dval(-4),
                 2 * (b * c + a * d), 2 * (a * a - 0.5 + c * c), 2 * (c * d - a * b), t.dval(-5),
                 2 * (b * d - a * c), 2 * (c * d + a * b), 2 * (a * a - 0.5 + d * d), t.dval(-6)};
  for (int p = 1; p <= nf; ++p) {
    const int j = t.idgen(p);
    const Frame& A = g[size_t(std::max(t.iprev(j), -1) + 1)];
    double E[3][3], O[3];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k)
        E[k][r] = A[size_t(4 * r)] * t.r0(3 * k + 1, j) + A[size_t(4 * r + 1)] * t.r0(3 * k + 2, j) +
                  A[size_t(4 * r + 2)] * t.r0(3 * k + 3, j);
      O[r] = A[size_t(4 * r)] * t.r0(10, j) + A[size_t(4 * r + 1)] * t.r0(11, j) + A[size_t(4 * r + 2)] * t.r0(12, j) +
             A[size_t(4 * r + 3)];
    }
    const int jr = t.idr(j) >= 1 && t.idr(j) <= t.nr ? runs.of_residue[size_t(t.idr(j))] : -1;
    if (fit >= 0 && jr == fit && !junction[size_t(j)]) {
      const Frame& W = old[size_t(j + 1)];
      double su = 0.0, sv = 0.0, norm = 0.0;
      for (int at : atoms[size_t(j)]) {
        if (runs.of_atom[size_t(at)] < 0) continue;
        double v[3], l[3];
        for (int r = 0; r < 3; ++r) v[r] = t.coo(r + 1, at) - W[size_t(4 * r + 3)];
        for (int k = 0; k < 3; ++k) l[k] = W[size_t(k)] * v[0] + W[size_t(4 + k)] * v[1] + W[size_t(8 + k)] * v[2];
        for (int r = 0; r < 3; ++r) {
          const double u = E[1][r] * l[1] + E[2][r] * l[2], w = E[2][r] * l[1] - E[1][r] * l[2];
          const double dr = target[size_t(3 * at + r)] - (O[r] + E[0][r] * l[0]);
          su += u * dr, sv += w * dr, norm += u * u;
        }
      }
      if (norm > 1e-6 && std::hypot(su, sv) > 1e-9 * norm) t.dval(j) = std::atan2(sv, su);
    }
    const double co = std::cos(t.dval(j)), si = std::sin(t.dval(j));
    Frame& B = g[size_t(j + 1)];
    for (int r = 0; r < 3; ++r) {
      B[size_t(4 * r)] = E[0][r];
      B[size_t(4 * r + 1)] = co * E[1][r] + si * E[2][r];
      B[size_t(4 * r + 2)] = co * E[2][r] - si * E[1][r];
      B[size_t(4 * r + 3)] = O[r];
    }
  }
}

// Free angles turned so that a structure rebuilt with the library's geometry
// follows the file's coordinates along its whole length. Angles measured one
// by one from a file of another geometry (bond angles a few degrees off the
// library's) each carry a small error that the chain after them inherits, so
// that a long chain drifts off its file by Angstroms. Here each angle is
// chosen, in the order the structure is generated, so that the atoms it
// turns within a few residues on come as near as they can to where the file
// puts them, the file superposed on each chain near its start: the chain
// after an angle then starts from where the file has it, and errors no
// longer add up. Chain by chain (the angles of a chain turn the chains after
// it, whose file is superposed anew once it is fitted), three passes. Only a
// structure that lies off its file by more than `from` (RMSD per chain) is
// refitted, so that a file of the library's own geometry keeps its measured
// angles.
void follow_file(const std::vector<double>& read, double from, const std::vector<char>& junction) {
  if (telvadata.ndfree < 1) return;
  Runs runs = chain_runs(read, junction);
  const std::vector<std::vector<int>> atoms = fitted_atoms(runs);
  const std::vector<int> start = run_starts(runs);
  std::vector<double> target(read.size(), 0.0);
  if (superpose_runs(read, runs, start, false, target) <= from) return;
  std::vector<Frame> g, old;
  for (int pass = 0; pass < 3; ++pass)
    for (int k = 0; k < runs.count; ++k) {
      superpose_runs(read, runs, start, true, target);
      unit_frames(old, old, -1, runs, atoms, target, junction);
      unit_frames(g, old, k, runs, atoms, target, junction);
    }
}

// Keeps the generated coordinates when they match the coordinates as read
// within the tolerance after superposition; otherwise the structure is rigid.
void decide_flexible(int format) {
  Telvadata& t = telvadata;
  const std::vector<double> read = held_coordinates();
  t.i0styp = 1;
  gener();
  int np = 0;
  const double dev = deviation_from_read(read, np);
  double tol = double(0.003f) * std::sqrt(double(t.nr)) * (format == 2 ? 10.0 : 1.0);
  if (np <= 3) {
    wrnmsg("Too few atoms. Assuming a rigid structure.");
    t.i0styp = 2;
  } else if (dev > tol) {
    t.i0styp = 2;
    putlin(1, "Rigid structure: rebuilt from its torsion angles it would lie " + realf(dev, 0, 3) +
                  " A RMSD from the file (more than " + realf(tol, 0, 3) +
                  " A); the option flexible rebuilds it all the same.");
  } else {
    return;
  }
  for (int a = 0; a <= t.na; ++a)
    for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = read[size_t(3 * a + c)];
  gener();
}

}  // namespace

int getcor(std::istream& in, int& format, const std::string& chains, double& tf, int& next,
           int mode) {
  Telvadata& t = telvadata;
  bool cont = next > 0;
  if (!cont) {
    // Remarks and the digits announcement of one file do not carry over to the next.
    g.tfs.clear();
    g.digits = false;
    g.own_chains.clear();
    gc = ChainState();
    if (format != 1) {
      const FileScan f = scan_pdb(in);
      const std::string sel = f.segments.selection(textio::rtrim(chains));
      if (!f.chains.empty()) gc.first = f.chains[0];
      gc.segments = f.segments;
      gc.segments.restart();
      segment_chains(f.segments);
      untaken_chains(f, sel);
      g.own_chains = own_numbered_chains(f, sel);
      gc.place = placing(f, sel);
      // Chains of the file the molecule lacks and the read leaves out, for
      // the restraint readers to name.
      for (char c : f.chains)
        if (!takes(sel, c, f.chains[0]) && gc.place.chains.find(c) == std::string::npos) passedover::add_chain(c);
    }
  }
  for (int a = 1; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) t.coo(c, a) = kNoCoord;
  g.nstruct = (cont ? g.nstruct : 0) + 1;
  tf = 0.0;
  Reader reader(in, format, chains, tf, mode);
  if (!reader.run(next, cont)) return 0;
  tell_absent();
  // A structure without one atom of the molecule is for the caller to refuse.
  if (reader.placed() == 0) return 0;
  if (g.nstruct <= int(g.tfs.size()) && g.tfs[size_t(g.nstruct - 1)] >= 0.0)
    tf = g.tfs[size_t(g.nstruct - 1)];
  pseudo_positions();
  const int missing = report_missing(mode);
  const std::vector<char> junction = junction_angles();
  const int joined = int(std::count(junction.begin() + 1, junction.end(), 1));
  const std::vector<char> idle = idle_angles();
  const int defined = torsions_from_coordinates(junction, idle);
  const int undefined = t.ndfree - joined - defined;
  if (undefined > 0) {
    t.i0styp = 2;
    tell_undefined(undefined, junction, idle);
  }
  const std::vector<double> as_read = held_coordinates();
  gencor(1);
  if (undefined == 0 && t.i0styp == 1) {
    follow_file(as_read, kFollowFrom, junction);
    // The fits after this one measure against the file's coordinates.
    for (int a = 0; a <= t.na; ++a)
      for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = as_read[size_t(3 * a + c)];
  }
  if (joined > 0 && t.i0styp != 2 && !place_chains(junction)) t.i0styp = 2;
  if (undefined == 0) fit_frame_torsions();
  if (t.i0styp == 1) {
    // A flexible structure is rebuilt with the library's geometry: a file of
    // another geometry lands off its own coordinates, and the read says so.
    constexpr double kTold = 0.3;
    const std::vector<double> read = held_coordinates();
    gener();
    int np = 0;
    const double dev = deviation_from_read(read, np, true);
    if (dev > kTold)
      putlin(1, "Flexible structure rebuilt from its torsion angles: " + realf(dev, 0, 2) +
                    " A RMSD from the file's coordinates (the option rigid keeps them).");
    tell_placed(missing);
    return reader.placed();
  }
  if (t.i0styp == 2) {
    gener();
    note_missing(mode);
    return reader.placed();
  }
  decide_flexible(format);
  if (t.i0styp == 1)
    tell_placed(missing);
  else
    note_missing(mode);
  return reader.placed();
}
