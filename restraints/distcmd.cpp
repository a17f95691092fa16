// The distances command: option frame, restraint mask and dispatch, and the
// actions select, count, set, delete, unique, stereoexpand, expand, make,
// short and calculate; the torsion count `nddist`.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "files/textio.h"
#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/needs.h"
#include "model/diststat.h"
#include "model/drange.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/quantities.h"
#include "model/restrgroups.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "restraints/noeassign.h"
#include "restraints/restraints.h"

namespace {

using textutil::rtrim;

int headof(int i) { return telvadata.indco(i) > 0 ? i : i + telvadata.indco(i); }

// ---- select, count ----

void listline(int i, int& last) {
  const Telvadata& d = telvadata;
  int a1 = std::min(d.idcoa(1, i), d.idcoa(2, i)), a2 = std::max(d.idcoa(1, i), d.idcoa(2, i));
  int h = headof(i);
  // last holds the head printed before and is carried by the caller from line to line. Another
  // line of the same restraint shows its atoms only, indented under the first.
  if (h == last) {
    putlin(4, "      " + strp(adescr(a1)) + " - " + strp(adescr(a2)));
    return;
  }
  last = h;
  // A weight of exactly 1 leaves its column blank. The bound comes from the head even if the head
  // itself is not selected, because further lines carry 0.
  std::string w = d.weidco(i) == 1.0 ? std::string(8, ' ') : reale(d.weidco(i), 8, 2);
  putlin(4, std::string(d.dco(h) > 0.0 ? "Upper" : "Lower") + " " + strp(adescr(a1)) + " - " +
                strp(adescr(a2)) + realf(std::fabs(d.dco(h)), 7, 2) + "   " + w);
}

void selectcount(const DArr<bool>& mask, bool store) {
  Telvadata& d = telvadata;
  if (store)
    for (int i = 1; i <= d.ndco; ++i) d.dcosel(i) = mask(i);
  if (inflev() > 3) {
    int last = 0;
    for (int i = 1; i <= d.ndco; ++i)
      if (mask(i)) listline(i, last);
  }
  int heads = 0, sel = 0, lines = 0, prev = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    heads += d.indco(i) > 0;
    if (!mask(i)) continue;
    ++lines;
    int h = headof(i);
    // The lines of a restraint stand together, so a change of head between selected lines means a
    // new restraint. No set of heads already seen is needed.
    if (h != prev) ++sel;
    prev = h;
  }
  putlin(2, intp(sel) + " of " + plural(heads, "distance restraint") + ", " + intp(lines) + " of " +
                plural(d.ndco, "assignment") + " selected.");
}

// ---- set ----

bool illegal(int flag, const std::string& expr) {
  // Turns the evaluator's flag into an error message; a return of true tells the caller to stop
  // before it stores anything.
  if (flag == 0) return false;
  errmsg("Illegal function " + strq(expr) + ".");
  return true;
}

bool hasword(const std::string& text, const char* w) { return text.find(w) != std::string::npos; }

