// The NOE assignment command `assign`: options, checks, short distances and
// the assignment possibilities of every selected peak, which replace the
// peak's lines in the peak list.
#include <algorithm>
#include <chrono>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/plot_fit.h"
#include "mervol/sysos.h"
#include "model/chkcsl.h"
#include "model/diststat.h"
#include "model/pikpoi.h"
#include "model/selection.h"
#include "restraints/assnoework.h"
#include "restraints/noeassign.h"
#include "restraints/restraints.h"
#include "structure/target.h"

namespace noework {

// Puts the smaller number in the high 32 bits, so (7, 3) and (3, 7) both give the key of (3, 7).
// The map of short distances is filled and searched through this key, which makes the atom order
// irrelevant there.
long long pairkey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (long long)a * 4294967296LL + b;
}

// Reads the codes assnoe puts in ncuat: -1 (no single values, wide deviation) and counts above 1
// are ambiguous; -2 and 1 are not.
bool ambig(const Work& w, int a) { return w.ncuat[std::size_t(a)] == -1 || w.ncuat[std::size_t(a)] > 1; }

// Fills tolp with the larger of the general and the peak list's tolerance, zero for dimensions the
// list lacks. The peak is diagonal when shifts 1 and 2 agree within the larger of their
// tolerances, and in 4D also shifts 3 and 4. A tolerance of 100 or more rules this out, as it
// would make nearly every peak diagonal.
bool diagonal(int p, double* tolp) {
  Telvadata& t = telvadata;
  const int l = t.ipkl(p), nd = t.ndim(l);
  for (int k = 0; k < 4; ++k) tolp[k] = 0.0;
  for (int k = 1; k <= std::min(nd, 4); ++k) tolp[k - 1] = std::max(t.tolppm[k - 1], t.tolpkl(k, l));
  double tt = std::max(tolp[0], tolp[1]);
  bool diag = std::fabs(t.ppm(1, p) - t.ppm(2, p)) <= tt && tt < 100.0;
  if (diag && nd >= 4) {
    double t2 = std::max(tolp[2], tolp[3]);
    diag = std::fabs(t.ppm(3, p) - t.ppm(4, p)) <= t2 && t2 < 100.0;
  }
  return diag;
}

int headline(int l) {
  int k = telvadata.inpk(l);
  return k < 0 ? l + k : l;
}

}  // namespace noework

