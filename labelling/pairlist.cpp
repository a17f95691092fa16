// The pair list and occurrence matrix, sample and schedule records, code
// matrices, the allowed-duplicates test, sample patterns and fingerprints.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "labelling/codetable.h"
#include "labelling/intset.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/perm.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace uniquepairs {

void initselection(selection& sel) {
  sel.front.fill(0);
  sel.end.fill(0);
  sel.schednr.fill(0);
  sel.count = 0;
  sel.maxfront = 0;
  sel.maxend = 0;
}

void initschedule(schedule& sch) {
  sch.nsample = kSamples;
  for (int s = 1; s <= kSamples; ++s) initselection(sch.sample[s]);
  sch.code.fill(0);
  sch.maxfront = sch.maxend = sch.maxcode = sch.placed = 0;
}

// Unlike initschedule, this clears just the entries 1..count of each sample, which is cheaper for
// sparse schedules. Anything stored past count stays as it was, so count must be right on entry;
// the clamp keeps a bad count from writing outside the arrays.
void resetschedule(schedule& sch) {
  sch.nsample = kSamples;
  for (int s = 1; s <= kSamples; ++s) {
    selection& smp = sch.sample[s];
    int n = std::clamp(smp.count, 0, kSelMax);
    std::fill_n(smp.front.data(), n, 0);
    std::fill_n(smp.end.data(), n, 0);
    std::fill_n(smp.schednr.data(), n, 0);
    smp.count = smp.maxfront = smp.maxend = 0;
  }
  sch.code.fill(0);
  sch.maxfront = sch.maxend = sch.maxcode = sch.placed = 0;
}

// Entries of dst beyond the copied ones keep their old contents, so readers must go by count.
void copyselection(const selection& src, selection& dst) {
  int n = std::clamp(src.count, 0, kSelMax);
  std::copy_n(src.front.data(), n, dst.front.data());
  std::copy_n(src.end.data(), n, dst.end.data());
  std::copy_n(src.schednr.data(), n, dst.schednr.data());
  dst.count = src.count;
  dst.maxfront = src.maxfront;
  dst.maxend = src.maxend;
}

void copyschedule(const schedule& src, schedule& dst) {
  if (&src == &dst) return;
  dst.nsample = src.nsample;
  for (int s = 1; s <= kSamples; ++s) copyselection(src.sample[s], dst.sample[s]);
  dst.code = src.code;
  dst.maxfront = src.maxfront;
  dst.maxend = src.maxend;
  dst.maxcode = src.maxcode;
  dst.placed = src.placed;
}

