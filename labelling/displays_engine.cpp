// Engine displays: the schedule sample by sample, the coded pairs, the
// sequence with the label pattern of each pair; small sequence checks.
#include <algorithm>
#include <string>
#include <vector>
#include "labelling/displays_util.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs.h"
#include "mervol/columns.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace uniquepairs {

namespace {

// Prints a schedule in three forms: the pairs of each sample, a table of the coded pairs, and the
// sequence with one row of marks per sample. outputschedule reads the code matrix as it stands, so
// its caller must have filled it; outputpairs and outputsequence_with_label call fillschednrs
// first and therefore change the schedule they are given. The two functions at the end look at the
// sequence alone. The letters are indexed by type less one, and types 5 and 6 both print as C.
const char kLetters[] = "ARNDCCQEGHILKMFPSTWYV";

using lab_utils::pad;
using lab_utils::rtrim;
using display::codeat;
using display::markerat;
using display::labelat;
std::string libname(int t) { return (t >= 1 && t <= telvadata.naa) ? telvadata.aanam(t) : std::string(); }
// One character per residue keeps the sequence line under its pairs: "-"
// for a residue of no amino-acid letter (a linker between chains).
std::string letter(int t) { return (t >= 1 && t <= 21) ? std::string(1, kLetters[t - 1]) : std::string("-"); }
// Squeezes a count into one character so that the occurrence row stays aligned with the sequence:
// 10 or more gives an asterisk, a negative value a dash.
char digit(int v) { return v >= 10 ? '*' : (v >= 0 ? char('0' + v) : '-'); }
// Sample s is bit s - 1 of a code, so code 5 (binary 101) means samples 1 and 3.
bool bit(int code, int s) { return ((unsigned)code >> (s - 1)) & 1u; }
// Columns of the pair lines in one output line: 400 characters less the
// indentation of four and the widest label, "Smpl 20:".
constexpr int kPairWidth = 400 - 4 - 8;

}  // namespace

void outputschedule(const schedule& sch, const occmat& uniqs) {
  int ns = std::min(sch.nsample, kSamples);
  for (int s = 1; s <= ns; ++s) {
    const selection& smp = sch.sample[s];
    // The first empty sample ends the listing, even if a later one holds pairs.
    if (smp.count == 0) break;
    plain::Line().s("labelling Nr").i(s).put();
    for (int k = 1; k <= smp.count; ++k) {
      int f = smp.front[k], e = smp.end[k], c = codeat(sch, f, e);
      std::string mark;
      for (int j = 1; j <= ns; ++j) mark += bit(c, j) ? " X" : " _";
      plain::Line().s(pad(libname(f), 5)).s(pad(libname(e), 5)).s(pad(mark, 50)).i(c).i(uniqs.at(f, e)).put();
    }
  }
  plain::line("Ende des Labelings");
  plain::raw("\n");
}

void outputpairs(schedule& sch, const occmat& uniqs) {
  const Telvadata& d = telvadata;
  fillschednrs(sch, uniqs);
  plain::line("Aminosaeurenpaare: c13, n15");
  // Room for every cell of the code matrix.
  int codes[kCells + 1], fr[kCells + 1], en[kCells + 1], order[kCells + 1];
  int np = 0, unique = 0;
  int nf = std::min(sch.maxfront, kCodeDim), ne = std::min(sch.maxend, kCodeDim);
  for (int f = 1; f <= nf; ++f)
    for (int e = 1; e <= ne; ++e) {
      int c = sch.code(f, e);
      if (c < 1) continue;
      int u = uniqs.at(f, e);
      // Counts the coded pairs whose uniqs entry is 1, whatever codes they share; the figure from
      // chkuniqsdup is printed separately below.
      if (u == 1) ++unique;
      if (u < 1) continue;
      ++np;
      codes[np] = c;
      fr[np] = f;
      en[np] = e;
      // Later matches overwrite earlier ones, so this ends as the last position of the pair in the
      // sequence, or 0 if it does not occur.
      int last = 0;
      for (int i = 1; i <= d.nr - 1; ++i)
        if (d.irlib(i) == f && d.irlib(i + 1) == e) last = i;
      char pos[16];
      std::snprintf(pos, sizeof pos, "%5d", last);
      putlin(2, intn(np, 3) + strq(libname(f)) + strq(libname(e)) + strq(binarytotext(c)) + intp(u) +
                    strq(pos));
    }
  int up = chkuniqsdup(sch, uniqs);
  putlin(2, "eindeutige paare: " + intp(unique) + " Number of patterns" + intn(np, 3) +
                "eindeutige paare: " + intp(up));
  for (int p = 1; p <= np; ++p) order[p] = p;
  // The sort moves codes and order together but leaves fr and en alone. Afterwards codes is read
  // with the sorted index q, while fr and en need the original index p = order[q].
  lab_utils::sortthispls(order + 1, codes + 1, np, true);
  for (int q = 1; q <= np; ++q) {
    int p = order[q];
    char occ[16];
    std::snprintf(occ, sizeof occ, "%5d", uniqs.at(fr[p], en[p]));
    plain::Line().s(binarytotext(codes[q])).i(codes[q]).s(pad(libname(fr[p]), 5)).s(pad(libname(en[p]), 5))
        .s(occ).put();
  }
  plain::Line().s("Uniqe Pairs: ").i(chkuniqsdup(sch, uniqs)).put();
}