// The bound expression over the selected head lines into a copy of the
// bounds; a selected continuation line is skipped, since a bound there would
// split its restraint. The number of bounds set goes to count.
bool newbounds(const std::string& expr, const DArr<bool>& mask, std::vector<double>& out, int& count) {
  const Telvadata& d = telvadata;
  std::vector<int> rows;
  for (int i = 1; i <= d.ndco; ++i)
    if (mask(i) && d.indco(i) > 0) rows.push_back(i);
  const int n = int(rows.size());
  const bool dist = hasword(expr, "distance") || hasword(expr, "distdev") ||
                    hasword(expr, "distmin") || hasword(expr, "distmax");
  // One column of n values per variable, in the order of names: row k has its bound at k, its
  // distance at k + n and its largest distance at k + 4 * n. The size is at least one row, so the
  // pointers stay usable for n = 0.
  std::vector<double> tab(size_t(std::max(n, 1)) * 5, 0.0), res(size_t(std::max(n, 1)), 0.0);
  // A line without coordinates in every selected structure has no distance:
  // its bound stays, counted.
  std::vector<char> unplaced(size_t(std::max(n, 1)), 0);
  for (int k = 0; k < n; ++k) {
    int i = rows[k];
    // The expression sees the bound without its sign, which tells lower limits from upper ones and
    // is put back when the result is stored.
    tab[k] = std::fabs(d.dco(i));
    // Distances are computed only if the expression names one of them. Without selected structures
    // their columns stay 0.
    if (dist && d.nsstr >= 1 &&
        mdist(d.idcoa(1, i), d.idcoa(2, i), tab[k + n], tab[k + 2 * n], tab[k + 3 * n], tab[k + 4 * n]) == 0)
      unplaced[size_t(k)] = 1;
  }
  const std::vector<std::string> names = {"bound", "distance", "distdev", "distmin", "distmax"};
  const int types[5] = {2, 2, 2, 2, 2};
  int flag = 0;
  rmeva(expr, names, 5, nullptr, tab.data(), nullptr, types, std::max(n, 1), n, res.data(), flag);
  if (illegal(flag, expr)) return false;
  // A bound of 0 marks a further assignment of the restraint before it: a
  // head line given it would merge into that restraint (or, as the first
  // line, have none to merge into).
  for (int k = 0; k < n; ++k)
    if (!unplaced[size_t(k)] && !quantity::within(quantity::kBound, res[k])) {
      if (std::isfinite(res[k]) && !(res[k] > 0.0))
        errmsg("Bound " + realf(res[k], 0, 2) + " of distance restraint line " + intp(rows[k]) + " is not above 0.");
      else
        quantity::check(quantity::kBound, res[k]);
      return false;
    }
  int left = 0;
  for (int k = 0; k < n; ++k) {
    int i = rows[k];
    double v = res[k];
    if (unplaced[size_t(k)]) {
      ++left;
      continue;
    }
    // A lower limit stays a lower limit: -2.0 under an expression that gives 3.0 becomes -3.0.
    out[size_t(i - 1)] = d.dco(i) >= 0.0 ? v : -v;
  }
  // Counts the bounds really replaced; head lines without coordinates are taken off and reported
  // apart.
  count = n - left;
  if (left > 0)
    putlin(2, plural(left, "distance restraint") + " not evaluated: atoms without coordinates; their bounds kept.");
  return true;
}

// Whether every selected value is within the range of q; the first that is
// not is refused.
bool inrange(quantity::Id q, const std::vector<double>& v, const std::vector<bool>& sel) {
  for (size_t i = 0; i < v.size(); ++i)
    if (sel[i] && !quantity::check(q, v[i])) return false;
  return true;
}

// indcap is a summary of the whole list: 1 as soon as one line has a confinement below 1e10. It
// has to be derived again after confinements or lines change; the default of 1.0E20 in make counts
// as none.
void setindcap() {
  Telvadata& d = telvadata;
  d.indcap = 0;
  for (int i = 1; i <= d.ndco; ++i)
    if (d.dcocap(i) < 1e10) d.indcap = 1;
}

void set(Words& par, int& count, const DArr<bool>& mask) {
  params(par, count, "bound=*= weight=*= confine=*= ");
  if (haverr()) return;
  Telvadata& d = telvadata;
  const std::string bnd = rtrim(getpar("bound").substr(0, 200));
  const std::string wgt = rtrim(getpar("weight").substr(0, 200));
  const std::string cap = rtrim(getpar("confine").substr(0, 200));
  // sel counts from 0 and mask from 1, hence the shift by one. n is the number of selected lines,
  // while nbound counts only head lines whose bound was evaluated.
  std::vector<bool> sel(size_t(std::max(d.ndco, 0)));
  int n = 0;
  for (int i = 1; i <= d.ndco; ++i) sel[i - 1] = mask(i), n += mask(i);
  if (n == 0) {
    putlin(2, "No distance restraints selected.");
    return;
  }
  if (bnd.empty() && wgt.empty() && cap.empty()) {
    wrnmsg("Nothing set: no value given.");
    return;
  }
  // Every expression is evaluated into copies first: one that fails leaves
  // all values as they were.
  const size_t nd = size_t(d.ndco);
  std::vector<double> bounds(d.dco.data(), d.dco.data() + nd);
  std::vector<double> weights(d.weidco.data(), d.weidco.data() + nd);
  std::vector<double> caps(d.dcocap.data(), d.dcocap.data() + nd);
  int nbound = 0, flag = 0;
  if (!bnd.empty() && !newbounds(bnd, mask, bounds, nbound)) return;
  if (!wgt.empty()) {
    // The weights are worked out in the copy. The range check looks at the selected lines only, so
    // an unselected value cannot block the command.
    funcrm(wgt, "weight", weights.data(), sel, d.ndco, flag);
    if (illegal(flag, wgt) || !inrange(quantity::kWeight, weights, sel)) return;
  }
  if (!cap.empty()) {
    funcrm(cap, "confine", caps.data(), sel, d.ndco, flag);
    if (illegal(flag, cap) || !inrange(quantity::kCap, caps, sel)) return;
  }
  // Storing starts only here, after the bound, weight and confinement have all passed, so a bad
  // confinement cannot leave new bounds behind.
  if (!bnd.empty()) {
    std::copy(bounds.begin(), bounds.end(), d.dco.data());
    putlin(2, "Bound of " + plural(nbound, "distance restraint") + " set.");
  }
  if (!wgt.empty()) {
    std::copy(weights.begin(), weights.end(), d.weidco.data());
    putlin(2, "Weight of " + plural(n, "distance restraint") + " set.");
  }
  if (!cap.empty()) {
    std::copy(caps.begin(), caps.end(), d.dcocap.data());
    // The new confinements may be the first finite ones or may have removed the last, so the
    // summary flag follows them.
    setindcap();
    putlin(2, "Confinement of " + plural(n, "distance restraint") + " set.");
  }
}