namespace {

using lab_utils::pad;
using lab_utils::rtrim;

// Label marks of an atom, with their defaults when the arrays are absent.
bool included(int atom) {
  // An atom outside the array counts as included, so a missing array excludes nothing.
  const auto& a = lab_labeldata.ainclude;
  return atom < 1 || atom > a.size() || a[atom] != 0;
}
int marker(int atom) {
  const auto& m = lab_labeldata.imarker;
  return (atom >= 1 && atom <= m.size()) ? m[atom] : 0;
}

// True when residue r has a selected atom of library atom type t.
bool hasselected(int r, int t) {
  // The atoms of residue r run from ifira(r) up to, but not including, ifira(r + 1), so ifira must
  // be filled one past the last residue.
  const Telvadata& d = telvadata;
  for (int a = d.ifira(r); a < d.ifira(r + 1); ++a)
    if (d.asel(a) && d.iatyp(a) == t) return true;
  return false;
}

// Bound on the library types in the distinct matrix; pairs with a higher type number are skipped
// and never reach the pair list.
constexpr int kDistinct = 50;

// Step 2: occurrence counts and the distinct-occurrence matrix.
void countoccurrences(occmat& uniqs, lab::Mat1<int, kDistinct, kDistinct>& distinct) {
  // For each neighbouring residue pair, uniqs counts all occurrences, while distinct rises just
  // when the same types return with the same marker on the first residue. A pair seen with markers
  // 0, 0 and 1 ends with uniqs 3 and distinct 2, because the new marker adds nothing to a count
  // already above zero.
  const Telvadata& d = telvadata;
  int n = uniqs.extent();
  struct Triple { int f, e, m; };
  std::vector<Triple> seen;
  for (int i = 1; i <= d.nr - 1; ++i) {
    if (!included(d.ifira(i)) || !included(d.ifira(i + 1)) || !lab_utils::peptide_pair(i)) continue;
    int f = d.irlib(i), e = d.irlib(i + 1), m = marker(d.ifira(i));
    if (f < 1 || e < 1 || f > n || e > n || f > kDistinct || e > kDistinct) continue;
    uniqs(f, e) += 1;
    bool was = std::any_of(seen.begin(), seen.end(),
                           [&](const Triple& t) { return t.f == f && t.e == e && t.m == m; });
    if (was) {
      distinct(f, e) += 1;
    } else {
      if (distinct(f, e) == 0) distinct(f, e) = 1;
      seen.push_back({f, e, m});
    }
  }
}

// Step 3: the ban of ASP, ASN, GLU, GLN and PRO.
void banlist(std::string& asbanlist, lab::Mat1<int, kDistinct, kDistinct>& distinct, bool print) {
  // A blank asbanlist bans nothing; other text switches on the fixed list below. Banned types have
  // their row and column in distinct zeroed, which keeps them out of the pair list, but their
  // counts in uniqs stay and still matter for conflicts.
  if (rtrim(asbanlist).empty()) return;
  const std::string list = "ASP,ASN,GLU,GLN,PRO";
  size_t pos = 0;
  while (true) {
    size_t comma = list.find(',', pos);
    bool last = comma == std::string::npos;
    std::string item = list.substr(pos, last ? std::string::npos : comma - pos);
    int n = lab_utils::asnameconverttonumber(item.substr(0, 3));
    if (n >= 1)
      for (int x = 1; x <= kDistinct; ++x)
        if (n <= kDistinct) distinct(n, x) = distinct(x, n) = 0;
    std::string libname = n >= 1 ? pad(telvadata.aanam(n), 5) : pad(item, 5);
    if (!last) {
      if (print) putlin(2, "banning amino acid:" + strp(libname));
      pos = comma + 1;
      continue;
    }
    if (print) putlin(2, "banning amino acid:" + strq(libname));
    plain::Line().s(pad(item, 5)).i(n).put();
    asbanlist = item;
    break;
  }
}

}  // namespace

// Fills the pair list with the type pairs whose distinct count lies in 1..multipair, in ascending
// order of front and then end type. The result is false just when the list overflows; pairs then
// holds the first kSelMax pairs and uniqs is complete.
bool annotatepairs(selection& pairs, occmat& uniqs, std::string& asbanlist, int multipair, bool print) {
  const Telvadata& d = telvadata;
  initselection(pairs);
  uniqs.fill(0);
  lab::Mat1<int, kDistinct, kDistinct> distinct;
  countoccurrences(uniqs, distinct);
  banlist(asbanlist, distinct, print);
  if (print) putlin(2, "Using the following pairs:");
  int n = std::min(uniqs.extent(), kDistinct);
  for (int f = 1; f <= n; ++f)
    for (int e = 1; e <= n; ++e) {
      int dv = distinct(f, e);
      if (dv < 1 || dv > multipair) continue;
      bool found = false;
      // The counts ignore atom selection, so a pair also needs one place in the sequence where
      // both residues have the selected atom types. The search stops at the first such place.
      for (int i = 1; i <= d.nr - 1 && !found; ++i)
        found = d.irlib(i) == f && d.irlib(i + 1) == e && hasselected(i, 8) && hasselected(i + 1, 11) &&
                lab_utils::peptide_pair(i);
      if (!found) continue;
      if (pairs.count >= kSelMax) {
        errmsg("The pair list holds at most " + intp(kSelMax) + " pairs.");
        return false;
      }
      ++pairs.count;
      pairs.front[pairs.count] = f;
      pairs.end[pairs.count] = e;
      pairs.schednr[pairs.count] = 0;
      pairs.maxfront = std::max(pairs.maxfront, f);
      pairs.maxend = std::max(pairs.maxend, e);
      if (print)
        putlin(2, "Pair :(" + pad(d.aanam(f), 5) + "C13 " + pad(d.aanam(e), 5) + " N15) occ:" +
                      intp(dv));
    }
  if (print) putlin(2, "Number of unique Pairs:" + intp(pairs.count));
  return true;
}

