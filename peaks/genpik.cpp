// The expected-peak command (make, delete, inquire) with its ".expeaks" and
// ".expeaks.vtr" files, and expected peaks as a peak list (peaks expected).
#include <string>

#include "files/textio.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"
#include "mervol/outfile.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"
#include "peaks/expeaks.h"

namespace {

using textutil::rtrim;

// Working tuple and path table of the enumeration, kept between calls.
ipr tuple;
// makexp empties it on entry, so it holds only the tuples of the spectrum type enumerated last.
iprtable table;

bool same(const std::string& a, const std::string& b) { return rtrim(a) == rtrim(b); }

// A tuple counts only if each of its atoms exists and is selected. The test for an atom below 1
// comes first because asel is indexed by it.
bool allsel(const ipr& r, int dim) {
  for (int k = 0; k < dim; ++k)
    if (r.iat[size_t(k)] < 1 || !telvadata.asel(r.iat[size_t(k)])) return false;
  return true;
}

// Residue name and number of the atom's residue, as both files write them;
// a number wider than its four columns is written whole.
std::string resid(int a) {
  const Telvadata& d = telvadata;
  return rtrim(d.rnam(d.iar(a))) + textio::fmtiw(d.ir(d.iar(a)), 4);
}

bool openout(OutFile& out, const std::string& file) {
  chknam(file);
  if (out.open(file, false)) return true;
  errmsg("Output file " + strq(file) + " cannot be opened.");
  return false;
}

// Puts the written file in place; a failed write leaves the old file.
bool closeout(OutFile& out, const std::string& file) {
  if (out.commit()) return true;
  errmsg("Output file " + strq(file) + " cannot be written.");
  return false;
}

void make(const std::string& name, int ispec, bool append) {
  Spectradata& s = spectradata;
  const int dim = s.spec(ispec).ndim;
  makexp(ispec, tuple, table);
  // Counted ahead of the main loop to reserve the space once; the same number is reported and
  // added to nexp.
  int k = 0;
  for (const ipr& r : table.rec)
    if (allsel(r, dim)) ++k;
  // Without append the expected peaks of all spectra are dropped, not just those of this name.
  const int old = append ? s.nexp : 0;
  s.expik.resize(size_t(old));
  // Sets are appended in ascending order and a deletion keeps that order, so the last record has
  // the highest number. If it belongs to set 3, the new peaks form set 4.
  const int set = old > 0 ? s.expik[size_t(old) - 1].iset + 1 : 1;
  s.expik.reserve(size_t(old + k));
  for (const ipr& r : table.rec) {
    if (!allsel(r, dim)) continue;
    expeak e;
    // Names longer than 20 characters were already turned down by findspec, so the stored name
    // still equals the one given to later inquire and delete calls.
    e.name = name.substr(0, 20);
    e.iset = set;
    // The end of the path becomes dimension 1 and the other atoms move up by one: a tuple (a, b,
    // c, d) is stored as (d, a, b, c). createxp uses the same order.
    e.iat[0] = r.iat[size_t(dim) - 1];
    e.iat[1] = r.iat[0];
    if (dim >= 3) e.iat[2] = r.iat[1];
    if (dim == 4) e.iat[3] = r.iat[2];
    e.ndim = dim;
    e.ptrans = r.p;
    e.pprod = 1.0;
    // Probability that all atoms of the tuple are observed. The files print its product with
    // ptrans as p(exist).
    for (int q = 0; q < dim; ++q) e.pprod *= s.pobs(r.iat[size_t(q)]);
    e.imp = 1.0;
    e.nreq = 0;
    s.expik.push_back(e);
  }
  putlin(2, plural(k, "expected peak") + " generated for spectrum " + strq(name) + ".");
  // Must be set before expikf is called, which runs up to nexp and would otherwise miss the new
  // peaks.
  s.nexp = old + k;
  expikf(name + ".expeaks", set);
  expikfvtr(name, name + ".expeaks.vtr", set);
}

}  // namespace

void genpik(Words& par, int& count, int) {
  params(par, count, "name=* action=inquire|delete|make=make append");
  if (haverr()) return;
  const std::string name = rtrim(getpar("name")).substr(0, 200);
  if (haverr()) return;
  const std::string action = rtrim(getpar("action"));
  if (haverr()) return;
  const int ispec = findspec(name);
  if (ispec == 0) {
    errmsg("Unknown spectrum type " + strq(name) + ".");
    return;
  }
  // Only making enumerates paths, so inquire and delete also work for a type that specok would
  // reject.
  const bool making = action != "inquire" && action != "delete";
  if (making && !specok(ispec)) return;
  Spectradata& s = spectradata;
  putlin(4, "Total number of expected peaks: " + intp(s.nexp) + ".");
  if (action == "inquire") {
    int n = 0;
    for (const expeak& e : s.expik)
      if (same(e.name, name)) ++n;
    putlin(2, plural(n, " expected peak") + " for spectrum " + strq(name) + ".");
  } else if (action == "delete") {
    // The survivors are copied in their old order, which keeps the set numbers ascending for make.
    std::vector<expeak> keep;
    for (const expeak& e : s.expik)
      if (!same(e.name, name)) keep.push_back(e);
    // Taken before the move, which leaves keep without its records.
    const int gone = s.nexp - int(keep.size());
    s.expik = std::move(keep);
    s.nexp = int(s.expik.size());
    putlin(2, plural(gone, "expected peak") + " for spectrum " + strq(name) + " deleted.");
  } else {
    make(name, ispec, option("append"));
  }
}