// ---- delete, unique ----

void del(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  int kept = 0, dropped = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    if (!mask(i)) {
      // kept never exceeds i, so the copy goes to the same line or an earlier one and the lines
      // still to be read stay whole.
      copdco(i, ++kept);
      continue;
    }
    ++dropped;
    // When a head goes, the next line takes over its bound and the remaining count, or the rest of
    // the restraint would be left without a bound. With 3 lines and a bound of 6.0, the second
    // becomes a head with 2 lines and 6.0. If it is selected too, it hands them on in the same
    // way.
    if (d.indco(i) > 1 && i < d.ndco) {
      d.indco(i + 1) = d.indco(i) - 1;
      d.dco(i + 1) = d.dco(i);
    }
  }
  putlin(2, intp(dropped) + " distance restraints deleted.");
  d.ndco = kept;
  // Line counts and offsets are out of date after single lines were taken out of restraints, so
  // they are rebuilt over the shortened list.
  dcopoi();
}

int nheads() {
  int n = 0;
  for (int i = 1; i <= telvadata.ndco; ++i) n += telvadata.indco(i) > 0;
  return n;
}

// Duplicates are marked first and dropped in a second pass. Restraints that are not selected are
// never compared and stay. The number deleted is the difference of the heads before and after.
void unique(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  const int before = nheads();
  // Selected restraints meet only the earlier ones of their group of equal
  // restraints, in the order a comparison of every pair would take.
  std::vector<int> heads;
  for (int i = 1; i <= d.ndco; ++i)
    if (mask(i) && d.indco(i) > 0) heads.push_back(i);
  for (const std::vector<int>& g : dcogroups(heads))
    for (size_t k = 1; k < g.size(); ++k)
      for (size_t e = 0; e < k; ++e) {
        const int i = g[k], j = g[e];
        // Only limits of the same kind compare, as their product is positive. The one with the
        // larger stored value is the looser and is marked by the weight -1; of two equal ones the
        // earlier is marked. The copying loop takes any negative weight as this mark.
        if (d.dco(i) * d.dco(j) > 0.0) d.weidco(d.dco(i) > d.dco(j) ? i : j) = -1.0;
      }
  int kept = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    if (d.indco(i) <= 0 || d.weidco(i) < 0.0) continue;
    const int h = kept + 1, m = d.indco(i);
    // The surviving head receives the largest weight and the largest qfdco of all lines of its
    // restraint. Both are gathered during the copy and stored on h, the head's new place.
    double w = d.weidco(i), q = d.qfdco(i);
    for (int k = 0; k < m && i + k <= d.ndco; ++k) {
      w = std::max(w, d.weidco(i + k)), q = std::max(q, d.qfdco(i + k));
      copdco(i + k, ++kept);
    }
    d.weidco(h) = w, d.qfdco(h) = q;
  }
  d.ndco = kept;
  putlin(2, plural(before - nheads(), "duplicate distance restraint") + " deleted.");
}

// ---- stereoexpand, expand ----