// The ban text set here is not blank, so the ban applies. Fewer than two pairs gives a message but
// does not change the result, which is false on list overflow alone.
bool initdata(selection& pairs, occmat& uniqs, std::string& asbanlist, int multipair) {
  initselection(pairs);
  asbanlist = "4,3,8,7,16";
  uniqs.fill(0);
  bool ok = annotatepairs(pairs, uniqs, asbanlist, multipair, false);
  if (pairs.count < 2) plain::line("Not enough unique pairs to make sense");
  return ok;
}

// Overwrites the existing entries with random 0/1 flags and leaves count alone, so count must be
// set beforehand. Two numbers are drawn per entry, front first; another order would change the
// pattern a given seed produces.
void init_base_selection_0_1(selection& sel) {
  for (int i = 1; i <= sel.count && i <= kSelMax; ++i) {
    sel.front[i] = urand2() > 0.5 ? 1 : 0;
    sel.end[i] = urand2() > 0.5 ? 1 : 0;
  }
}

// Rebuilds the code matrix from the samples: bit s - 1 of a cell is set when sample s holds its
// front type and its end type and the pair occurs. A cell seen in samples 1 and 3 gets 1 | 4 = 5.
void fillschednrs(schedule& sch, const occmat& uniqs) {
  sch.code.fill(0);
  int lim = std::min(uniqs.extent(), kCodeDim);
  int ns = std::min(sch.nsample, kSamples);
  for (int s = 1; s <= ns; ++s) {
    const selection& smp = sch.sample[s];
    // Every (front of any entry, end of any entry) combination is coded, so
    // the distinct types of the sample suffice.
    uint32_t fmask, emask;
    // Bit f of a mask stands for type f, so lim must stay below 32 for the shifts to be defined.
    sampletypes(smp, lim, fmask, emask);
    if (!fmask || !emask) continue;
    int bit = 1 << (s - 1);
    for (int f = 1; f <= lim; ++f) {
      if (!(fmask >> f & 1u)) continue;
      for (int e = 1; e <= lim; ++e)
        if ((emask >> e & 1u) && uniqs(f, e) > 0) sch.code(f, e) |= bit;
    }
  }
}

// Counts over entries, not distinct types: entries (1,2) and (3,4) test the cells (1,2), (1,4),
// (3,2) and (3,4), and a repeated type is counted again. The sum of occurrences goes to peaks, the
// number of occurring combinations to the optional combinations.
void expandselection(const selection& sel, const occmat& uniqs, int& peaks, int* combinations) {
  peaks = 0;
  int comb = 0;
  for (int i = 1; i <= sel.count; ++i)
    for (int j = 1; j <= sel.count; ++j) {
      int v = uniqs.at(sel.front[i], sel.end[j]);
      if (v > 0) {
        peaks += v;
        ++comb;
      }
    }
  if (combinations) *combinations = comb;
}

namespace {
// Cells of equal code are chained through the code table, so that one test
// visits only the cells sharing a code.
struct CellChain { int head = 0; int tail = 0; };
// Shared by all calls of checkschedule, which resets it first; two calls must not run at the same
// time.
CodeTable<CellChain> g_codes;
}  // namespace