namespace {

// The default violation of -1.0 turns off the distance test in onepass, and the large default of
// prefer keeps the residue preference in the final stage from acting unless the numbering spans
// that far.
const char* const kSpec =
    "alignfactor=@r=0.5 matchfactor=@r=0.5 violation=@r=-1.0 probability=@r=0.2 "
    "quality=@r=0.5 elasticity=@rr=1.0..1.0 "
    "confidence=@r=1.0 supportweight=@r=1.0 "
    "pathlength=@i=3 prefer=@i=999999 "
    "interrange=@ii=0.. unassigned=@r=0.1 "
    "noartifact=*=none link=0<@i<3=1 "
    "guided short nearest changevol";

using noework::Options;
using noework::Work;
using noework::ambig;
using noework::pairkey;

// One assignment possibility of the peak being processed.
struct Poss {
  // ps rates the shift match and pd the fraction of distances within the limit; acc tells whether
  // ps * pd reached the probability option. dmin and dmax stay -1 when no structures were tested.
  int c1, c2;
  double dmin, dmax, pd, ps;
  bool acc;
};


// Shift match of atom a in dimension k of line q: D and T.
void match(const Work& w, int a, int k, int q, int l, double tk, double& dd, double& tt) {
  Telvadata& t = telvadata;
  double x = t.ppm(k, q);
  // Atoms without single values (both negative codes) use their averaged shift and its deviation,
  // but never a tolerance below tk.
  if (w.ncuat[std::size_t(a)] < 0) {
    tt = std::max(tk, t.dshift(a, l));
    dd = std::fabs(x - t.shift(a, l));
    return;
  }
  // With several values the one with the smallest deviation relative to its own tolerance wins,
  // not the one closest in ppm: 0.03 off with tolerance 0.06 beats 0.02 off with tolerance 0.03.
  double best = 1e10;
  dd = 1e10, tt = tk;
  for (int j = w.icu(a); j < w.icu(a + 1); ++j) {
    double tj = std::max(tk, t.dcu(j)), dj = std::fabs(x - t.cu(j));
    double r = dj / tj;
    if (r < best) best = r, dd = dj, tt = tj;
  }
}

// Atom number and its squared shift deviation, scaled by the tolerances; it is 0 for an atom the
// peak line already names.
struct Cand {
  int a;
  double e;
};

void candidates(const Work& w, int k, int q, int l, int nd, const double* tolp, std::vector<Cand>& out) {
  Telvadata& t = telvadata;
  out.clear();
  // An assignment already present in the line is taken as the sole candidate, without any check of
  // its shift.
  if (t.ipa(k, q) >= 1) {
    out.push_back({t.ipa(k, q), 0.0});
    return;
  }
  // Dimension 1 has its heavy atom in dimension 4 and dimension 2 in dimension 3, hence 5 - k. In
  // a 3D list only dimension 2 gets the heavy-atom test below.
  const int el = t.ipel(k, l), h = 5 - k;
  static IArr hv;  // room for the heavy atoms of one candidate, reused
  if (int(hv.size()) < std::max(t.na, 1)) hv.alloc(std::max(t.na, 1));
  for (int a = 1; a <= t.na; ++a) {
    if (std::max(t.iael(a), 1) != el || t.iprot(a, l) <= 0 || !t.aobs(a, l)) continue;
    double dd, tt;
    match(w, a, k, q, l, tolp[k - 1], dd, tt);
    if (!(dd <= tt)) continue;
    // Both tolerances enter the denominator, so a deviation of 0.03 with both at 0.03 gives 0.0009
    // / 0.0018 = 0.5. It relies on assnoe having refused tolerances of zero or less.
    double e = dd * dd / (tolp[k - 1] * tolp[k - 1] + tt * tt);
    if (h <= nd) {
      int nh = 0;
      const int hel = t.ipel(h, l);
      // link=1 accepts just heavy atoms bonded to the candidate; other values take the matching
      // element from the whole residue.
      if (w.o.link == 1) {
        conatm(a, hel, 1, hv, nh);
      } else {
        conatm(a, std::max(hel, 1), 2, hv, nh);
      }
      double be = 0, bd = 0, bt = 0;
      bool any = false;
      for (int i = 1; i <= nh; ++i) {
        int x = hv(i);
        if (x < 1 || t.iprot(x, l) <= 0 || !t.aobs(x, l) || t.iael(x) != hel) continue;
        double dh, th;
        match(w, x, h, q, l, tolp[h - 1], dh, th);
        double eh = dh * dh / (tolp[h - 1] * tolp[h - 1] + th * th);
        if (!any || eh < be) be = eh, bd = dh, bt = th, any = true;
      }
      // The heavy atom with the lowest scaled deviation stands for the group and must itself be
      // within tolerance. A proton with no usable heavy atom is dropped, even if its own shift
      // fits.
      if (!any || bd > bt) continue;
      e += be;
    }
    out.push_back({a, e});
  }
  // A pseudo atom and the atoms it stands for compete; the best one stays.
  std::vector<bool> gone(out.size(), false);
  // Each candidate c is compared with its pseudo atom g and that atom's own pseudo atom g2. With
  // deviations 0.4, 0.1 and 0.3 only g stays. Two atoms under the same g are not compared with
  // each other, so both can stay if g loses. On a tie the earlier entry wins.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (gone[i]) continue;
    int c = out[i].a, g = t.iaq.size() ? t.iaq(c) : 0;
    if (g <= 0) continue;
    int g2 = t.iaq(g);
    std::size_t best = out.size();
    for (std::size_t j = 0; j < out.size(); ++j) {
      if (gone[j]) continue;
      int x = out[j].a;
      if (x != c && x != g && !(g2 > 0 && x == g2)) continue;
      if (best == out.size() || out[j].e < out[best].e) best = j;
    }
    for (std::size_t j = 0; j < out.size(); ++j) {
      int x = out[j].a;
      if (j != best && !gone[j] && (x == c || x == g || (g2 > 0 && x == g2))) gone[j] = true;
    }
  }
  std::size_t n = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!gone[i]) out[n++] = out[i];
  out.resize(n);
}

