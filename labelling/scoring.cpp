// The schedule score: price, label score, unique pairs with unshared codes
// and code use; the unique-pair count, the pair-class score, Hamming distance.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>
#include "labelling/codetable.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs.h"
#include "model/telvadata.h"

namespace uniquepairs {

namespace {

using lab_utils::rtrim;
using lab_utils::pad;
// A type outside 1..naa gives an empty name, so callers may pass numbers they have not checked.
std::string libname(int t) { return (t >= 1 && t <= telvadata.naa) ? telvadata.aanam(t) : std::string(); }

// Label value of an atom (1.0 when the marks are absent).
double label(int atom) {
  const auto& a = lab_labeldata.alaba;
  return (atom >= 1 && atom <= a.size()) ? a[atom] : 1.0;
}

// Price of type x in one table: every entry whose name equals the type's
// library name adds.
int typeprice(int x, const lab::Arr1<int, kLabTypes>& table) {
  std::string name = rtrim(libname(x));
  int p = 0;
  for (int r = 1; r <= kLabTypes; ++r)
    if (rtrim(lab_labeldata.price_asname[r]) == name) p += table[r];
  return p;
}

bool inset(const typeset& s, int x) {
  for (int k = 1; k <= s.n; ++k)
    if (s.t[k] == x) return true;
  return false;
}
void addonce(typeset& s, int x) {
  // Slots run from 1, hence the increment before the store. Once kSelMax types are held, a further
  // one is dropped without notice.
  if (!inset(s, x) && s.n < kSelMax) s.t[++s.n] = x;
}

// Counts of code values met in one evaluation.
struct CodeCount { int n = 0; };
// Shared by successive calls; chkuniqsdup resets it first, so no counts carry over.
CodeTable<CodeCount> g_count;

}  // namespace

void getsampleacids(const selection& sel, typeset& c, typeset& n, typeset& b) {
  c.n = n.n = b.n = 0;
  for (int k = 1; k <= sel.count; ++k) {
    // The first entry with a zero on either side ends the list, even when count is larger.
    if (sel.front[k] == 0 || sel.end[k] == 0) break;
    addonce(c, sel.front[k]);
    addonce(n, sel.end[k]);
  }
  // b needs no capacity test: c holds no duplicates, so b can never outgrow it.
  for (int k = 1; k <= c.n; ++k)
    if (inset(n, c.t[k])) b.t[++b.n] = c.t[k];
}

// A type on both sides is priced once, from the both-atoms table alone. Pairs (3,5) and (5,7) cost
// type 3 from price_catoms, type 7 from price_natoms and type 5 from price_bothatoms.
int getsamplescore(const selection& sel) {
  typeset c, n, b;
  getsampleacids(sel, c, n, b);
  const LabLabeldata& d = lab_labeldata;
  int price = 0;
  for (int k = 1; k <= c.n; ++k)
    if (!inset(b, c.t[k])) price += typeprice(c.t[k], d.price_catoms);
  for (int k = 1; k <= n.n; ++k)
    if (!inset(b, n.t[k])) price += typeprice(n.t[k], d.price_natoms);
  for (int k = 1; k <= b.n; ++k) price += typeprice(b.t[k], d.price_bothatoms);
  return price;
}

void getlabeling(const selection& sel, lab::Vec1<char>& covered) {
  const Telvadata& d = telvadata;
  // Old contents may stay when the size fits, because the last loop writes every residue.
  if (covered.size() != d.nr) covered.assign(d.nr, 0);
  // Flags by type first, so that the residue walk is linear. Only the types
  // the sequence uses matter; entries read from a file may hold any number.
  static thread_local std::vector<char> typeflag;
  int top = 0;
  for (int i = 1; i <= d.nr; ++i) top = std::max(top, d.irlib(i));
  typeflag.assign(top + 1, 0);
  for (int k = 1; k <= sel.count; ++k) {
    // A type above top occurs in no residue, so skipping it loses nothing and keeps the index
    // inside typeflag.
    if (sel.front[k] >= 0 && sel.front[k] <= top) typeflag[sel.front[k]] = 1;
    if (sel.end[k] >= 0 && sel.end[k] <= top) typeflag[sel.end[k]] = 1;
  }
  for (int i = 1; i <= d.nr; ++i) {
    int t = d.irlib(i);
    covered[i] = (t >= 0 && t <= top) ? typeflag[t] : 0;
  }
}

double getasscore(int i, const lab::Vec1<char>& covered) {
  // The first and last residues score 0; the test also keeps covered[i + 1] in range.
  if (i - 1 < 1 || i + 1 > covered.size()) return 0.0;
  const Telvadata& d = telvadata;
  return covered[i + 1] ? label(d.ifira(i + 1)) : label(d.ifira(i));
}

double getpairscore(int front, int end, const lab::Vec1<char>& covered) {
  const Telvadata& d = telvadata;
  // The sum is cut to an integer after each position: two positions worth 1.5 each give 1, then 2,
  // not 3. PairPositions::score must cut in the same way to return the same value.
  int s = 0;
  for (int i = 2; i <= d.nr - 1; ++i)
    if (d.irlib(i) == front && d.irlib(i + 1) == end)
      s = (int)((double)s + getasscore(i, covered) + getasscore(i + 1, covered));
  return (double)s;
}

int chkuniqsdup(schedule& sch, const occmat& uniqs, uniqlists* lists, int* nclash) {
  fillschednrs(sch, uniqs);
  g_count.reset();
  // This count does not look at uniqs, so a unique pair also clashes with a non-unique pair that
  // has the same code.
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e)
      if (sch.code(f, e) > 0) g_count.find(sch.code(f, e)).n += 1;
  int unshared = 0, b = 0;
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e) {
      int c = sch.code(f, e);
      if (c <= 0 || uniqs.at(f, e) != 1) continue;
      // The count includes the pair itself, so 1 means unshared. Unique pairs with codes 5, 5 and
      // 6 return 1 and set nclash to 2.
      if (g_count.find(c).n == 1) {
        ++unshared;
        continue;
      }
      ++b;
      // The lists stop at kUniqList while b counts on, so nclash can exceed the number of entries
      // stored.
      if (lists && b <= kUniqList) {
        lists->front[b] = f;
        lists->end[b] = e;
        lists->code[b] = c;
      }
    }
  if (nclash) *nclash = b;
  return unshared;
}

