// Rewriting of the distance restraints for floating stereospecific
// assignments (`moddco`): restraints to diastereotopic partners become
// symmetric restraints or one restraint to the pair's pseudo atom.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/drange.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/telvadata.h"
#include "restraints/restraints.h"

namespace {

// Rewrites the distance restraints so that they hold for either assignment of a pair of partner
// atoms. moddco runs the steps in a fixed order on one Work record: duplicates are merged, fixed
// distances and bounds without effect are marked, and restraints that differ only by partners are
// gathered and handled by group. That step gives the atom combinations a common bound, appends a
// restraint between pseudo atoms, or both. Lines are marked by state and stay in place until
// rewrite compacts the arrays, so restraint numbers remain valid throughout. Lower limits are
// stored as negative bounds, which makes the smaller number the tighter one for both kinds.
const double kConv = double(0.001f);
// Spread of bounds up to which a group counts as uniform; slightly above 0.1, so that a difference
// of 0.1 passes despite rounding.
const double kSpan = double(0.1001f);

// kFixed marks a distance that cannot vary, kFree a bound that excludes nothing, and kReplaced a
// line whose group was not kept as symmetric restraints. rewrite drops input lines in a state
// other than kActive.
enum State { kActive = 0, kDuplicate = 1, kFixed = 2, kReplaced = 4, kFree = 5 };

// The call's working data.
struct Work {
  std::vector<int> state;   // per restraint (index 0 unused)
  // Reports compare against these to tell whether a bound was changed.
  std::vector<double> inb;  // input bounds after the duplicate step
  std::vector<double> lim;  // no-restriction limit, signed
  std::vector<double> half; // half the partner distance per atom
  // Number of restraints before append adds more. inb and lim reach this far, while state grows
  // with each added line.
  int entry = 0;
  bool header2 = false;
};

int partner(int a) {
  const Telvadata& d = telvadata;
  // The result is 0 for an atom without a partner and for a number out of range, so callers can
  // test for > 0 alone.
  return a >= 1 && a <= d.na && d.iap(a) > 0 ? d.iap(a) : 0;
}

// Same unordered atom pair and kind give the same key; 64 bits hold any
// atom count.
long long pairkey(int a, int b, double bound) {
  const long long n1 = telvadata.na + 1;
  // Atom numbers stay below n1, so two pairs cannot share a key, and the lowest bit holds the
  // kind. With 99 atoms the pair 7, 3 gives 2 * (300 + 7) = 614 for an upper limit and 615 for a
  // lower one.
  return 2 * (n1 * std::min(a, b) + std::max(a, b)) + (bound < 0.0 ? 1 : 0);
}

// Restraint numbers ordered by key (equal keys in input order).
std::vector<int> sorted(const std::vector<long long>& key, const std::vector<int>& which) {
  std::vector<int> order = which;
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return key[x] < key[y]; });
  return order;
}

void append(Work& w, int a, int b, double bound, double weight, int peak) {
  Telvadata& d = telvadata;
  ++d.ndco;
  alodco(d.ndco, 1000);
  inidco(d.ndco);
  d.idcoa(1, d.ndco) = a, d.idcoa(2, d.ndco) = b;
  d.dco(d.ndco) = bound, d.weidco(d.ndco) = weight, d.idcpk(d.ndco) = peak;
  // state is indexed by restraint number, so it must grow by one entry for each line added.
  w.state.push_back(kActive);
}

const char* kind(double bound) { return bound > 0.0 ? "Upper" : "Lower"; }

std::string fixed(double x, int w, int dec) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", w, dec, x);
  std::string s(buf);
  // A number too wide for its field becomes asterisks, as 1234.5 does in 6 columns with 2
  // decimals. The width stays exact, which keeps the report columns aligned.
  return int(s.size()) > w ? std::string(size_t(w), '*') : s;
}

std::string right(const std::string& s, int w) {
  // Text is cut to w first, so the padding length cannot go below zero.
  std::string t = s.substr(0, size_t(w));
  return std::string(size_t(w) - t.size(), ' ') + t;
}
std::string left(const std::string& s, int w) {
  std::string t = s.substr(0, size_t(w));
  return t + std::string(size_t(w) - t.size(), ' ');
}
std::string num(int v, int w) {
  std::string s = std::to_string(v);
  return int(s.size()) > w ? std::string(size_t(w), '*') : right(s, w);
}

