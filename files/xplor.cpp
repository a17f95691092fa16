// XPLOR restraint reader: statements collected over lines, their atom
// selections, distance restraints with "or" alternatives and lower-limit
// copies, and dihedral restraints mapped onto the molecule's torsion angles.
#include "files/xplor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "files/anglerestr.h"
#include "files/sequence.h"
#include "files/textio.h"
#include "files/xplorsel.h"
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
#include "model/telvadata.h"

namespace {

constexpr double kTol = double(0.001f);
constexpr size_t kStatementLen = 100000;
// Most atom pairs one distance statement stands for.
constexpr int kMaxPairs = 100000;

enum class Kind { none, assign, orstat };

// Statement word: a leading part (2 to 6 letters) of "ASSIGN", or "OR".
Kind leading_word(const std::string& up, size_t& end) {
  end = 0;
  while (end < up.size() && up[end] >= 'A' && up[end] <= 'Z') ++end;
  if (end < 2) return Kind::none;
  std::string w = up.substr(0, end);
  if (w == "OR") return Kind::orstat;
  if (end <= 6 && std::string("ASSIGN").compare(0, end, w) == 0) return Kind::assign;
  return Kind::none;
}

// Scans the statement text from `from` for its top-level groups. Returns
// false on a syntax error; `open` tells whether a group is still open and
// `after` is the position behind the last closed group.
bool scan_groups(const std::string& s, size_t from, std::vector<std::string>& sel, bool& open,
                 size_t& after, std::string& why) {
  sel.clear();
  int depth = 0, braces = 0;
  size_t start = 0;
  after = from;
  for (size_t i = from; i < s.size(); ++i) {
    char c = s[i];
    if (depth == 0) {
      if (c == '{') {
        ++braces;
      } else if (c == '}' && braces > 0) {
        --braces;
      } else if (braces > 0) {
        continue;
      } else if (c == '(') {
        depth = 1;
        start = i + 1;
      } else if (c == ')') {
        why = "The statement holds a \")\" that closes no \"(\".";
        return false;
      } else if (c != ' ') {
        // Text after the last group is the numbers' business.
        if (sel.size() >= 2) break;
        why = "The statement holds \"" + textio::rtrim(s.substr(i, std::min<size_t>(20, s.size() - i))) +
              "\" where an atom selection in parentheses is expected.";
        return false;
      }
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      if (i == start || textio::rtrim(s.substr(start, i - start)).empty()) {
        why = "The statement holds an empty atom selection \"()\".";
        return false;
      }
      if (sel.size() == 4) {
        why = "The statement holds a fifth atom selection: at most four are expected.";
        return false;
      }
      sel.push_back(s.substr(start, i - start));
      after = i + 1;
    }
  }
  open = depth > 0;
  return true;
}

struct XplorReader {
  XplorReader(std::istream& i, bool app, int m, const std::vector<std::string>& ids,
              const std::vector<int>& off, int n, const std::string& chainof)
      : in(i), append(app), mode(m), segids(ids), segoff(off), nseg(n), segchain(chainof) {}
  std::istream& in;
  bool append;
  int mode;
  const std::vector<std::string>& segids;
  const std::vector<int>& segoff;
  int nseg;
  const std::string& segchain;  // chain of each segment, or empty for offsets

  std::string chains = xplor_chains();         // the molecule's chains
  std::map<std::pair<char, int>, int> bychain;  // (chain, number in the file) -> residue
  std::map<int, int> bynumber;                  // residue number -> residue

  Telvadata& t = telvadata;
  int dbase = 0, abase = 0;  // records before the file
  int nd = 0, na = 0;        // records of the file
  bool coords = false;       // coordinates computed for the dihedrals
  std::vector<double> pending;  // lower bound per new distance record
  double num[4] = {0, 0, 0, 0};
  int atoms[4] = {0, 0, 0, 0};
  int lnum = 0;
  std::string line;
  int startnum = 0;        // line where the statement being gathered begins
  std::string startline;   // and its text

  bool error() {
    textcheck::cannotread(lnum, line);
    return false;
  }

  // The distance restraint that "or" statements join, opened by a distance
  // "assign". Its first record stored is its head: where the atoms of the
  // "assign" are missing, that of the first "or" with atoms.
  bool group = false;           // a distance "assign" opened a restraint
  bool dihedral_last = false;   // the last "assign" was a dihedral angle
  bool nobounds = false;        // its numbers store nothing: its "or"s are passed over
  int head = 0;                 // its head, 0 while none is stored
  int groupline = 0;            // the line its "assign" begins on
  double upper = 0.0, lower = 0.0;
  std::vector<std::string> left;  // its alternatives left out, for the tally