void stereoexpand(const DArr<bool>& mask, bool shrink) {
  // Replaces atoms by the pseudoatoms given in iaq, one line at a time, so an ambiguous restraint
  // can be changed in some of its lines only. With shrink the bound of a plain upper limit is
  // tightened to match.
  Telvadata& d = telvadata;
  int changed = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    if (!mask(i)) continue;
    int a1 = d.idcoa(1, i), a2 = d.idcoa(2, i);
    // A pair made of an atom and its own partner in iap is left as it is.
    if (a1 >= 1 && a1 <= d.na && d.iap(a1) == a2) continue;
    bool r[2] = {false, false};
    // The original atoms are kept because idcoa is overwritten in the loop, and the shrinking
    // below measures from old atom to pseudoatom.
    int old[2] = {a1, a2};
    for (int k = 0; k < 2; ++k) {
      int x = old[k];
      if (x >= 1 && x <= d.na && d.iap(x) > 0 && d.iaq(x) > 0) d.idcoa(k + 1, i) = d.iaq(x), r[k] = true;
    }
    if (!r[0] && !r[1]) continue;
    ++changed;
    // Lower limits and ambiguous restraints keep their bound: stereoshrink describes one upper
    // limit for one pair.
    if (!shrink || d.dco(i) <= 0.0 || d.indco(i) != 1) continue;
    double c1 = r[0] ? cdist(old[0], d.idcoa(1, i), 0) : 0.0;
    double c2 = r[1] ? cdist(old[1], d.idcoa(2, i), 0) : 0.0;
    d.dco(i) = stereoshrink(d.dco(i), c1, c2, r[0], r[1]);
  }
  putlin(2, "Pseudoatoms introduced in " + plural(changed, "assignment") + ".");
}

// Writes the expanded pairs behind the existing lines and moves them to the front at the end, so
// each original line is still intact when it is read.
void expandall() {
  Telvadata& d = telvadata;
  const int keep = d.iexpnd, n0 = d.ndco;
  // The global setting is raised to at least 1 for this command and put back before the return. An
  // early exit added in between would have to restore it too.
  d.iexpnd = keep > 0 ? keep : 1;
  int m = 0;
  double headbound = 0.0;
  bool pending = false;  // the restraint's head gave no pair yet
  for (int i = 1; i <= n0; ++i) {
    // The bound goes to the first pair that any line of the restraint gives. If the head expands
    // to nothing, the next line that yields a pair becomes the head; if none does, the restraint
    // vanishes.
    if (d.indco(i) > 0) headbound = d.dco(i), pending = true;
    IArr pairs;
    int n = 0;
    expand(d.idcoa(1, i), d.idcoa(2, i), pairs, n);
    for (int k = 1; k <= n; ++k) {
      const int t = n0 + ++m;
      alodco(t, 2000);
      copdco(i, t);
      d.idcoa(1, t) = pairs(1, k), d.idcoa(2, t) = pairs(2, k);
      d.dco(t) = pending ? headbound : 0.0;
      pending = false;
    }
  }
  // The target j lies at or before the source n0 + j and moves up with it, so this forward copy
  // overwrites no pair that is still to be moved.
  for (int j = 1; j <= m; ++j) copdco(n0 + j, j);
  d.ndco = m;
  alodco(m, 0);
  if (m > 0) dcopoi();
  d.iexpnd = keep;
  putlin(2, plural(m - n0, "assignment") + " added.");
}

// ---- make, calculate ----

struct PairSpec {
  DArr<bool> first, second;
  // Allowed range of the residue number of the second atom minus that of the first, both ends
  // included.
  int lo = 0, hi = 0;
};

// Reads the options first, second and levels, so the caller must have parsed a specification that
// contains them. On false an error is already set and p is filled only in part.
bool pairspec(PairSpec& p) {
  getsel("first", 1, p.first);
  if (haverr()) return false;
  getsel("second", 1, p.second);
  if (haverr()) return false;
  irange("levels", p.lo, p.hi);
  return true;
}

template <class F>
void pairs(const PairSpec& p, F take) {
  const Telvadata& d = telvadata;
  for (int a1 = 1; a1 <= d.na; ++a1) {
    if (!p.first(a1)) continue;
    // With levels 2..4 and the first atom in residue 10, the second atom must lie in residues 12
    // to 14.
    const long lo = long(d.iar(a1)) + p.lo, hi = long(d.iar(a1)) + p.hi;
    for (int a2 = 1; a2 <= d.na; ++a2) {
      if (!p.second(a2) || d.iar(a2) < lo || d.iar(a2) > hi) continue;
      // Where both atoms belong to both selections, the pair would come up in either order; only
      // the one with a1 < a2 is taken. This also drops an atom paired with itself.
      if (a1 >= a2 && p.first(a2) && p.second(a1)) continue;
      take(a1, a2);
    }
  }
}

