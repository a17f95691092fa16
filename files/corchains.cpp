// Chains of the coordinate reader: the chains of a PDB file (letters,
// segments, chains parted by TER records alone), the chains a selection
// takes, the residue each record lands on and the warnings that name the
// residues the molecule lacks.
#include "files/corchains.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/passedover.h"

namespace corchains {
namespace {

constexpr int kLineLen = 200;

// A residue named by an element symbol (ZN, NA, CA, MG): an ion, never a
// residue of a chain, whatever its number.
bool ion_name(const std::string& name) {
  if (name.empty() || name.size() > 2) return false;
  for (int z = 1; z <= 110; ++z) {
    std::string e = textutil::trim(corfield::elsym(z));
    for (char& c : e) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (e == name) return true;
  }
  return false;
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
  // Names of the records whose name field begins with a digit, each once in
  // the order the file gives them: residue name, name as read (1HB as HB1)
  // and as the file writes it.
  struct Lead {
    std::string res, name, raw;
  };
  std::vector<Lead> lead_digit;
  std::set<std::pair<std::string, std::string>> lead_seen;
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
    std::string atom;
    if (line[12] >= '0' && line[12] <= '9' && corfield::read_name(line.substr(12, 4), atom))
      if (std::string res = textutil::trim(line.substr(17, 4)); f.lead_seen.emplace(res, atom).second)
        f.lead_digit.push_back({res, atom, textutil::trim(line.substr(12, 4))});
  }
  in.clear();
  in.seekg(start);
  return f;
}

// Whether a file numbers the protons of a group of two from 1 (1HB, 2HB)
// where the library numbers them from 2 (HB2, HB3), as older PDB files do:
// a name 1HB of a residue type without HB1 but with HB2 says so, unless a
// name 3HB of such a group says the names carry the library's digits (the
// names write pdb old gives). Residue types by the library's names. The
// first two groups so numbered, as the file names them and as they are read
// ("1HB and 2HB read as HB2 and HB3"), go to `examples`.
bool numbers_protons_from_one(const FileScan& f, std::string& examples) {
  const Telvadata& t = telvadata;
  bool one = false, own = false;
  std::vector<std::string> groups;
  for (const auto& [res, name, raw] : f.lead_digit) {
    int type = 0;
    for (int k = 1; k <= t.naa && type == 0; ++k) {
      const std::string n = textutil::trim(t.aanam(k));
      if (t.aatyp(k) == "RESID" && (n == res || (res.size() == 3 && n.compare(0, 3, res) == 0))) type = k;
    }
    if (type == 0 || name.size() < 2) continue;
    auto has = [&](const std::string& a) {
      for (int j = 1; j <= t.nat(type); ++j)
        if (textutil::trim(t.atnam(j, type)) == a) return true;
      return false;
    };
    const std::string group = name.substr(0, name.size() - 1);
    const char d = name.back();
    if (has(group + "1") || !has(group + "2")) continue;
    if (d == '1') {
      one = true;
      if (groups.size() < 2 && std::find(groups.begin(), groups.end(), group) == groups.end()) {
        groups.push_back(group);
        // The partner as the file writes it: the leading digit 2.
        std::string two = raw;
        two[0] = '2';
        const bool pair = f.lead_seen.count({res, group + "2"}) > 0;
        examples += std::string(examples.empty() ? "" : ", ") + raw + (pair ? " and " + two : "") +
                    (examples.empty() ? " read as " : " as ") + group + "2" + (pair ? " and " + group + "3" : "");
      }
    }
    if (d > '2' && d <= '9' && has(name) && !has(group + char(d + 1))) own = true;
  }
  return one && !own && !f.ours;
}

}  // namespace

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

