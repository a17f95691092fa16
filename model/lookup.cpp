// Look-up of residues, atoms and torsion angles and their descriptions.
#include "model/lookup.h"

#include <cassert>
#include <cstdio>

#include "mervol/expr_util.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/passedover.h"
#include "model/skipnote.h"
#include "model/telvadata.h"

namespace {

// Removes trailing blanks only; a text of blanks becomes empty.
std::string rt(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
// Gives exactly n characters, cutting or padding with blanks.
std::string fit(const std::string& s, int n) {
  std::string t = s.substr(0, std::min<size_t>(s.size(), size_t(n)));
  t.resize(size_t(n), ' ');
  return t;
}
bool same(const std::string& a, const std::string& b) { return rt(a) == rt(b); }

// Memory of the last residue asked for; the start name equals no name.
int g_lastnum = 0;
// iresid uses this pair to avoid repeating a warning for consecutive questions about one residue.
std::string g_lastname = std::string(1, '\0');

void report(int mode, const std::string& text) {
  if (mode == 0)
    errmsg(text);
  else if (mode == 1)
    wrnmsg(text);
  else
    clrarg();
}

// Drops leading blanks and reduces each run to one: "HA    ALA    12" becomes "HA ALA 12".
std::string squeeze(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == ' ' && (o.empty() || o.back() == ' ')) continue;
    o += c;
  }
  return rt(o);
}

std::string describe(const std::string& name, int r) {
  const Telvadata& t = telvadata;
  int num = t.ir(r);
  std::string s = fit(name, 5) + " ";
  char buf[16];
  // Numbers of up to three characters give 14 columns: name 5, blank 1, residue 5, number 3. A
  // number of four characters takes one column from the residue name and keeps the width of 14.
  if (num >= -99 && num <= 999) {
    std::snprintf(buf, sizeof buf, "%3d", num);
    s += fit(t.rnam(r), 5) + buf;
  } else {
    // A number wider than the four columns is shown whole, not as
    // asterisks, after a blank where it would touch the residue name.
    int n = std::snprintf(buf, sizeof buf, "%4d", num);
    // Residue ALA with number 12345 gives "ALA 12345", one column wider than usual; a residue name
    // of four letters gets the extra blank and becomes two columns wider.
    s += fit(t.rnam(r), 4);
    if (n > 4 && s.back() != ' ') s += ' ';
    s += buf;
  }
  return s;
}

}  // namespace

int iresid(int num, const std::string& name, int mode) {
  const Telvadata& t = telvadata;
  std::string nm10 = rt(fit(name, 10));
  // A restraint read asks for every atom: the numbers indexed once.
  int found = passedover::residue_numbered(num);
  // A negative answer means the index cannot be used, and the sequence is searched instead. The
  // first residue with the number wins.
  if (found < 0) {
    found = 0;
    for (int i = 1; i <= t.nr; ++i)
      if (t.ir(i) == num) {
        found = i;
        break;
      }
  }
  if (found) {
    // Has to be evaluated before the memory is overwritten at the end.
    bool repeat = num == g_lastnum && nm10 == g_lastname;
    // A differing name does not prevent the match: the residue is still returned, with at most a
    // warning. The name "*" accepts any residue.
    bool other = rt(name) != "*" && !same(name, t.rnam(found));
    // A read in skip mode names such residues in its closing summary.
    if (other) skipnote::add("residue", " named differently from the sequence", std::to_string(found));
    if (mode < 2 && other && !repeat)
      wrnmsg("Wrong name " + strq(rt(name)) + " for residue " + strp(t.rnam(found)) + " " +
             intp(t.ir(found)) + ".");
  } else if (mode == 0) {
    errmsg("Illegal residue number " + intp(num) + ".");
  } else if (mode == 1 && num != g_lastnum) {
    // In mode 1 a run of questions about the same bad number warns once, whereas mode 0 reports an
    // error each time.
    wrnmsg("Illegal residue number " + intp(num) + ".");
  }
  // Updated by every call, silent ones included, so a warning can return once another residue has
  // been asked for in between.
  g_lastnum = num;
  g_lastname = nm10;
  return found;
}