void make(Words& par, int& count) {
  params(par, count,
         std::string("first=* second=* levels=@ii=-99999..99999 ") + "distance=@rr=0.0..99999.9 " +
             "upl=" + quantity::optionreal(quantity::kBound) + "=1.0 lol=" + quantity::optionreal(quantity::kBound) +
             "=1.0 weight=" + quantity::optionreal(quantity::kWeight) + "=1.0 confine=" +
             quantity::optionreal(quantity::kCap) + "=1.0E20 ambiguous");
  if (haverr()) return;
  PairSpec p;
  if (!pairspec(p)) return;
  Telvadata& d = telvadata;
  // A limit that was not given becomes -1.0, which the test b <= 0.0 in the loop skips. Giving
  // both makes two lines per pair, the upper limit first.
  const double u = havpar("upl") ? rparam("upl") : -1.0, l = havpar("lol") ? rparam("lol") : -1.0;
  const double w = rparam("weight"), cap = rparam("confine");
  // The distance range is applied only when the user gave it and structures are selected;
  // otherwise all pairs of the selections are taken, and a note at the end tells about a range not
  // applied.
  const bool amb = option("ambiguous"), filter = havpar("distance") && d.nsstr >= 1;
  double dlo = 0.0, dhi = 0.0;
  rrange("distance", dlo, dhi);
  const int first = d.ndco + 1;
  int n = d.ndco, unplaced = 0;
  pairs(p, [&](int a1, int a2) {
    if (filter) {
      // A pair without coordinates in every selected structure has no
      // distance to lie in the range.
      double mean, sd, mn, mx;
      if (mdist(a1, a2, mean, sd, mn, mx) == 0) {
        ++unplaced;
        return;
      }
      if (mean < dlo || mean > dhi) return;
    }
    for (int kind = 1; kind <= 2; ++kind) {
      double b = kind == 1 ? u : l;
      if (b <= 0.0) continue;
      alodco(++n, 1000);
      inidco(n);
      int x = a1, y = a2;
      sorta(x, y);
      d.idcoa(1, n) = x, d.idcoa(2, n) = y;
      // The sign holds the kind of limit: a lower limit of 2.0 is stored as -2.0.
      d.dco(n) = kind == 1 ? b : -b;
      d.weidco(n) = w, d.dcocap(n) = cap;
      if (amb && n > first) d.dco(n) = 0.0, d.indco(n) = first - n;
    }
  });
  d.ndco = n;
  setindcap();
  const int added = n - first + 1;
  if (amb && added > 0) {
    // The number of lines is known only after all pairs were tried, so the head gets its count
    // here. Without any added line there is no head to write to.
    d.indco(first) = added;
    putlin(2, "1 distance restraint with " + plural(added, "assignment") + " added.");
  } else {
    putlin(2, plural(added, "distance restraint") + " added.");
  }
  if (havpar("distance") && d.nsstr < 1)
    putlin(2, nostructures("The range of distance= was not applied: no structures selected."));
  if (unplaced > 0) putlin(2, plural(unplaced, "atom pair") + " not evaluated: atoms without coordinates.");
}

void calculate(Words& par, int& count) {
  params(par, count, std::string("first=* second=* levels=@ii=-99999..99999 ") + "distance=@rr=0.0..99999.9 ");
  if (haverr()) return;
  PairSpec p;
  if (!pairspec(p)) return;
  const Telvadata& d = telvadata;
  double lo = 0.0, hi = 0.0;
  rrange("distance", lo, hi);
  int cnt = 0, unplaced = 0;
  pairs(p, [&](int a1, int a2) {
    // Without structures no distance exists, so the pairs are listed by name alone and the range
    // is not applied.
    if (d.nsstr < 1) {
      ++cnt;
      putlin(2, adescr(a1) + " - " + adescr(a2));
      return;
    }
    // The figures cover the structures in which both atoms have
    // coordinates ("." marks another); a pair with none is counted.
    double mean, sd, mn, mx;
    if (mdist(a1, a2, mean, sd, mn, mx) == 0) {
      ++unplaced;
      return;
    }
    if (mean < lo || mean > hi) return;
    ++cnt;
    // One character per structure, for at most the first 200. nin still counts the structures in
    // range over all of them, so it can exceed the number of stars shown.
    std::string pat(200, ' ');
    int nin = 0;
    for (int s = 1; s <= d.nsstr; ++s) {
      const int slot = d.isstr(s);
      double x = cdist(a1, a2, slot);
      // The test for coordinates comes first, so a distance without meaning is not judged against
      // the range. With a range of 2 to 5, distances of 1.5, 3.0 and 6.0 print as "-*+", with nin
      // = 1.
      char c = !hascoo(a1, slot) || !hascoo(a2, slot) ? '.' : x < lo ? '-' : x > hi ? '+' : '*';
      nin += c == '*';
      if (s <= 200) pat[s - 1] = c;
    }
    // Counts of a thousand structures or more fill or outgrow their columns.
    std::string line = adescr(a1) + " - " + adescr(a2);
    textio::addcol(line, textio::fmtfw(mean, 7, 2)) += " +/-";
    textio::addcol(line, textio::fmtfw(sd, 6, 2)) += "  (";
    textio::addcol(line, textio::fmtfw(mn, 7, 2)) += " ...";
    textio::addcol(line, textio::fmtfw(mx, 7, 2)) += ")";
    textio::addcol(line, textio::fmtiw(nin, 4));
    putlin(2, strp(line + "  " + rtrim(pat)));
  });
  putlin(2, plural(cnt, "distance") + " listed.");
  if (unplaced > 0) putlin(2, plural(unplaced, "atom pair") + " not evaluated: atoms without coordinates.");
  if (cnt > 0 && d.nsstr < 1) putlin(2, nostructures("The pairs are listed without distances: no structures selected."));
}