// ---- steps 3 to 5 ----

void duplicates(Work& w) {
  Telvadata& d = telvadata;
  std::vector<long long> key(size_t(d.ndco) + 1, 0);
  std::vector<int> all;
  for (int i = 1; i <= d.ndco; ++i) key[i] = pairkey(d.idcoa(1, i), d.idcoa(2, i), d.dco(i)), all.push_back(i);
  std::vector<int> order = sorted(key, all);
  for (size_t k = 0; k < order.size();) {
    size_t e = k + 1;
    const int s = order[k];
    for (; e < order.size() && key[order[e]] == key[s]; ++e) {
      const int m = order[e];
      // Signed bounds let one comparison serve both kinds: 4.2 beats 5.0, and -3.0 beats -2.5.
      // Equal bounds are settled by the larger weight. The winner is copied onto the first line of
      // the run, which is the one that stays active.
      if (d.dco(m) < d.dco(s) || (d.dco(m) == d.dco(s) && d.weidco(m) > d.weidco(s))) copdco(m, s);
      w.state[m] = kDuplicate;
    }
    k = e;
  }
}

void report1(bool& first, int i, double lo, double hi) {
  const Telvadata& d = telvadata;
  if (first) {
    putlin(3, "@/Too restrictive distance restraints:");
    putlin(3, strn("limit   dmin   dmax", 61));
    // The caller's flag makes the heading appear once, and not at all when no line is reported.
    first = false;
  }
  putlin(3, std::string(kind(d.dco(i))) + " " + adescr(d.idcoa(1, i)) + "  -  " + adescr(d.idcoa(2, i)) + " " +
                realf(std::fabs(d.dco(i)), 7, 2) + realf(lo, 7, 2) + realf(hi, 7, 2));
}

void ranges(Work& w) {
  Telvadata& d = telvadata;
  bool first = true;
  for (int i = 1; i <= d.ndco; ++i) {
    if (w.state[i] != kActive) continue;
    const int a = d.idcoa(1, i), b = d.idcoa(2, i), pa = partner(a), pb = partner(b);
    double lo = 0.0, hi = 0.0;
    // Without expansion the range is widened over the partner combinations, because the assignment
    // is open and a bound has an effect only if it can exclude one of them.
    if (d.iexpnd == 0) {
      drange(a, b, lo, hi);
      auto more = [&](int x, int y) {
        double l, h;
        drange(x, y, l, h);
        lo = std::min(lo, l), hi = std::max(hi, h);
      };
      if (pa > 0) more(pa, b);
      if (pb > 0) more(a, pb);
      if (pa > 0 && pb > 0) more(pa, pb);
    } else {
      prange(a, b, lo, hi);
    }
    const bool upper = d.dco(i) >= 0.0;
    // For a possible range of 1.8 to 7.5 an upper limit of 8.0 excludes nothing and becomes kFree.
    // A lower limit of 1.5, stored as -1.5, is above -1.8 and becomes kFree as well.
    w.lim[i] = upper ? hi : -lo;
    const double least = upper ? lo : -hi;
    if (d.dco(i) >= w.lim[i]) w.state[i] = kFree;
    else if (d.dco(i) < least) report1(first, i, lo, hi);
  }
}

// ---- step 8: one group ----

struct Group {
  // Numbers of the input restraints with one key, in input order; never empty.
  std::vector<int> members;
  int a1 = 0, a2 = 0, b1 = 0, b2 = 0;  // sides; b2 = 0 in the one-sided case
};

// The atom text of report 2: the name, for an atom with a partner "HB2/3".
std::string atomtext(int a) {
  const Telvadata& d = telvadata;
  std::string n = textutil::rtrim(d.anam(a));
  int p = partner(a);
  if (p > 0 && !n.empty()) {
    const std::string& q = d.anam(p);
    size_t c = n.size() - 1;
    n.push_back('/');
    // The character is taken from the partner's name at the position of this name's last one, or
    // is a blank when that name is shorter.
    n.push_back(c < q.size() ? q[c] : ' ');
  }
  return n;
}