int iatom(const std::string& name, int r, int mode) {
  const Telvadata& t = telvadata;
  // The atoms of r end where those of r + 1 begin, so ifira needs an entry behind the last
  // residue.
  int a0 = t.ifira(r), a1 = t.ifira(r + 1) - 1;
  for (int a = a0; a <= a1; ++a)
    if (same(t.anam(a), name)) return a;
  std::string alt1, alt2;
  if (!name.empty() && name[0] == 'H') {
    // Tried only after no atom had the exact name. "HB" also finds "QB" or "QQB", whichever comes
    // first in the residue; in the other direction "QB" and "QQB" both lead to "HB".
    alt1 = std::string("Q").append(name, 1);
    alt2 = std::string("QQ").append(name, 1);
  } else if (name.size() >= 2 && name[0] == 'Q' && name[1] == 'Q') {
    alt1 = std::string("H").append(name, 2);
  } else if (!name.empty() && name[0] == 'Q') {
    alt1 = std::string("H").append(name, 1);
  }
  if (!alt1.empty()) {
    // Alternatives are cut to five characters before the comparison.
    alt1 = rt(fit(alt1, 5));
    if (!alt2.empty()) alt2 = rt(fit(alt2, 5));
    for (int a = a0; a <= a1; ++a) {
      std::string n = rt(t.anam(a));
      if (n == alt1 || (!alt2.empty() && n == alt2)) return a;
    }
  }
  if (mode == 0 || mode == 1)
    report(mode, "Illegal atom name " + strq(rt(name)) + " for residue " + strp(t.rnam(r)) + " " +
                     intp(t.ir(r)) + ".");
  return 0;
}

int iangle(const std::string& name, int r, int mode) {
  const Telvadata& t = telvadata;
  for (int p = t.ifird(r); p <= t.ifird(r + 1) - 1; ++p) {
    // The positions of a residue are consecutive in idord, not in the angle numbering; the result
    // is the angle number, not the position.
    int j = t.idord(p);
    if (same(t.dnam(j), name)) return j;
  }
  if (mode == 0 || mode == 1)
    report(mode, "Illegal angle name " + strq(rt(name)) + " for residue " + strp(t.rnam(r)) + " " +
                     intp(t.ir(r)) + ".");
  return 0;
}

// Steps 6 to 9 of the XPLOR selection look-up: the atom (or the pseudo atom
// of the atoms) of residue res that the name pattern matches; 0 for none.
int xplor_name_atom(int res, std::string aname) {
  const Telvadata& t = telvadata;
  // Translates the wildcards to those of match: "HB#" becomes "HB*" and "HB%" becomes "HB?".
  for (char& c : aname) {
    if (c == '%' || c == '+') c = '?';
    if (c == '#') c = '*';
  }
  std::vector<int> hit;
  for (int a = t.ifira(res); a < t.ifira(res + 1); ++a)
    if (match(t.anam(a), aname)) {
      // An eleventh match makes the pattern too wide, and the answer is "none".
      if (hit.size() == 10) return 0;
      hit.push_back(a);
    }
  if (hit.empty()) return 0;
  if (hit.size() == 1) return hit[0];
  // Several matches need one atom to stand for them: the pseudo atom with the fewest members that
  // still contains them all. For three matches, one with 3 members beats one with 6; among equals
  // the first in the residue stays.
  int best = 0, bestn = 0;
  for (int a = t.ifira(res); a < t.ifira(res + 1); ++a) {
    int n = t.nqa.allocated() ? t.nqa(a) : 0;
    // Fewer members than matches cannot cover them, and counts from 100 up are not considered.
    if (n < int(hit.size()) || n >= 100) continue;
    bool all = true;
    for (int h : hit) {
      bool in = false;
      for (int k = 1; k <= n && !in; ++k) in = t.iqa(k, a) == h;
      if (!in) {
        all = false;
        break;
      }
    }
    if (all && (best == 0 || n < bestn)) best = a, bestn = n;
  }
  return best;
}