// ---- dispatch ----

bool masked(const std::string& a) {
  // Only these actions read selection= and get a filled mask. For the others mask stays
  // unallocated, so an action whose branch in dispatch uses mask has to stand in this list.
  static const char* const names[] = {"select", "count",   "set",     "delete",       "stat",
                                      "check",  "compare", "correct", "falsify",      "stereoexpand",
                                      "combine", "split",  "unique"};
  for (const char* n : names)
    if (a == n) return true;
  return false;
}

// Own option spec of each action, "" for actions parsed by their routine.
std::string ownspec(const std::string& a) {
  const Telvadata& d = telvadata;
  if (a == "vdw") return "first=* second=* limit=@r=-1.0 increment=@r=0.0 levels=@ii=-99999..99999";
  // The default for structures is three quarters of the selected ones, rounded down but at least
  // 1: 20 give 15, and 1 gives 1. It is worked out at each call, since the selection can change
  // between commands.
  if (a == "hbond")
    return std::string("donors=*=* acceptors=*=* distance=0.0<@r=3.5 angledonor=0.0<@r=90.0 ") +
           "angleacceptor=0.0<@r=75.0 " + "structures=0<@i=" + intstr(std::max(1, 3 * d.nsstr / 4)) +
           " weight=" + quantity::optionreal(quantity::kWeight) + "=1.0 ambiguous append";
  if (a == "short") return "atoms=*=* distance=0.0<@r=9.0 structure append";
  // fraction: the share of the selected lines to pick, 0 to 1.
  if (a == "falsify") return "fraction=0.0<=@r<=1.0=0.05 shiftdev=@r=100000.0 resshift=@i=100000";
  return " ";
}

// Distance restraints (lines with a bound; the further assignments of an
// ambiguous one have none) among lines from..ndco.
int restraintsfrom(int from) {
  // A nonzero bound marks a restraint, so the count does not depend on indco being up to date. A
  // start below 1 is moved to the first line.
  const Telvadata& d = telvadata;
  int n = 0;
  for (int i = std::max(from, 1); i <= d.ndco; ++i) n += d.dco(i) != 0.0;
  return n;
}

// The count of the restraints made from line `before` + 1 on; when they
// replace the list (no append), how many it held.
void tellnew(int before, int held) {
  // before is the length of the list after any clearing, so everything behind it is new.
  // Assignments are mentioned only if some restraint has more than one line.
  const int lines = telvadata.ndco - before, n = restraintsfrom(before + 1);
  std::string what = plural(n, "distance restraint");
  if (lines != n) what += " with " + plural(lines, "assignment");
  if (held > 0)
    putlin(2, what + (n == 1 ? " replaces" : " replace") + " the " + intp(held) + " held before (append keeps them).");
  else
    putlin(2, what + " added.");
}

void hbond(Words& par, int& count) {
  params(par, count, ownspec("hbond"));
  if (haverr()) return;
  DArr<bool> donors, acceptors;
  getsel("donors", 1, donors);
  if (haverr()) return;
  getsel("acceptors", 1, acceptors);
  if (haverr()) return;
  Telvadata& d = telvadata;
  const int structures = iparam("structures");
  // Too few structures leave the list as it was, also without append, and
  // were warned of: no count of nothing after it.
  const bool enough = d.nsstr >= structures, replace = enough && !option("append");
  // The old restraints are counted before the list is emptied, since tellnew needs the number
  // afterwards.
  const int held = replace ? restraintsfrom(1) : 0;
  if (replace) d.ndco = 0;
  // Taken after the clearing: 0 when the list is replaced, otherwise the old length, so that only
  // what makehb adds is reported.
  const int before = d.ndco;
  makehb(donors, acceptors, rparam("distance"), rparam("angledonor"), rparam("angleacceptor"), structures,
         option("ambiguous") ? 100000 : 1, rparam("weight"));
  if (!haverr() && enough) tellnew(before, held);
}