namespace {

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

// The chain letters that write pdb gives the chains of a molecule without
// letters of its own (one from a sequence file): A, B, ... chain by chain,
// the chains parted by linkers. Empty where no linker parts two chains.
std::string implied_letters() {
  const Telvadata& t = telvadata;
  std::string ids(size_t(t.nr), '-');
  char letter = 'A';
  bool started = false, gap = false, parted = false;
  for (int i = 1; i <= t.nr; ++i) {
    if (linker_residue(i)) {
      gap = started;
      continue;
    }
    if (gap) {
      parted = true;
      if (letter == 'Z') return "";
      ++letter;
    }
    ids[size_t(i - 1)] = letter;
    started = true;
    gap = false;
  }
  return parted ? ids : std::string();
}

// How many of a file chain's residues exist under a reading, with the names
// the records give.
int fits(const FileScan& f, char chain, const std::function<int(int)>& residue) {
  int n = 0;
  for (const auto& [num, name] : f.keys.at(chain)) {
    const int i = residue(num);
    n += i > 0 && name_agrees(name, i);
  }
  return n;
}

// The shift of numbers that puts most residues of a file chain on residues
// of the molecule's chain of the same letter with their names (chain B
// 1-56 of the file as B 101-156 of the molecule); 0 when none does better.
int best_shift(const FileScan& f, char chain, const Placing& p) {
  std::map<std::string, std::vector<int>> by_name;
  for (const auto& [key, i] : p.by_number)
    if (key.first == chain) {
      const std::string own = textutil::trim(telvadata.rnam(i));
      by_name[own].push_back(key.second);
      if (own.size() > 3) by_name[own.substr(0, 3)].push_back(key.second);
    }
  std::map<long, int> votes;
  for (const auto& [num, name] : f.keys.at(chain)) {
    auto it = by_name.find(name);
    if (it == by_name.end()) continue;
    for (int ir : it->second) ++votes[long(ir) - num];
  }
  long best = 0;
  int most = 0;
  for (const auto& [d, n] : votes)
    if (n > most && d != 0 && d > INT_MIN / 2 && d < INT_MAX / 2) best = d, most = n;
  return int(best);
}

// Chooses for each chain of a file read onto a molecule with chain letters
// how its records find their residues: by the residue identifiers (B 1 of
// a molecule that took chain B 1-56 from a file and numbered it 101-156),
// by the molecule's own numbers within the chain of the same letter (a file
// this program wrote), or by those numbers shifted (chain B numbered from 1
// in the file, from 101 in the molecule). The reading under which more
// residues exist with the names the records give wins; where several find
// as many, in that order, but the molecule's numbers before the identifiers
// where the header says this program wrote the file (a part of a chain
// written, B 101-104 of B 1-4, 101-104). Where the identifiers and the
// numbers tie and the file does not say, the choice is told; a shift is
// told. With `full` (letters a molecule without them is given) a chain
// takes a reading only where it places every residue of the chain; false
// when one does not.
bool choose_readings(const FileScan& f, const std::string& sel, Placing& p, bool full) {
  const Telvadata& t = telvadata;
  std::vector<std::string> shifts;
  for (char chain : f.chains) {
    if (!takes(sel, chain, f.chains[0])) continue;
    if (p.chains.find(chain) == std::string::npos) {
      if (full) return false;
      continue;
    }
    auto by_id = [&](int num) {
      auto it = p.by_id.find(std::string(1, chain).append(textio::cut(intstr(num), 4)));
      return it == p.by_id.end() ? 0 : it->second;
    };
    auto by_number = [&](int num, long d) {
      const long n = long(num) + d;
      if (n < INT_MIN || n > INT_MAX) return 0;
      auto it = p.by_number.find({chain, int(n)});
      return it == p.by_number.end() ? 0 : it->second;
    };
    const int ids = full ? -1 : fits(f, chain, by_id);
    const int numbers = fits(f, chain, [&](int n) { return by_number(n, 0); });
    const int d = best_shift(f, chain, p);
    const int shifted = d != 0 ? fits(f, chain, [&](int n) { return by_number(n, d); }) : -1;
    Reading r{Reading::kIds, 0};
    int best = ids;
    if (numbers > best || (numbers == best && f.ours)) r = {Reading::kNumbers, 0}, best = numbers;
    if (shifted > best) r = {Reading::kNumbers, d}, best = shifted;
    if (full && best < int(f.keys.at(chain).size())) return false;
    p.reading[chain] = r;
    if (r.kind == Reading::kNumbers && r.shift != 0) {
      const auto& keys = f.keys.at(chain);
      const long lo = keys.begin()->first, hi = keys.rbegin()->first;
      auto span = [](long a, long b) { return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b); };
      char own = chain;  // the file's letter of a chain read onto another
      for (const auto& [from, onto] : p.alias)
        if (onto == chain) own = from;
      shifts.push_back(std::string(1, own) + " " + span(lo, hi) + " of the file read onto chain " +
                       std::string(1, chain) + " " + span(lo + d, hi + d));
    }
    // The identifiers and the molecule's numbers put records on different
    // residues alike well: the choice is told, with an example of each.
    if (ids >= 0 && ids == numbers && numbers > 0 && !f.ours && r.kind == Reading::kIds) {
      int num_id = 0, id0 = 0, num_own = 0, own0 = 0;
      for (const auto& [num, name] : f.keys.at(chain)) {
        const int i = by_id(num), j = by_number(num, 0);
        if (i != j && i > 0 && id0 == 0) num_id = num, id0 = i;
        if (i != j && j > 0 && own0 == 0) num_own = num, own0 = j;
      }
      if (id0 > 0 && own0 > 0)
        wrnmsg("Chain " + strp(std::string(1, chain)) +
               " fits the molecule alike by the file's numbers and by its own:@/read by the file's (" +
               strp(std::string(1, chain)) + " " + intp(num_id) + " as residue " + intp(t.ir(id0)) +
               "), not by its own (" + strp(std::string(1, chain)) + " " + intp(num_own) + " as residue " +
               intp(t.ir(own0)) + ").");
    }
  }
  for (const std::string& x : shifts) putlin(2, "Chain " + strp(x) + " of the molecule.");
  return true;
}