// The reciprocal is rounded to single precision to agree with the 0.8f thresholds: 4 of 5 gives
// exactly double(0.8f), which passes a >= test but not a > test. Computing in plain double would
// change such borderline results. n must not be zero.
double frac(int count, int n) { return count * double(float(1.0 / n)); }

// One pass over the lines of peak p with upper limit upl; f is the stretch
// factor (searched only when `stretch`).
void onepass(Work& w, int p, int nd, const double* tolp, bool diag, double upl, bool stretch, double& f,
             std::vector<Poss>& poss) {
  Telvadata& t = telvadata;
  const Options& o = w.o;
  const int l = t.ipkl(p);
  poss.clear();
  std::vector<Cand> ca1, ca2;
  std::vector<double> work;
  RArr d;
  d.alloc(std::max(t.nsstr, 1));
  // Distances are tested only with a non-negative violation option and selected structures.
  // Diagonal peaks are exempt, because they pair an atom with itself.
  const bool bystr = o.viol >= 0.0 && t.nsstr > 0 && !diag;
  const bool mols = t.nmol >= 1 && t.iamol.size() > 0;
  for (int q = p; q <= p + t.inpk(p) - 1; ++q) {
    candidates(w, 1, q, l, nd, tolp, ca1);
    candidates(w, 2, q, l, nd, tolp, ca2);
    // Possibilities found so far come from earlier lines of the peak; only these can repeat a
    // pair, so the duplicate search stops here.
    const std::size_t before = poss.size();
    for (const Cand& x1 : ca1)
      for (const Cand& x2 : ca2) {
        int c1 = x1.a, c2 = x2.a;
        if (diag ? c1 != c2 : c1 == c2) continue;
        bool a1 = ambig(w, c1), a2 = ambig(w, c2);
        // At least one of the two atoms must have an unambiguous shift.
        if (a1 && a2) continue;
        if (q > p) {
          bool dup = false;
          for (std::size_t i = 0; i < before && !dup; ++i) dup = poss[i].c1 == c1 && poss[i].c2 == c2;
          if (dup) continue;
        }
        if (o.shortopt && (a1 || a2)) {
          // The residue gap is compared with the largest gap of any short pair first, which spares
          // most distant pairs the map lookup.
          if (std::abs(t.iar(c1) - t.iar(c2)) > w.maxsho || !w.shortmap.count(pairkey(c1, c2))) continue;
        }
        int m1 = mols ? t.iamol(c1) : 0, m2 = mols ? t.iamol(c2) : 0;
        if (m1 >= 1 && m2 >= 1) {
          // ippmat is nonzero only at the first position of each class of molecule pairs, so
          // equivalent pairs in a symmetric complex are not listed several times.
          if (w.ippmat[std::size_t((m1 - 1) + t.nmol * (m2 - 1))] <= 0) continue;
          // Colour 8 restricts the peak to pairs within one molecule and colour 9 to pairs between
          // molecules.
          int col = t.icolor(p);
          if (col == 8 && m1 != m2) continue;
          if (col == 9 && m1 == m2) continue;
          // The separation is taken to c2's copy in c1's molecule; molecules of
          // different size have no copies, and so no separation to restrict.
          const int c2copy = m1 != m2 ? t.iasym(c2, m1) : 0;
          if (c2copy >= 1) {
            int s = std::abs(t.ir(t.iar(c1)) - t.ir(t.iar(c2copy)));
            if (s < o.ir1 || s > o.ir2) continue;
          }
        }
        // This is the chi-square tail probability for nd degrees of freedom. With nd = 2,
        // matchfactor 0.5 and deviations adding up to 0.5 it is exp(-1), about 0.37. A matchfactor
        // of zero or less switches the rating off.
        double ps = o.match > 0.0 ? gammq(nd / 2.0, (x1.e + x2.e) / (2.0 * o.match * o.match)) : 1.0;
        if (ps < o.prob) continue;
        double pd = 1.0, dmin = -1.0, dmax = -1.0;
        if (bystr) {
          work.clear();
          double mean, sd, lo, hi;
          distab(c1, c2, d, mean, sd, lo, hi);
          work.insert(work.end(), d.data(), d.data() + t.nsstr);
          dmin = lo, dmax = hi;
          // Distances of the symmetry-equivalent pairs are pooled with those of the pair itself:
          // 20 structures and one equivalent pair give 40 values. dmax ends as the smallest of the
          // pairs' maxima, not as the maximum of the pool.
          if (m1 >= 1 && m2 >= 1) {
            int cls = t.ipp(m1, m2);
            for (int u = 1; u <= t.nmol; ++u)
              for (int v = 1; v <= t.nmol; ++v) {
                if ((u == m1 && v == m2) || t.ipp(u, v) != cls) continue;
                const int s1 = t.iasym(c1, u), s2 = t.iasym(c2, v);
                if (s1 < 1 || s2 < 1) continue;  // no symmetry copy of the pair
                distab(s1, s2, d, mean, sd, lo, hi);
                work.insert(work.end(), d.data(), d.data() + t.nsstr);
                dmin = std::min(dmin, lo), dmax = std::min(dmax, hi);
              }
          }
          const int nw = int(work.size());
          int cnt = 0;
          for (double x : work) cnt += x <= upl + o.viol;
          pd = frac(cnt, nw);
          if (stretch && f > 1.0) {
            int c0 = 0;
            for (double x : work) c0 += x <= upl;
            // One possibility that already has 80% of its distances within the plain limit settles
            // f at 1 for the whole peak, and later ones skip the search.
            if (frac(c0, nw) >= double(0.8f)) {
              f = 1.0;
            } else {
              // Tries four even steps up to the upper elasticity: with el2 = 1.5 these are 1.125,
              // 1.25, 1.375 and 1.5. f keeps the smallest stretch that suits some possibility, and
              // stays above el2 when none does.
              for (int s = 1; s <= 4; ++s) {
                double g = 1.0 + double(0.25f) * s * (o.el2 - 1.0);
                int cg = 0;
                for (double x : work) cg += x <= upl * g;
                if (frac(cg, nw) > double(0.8f)) {
                  f = std::min(f, g);
                  break;
                }
              }
            }
          }
        }
        bool acc = ps * pd >= o.prob;
        // A possibility that fails on distance is still recorded if its shortest distance is at
        // most 10, so that the noartifact rule in assnoe can bring it back.
        if (!acc && !(dmin <= 10.0)) continue;
        poss.push_back({c1, c2, dmin, dmax, pd, ps, acc});
      }
  }
}