// Short distances from the covalent geometry or, with `structure`, from the
// selected structures become upper limits of weight 0.
void shortdist(Words& par, int& count) {
  params(par, count, ownspec("short"));
  if (haverr()) return;
  DArr<bool> atoms;
  getsel("atoms", 1, atoms);
  if (haverr()) return;
  Telvadata& d = telvadata;
  const double cut = rparam("distance");
  IArr pairs;
  RArr dist;
  int n = 0;
  if (!option("structure")) {
    shodis(atoms, cut, pairs, dist, n);
  } else if (d.nsstr >= 1) {
    strdis(atoms, cut, cut, pairs, dist, n);
  } else {
    // The error leaves before the list is touched, so the old restraints survive a missing
    // structure selection even without append.
    errmsg(nostructures());
    return;
  }
  const int held = option("append") ? 0 : restraintsfrom(1);
  if (!option("append")) d.ndco = 0;
  int added = 0;
  // Counted first so that the space is requested once. The test has to match the one in the loop
  // below, or the lines written would not fit the number requested.
  for (int i = 1; i <= n; ++i) added += dist(i) >= 0.01;
  const int old = d.ndco;
  alodco(old + added, 0);
  for (int i = 1; i <= n; ++i) {
    if (!(dist(i) >= 0.01)) continue;
    const int k = ++d.ndco;
    inidco(k);
    d.idcoa(1, k) = pairs(1, i), d.idcoa(2, k) = pairs(2, i);
    d.dco(k) = dist(i), d.weidco(k) = 0.0;
  }
  // The list may have been replaced as a whole, so the flag can change in either direction.
  setindcap();
  tellnew(old, held);
}

void dispatch(const std::string& a, Words& par, int& count, DArr<bool>& mask) {
  // For actions without options of their own: parses against an empty specification and returns
  // false on an error, so that the action does not run.
  auto plain = [&]() {
    params(par, count, " ");
    return !haverr();
  };
  if (a == "unique") {
    if (plain()) unique(mask);
  } else if (a == "modify") {
    params(par, count, "pseudoonly");
    // Nothing calls this object by name; it exists for the time moddco runs and ends with the
    // branch. The same holds in the branch for multiple.
    CovalentGeometry covalent;
    if (!haverr()) moddco(!option("pseudoonly"));
  } else if (a == "multiple") {
    CovalentGeometry covalent;
    if (plain()) modmul();
  } else if (a == "stereoexpand") {
    params(par, count, "shrink");
    if (!haverr()) stereoexpand(mask, option("shrink"));
  } else if (a == "expand") {
    if (plain()) expandall();
  } else if (a == "make") {
    make(par, count);
  } else if (a == "short") {
    shortdist(par, count);
  } else if (a == "calculate") {
    calculate(par, count);
  } else if (a == "set") {
    set(par, count, mask);
  } else if (a == "delete") {
    if (plain()) del(mask);
  } else if (a == "combine") {
    params(par, count,
           std::string("distance=dsum|dsumav|dmax=dsum support=@rr=0.0..1.0E10 weightkeep=@r=-1.0 ") +
               "combination=fourfour|twoone=fourfour " + "sort=level|individual|residue=level equal");
    if (haverr()) return;
    double lo = 0.0, hi = 0.0;
    rrange("support", lo, hi);
    // The factor scales the weights of the kept restraints and divides those
    // of the combined ones: both must stay weights.
    const double keep = rparam("weightkeep");
    const Telvadata& d = telvadata;
    // Both products are checked for every selected line before combin starts, so a refused factor
    // leaves the list unchanged.
    if (keep > 0.0)
      for (int i = 1; i <= d.ndco; ++i)
        if (mask(i) && (!quantity::check(quantity::kWeight, d.weidco(i) * keep) ||
                        !quantity::check(quantity::kWeight, d.weidco(i) / keep)))
          return;
    combin(mask, iparam("distance"), iparam("combination"), iparam("sort"), option("equal"), lo, hi, keep);
  } else if (a == "split") {
    // The exponent's range keeps c = -1/exponent finite, as for the peaks.
    params(par, count, "keep=@r=0.25 exponent=@r=1.0..20.0=6.0 extension=@r=1.0");
    if (!haverr()) dsplit(mask, rparam("keep"), rparam("exponent"), rparam("extension"));
  } else if (a == "select" || a == "count") {
    if (plain()) selectcount(mask, a == "select");
  } else if (a == "stat" || a == "check" || a == "compare" || a == "correct") {
    if (!plain()) return;
    // A report over no restraint says so and shows no counts.
    int n = 0;
    for (int i = 1; i <= telvadata.ndco; ++i) n += mask(i);
    // correct is let through with an empty selection; the other three stop here with the message.
    if (n == 0 && a != "correct") {
      putlin(2, "No distance restraints selected.");
      return;
    }
    if (a == "stat") dstat(mask);
    if (a == "check") dcheck(mask);
    if (a == "compare") dcompare(mask);
    if (a == "correct") dcorrect(mask);
  } else if (a == "falsify") {
    params(par, count, ownspec(a));
    if (!haverr()) dfalsify(mask, rparam("fraction"), rparam("shiftdev"), iparam("resshift"));
  } else if (a == "hbond") {
    hbond(par, count);
  } else if (a == "vdw") {
    params(par, count, ownspec(a));
    if (haverr()) return;
    DArr<bool> first, second;
    getsel("first", 1, first);
    if (haverr()) return;
    getsel("second", 1, second);
    if (haverr()) return;
    int lo = 0, hi = 0;
    irange("levels", lo, hi);
    dvdw(first, second, rparam("limit"), rparam("increment"), lo, hi);
  }
}

