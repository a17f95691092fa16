// The spectrum builder: runs of peaks to spectra, the parameter file, sort
// orders, range trees and degenerate-peak counts.
#include "assign/specbuilder.h"

#include <string>
#include <vector>

#include "assign/control.h"
#include "assign/freeline.h"
#include "assign/specparam.h"
#include "files/textio.h"
#include "model/telvadata.h"

namespace specbuilder_class {

namespace {

constexpr int kNameLen = 20;
constexpr int kExtLen = 6;  // ".peaks", the extension of the read action

struct Run {
  int first = 0, list = 0, count = 0;
};

// Runs of consecutive peaks with one list number.
std::vector<Run> find_runs(const Telvadata& t) {
  std::vector<Run> runs;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (runs.empty() || t.ipkl(i) != runs.back().list) {
      if (!runs.empty()) runs.back().count = i - runs.back().first;
      runs.push_back({i, t.ipkl(i), 0});
    }
  }
  if (!runs.empty()) runs.back().count = t.npeaks - runs.back().first + 1;
  return runs;
}

std::string list_name(const Telvadata& t, int k) { return '"' + textio::rtrim(t.pklnam(k)) + '"'; }

// Spectrum k is built from run k, so run k must be the peaks of list k:
// a list without peaks, or peaks not stored list by list, end the run.
void check_runs(const Telvadata& t, const std::vector<Run>& runs) {
  for (int k = 1; k <= t.npkl; ++k) {
    if (k > int(runs.size()) || runs[size_t(k - 1)].list > k)
      error_class::print_err("No peaks in list " + list_name(t, k));
    if (runs[size_t(k - 1)].list != k)
      error_class::print_err("Peaks of list " + list_name(t, k) + " not stored together");
  }
  if (int(runs.size()) > t.npkl) error_class::print_err("Peaks of unknown list " + std::to_string(runs.back().list));
}

// Every dimension must observe H, C, N or P: the nucleus index of the other
// elements has no entry in the tables of the score.
void check_elements(const Telvadata& t) {
  for (int k = 1; k <= t.npkl; ++k) {
    for (int d = 1; d <= t.ndim(k); ++d) {
      const int e = t.ipel(d, k);
      if (e != 1 && e != 6 && e != 7 && e != 15)
        error_class::print_err("Element " + std::to_string(e) + " in dimension " + std::to_string(d) +
                               " of peak list " + list_name(t, k) + " is not H, C, N or P");
    }
  }
}

std::string spectrum_name(const std::string& pklnam) {
  const std::string n = textio::rtrim(pklnam);
  if (int(n.size()) <= kExtLen) return std::string();
  return textio::cut(n.substr(0, n.size() - kExtLen), kNameLen);
}

}  // namespace

void build_spectra(allspectra& all) {
  const Telvadata& t = telvadata;
  if (t.npkl == 0) error_class::print_err("No peak list");
  freeline::Line().s("Peak lists: ").i(t.npkl).put();
  if (t.npeaks == 0) error_class::print_err("No peaks in list");
  freeline::Line().s("Number of peaks: ").i(t.npeaks).put();
  const std::vector<Run> runs = find_runs(t);
  check_runs(t, runs);
  check_elements(t);

  allspectra_class::init_allspectra(all, t.npkl);
  freeline::Line lists, counts;
  lists.s("Lists: ");
  counts.s("Number of peaks: ");
  for (const Run& r : runs) lists.i(r.list), counts.i(r.count);
  lists.put();
  counts.put();

  std::vector<std::string> names(size_t(t.npkl));
  for (int k = 1; k <= t.npkl; ++k) {
    const Run& r = runs[size_t(k - 1)];
    freeline::Line perm;
    perm.s("permutation ");
    for (int d = 1; d <= 4; ++d) perm.i(t.iperm(d, k));
    perm.put();
    names[size_t(k - 1)] = textio::fmta(spectrum_name(t.pklnam(k)), kNameLen);
    freeline::Line el;
    el.s("ipel");
    for (int d = 1; d <= 4; ++d) el.i(t.ipel(d, k));
    el.put();
    spec& s = all.specs(k);
    spec_class::init_spec(s, t.ipkl(r.first), names[size_t(k - 1)], &t.ipel(1, k), t.ndim(k), &t.iperm(1, k),
                          r.count);
    for (int i = r.first; i < r.first + r.count; ++i) spec_class::add_specpeak(s, &t.ppm(1, i));
  }

  std::vector<varreader> vars(size_t(t.npkl));
  varreader_class::read_file(vars, names);
  for (int k = 1; k <= t.npkl; ++k) {
    spec& s = all.specs(k);
    spec_class::sort_peaks(s);
    spec_class::build_rangetree(s);
    spec_class::set_uservars(s, vars[size_t(k - 1)]);
    spec_class::print_spec(s);
    spec_class::set_numdegpeaks(s);
  }
  allspectra_class::set_peaknr(all, t.npeaks);
}

}  // namespace specbuilder_class
