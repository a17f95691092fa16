// Records of the schedule engine (samples, schedules, the pair list and the
// occurrence matrix) and the engine's basic procedures: pair list, codes,
// allowed-duplicates test, stored labellings, scoring, displays.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include "labelling/labarrays.h"

namespace uniquepairs {

constexpr int kSamples = 20;     // samples of one schedule
constexpr int kCodeDim = 22;     // extent of the code matrix
constexpr int kCells = kCodeDim * kCodeDim;  // coded cells one test can meet
// Entries of one selection: every (front, end) pair of the code matrix, so
// that a sample holds every pair of a stored labelling and the pair list
// every pair of the residue types.
constexpr int kSelMax = kCells;
constexpr int kClashList = 2 * kCells;       // length of the allowed-duplicates clash lists
constexpr int kUniqList = 441;   // length of the unique-pair clash lists (21 by 21)

// One sample, the pair list or a batch. Entries 1..count are in use; the
// slots after count hold 0 unless a partial copy left older values there.
struct selection {
  lab::Arr1<int, kSelMax> front;
  lab::Arr1<int, kSelMax> end;
  lab::Arr1<int, kSelMax> schednr;
  int count = 0;
  int maxfront = 0;  // largest front type (pair-list builder only)
  int maxend = 0;    // largest end type (pair-list builder only)
};

// Bit masks of the front and of the end types 1..lim met in a sample (bit t
// for type t); lim is at most kCodeDim.
inline void sampletypes(const selection& smp, int lim, uint32_t& fmask, uint32_t& emask) {
  fmask = emask = 0;
  for (int i = 1; i <= smp.count; ++i) {
    int f = smp.front[i], e = smp.end[i];
    if (f >= 1 && f <= lim) fmask |= 1u << f;
    if (e >= 1 && e <= lim) emask |= 1u << e;
  }
}

// A set of up to 20 samples with its code matrix.
struct schedule {
  int nsample = 20;
  lab::Arr1<selection, kSamples> sample;
  lab::Mat1<int, kCodeDim, kCodeDim> code;  // code(f, e): bit s-1 = peak in sample s
  int maxfront = 0;
  int maxend = 0;
  int maxcode = 0;
  int placed = 0;    // pairs placed by the constructive builder
};

// Occurrence matrix `uniqs` (21 by 21 in the search, 50 by 50 in commands).
using occmat = lab::IMat;
// Allowed duplicates per (front type, end type).
using dupesmat = lab::Mat1<int, 21, 21>;

// Optional clash lists of the allowed-duplicates test: the later cell of a
// clash at position j, the earlier cell at position kClashList + 1 - j.
struct clashlists {
  lab::Arr1<int, kClashList> front, end, code;
};
// Optional clash lists of the unique-pair count (clashing unique pairs 1..b).
struct uniqlists {
  lab::Arr1<int, kUniqList> front, end, code;
};

// --- records -------------------------------------------------------------
void initselection(selection& sel);
void initschedule(schedule& sch);
// initschedule for a schedule whose slots after each sample's count already
// hold 0 (one that only ever had entries appended since its initschedule):
// clears entries 1..count only.
void resetschedule(schedule& sch);
// Working copies: only entries 1..count of each selection are copied (the
// unused tail of the target is left as it was); all other fields are copied.
void copyselection(const selection& src, selection& dst);
void copyschedule(const schedule& src, schedule& dst);

// --- pair list -----------------------------------------------------------
// Builds the pair list and the occurrence matrix from the current molecule.
// Returns false (with an error message naming the limit) when the pair list
// would exceed kSelMax entries; the list then holds the first kSelMax pairs.
bool annotatepairs(selection& pairs, occmat& uniqs, std::string& asbanlist, int multipair, bool print);
bool initdata(selection& pairs, occmat& uniqs, std::string& asbanlist, int multipair);
void init_base_selection_0_1(selection& sel);

// --- codes and tests -----------------------------------------------------
void fillschednrs(schedule& sch, const occmat& uniqs);
void expandselection(const selection& sel, const occmat& uniqs, int& peaks, int* combinations = nullptr);
void checkschedule(schedule& sch, int& clashes, const dupesmat& allowed, const occmat& uniqs,
                   clashlists* lists = nullptr);
int countschednrs(const schedule& sch);
bool findpair(int front, int end, const selection& sel);
bool checkuniqes(const selection& sel, const occmat& uniqs, int front, int end);
void findpar(int front, int end, lab::Arr1<int, 10>& positions, int& found);
void addtoschedule(schedule& sch, int front, int end, int code);
// Number of samples the sequence uses: the highest sample bit among the codes
// of its neighbouring type pairs; type(i) is the type of residue i, 1..nr.
template <class Type>
int usedsamples(const schedule& sch, int nr, Type type) {
  unsigned bits = 0;
  for (int i = 1; i <= nr - 1; ++i) {
    int f = type(i), e = type(i + 1);
    if (f >= 1 && f <= kCodeDim && e >= 1 && e <= kCodeDim && sch.code(f, e) > 0)
      bits |= (unsigned)sch.code(f, e);
  }
  bits &= (1u << kSamples) - 1;
  return bits ? 32 - std::countl_zero(bits) : 0;
}
// Appends the entry (f, e) with code c to sample s (a full sample takes no
// more) and raises the schedule's largest front, end and code.
inline void appendentry(schedule& sch, int s, int f, int e, int c) {
  selection& smp = sch.sample[s];
  if (smp.count < kSelMax) {
    ++smp.count;
    smp.front[smp.count] = f;
    smp.end[smp.count] = e;
    smp.schednr[smp.count] = c;
  }
  sch.maxfront = std::max({sch.maxfront, f, smp.maxfront});
  sch.maxend = std::max({sch.maxend, e, smp.maxend});
  if (c > sch.maxcode) sch.maxcode = c;
}
void deletefromschedule(schedule& sch, int front, int end, int code, bool report = false);
int texttobinary(const std::string& pattern, char marker);
std::string binarytotext(int code);
int fingerprintschedule(const schedule& sch);

// --- stored labellings and the labelling file ----------------------------
// Returns the number of entries that found a full sample (reported with a
// warning); 0 when every entry was placed.
int import_pairs(int rank, schedule& sch);
// Empties the schedule and places n entries as import_pairs does, entry i
// being entry(i, front, end, code); returns the number of entries that found
// a full sample (no message).
template <class Entry>
int placeentries(schedule& sch, int n, Entry entry) {
  initschedule(sch);
  int missed = 0;
  for (int i = 1; i <= n; ++i) {
    int f, e, c;
    entry(i, f, e, c);
    bool full = false;
    for (int s = 1; s <= kSamples; ++s)
      full = full || ((((unsigned)c >> (s - 1)) & 1u) && sch.sample[s].count >= kSelMax);
    if (full) ++missed;
    addtoschedule(sch, f, e, c);
  }
  return missed;
}
void export_pairs(schedule& sch, const occmat& uniqs, int rank);
// Writes labelling rank (all ten when rank < 1) with write_labelfile.
// Returns false after an error message when the file cannot be written.
bool write_labeling_to_disk(const std::string& filename, int rank);

// --- scoring -------------------------------------------------------------
double scoreschedule(schedule& sch, double scoreweight, double priceweight, double fillweight,
                     const occmat& uniqs, std::optional<int> nsample = std::nullopt);
int chkuniqsdup(schedule& sch, const occmat& uniqs, uniqlists* lists = nullptr, int* nclash = nullptr);
int getsamplescore(const selection& sel);
// Sample amino acids: C front types, N end types, B the types in both.
struct typeset { int n = 0; int t[kSelMax + 1]; };
void getsampleacids(const selection& sel, typeset& c, typeset& n, typeset& b);
void getlabeling(const selection& sel, lab::Vec1<char>& covered);
double getpairscore(int front, int end, const lab::Vec1<char>& covered);
double getasscore(int i, const lab::Vec1<char>& covered);
void convertselectiontomatrix(const selection& sel, lab::Mat1<int, kCodeDim, kCodeDim>& m);
double getclassscore(const schedule& sch);
int hamm_dist(int a, int b);

// --- displays ------------------------------------------------------------
void outputschedule(const schedule& sch, const occmat& uniqs);
void outputpairs(schedule& sch, const occmat& uniqs);
void outputsequence_with_label(schedule& sch, const occmat& uniqs);
bool showuniquepairs();
void countaminoacids();
// Peak statistics of one labelling from its code matrix: the largest peak
// count of a sample, the sum of the counts, the highest sample with a peak.
void compute_sample_stats(const schedule& sch, int& maximum, int& total, int& needed);
// Sequence display of the first n schedules side by side (codes recomputed).
void outputsequence_with_label_multiple(schedule* sch, const occmat& uniqs, int n);
// Preparation recipe of a schedule: labelled types and prices per sample.
void outputrecipe(const schedule& sch);

// --- boolean formula: writes the formula and ends the program ------------
[[noreturn]] void output_sat(const occmat& uniqs);

}  // namespace uniquepairs