// Counts clashes between occurring cells of equal code. A later cell raises the sharer count of
// each earlier one, and once that reaches the later cell's allowance, the allowance is added.
// Three cells of one code give 1 + 2 = 3 clashes with allowance 1; with allowance 2 only the first
// cell reaches two sharers, which gives 2.
void checkschedule(schedule& sch, int& clashes, const dupesmat& allowed, const occmat& uniqs,
                   clashlists* lists) {
  clashes = 0;
  if (lists) {
    lists->front.fill(0);
    lists->end.fill(0);
    lists->code.fill(0);
  }
  g_codes.reset();
  int cf[kCells + 1], ce[kCells + 1], cc[kCells + 1], sharers[kCells + 1], next[kCells + 1];
  int ncell = 0, largest = 0;
  int n = std::min(uniqs.extent(), kCodeDim);
  for (int f = 1; f <= n; ++f)
    for (int e = 1; e <= n; ++e) {
      int c = sch.code(f, e);
      if (c <= 0 || uniqs(f, e) <= 0) continue;
      if (c > largest) {
        largest = c;
        sch.maxcode = c;
      }
      int allow = (f <= 21 && e <= 21) ? allowed(f, e) : 1;
      auto& slot = g_codes.find(c);
      for (int j = slot.head; j != 0; j = next[j]) {
        sharers[j] += 1;
        if (sharers[j] < allow) continue;
        clashes += allow;
        if (lists) {
          // The slot belongs to the earlier cell j, so a later clash of the same cell overwrites
          // it. The later cell goes to slot j and the earlier one to its mirror, kClashList + 1 -
          // j: for j = 1 that is the last slot.
          lists->front[j] = f;
          lists->end[j] = e;
          lists->code[j] = c;
          int k = kClashList + 1 - j;
          lists->front[k] = cf[j];
          lists->end[k] = ce[j];
          lists->code[k] = cc[j];
        }
      }
      ++ncell;
      cf[ncell] = f;
      ce[ncell] = e;
      cc[ncell] = c;
      sharers[ncell] = 0;
      next[ncell] = 0;
      // Appending at the tail keeps a chain in cell order. Cells are numbered from 1, so 0 can
      // mark an empty chain and the end of a chain.
      if (slot.tail) next[slot.tail] = ncell; else slot.head = ncell;
      slot.tail = ncell;
    }
}

// Code 0 of unlabelled cells counts as a value too, so an empty matrix gives 1.
int countschednrs(const schedule& sch) {
  int v[441];
  int k = 0;
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e) v[k++] = sch.code(f, e);
  std::sort(v, v + k);
  int distinct = (int)(std::unique(v, v + k) - v);
  if (distinct <= mset::kDefaultCapacity) return distinct;
  // Beyond the set's capacity the set reports its overflow: count it exactly.
  mset::intset set;
  mset::initset(set);
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e)
      if (mset::setfindpos(set, sch.code(f, e)) < 0) mset::setaddnode(set, sch.code(f, e));
  return set.count;
}

bool findpair(int front, int end, const selection& sel) {
  for (int i = 1; i <= sel.count; ++i)
    if (sel.front[i] == front && sel.end[i] == end) return true;
  return false;
}

bool checkuniqes(const selection&, const occmat& uniqs, int front, int end) {
  return uniqs.at(front, end) < 2;
}

// The count in found goes on past ten, but positions keeps the first ten places, so a reader must
// limit its loop to 10.
void findpar(int front, int end, lab::Arr1<int, 10>& positions, int& found) {
  positions.fill(0);
  found = 0;
  const Telvadata& d = telvadata;
  for (int i = 1; i <= d.nr - 1; ++i)
    if (d.irlib(i) == front && d.irlib(i + 1) == end) {
      ++found;
      if (found <= 10) positions[found] = i;
    }
}

// Bit s - 1 of the code puts the pair into sample s: code 5 adds it to samples 1 and 3.
void addtoschedule(schedule& sch, int front, int end, int code) {
  for (int s = 1; s <= kSamples; ++s) {
    if ((unsigned)code >> (s - 1) & 1u) appendentry(sch, s, front, end, code);
  }
  sch.nsample = kSamples;
}