std::string sidefields(int a, int b) {
  const Telvadata& d = telvadata;
  const int ra = d.iar(a), rb = d.iar(b);
  const bool wide = d.ir(ra) < -99 || d.ir(ra) > 999 || d.ir(rb) < -99 || d.ir(rb) > 999;
  // A residue number that needs four columns takes one from the residue name. Either way a side
  // fills 15 columns, and two sides with the separator fill the 33 that report2 replaces.
  const int wr = wide ? 4 : 5, wn = wide ? 4 : 3;
  auto one = [&](int x, int r) {
    return left(atomtext(x), 7) + right(d.rnam(r).substr(0, 4), wr) + num(d.ir(r), wn);
  };
  return one(a, ra) + " - " + one(b, rb);
}

void report2(Work& w, const Group& g, bool sym, double dhi, bool pseudo, double e) {
  const Telvadata& d = telvadata;
  if (!w.header2) {
    putlin(4, "@/Modifications for floating stereospecific assignments:");
    putlin(4, "       Atom(s) A           Atom(s) B        Input restraint(s)      modified to");
    putlin(4, std::string(40, ' ') + "A1-B1 A1-B2 A2-B1 A2-B2 Ai-Bj QA-QB");
    w.header2 = true;
  }
  std::string line(75, ' ');
  line.replace(0, 5, kind(w.inb[g.members[0]]));
  line.replace(6, 33, sidefields(g.a1, g.b1));
  for (int r : g.members) {
    auto two = [](int a) { int p = partner(a); return p > 0 && p < a; };
    // An atom counts as second when its partner has the lower number. First atom second and second
    // atom first gives 39 + 6 * 2 = 51.
    const int col = 39 + 6 * (2 * two(d.idcoa(1, r)) + two(d.idcoa(2, r)));
    line.replace(size_t(col), 6, fixed(std::fabs(w.inb[r]), 6, 2));
  }
  if (sym) line.replace(63, 6, fixed(std::fabs(dhi), 6, 2));
  if (pseudo) line.replace(69, 6, fixed(std::fabs(e), 6, 2));
  putlin(4, line);
}