  // Ends the open restraint. In skip mode the alternatives it left out are
  // counted where it kept others; a restraint left with none is counted as
  // dropped (in warning mode said as such).
  void close_group() {
    if (group && !left.empty()) {
      if (head != 0) {
        for (const std::string& id : left) skipnote::add("alternative", " without atoms left out", id);
      } else {
        skipnote::add("restraint", " without atoms dropped", std::to_string(groupline));
        if (mode == 1)
          wrnmsg("Restraint of line " + intp(groupline) +
                 " dropped: none of its alternatives has its atoms in the molecule.");
      }
    }
    group = false, nobounds = false, head = 0;
    left.clear();
  }

  // The bounds of a distance "assign" from its numbers; false on an error.
  // `quiet` for an "assign" whose atoms are missing: numbers that give no
  // bounds leave its restraint without any, so that its "or"s are passed
  // over, and are not said.
  bool bounds(bool quiet) {
    for (int k = 0; k < 3; ++k)
      if (quiet ? !quantity::within(quantity::kXplorNumber, num[k]) : !quantity::check(quantity::kXplorNumber, num[k]))
        return quiet ? (nobounds = true) : error();
    upper = num[0] + num[2], lower = num[0] - num[1];
    nobounds = upper >= 900.0 && lower <= kTol;
    // An upper limit of 0 would read as a further assignment.
    if (!nobounds && upper < 900.0 && !quantity::within(quantity::kBound, upper)) {
      if (quiet) return nobounds = true;
      if (!quantity::check(quantity::kBound, upper)) return error();
    }
    return true;
  }

  // The atom pairs of a statement, stored in the open restraint: one record
  // per pair, the first of the restraint its head with the bounds.
  bool store(const std::vector<int>& first, const std::vector<int>& second) {
    // Ranges of whole residues on both sides could stand for more pairs
    // than any restraint means; they are refused before they are made.
    if (double(first.size()) * double(second.size()) > kMaxPairs) {
      textcheck::fault("The restraint stands for " + std::to_string(first.size()) + " x " +
                       std::to_string(second.size()) + " atom pairs, more than the " + std::to_string(kMaxPairs) +
                       " read for one statement: name the atoms (\"name ...\") or fewer residues.");
      return error();
    }
    std::vector<std::pair<int, int>> pairs;
    std::set<std::pair<int, int>> seen;
    for (int a : first)
      for (int b : second) {
        if (a == b && first.size() * second.size() > 1) continue;
        sorta(a, b);
        if (seen.insert({a, b}).second) pairs.push_back({a, b});
      }
    for (const auto& [a, b] : pairs) {
      int n = dbase + nd + 1;
      alodco(n, 1000);
      pending.resize(size_t(nd + 1));
      pending[size_t(nd)] = -1.0;
      if (head != 0) {
        copdco(n - 1, n);
        t.dco(n) = 0.0;
        t.indco(n) = head - n;
        ++t.indco(head);
      } else {
        inidco(n);
        head = n;
        if (upper >= 900.0) {
          t.dco(n) = -lower;
        } else {
          t.dco(n) = upper;
          if (lower > kTol) pending[size_t(nd)] = lower;
        }
        t.indco(n) = 1;
      }
      t.idcoa(1, n) = a, t.idcoa(2, n) = b;
      t.weidco(n) = 1.0;
      t.idcpk(n) = lnum;
      ++nd;
    }
    return true;
  }

  // The residue numbers of a molecule taken from a PDB file by chains are
  // those of the file within each chain.
  void index_residues() {
    for (int r = 1; r <= t.nr; ++r) {
      bynumber.emplace(t.ir(r), r);
      const std::string id = textio::rtrim(t.rid.allocated() && r <= t.rid.ubound() ? t.rid(r) : std::string());
      int n = 0;
      if (!id.empty() && id[0] >= 'A' && id[0] <= 'Z' && textio::readint(id.substr(1), n))
        bychain.emplace(std::make_pair(id[0], n), r);
    }
  }

  static std::string shown(std::string sel) {
    sel = textio::rtrim(sel);
    lefstr(sel);
    return textio::rtrim(sel);
  }