namespace {

// Steps of the XPLOR selection look-up; 0 on any failure.
int xplor_atom(const std::string& sel, const std::vector<std::string>& segids,
               const std::vector<int>& segoff, int nseg) {
  const Telvadata& t = telvadata;
  // The selection and its words are taken whole: a residue number is read
  // from all its digits, never from a first part that names another residue.
  std::string work = sel;
  // Keywords and names are compared in capitals, and quotes become separators, so a quoted segment
  // name is read as a plain word.
  for (char& c : work) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c == '"') c = ' ';
  }
  std::vector<std::string> w;
  for (size_t i = 0; i < work.size() && w.size() < 20;) {
    while (i < work.size() && static_cast<unsigned char>(work[i]) <= 32) ++i;
    if (i >= work.size()) break;
    size_t j = i;
    while (j < work.size() && static_cast<unsigned char>(work[j]) > 32) ++j;
    w.push_back(work.substr(i, j - i));
    i = j;
  }
  if (w.empty()) return 0;
  int res = 0, num = 0;
  std::string aname, seg;
  for (size_t k = 0; k < w.size(); ++k) {
    const std::string& x = w[k];
    // Accepts RESID, RESIDU and RESIDUE. Shorter forms fail the length test, longer words the
    // comparison.
    bool resword = x.size() >= 5 && std::string("RESIDUE").compare(0, x.size(), x) == 0;
    if (resword && res == 0) {
      if (k + 1 >= w.size()) return 0;
      if (!exprutil::digitsint(w[k + 1], num)) return 0;
      // Mode 2 keeps the look-up free of messages; iaxp reports for the selection as a whole.
      res = iresid(num, "*", 2);
      if (res == 0) return 0;
      // Steps over the value so that it is not read as a keyword. Words that match no keyword,
      // such as "AND", are passed over.
      ++k;
    } else if (x == "NAME" && aname.empty()) {
      if (k + 1 >= w.size()) return 0;
      aname = rt(fit(w[k + 1], 5));
      ++k;
    } else if (x == "SEGID" && seg.empty()) {
      if (k + 1 >= w.size()) return 0;
      seg = rt(fit(w[k + 1], 5));
      ++k;
    }
  }
  // A residue and an atom name are both required; the segment is optional.
  if (aname.empty() || res == 0) return 0;
  if (!seg.empty()) {
    int j = -1;
    // segoff is read at the same index, so it needs an entry for each segment searched here.
    for (int s = 0; s < nseg && s < int(segids.size()); ++s)
      if (same(segids[size_t(s)], seg)) {
        j = s;
        break;
      }
    if (j < 0) return 0;
    // Segments are told apart by an offset on the residue number: residue 5 in a segment with
    // offset 100 is looked up as 105.
    int want = num + segoff[size_t(j)];
    res = 0;
    for (int i = 1; i <= t.nr; ++i)
      if (t.ir(i) == want) {
        res = i;
        break;
      }
    if (res == 0) return 0;
  }
  return xplor_name_atom(res, aname);
}

}  // namespace

// Returns the atom, or 0 when the selection leads to none. Modes other than 0 and 1 stay silent
// about it.
int iaxp(const std::string& sel, int mode, const std::vector<std::string>& segids,
         const std::vector<int>& segoff, int nseg) {
  int a = xplor_atom(sel, segids, segoff, nseg);
  if (a == 0 && (mode == 0 || mode == 1))
    report(mode, "Illegal atom selection " + strq(rt(sel)) + ".");
  return a;
}

std::string pseutr(int a) {
  const Telvadata& t = telvadata;
  std::string n = rt(t.anam(a));
  // Only atoms of element 0 are renamed, and only with ipseud 2 or 3.
  if (t.iael(a) != 0 || (t.ipseud != 2 && t.ipseud != 3)) return n;
  // "QQG" becomes "HG" and "QB" becomes "HB"; ipseud 3 adds a star, "HB*", unless the name already
  // fills five characters.
  if (n.size() >= 2 && n[0] == 'Q' && n[1] == 'Q')
    n = std::string("H").append(n, 2);
  else if (!n.empty() && n[0] == 'Q')
    n[0] = 'H';
  if (t.ipseud == 3 && n.size() < 5) n += '*';
  return n;
}

// Orders the pair by iaunit, not by atom number; equal values leave it as it is.
void sorta(int& a, int& b) {
  if (telvadata.iaunit(a) > telvadata.iaunit(b)) std::swap(a, b);
}

std::string adescr(int a) {
  // Index 0 means "no atom": describing it reads outside the atom arrays.
  assert(a >= 1 && a <= telvadata.na && "atom description of no atom");
  return describe(telvadata.anam(a), telvadata.iar(a));
}
// For indices that may be 0 or out of range. The width of 14 matches the usual width of adescr, so
// columns stay aligned.
std::string asgdescr(int a) {
  return a >= 1 && a <= telvadata.na ? adescr(a) : fit("unassigned", 14);
}
// Unlike adescr it has no assertion, so d must be a valid angle number.
std::string ddescr(int d) { return describe(telvadata.dnam(d), telvadata.idr(d)); }
// The squeezed forms suit running text, the padded ones tables.
std::string adesc(int a) { return squeeze(adescr(a)); }
std::string ddesc(int d) { return squeeze(ddescr(d)); }
std::string addesc(int i, int kind) { return kind == 1 ? adescr(i) : ddescr(i); }