void deletefromschedule(schedule& sch, int front, int end, int code, bool report) {
  for (int s = 1; s <= kSamples; ++s) {
    if (!((unsigned)code >> (s - 1) & 1u)) continue;
    selection& smp = sch.sample[s];
    int n0 = smp.count;
    for (int i = 1; i <= n0; ++i) {
      // The loop bound n0 is the old count, so entries past the shrinking count must be skipped
      // here.
      if (i > smp.count || smp.front[i] != front || smp.end[i] != end) continue;
      int last = smp.count;
      // The last entry fills the gap, which does not preserve the order of the sample. Zeroing
      // comes after the copy, so it also works when the deleted entry is itself the last.
      smp.front[i] = smp.front[last];
      smp.end[i] = smp.end[last];
      smp.schednr[i] = smp.schednr[last];
      smp.front[last] = smp.end[last] = smp.schednr[last] = 0;
      smp.count -= 1;
      if (report) plain::Line().s("deleting ").i(front).i(end).s(" from ").i(s).put();
    }
  }
}

// The first character is the lowest bit: "X_X" with marker X gives 5. Characters after the
// twentieth are ignored.
int texttobinary(const std::string& pattern, char marker) {
  int code = 0;
  for (int s = 1; s <= 20 && s <= (int)pattern.size(); ++s)
    if (pattern[s - 1] == marker) code |= 1 << (s - 1);
  return code;
}

// The text has a fixed width of 50, with ten sample marks followed by blanks; code bits above the
// tenth are not shown.
std::string binarytotext(int code) {
  std::string t(50, ' ');
  for (int s = 1; s <= 10; ++s) t[s - 1] = ((unsigned)code >> (s - 1) & 1u) ? 'X' : '_';
  return t;
}

// Fronts and ends are summed per sample, so the order of entries does not matter, but different
// samples can agree: fronts 1, 4 and 2, 3 both give 97 * 5 = 485. Sums and products use unsigned
// arithmetic because they may wrap, which is undefined for signed integers; the cast back can make
// the remainder negative.
int fingerprintschedule(const schedule& sch) {
  auto wrap = [](uint32_t x) { return (int32_t)x; };
  int32_t a = 1, b = 1;
  int ns = std::min(sch.nsample, kSamples);
  for (int s = 1; s <= ns; ++s) {
    const selection& smp = sch.sample[s];
    uint32_t F = 0, E = 0;
    for (int i = 1; i <= smp.count; ++i) {
      F += 97u * (uint32_t)smp.front[i];
      E += 97u * (uint32_t)smp.end[i];
    }
    a = wrap((uint32_t)a + (uint32_t)a * F) % 904999;
    b = wrap((uint32_t)b + (uint32_t)b * E) % 904999;
  }
  return wrap((uint32_t)a - (uint32_t)b);
}

// A rank outside 1..kLabCount leaves an empty schedule and returns 0, the same value as a complete
// import, so callers cannot tell the two apart by the result.
int import_pairs(int rank, schedule& sch) {
  if (rank < 1 || rank > kLabCount) {
    initschedule(sch);
    return 0;
  }
  const LabLabeldata& d = lab_labeldata;
  // A sample holds every distinct pair of the code matrix; only a labelling
  // with repeated entries or types beyond it can fill one.
  int missed = placeentries(sch, d.ilabelsize[rank], [&](int i, int& f, int& e, int& c) {
    f = d.ias_front(i, rank);
    e = d.ias_end(i, rank);
    c = d.ischedulenr(i, rank);
  });
  if (missed > 0)
    wrnmsg("Labelling " + intp(rank) + ": a sample holds at most " + intp(kSelMax) +
           " pairs; entries left out of a full sample: " + intp(missed) + ".");
  return missed;
}

}  // namespace uniquepairs