  // One alternative of a selection in the words of a table.
  static std::string alt_text(const xplorsel::Alt& a) {
    std::vector<std::string> terms;
    if (a.resid) terms.push_back("RESID " + std::to_string(a.lo) + (a.hi > a.lo ? ":" + std::to_string(a.hi) : ""));
    if (!a.resname.empty()) terms.push_back("RESNAME " + a.resname);
    if (!a.name.empty()) terms.push_back("NAME " + a.name);
    if (a.segid) terms.push_back("SEGID " + a.seg);
    std::string s;
    for (const std::string& w : terms) s += (s.empty() ? "" : " AND ") + w;
    return s;
  }

  // The residues an alternative names: 1 with them, 0 when not in the
  // molecule (`why` says why), -1 on an error (the fault noted).
  int residues(const xplorsel::Alt& a, const std::string& sel, std::vector<int>& res, std::string& why) {
    if (!a.resid) {
      textcheck::fault("The atom selection \"" + shown(sel) + "\" names no residue: a residue number (\"resid 19\") "
                       "is needed.");
      return -1;
    }
    char chain = 0;
    long long offset = 0;
    if (a.segid && !a.seg.empty()) {
      if (nseg > 0) {
        // Segment names are held to 5 characters, as segids= gives them.
        const std::string seg = textio::rtrim(textio::cut(a.seg, 5));
        int j = -1;
        for (int q = 0; q < nseg && q < int(segids.size()) && j < 0; ++q)
          if (textio::upper(textio::rtrim(segids[size_t(q)])) == seg) j = q;
        if (j < 0) {
          why = "The segid \"" + a.seg + "\" is not among the segids= of the read";
          return 0;
        }
        if (!segchain.empty())
          chain = segchain[size_t(j)];
        else
          offset = segoff[size_t(j)];
      } else if (!chains.empty()) {
        // A segment of the file the molecule was read from names the chain
        // it was read as.
        for (const auto& [name, letter] : segment_chain_names())
          if (textio::upper(name) == textio::upper(a.seg) && chains.find(letter) != std::string::npos) chain = letter;
        // A chain of the structure file the read left out.
        const passedover::Residue* left =
            chain == 0 && a.seg.size() == 1 ? passedover::chain_left(char(std::toupper(a.seg[0]))) : nullptr;
        if (left && chains.find(left->chain) == std::string::npos) {
          why = "Chain " + std::string(1, left->chain) + " is not in the molecule: " + passedover::why(*left);
          return 0;
        }
        if (chain == 0 && (a.seg.size() != 1 || chains.find(a.seg[0]) == std::string::npos)) {
          textcheck::fault("The segid \"" + a.seg + "\" names no chain of the molecule, which has " +
                           chain_words() + ": write the chain letter as segid, or list the table's segids in the "
                           "order of the chains (read xplor FILE segids=" + a.seg + ",...).");
          return -1;
        }
        if (chain == 0) chain = a.seg[0];
      } else {
        textcheck::fault("The segid \"" + a.seg + "\" names no part of the molecule, which has no chains: give "
                         "segids=" + a.seg + ",... with segoffsets= (the residue-number offset of each segment), or "
                         "read the molecule from a PDB file by its chains (read pdb FILE new chains=*).");
        return -1;
      }
    }
    int other = 0;  // a residue of the numbers under another name
    for (long long n = a.lo; n <= a.hi; ++n) {
      int r = 0;
      if (chain != 0) {
        auto it = bychain.find(std::make_pair(chain, int(n)));
        if (it != bychain.end()) r = it->second;
      } else if (n + offset >= INT32_MIN && n + offset <= INT32_MAX) {
        auto it = bynumber.find(int(n + offset));
        // A linker numbered in place of a residue the read passed over is
        // not that residue.
        if (it != bynumber.end() && !passedover::by_number(int(n + offset))) r = it->second;
      }
      if (r > 0 && (a.resname.empty() || textio::rtrim(t.rnam(r)) == a.resname))
        res.push_back(r);
      else if (r > 0 && other == 0)
        other = r;
    }
    if (res.empty() && other > 0 && a.lo == a.hi)
      why = "Residue " + std::to_string(a.lo) + (chain != 0 ? " of chain " + std::string(1, chain) : "") +
            (offset != 0 ? " of segid " + a.seg : "") + " is " + textio::rtrim(t.rnam(other)) + ", not " + a.resname;
    else if (res.empty())
      why = chain != 0 ? chain_holds(chain, a) : numbers_lack(a, offset);
    return res.empty() ? 0 : 1;
  }

