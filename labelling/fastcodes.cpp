// Incremental code matrix and unique-pair counts, and the cached schedule
// score used by the search routines.
#include "labelling/fastcodes.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <string>

#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/uniquepairs_search.h"
#include "model/telvadata.h"

namespace uniquepairs::fast {

namespace {

constexpr int kCodes = 1 << 20;

}  // namespace

// Counts per code value of the cells of one CodeState: all coded cells and
// the unique ones. Sets are pooled so that nested states never share one.
// The bit sets mark the codes with cnt > 0 (any) and ucnt > 0 (uniq), so
// that 64 codes are looked up with one read.
struct Hist {
  std::vector<uint16_t> cnt = std::vector<uint16_t>(kCodes, 0);
  std::vector<uint16_t> ucnt = std::vector<uint16_t>(kCodes, 0);
  std::vector<uint64_t> any = std::vector<uint64_t>(kCodes / 64, 0);
  std::vector<uint64_t> uniq = std::vector<uint64_t>(kCodes / 64, 0);
  void setbit(std::vector<uint64_t>& w, int v) { w[(unsigned)v >> 6] |= 1ull << (v & 63); }
  void clearbit(std::vector<uint64_t>& w, int v) { w[(unsigned)v >> 6] &= ~(1ull << (v & 63)); }
  // Adds or removes one cell of code v > 0 (u: a unique cell).
  void add(int v, int u) {
    if (cnt[v]++ == 0) setbit(any, v);
    if (u && ucnt[v]++ == 0) setbit(uniq, v);
  }
  void remove(int v, int u) {
    if (--cnt[v] == 0) clearbit(any, v);
    if (u && --ucnt[v] == 0) clearbit(uniq, v);
  }
};

namespace {
std::vector<std::unique_ptr<Hist>>& freehists() {
  static std::vector<std::unique_ptr<Hist>> pool;
  return pool;
}
Hist* acquirehist() {
  auto& pool = freehists();
  if (pool.empty()) return new Hist();
  Hist* h = pool.back().release();
  pool.pop_back();
  return h;
}
void releasehist(Hist* h) { freehists().emplace_back(h); }

using lab_utils::rtrim;

}  // namespace

void CodeState::init(const occmat& uniqs) {
  clear();
  for (int t = 0; t <= kMaxType; ++t) fm[t] = em[t] = 0;
  for (int f = 0; f <= 22; ++f)
    for (int e = 0; e <= 22; ++e) cc_[f][e] = 0;
  // Rows, columns and counted cells depend on the matrix only: a search
  // hands the same matrix in for every pass.
  bool same = uq_ == &uniqs && uqseen_.n == uniqs.n && uqseen_.v == uniqs.v;
  if (!same) {
    uq_ = &uniqs;
    uqseen_ = uniqs;
    cdim_ = std::min(uniqs.extent(), 22);
    for (int t = 0; t <= kMaxType; ++t) {
      row_[t].clear();
      col_[t].clear();
    }
    for (int f = 0; f <= 22; ++f)
      for (int e = 0; e <= 22; ++e) cnt_[f][e] = 0;
    int cl = std::min(cdim_, kCountDim);
    for (int f = 1; f <= cdim_; ++f)
      for (int e = 1; e <= cdim_; ++e) {
        int u = uniqs(f, e);
        if (u <= 0) continue;
        row_[f].push_back(e);
        col_[e].push_back(f);
        if (f <= cl && e <= cl) cnt_[f][e] = u == 1 ? 2 : 1;
      }
  }
  up = nclash = 0;
  k = 1;
  nlog_ = nmlog_ = 0;
  zeros_ = kCountDim * kCountDim;
  dpos_ = 0;
  hist_ = acquirehist();
  loaded_ = true;
}

void CodeState::clear() {
  if (!loaded_) return;
  // Every cell back to 0: the histogram entries of the codes in use are
  // simply emptied, and the counts are those of an all-zero matrix.
  Hist& h = *hist_;
  for (int f = 1; f <= cdim_; ++f)
    for (int e : row_[f]) {
      int v = cc_[f][e];
      if (v == 0) continue;
      cc_[f][e] = 0;
      h.cnt[v] = h.ucnt[v] = 0;
      h.clearbit(h.any, v);
      h.clearbit(h.uniq, v);
    }
  up = nclash = 0;
  k = 1;
  zeros_ = kCountDim * kCountDim;
  dpos_ = 0;
  releasehist(hist_);
  hist_ = nullptr;
  loaded_ = false;
}

void CodeState::load(const schedule& sch) {
  int ns = std::min(sch.nsample, kSamples);
  uint32_t nf[kMaxType + 1] = {}, ne[kMaxType + 1] = {};
  for (int s = 1; s <= ns; ++s) {
    const selection& smp = sch.sample[s];
    uint32_t bit = 1u << (s - 1);
    for (int i = 1; i <= smp.count; ++i) {
      int f = smp.front[i], e = smp.end[i];
      if (f >= 0 && f <= kMaxType) nf[f] |= bit;
      if (e >= 0 && e <= kMaxType) ne[e] |= bit;
    }
  }
  for (int t = 0; t <= kMaxType; ++t) fm[t] = nf[t], em[t] = ne[t];
  for (int f = 1; f <= cdim_; ++f)
    for (int e : row_[f]) setcell(f, e, (int)(fm[f] & em[e]), false);
  nlog_ = nmlog_ = 0;
}

void CodeState::addv(int v, int u) {
  Hist& h = *hist_;
  if (v == 0) {
    if (zeros_++ == 0) ++k;
    return;
  }
  int c = h.cnt[v], uc = h.ucnt[v];
  up -= (c == 1 && uc == 1);
  nclash -= (c >= 2 ? uc : 0);
  if (c == 0) ++dpos_, ++k;
  h.add(v, u);
  c += 1;
  uc += u;
  up += (c == 1 && uc == 1);
  nclash += (c >= 2 ? uc : 0);
}

void CodeState::subv(int v, int u) {
  Hist& h = *hist_;
  if (v == 0) {
    if (--zeros_ == 0) --k;
    return;
  }
  int c = h.cnt[v], uc = h.ucnt[v];
  up -= (c == 1 && uc == 1);
  nclash -= (c >= 2 ? uc : 0);
  c -= 1;
  uc -= u;
  if (c == 0) --dpos_, --k;
  h.remove(v, u);
  up += (c == 1 && uc == 1);
  nclash += (c >= 2 ? uc : 0);
}

void CodeState::setcell(int f, int e, int v, bool log) {
  int old = cc_[f][e];
  if (old == v) return;
  if (log) log_[nlog_++] = logent{(short)f, (short)e, old};
  unsigned char c = cnt_[f][e];
  if (c) {
    int u = c == 2;
    subv(old, u);
    addv(v, u);
  }
  cc_[f][e] = v;
}

void CodeState::setmasks(int f, uint32_t newfm, int e, uint32_t newem, bool log) {
  if (log) {
    mlog_[nmlog_++] = maskent{0, (short)f, fm[f]};
    mlog_[nmlog_++] = maskent{1, (short)e, em[e]};
  }
  fm[f] = newfm;
  em[e] = newem;
  if (f >= 1 && f <= cdim_)
    for (int x : row_[f]) setcell(f, x, (int)(fm[f] & em[x]), log);
  if (e >= 1 && e <= cdim_)
    for (int y : col_[e]) setcell(y, e, (int)(fm[y] & em[e]), log);
}

void CodeState::place(int f, uint32_t newfm, int e, uint32_t newem) {
  Hist& h = *hist_;
  auto set = [&](int a, int b, int v) {
    int old = cc_[a][b];
    if (old == v) return;
    if (unsigned char c = cnt_[a][b]) {
      if (old) h.remove(old, c == 2);
      if (v) h.add(v, c == 2);
    }
    cc_[a][b] = v;
  };
  fm[f] = newfm;
  em[e] = newem;
  if (f >= 1 && f <= cdim_)
    for (int x : row_[f]) set(f, x, (int)(fm[f] & em[x]));
  if (e >= 1 && e <= cdim_)
    for (int y : col_[e]) set(y, e, (int)(fm[y] & em[e]));
}

void CodeState::setfront(int f, uint32_t newfm, bool log) {
  if (log) mlog_[nmlog_++] = maskent{0, (short)f, fm[f]};
  fm[f] = newfm;
  if (f >= 1 && f <= cdim_)
    for (int x : row_[f]) setcell(f, x, (int)(fm[f] & em[x]), log);
}

void CodeState::setend(int e, uint32_t newem, bool log) {
  if (log) mlog_[nmlog_++] = maskent{1, (short)e, em[e]};
  em[e] = newem;
  if (e >= 1 && e <= cdim_)
    for (int y : col_[e]) setcell(y, e, (int)(fm[y] & em[e]), log);
}

void CodeState::undo() {
  while (nlog_ > 0) {
    const logent& l = log_[--nlog_];
    setcell(l.f, l.e, l.old, false);
  }
  while (nmlog_ > 0) {
    const maskent& m = mlog_[--nmlog_];
    (m.kind == 0 ? fm : em)[m.t] = m.old;
  }
}

void CodeState::commit() {
  nlog_ = 0;
  nmlog_ = 0;
}

void CodeState::writecodes(schedule& sch) const {
  sch.code.fill(0);
  for (int f = 1; f <= cdim_; ++f)
    for (int e : row_[f]) sch.code(f, e) = cc_[f][e];
}

bool CodeState::clashes_if(int f, uint32_t newfm, int e, uint32_t newem) {
  Hist& h = *hist_;
  struct ch { int a, b, old, v, u; };
  ch chg[2 * 23];
  int n = 0;
  auto consider = [&](int a, int b, int v) {
    unsigned char c = cnt_[a][b];
    if (!c || cc_[a][b] == v) return;
    chg[n++] = ch{a, b, cc_[a][b], v, c == 2};
  };
  if (f >= 1 && f <= cdim_)
    for (int x : row_[f]) consider(f, x, (int)(newfm & (x == e ? newem : em[x])));
  if (e >= 1 && e <= cdim_)
    for (int y : col_[e])
      if (y != f) consider(y, e, (int)(fm[y] & newem));
  for (int i = 0; i < n; ++i)
    if (chg[i].old > 0) {
      --h.cnt[chg[i].old];
      h.ucnt[chg[i].old] -= (uint16_t)chg[i].u;
    }
  bool clash = false;
  int added = 0;
  for (; added < n; ++added) {
    int v = chg[added].v, u = chg[added].u;
    if (v == 0) continue;
    if (h.cnt[v] > 0 && (u || h.ucnt[v] > 0)) {
      clash = true;
      break;
    }
    ++h.cnt[v];
    h.ucnt[v] += (uint16_t)u;
  }
  for (int i = 0; i < added; ++i) {
    int v = chg[i].v;
    if (v == 0) continue;
    --h.cnt[v];
    h.ucnt[v] -= (uint16_t)chg[i].u;
  }
  for (int i = 0; i < n; ++i)
    if (chg[i].old > 0) {
      ++h.cnt[chg[i].old];
      h.ucnt[chg[i].old] += (uint16_t)chg[i].u;
    }
  return clash;
}

namespace {

// Words over the 64 codes of a block (bit c for code c of the block):
// zero[k] holds the codes c with c & k == 0, ones[k] those with c & k == k.
struct BlockWords {
  uint64_t zero[64], ones[64];
  BlockWords() {
    for (unsigned k = 0; k < 64; ++k) {
      zero[k] = ones[k] = 0;
      for (unsigned c = 0; c < 64; ++c) {
        if ((c & k) == 0) zero[k] |= 1ull << c;
        if ((c & k) == k) ones[k] |= 1ull << c;
      }
    }
  }
};
const BlockWords kBlock;

// Re-indexes a word over the low six bits of a value to one over the low six
// bits of the code, where value = lo | (code & hi) and lo lies within hi: bit
// c of the result is bit lo | (c & hi) of the word. The values the codes reach
// are those holding lo and nothing outside hi; shifted down by lo they lie on
// the bits outside hi & ~lo, and one product with the word of the subsets of
// those bits copies each to every code that reaches it. The copies never
// overlap, so the product adds without a carry.
struct Spread {
  uint64_t reach, subsets;
  unsigned shift;
  void set(uint32_t lo, uint32_t hi) {
    lo &= 63u;
    hi &= 63u;
    reach = kBlock.ones[lo] & kBlock.zero[63u & ~hi];
    subsets = kBlock.zero[hi & ~lo];
    shift = lo;
  }
  uint64_t operator()(uint64_t w) const { return ((w & reach) >> shift) * subsets; }
};

}  // namespace

// Every cell of row f and column e takes the value lo | (c & hi) under code c
// (lo within hi), and a bit of that value depends on the same bit of c only.
// Two such cells are equal on a cube of codes (bits where their lo differ set,
// bits where their hi differ clear); a cell meets a code of the other cells
// where the histogram says so. Both are evaluated for 64 codes at once.
uint32_t CodeState::firstclean(int f, int e, uint32_t mask, uint32_t bad) {
  return searchclean(f, e, mask, bad, false);
}

uint32_t CodeState::placeclean(int f, int e, uint32_t mask, uint32_t bad) {
  return searchclean(f, e, mask, bad, true);
}

uint32_t CodeState::searchclean(int f, int e, uint32_t mask, uint32_t bad, bool keep) {
  Hist& h = *hist_;
  // Bits a code up to the mask may hold (the mask need not be 2^k - 1).
  const uint32_t span = mask ? ~0u >> std::countl_zero(mask) : 0u;
  struct dyncell { uint32_t lo, hi; int old, u; short a, b; };
  dyncell d[2 * 23];
  int n = 0;
  uint32_t F = fm[f], E = em[e];
  // A cell that no code within the mask changes stays with the others in the
  // histogram, where the changing cells meet it.
  auto take = [&](const dyncell& x) { d[n] = x; n += ((x.hi & span) & ~x.lo) != 0; };
  if (f >= 1 && f <= cdim_)
    for (int x : row_[f]) {
      unsigned char c = cnt_[f][x];
      if (!c) continue;
      take(x == e ? dyncell{F & E, ~0u, cc_[f][x], c == 2, (short)f, (short)x}
                  : dyncell{F & em[x], em[x], cc_[f][x], c == 2, (short)f, (short)x});
    }
  if (e >= 1 && e <= cdim_)
    for (int y : col_[e]) {
      unsigned char c = cnt_[y][e];
      if (!c || y == f) continue;
      take(dyncell{fm[y] & E, fm[y], cc_[y][e], c == 2, (short)y, (short)e});
    }
  // Pairs of these cells that can meet: at least one unique. Their codes in
  // the first block (often the only one tried) are collected in one sweep;
  // the cubes are listed only when a later block is needed.
  struct cube { uint32_t one, zero, nz; };
  cube cubes[(2 * 23) * (2 * 23) / 2];
  int ncube = -1;  // not listed yet
  uint64_t meet0 = 0;
  // Branch-free: the tests are data dependent and would be mispredicted.
  auto pairs = [&](bool list) {
    for (int i = 0; i < n; ++i) {
      // A zero value meets nothing: with lo 0 the codes must reach hi.
      uint32_t nz = d[i].lo ? 0u : (d[i].hi & span);
      uint64_t nonzero = d[i].lo ? ~0ull : ~kBlock.zero[nz & 63u];
      bool live = d[i].lo || nz;
      for (int j = i + 1; j < n; ++j) {
        uint32_t one = d[i].lo ^ d[j].lo, zero = d[i].hi ^ d[j].hi;
        bool valid = live & (d[i].u | d[j].u) & ((one & zero) == 0) & ((one & ~span) == 0);
        if (list) {
          cubes[ncube] = cube{one, zero & span, nz};
          ncube += valid;
        } else {
          uint64_t w = kBlock.zero[zero & 63u] & kBlock.ones[one & 63u] & nonzero;
          meet0 |= w & (0 - (uint64_t)(valid & ((one >> 6) == 0)));
        }
      }
    }
  };
  Spread sp[2 * 23];  // left uninitialised: only the first n are used
  for (int i = 0; i < n; ++i) {
    sp[i].set(d[i].lo, d[i].hi);
    if (d[i].old > 0) h.remove(d[i].old, d[i].u);
  }

  uint32_t found = 0;
  uint32_t badblk = (bad & span) >> 6, last = mask >> 6;
  for (uint32_t blk = 0; blk <= last; blk = ((blk | badblk) + 1) & ~badblk) {
    uint32_t hb = blk << 6;
    uint64_t ok = kBlock.zero[bad & 63u];
    if (blk == 0) ok &= ~1ull;
    if (blk == last && (mask & 63u) != 63u) ok &= (2ull << (mask & 63u)) - 1;
    const uint64_t* sets[2] = {h.uniq.data(), h.any.data()};
    for (int i = 0; i < n && ok; ++i) {
      uint32_t v = d[i].lo | (hb & d[i].hi);
      ok &= ~sp[i](sets[d[i].u][v >> 6]);
    }
    // The pairs are looked at only for codes the histogram leaves open.
    if (ok && blk == 0) {
      pairs(false);
      ok &= ~meet0;
    } else if (ok && ncube < 0) {
      ncube = 0;
      pairs(true);
    }
    for (int i = 0; i < ncube && ok && blk > 0; ++i) {
      const cube& q = cubes[i];
      if ((hb & q.zero) || (hb & q.one) != (q.one & ~63u)) continue;
      uint64_t w = kBlock.zero[q.zero & 63u] & kBlock.ones[q.one & 63u];
      if (q.nz && !(hb & q.nz)) w &= ~kBlock.zero[q.nz & 63u];
      ok &= ~w;
    }
    if (ok) {
      found = hb + (uint32_t)std::countr_zero(ok);
      break;
    }
  }

  if (!(keep && found)) {
    for (int i = 0; i < n; ++i)
      if (d[i].old > 0) h.add(d[i].old, d[i].u);
    return found;
  }
  // Placing the code changes the changing cells only (the others keep lo)
  // and the cells outside the counted square, which the histogram ignores.
  fm[f] = F | found;
  em[e] = E | found;
  for (int i = 0; i < n; ++i) {
    uint32_t v = d[i].lo | (found & d[i].hi);
    cc_[d[i].a][d[i].b] = (int)v;
    if (v) h.add((int)v, d[i].u);
  }
  if (cdim_ > kCountDim) {
    if (f >= 1 && f <= cdim_)
      for (int x : row_[f])
        if (!cnt_[f][x]) cc_[f][x] = (int)(fm[f] & em[x]);
    if (e >= 1 && e <= cdim_)
      for (int y : col_[e])
        if (!cnt_[y][e]) cc_[y][e] = (int)(fm[y] & em[e]);
  }
  return found;
}

// ---------------------------------------------------------------------------

void ScoreContext::build() {
  const Telvadata& d = telvadata;
  const LabLabeldata& L = lab_labeldata;
  for (int t = 0; t <= kMaxType + 1; ++t) {
    std::string name = (t >= 1 && t <= d.naa) ? rtrim(d.aanam(t)) : std::string();
    int c = 0, n = 0, b = 0;
    for (int r = 1; r <= kLabTypes; ++r)
      if (rtrim(L.price_asname[r]) == name) {
        c += L.price_catoms[r];
        n += L.price_natoms[r];
        b += L.price_bothatoms[r];
      }
    cprice[t] = c;
    nprice[t] = n;
    bprice[t] = b;
  }
  nr = d.nr;
  type.assign(nr + 2, 0);
  lab.assign(nr + 2, 1.0);
  ltot = 0.0;
  for (int i = 1; i <= nr; ++i) {
    type[i] = d.irlib(i);
    int atom = d.ifira(i);
    lab[i] = (atom >= 1 && atom <= L.alaba.size()) ? L.alaba[atom] : 1.0;
    ltot += lab[i];
  }
  dim = std::max(d.naa, 22) + 1;
  first.assign((std::size_t)dim * dim, 0);
  next.assign(nr + 2, 0);
  std::vector<int> last((std::size_t)dim * dim, 0);
  for (int i = 2; i <= nr - 1; ++i) {
    int f = type[i], e = type[i + 1];
    if (f < 0 || e < 0 || f >= dim || e >= dim) continue;
    std::size_t k = (std::size_t)f * dim + e;
    if (last[k]) next[last[k]] = i; else first[k] = i;
    last[k] = i;
  }
}

double ScoreContext::pairscore(int f, int e, uint64_t covered) const {
  if (f < 0 || e < 0 || f >= dim || e >= dim) return 0.0;
  auto cov = [&](int i) { int t = type[i]; return t >= 0 && t < 64 && (covered >> t & 1u); };
  auto r = [&](int i) -> double {
    if (i - 1 < 1 || i + 1 > nr) return 0.0;
    return cov(i + 1) ? lab[i + 1] : lab[i];
  };
  int s = 0;
  for (int i = first[(std::size_t)f * dim + e]; i != 0; i = next[i])
    s = (int)((double)s + r(i) + r(i + 1));
  return (double)s;
}

int ScoreContext::price(uint64_t cmask, uint64_t nmask) const {
  uint64_t b = cmask & nmask;
  int p = 0;
  for (uint64_t m = cmask & ~b; m; m &= m - 1) p += cprice[std::countr_zero(m)];
  for (uint64_t m = nmask & ~b; m; m &= m - 1) p += nprice[std::countr_zero(m)];
  for (uint64_t m = b; m; m &= m - 1) p += bprice[std::countr_zero(m)];
  return p;
}

ScoreContext& scorecontext() {
  static ScoreContext ctx;
  return ctx;
}

namespace {
// Type masks of a sample: price masks stop at the first entry with a zero
// type, the covered mask takes every entry.
void samplemasks(const selection& smp, uint64_t& cm, uint64_t& nm, uint64_t& cov) {
  cm = nm = cov = 0;
  bool stop = false;
  for (int k = 1; k <= smp.count; ++k) {
    int f = smp.front[k], e = smp.end[k];
    if (f == 0 || e == 0) stop = true;
    if (!stop) {
      if (f > 0 && f <= kMaxType + 1) cm |= 1ull << f;
      if (e > 0 && e <= kMaxType + 1) nm |= 1ull << e;
    }
    if (f >= 0 && f < 64) cov |= 1ull << f;
    if (e >= 0 && e < 64) cov |= 1ull << e;
  }
}
}  // namespace

SampleTerms sampleterms(const ScoreContext& ctx, const selection& smp) {
  uint64_t cm, nm, cov;
  samplemasks(smp, cm, nm, cov);
  SampleTerms t;
  t.price = ctx.price(cm, nm);
  for (int k = 1; k <= smp.count; ++k) t.label += ctx.pairscore(smp.front[k], smp.end[k], cov);
  return t;
}

SampleTerms sampleterms_plus(const ScoreContext& ctx, const selection& smp, int f, int e) {
  uint64_t cm, nm, cov;
  samplemasks(smp, cm, nm, cov);
  bool stop = false;
  for (int k = 1; k <= smp.count && !stop; ++k) stop = smp.front[k] == 0 || smp.end[k] == 0;
  if (!stop && f != 0 && e != 0) {
    if (f > 0 && f <= kMaxType + 1) cm |= 1ull << f;
    if (e > 0 && e <= kMaxType + 1) nm |= 1ull << e;
  }
  if (f >= 0 && f < 64) cov |= 1ull << f;
  if (e >= 0 && e < 64) cov |= 1ull << e;
  SampleTerms t;
  t.price = ctx.price(cm, nm);
  for (int k = 1; k <= smp.count; ++k) t.label += ctx.pairscore(smp.front[k], smp.end[k], cov);
  t.label += ctx.pairscore(f, e, cov);
  return t;
}

double scorefromterms(double p, double l, double ltot, int up, int k, int n, double scoreweight,
                      double priceweight, double fillweight) {
  double pmax = (double)(18204 * n);
  int pow2 = 1 << n;
  double score = (1.0 - (p / pmax) * priceweight);
  if (ltot > 0.0) score += (l / ltot) * scoreweight;
  score += (up * 100.0) / pow2;
  score += (double)(k / (pow2 - 1)) * fillweight;
  return score;
}

double score(schedule& sch, double scoreweight, double priceweight, double fillweight,
             const occmat& uniqs, std::optional<int> nsample) {
  const ScoreContext& ctx = scorecontext();
  int n = 0;
  if (nsample) {
    n = *nsample;
  } else {
    n = usedsamples(sch, ctx.nr, [&](int i) { return ctx.type[i]; });
  }
  double p = 0.0, l = 0.0;
  int nonempty = 0;
  for (int s = 1; s <= kSamples; ++s) {
    const selection& smp = sch.sample[s];
    if (smp.count > 0) ++nonempty;
    SampleTerms t = sampleterms(ctx, smp);
    p += t.price;
    l += t.label;
  }
  if (nonempty == 0) return 0.0;

  // Code matrix as fillschednrs builds it, then the unique-pair count.
  int lim = std::min(uniqs.extent(), kCodeDim);
  int ns = std::min(sch.nsample, kSamples);
  uint32_t fm[kCodeDim + 1] = {}, em[kCodeDim + 1] = {};
  for (int s = 1; s <= ns; ++s) {
    const selection& smp = sch.sample[s];
    uint32_t fmask, emask;
    sampletypes(smp, lim, fmask, emask);
    if (!fmask || !emask) continue;
    uint32_t bit = 1u << (s - 1);
    for (uint32_t m = fmask & ~1u; m; m &= m - 1) fm[std::countr_zero(m)] |= bit;
    for (uint32_t m = emask & ~1u; m; m &= m - 1) em[std::countr_zero(m)] |= bit;
  }
  // The cells with a positive code inside the counted 21 by 21 square, with
  // their uniqueness, in the order of the square.
  struct cell { uint32_t c; bool u; };
  cell cells[kCountDim * kCountDim];
  int ncell = 0;
  sch.code.fill(0);
  for (int f = 1; f <= lim; ++f)
    if (fm[f])
      for (int e = 1; e <= lim; ++e)
        if (uniqs(f, e) > 0) {
          uint32_t v = fm[f] & em[e];
          sch.code(f, e) = (int)v;
          if (v && f <= kCountDim && e <= kCountDim) cells[ncell++] = cell{v, uniqs(f, e) == 1};
        }

  static std::vector<uint32_t> stamp(kCodes, 0);
  static std::vector<uint16_t> count(kCodes, 0);
  static uint32_t gen = 0;
  if (++gen == 0) {
    std::fill(stamp.begin(), stamp.end(), 0);
    gen = 1;
  }
  int distinct = 0;
  bool zero = ncell < kCountDim * kCountDim;
  for (int i = 0; i < ncell; ++i) {
    uint32_t c = cells[i].c;
    if (stamp[c] != gen) {
      stamp[c] = gen;
      count[c] = 0;
      ++distinct;
    }
    ++count[c];
  }
  int up = 0;
  for (int i = 0; i < ncell; ++i) up += cells[i].u && count[cells[i].c] == 1;
  if (n <= 0 || n > 31) return 0.0;
  int k = distinct + (zero ? 1 : 0);
  return scorefromterms(p, l, ctx.ltot, up, k, n, scoreweight, priceweight, fillweight);
}

}  // namespace uniquepairs::fast

namespace uniquepairs {
double searchscore(schedule& sch, double scoreweight, double priceweight, double fillweight,
                   const occmat& uniqs, std::optional<int> nsample) {
  if (straightforward) return scoreschedule(sch, scoreweight, priceweight, fillweight, uniqs, nsample);
  return fast::score(sch, scoreweight, priceweight, fillweight, uniqs, nsample);
}
}  // namespace uniquepairs
