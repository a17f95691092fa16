// Labelling commands without a table slot: genetic-algorithm runs (pairlabelschedule,
// paramsearchga), the atoms of one sample (selectsample), the peaks (showmethepeaks).
#include "labelling/unslotted.h"

#include "labelling/labcmds.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "model/quantities.h"

namespace {

// Library atom types labelled with 13C in a front residue and with 15N in an
// end residue.
bool carbonside(int t) { return t == 2 || t == 3 || t == 7 || t == 8; }
// Types 2 and 3 are also in carbonside, so such an atom is marked whether its residue is the front
// or the end of a pair. Types 7 and 8 count only in a front residue, type 11 only in an end
// residue.
bool nitrogenside(int t) { return t == 2 || t == 3 || t == 11; }

}  // namespace

// Reads the run settings, checks them and hands them to employga; the two timethis calls bracket
// the run. The option named cutoff is what employga receives as its mask.
void pairlabelschedule(Words& par, int& count, int /*len*/) {
  uniquepairs::timethis();
  params(par, count,
         "seedvar=@i=0 cutoff=@i=524287 popsize=" + quantity::optionint(quantity::kSteps) +
             "=10 evotime=@i=2000 elitefactor=@r=5.0 "
         "mutrate=@r=0.10 ");
  int seed = iparam("seedvar");
  int mask = iparam("cutoff");
  int popsize = iparam("popsize");
  int evotime = iparam("evotime");
  double elite = rparam("elitefactor");
  double mutation = rparam("mutrate");
  // After an option fault the values are undefined; the two children of a
  // generation need two members.
  if (haverr()) return;
  if (popsize < 2) {
    errmsg("The population needs at least 2 members, not " + intp(popsize) + ".");
    return;
  }
  // Seed 0 asks for a seed taken from the time. The line printed next therefore shows the seed
  // really used, not the 0 that was typed.
  if (seed == 0) seed_init_time(seed);
  plain::Line().s("Seed:").i(seed).put();
  uniquepairs::employga(seed, mask, popsize, evotime, elite, mutation);
  uniquepairs::timethis();
}

// Takes no options: the grid is the default GaGrid. The seed is passed as a function, not a value,
// so that paramsearch can draw a new one for each grid point.
void paramsearchga(Words&, int&, int) {
  uniquepairs::paramsearch(uniquepairs::GaGrid{}, [] {
    int seed;
    seed_init_time(seed);
    return seed;
  });
}

// With helpme the handler only prints its text and returns, leaving the atom selection as it was.
void selectsample(Words& par, int& count, int /*len*/) {
  params(par, count, "samplenr=@i=1 pos=@i=1 helpme");
  if (option("helpme")) {
    putlin(2, "samplenr designates the sample to be selected");
    putlin(2, "pos      is the rank of the sample to select");
    putlin(2, "helpme displays this message ");
    return;
  }
  int rank = iparam("pos");
  int sample = iparam("samplenr");
  if (haverr()) return;  // the values are undefined after an option fault
  uniquepairs::select_sample_from_memory(sample, rank);
}

void showmethepeaks(Words&, int&, int) {
  const Telvadata& d = telvadata;
  plain::Line().s("cur").s("npk").s("ipkl").s("ipa 1").s("ipa 2").s("ppm 1").s("ppm 2").s("ppm 3").put();
  for (int p = 1; p <= d.npeaks; ++p)
    putlin(2, "Peak " + intp(p) + " Atom Dim1: " + intp(d.ipa(1, p)) + " Atom Dim2 " +
                  intp(d.ipa(2, p)) + " ppm1 " + realf(d.ppm(1, p), 5, 5) + " ppm2 " +
                  realf(d.ppm(2, p), 5, 5) + " ppm3 " + realf(d.ppm(3, p), 5, 5));
}

// Scans the atoms of the molecule and stops at the first hit. The residue argument is a residue
// number as held in iar, not a library type.
bool istypeselected(int atomtype, int residue) {
  const Telvadata& d = telvadata;
  for (int a = 1; a <= d.na; ++a)
    if (d.iar(a) == residue && d.iatyp(a) == atomtype && d.asel(a)) return true;
  return false;
}

namespace uniquepairs {

// Replaces the atom selection by the atoms labelled in one sample of the stored labelling of the
// given rank. Both arguments are checked before the old selection is cleared, so a refused call
// leaves it intact.
bool select_sample_from_memory(int sample, int rank) {
  plain::Line().s(" labeling Sample nr").i(sample).s(" rank Nr.").i(rank).put();
  // The rank indexes ilabelsize and the pair arrays below, so it must be in range before they are
  // read.
  if (rank < 1 || rank > kLabCount) {
    errmsg("Illegal labelling number " + intp(rank) + ".@/Give a number from 1 to " + intp(kLabCount) + ".");
    return false;
  }
  if (!lab_utils::samplenumber(sample)) return false;
  Telvadata& d = telvadata;
  for (int a = 1; a <= d.na; ++a) d.asel(a) = false;
  const LabLabeldata& l = lab_labeldata;
  // Sample s is bit s - 1 of a schedule code: sample 3 gives 4, and a pair with code 5 (binary
  // 101) is labelled in samples 1 and 3.
  unsigned bit = 1u << (sample - 1);
  for (int j = 1; j <= l.ilabelsize[rank]; ++j) {
    if (!((unsigned)l.ischedulenr(j, rank) & bit)) continue;
    int front = l.ias_front(j, rank), end = l.ias_end(j, rank);
    // Pairs name library types, so atoms match in every residue of that type, not just where front
    // and end are neighbours in the sequence. Atoms are only switched on here, so the pairs of the
    // sample add up.
    for (int a = 1; a <= d.na; ++a) {
      int type = d.irlib(d.iar(a)), t = d.iatyp(a);
      if ((type == front && carbonside(t)) || (type == end && nitrogenside(t))) d.asel(a) = true;
    }
  }
  return true;
}

// Lists the points with the population size varying slowest and the mutation rate fastest. A step
// of 0 or less gives an empty list instead of an endless loop. The rate is divided in single
// precision and then widened, so k = 1 gives the float nearest to 0.1, not the double.
std::vector<GaPoint> gridpoints(const GaGrid& g) {
  std::vector<GaPoint> points;
  for (int pop = g.popfirst; g.popstep > 0 && pop <= g.poplast; pop += g.popstep)
    for (int evo = g.evofirst; g.evostep > 0 && evo <= g.evolast; evo += g.evostep)
      for (int k = 1; k <= g.rates; ++k)
        points.push_back({pop, evo, (double)((float)k / 10.0f)});
  return points;
}

void paramsearch(const GaGrid& grid, const std::function<int()>& seed) {
  // Every point runs on the same pair list: one refusal holds for all.
  for (const GaPoint& p : gridpoints(grid))
    if (!employga(seed(), grid.mask, p.popsize, p.evotime, grid.elite, p.mutation)) return;
}

}  // namespace uniquepairs