  // What the read of the molecule passed over among the residues an
  // alternative names: ": the read ... passed over ...", or empty.
  static std::string passed(const xplorsel::Alt& a, char chain, long long offset) {
    const passedover::Residue* first = nullptr;
    int more = 0;
    for (long long n = a.lo; n <= a.hi; ++n) {
      const passedover::Residue* p = nullptr;
      if (chain != 0)
        p = passedover::by_chain(chain, int(n));
      else if (n + offset >= INT32_MIN && n + offset <= INT32_MAX)
        p = passedover::by_number(int(n + offset));
      if (p && !first) first = p;
      else if (p) ++more;
    }
    if (!first) return "";
    return ": " + passedover::why(*first) +
           (more > 0 ? " and " + std::to_string(more) + " more residue" + (more > 1 ? "s" : "") + " there" : "");
  }

  // The residue numbers a selection asks for that the molecule lacks.
  static std::string numbers_lack(const xplorsel::Alt& a, long long offset) {
    auto span = [&](long long add) {
      return a.lo == a.hi ? std::to_string(a.lo + add) : std::to_string(a.lo + add) + "-" + std::to_string(a.hi + add);
    };
    std::string s = "No residue of the molecule is numbered " + span(offset);
    if (offset != 0) s += " (" + span(0) + " of segid " + a.seg + " plus its offset " + std::to_string(offset) + ")";
    return s + (a.resname.empty() ? "" : " with the name " + a.resname) + passed(a, 0, offset);
  }

  // What a chain holds, for a selection of residues it lacks: the residue
  // the read passed over there, or the numbers the chain has.
  std::string chain_holds(char chain, const xplorsel::Alt& a) const {
    const std::string want = a.lo == a.hi ? "residue " + std::to_string(a.lo)
                                          : "residues " + std::to_string(a.lo) + "-" + std::to_string(a.hi);
    const std::string head = "Chain " + std::string(1, chain) + " has no " + want +
                             (a.resname.empty() ? "" : " " + a.resname);
    const std::string why = passed(a, chain, 0);
    if (!why.empty()) return head + why;
    // The chain's numbers as ranges; a long list is cut after a few.
    constexpr int kShown = 6;
    std::vector<std::string> spans;
    int lo = 0, hi = 0, count = 0;
    bool any = false;
    auto flush = [&] {
      if (any && ++count <= kShown) spans.push_back(lo == hi ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(hi));
    };
    for (const auto& [key, r] : bychain) {
      if (key.first != chain) continue;
      if (any && key.second == hi + 1) {
        hi = key.second;
        continue;
      }
      flush();
      lo = hi = key.second, any = true;
    }
    flush();
    std::string list;
    for (size_t k = 0; k < spans.size(); ++k)
      list += (k == 0 ? "" : k + 1 == spans.size() && count <= kShown ? " and " : ", ") + spans[k];
    if (count > kShown) list += ", ...";
    return head + " (its residues are numbered " + list + " in the file it was read from)";
  }

  // A residue without the atom a selection names, and what to write instead:
  // tables of other programs call the amide proton HN.
  // `wild` tells whether the name is a wildcard no pseudo-atom covers.
  std::string no_atom(int r, const std::string& name, bool& wild) const {
    const std::string nm = textio::upper(textio::rtrim(name));
    std::string s = textio::rtrim(t.rnam(r)) + " " + std::to_string(t.ir(r)) + " has no atom " + nm;
    wild = false;
    if (nm == "HN" && xplor_name_atom(r, "H") > 0) {
      s += ": the amide proton is named H here (write name H)";
    } else {
      const std::string u = uncovered(r, nm);
      wild = !u.empty();
      s += u;
    }
    return s;
  }