void outputsequence_with_label(schedule& sch, const occmat& uniqs) {
  const Telvadata& d = telvadata;
  int nr = d.nr;
  if (nr < 2) return;
  fillschednrs(sch, uniqs);
  putlin(2, strq("AA# Name Marker AAScore Paired with Labelpattern "));
  std::string seq = letter(d.irlib(1)), occ, ass;
  std::vector<std::string> smpl(kSamples + 1);
  auto lead = [&](int i) {
    return intn(i, 3) + " " + pad(d.rnam(i), 5) + " " + intn(markerat(d.ifira(i)), 5) + " ";
  };
  // Adds one character to every sample row, also for code 0, so that the rows grow in step with
  // occ and ass.
  auto marks = [&](int c) {
    for (int s = 1; s <= kSamples; ++s) smpl[s] += bit(c, s) ? "X" : "_";
  };
  {
    int f = d.irlib(1), e = d.irlib(2), c = codeat(sch, f, e);
    marks(c);
    ass += c > 0 ? "X" : "_";
    char dg = digit(uniqs.at(f, e));
    // The first pair shows its count as a single character, while the loop below prints the number
    // in a field of three. Its residue letter is already in seq.
    std::string line = rtrim(lead(1)) + "   " + dg;
    occ += std::string(1, dg);
    if (c > 0) line.append(" ").append(pad(d.rnam(2), 5)).append(" ").append(rtrim(binarytotext(c)));
    putlin(2, line);
  }
  for (int i = 2; i <= nr - 1; ++i) {
    int f = d.irlib(i), e = d.irlib(i + 1), c = codeat(sch, f, e);
    std::string line = lead(i);
    occ += std::string(1, digit(uniqs.at(f, e)));
    marks(c);
    line.append(" ").append(intn(uniqs.at(f, e), 3)).append(" ");
    seq += letter(f);
    if (c < 1) {
      ass += "_";
    } else {
      ass += "X";
      line.append(" ").append(pad(d.rnam(i + 1), 5)).append(" ").append(rtrim(binarytotext(c)));
    }
    putlin(2, line);
  }
  // The last residue starts no pair, so its line ends with the label fraction instead of a count
  // and pattern.
  putlin(2, lead(nr) + realf(labelat(d.ifira(nr)), 4, 1));
  seq += letter(d.irlib(nr));
  // Counts peaks per sample over sequence positions, so a pair occurring twice counts twice.
  // Positions with codes 5 and 1 give two peaks in sample 1 and one in sample 3: Max 2, Samples 3,
  // Total 3. n is the highest sample with a peak, so the empty sample 2 still gets a row.
  int peaks[kSamples + 1] = {};
  int n = 0;
  for (int i = 1; i <= nr - 1; ++i) {
    int c = codeat(sch, d.irlib(i), d.irlib(i + 1));
    if (c <= 0) continue;
    for (int s = 1; s <= kSamples; ++s)
      if (bit(c, s)) {
        ++peaks[s];
        n = std::max(n, s);
      }
  }
  int mx = 0, total = 0;
  for (int s = 1; s <= n; ++s) {
    mx = std::max(mx, peaks[s]);
    total += peaks[s];
  }
  putlin(2, "Max:" + intn(mx, 5) + " Samples" + intn(n, 5) + " Total # Peaks" + intn(total, 5));
  // Character k of the pair lines belongs to the pair of residues k and k+1;
  // the sequence line holds one more, the last residue, in the last block.
  const auto parts = columns::blocks(nr - 1, kPairWidth);
  for (size_t k = 0; k < parts.size(); ++k) {
    const int first = parts[k].first, last = parts[k].second, end = last == nr - 1 ? nr : last;
    // Takes positions first to upto, 1-based and inclusive; the size test keeps substr from
    // throwing when the text ends before the block.
    auto cut = [&](const std::string& t, int upto) {
      return size_t(first) <= t.size() ? t.substr(size_t(first - 1), size_t(upto - first + 1)) : std::string();
    };
    if (parts.size() > 1) {
      if (k > 0) putlin(2, " ");
      putlin(2, strp(columns::ruler(first, end, 7, [](int i) { return i; }, [](int) { return false; })));
    }
    putlin(2, "Occ.  :" + strp(cut(occ, last)));
    putlin(2, "Ass.  :" + strp(cut(ass, last)));
    putlin(2, "Seq.  :" + strp(cut(seq, end)));
    for (int s = 1; s <= n; ++s) putlin(2, "Smpl " + intp(s) + ":" + strp(cut(smpl[s], last)));
  }
}

// Prints nothing: it returns false at the first pair of types met a second time, and true if there
// is none, as for a sequence of fewer than two residues.
bool showuniquepairs() {
  const Telvadata& d = telvadata;
  lab::Mat1<char, 50, 50> seen;
  for (int i = 1; i <= d.nr - 1; ++i) {
    int f = d.irlib(i), e = d.irlib(i + 1);
    // The range tests must stay ahead of the access to seen, which has 50 rows and columns; pairs
    // skipped here cannot make the result false.
    if (f < 1 || e < 1 || f > 50 || e > 50 || !lab_utils::peptide_pair(i)) continue;
    if (seen(f, e)) return false;
    seen(f, e) = 1;
  }
  return true;
}

// Counts distinct residue names, not residues: ALA GLY ALA gives 2.
void countaminoacids() {
  const Telvadata& d = telvadata;
  std::vector<std::string> names;
  for (int i = 1; i <= d.nr; ++i)
    if (std::find(names.begin(), names.end(), d.rnam(i)) == names.end()) names.push_back(d.rnam(i));
  plain::Line().s("Number of AA in the sequence").i((int)names.size()).put();
}

}  // namespace uniquepairs