namespace {

// Residue positions of each neighbouring type pair, built once per score.
struct PairPositions {
  // Linked lists threaded through the residue numbers: first holds the head, next the following
  // position, last the tail. Positions start at 2, so 0 can mark the end.
  std::vector<int> first, next, last;  // first[f*dim+e] -> position list
  int dim = 0;
  void build() {
    const Telvadata& d = telvadata;
    dim = std::max(d.naa, 22) + 1;
    first.assign((size_t)dim * dim, 0);
    next.assign(d.nr + 2, 0);
    last.assign((size_t)dim * dim, 0);
    for (int i = 2; i <= d.nr - 1; ++i) {
      int f = d.irlib(i), e = d.irlib(i + 1);
      if (f < 0 || e < 0 || f >= dim || e >= dim) continue;
      size_t k = (size_t)f * dim + e;
      // Appending at the tail keeps positions ascending, which matters because score rounds after
      // each step.
      if (last[k]) next[last[k]] = i; else first[k] = i;
      last[k] = i;
    }
  }
  // Pair label score over the positions of (f, e), in ascending order.
  double score(int f, int e, const lab::Vec1<char>& covered) const {
    if (f < 0 || e < 0 || f >= dim || e >= dim) return 0.0;
    int s = 0;
    for (int i = first[(size_t)f * dim + e]; i != 0; i = next[i])
      s = (int)((double)s + getasscore(i, covered) + getasscore(i + 1, covered));
    return (double)s;
  }
};

}  // namespace