void group(Work& w, Group& g, bool all) {
  Telvadata& d = telvadata;
  const int k = g.members[0], n0 = d.ndco;
  // Members share their kind through the key, so the sign of the first bound speaks for the group.
  const double d0 = d.dco(k), lim = w.lim[k];
  double wt = d.weidco(k);
  int best = k;
  for (int r : g.members) {
    // The result takes the smallest weight of the group, and its peak number from the tightest
    // member.
    wt = std::min(wt, d.weidco(r));
    if (d.dco(r) < d.dco(best) || (d.dco(r) == d.dco(best) && d.weidco(r) > d.weidco(best))) best = r;
  }
  const int pk = d.idcpk(best);
  const bool two = g.b2 > 0;
  // The group's restraint between side atoms x (A) and y (B), or 0.
  auto find = [&](int x, int y) {
    for (int r : g.members) {
      int p = d.idcoa(1, r), q = d.idcoa(2, r);
      if ((p == x && q == y) || (p == y && q == x)) return r;
    }
    return 0;
  };
  // A combination without a restraint counts as bounded by lim, the value that restricts nothing.
  auto bound = [&](int r) { return r > 0 ? d.dco(r) : lim; };
  std::vector<std::pair<int, int>> combos;
  double e, dlo, dhi, hsum;
  int q1, q2;
  if (!two) {
    combos = {{g.a1, g.b1}, {g.a2, g.b1}};
    double d1 = bound(find(g.a1, g.b1)), d2 = bound(find(g.a2, g.b1));
    const double h = w.half[g.a1];
    // modone also tightens d1 and d2 in place, so dlo and dhi must be taken after the call. The
    // same holds for modtwo and x.
    e = modone(d1, d2, h, d.iexpnd);
    dlo = std::min(d1, d2), dhi = std::max(d1, d2), hsum = h;
    q1 = d.iaq(g.a1), q2 = g.b1;
  } else {
    combos = {{g.a1, g.b1}, {g.a1, g.b2}, {g.a2, g.b1}, {g.a2, g.b2}};
    double x[4];
    for (int c = 0; c < 4; ++c) x[c] = bound(find(combos[c].first, combos[c].second));
    const double ha = w.half[g.a1], hb = w.half[g.b1];
    e = modtwo(x[0], x[1], x[2], x[3], ha, hb, d.iexpnd);
    dlo = *std::min_element(x, x + 4), dhi = *std::max_element(x, x + 4), hsum = ha + hb;
    q1 = d.iaq(g.a1), q2 = d.iaq(g.b1);
  }
  bool sym, pseudo = false;
  // e is not positive when the bounds allow no real distance between the pseudo atoms. In that
  // case, or when the bounds are nearly equal, no pseudo-atom restraint is made.
  if (e <= 0.0 || dhi - dlo <= kSpan) {
    sym = dhi < lim && all;
  } else {
    // modone and modtwo return a size without the sign of the kind; a lower limit gets its minus
    // back here, after the test for e <= 0.
    if (d0 < 0.0) e = -e;
    double rmin, rmax;
    drange(q1, q2, rmin, rmax);
    // The new restraint is added only if it cuts into the range possible for the two pseudo atoms
    // by more than kConv.
    if ((d0 >= 0.0 && e < rmax - kConv) || (d0 < 0.0 && e < -rmin - kConv)) {
      append(w, q1, q2, e, wt, pk);
      pseudo = true;
    }
    // The pseudo-atom bound already implies e + hsum for the atoms themselves, so symmetric
    // restraints are worth adding only below that. Upper limits 4.0 and 5.0 with h = 0.9 give e =
    // 4.44 and e + hsum = 5.34; 5.0 is tighter, so both kinds are made if all is set.
    sym = dhi < std::min(lim, e + hsum - kConv) && all;
  }
  if (sym) {
    // The loosest bound goes to the whole group, since it holds whichever way the partners are
    // assigned.
    for (int r : g.members) d.dco(r) = dhi, d.weidco(r) = wt;
    for (auto [x, y] : combos)
      if (!find(x, y)) append(w, x, y, dhi, wt, pk);
  } else {
    for (int r : g.members) w.state[r] = kReplaced;
  }
  bool changed = d.ndco > n0;
  // A group that comes out as it went in is not listed.
  for (int r : g.members) changed = changed || d.dco(r) != w.inb[r] || w.state[r] == kReplaced;
  if (changed) report2(w, g, sym, dhi, pseudo, e);
}

void groups(Work& w, bool all) {
  Telvadata& d = telvadata;
  std::vector<long long> key(size_t(d.ndco) + 1, 0);
  std::vector<int> all_;
  for (int i = 1; i <= d.ndco; ++i) {
    all_.push_back(i);
    const int a = d.idcoa(1, i), b = d.idcoa(2, i), pa = partner(a), pb = partner(b);
    if (w.state[i] == kActive && (pa > 0 || pb > 0))
      key[i] = pairkey(std::max(a, pa), std::max(b, pb), d.dco(i));
  }
  // The order is fixed before group appends lines, so added restraints are not grouped again.
  const std::vector<int> order = sorted(key, all_);
  for (size_t k = 0; k < order.size();) {
    size_t e = k + 1;
    while (e < order.size() && key[order[e]] == key[order[k]]) ++e;
    // Lines left at key 0 sort to the front as one run and are passed over; real keys are larger
    // than 1.
    if (key[order[k]] > 1) {
      Group g;
      g.members.assign(order.begin() + long(k), order.begin() + long(e));
      const int r = g.members[0];
      int a = d.idcoa(1, r), b = d.idcoa(2, r), pa = partner(a), pb = partner(b);
      // Side A must be one with a partner, because group reads the half distance and pseudo atom
      // of a1 in both cases.
      if (pa == 0 && pb > 0) std::swap(a, b), std::swap(pa, pb);
      g.a1 = pa > 0 ? std::min(a, pa) : a, g.a2 = pa > 0 ? std::max(a, pa) : 0;
      g.b1 = pb > 0 ? std::min(b, pb) : b, g.b2 = pb > 0 ? std::max(b, pb) : 0;
      group(w, g, all);
    }
    k = e;
  }
}