bool parse(Work& w, Words& par, int& count) {
  Telvadata& t = telvadata;
  setcmd("assign");
  params(par, count, kSpec);
  // On an error the options in w are not filled, and assnoe returns before touching the peak list.
  if (haverr()) return false;
  Options& o = w.o;
  o.align = rparam("alignfactor"), o.match = rparam("matchfactor"), o.viol = rparam("violation");
  o.prob = rparam("probability"), o.quality = rparam("quality");
  rrange("elasticity", o.el1, o.el2);
  o.conf = rparam("confidence"), o.supw = rparam("supportweight");
  o.pathlen = iparam("pathlength"), o.prefer = iparam("prefer");
  irange("interrange", o.ir1, o.ir2);
  o.unass = rparam("unassigned");
  o.link = iparam("link");
  (void)option("guided"), (void)option("nearest");
  o.shortopt = option("short"), o.changevol = option("changevol");
  w.noart.alloc(std::max(t.npeaks, 1));
  if (havpar("noartifact")) {
    LArr mask;
    getsel("noartifact", 3, mask);
    if (haverr()) return false;
    // The mask may be shorter than the peak list, so the copy stops at the smaller size.
    for (int p = 1; p <= std::min(t.npeaks, int(mask.size())); ++p) w.noart(p) = mask(p);
  }
  return true;
}

}  // namespace