// ida(2, t) and ida(3, t) are the two atoms that define the axis of unit t; turning the unit
// leaves both in place.
bool onaxis(int x, int t) {
  const Telvadata& d = telvadata;
  return x == d.ida(2, t) || x == d.ida(3, t);
}

}  // namespace

// The options are read in up to three steps: the action first, then the selection for the actions
// in masked, and last the action's own options in dispatch. An error at any step ends the command
// before a restraint is changed.
void discon(Words& par, int& count, int) {
  params(par, count,
         std::string("action=select|count|set|delete|make|calculate|vdw|hbond|stat|check|modify|compare|"
                     "unique|correct|falsify|short|") +
             "multiple|stereoexpand|expand|combine|split=select **");
  if (haverr()) return;
  const std::string action = rtrim(getpar("action")).substr(0, 20);
  setcmd("distances " + action);
  DArr<bool> mask;
  if (masked(action)) {
    params(par, count, "selection=*= **");
    if (haverr()) return;
    // Must come before dispatch, which hands the mask on without checking it.
    getsel("selection", 4, mask);
    if (haverr()) return;
  }
  dispatch(action, par, count, mask);
}

// Adds inverse sixth powers of the old limit and of the limit lengthened by each replaced atom's
// distance to its pseudoatom, and by both distances if both were replaced. The result is below u
// after any replacement: u = 4.0 with c1 = 2.0 alone gives about 3.94. With none it is u again. u
// must be above 0.
double stereoshrink(double u, double c1, double c2, bool r1, bool r2) {
  double s = std::pow(u, -6.0);
  if (r1) s += std::pow(u + c1, -6.0);
  if (r2) s += std::pow(u + c2, -6.0);
  if (r1 && r2) s += std::pow(u + c1 + c2, -6.0);
  return std::pow(s, -1.0 / 6.0);
}

// Gives 0, 1 or 2 for the torsion angles between the two atoms, and 100000 for anything farther.
// It looks at most two steps back along iprev from the unit of the higher-numbered atom, after
// sorta has ordered the two.
int nddist(int a, int b) {
  const Telvadata& d = telvadata;
  sorta(a, b);
  const int ua = d.iaunit(a), ub = d.iaunit(b);
  // An atom on the axis of the other's unit does not move with that angle, so the distance is
  // fixed as if both were in one unit.
  if (ua == ub || onaxis(b, ua) || onaxis(a, ub)) return 0;
  const int p = d.iprev(ub);
  // A unit without predecessor has no axis to look at.
  if (ua == p || (p >= 1 && onaxis(a, p))) return 1;
  // Two units on the same predecessor are separated by their own two angles. This stands before
  // the test for p < 1, so units that share an iprev below 1 also give 2.
  if (p == d.iprev(ua)) return 2;
  // Past this point p is used as an index into iprev, so a unit without predecessor must leave
  // here.
  if (p < 1) return 100000;
  const int pp = d.iprev(p);
  if (ua == pp || (pp >= 1 && onaxis(a, pp))) return 2;
  return 100000;
}