// ---- steps 9 to 11 ----

void resultduplicates(Work& w) {
  Telvadata& d = telvadata;
  std::vector<long long> key(size_t(d.ndco) + 1, 0);
  std::vector<int> act;
  // append may have added a pair that the input already held, such as one between pseudo atoms, so
  // active lines are compared once more.
  for (int i = 1; i <= d.ndco; ++i)
    if (w.state[i] == kActive) key[i] = pairkey(d.idcoa(1, i), d.idcoa(2, i), d.dco(i)), act.push_back(i);
  const std::vector<int> order = sorted(key, act);
  for (size_t k = 1; k < order.size(); ++k) {
    const int p = order[k - 1], q = order[k];
    if (key[p] != key[q]) continue;
    // Equal bounds take the larger weight; different ones take the tighter bound and keep their
    // weights.
    if (d.dco(p) == d.dco(q)) d.weidco(p) = d.weidco(q) = std::max(d.weidco(p), d.weidco(q));
    else d.dco(p) = d.dco(q) = std::min(d.dco(p), d.dco(q));
    w.state[q] = kDuplicate;
  }
}

void report3(const Work& w) {
  const Telvadata& d = telvadata;
  // Nothing is listed when the run changed nothing. The loop stops at entry, as inb has no values
  // for added lines.
  bool any = d.ndco > w.entry;
  for (int i = 1; i <= w.entry && !any; ++i) any = w.state[i] != kActive || d.dco(i) != w.inb[i];
  if (!any) return;
  const long long n1 = d.na + 1;
  std::vector<long long> key(size_t(d.ndco) + 1, 0);
  std::vector<int> list;
  for (int i = 1; i <= d.ndco; ++i) {
    const int s = w.state[i];
    if (s != kDuplicate && s != kFixed && s != kFree) continue;
    const int a = d.idcoa(1, i), b = d.idcoa(2, i);
    // A pair's own part is below n1 * n1, so the offset puts lower limits after all upper ones.
    key[i] = n1 * std::min(a, b) + std::max(a, b) + (d.dco(i) < 0.0 ? 2 * n1 * n1 : 0);
    list.push_back(i);
  }
  if (list.empty()) return;
  putlin(4, "@/Meaningless distance restraints:");
  putlin(4, std::string(39, ' ') + "limit  diagnosis");
  for (int i : sorted(key, list)) {
    const int a = std::min(d.idcoa(1, i), d.idcoa(2, i)), b = std::max(d.idcoa(1, i), d.idcoa(2, i));
    auto atom = [&](int x) {
      return left(d.anam(x), 5) + " " + left(d.rnam(d.iar(x)), 5) + num(d.ir(d.iar(x)), 3);
    };
    const int s = w.state[i];
    const char* why = s == kDuplicate ? "duplicate restraint" : s == kFixed ? "fixed distance" : "no restriction";
    putlin(4, std::string(kind(d.dco(i))) + " " + atom(a) + " - " + atom(b) + fixed(std::fabs(d.dco(i)), 7, 2) +
                  "  " + why);
  }
}

void rewrite(const Work& w) {
  Telvadata& d = telvadata;
  int n = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    // Dropping by state applies to input lines, up to entry; added lines are carried over.
    if (w.state[i] != kActive && i <= w.entry) continue;
    // n never exceeds i, so copying down does not overwrite a line still to be read.
    copdco(i, ++n);
    sorta(d.idcoa(1, n), d.idcoa(2, n));
  }
  d.ndco = n;
  alodco(n, 0);
  for (int i = 1; i <= n; ++i) {
    // Bounds are rounded to four decimals by way of text: 4.437342 becomes 4.4373.
    d.dco(i) = std::strtod(fixed(d.dco(i), 11, 4).c_str(), nullptr);
    d.indco(i) = 1;
  }
  putlin(2, "Number of modified restraints: " + intp(n));
}

}  // namespace