// Where the chains a read takes from the file are as many as the
// molecule's (two or more) but lettered otherwise (H and L, C and D, a and
// b onto A and B), the file's chains go onto the molecule's in their order,
// as a read with new would letter them: the scan of the file is given the
// molecule's letters.
FileScan aliased(const FileScan& f, const std::string& sel, Placing& p) {
  std::string taken;
  for (char c : f.chains)
    if (takes(sel, c, f.chains[0])) taken += c;
  bool known = true;
  for (char c : taken) known = known && p.chains.find(c) != std::string::npos;
  if (known || taken.size() < 2 || taken.size() != p.chains.size()) return f;
  FileScan g = f;
  g.chains.clear();
  g.keys.clear();
  for (size_t k = 0; k < taken.size(); ++k) {
    const char c = p.chains[k];
    p.alias[taken[k]] = c;
    g.chains += c;
    g.keys[c] = f.keys.at(taken[k]);
  }
  return g;
}

Placing placing(const FileScan& file, const std::string& file_sel) {
  const Telvadata& t = telvadata;
  Placing p;
  p.ours = file.ours;
  p.lettered = t.nr > 0;
  for (int i = 1; i <= t.nr && p.lettered; ++i) p.lettered = linker_residue(i) || chain_of(i) != ' ';
  // A molecule without letters whose linkers part it into chains has the
  // letters write pdb gives them; a file is read by them where each chain it
  // holds finds every residue in the molecule's chain of its letter.
  const std::string implied = p.lettered ? std::string() : implied_letters();
  if (!p.lettered && implied.empty()) return p;
  for (int i = 1; i <= t.nr; ++i) {
    const std::string id = textio::rtrim(t.rid(i));
    // A linker between chains belongs to no chain.
    if (linker_residue(i)) {
      p.by_id.emplace(id, i);
      continue;
    }
    const char c = implied.empty() ? chain_of(i) : implied[size_t(i - 1)];
    if (p.chains.find(c) == std::string::npos) p.chains += c;
    p.by_id.emplace(id, i);
    p.by_number.emplace(std::make_pair(c, t.ir(i)), i);
    p.by_ir.emplace(t.ir(i), i);
  }
  // Chains lettered otherwise go onto the molecule's in order: from here on
  // the file's chains carry the molecule's letters, every one taken.
  const FileScan f = aliased(file, file_sel, p);
  const std::string sel = p.alias.empty() ? file_sel : std::string("*");
  const std::string& file_chains = f.chains;
  if (!implied.empty()) {
    // Else the numbers as they stand, as in a molecule of no chains.
    Placing by_letters = p;
    if (!choose_readings(f, sel, by_letters, true)) {
      Placing none;
      none.ours = f.ours;
      return none;
    }
    p = by_letters;
    p.lettered = true;
    return p;
  }
  int taken = 0;
  for (char c : file_chains) taken += takes(sel, c, file_chains[0]);
  p.by_numbers_only = p.chains.size() == 1 && taken <= 1;
  choose_readings(f, sel, p, false);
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

}  // namespace