  // A wildcard that matches several atoms stands for the pseudo-atom that
  // holds them all; where none does (HG* of ILE: the methylene and the
  // methyl), the text that says so and names the atoms as alternatives,
  // each pseudo-atom that covers a part by its own wildcard.
  std::string uncovered(int r, const std::string& nm) const {
    std::string pat = nm;
    for (char& c : pat) {
      if (c == '%' || c == '+') c = '?';
      if (c == '#') c = '*';
    }
    std::vector<int> hit;
    for (int a = t.ifira(r); a < t.ifira(r + 1); ++a)
      if (match(t.anam(a), pat)) hit.push_back(a);
    if (hit.size() < 2) return "";
    auto matched = [&](int a) { return std::find(hit.begin(), hit.end(), a) != hit.end(); };
    std::vector<char> done(hit.size(), 0);
    std::vector<std::string> alts;
    std::string atoms;
    for (size_t i = 0; i < hit.size(); ++i) {
      atoms += (i == 0 ? "" : ", ") + textio::rtrim(t.anam(hit[i]));
      if (done[i]) continue;
      // The largest pseudo-atom of matched atoms that holds this one, when
      // its own wildcard (QG1: HG1#) selects it.
      int best = 0, bestn = 0;
      for (int a = t.ifira(r); a < t.ifira(r + 1); ++a) {
        const int n = t.nqa.allocated() ? t.nqa(a) : 0;
        if (t.iael(a) != 0 || n < 2 || n >= 100 || n <= bestn) continue;
        bool all = true, holds = false;
        for (int k = 1; k <= n && all; ++k) all = matched(t.iqa(k, a)), holds = holds || t.iqa(k, a) == hit[i];
        if (all && holds) best = a, bestn = n;
      }
      std::string word = textio::rtrim(t.anam(hit[i]));
      if (best > 0) {
        const std::string q = textio::rtrim(t.anam(best));
        const std::string w = "H" + q.substr(q.compare(0, 2, "QQ") == 0 ? 2 : 1) + "#";
        if (q[0] == 'Q' && xplor_name_atom(r, w) == best) word = w;
        else best = 0;
      }
      for (size_t j = i; j < hit.size(); ++j) {
        bool in = j == i;
        for (int k = 1; best > 0 && k <= t.nqa(best) && !in; ++k) in = t.iqa(k, best) == hit[j];
        if (in) done[j] = 1;
      }
      alts.push_back("name " + word);
    }
    std::string or_list;
    for (size_t k = 0; k < alts.size(); ++k) or_list += (k == 0 ? "" : " or ") + alts[k];
    return ": no pseudo-atom covers the " + std::to_string(hit.size()) + " atoms " + nm + " names (" + atoms +
           "); name them as alternatives, (" + or_list + ")";
  }

  // The chains of the molecule in words: "chains A, B and C".
  std::string chain_words() const {
    std::string out = chains.size() == 1 ? "chain " : "chains ";
    for (size_t k = 0; k < chains.size(); ++k)
      out += (k == 0 ? "" : k + 1 == chains.size() ? " and " : ", ") + std::string(1, chains[k]);
    return out;
  }

  // The atoms of one alternative: one atom (or the pseudo atom of the atoms
  // its name pattern matches) of each residue it names, or without a name
  // every atom of a chemical element of them. 1 with them, 0 when they are
  // not in the molecule (`why` says why; `wild` when its name is a wildcard
  // no pseudo-atom covers), -1 on an error.
  int altatoms(const xplorsel::Alt& alt, const std::string& sel, std::vector<int>& out, std::string& why,
               bool& wild) {
    wild = false;
    std::vector<int> res;
    const int got = residues(alt, sel, res, why);
    if (got <= 0) return got;
    const size_t before = out.size();
    for (int r : res) {
      if (alt.name.empty()) {
        for (int b = t.ifira(r); b < t.ifira(r + 1); ++b)
          if (chemical_element(t.iael(b))) out.push_back(b);
      } else if (int a = xplor_name_atom(r, textio::cut(alt.name, 5)); a > 0) {
        out.push_back(a);
      } else if (res.size() == 1) {
        why = no_atom(r, alt.name, wild);
        return 0;
      }
    }
    if (out.size() == before) {
      const std::string what = alt.name.empty() ? "atoms" : "an atom " + textio::upper(textio::rtrim(alt.name));
      why = res.size() == 1 ? textio::rtrim(t.rnam(res[0])) + " " + std::to_string(t.ir(res[0])) + " has no " + what
                            : "No residue of " + alt_text(alt) + " has " + what;
      return 0;
    }
    return 1;
  }