double scoreschedule(schedule& sch, double scoreweight, double priceweight, double fillweight,
                     const occmat& uniqs, std::optional<int> nsample) {
  const Telvadata& d = telvadata;
  int n = 0;
  if (nsample) {
    n = *nsample;
  } else {
    n = usedsamples(sch, d.nr, [&](int i) { return d.irlib(i); });
  }
  // Total label value: the residues' label values (first atom of each).
  double ltot = 0.0;
  for (int i = 1; i <= d.nr; ++i) ltot += label(d.ifira(i));
  double pmax = (double)(18204 * n);

  static thread_local lab::Vec1<char> covered;
  static thread_local PairPositions positions;
  // Rebuilt on each call, since the static object would otherwise keep positions of an earlier
  // sequence.
  positions.build();
  double p = 0.0, l = 0.0;
  int nonempty = 0;
  for (int s = 1; s <= kSamples; ++s) {
    const selection& smp = sch.sample[s];
    if (smp.count > 0) ++nonempty;
    p += getsamplescore(smp);
    // Must precede the pair scores, which read the coverage of this sample.
    getlabeling(smp, covered);
    for (int k = 1; k <= smp.count; ++k) l += positions.score(smp.front[k], smp.end[k], covered);
  }
  if (nonempty == 0) return 0.0;
  // Runs before the next early return, so the code matrix is refreshed even when the score is 0
  // for lack of peaks.
  int up = chkuniqsdup(sch, uniqs);
  // No sample gives a peak: no scale for price, codes and fill.
  if (n <= 0 || n > 31) return 0.0;
  int pow2 = 1 << n;
  double score = (1.0 - (p / pmax) * priceweight);
  if (ltot > 0.0) score += (l / ltot) * scoreweight;
  // Unshared pairs are scaled by the number of possible codes: 4 pairs with n = 3 add 400 / 8 =
  // 50.
  score += (up * 100.0) / pow2;
  int k = countschednrs(sch);
  score += (double)(k / (pow2 - 1)) * fillweight;
  return score;
}

void convertselectiontomatrix(const selection& sel, lab::Mat1<int, kCodeDim, kCodeDim>& m) {
  m.fill(0);
  for (int k = 1; k <= sel.count; ++k)
    for (int l = 1; l <= sel.count; ++l) {
      // Each k, l combination, k = l included, adds all 16 ordered pairs of these four types. A
      // lone entry (3,5) thus gives 4 in each of (3,3), (3,5), (5,3) and (5,5).
      int t[4] = {sel.front[k], sel.end[k], sel.front[l], sel.end[l]};
      for (int a : t)
        for (int b : t)
          if (a >= 1 && a <= kCodeDim && b >= 1 && b <= kCodeDim) m(a, b) += 1;
    }
}

double getclassscore(const schedule& sch) {
  double total = 0.0;
  lab::Mat1<int, kCodeDim, kCodeDim> m;
  int ns = std::min(sch.nsample, kSamples);
  for (int s = 1; s <= ns; ++s) {
    convertselectiontomatrix(sch.sample[s], m);
    // The matrix is symmetric, so the upper triangle with its diagonal meets each type pair once.
    for (int i = 1; i <= kCodeDim; ++i)
      for (int j = i; j <= kCodeDim; ++j) {
        // The class value is added once per sample however large m(i, j) is; the count is only
        // printed.
        int cls = lab_labeldata.isample_class(i, j);
        if (cls > 0 && m(i, j) > 0) {
          plain::Line().s("adding score: ").i(cls).s(" for ").s(pad(libname(i), 5))
              .s(pad(libname(j), 5)).i(m(i, j)).put();
          total += cls;
        }
      }
    // The total printed is the running sum up to this sample.
    plain::Line().s("sample").i(s).r(total).put();
  }
  return total;
}

// Only the low 20 bits are compared. For 5 and 6 the XOR is 3, which gives a distance of 2.
int hamm_dist(int a, int b) { return std::popcount(((unsigned)a ^ (unsigned)b) & 0xFFFFFu); }

}  // namespace uniquepairs
