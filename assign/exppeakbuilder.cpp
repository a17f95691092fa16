// Expected peaks of the problem from the data model's expected-peak table:
// one expected peak per row, its coherences, the spectrum ranges and the
// group capacities.
#include "assign/exppeakbuilder.h"

#include <algorithm>

#include "assign/control.h"
#include "assign/freeline.h"
#include "files/textio.h"
#include "model/telvadata.h"

namespace exppeakbuilder_class {

namespace {

// Closes the run of c peaks of spectrum q that ends at peak last.
void close_spectrum(allexppeaks& set, int q, int c, int last) {
  freeline::Line().i(c).s(" expected Peaks for list ").i(q).put();
  // The run's length bounds any group in it, since equivalent peaks share a spectrum. With c = 3
  // and last = 10, peaks 8 to 10 get a capacity of 3.
  for (int k = last - c + 1; k <= last; ++k) exppeak_class::init_equivs(set.peaks(k), c);
}

// Turns the atom number of row k in dimension d into that atom's coherence number. The range is
// checked before the atom table is indexed, and a cohId of 0 means the atom has none.
int row_coherence(const allatoms& atoms, const expeak& row, int k, int d) {
  const int a = row.iat[d - 1];
  if (a < 1 || a > atoms.atoms.extent())
    error_class::print_err("Expected peak " + std::to_string(k) + " names atom " + std::to_string(a) +
                           ", which does not exist");
  const atom& at = atoms.atoms(a);
  if (at.cohId == 0)
    error_class::print_err("Expected peak " + std::to_string(k) + " names atom " + textio::rtrim(at.name) + " " +
                           std::to_string(at.resNr) + ", which has no coherence");
  return at.cohId;
}

std::string element(int e) {
  switch (e) {
    case 1: return "H";
    case 6: return "C";
    case 7: return "N";
    case 15: return "P";
    default: return "element " + std::to_string(e);
  }
}

std::string expected_name(int k) {
  return '"' + textio::rtrim(spectradata.expik[size_t(k) - 1].name) + '"';
}

std::string list_name(int s) { return '"' + textio::rtrim(telvadata.pklnam(s)) + '"'; }

}  // namespace

// Has to run after build_peaks, which fills in the coherences read here.
void check_spectra(const allexppeaks& set, const allcohs& cohs, const allspectra& spectra) {
  for (int k = 1; k <= set.nrpeaks; ++k) {
    const exppeak& p = set.peaks(k);
    const spec& sp = spectra.specs(p.spec);
    const std::string both = "expected spectrum " + std::to_string(p.spec) + " " + expected_name(k) +
                             " and peak list " + std::to_string(p.spec) + " " + list_name(p.spec);
    // The dimension counts are compared first, so that the loop below stays within the spectrum's
    // atomTypes.
    if (p.ndim != sp.ndim)
      error_class::print_err("Dimensions differ between " + both + ": " + std::to_string(p.ndim) + " and " +
                             std::to_string(sp.ndim));
    for (int d = 1; d <= p.ndim; ++d) {
      const int e = cohs.cohs(p.cohs(d)).elemNr;
      if (e != sp.atomTypes(d))
        error_class::print_err("Nucleus of dimension " + std::to_string(d) + " differs between " + both + ": " +
                               element(e) + " and " + element(sp.atomTypes(d)));
    }
  }
}

// Works in one pass: q is the spectrum of the previous row, 0 before the first, and c counts the
// rows of its run so far. A change of spectrum closes the run before it, and the last row closes
// its own.
void build_peaks(allexppeaks& set, allatoms& atoms, allcohs& cohs, int nspec) {
  const Spectradata& sd = spectradata;
  const int n = sd.nexp;
  if (n == 0) error_class::print_err("No expected peaks");
  const int m = nspec;
  freeline::Line().i(m).s(" Spektren").put();
  allexppeaks_class::init_allexppeaks(set, n, m);
  freeline::Line().s("number of exp Peaks ").i(static_cast<long long>(sd.expik.capacity())).put();
  for (int c = 1; c <= cohs.nCohs; ++c) coh_class::init_measfspec(cohs.cohs(c), m);
  int c = 0, q = 0;
  for (int k = 1; k <= n; ++k) {
    const expeak& row = sd.expik[size_t(k) - 1];
    const int s = row.iset;
    if (s < 1 || s > m)
      error_class::print_err("Expected peak " + std::to_string(k) + " has spectrum " + std::to_string(s) +
                             ", not one of the lists 1 to " + std::to_string(m));
    // The peaks of a spectrum must form one unbroken range, as specpos stores only where each
    // range ends.
    if (s < q)
      error_class::print_err("Expected peak " + std::to_string(k) + " has spectrum " + std::to_string(s) +
                             " after peaks of spectrum " + std::to_string(q));
    if (q != 0 && q != s) {
      // If spectrum 1 ends at peak 5 and row 6 has spectrum 3, the ends of spectra 1 and 2 both
      // become 5, so spectrum 2 gets the empty range 6 to 5.
      close_spectrum(set, q, c, k - 1);
      // A spectrum without rows carries the previous last number.
      for (int t = q; t < s; ++t) allexppeaks_class::set_specpos(set, t, k - 1);
      c = 0;
    } else if (q == 0) {
      // Spectra before the first one with rows end at 0, which gives them the empty range 1 to 0.
      for (int t = 1; t < s; ++t) allexppeaks_class::set_specpos(set, t, 0);
    }
    c += 1;
    q = s;
    exppeak& p = set.peaks(k);
    exppeak_class::init_exppeak(p, k, s, row.ptrans, row.ndim);
    // No later row would close this run. Spectra after s have no rows and also end at n, which
    // leaves them empty.
    if (k == n) {
      close_spectrum(set, s, c, k);
      for (int t = s; t <= m; ++t) allexppeaks_class::set_specpos(set, t, n);
    }
    for (int d = 1; d <= row.ndim; ++d) {
      const int ch = row_coherence(atoms, row, k, d);
      bool earlier = false;
      // A coherence found in several dimensions is registered with the peak once, for the lowest
      // of them: coherences 4 and 4 give a single entry, for dimension 1.
      for (int e = 1; e < d; ++e) earlier = earlier || p.cohs(e) == ch;
      exppeak_class::add_cohtopeak(p, ch, d);
      if (!earlier) coh_class::add_exppeak(cohs.cohs(ch), k, s, d);
    }
  }
  freeline::Line().s("Coh in all: ").i(cohs.nCohs).put();
  reslib r;
  reslib_class::init_reslib(r);
  for (int k = 1; k <= cohs.nCohs; ++k) {
    coh_class::print_name(cohs.cohs(k), r);
    freeline::line("");
  }
}

void print_spec(const expeak& row) {
  freeline::Line().s("Read peaks for: ").s(textio::fmta(row.name, 20)).i(row.iset).put();
  for (int d = 1; d <= row.ndim; ++d) freeline::Line().s("element: ").i(row.iat[d - 1]).put();
}

}  // namespace exppeakbuilder_class