  // The atoms of a selection, those of each of its alternatives. In error
  // mode an alternative without atoms is an error; in warning and skip mode
  // it is left out (said in warning mode) and its id is added to `gone`.
  // Returns 1 with atoms, 0 when no alternative has any, -1 on an error.
  int selatoms(const std::string& sel, size_t k, std::vector<int>& out, std::vector<std::string>& gone) {
    std::vector<xplorsel::Alt> alts;
    std::string why;
    if (!xplorsel::parse(sel, alts, why)) {
      textcheck::fault(why);
      return -1;
    }
    std::vector<std::pair<size_t, std::string>> missing;  // alternative, why
    for (size_t j = 0; j < alts.size(); ++j) {
      why.clear();
      bool wild = false;
      const int got = altatoms(alts[j], sel, out, why, wild);
      if (got < 0) return -1;
      if (got == 0) {
        if (mode == 0) {
          textcheck::fault(why + "; unknown=warning or unknown=skip leaves the atoms the molecule lacks out of their "
                                 "restraints.");
          errmsg("Illegal atom selection " + strq(shown(sel)) + ".");
          return -1;
        }
        missing.push_back({j, why});
        gone.push_back(std::to_string(lnum) + ":" + std::to_string(k) + ":" + std::to_string(j));
        // Skip mode names no selection, but a wildcard that no pseudo-atom
        // covers is a file to mend, not an atom the molecule lacks: the
        // closing warning says how many and what to write for the first.
        if (mode == 2 && wild)
          skipnote::cause("atom selection", " named a wildcard that no pseudo-atom covers",
                          "(line " + std::to_string(startnum) + "): " + why, gone.back());
      }
      if (out.size() > size_t(kMaxPairs)) {
        textcheck::fault("The atom selection \"" + shown(sel) + "\" stands for more than " +
                         std::to_string(kMaxPairs) + " atoms: name the atoms (\"name ...\") or fewer residues.");
        return -1;
      }
    }
    if (mode == 1)
      for (const auto& [j, cause] : missing) {
        const bool one = alts.size() == 1;
        wrnmsg("Illegal atom selection " + strq(one ? shown(sel) : alt_text(alts[j])) + ".@/" +
               strp(cause + (one || out.empty() ? "." : "; the selection's other alternatives are kept.")));
      }
    if (out.empty()) return 0;
    std::vector<int> once;
    std::set<int> seen;
    for (int a : out)
      if (seen.insert(a).second) once.push_back(a);
    out.swap(once);
    return 1;
  }

  bool pair_fits(int a, int b) const {
    int ua = t.iaunit(a), ub = t.iaunit(b);
    if (ua == ub) return true;
    if (ub >= 1 && (a == t.ida(2, ub) || a == t.ida(3, ub))) return true;
    return ua >= 1 && (b == t.ida(2, ua) || b == t.ida(3, ua));
  }

  bool dihedral() {
    if (!pair_fits(atoms[0], atoms[2]) || !pair_fits(atoms[1], atoms[3])) {
      textcheck::fault("The four atoms of the dihedral angle restraint do not define a torsion angle.");
      return error();
    }
    int tor_index = 0;
    for (int d = 1; d <= t.ndfree && tor_index == 0; ++d)
      if ((t.ida(2, d) == atoms[1] && t.ida(3, d) == atoms[2]) ||
          (t.ida(2, d) == atoms[2] && t.ida(3, d) == atoms[1]))
        tor_index = d;
    if (tor_index == 0) {
      if (mode == 0) {
        errmsg("Unknown angle on line " + intp(lnum) + ".");
        return error();
      }
      if (mode == 1) wrnmsg("Unknown angle on line " + intp(lnum) + ".");
      skipnote::add("dihedral restraint", " of no torsion angle dropped", std::to_string(lnum));
      return true;
    }
    if (!quantity::check(quantity::kHalfWidth, num[2])) return error();
    if (!coords) gener(), coords = true;
    int n = abase + na + 1;
    aloaco(n, 1000);
    double now = tor(&t.coo(1, atoms[0]), &t.coo(1, atoms[1]), &t.coo(1, atoms[2]), &t.coo(1, atoms[3]));
    double c = num[1] + (t.dval(tor_index) - now) * kDeg;
    t.aco(1, n) = acomod((c - num[2]) / kDeg);
    t.aco(2, n) = acomod((c + num[2]) / kDeg);
    t.iacod(n) = tor_index;
    if (acoequal(t.aco(1, n), t.aco(2, n))) {
      errmsg("Upper and lower limit are equal for " + strq(ddescr(tor_index)) + ".");
      return error();
    }
    t.acowid(n) = acowidth(t.aco(1, n), t.aco(2, n));
    t.iactyp(n) = 1, t.inaco(n) = 1, t.weiaco(n) = 1.0;
    ++na;
    return true;
  }

