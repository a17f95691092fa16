// XPLOR restraint reader: statements collected over lines, their atom
// selections, distance restraints with "or" alternatives and lower-limit
// copies, and dihedral restraints mapped onto the molecule's torsion angles.
#include "files/xplor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "files/anglerestr.h"
#include "files/textio.h"
#include "mervol/expr_util.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/telvadata.h"

namespace {

constexpr double kTol = double(0.001f);
constexpr size_t kStatementLen = 100000;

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

// Whether the word "OR" starts at i of the upper-cased text (not in a name).
bool orword(const std::string& s, size_t i) {
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  return s.compare(i, 2, "OR") == 0 && (i == 0 || !alnum(s[i - 1])) && (i + 2 >= s.size() || !alnum(s[i + 2]));
}

// Whether the text is one group in parentheses, the outer pair matching.
bool enclosed(const std::string& s) {
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    depth += s[i] == '(' ? 1 : s[i] == ')' ? -1 : 0;
    if (depth == 0 && i + 1 < s.size()) return false;
  }
  return true;
}

// The alternatives of an atom selection: "or" between groups in parentheses
// at any depth of nesting; the parentheses of a group without "or" only
// group its terms ("(segid A and (resid 19 and name HA))"). False when an
// "or" stands inside the terms of one atom ("resid 19 and (name HA or name HB)").
bool alternatives(std::string s, std::vector<std::string>& out) {
  s = textio::rtrim(s);
  lefstr(s);
  while (enclosed(s)) {
    s = textio::rtrim(s.substr(1, s.size() - 2));
    lefstr(s);
  }
  std::vector<std::string> parts;
  int depth = 0;
  size_t start = 0;
  bool anyor = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')') --depth;
    if (s[i] == 'O' && orword(s, i)) {
      if (depth > 0) anyor = true;
      if (depth == 0) parts.push_back(s.substr(start, i - start)), start = i + 2;
    }
  }
  parts.push_back(s.substr(start));
  if (parts.size() == 1) {
    if (anyor) return false;
    for (char& c : s)
      if (c == '(' || c == ')') c = ' ';
    out.push_back(s);
    return true;
  }
  for (const std::string& p : parts) {
    std::string q = textio::rtrim(p);
    lefstr(q);
    if (!enclosed(q) || !alternatives(q, out)) return false;
  }
  return true;
}

// Residue index of a selection without atom name ("resid 38 and segid A"),
// through the segment offsets as for atoms: 0 when the residue is not in the
// molecule, -1 when the selection names no single residue (no "resid", or a
// range of them).
int xplor_residue(std::string sel, const std::vector<std::string>& segids, const std::vector<int>& segoff,
                  int nseg) {
  const Telvadata& t = telvadata;
  for (char& c : sel)
    if (c == '"') c = ' ';
  std::vector<std::string> w = textio::split(sel, 40);
  int num = 0;
  bool have = false;
  std::string seg;
  for (size_t k = 0; k < w.size(); ++k) {
    const std::string& x = w[k];
    if (x.size() >= 4 && std::string("RESIDUE").compare(0, x.size(), x) == 0 && !have) {
      if (k + 1 >= w.size() || !exprutil::digitsint(w[k + 1], num)) return -1;
      have = true;
    } else if (x == "SEGID" && seg.empty() && k + 1 < w.size()) {
      seg = w[k + 1];
    }
  }
  if (!have) return -1;
  int want = num;
  if (!seg.empty()) {
    int j = -1;
    for (int q = 0; q < nseg && q < int(segids.size()) && j < 0; ++q) {
      std::string id = textio::rtrim(segids[size_t(q)]);
      upcase(id);
      if (id == seg) j = q;
    }
    if (j < 0) return 0;
    want += segoff[size_t(j)];
  }
  for (int r = 1; r <= t.nr; ++r)
    if (t.ir(r) == want) return r;
  return 0;
}

// Whether the selection names an atom (a "name" term).
bool hasname(const std::string& sel) {
  for (const std::string& x : textio::split(sel, 40))
    if (x == "NAME") return true;
  return false;
}

struct XplorReader {
  XplorReader(std::istream& i, bool app, int m, const std::vector<std::string>& ids,
              const std::vector<int>& off, int n)
      : in(i), append(app), mode(m), segids(ids), segoff(off), nseg(n) {}
  std::istream& in;
  bool append;
  int mode;
  const std::vector<std::string>& segids;
  const std::vector<int>& segoff;
  int nseg;

  Telvadata& t = telvadata;
  int dbase = 0, abase = 0;  // records before the file
  int nd = 0, na = 0;        // records of the file
  int head = 0;              // current distance-restraint head
  bool dropping = false;     // the last "assign" was dropped: so are its "or"s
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