double modone(double& d1, double& d2, double h, int expand) {
  const double dd = 2.0 * h;
  for (;;) {
    const double o1 = d1, o2 = d2;
    // The partners lie 2h apart, so by the triangle inequality their bounds to one atom can differ
    // by no more than that. With h = 0.9, bounds of 4 and 9 become 4 and 5.8. The caller's
    // variables are changed.
    d1 = std::min(d1, dd + d2);
    d2 = std::min(d2, dd + d1);
    if (std::fabs(d1 - o1) <= kConv && std::fabs(d2 - o2) <= kConv) break;
  }
  if (expand == 0) {
    // The squared distance to the midpoint of the pair is the mean of the two squares less h
    // squared. A negative v is returned as it is, which tells group that no such distance exists.
    const double v = (d1 * d1 + d2 * d2) / 2.0 - h * h;
    return v >= 0.0 ? std::sqrt(v) : v;
  }
  // With expansion the bounds combine as an r^-6 sum: two bounds of 5.0 give 5.0 * 2^(-1/6) =
  // 4.45.
  return std::pow(std::pow(d1, -6.0) + std::pow(d2, -6.0), -1.0 / 6.0);
}

double modtwo(double& x11, double& x12, double& x21, double& x22, double ha, double hb, int expand) {
  const double da = 2.0 * ha, db = 2.0 * hb;
  for (;;) {
    const double o[4] = {x11, x12, x21, x22};
    // A bound may be reached by exchanging the atom on side A, on side B or on both, at a cost of
    // da, db or their sum. Passes repeat until no bound moves by more than kConv.
    x11 = std::min({x11, da + x21, da + db + x22, db + x12});
    x12 = std::min({x12, da + x22, da + db + x21, db + x11});
    x21 = std::min({x21, da + x11, da + db + x12, db + x22});
    x22 = std::min({x22, da + x12, da + db + x11, db + x21});
    const double nw[4] = {x11, x12, x21, x22};
    bool moved = false;
    for (int k = 0; k < 4; ++k) moved = moved || std::fabs(nw[k] - o[k]) > kConv;
    if (!moved) break;
  }
  if (expand == 0) {
    // The same midpoint rule for two pairs: four bounds of 5.0 with ha = hb = 0.9 give 25 - 1.62 =
    // 23.38, hence 4.84.
    const double v = (x11 * x11 + x12 * x12 + x21 * x21 + x22 * x22) / 4.0 - ha * ha - hb * hb;
    return v >= 0.0 ? std::sqrt(v) : v;
  }
  return std::pow(std::pow(x11, -6.0) + std::pow(x12, -6.0) + std::pow(x21, -6.0) + std::pow(x22, -6.0),
                  -1.0 / 6.0);
}

void moddco(bool all) {
  Telvadata& d = telvadata;
  if (d.ndco < 1) {
    putlin(2, "No distance restraints present.");
    return;
  }
  // Tested before anything is changed, because the steps below treat a line as one atom pair.
  for (int i = 1; i <= d.ndco; ++i)
    if (d.indco(i) != 1) {
      errmsg("Command not defined for ambiguous restraints.");
      return;
    }
  Work w;
  w.state.assign(size_t(d.ndco) + 1, kActive);
  duplicates(w);
  w.entry = d.ndco;
  w.inb.assign(size_t(d.ndco) + 1, 0.0);
  w.lim.assign(size_t(d.ndco) + 1, 0.0);
  for (int i = 1; i <= d.ndco; ++i) {
    // Taken after duplicates, so a merged line is compared with its merged bound.
    w.inb[i] = d.dco(i);
    if (w.state[i] == kActive && !vardis(d.idcoa(1, i), d.idcoa(2, i))) w.state[i] = kFixed;
  }
  ranges(w);
  w.half.assign(size_t(d.na) + 1, 0.0);
  for (int i = 1; i <= d.na; ++i) {
    const int j = partner(i);
    // The test j > i handles a pair once and fills both entries.
    if (j > i) w.half[i] = w.half[j] = cdist(i, j, 0) / 2.0;
  }
  groups(w, all);
  // Has to follow groups, whose added lines may repeat existing pairs; report3 comes before
  // rewrite because it still needs the old numbers and states.
  resultduplicates(w);
  report3(w);
  rewrite(w);
}