  // The numbers of a statement; false on an error. `quiet` reads them
  // without a word, for an "assign" whose atoms are missing.
  bool numbers(const std::vector<std::string>& words, bool quiet, bool& ok) {
    ok = true;
    for (size_t k = 0; k < words.size(); ++k)
      if (!textio::readreal(words[k], num[k])) {
        if (quiet) return ok = false, true;
        textcheck::badfield("number " + std::to_string(k + 1) + " of the statement", "after its atom selections",
                            words[k], "a finite number");
        errmsg("Illegal value " + strq(words[k]) + ".");
        return error();
      }
    return true;
  }

  // A distance statement: its atom pairs join the open restraint, those of
  // an "assign" open a new one. In warning and skip mode a statement or an
  // alternative of a selection without atoms is left out of the restraint,
  // which keeps the others.
  bool distance(Kind kind, const std::vector<std::string>& sel, const std::vector<std::string>& words) {
    if (kind == Kind::orstat && nobounds) {
      skipnote::add("assignment", " skipped", std::to_string(lnum));
      return true;
    }
    if (kind == Kind::assign) {
      close_group();
      group = true, dihedral_last = false, groupline = startnum;
    }
    std::vector<int> side[2];
    std::vector<std::string> gone;
    bool found = true;
    for (size_t k = 0; k < 2 && found; ++k) {
      const int got = selatoms(sel[k], k, side[k], gone);
      if (got < 0) return error();
      found = got > 0;
    }
    if (kind == Kind::assign) {
      bool ok = true;
      if (!numbers(words, !found, ok)) return false;
      if (!ok)
        nobounds = true;
      else if (!bounds(!found))
        return false;
    }
    if (!found) {
      left.push_back(std::to_string(lnum));
      return true;
    }
    left.insert(left.end(), gone.begin(), gone.end());
    return nobounds || store(side[0], side[1]);
  }

  // A complete statement: look-ups, numbers, then the restraint.
  bool statement(Kind kind, const std::vector<std::string>& sel, const std::vector<std::string>& words) {
    if (sel.size() == 2) return distance(kind, sel, words);
    if (kind == Kind::assign) close_group(), dihedral_last = true;
    int found[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < sel.size(); ++k) {
      std::vector<int> one;
      std::vector<std::string> gone;
      const int got = selatoms(sel[k], k, one, gone);
      if (got < 0) return error();
      if (got == 0 || !gone.empty()) {
        skipnote::add("restraint", " without atoms dropped", std::to_string(lnum));
        return true;
      }
      if (one.size() != 1) {
        textcheck::fault("The atom selection \"" + shown(sel[k]) + "\" of a dihedral angle restraint names " +
                         std::to_string(one.size()) + " atoms: one atom (or pseudo atom) is expected.");
        return error();
      }
      found[k] = one[0];
    }
    bool ok = true;
    if (!numbers(words, false, ok)) return false;
    for (size_t k = 0; k < sel.size(); ++k) atoms[k] = found[k];
    return dihedral();
  }

  // Appends a copy of every group whose head has a lower bound besides its
  // upper bound, the copy carrying the lower bound.
  void lower_copies() {
    int last = dbase + nd;
    for (int h = dbase + 1; h <= last; ++h) {
      if (t.indco(h) < 1 || pending[size_t(h - dbase - 1)] <= kTol) continue;
      int size = t.indco(h);
      int n0 = dbase + nd + 1;
      alodco(n0 + size - 1, 1000);
      for (int k = 0; k < size; ++k) {
        copdco(h + k, n0 + k);
        t.dco(n0 + k) = k == 0 ? -pending[size_t(h - dbase - 1)] : 0.0;
        t.indco(n0 + k) = k == 0 ? size : -k;
      }
      nd += size;
    }
  }

  // Moves the new records of a kind to the front when they replace the old.
  void replace() {
    if (nd > 0) {
      if (!append)
        for (int i = 1; i <= nd; ++i) copdco(dbase + i, i);
      t.ndco = (append ? dbase : 0) + nd;
    }
    if (na > 0) {
      if (!append)
        for (int i = 1; i <= na; ++i) copaco(abase + i, i);
      t.naco = (append ? abase : 0) + na;
    }
    alodco(t.ndco, 0);
    aloaco(t.naco, 0);
  }

