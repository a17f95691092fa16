// Report of the NOE assignment: every selected peak with its possibilities,
// factors, distances and supports, the averages and the protons used in few
// of their expected peaks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/textutil.h"
#include "model/diststat.h"
#include "model/drange.h"
#include "model/lookup.h"
#include "restraints/assnoework.h"
#include "restraints/noeassign.h"

namespace noework {

namespace {

using textio::fmtf;
using textio::fmti;

// The result is one character in each case, so the atom names after it stay in their columns. The
// counts 0 and 1 give a blank.
std::string shiftmark(const Work& w, int a) {
  const int n = w.ncuat[std::size_t(a)];
  return n == -1 ? "?" : n >= 2 ? "~" : " ";
}

int pct(double x) { return int(std::lround(100.0 * x)); }

// pos is a column counted from 1. The text overwrites what stands there, so s must already reach
// column pos - 1, or replace throws. linetext pads its line to 150 blanks for this reason.
void put(std::string& s, int pos, const std::string& x) { s.replace(std::size_t(pos - 1), x.size(), x); }

// Totals for the closing averages of asinfo. Diagonal peaks add nothing to ncross, the four
// quality sums, used, nincr or ndecr, so ncross is the right divisor for the averages. hits and
// ranks belong to the reference assignments that were found.
struct Sums {
  int ncross = 0, hits = 0, ranks = 0, nincr = 0, ndecr = 0;
  double P = 0, Pchs = 0, Pdis = 0, Psup = 0, used = 0;
};

// Line text of record r: verdict, percentages, distance range and supports.
std::string linetext(const Work& w, int r, bool diag) {
  const Options& o = w.o;
  const std::size_t x = std::size_t(r);
  // The order of the tests decides the verdict. With o.prob 0.2 and a total below it, a distance
  // factor of 0.05 and a support of 0.5 give "far", since 0.05 < min(0.2, 0.5). Factors of 0.9 and
  // 0.6 give "poor", and 0.9 and 0.1 give "lone", since min(0.2, 0.9) exceeds 0.1.
  std::string s = w.prob[x] >= o.prob                               ? "OK"
                  : w.prodis[x] < std::min(o.prob, w.prosup[x])    ? "far"
                  : std::min(o.prob, w.prodis[x]) <= w.prosup[x]   ? "poor"
                                                                    : "lone";
  s.resize(150, ' ');
  put(s, 5, fmti(pct(w.prob[x]), 4));
  put(s, 9, fmti(pct(w.prochs[x]), 6));
  if (diag) {
    put(s, 15, "   -");
  } else if (w.dis[x] > 0.0) {
    put(s, 15, fmti(pct(w.prodis[x]), 4));
    put(s, 23, fmtf(w.dis[x], 5, 1));
    // The upper distance is cut to four characters and follows its dash directly, so the pair
    // fills columns 28 to 32 and stays clear of the supports at column 35.
    std::string hi = fmtf(w.disdev[x], 5, 1).substr(1);
    lefstr(hi);
    hi.resize(4, ' ');
    put(s, 28, "-" + hi);
  } else {
    put(s, 15, "   -");
    put(s, 28, "-");
  }
  // The support is shown only where the distance and shift factors together reach the threshold;
  // otherwise a dash stands for it, whatever its value.
  if (w.prodis[x] * w.prochs[x] < o.prob) {
    put(s, 19, "   -");
  } else {
    put(s, 19, fmti(pct(w.prosup[x]), 4));
    // Cut to 116 characters, the text from column 35 ends at column 150, the width of the padded
    // line.
    std::string sup = textutil::rtrim(w.strsup[x]).substr(0, 116);
    put(s, 35, sup);
  }
  return s;
}

// Mean upper-limit violation check of an unassigned or assigned peak.
void violcheck(const std::vector<bool>& keep, const std::vector<int>& rec, int u, int p,
               IArr& unasviol) {
  Telvadata& t = telvadata;
  IArr all, one;
  std::vector<int> xs;
  for (int r : rec) {
    // With used possibilities only those count. With none used (u == 0) all possibilities enter,
    // and the result also goes to unasviol.
    if (u != 0 && !keep[std::size_t(r)]) continue;
    int n = 0;
    expand(t.ipa(1, r), t.ipa(2, r), one, n);
    for (int i = 1; i <= n; ++i) xs.push_back(one(1, i)), xs.push_back(one(2, i));
  }
  const int n = int(xs.size() / 2);
  all.alloc(2, std::max(n, 1));
  for (int i = 1; i <= n; ++i) all(1, i) = xs[std::size_t(2 * i - 2)], all(2, i) = xs[std::size_t(2 * i - 1)];
  // A structure in which an atom has no coordinates says nothing of the
  // violation: the mean runs over the others.
  int cnt = 0, evaluated = 0;
  double sum = 0;
  for (int i = 1; i <= t.nsstr; ++i) {
    const double r = dr6sum(all, n, t.isstr(i), true);
    if (r >= kNoCoord) continue;
    // A structure within the limit adds 0 but still counts in the mean. With a limit of 5.0 and
    // distances 4.0, 6.0 and 7.0, the violations are 0, 1 and 2: two structures violated, mean
    // 1.00.
    const double v = std::max(0.0, r - t.pupl(p));
    if (v > 0.0) ++cnt;
    sum += v, ++evaluated;
  }
  if (evaluated == 0 && t.nsstr > 0) {
    if (u == 0) unasviol(p) = 0;
    putlin(3, "Not evaluated: atoms without coordinates.");
    return;
  }
  const double mean = sum / std::max(evaluated, 1);
  // Stored in hundredths and truncated, not rounded: a mean of 0.256 becomes 25.
  if (u == 0) unasviol(p) = int(100.0 * mean);
  putlin(3, "Violated in " + intp(cnt) + " structures by " + realf(mean, 0, 2) + " A.");
}

// One selected peak: header, summary, possibility lines, reference and
// violation check.
void onepeak(const Work& w, const std::vector<bool>& keep, int k, IArr& unasviol, Sums& z) {
  Telvadata& t = telvadata;
  const Options& o = w.o;
  // The m lines from p on are all possibilities of the peak; the first np of them are the ones
  // that passed, and only these enter the products and receive suppik.
  const int p = w.ipsel[std::size_t(k)], L = t.ipkl(p), d = t.ndim(L), np = w.npass[std::size_t(k)];
  double tolp[4];
  const bool diag = diagonal(p, tolp);
  int m = t.inpk(p);
  // A peak without assignment still holds one line, whose first atom is below 1. It must not count
  // as a possibility.
  if (m == 1 && t.ipa(1, p) < 1) m = 0;
  std::string pos;
  for (int i = 1; i <= std::min(d, 10); ++i) pos += fmtf(t.ppm(i, p), 7, 2) + ",";
  // Each shift appended a comma, and the last one becomes a blank. The test guards back(), which
  // is undefined on an empty string.
  if (!pos.empty()) pos.back() = ' ';
  squeze(pos);
  std::string head = "@/Peak " + intp(t.npk(p)) + " from " + strp(t.pklnam(L)) + " (" + strp(pos) + " ppm; ";
  if (diag) {
    head += "diagonal):";
  } else if (t.pupl(p) == w.lpupl0[std::size_t(p)]) {
    head += realf(t.pupl(p), 0, 2) + " A):";
  } else {
    const bool up = w.lpupl0[std::size_t(p)] < t.pupl(p);
    (up ? z.nincr : z.ndecr) += 1;
    head += realf(t.pupl(p), 0, 2) + " A " + (up ? "increased" : "decreased") + " from " +
            realf(w.lpupl0[std::size_t(p)], 0, 2) + " A):";
  }
  putlin(3, head);
  std::vector<double> key(static_cast<std::size_t>(m));
  std::vector<int> rec(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    const std::size_t r = std::size_t(p + j);
    // The negated probability puts the likeliest possibility first, and the small second term only
    // separates near ties. At probability 0.80, a distance of 3 gives -0.7997 and one of 5 gives
    // -0.7995, so the shorter goes first. Without a distance the better shift factor goes first.
    key[std::size_t(j)] = w.dis[r] > 0.0 ? double(0.0001f) * w.dis[r] - w.prob[r]
                                        : -w.prob[r] - double(0.001f) * w.prochs[r];
    rec[std::size_t(j)] = p + j;
  }
  if (m > 0) rsort(key.data(), rec.data(), m, true);
  int u = 0;
  double r0 = 1, rchs = 1, rdis = 1, rsup = 1, rall = 1;
  for (int r = p; r <= p + np - 1; ++r) {
    const std::size_t x = std::size_t(r);
    // rall covers every passed possibility that reaches the threshold, also those not kept, so it
    // is taken before the test of keep. It supplies the figure printed for low quality.
    if (w.prob[x] >= o.prob) rall *= 1.0 - w.prob[x];
    if (!keep[x]) continue;
    ++u;
    r0 *= 1.0 - w.prob[x], rchs *= 1.0 - w.prochs[x], rdis *= 1.0 - w.prodis[x], rsup *= 1.0 - w.prosup[x];
  }
  // The chance that at least one used possibility is right: 0.6 and 0.5 give 1 - 0.4 * 0.5 = 0.8.
  // With none kept the product stays 1 and P is 0.
  const double P = np > 0 ? 1.0 - r0 : 0.0;
  if (!diag) {
    ++z.ncross;
    z.P += P, z.Pchs += 1.0 - rchs, z.Pdis += 1.0 - rdis, z.Psup += 1.0 - rsup, z.used += u;
  }
  for (int r = p; r <= p + np - 1; ++r) t.suppik(r) = P;
  const bool low = P < o.quality;
  putlin(3, intp(u) + " out of " + plural(m, "assignment") + " used, " + strp(low ? "low quality" : "quality") +
                " = " + realf(low ? 1.0 - rall : P, 0, 2) + ":");
  // The value -1 tells a peak without any possibility from one whose violation is 0.
  if (m == 0) unasviol(p) = -1;
  const int ref1 = t.iparef(1, p), ref2 = t.iparef(2, p);
  const bool ref = ref1 > 0 && ref2 > 0;
  bool found = false;
  for (int j = 1; j <= m; ++j) {
    const int r = rec[std::size_t(j - 1)], a1 = t.ipa(1, r), a2 = t.ipa(2, r);
    std::string mark = " ";
    if (ref && a1 == ref1 && a2 == ref2) {
      found = true;
      // j is the place in the sorted order, counted from 1, so an average rank of 1 means the
      // reference came first every time.
      ++z.hits, z.ranks += j;
      mark = keep[std::size_t(r)] ? "*" : "!";
    } else {
      auto sure = [&](int a) { return w.ncuat[std::size_t(a)] != -1 && w.ncuat[std::size_t(a)] < 2; };
      // A possibility is left out only if it has a distance, a probability of at most 0.01 and at
      // least one atom that is not sure. The reference never comes here and is printed in any
      // case.
      if (!(w.dis[std::size_t(r)] <= 0.0 || w.prob[std::size_t(r)] > double(0.01f) || (sure(a1) && sure(a2))))
        continue;
    }
    const std::string text = mark + shiftmark(w, a1) + adescr(a1) + " " + (keep[std::size_t(r)] ? "+" : "-") +
                             shiftmark(w, a2) + adescr(a2) + "  " + linetext(w, r, diag);
    putlin(3, strp(text));
  }
  if (ref && !found)
    putlin(3, "Reference assignment not found:" + strp(shiftmark(w, ref1) + adescr(ref1) + " -" + shiftmark(w, ref2) +
                                                       adescr(ref2)));
  if (o.viol >= 0.0 && t.nsstr > 0 && m > 0 && !diag) violcheck(keep, rec, u, p, unasviol);
}

// Protons used in fewer than 30 % of the peaks expected from the structures.
void protons(const Work& w, const std::vector<bool>& keep) {
  Telvadata& t = telvadata;
  LArr mask;
  mask.alloc(std::max(t.na, 1));
  for (int a = 1; a <= t.na; ++a) mask(a) = w.atmsel(a) && t.iael(a) < 2;
  IArr pairs;
  RArr dist;
  int nd = 0;
  strdis(mask, 1000000.0, 8.0, pairs, dist, nd);
  if (nd <= 0) return;
  std::vector<double> ds(dist.data(), dist.data() + nd);
  std::vector<int> idx;
  rsort(ds, idx);
  // The report expects one proton pair per entry and takes the shortest ones: 3 entries and 5
  // pairs give the 3 shortest, and the third of these is the observation distance.
  const int N = std::min(w.nentry, nd);
  // Without entries there is no N-th shortest distance to show.
  if (N <= 0) return;
  // mp and mu hold the last entry that counted an atom, so an atom found in several possibilities
  // of one peak counts once. Entries start at 1, hence the 0 at the start matches none.
  std::vector<int> expect(std::size_t(t.na + 1), 0), peaks(expect), used(expect), mp(expect), mu(expect);
  for (int i = 0; i < N; ++i) {
    const int j = idx[std::size_t(i)];
    ++expect[std::size_t(pairs(1, j))], ++expect[std::size_t(pairs(2, j))];
  }
  for (int k = 1; k <= w.nentry; ++k) {
    if (w.pdiag[std::size_t(k)]) continue;
    const int p = w.ipsel[std::size_t(k)];
    for (int r = p; r <= p + t.inpk(p) - 1; ++r)
      for (int d = 1; d <= 2; ++d) {
        const int a = t.ipa(d, r);
        if (a <= 0) continue;
        if (mp[std::size_t(a)] != k) mp[std::size_t(a)] = k, ++peaks[std::size_t(a)];
        // The test against npass comes first, so keep is consulted just for lines that passed.
        if (r <= p + w.npass[std::size_t(k)] - 1 && keep[std::size_t(r)] && mu[std::size_t(a)] != k)
          mu[std::size_t(a)] = k, ++used[std::size_t(a)];
      }
  }
  putlin(3, "@/Protons used in less than 30%% of expected peaks:");
  putlin(3, "Peak observation distance: " + realf(ds[std::size_t(N - 1)], 0, 2) + " A");
  putlin(3, "Atom  Residue     Shift  Peaks   Used Expect");
  const double frac = double(0.3f);
  for (int a = 1; a <= t.na; ++a) {
    if (!w.atmsel(a) || t.iael(a) >= 2) continue;
    const std::size_t x = std::size_t(a);
    // An atom with no expected peak is never listed, as 0 < 0 fails. With 10 expected, 2 used
    // peaks list the atom and 4 do not.
    if (!(used[x] < frac * expect[x])) continue;
    putlin(3, strp(adescr(a) + fmtf(t.shift(a, 1), 9, 3) + fmti(peaks[x], 7) + fmti(used[x], 7) + fmti(expect[x], 7)));
  }
}

}  // namespace

void asinfo(const Work& w, const std::vector<bool>& keep, IArr& unasviol) {
  if (inflev() < 3) return;
  putlin(0, "noflush");
  Sums z;
  // Only the selected peaks are reported; protons runs on to nentry and so counts the fixed peaks
  // as well.
  for (int k = 1; k <= w.nselpk; ++k) onepeak(w, keep, k, unasviol, z);
  putlin(0, " ");
  // The divisor is at least 1, so a list without off-diagonal peaks prints averages of 0 instead
  // of dividing by zero.
  const double c = std::max(z.ncross, 1);
  putlin(3, "@/Average quality of peak assignments : " + realf(z.P / c, 0, 3));
  putlin(4, "Average quality of chem. shift fit  : " + realf(z.Pchs / c, 0, 3));
  putlin(4, "Average quality of distance fit     : " + realf(z.Pdis / c, 0, 3));
  putlin(4, "Average quality of network-anchoring: " + realf(z.Psup / c, 0, 3));
  putlin(3, "Average number of used assignments  : " + realf(z.used / c, 0, 3));
  if (z.hits >= 1) putlin(3, "Average rank of reference assignment: " + realf(double(z.ranks) / z.hits, 0, 3));
  putlin(3, "Peaks with increased upper limit    : " + intp(z.nincr));
  putlin(3, "Peaks with decreased upper limit    : " + intp(z.ndecr));
  if (telvadata.nsstr > 0) protons(w, keep);
}

}  // namespace noework