void expikf(const std::string& file, int set) {
  const Telvadata& d = telvadata;
  const Spectradata& s = spectradata;
  OutFile out;
  if (!openout(out, file)) return;
  int n = 0;
  // i is the position in the whole list, so the rows of a later set do not start at 1: after a
  // first set of 10 peaks, the second begins with 11.
  for (int i = 1; i <= s.nexp; ++i) {
    const expeak& e = s.expik[size_t(i) - 1];
    if (e.iset != set) continue;
    std::string line = textio::fmtiw(i, 5);
    for (int k = 0; k < e.ndim; ++k) {
      const int a = e.iat[k];
      if (a <= 0) continue;
      line = rtrim(line) + " " + rtrim(d.anam(a)) + resid(a);
    }
    line = rtrim(line) + "p(exist)=" + textio::fmtf(e.ptrans * e.pprod, 6, 4);
    out.stream() << rtrim(line) << '\n';
    ++n;
  }
  // The count is reported only once the file is in place.
  if (!closeout(out, file)) return;
  putlin(2, plural(n, "expected peak") + " written to file " + strq(file) + ".");
}

void expikfvtr(const std::string& spectrum, const std::string& file, int set) {
  const Telvadata& d = telvadata;
  const Spectradata& s = spectradata;
  OutFile out;
  if (!openout(out, file)) return;
  for (const expeak& e : s.expik) {
    if (e.iset != set) continue;
    std::string line = rtrim(spectrum) + ":";
    for (int k = 0; k < e.ndim; ++k) {
      const int a = e.iat[k];
      if (a <= 0) continue;
      line = rtrim(line) + rtrim(d.anam(a)) + "(" + resid(a) + ")";
    }
    // Same probability as in expikf, but with two decimals instead of four.
    line = rtrim(line) + "p(exist)=" + textio::fmtf(e.ptrans * e.pprod, 6, 2) + " imp=" +
           textio::fmtf(e.imp, 6, 3) + " nrEq=" + textio::fmtiw(e.nreq, 4);
    out.stream() << rtrim(line) << '\n';
  }
  closeout(out, file);
}

int createxp(const std::string& name, bool append, bool useprot) {
  Telvadata& d = telvadata;
  const int ispec = findspec(name);
  if (ispec == 0) {
    errmsg("Unknown spectrum type " + strq(name) + ".");
    return d.npeaks;
  }
  if (!specok(ispec)) return d.npeaks;
  const int dim = spectradata.spec(ispec).ndim;
  makexp(ispec, tuple, table);
  // Reached only after the type has been found and accepted, so a wrong name leaves the existing
  // peaks and lists untouched.
  if (!append) d.npeaks = 0, d.nvpeaks = 0, d.npkl = 0;
  ++d.npkl;
  alopkl();
  const int l = d.npkl, c = d.npeaks;
  // Position of an atom: its shift from list 1 with useprot, otherwise the first cstat entry.
  auto pos = [&](int x) { return useprot ? d.shift(x, 1) : d.cstat(1, x); };
  int m = c;
  for (const ipr& r : table.rec) {
    if (!allsel(r, dim)) continue;
    ++m;
    alopik(m, 5000);
    inipik(m);
    const int rd = r.iat[size_t(dim) - 1], r1 = r.iat[0];
    // Peak numbers restart at 1 in the new list: with 40 peaks held, the first new one is stored
    // at 41 and numbered 1.
    d.npk(m) = m - c, d.ipkl(m) = l, d.ipa(1, m) = rd, d.ipa(2, m) = r1, d.vol(m) = r.p;
    // All four are preset so that dimensions beyond dim hold kNoShift.
    for (int k = 1; k <= 4; ++k) d.ppm(k, m) = kNoShift;
    d.ppm(1, m) = pos(rd), d.ppm(2, m) = pos(r1);
    if (dim >= 3) d.ppm(3, m) = pos(r.iat[1]);
    if (dim == 4) d.ppm(4, m) = pos(r.iat[2]);
    if (useprot) plain::line("using shifts");
    // ipel belongs to the list, not the peak; each peak writes it again and the last one's
    // elements remain.
    d.ipel(1, l) = d.iael(rd), d.ipel(2, l) = d.iael(r1);
    if (dim >= 3) d.ipel(3, l) = d.iael(r.iat[1]);
    if (dim == 4) d.ipel(4, l) = d.iael(r.iat[2]);
    if (spectradata.verbose) {
      if (!useprot)
        putlin(2, "Using STAT: " + realf(d.cstat(1, rd), 8, 3) + " Shift " + realf(d.shift(rd, 1), 8, 3) +
                      " Atomtyp  " + intp(d.iatyp(rd)));
      putlin(2, "Shifts " + realp(d.ppm(1, m), 3) + " " + realp(d.ppm(2, m), 3) + " in Peaks:" + intp(m));
    }
  }
  // Dimensions beyond d keep the identity order.
  for (int k = 1; k <= 4; ++k) d.iperm(k, l) = k;
  d.pklnam(l) = name.substr(0, 200);
  d.specnam(l) = name.substr(0, 40);
  d.ndim(l) = dim;
  putlin(2, intp(m - c) + " expected peaks created.");
  // The new peaks count only from here; until then m runs ahead of npeaks.
  d.npeaks = m;
  return d.npeaks;
}