  bool run() {
    dbase = t.ndco, abase = t.naco;
    index_residues();
    std::string text;
    Kind kind = Kind::none;
    size_t wordend = 0;
    while (textio::getline(in, line, 400)) {
      ++lnum;
      textio::uncomment(line, '!');
      if (textio::rtrim(line).empty()) continue;
      std::string up = line;
      upcase(up);
      lefstr(up);
      if (kind == Kind::none) {
        kind = leading_word(up, wordend);
        if (kind == Kind::none) continue;
        if (kind == Kind::orstat && !group) {
          textcheck::fault(dihedral_last ? "An \"or\" statement follows a dihedral angle restraint: \"or\" adds "
                                           "atom pairs to a distance restraint only."
                                         : "An \"or\" statement follows no \"assign\" statement.");
          return error();
        }
        text = up;
        startnum = lnum, startline = line;
      } else {
        text += " " + up;
      }
      // A statement is taken whole (a number at a cut would read as another
      // value); one that runs on past any real statement is a damaged file.
      if (text.size() > kStatementLen) return error();
      std::vector<std::string> sel;
      bool open = false;
      size_t after = 0;
      std::string why;
      if (!scan_groups(text, wordend, sel, open, after, why)) {
        // The statement's fault in words: what stands where something else
        // was expected.
        textcheck::fault(why);
        return error();
      }
      if (open || sel.size() < 2) continue;
      std::vector<std::string> words = textio::split(text.substr(after), 5);
      size_t need = sel.size() == 4 ? 4 : kind == Kind::assign ? 3 : 0;
      if (sel.size() == 3) {
        if (!words.empty()) {
          textcheck::fault("The statement has three atom selections: two (a distance) or four (a dihedral angle) "
                           "are expected.");
          return error();
        }
        continue;
      }
      if (words.size() < need) continue;
      words.resize(need);
      Kind k = kind;
      kind = Kind::none;
      text.clear();
      if (!statement(k, sel, words)) return false;
    }
    // A statement the file ends in the middle of is a line cut short: the
    // refusal shows where it began and what it still lacks.
    if (kind != Kind::none) {
      std::vector<std::string> sel;
      bool open = false;
      size_t after = 0;
      std::string why, lacks;
      scan_groups(text, wordend, sel, open, after, why);
      const size_t have = textio::split(text.substr(std::min(after, text.size())), 5).size();
      if (open)
        lacks = "an atom selection is not closed with \")\"";
      else if (sel.size() < 2 || sel.size() == 3)
        lacks = "it has " + std::to_string(sel.size()) + " atom selection" + (sel.size() == 1 ? "" : "s") +
                " where two (a distance) or four (a dihedral angle) are expected";
      else
        lacks = "it has " + std::to_string(have) + " of the " + (sel.size() == 4 ? "4" : "3") + " numbers of " +
                (sel.size() == 4 ? "a dihedral angle restraint" : "a distance restraint");
      textcheck::fault("The file ends inside the statement that begins here: " + lacks + ".");
      lnum = startnum, line = startline;
      return error();
    }
    close_group();
    lower_copies();
    replace();
    return true;
  }
};

}  // namespace

std::string xplor_chains() {
  const Telvadata& t = telvadata;
  std::string out;
  for (int r = 1; r <= t.nr && t.rid.allocated() && r <= t.rid.ubound(); ++r) {
    const std::string& id = t.rid(r);
    if (!id.empty() && id[0] >= 'A' && id[0] <= 'Z' && out.find(id[0]) == std::string::npos) out += id[0];
  }
  return out;
}

bool xplor_statements(std::istream& in, bool& data) {
  data = false;
  in.clear();
  in.seekg(0);
  std::string line;
  while (textio::getline(in, line, 400)) {
    textio::uncomment(line, '!');
    if (textio::rtrim(line).empty()) continue;
    data = true;
    upcase(line);
    lefstr(line);
    size_t end = 0;
    if (leading_word(line, end) != Kind::none) return true;
  }
  return false;
}

void getxpl(std::istream& in, bool append, int mode, const std::vector<std::string>& segids,
            const std::vector<int>& segoff, int nseg, int& ndist, int& nang, const std::string& segchain) {
  Telvadata& t = telvadata;
  int dbefore = t.ndco, abefore = t.naco;
  const passedover::ReadScope indexed;
  XplorReader r(in, append, mode, segids, segoff, nseg, segchain);
  bool ok = r.run();
  ndist = nang = 0;
  if (!ok) {
    t.ndco = dbefore, t.naco = abefore;
    alodco(t.ndco, 0);
    aloaco(t.naco, 0);
    return;
  }
  ndist = r.nd, nang = r.na;
}