  // A distance statement over the atoms of its two selections: one record
  // per atom pair, the pairs after the first as further assignments.
  bool distance(Kind kind, const std::vector<int>& first, const std::vector<int>& second) {
    if (kind == Kind::assign)
      for (int k = 0; k < 3; ++k)
        if (!quantity::check(quantity::kXplorNumber, num[k])) return error();
    double u = num[0] + num[2], l = num[0] - num[1];
    if (u >= 900.0 && l <= kTol) {
      if (kind == Kind::assign) dropping = true;
      return true;
    }
    // An upper limit of 0 would read as a further assignment.
    if (kind == Kind::assign && u < 900.0 && !quantity::check(quantity::kBound, u)) return error();
    std::vector<std::pair<int, int>> pairs;
    for (int a : first)
      for (int b : second) {
        if (a == b && first.size() * second.size() > 1) continue;
        sorta(a, b);
        if (std::find(pairs.begin(), pairs.end(), std::make_pair(a, b)) == pairs.end()) pairs.push_back({a, b});
      }
    for (size_t p = 0; p < pairs.size(); ++p) {
      int n = dbase + nd + 1;
      alodco(n, 1000);
      pending.resize(size_t(nd + 1));
      pending[size_t(nd)] = -1.0;
      if (kind == Kind::orstat || p > 0) {
        copdco(n - 1, n);
        t.dco(n) = 0.0;
        t.indco(n) = head - n;
        ++t.indco(head);
      } else {
        inidco(n);
        head = n;
        if (u >= 900.0) {
          t.dco(n) = -l;
        } else {
          t.dco(n) = u;
          if (l > kTol) pending[size_t(nd)] = l;
        }
        t.indco(n) = 1;
      }
      t.idcoa(1, n) = pairs[p].first, t.idcoa(2, n) = pairs[p].second;
      t.weidco(n) = 1.0;
      t.idcpk(n) = lnum;
      ++nd;
    }
    return true;
  }

  // The atoms of a distance selection: its "or" alternatives, each one atom
  // (or a pseudo atom) or a whole residue, which stands for its atoms of a
  // chemical element. Returns 1 with the atoms, 0 when an atom is not in the
  // molecule (reported by the look-up mode), -1 on an error.
  int selatoms(const std::string& sel, std::vector<int>& out) {
    std::vector<std::string> alts;
    if (!alternatives(sel, alts)) {
      iaxp(sel, 0, segids, segoff, nseg);
      return -1;
    }
    for (const std::string& alt : alts) {
      int a = iaxp(alt, 2, segids, segoff, nseg);
      if (a > 0) {
        out.push_back(a);
        continue;
      }
      if (!hasname(alt)) {
        int r = xplor_residue(alt, segids, segoff, nseg);
        if (r < 0) {
          textcheck::fault("The atom selection \"" + textio::rtrim(alt) + "\"" +
                           " names no single residue: an atom name (\"name ...\") is needed.");
          return -1;
        }
        for (int b = r > 0 ? t.ifira(r) : 1; r > 0 && b < t.ifira(r + 1); ++b)
          if (chemical_element(t.iael(b))) out.push_back(b);
        if (r > 0) continue;
      }
      iaxp(alt, mode, segids, segoff, nseg);
      return haverr() ? -1 : 0;
    }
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
      skipnote::add("assignment", " skipped", std::to_string(lnum));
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

  // A complete statement: look-ups, numbers, then the restraint.
  bool statement(Kind kind, const std::vector<std::string>& sel, const std::vector<std::string>& words) {
    if (kind == Kind::orstat && dropping) {
      skipnote::add("assignment", " skipped", std::to_string(lnum));
      return true;
    }
    if (kind == Kind::assign) dropping = false;
    std::vector<int> side[2];
    for (size_t k = 0; k < sel.size() && sel.size() == 2; ++k) {
      const int got = selatoms(sel[k], side[k]);
      if (got < 0) return error();
      if (got == 0) {
        skipnote::add("assignment", " skipped", std::to_string(lnum));
        if (kind == Kind::assign) dropping = true;
        return true;
      }
    }
    int found[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < sel.size() && sel.size() == 4; ++k) {
      std::vector<std::string> alts;
      if (!alternatives(sel[k], alts) || alts.size() != 1) alts.assign(1, sel[k]);
      found[k] = iaxp(alts[0], mode, segids, segoff, nseg);
      if (haverr()) return error();
      if (found[k] < 1) {
        skipnote::add("assignment", " skipped", std::to_string(lnum));
        if (kind == Kind::assign) dropping = true;
        return true;
      }
    }
    for (size_t k = 0; k < words.size(); ++k)
      if (!textio::readreal(words[k], num[k])) {
        textcheck::badfield("number " + std::to_string(k + 1) + " of the statement", "after its atom selections",
                            words[k], "a finite number");
        errmsg("Illegal value " + strq(words[k]) + ".");
        return error();
      }
    for (size_t k = 0; k < sel.size(); ++k) atoms[k] = found[k];
    return sel.size() == 2 ? distance(kind, side[0], side[1]) : dihedral();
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
        if (kind == Kind::orstat && head == 0 && !dropping) {
          textcheck::fault("An \"or\" statement follows no \"assign\" statement.");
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
    lower_copies();
    replace();
    return true;
  }
};

}  // namespace

void getxpl(std::istream& in, bool append, int mode, const std::vector<std::string>& segids,
            const std::vector<int>& segoff, int nseg, int& ndist, int& nang) {
  Telvadata& t = telvadata;
  int dbefore = t.ndco, abefore = t.naco;
  XplorReader r(in, append, mode, segids, segoff, nseg);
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
