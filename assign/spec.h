// Measured spectra of the assignment problem (spec_class, allspectra_class):
// the spectrum record with its peaks, sort orders, range tree, accuracies and
// per-peak assignment state; the set of all spectra; the index sort, the
// window searches, degenerate-peak counts and selection probabilities.
#pragma once
#include <cstdint>
#include <string>

#include "assign/peaklist.h"
#include "assign/rangetree.h"
#include "assign/values.h"
#include "model/array.h"

struct varreader;

struct spec {
  int id = 0;            // number of the peak list the spectrum came from
  std::string name;      // 20 characters, blank-padded
  DArr<int> atomTypes;   // element observed per dimension (1, 6, 7, 15)
  DArr<int> nucIdx;      // 1 H, 2 C, 3 N, 4 P per dimension; 0 for another element
  int ndim = 0;
  int npeaks = 0;
  int expPeakNr = 0;     // number of expected peaks of the spectrum
  int pExistSum = 0;     // sum of their existence probabilities, truncated
  double peakRatio = 0.0;
  DArr<int> perm;        // dimension permutation of the source peak list
  DArr<double> minMaxFreq;  // (ndim, 2): lowest and highest frequency
  rangetree tree;
  int nextPeak = 0;      // slot of the next added peak
  DArr<int> nCohDim;     // coherences per dimension
  DArr<double> accPick;  // picking accuracy per dimension, ppm
  DArr<double> accSpec;  // spectrum accuracy per dimension, ppm
  double importance = 1.0;
  double bonusPeak = 0.0;
  DArr<double> bonusCoh;      // (ndim, 16)
  DArr<double> penDegen;      // (ndim, 16)
  DArr<double> bonusDegen;    // (ndim)
  DArr<double> bonusDevMean;  // (ndim)
  DArr<double> ppm;      // (ndim, npeaks): frequency of each peak, dimension fastest
  DArr<double> pExist;   // weight of each peak
  DArr<peaklist> linkList;  // expected peaks assigned to each measured peak
  DArr<int> nAss;        // number of expected peaks assigned to each measured peak
  // (npeaks, ndim): sortPos(k, d) is the peak at place k of the ascending
  // order of dimension d. The place is the fast index, so that the order of
  // one dimension is contiguous and can be viewed in place.
  DArr<int> sortPos;
  DArr<int> numDegPeaks;  // peaks within the spectrum accuracy, itself included
  DArr<double> bestAssDim;
};

struct allspectra {
  DArr<spec> specs;
  int nSpecs = 0;
  int peakNr = 0;
  DArr<double> minF;  // (4) lowest frequency per nucleus index
  DArr<double> maxF;  // (4) highest frequency per nucleus index
};

// A stretch of one dimension's sort order, seen in place. Absent (nothing
// below the interval's end) differs from empty (no frequency inside).
struct sortview {
  const int* p = nullptr;
  int n = 0;
  bool associated = false;
  int operator()(int k) const { return p[k - 1]; }
  int size() const { return n; }
};

namespace spec_class {

// Factor tables of the selection probability: single-precision values widened.
extern const double expscore[9];  // indices 0..8
extern const double assdistr[7];  // indices 0..6
// The default accuracies: 0.03 ppm for hydrogen, 0.4 ppm for other nuclei.
extern const double kAccH;
extern const double kAccX;

void init_spec(spec& s, int id, const std::string& name, const int* atomtypes, int ndim, const int* perm,
               int npeaks);
// Stores one peak; freqs[d - 1] is its frequency in dimension d.
void add_specpeak(spec& s, const double* freqs);
void sort_peaks(spec& s);
// Sorts idx(left..right) so that keys(idx(k)) does not decrease; keys(i) is
// keys[i - 1] and idx(k) is idx[k - 1]. Middle pivot, strict comparisons:
// equal keys keep no particular order.
void quicksort2(const double* keys, int* idx, int left, int right);
void get_minmaxfreq(spec& s, DArr<double>& minf, DArr<double>& maxf);
// Values of the parameter file become both accuracies. Only values that were
// read and are positive replace the defaults.
void set_uservars(spec& s, const varreader& vars);
void set_exppeaknr(spec& s, int n);
void print_spec(const spec& s);
void print_scores(const spec& s);
void del_spec(spec& s);

// Builds the spectrum's range tree from its frequencies, between two lines.
void build_rangetree(spec& s);
// Box search: box (ndim, 2) of inclusive bounds. found must be absent; it is
// created with the hits when there are any and stays absent otherwise.
void search_rangetree(const spec& s, const DArr<double>& box, DArr<int>& found);
// The same into a caller's result list: result[0] is the entry of the next
// hit (set to 2 here), hits are result[1 .. result[0] - 2]. Returns the count.
int search_box(const spec& s, const double* lo, const double* hi, std::int32_t* result);
// Point search for a free peak around the expected frequencies (centres,
// 1..ndim), within the limits (ndim, 2); fixed dimensions search their
// limits only. peak is left unchanged when no free peak is found.
void search_pointtree(const spec& s, const DArr<value>& centres, const DArr<double>& limits,
                      const DArr<bool>& fixed, int& peak);

void set_numdegpeaks(spec& s);
// Peaks of dimension d whose frequency passes lo <= f, and f < hi or the
// first of those equal to hi; a view of the dimension's sort order.
void get_peaksinrange(const spec& s, int d, double lo, double hi, sortview& found);
// Selection probability of peak p given the measured frequencies (-1000.0:
// none), the expected values and the tolerances, all 1..ndim.
void calc_selprob(const spec& s, int p, const DArr<double>& measured, const DArr<value>& expected,
                  const DArr<double>& tol, double& prob);

}  // namespace spec_class

namespace allspectra_class {

void init_allspectra(allspectra& a, int n);
void set_peaknr(allspectra& a, int n);
void calc_minmaxf(allspectra& a);
// sums(s): sum of the existence probabilities of spectrum s's expected peaks.
void set_pexistsum(allspectra& a, const DArr<double>& sums);
void del_allspectra(allspectra& a);

}  // namespace allspectra_class