void FileChains::start(std::istream& in, const std::string& chains) {
  *this = FileChains();
  const FileScan f = scan_pdb(in);
  const std::string sel = f.segments.selection(textio::rtrim(chains));
  if (!f.chains.empty()) first_ = f.chains[0];
  segments_ = f.segments;
  segments_.restart();
  segment_chains(f.segments);
  untaken_chains(f, sel);
  place_ = placing(f, sel);
  if (!place_.alias.empty()) {
    std::string from, onto;
    size_t k = 0;
    for (char c : f.chains) {
      auto it = place_.alias.find(c);
      if (it == place_.alias.end()) continue;
      const std::string sep = k == 0 ? "" : k + 1 == place_.alias.size() ? " and " : ", ";
      from += sep + c, onto += sep + it->second, ++k;
    }
    putlin(2, "Chains " + strp(from) + " of the file read onto chains " + strp(onto) + " of the molecule, in order.");
  }
  std::string examples;
  from_one_ = numbers_protons_from_one(f, examples);
  if (from_one_)
    putlin(2, "Names with a leading digit number the protons of a group of two from 1, as older files do: " +
                  strp(examples) + ".");
  // Chains of the file the molecule lacks and the read leaves out, for the
  // restraint readers to name.
  for (char c : f.chains)
    if (!takes(sel, c, f.chains[0]) && place_.chains.find(c) == std::string::npos) passedover::add_chain(c);
}

void FileChains::boundary(const std::string& line, char atom_chain) {
  const bool ter = line.compare(0, 3, "TER") == 0;
  const bool model = line.compare(0, 5, "MODEL") == 0 || line.compare(0, 6, "ENDMDL") == 0;
  // A TER ends the chain of the ATOM records before it: HETATM residues
  // between them whose numbers run on from the chain's last (a modified
  // residue or a cap at the end, past a residue with an insertion code) are
  // of the chain; those numbered apart (ions, ligands) are not.
  if (ter) {
    auto pend = het_pending_.find(atom_chain);
    auto end = chain_end_.find(atom_chain);
    if (pend != het_pending_.end() && end != chain_end_.end()) {
      int last = end->second;
      for (auto it = pend->second.begin(); it != pend->second.end();) {
        if (it->first <= last || it->first > last + 2 || ion_name(it->second)) break;
        last = it->first;
        het_inside_[atom_chain].insert(*it);
        it = pend->second.erase(it);
      }
    }
    chain_end_.erase(atom_chain);
  }
  if (ter || model) set_apart();
  if (model) chain_end_.clear();
}

void FileChains::set_apart() {
  for (const auto& [chain, res] : het_pending_) het_apart_[chain].insert(res.begin(), res.end());
  het_pending_.clear();
}

void FileChains::het_record(const std::string& line, const std::string& sel, char first_chain) {
  std::string p = line;
  p.resize(27, ' ');
  const char chain = segments_.chain(line);
  int num = 0;
  if (chain == corfield::SegmentChains::kPastZ || !textio::readintbn(p.substr(22, 4), num)) return;
  if (!takes(sel, chain, first_chain == ' ' ? chain : first_chain)) return;
  const std::string name = textutil::trim(p.substr(17, 4));
  // Waters are no residues of the chain, wherever they stand.
  if (name == "HOH" || name == "WAT" || name == "DOD" || name == "H2O") return;
  auto end = chain_end_.find(chain);
  if (end != chain_end_.end() && num == end->second + 1 && !ion_name(name)) {
    end->second = num;
    het_inside_[chain].emplace(num, name);
    return;
  }
  het_pending_[chain].emplace(num, name);
}

void FileChains::atom_taken(char chain) {
  auto pend = het_pending_.find(chain);
  if (pend == het_pending_.end()) return;
  het_inside_[chain].insert(pend->second.begin(), pend->second.end());
  het_pending_.erase(pend);
}