// Reads the options, prepares the tables in Work, then rewrites each peak as one line per
// possibility before the network and final stages run. The tables must be complete before the peak
// loop, since onepass reads shortmap, maxsho, ncuat and ippmat.
void assnoe(Words& par, int& count, int) {
  using Clock = std::chrono::steady_clock;
  auto secs = [](Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); };
  const auto start = Clock::now();
  noework::times = noework::Times();
  Telvadata& t = telvadata;
  Work w;
  if (!parse(w, par, count)) return;
  const Options& o = w.o;
  // Radius of a sphere that gives each atom a volume of 20: 1000 atoms give about 16.8.
  w.rmol = std::pow(double(20.0f) * t.na / (4.0 * M_PI / 3.0), double(1.0f / 3.0f));
  if (t.nr >= 1) {
    int lo = INT_MAX, hi = INT_MIN;
    for (int r = 1; r <= t.nr; ++r) lo = std::min(lo, t.ir(r)), hi = std::max(hi, t.ir(r));
    w.nrspan = hi - lo;
  }
  chkcsl(0, wrnmsg);
  if (haverr()) return;
  swapup();
  const int n0 = t.npeaks;
  std::vector<bool> inuse(std::size_t(t.npkl + 1), false);
  for (int p = 1; p <= n0; ++p)
    if (t.inpk(p) > 0 && t.psel(p)) inuse[std::size_t(t.ipkl(p))] = true;
  w.atmsel.alloc(std::max(t.na, 1));
  int dmax = 0;
  for (int l = 1; l <= t.npkl; ++l) {
    if (!inuse[std::size_t(l)]) continue;
    dmax = std::max(dmax, t.ndim(l));
    // Marks atoms observed in a list in use whose element fits its dimension 1 or 2; only these
    // enter the short-distance search.
    for (int a = 1; a <= t.na; ++a) {
      int el = std::max(t.iael(a), 1);
      if (t.aobs(a, l) && t.iprot(a, l) > 0 && (el == t.ipel(1, l) || el == t.ipel(2, l))) w.atmsel(a) = true;
    }
  }
  if (dmax >= 1) {
    // Only the dimensions in use are checked. A zero here could reach the division by squared
    // tolerances in candidates.
    double m = *std::min_element(t.tolppm, t.tolppm + std::min(dmax, 4));
    if (m <= 0.0) {
      errmsg("Illegal chemical shift tolerance value.");
      return;
    }
  }
  // Short distances.
  const double cut = 9.0;
  bool light = false;
  // A single distance constraint of nearly zero weight is enough to make the constraint table the
  // source of short distances, in place of structures or covalent geometry.
  for (int i = 1; i <= t.ndco && !light; ++i) light = t.weidco(i) < double(1.0e-8f);
  if (light) {
    std::vector<int> a1, a2;
    std::vector<double> v;
    for (int i = 1; i <= t.ndco; ++i) {
      int x = t.idcoa(1, i), y = t.idcoa(2, i);
      if (x < 1 || y < 1 || x > t.na || y > t.na || !w.atmsel(x) || !w.atmsel(y)) continue;
      if (!(t.dco(i) > 0.0) || t.weidco(i) > double(1.0e-8f) || t.dco(i) > cut) continue;
      int ex = std::max(t.iael(x), 1), ey = std::max(t.iael(y), 1);
      bool ok = false;
      for (int l = 1; l <= t.npkl && !ok; ++l) {
        int p1 = t.ipel(1, l), p2 = t.ipel(2, l);
        // The elements must fit dimensions 1 and 2 of at least one peak list, in either order.
        ok = (ex == p1 && ey == p2) || (ex == p2 && ey == p1);
      }
      if (!ok) continue;
      a1.push_back(std::min(x, y)), a2.push_back(std::max(x, y)), v.push_back(t.dco(i));
    }
    w.nsho = int(v.size());
    w.iasho.alloc(2, w.nsho);
    w.dsho.alloc(w.nsho);
    for (int i = 1; i <= w.nsho; ++i)
      w.iasho(1, i) = a1[std::size_t(i - 1)], w.iasho(2, i) = a2[std::size_t(i - 1)], w.dsho(i) = v[std::size_t(i - 1)];
  } else if (t.nsstr > 0 && o.viol < 0.0) {
    strdis(w.atmsel, cut, cut, w.iasho, w.dsho, w.nsho);
  } else {
    shodis(w.atmsel, cut, w.iasho, w.dsho, w.nsho);
  }
  for (int i = 1; i <= w.nsho; ++i) {
    int a = w.iasho(1, i), b = w.iasho(2, i);
    w.maxsho = std::max(w.maxsho, std::abs(t.iar(a) - t.iar(b)));
    auto it = w.shortmap.find(pairkey(a, b));
    if (it == w.shortmap.end()) w.shortmap.emplace(pairkey(a, b), w.dsho(i));
    else it->second = std::min(it->second, w.dsho(i));
  }
  putlin(4, "Short distances: " + intp(w.nsho));
  // Single values and ambiguity of every atom.
  w.icu.alloc(t.na + 1);
  sortcu(w.icu);
  // -2 means no single values and a narrow deviation, -1 none and a wide one, judged by the first
  // peak list; a positive entry counts the values.
  w.ncuat.assign(std::size_t(t.na + 1), -2);
  for (int a = 1; a <= t.na; ++a) {
    int nv = t.ncu > 0 ? w.icu(a + 1) - w.icu(a) : 0;
    if (nv > 0) w.ncuat[std::size_t(a)] = nv;
    else if (t.npkl >= 1 && t.dshift(a, 1) >= o.unass) w.ncuat[std::size_t(a)] = -1;
  }
  // Molecule pair classes at their first position only.
  w.ippmat.assign(std::size_t(std::max(t.nmol, 0) * std::max(t.nmol, 0)), 0);
  if (t.nmol >= 1 && t.ipp.size() > 0) {
    std::vector<int> seen;
    for (int u = 1; u <= t.nmol; ++u)
      for (int v = 1; v <= t.nmol; ++v) {
        int c = t.ipp(u, v);
        // For two equal molecules with classes 1 2 / 2 1 the matrix becomes 1 2 / 0 0.
        if (c > 0 && std::find(seen.begin(), seen.end(), c) != seen.end()) c = 0;
        else if (c > 0) seen.push_back(c);
        w.ippmat[std::size_t((u - 1) + t.nmol * (v - 1))] = c;
      }
  }
  // The limits are saved because the elasticity step below overwrites pupl.
  w.pupl0.assign(std::size_t(n0 + 1), 0.0);
  for (int p = 1; p <= n0; ++p) w.pupl0[std::size_t(p)] = t.pupl(p);

  int app = 0, nunass = 0, nposs = 0, nsafe = 0;
  // The NMRView records of the new lines: each keeps the record of the line
  // it is made from (sources come in order, so those with one are a prefix).
  const int nv0 = std::min(t.nvpeaks, n0);
  std::vector<nvrec> nvnew;
  // New lines go behind the n0 old ones, which must stay readable as sources until the loop ends.
  // Every call needs one entry pushed to each of the per-line vectors of w, or their indices no
  // longer match the line numbers.
  auto appendline = [&](int from) {
    ++app;
    alopik(n0 + app, 10000);
    coppik(from, n0 + app);
    if (from <= nv0 && int(nvnew.size()) == app - 1) nvnew.push_back(t.nvpeak(from));
    return n0 + app;
  };
  std::vector<Poss> poss;
  for (int p = 1; p <= n0; ++p) {
    // Continuation lines are handled together with the first line of their peak.
    if (t.inpk(p) <= 0) continue;
    if (!t.psel(p)) {
      // Peaks outside the selection are copied line by line with their assignments; jpsel 0 marks
      // them as belonging to no selected peak.
      for (int q = p; q <= p + t.inpk(p) - 1; ++q) {
        appendline(q);
        w.jpsel.push_back(0), w.lpupl0.push_back(w.pupl0[std::size_t(q)]), w.lnoart.push_back(w.noart(q));
        w.dis.push_back(0), w.disdev.push_back(0), w.prodis.push_back(0), w.prochs.push_back(0);
        w.prosup.push_back(0), w.prob.push_back(0), w.strsup.emplace_back();
      }
      continue;
    }
    const int l = t.ipkl(p), nd = t.ndim(l);
    double tolp[4];
    const bool diag = noework::diagonal(p, tolp);
    double upl = t.pupl(p);
    // Starts above the largest allowed stretch, so that f > el2 after the pass means no step was
    // enough.
    double f = o.el2 + 1.0;
    onepass(w, p, nd, tolp, diag, upl, true, f, poss);
    if (o.viol >= 0.0 && t.nsstr > 0 && !poss.empty() && !diag) {
      double dm = -DBL_MAX;
      bool anyacc = false;
      for (const Poss& x : poss) {
        if (x.pd * x.ps >= o.prob) dm = std::max(dm, x.dmax);
        anyacc = anyacc || x.acc;
      }
      if (f > o.el2) f = 1.0;
      // When the accepted distances all lie below the limit, it moves halfway down to the largest:
      // limit 5 and distance 4 give 0.9, so 4.5, unless the lower elasticity is greater.
      if (anyacc && dm < upl) f = std::max(o.el1, (dm / upl + 1.0) / 2.0);
      double nw = f * upl;
      // Without upl_values the adjusted limit is not clamped.
      if (t.nuv >= 1) nw = std::max(t.uplval(1), std::min(nw, t.uplval(t.nuv)));
      // Changes under 1% are ignored. Otherwise the volume can follow with the inverse sixth
      // power, and the possibilities are rebuilt with the new limit and no further stretching.
      if (!(std::fabs(upl - nw) < double(0.01f) * upl)) {
        t.pupl(p) = nw;
        if (o.changevol) t.vol(p) = t.vol(p) * std::pow(upl / nw, 6);
        onepass(w, p, nd, tolp, diag, nw, false, f, poss);
      }
    }
    // Without a distance test, pairs known to be short enough for the limit displace all other
    // possibilities. If there are none, the full set stays.
    if (o.viol < 0.0 || t.nsstr == 0) {
      std::vector<Poss> sr;
      for (const Poss& x : poss) {
        auto it = w.shortmap.find(pairkey(x.c1, x.c2));
        if (it != w.shortmap.end() && it->second <= t.pupl(p)) sr.push_back(x);
      }
      if (!sr.empty()) {
        ++nsafe;
        poss.swap(sr);
      }
    }
    int nacc = 0;
    for (const Poss& x : poss) nacc += x.acc;
    // A peak declared free of artifacts is not left without assignment for distance reasons alone:
    // its rejected possibilities are all accepted, rated by shift match only.
    if (!poss.empty() && nacc == 0 && w.noart(p)) {
      for (Poss& x : poss) x.pd = 1.0, x.acc = true;
      nacc = int(poss.size());
    }
    w.ipsel.push_back(app + 1), w.npass.push_back(nacc), w.pdiag.push_back(diag);
    const int k = ++w.nselpk;
    if (nacc < 1) ++nunass;
    nposs += nacc;
    // A peak without possibilities still gets one line with atoms 0, so it is not lost from the
    // list.
    if (poss.empty()) {
      int j = appendline(p);
      t.ipa(1, j) = 0, t.ipa(2, j) = 0, t.volcon(j) = 1.0;
      w.jpsel.push_back(k), w.lpupl0.push_back(w.pupl0[std::size_t(p)]), w.lnoart.push_back(w.noart(p));
      w.dis.push_back(-1), w.disdev.push_back(-1), w.prodis.push_back(0), w.prochs.push_back(0);
      w.prosup.push_back(0), w.prob.push_back(0), w.strsup.emplace_back(32, ' ');
      continue;
    }
    // Accepted possibilities are written first, so the npass lines from ipsel on are exactly
    // these; choose in the final stage depends on that order.
    for (int pass = 0; pass < 2; ++pass)
      for (const Poss& x : poss) {
        if (x.acc != (pass == 0)) continue;
        int j = appendline(p);
        t.ipa(1, j) = x.c1, t.ipa(2, j) = x.c2;
        double pr = x.pd * x.ps;
        t.volcon(j) = pr;
        w.jpsel.push_back(k), w.lpupl0.push_back(w.pupl0[std::size_t(p)]), w.lnoart.push_back(w.noart(p));
        w.dis.push_back(x.dmin), w.disdev.push_back(x.dmax), w.prodis.push_back(x.pd);
        w.prochs.push_back(x.ps), w.prosup.push_back(1.0), w.prob.push_back(pr);
        w.strsup.emplace_back(32, ' ');
      }
  }
  // Ascending order is safe for the overlap: target j lies below its source, and any source it
  // overwrites has already been copied.
  for (int j = 1; j <= app; ++j) coppik(n0 + j, j);
  t.npeaks = app;
  alopik(app, 0);
  t.nvpeaks = int(nvnew.size());
  alonvpik(t.nvpeaks, 0);
  for (int j = 1; j <= t.nvpeaks; ++j) t.nvpeak(j) = nvnew[std::size_t(j - 1)];
  pikpoi();
  putlin(4, "Unassigned peaks: " + intp(nunass));
  putlin(4, "Assignment possibilities: " + intp(nposs));
  putlin(4, "Safe short-range peaks: " + intp(nsafe));
  noework::times.phase1 = secs(start);
  noework::network(w);
  const auto fin = Clock::now();
  // Must come last, because it compacts the peak list and the line numbers stored in w then no
  // longer apply.
  noework::finals(w);
  noework::times.final = secs(fin);
}
