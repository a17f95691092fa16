// Displays of stored labellings: peak statistics, several labellings side by
// side along the sequence, and the preparation recipe with its prices.
#include <algorithm>
#include <string>
#include "labelling/displays_util.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace uniquepairs {

namespace {
using lab_utils::pad;
using lab_utils::rtrim;
using display::codeat;
using display::markerat;
using display::labelat;
// Shows stored labellings as peak statistics, as patterns side by side along the sequence, and as
// a priced list of the amino acids to label in each sample. The side-by-side display fills the
// code matrix of every schedule before it takes patterns and statistics from it. The recipe works
// from the sample selections instead and needs no codes. Names are trimmed here because typeprice
// finds prices by comparing them.
std::string libname(int t) { return (t >= 1 && t <= telvadata.naa) ? rtrim(telvadata.aanam(t)) : std::string(); }
// Price of a type in one table: the first of the 21 entries of that name.
// The default table names CYS twice (one row per cysteine kind); charging
// both rows would price a cysteine twice in the recipe.
int typeprice(int t, const lab::Arr1<int, kLabTypes>& table) {
  std::string name = libname(t);
  for (int r = 1; r <= kLabTypes; ++r)
    if (rtrim(lab_labeldata.price_asname[r]) == name) return table[r];
  // A name missing from the price table adds nothing to the sum.
  return 0;
}
}  // namespace

// Reads the codes already in the schedule, so they must be filled beforehand. The results are
// zeroed before the early return, so a sequence without pairs gives three zeros. needed is the
// highest sample number with a peak, not the number of samples in use: a single pair with code 4
// gives maximum 1, total 1 and needed 3.
void compute_sample_stats(const schedule& sch, int& maximum, int& total, int& needed) {
  const Telvadata& d = telvadata;
  int peaks[kSamples + 1] = {};
  maximum = total = needed = 0;
  if (d.nr < 2) return;
  for (int i = 1; i <= d.nr - 1; ++i) {
    int c = codeat(sch, d.irlib(i), d.irlib(i + 1));
    if (c <= 0) continue;
    for (int s = 1; s <= kSamples; ++s)
      if (((unsigned)c >> (s - 1)) & 1u) {
        ++peaks[s];
        needed = std::max(needed, s);
      }
  }
  for (int s = 1; s <= needed; ++s) {
    maximum = std::max(maximum, peaks[s]);
    total += peaks[s];
  }
}

void outputsequence_with_label_multiple(schedule* sch, const occmat& uniqs, int n) {
  const Telvadata& d = telvadata;
  for (int k = 0; k < n; ++k) fillschednrs(sch[k], uniqs);
  putlin(2, strq("AA# Name Marker AAScore Paired with Labelpattern "));
  auto lead = [&](int i) {
    return intn(i, 3) + " " + pad(d.rnam(i), 5) + " " + intn(markerat(d.ifira(i)), 5) + " " +
           realf(labelat(d.ifira(i)), 4, 1);
  };
  for (int i = 1; i <= d.nr - 1; ++i) {
    int f = d.irlib(i), e = d.irlib(i + 1);
    std::string line = lead(i) + " " + intn(uniqs.at(f, e), 3);
    for (int k = 0; k < n; ++k) {
      int c = codeat(sch[k], f, e);
      std::string pat;
      // Only samples 1 to 10 are drawn, while the sums below cover all samples; a peak in sample
      // 11 shows up only there.
      for (int p = 1; p <= 10; ++p) pat += (((unsigned)c >> (p - 1)) & 1u) ? 'X' : '_';
      line.append(" ").append(rtrim(d.rnam(i + 1))).append(" ").append(pat);
    }
    putlin(2, line);
  }
  if (d.nr >= 1) putlin(2, lead(d.nr));
  std::string sum = ":" + std::string(24, ' ') + ":";
  for (int k = 0; k < n; ++k) {
    int mx, tot, need;
    compute_sample_stats(sch[k], mx, tot, need);
    // With three-character figures this block is 15 wide, the same as a pair column above with a
    // three-letter name (1 + 3 + 1 + 10), so the sums keep step with their labellings.
    sum.append("M").append(intn(mx, 3)).append(" S").append(intn(tot, 3)).append(" #").append(intn(need, 3)).append("|");
  }
  putlin(2, sum);
  putlin(2, "M: Max, S: number of peaks overall, # number of samples needed ");
}

void outputrecipe(const schedule& sch) {
  constexpr int kTypes = 30;
  lab::Mat1<int, kTypes, kSamples> result;
  const LabLabeldata& d = lab_labeldata;
  int total = 0;
  int ns = std::min(sch.nsample, kSamples);
  for (int s = 1; s <= ns; ++s) {
    const selection& smp = sch.sample[s];
    // An empty sample ends the recipe, and later samples add neither text nor price.
    if (smp.count == 0) break;
    typeset f, e, b;
    getsampleacids(smp, f, e, b);
    auto inb = [&](int t) {
      for (int k = 1; k <= b.n; ++k)
        if (b.t[k] == t) return true;
      return false;
    };
    putlin(2, "Labeling nr." + intp(s));
    auto group = [&](const char* title, const typeset& set, bool both, const lab::Arr1<int, kLabTypes>& table,
                     int mark) {
      putlin(2, title);
      std::string names;
      int sum = 0;
      for (int k = 1; k <= set.n; ++k) {
        int t = set.t[k];
        // A type that needs both labels is left out of the two single groups, so it is named and
        // charged once, from the table for complete labelling.
        if (!both && inb(t)) continue;
        names.append(" ").append(libname(t));
        sum += typeprice(t, table);
        // The bound protects the grid only; a type above 30 has already been named and priced.
        if (t >= 1 && t <= kTypes) result(t, s) = mark;
      }
      putlin(2, names);
      putlin(2, intp(sum));
      // total is captured by reference and gathers every group of every sample for the final line.
      total += sum;
    };
    group("Label C13", f, false, d.price_catoms, 1);
    group("Label N15", e, false, d.price_natoms, 2);
    group("label complete amino acid", b, true, d.price_bothatoms, 3);
    putlin(2, " ");
  }
  putlin(2, intp(total));
  static const char kMark[] = ".NCB";
  for (int t = 1; t <= 22; ++t) {
    std::string line = libname(t) + "|";
    // Columns run to ns, so samples after the first empty one still get a column although no mark
    // was set for them.
    for (int s = 1; s <= ns; ++s) line += kMark[t <= kTypes ? result(t, s) : 0];
    putlin(2, line + "|");
  }
}

}  // namespace uniquepairs