// A molecule without chain letters, and a residue of no chain, go by the
// identifier where one matches, else by the number as read.
bool FileChains::place(char file_chain, bool linker, int& num, char& absent) const {
  const Placing& p = place_;
  const char chain = p.onto(file_chain);
  const std::string id = std::string(1, chain).append(textio::cut(intstr(num), 4));
  const bool known = p.chains.find(chain) != std::string::npos;
  auto reading = p.reading.find(chain);
  if (!p.lettered || linker || (p.by_numbers_only && !known)) {
    auto it = p.by_id.find(id);
    if (it != p.by_id.end()) num = telvadata.ir(it->second);
    return true;
  }
  int i = 0;
  if (known && reading != p.reading.end() && reading->second.kind == Reading::kNumbers) {
    const long n = long(num) + reading->second.shift;
    auto it = n >= INT_MIN && n <= INT_MAX ? p.by_number.find({chain, int(n)}) : p.by_number.end();
    if (it != p.by_number.end()) i = it->second;
  } else if (known) {
    auto it = p.by_id.find(id);
    if (it != p.by_id.end()) i = it->second;
  }
  if (i == 0 && p.ours) {
    auto it = p.by_ir.find(num);
    if (it != p.by_ir.end()) i = it->second;
  }
  if (i > 0) {
    num = telvadata.ir(i);
    return true;
  }
  absent = file_chain;
  return false;
}

bool FileChains::absent(char chain, int num, int mode) {
  // A chain of a digit, which no molecule's residue carries (the sequence
  // read named it), is passed over and named, not an error.
  if (mode == 0 && !(place_.lettered && chain >= '0' && chain <= '9')) {
    errmsg("Residue " + intp(num) + " of chain " + strp(std::string(1, chain)) +
           " not in the molecule (unknown=skip passes over it).");
    return false;
  }
  absent_[chain].insert(num);
  return true;
}

// The molecule takes the file's numbers as they stand where it has no chain
// letters: a record of a later chain would overwrite an earlier chain's
// atoms or be taken as the start of another structure.
bool FileChains::fallen(char chain, char by, int num, int mode) {
  if (mode == 0) {
    errmsg("Residue " + intp(num) + " of chain " + strp(std::string(1, chain)) + " falls on a residue that chain " +
           strp(std::string(1, by)) + " gave (unknown=skip passes over it).");
    return false;
  }
  fallen_[{chain, by}].insert(num);
  return true;
}

// Warns of the residues of the file's chains that the molecule lacks, and of
// those that fell on residues another chain gave, by chain, by the file's
// numbers.
void FileChains::tell_absent() {
  for (const auto& [chain, nums] : absent_) {
    const std::string c(1, chain);
    const bool known = place_.chains.find(place_.onto(chain)) != std::string::npos;
    tell_list(nums, told_[chain],
              [&](int n) {
                return known ? plural(n, "residue") + " of chain " + strp(c) + " not in the molecule skipped: "
                             : "Chain " + strp(c) + " not in the molecule, " + plural(n, "residue") + " skipped: ";
              },
              chain);
  }
  for (const auto& [chains, nums] : fallen_) {
    const std::string c(1, chains.first), o(1, chains.second);
    tell_list(nums, told_fallen_[chains],
              [&](int n) {
                return plural(n, "residue") + " of chain " + strp(c) +
                       (n == 1 ? " falls on a residue that chain " : " fall on residues that chain ") + strp(o) +
                       " gave, skipped: ";
              },
              chains.first);
  }
  for (const auto& [chains, nums] : gapped_) {
    const std::string c(1, chains.first), o(1, chains.second);
    tell_list(nums, told_gapped_[chains],
              [&](int n) {
                return plural(n, "residue") + " of chain " + strp(c) + (n == 1 ? " falls" : " fall") +
                       " in a gap of chain " + strp(o) + ", skipped: ";
              },
              chains.first);
  }
  for (const auto& [chain, res] : het_inside_)
    for (const auto& [num, name] : res)
      if (told_het_[chain].insert({num, name}).second)
        wrnmsg("HETATM residue " + strp(name) + " " + intp(num) + " of chain " + strp(std::string(1, chain)) +
               " not read.");
  // Ions and ligands numbered apart from their chain, by chain, a long list
  // in further warnings.
  set_apart();
  for (const auto& [chain, res] : het_apart_) {
    std::vector<std::string> fresh;
    for (const auto& [num, name] : res)
      if (told_het_[chain].insert({num, name}).second) fresh.push_back(name + " " + std::to_string(num));
    constexpr size_t kPerLine = 10;
    for (size_t k = 0; k < fresh.size(); k += kPerLine) {
      std::string list;
      for (size_t j = k; j < std::min(fresh.size(), k + kPerLine); ++j) list += (j > k ? ", " : "") + fresh[j];
      const std::string c(1, chain);
      wrnmsg((k > 0 ? "HETATM residues apart from chain " + strp(c) + " not read (continued): "
                    : (fresh.size() > 1 ? "HETATM residues" : "HETATM residue") + std::string(" apart from chain ") +
                          strp(c) + " (ions, ligands) not read: ") +
             strp(list) + ".");
    }
  }
  for (const auto& [chain, dup] : twice_)
    for (const auto& [k, names] : dup) {
      std::string list;
      for (const std::string& n : names)
        if (told_twice_[k].insert(n).second) list += (list.empty() ? "" : ", ") + n;
      if (list.empty()) continue;
      wrnmsg("Residue " + strp(textutil::trim(telvadata.rnam(k))) + " " + intp(twice_num_[k]) + " of chain " +
             strp(std::string(1, chain)) + " holds " + (names.size() > 1 ? "atoms " : "atom ") + strp(list) +
             " twice without an alternate location: the first record kept.");
    }
  for (const auto& [chain, codes] : inserted_) {
    std::vector<std::string> fresh;
    for (const auto& [num, code] : codes)
      if (told_inserted_[chain].insert({num, code}).second) fresh.push_back(std::to_string(num) + code);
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

}  // namespace corchains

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

namespace corfield {

namespace {
std::string segment_of(const std::string& line) {
  return line.size() > 72 ? textutil::trim(line.substr(72, 4)) : std::string();
}
}  // namespace

void SegmentChains::scan(std::istream& in) {
  used_ = false;
  segs_.clear();
  letters_.clear();
  taken_.clear();
  last_ = 0;
  const std::streampos start = in.tellg();
  if (start == std::streampos(-1)) return;
  std::string line;
  bool seen = false;  // a record with a segment identifier met
  while (textio::getline(in, line)) {
    if (line.compare(0, 6, "ENDMDL") == 0) break;
    if (line.compare(0, 5, "ATOM ") != 0 || line.size() < 22) continue;
    if (line[21] != ' ') {
      if (taken_.find(line[21]) == std::string::npos) taken_ += line[21];
      continue;
    }
    // A record without a segment identifier after one with an identifier
    // belongs to that segment; records without one before any are a segment
    // of their own (a protein before its waters of segment WAT).
    const std::string seg = segment_of(line);
    if (seg.empty() && seen) continue;
    seen = seen || !seg.empty();
    if (std::find(segs_.begin(), segs_.end(), seg) == segs_.end()) segs_.push_back(seg);
  }
  in.clear();
  in.seekg(start);
  // Segments are chains where there are two or more, or one beside chains
  // with letters (which it must not join).
  used_ = segs_.size() > 1 || (segs_.size() == 1 && !taken_.empty());
  if (!used_) return segs_.clear();
  // A segment named by a single letter that no other segment and no chain
  // has keeps it as its chain; the others take the letters left.
  for (const std::string& seg : segs_)
    if (seg.size() == 1 && chain_letter(seg[0]) && taken_.find(seg[0]) == std::string::npos &&
        std::count(segs_.begin(), segs_.end(), seg) == 1)
      letters_ += seg[0];
}

namespace {
bool record(std::string_view l, const char* kind) { return l.substr(0, std::strlen(kind)) == kind; }
bool atom_record(std::string_view l) { return record(l, "ATOM  ") || record(l, "HETATM") || record(l, "ANISOU"); }
}  // namespace

namespace {

// The median distance between the atoms that two stretches of ATOM records
// (line ranges [a0, a1) and [b0, b1)) hold alike (residue number and name,
// atom name); a negative value where they share no atom.
double stretch_median(const std::vector<std::string_view>& l, size_t a0, size_t a1, size_t b0, size_t b1) {
  auto key = [](std::string_view x) { return std::string(x.substr(12, 4)).append(x.substr(17, 10)); };
  auto xyz = [](std::string_view x, double* c) {
    for (int k = 0; k < 3; ++k)
      if (!textio::readreal(std::string(x.substr(size_t(30 + 8 * k), 8)), c[k])) return false;
    return true;
  };
  std::map<std::string, std::array<double, 3>> first;
  for (size_t i = a0; i < a1; ++i) {
    std::array<double, 3> c;
    if (record(l[i], "ATOM  ") && l[i].size() >= 54 && xyz(l[i], c.data())) first.emplace(key(l[i]), c);
  }
  std::vector<double> d;
  for (size_t i = b0; i < b1; ++i) {
    double c[3];
    if (!record(l[i], "ATOM  ") || l[i].size() < 54 || !xyz(l[i], c)) continue;
    auto it = first.find(key(l[i]));
    if (it == first.end()) continue;
    double s = 0;
    for (int k = 0; k < 3; ++k) s += (c[k] - it->second[size_t(k)]) * (c[k] - it->second[size_t(k)]);
    d.push_back(std::sqrt(s));
  }
  if (d.empty()) return -1.0;
  std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
  return d[d.size() / 2];
}

}  // namespace

std::string letter_ter_chains(std::string& text, int* models_found) {
  // Atoms of two chains cannot lie on each other: where most atoms of the
  // stretch after a TER lie this near the same atoms of the model's first
  // chain, the stretch is the next model (an ensemble, superposed), else a
  // chain of the same sequence (a homodimer).
  constexpr double kSamePlace = 4.0;
  if (models_found) *models_found = 0;
  // Lines as they stand, with their ends, so that the text keeps every byte
  // but the chain column.
  std::vector<std::pair<size_t, size_t>> lines;  // start, length without the line end
  for (size_t a = 0; a < text.size();) {
    size_t b = text.find('\n', a);
    if (b == std::string::npos) b = text.size();
    size_t e = b;
    if (e > a && text[e - 1] == '\r') --e;
    lines.emplace_back(a, e - a);
    a = b + 1;
  }
  // Views of the lines: the text is changed in place (column 22) only at the end.
  std::vector<std::string_view> text_of(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) text_of[i] = std::string_view(text).substr(lines[i].first, lines[i].second);
  bool models = false;
  for (const std::string_view l : text_of) {
    if (record(l, "MODEL")) models = true;
    if (record(l, "ATOM  ") && (l.size() < 22 || l[21] != ' ' || !segment_of(std::string(l)).empty())) return "";
  }
  // The chain of each line: -1 for lines of no chain.
  std::vector<int> chain(lines.size(), -1);
  auto line = [&](size_t i) { return text_of[i]; };
  auto number = [&](std::string_view l, int& num) {
    return atom_record(l) && l.size() >= 27 && textio::readintbn(std::string(l.substr(22, 4)), num);
  };
  auto resname = [](std::string_view l) { return textutil::trim(std::string(l.substr(17, 4))); };
  auto water = [&](std::string_view l) {
    const std::string n = resname(l);
    return n == "HOH" || n == "WAT" || n == "DOD" || n == "H2O";
  };
  // The end of the stretch of records from line j on: the next TER, MODEL,
  // ENDMDL or END record, or the end of the text.
  auto stretch_end = [&](size_t j) {
    while (j < lines.size() && !record(line(j), "TER") && !record(line(j), "MODEL") &&
           !record(line(j), "ENDMDL") && !record(line(j), "END"))
      ++j;
    return j;
  };
  int current = 0, most = 0;
  int last = INT_MIN;             // number of the last ATOM record's residue
  int first_num = 0;              // the model's first residue, as its first ATOM record gives it
  std::string first_res;
  size_t first_line = 0;          // line of that record
  bool after_ter = false, have_first = false;
  // The chain that the records after a TER begin (-1 none decided), from the
  // first ATOM record on, or from a HETATM record numbered up to that
  // record's residue (a capping group opening the chain); an ion or ligand
  // numbered past it stays with the chain before the TER.
  int pending = -1, pending_at = 0;
  bool pending_model = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view l = line(i);
    if (record(l, "MODEL") || record(l, "ENDMDL")) {
      current = 0, after_ter = false, have_first = false, last = INT_MIN, pending = -1;
      continue;
    }
    if (record(l, "TER")) {
      after_ter = true, pending = -1;
      chain[i] = current;
      continue;
    }
    int num = 0;
    if (!number(l, num)) continue;
    // The first ATOM record after a TER decides: numbers that do not go on
    // past the last residue before the TER begin another chain, unless, in
    // a file without MODEL records, it is the model's first residue again,
    // under its name and in its place (the next model).
    if (after_ter && !water(l)) {
      size_t j = i;
      while (j < lines.size() && !record(line(j), "ATOM  ") && !record(line(j), "TER") &&
             !record(line(j), "MODEL") && !record(line(j), "ENDMDL") && !record(line(j), "END"))
        ++j;
      int at = 0;
      if (j < lines.size() && record(line(j), "ATOM  ") && number(line(j), at)) {
        const std::string_view a = line(j);
        const bool again = !models && have_first && at == first_num && resname(a) == first_res;
        double median = -1.0;
        if (again) median = stretch_median(text_of, first_line, stretch_end(first_line), j, stretch_end(j));
        if (again && median < kSamePlace) {
          pending = 0, pending_at = at, pending_model = true;
        } else if (at <= last) {
          pending = current + 1, pending_at = at, pending_model = false;
        }
      }
      // Decided, or no ATOM record before the next boundary (ligands after
      // the last chain): the records up to it are not looked through again.
      after_ter = false;
    }
    if (pending >= 0 && (record(l, "ATOM  ") || (!water(l) && num <= pending_at))) {
      if (pending_model) {
        have_first = false;
        if (models_found) ++*models_found;
      }
      current = pending, pending = -1;
    }
    if (record(l, "ATOM  ")) {
      if (!have_first) first_num = num, first_res = resname(l), first_line = i, have_first = true;
      last = num;
    }
    chain[i] = current;
    most = std::max(most, current);
  }
  if (most == 0 || most >= 52) return "";
  auto letter = [](int k) { return k < 26 ? char('A' + k) : char('a' + (k - 26)); };
  for (size_t i = 0; i < lines.size(); ++i)
    if (chain[i] >= 0 && lines[i].second > 21) text[lines[i].first + 21] = letter(chain[i]);
  std::string given;
  for (int k = 0; k <= most; ++k) given += letter(k);
  return given;
}

char SegmentChains::letter(size_t k) const {
  auto own = [&](size_t i) { return segs_[i].size() == 1 && letters_.find(segs_[i][0]) != std::string::npos; };
  if (k < segs_.size() && own(k)) return segs_[k][0];
  // The j-th segment without a letter of its own takes the j-th letter of
  // A-Z, a-z that neither a chain of the file nor such a segment has.
  size_t j = 0;
  for (size_t i = 0; i < k && i < segs_.size(); ++i) j += !own(i);
  for (int c = 0; c < 52; ++c) {
    const char l = c < 26 ? char('A' + c) : char('a' + (c - 26));
    if (taken_.find(l) != std::string::npos || letters_.find(l) != std::string::npos) continue;
    if (j-- == 0) return l;
  }
  return kPastZ;
}

char SegmentChains::chain(const std::string& line) {
  if (line.size() > 21 && line[21] != ' ') return line[21];
  if (!used_) return 'A';
  const std::string seg = segment_of(line);
  // A record without an identifier after one with an identifier stays in
  // that record's chain.
  if (seg.empty() && last_) return last_;
  size_t k = 0;
  while (k < segs_.size() && segs_[k] != seg) ++k;
  if (k == segs_.size()) segs_.push_back(seg);
  // Past the last letter no two segments may share one: that would merge
  // different segments into one chain.
  const char c = letter(k);
  if (!seg.empty()) last_ = c;
  return c;
}

std::string SegmentChains::selection(const std::string& sel) const {
  if (!used_ || sel == "*" || sel == "all" || sel == "first") return sel;
  std::string out;
  for (size_t a = 0, b; a <= sel.size(); a = b + 1) {
    b = sel.find(',', a);
    if (b == std::string::npos) b = sel.size();
    std::string w = textutil::trim(sel.substr(a, b - a));
    for (size_t k = 0; k < segs_.size(); ++k)
      if (!segs_[k].empty() && w == segs_[k] && letter(k) != kPastZ) w = std::string(1, letter(k));
    out += (a > 0 ? "," : "") + w;
  }
  return out;
}


}  // namespace corfield
