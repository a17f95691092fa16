// The program's functions in expressions: dispatch by argument count and
// type, the atom/angle name conversion, and the functions over the sequence,
// atoms, coordinates, shifts, torsion angles, restraints, peaks and the
// structure ensemble, with the RMSD and torsion-angle statistics of the
// selected structures, the grid-search results and the orientations.
#include "analysis/sysfun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "analysis/armsd.h"
#include "analysis/sysvars.h"
#include "analysis/tfhooks.h"
#include "mervol/textutil.h"
#include "model/diststat.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/ranges.h"
#include "orientation/oridata.h"

namespace {

constexpr double kDeg = 57.29577951308232;  // degrees per radian
constexpr double kPi = 3.141592653589793;
constexpr int kGridPoints = 180;  // allowed flags per free angle, one each 2 degrees

// The four hooks stay null until the register functions at the end of the file set them. A
// function that needs a null hook goes unclaimed, and sysfun then answers with kTypNone.
SelectFn g_select = nullptr;
TfcalcFn g_tfcalc = nullptr;
TfresFn g_tfres = nullptr;
CalscaleFn g_calscale = nullptr;

// The answer of one function: claimed or not.
enum Res { No = 0, Yes = 1 };

bool among(const std::string& n, std::initializer_list<const char*> names) {
  for (const char* s : names)
    if (n == s) return true;
  return false;
}

// Names whose text first argument is an atom or a torsion-angle name.
bool atomfn(const std::string& n) {
  // For the names here and in anglefn, sysfun turns a text first argument into an index before
  // dispatch, so the handlers below see an integer. `dist` is not listed because both of its
  // arguments may be text; twoargs converts them itself.
  return among(n, {"anam", "anamlib", "anamo", "atom", "atomlong", "coord", "dshift", "element",
                   "heavyatom", "iar", "iatom", "iaunit", "ibond", "matchatom", "nbond", "numpro",
                   "pseudoatom", "shift", "stereopartner"});
}
bool anglefn(const std::string& n) {
  return among(n, {"angle", "anglelong", "dmean", "dnam", "dnamlib", "dstddev", "dval", "iangle",
                   "ida", "idord", "idr", "interval", "intervals", "iprev", "lda", "matchangle"});
}

// Used ahead of element access, since an index may come straight from the expression and a table
// may not be allocated yet.
template <class T>
bool has(const DArr<T>& a, int i) {
  return a.allocated() && i >= a.lbound(1) && i <= a.ubound(1);
}
template <class T>
bool has(const DArr<T>& a, int i, int j) {
  return a.allocated() && i >= a.lbound(1) && i <= a.ubound(1) && j >= a.lbound(2) &&
         j <= a.ubound(2);
}

using textutil::rtrim;

// An integer in a field of w characters, leading blanks removed (asterisks
// when it does not fit).
std::string field(int n, int w) {
  // Nothing is padded; w only limits the length, sign included. With w = 10, 1234567890 is kept
  // while -1234567890 becomes ten asterisks.
  std::string s = std::to_string(n);
  return int(s.size()) > w ? std::string(w, '*') : s;
}

// The setters overwrite an operand that often still holds the first argument, so whatever is
// needed from it must be read before the call. Returning Yes lets a handler answer and claim in
// one return statement.
Res setint(Operand& r, int v) {
  r.type = kTypInt, r.ival = v;
  return Yes;
}
Res setreal(Operand& r, double v) {
  r.type = kTypReal, r.rval = v;
  return Yes;
}
Res settext(Operand& r, const std::string& s) {
  // The cut to the length limit comes first, then trailing blanks go, so ival is the length of
  // what is really stored.
  r.sval = rtrim(s.substr(0, kExprTextLen));
  r.type = kTypText, r.ival = int(r.sval.size());
  return Yes;
}

const Telvadata& T() { return telvadata; }
// These three tests also demand a positive nr, so without a sequence they reject every index,
// whatever na and nd hold.
bool isres(int r) { return T().nr > 0 && r >= 1 && r <= T().nr; }
bool isatom(int a) { return T().nr > 0 && a >= 1 && a <= T().na; }
bool isangle(int i) { return T().nr > 0 && i >= 1 && i <= T().nd; }
std::string resnum(int r) { return field(T().ir(r), 10); }

// Residue index of the text's residue number and the name before the blank.
bool nameres(std::string& text, std::string& name, int& r) {
  size_t dot = text.find('.');
  // This changes the caller's string: "HA.12" becomes "HA 12". Only the first dot is replaced, and
  // a text that begins with a dot or a blank has no name and fails.
  if (dot != std::string::npos) text[dot] = ' ';
  size_t b = text.find(' ');
  if (text.empty() || b == 0) return false;
  name = text.substr(0, b);
  std::string num;
  // Blanks around or inside the number are dropped, so "HA   12" reads as 12. If no number
  // follows, n stays 0 and the residue numbered 0 is looked for.
  if (b != std::string::npos)
    for (char c : text.substr(b + 1, 20))
      if (c != ' ') num += c;
  long n = 0;
  if (!num.empty()) {
    char* end = nullptr;
    n = std::strtol(num.c_str(), &end, 10);
    // A leftover character, as in "12A", rejects the whole text instead of matching residue 12.
    if (*end != '\0' || n < -2147483647L - 1 || n > 2147483647L) return false;
  }
  // With duplicate residue numbers the first residue wins. After a failed search r stands at nr +
  // 1, so it may be used only when the result is true.
  for (r = 1; r <= T().nr; ++r)
    if (T().ir(r) == n) return true;
  return false;
}

// ---- functions without arguments ----

// Residue ranges of the atom selection: "3..10, 15"; no length limit.
std::string selranges() {
  const Telvadata& t = T();
  LArr mark;
  if (t.nr <= 0) return std::string();
  mark.alloc(t.nr);
  // One selected atom is enough to mark its residue. Marks are set by residue index; t.ir is
  // handed to ranges along with them.
  if (t.asel.allocated())
    for (int a = 1; a <= t.na && has(t.asel, a); ++a)
      if (t.asel(a) && has(t.iar, a) && t.iar(a) >= 1 && t.iar(a) <= t.nr) mark(t.iar(a)) = true;
  return ranges(mark, t.ir, t.nr);
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, or the loop would not end.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p)) {
    s.replace(p, from.size(), to);
    p += to.size();
  }
  return s;
}

// Sequence separation of distance restraint i, in residue indices; -1 when
// an atom of it is not in the atom table.
int separation(int i) {
  const Telvadata& t = T();
  int a = t.idcoa(1, i), b = t.idcoa(2, i);
  if (!has(t.iar, a) || !has(t.iar, b)) return -1;
  return std::abs(t.iar(a) - t.iar(b));
}
// One of the two atoms in residue r is enough, so a restraint between residues 3 and 7 counts for
// both.
bool inres(int i, int r) {
  const Telvadata& t = T();
  for (int j = 1; j <= 2; ++j)
    if (has(t.iar, t.idcoa(j, i)) && t.iar(t.idcoa(j, i)) == r) return true;
  return false;
}

Res restraints0(const std::string& n, Operand& r) {
  const Telvadata& t = T();
  if (n == "ndco") return setint(r, t.ndco);
  if (n == "nupl" || n == "nlol") {
    int k = 0;
    // The sign of dco tells the two kinds apart: zero or positive counts for `nupl`, negative for
    // `nlol`. Bounds 5.0, -2.4 and 0.0 give 2 and 1.
    for (int i = 1; i <= t.ndco; ++i) k += (t.dco(i) >= 0.0) == (n == "nupl");
    return setint(r, k);
  }
  if (n == "nseldis" || n == "seldis") {
    // The mean bound runs over the selected restraints: the further lines of
    // an ambiguous restraint hold no bound of their own.
    int k = 0, heads = 0;
    double sum = 0.0;
    for (int i = 1; i <= t.ndco; ++i)
      if (t.dcosel(i)) ++k, heads += t.indco(i) > 0, sum += std::fabs(t.dco(i));
    // The divisor is at least 1, so an empty selection gives 0.0 rather than a division by zero.
    return n == "nseldis" ? setint(r, k) : setreal(r, sum / std::max(heads, 1));
  }
  if (n == "naco") return setint(r, t.naco);
  if (n == "ncco") return setint(r, t.ncco);
  if (n == "npeaks") return setint(r, t.npeaks);
  if (n == "nassign") {
    int k = 0;
    // A peak counts as assigned only when both of its atom entries are positive.
    for (int p = 1; p <= t.npeaks; ++p) k += t.ipa(1, p) > 0 && t.ipa(2, p) > 0;
    return setint(r, k);
  }
  if (n == "npkl") return setint(r, t.npkl);
  if (n == "ndim") return t.npkl > 0 ? setint(r, t.ndim(1)) : No;
  if (n == "nrdc") return setint(r, ori_data.n_rdc);
  if (n == "npcs") return setint(r, ori_data.n_pcs);
  if (n == "orientations") return setint(r, ori_data.n_orientations);
  return No;
}

// Last slot of the structure store, 0 when there is none.
int lastslot() { return T().target.allocated() ? T().target.ubound(1) : 0; }

Res structures0(const std::string& n, Operand& r) {
  const Telvadata& t = T();
  if (n == "nstruct") return setint(r, t.nsstr);
  if (n == "nstructall") return setint(r, lastslot());
  if (n == "tf") return setreal(r, t.tf);
  if (n == "calconst") return setreal(r, t.calcon);
  if (n == "ekin") return setreal(r, t.ek);
  if (n == "timestep") return setreal(r, t.dt);
  // Step sizes are held in radians, while expressions see degrees.
  if (n == "drms") return setreal(r, t.stprms * kDeg);
  if (n == "dmax") return setreal(r, t.stpmax * kDeg);
  if (n == "emean") return setreal(r, t.emean);
  if (n == "erms") return setreal(r, t.erms);
  if (n == "ekmean") return setreal(r, t.ekmean);
  if (n == "ekrms") return setreal(r, t.ekrms);
  if (n == "derms") return setreal(r, t.derms);
  return No;
}

// RMSD statistics of the selected structures over the selected atoms; too
// few structures or atoms give the claimed value -1.0.
Res rmsd0(const std::string& n, Operand& r) {
  const LArr& sel = T().asel;
  if (n == "rmsdmean") return setreal(r, armsd(sel, 0));
  if (n == "rmsdcurr") return setreal(r, armsd(sel, 1));
  if (n == "rmsdpair") return setreal(r, armsd(sel, 2));
  if (n == "rmsdstd") return setreal(r, armsd(sel, -1));
  if (n == "rmsdmin") return setreal(r, armsd(sel, -2));
  if (n == "rmsdmax") return setreal(r, armsd(sel, -3));
  if (n == "narmsd") {
    double v = armsd(sel, -4);
    // The count arrives as a double and is rounded away from zero by sign. The failure value -1.0
    // becomes -1.5 and truncates to -1; adding 0.5 to it would have given 0.
    return setint(r, int(v < 0.0 ? v - 0.5 : v + 0.5));
  }
  return No;
}

Res noarg(const std::string& n, Operand& r) {
  const Telvadata& t = T();
  // The groups are tried in turn and the first claim ends the search. A group that does not know
  // the name leaves r untouched, so the next one can still answer.
  if (restraints0(n, r) || structures0(n, r) || rmsd0(n, r)) return Yes;
  if (n == "nr") return setint(r, t.nr);
  if (n == "nd") return setint(r, t.nd);
  if (n == "naa") return setint(r, t.naa);
  if (n == "nsel") return setint(r, t.nsel);
  if (n == "ndfree") return setint(r, t.ndfree);
  if (n == "na") return setint(r, t.na);
  if (n == "nmol") return setint(r, t.nmol);
  if (n == "nshifts") {
    int k = 0;
    if (t.nr > 0)
      for (int a = 1; a <= t.na; ++a)
        if (has(t.iprot, a, 1) && t.iprot(a, 1) > 0) ++k;
    return setint(r, k);
  }
  if (n == "selrange") return settext(r, selranges());
  if (n == "selrangeshort") return settext(r, replaced(selranges(), ", ", ","));
  // The comma step shortens "3..10, 15" to "3..10,15", and the second step makes it "3-10,15".
  if (n == "selrangecompact")
    return settext(r, replaced(replaced(selranges(), ", ", ","), "..", "-"));
  if (n == "tfcalc") {
    double f = 0.0;
    return g_tfcalc && g_tfcalc(f) ? setreal(r, f) : No;
  }
  const TfHooks& h = tfhooks();
  // The hook table holds pointers, so each call reads the current value; a null pointer leaves the
  // function unclaimed.
  if (n == "nconf") return h.nconf ? setint(r, *h.nconf) : No;
  if (n == "tfmin") return h.ftfmin ? setreal(r, *h.ftfmin) : No;
  if (n == "tfmax") return h.ftfmax ? setreal(r, *h.ftfmax) : No;
  if (n == "pi") return setreal(r, kPi);
  if (n == "rad") return setreal(r, kDeg);
  if (n == "telvadir" || n == "libdir") return settext(r, t.libdir);
  return No;
}

// ---- functions of one integer argument ----

Res residue1(const std::string& n, int i, Operand& r) {
  const Telvadata& t = T();
  if (n == "rnum") return isres(i) ? setint(r, t.ir(i)) : No;
  // The inverse of `rnum`: here i is a residue number, not an index. An unknown number is answered
  // with a claimed 0, and the first of several equal numbers wins.
  if (n == "irnum") {
    for (int k = 1; k <= t.nr; ++k)
      if (t.ir(k) == i) return setint(r, k);
    return setint(r, 0);
  }
  // Index nr + 1 is allowed here and in the next function because the entry behind the last
  // residue closes its range: residue r owns the entries from ifird(r) up to ifird(r + 1) - 1.
  if (n == "ifird") return t.nr > 0 && i >= 1 && i <= t.nr + 1 && has(t.ifird, i) ? setint(r, t.ifird(i)) : No;
  if (n == "ifira") return t.nr > 0 && i >= 1 && i <= t.nr + 1 && has(t.ifira, i) ? setint(r, t.ifira(i)) : No;
  if (n == "rid") return isres(i) ? settext(r, t.rid(i)) : No;
  if (n == "rnam") return isres(i) ? settext(r, t.rnam(i)) : No;
  if (n == "rnamlib") return isres(i) ? settext(r, t.rnaml(i)) : No;
  return No;
}

Res angle1(const std::string& n, int i, Operand& r) {
  const Telvadata& t = T();
  // The name is tested before the index, so foreign names go on to the next handler. A name added
  // to this list also needs its own branch below, or it falls through to the `anglelong` text.
  if (!among(n, {"idr", "dval", "lda", "dnam", "dnamlib", "iprev", "idord", "dsel", "angle",
                 "anglelong"}))
    return No;
  if (!isangle(i)) return No;
  if (n == "idr") return setint(r, t.idr(i));
  if (n == "dval") return has(t.dval, i) ? setreal(r, t.dval(i) * kDeg) : No;
  if (n == "lda") return has(t.lda, i) ? setint(r, t.lda(i)) : No;
  if (n == "dnam") return settext(r, t.dnam(i));
  if (n == "dnamlib") return settext(r, t.dnaml(i));
  // Previous-angle entries are given out for free angles only, hence the tighter limit ndfree.
  if (n == "iprev") return i <= t.ndfree && has(t.iprev, i) ? setint(r, t.iprev(i)) : No;
  if (n == "idord") return has(t.idord, i) ? setint(r, t.idord(i)) : No;
  if (n == "dsel") return has(t.dsel, i) ? setint(r, t.dsel(i) ? 1 : 0) : No;
  int res = t.idr(i);
  if (n == "angle") return settext(r, rtrim(t.dnam(i)) + " " + resnum(res));
  return settext(r, rtrim(t.dnam(i)) + " " + rtrim(t.rnam(res)) + " " + resnum(res));
}

// Angle i over the selected structures (radians), when i is a free angle
// and a structure is selected.
bool ensemble_values(int i, std::vector<double>& v) {
  const Telvadata& t = T();
  if (!isangle(i) || i > t.ndfree || t.nsstr < 1) return false;
  v.resize(size_t(t.nsstr));
  for (int s = 1; s <= t.nsstr; ++s) {
    // All structures share one flat array with nd angles per slot, slot 0 first. With nd = 50,
    // angle 7 of slot 3 is element 157. A single value out of bounds fails the whole request, so v
    // is complete whenever true is returned.
    int k = t.isstr(s) * t.nd + i;
    if (!has(t.dval, k)) return false;
    v[size_t(s - 1)] = t.dval(k);
  }
  return true;
}

// Circular mean and spread of angle i over the selected structures, degrees.
Res dstat1(const std::string& n, int i, Operand& r) {
  std::vector<double> v;
  if (!ensemble_values(i, v)) return No;
  double ss = 0.0, sc = 0.0;
  // Summing sines and cosines respects the periodicity: 179 and -179 degrees average to 180 in
  // magnitude, where a plain mean would give 0.
  for (double x : v) ss += std::sin(x), sc += std::cos(x);
  const double m = std::atan2(ss, sc);
  if (n == "dmean") return setreal(r, m * kDeg);
  double sum = 0.0;
  for (double x : v) {
    double d = std::fabs(x - m);
    // The shorter way round the circle is taken. For a mean of 180 and a value of -179 degrees, d
    // is 359 and becomes 1.
    if (2.0 * kPi - d <= d) d = 2.0 * kPi - d;
    sum += d * d;
  }
  // The sum is divided by the number of structures, not by one less, so a single structure gives a
  // spread of 0. ensemble_values guarantees at least one value.
  return setreal(r, std::sqrt(sum / double(v.size())) * kDeg);
}

// The two-cluster analysis of angle i: m = 1 or 2 picks the cluster mean
// (`dmean`) or the one- or two-cluster deviation (`dstddev`), degrees.
Res dstat2(const std::string& n, int i, int m, Operand& r) {
  std::vector<double> v;
  if (m < 1 || m > 2 || !ensemble_values(i, v)) return No;
  // angave gets a cluster array with one entry per structure; the assignment is dropped here and
  // only the means and deviations are used.
  std::vector<int> iclu(v.size());
  double mean = 0, sd = 0, mean1 = 0, mean2 = 0, sd12 = 0;
  angave(v.data(), int(v.size()), mean, sd, mean1, mean2, sd12, iclu.data(), false);
  if (n == "dmean") return setreal(r, (m == 1 ? mean1 : mean2) * kDeg);
  return setreal(r, (m == 1 ? sd : sd12) * kDeg);
}

Res atom1(const std::string& n, int a, Operand& r) {
  const Telvadata& t = T();
  // Handled ahead of the isatom test because index 0 is valid for this table. Only an integer
  // argument can reach it, as sysfun stops when an atom name is not found.
  if (n == "iaunit")
    return t.nr > 0 && a >= 0 && a <= t.na && has(t.iaunit, a) ? setint(r, t.iaunit(a)) : No;
  if (!among(n, {"anam", "anamlib", "anamo", "element", "stereopartner", "pseudoatom", "numpro",
                 "heavyatom", "nbond", "iar", "asel", "atom", "atomlong"}))
    return No;
  if (!isatom(a)) return No;
  if (n == "anam") return settext(r, t.anam(a));
  if (n == "anamlib") return settext(r, t.anaml(a));
  if (n == "anamo") return settext(r, pseutr(a));
  if (n == "element") return setint(r, t.iael(a));
  if (n == "stereopartner") return setint(r, t.iap(a));
  if (n == "pseudoatom") return setint(r, t.iaq(a));
  if (n == "numpro") return setint(r, t.numpro(a));
  if (n == "heavyatom") return setint(r, t.iah(a));
  if (n == "nbond") return setint(r, t.nbond(a));
  if (n == "iar") return setint(r, t.iar(a));
  if (n == "asel") return has(t.asel, a) ? setint(r, t.asel(a) ? 1 : 0) : No;
  // Whatever name is left is `atom` or `atomlong`; for "HA" in residue 12 they give "HA 12" and
  // the same with the residue name in between.
  int res = t.iar(a);
  if (n == "atom") return settext(r, rtrim(t.anam(a)) + " " + resnum(res));
  return settext(r, rtrim(t.anam(a)) + " " + rtrim(t.rnam(res)) + " " + resnum(res));
}

Res restraints1(const std::string& n, int i, Operand& r) {
  const Telvadata& t = T();
  bool dco = i >= 1 && i <= t.ndco, cco = i >= 1 && i <= t.ncco;
  bool pik = i >= 1 && i <= t.npeaks;
  if (n == "indco") return dco ? setint(r, t.indco(i)) : No;
  if (n == "dcosel") return dco ? setint(r, t.dcosel(i) ? 1 : 0) : No;
  // Here i is a sequence separation, not an index. For separations 0, 1, 1 and 4, `nlevel` of 1
  // gives 3 and `ndcdis` of 1 gives 2. The test d >= 0 keeps out restraints with unknown atoms,
  // whose -1 would otherwise pass d <= i.
  if (n == "nlevel" || n == "ndcdis") {
    int k = 0;
    for (int j = 1; j <= t.ndco; ++j) {
      int d = separation(j);
      k += d >= 0 && (n == "nlevel" ? d <= i : d == i);
    }
    return setint(r, k);
  }
  if (n == "iacod") return i >= 1 && i <= t.naco ? setint(r, t.iacod(i)) : No;
  if (n == "cco") return cco ? setreal(r, t.cco(i)) : No;
  if (n == "tolcco") return cco ? setreal(r, t.tolcco(i)) : No;
  if (n == "inpk") return pik ? setint(r, t.inpk(i)) : No;
  if (n == "psel") return pik ? setint(r, t.psel(i) ? 1 : 0) : No;
  if (n == "istruct") return i >= 1 && i <= t.nsstr && has(t.isstr, i) ? setint(r, t.isstr(i)) : No;
  // Asks whether store slot i is among the selected ones; `istruct` goes the other way, from
  // position in the selection to slot.
  if (n == "selected") {
    for (int k = 1; k <= t.nsstr && has(t.isstr, k); ++k)
      if (t.isstr(k) == i) return setint(r, 1);
    return setint(r, 0);
  }
  // With an argument `tf` reads the stored target value of slot i, slot 0 included if the array
  // has it; without one, structures0 gives the current value.
  if (n == "tf") return has(t.target, i) && i >= 0 ? setreal(r, t.target(i)) : No;
  if (n == "magnitude" || n == "rhombicity") {
    const OriData& o = ori_data;
    if (i < 1 || i > o.n_orientations) return No;
    // Orientations may be counted before their records exist.
    if (!has(o.rdc_ori, i)) return setreal(r, 0.0);
    const orientation_record& x = o.rdc_ori(i);
    return setreal(r, n == "magnitude" ? o.hn_max * x.axial : x.rhombic);
  }
  return No;
}

// Intervals of the allowed grid points of free angle i (bounds in radians)
// and their count; false when i is no free angle or no grid search has
// prepared the allowed points.
bool allowed_intervals(int i, int& count, std::vector<std::pair<double, double>>& iv) {
  const TfHooks& h = tfhooks();
  if (!h.allow || !h.grtoin || i < 1 || i > T().ndfree || !has(*h.allow, kGridPoints, i))
    return false;
  // Built once on first use: 180 points in steps of 2 degrees, from 0 to 358 degrees, held in
  // radians. The order must match the rows of the allowed flags, as both are passed to grtoin side
  // by side.
  static const std::vector<double> grid = [] {
    std::vector<double> g(kGridPoints);
    for (int k = 0; k < kGridPoints; ++k) g[size_t(k)] = k * 0.03490658503988659;
    return g;
  }();
  count = h.grtoin(grid.data(), h.allow->col(i), kGridPoints, 0.0, 0.0, iv);
  return true;
}

Res grid1(const std::string& n, int i, Operand& r) {
  if (n == "intervals") {
    int count = 0;
    std::vector<std::pair<double, double>> iv;
    return allowed_intervals(i, count, iv) ? setint(r, count) : No;
  }
  if (n == "diastereotopic") {
    const TfHooks& h = tfhooks();
    if (!h.spairs || i < 1 || gridset.nfd < 1) return No;
    std::vector<int> atoms;
    h.spairs(atoms);
    // Beyond the end of the list the answer is a claimed 0, so an expression can step through i
    // until it meets 0.
    return setint(r, i <= int(atoms.size()) ? atoms[size_t(i - 1)] : 0);
  }
  return No;
}

// The index is passed by value because the handlers write their answer into r, which held it. A
// handler that does not claim leaves r as it was, so the order matters only for names known to
// more than one.
Res oneint(const std::string& n, int i, Operand& r) {
  if (grid1(n, i, r)) return Yes;
  if (residue1(n, i, r)) return Yes;
  if (restraints1(n, i, r)) return Yes;
  if (angle1(n, i, r)) return Yes;
  if (n == "dmean" || n == "dstddev") return dstat1(n, i, r);
  return atom1(n, i, r);
}

// Claims `dummy`, `cdummy`, `sdummy` and lets one number pass from integer
// to real to complex as the conventions say.
Res onearg(const std::string& n, Operand& r) {
  // If no integer function claims the value, it falls through to the wider types below. `dummy` of
  // 3 gives the real 6.0, while `cdummy` of 3 is first made complex and gives 6 + 0i.
  if (r.type == kTypInt && oneint(n, r.ival, r)) return Yes;
  if (r.type == kTypInt && n == "tfres") {
    double v = 0.0;
    return g_tfres && g_tfres(r.ival, v) ? setreal(r, v) : No;
  }
  if (r.type == kTypInt || r.type == kTypReal) {
    double x = r.type == kTypInt ? double(r.ival) : r.rval;
    if (n == "dummy") return setreal(r, 2.0 * x);
    r.cval = cplx(float(x), 0.0f);
    r.type = kTypCplx;
  }
  if (r.type == kTypCplx) {
    if (n != "cdummy") return No;
    r.cval = cplx(2.0f * r.cval.real(), 2.0f * r.cval.imag());
    return Yes;
  }
  if (r.type == kTypText && n == "sdummy") return setint(r, int(r.sval.size()));
  return No;
}

// ---- functions of two or more arguments ----

const double* xyz(int a) { return &telvadata.coo(1, a); }
// Checking component 3 ensures that the three consecutive values read through xyz are there; xyz
// itself checks nothing, so this test must come first.
bool hascoo(int a) { return isatom(a) && has(T().coo, 3, a); }

// Largest violation (degrees) of the angle restraints of angle i at the
// value v (degrees); -1.0 when no restraint applies.
double acoviol(int i, double v) {
  const Telvadata& t = T();
  const double twopi = 2.0 * kPi;
  // fmod keeps the sign of its argument, so a negative remainder is shifted by one turn: -30
  // degrees becomes 330.
  double x = std::fmod(v / kDeg, twopi);
  if (x < 0.0) x += twopi;
  double viol = -0.017453292519943295;
  for (int r = 1; r <= t.naco; ++r) {
    if (t.iactyp(r) > t.nactyp || t.iacod(r) != i) continue;
    // A matching restraint lifts the start value to 0, which keeps "satisfied" (0.0) apart from
    // "no restraint" (-1.0).
    viol = std::max(viol, 0.0);
    double lo = t.aco(1, r), hi = t.aco(2, r);
    // Skips satisfied restraints, including intervals that run through zero (lo > hi). For 300 to
    // 60 degrees, x = 330 passes one of the two comparisons and is inside; x = 100 passes neither
    // and is violated.
    if ((lo <= hi) != ((lo <= x) != (x <= hi))) continue;
    // The violation is the distance to the nearer bound, measured the short way round. For 300 to
    // 60 and x = 100 the distances are 200, folded to 160, and 40, so 40 degrees results.
    double d1 = std::fabs(lo - x), d2 = std::fabs(hi - x);
    if (d1 > kPi) d1 = twopi - d1;
    if (d2 > kPi) d2 = twopi - d2;
    viol = std::max(viol, std::min(d1, d2));
  }
  return viol * kDeg;
}

Res twoargs(const std::string& n, Operand& x, Operand& y) {
  const Telvadata& t = T();
  if (n == "dist") {
    // An atom name that is not found becomes index 0, which hascoo rejects below, so no separate
    // error path is needed.
    if (x.type == kTypText) x.ival = iatm(x.sval), x.type = kTypInt;
    if (y.type == kTypText) y.ival = iatm(y.sval), y.type = kTypInt;
    if (x.type != kTypInt || y.type != kTypInt || !hascoo(x.ival) || !hascoo(y.ival)) return No;
    return setreal(x, std::sqrt(sqdist(xyz(x.ival), xyz(y.ival))));
  }
  if (n == "matchatom" || n == "matchangle") {
    bool atoms = n == "matchatom";
    int i = x.ival;
    if (x.type != kTypInt || y.type != kTypText || !g_select) return No;
    if (atoms ? !isatom(i) : !isangle(i)) return No;
    LArr mask;
    // The mask must cover the whole table because the selector works on all atoms (code 1) or all
    // angles (code 2); only entry i is then read.
    mask.alloc(atoms ? t.na : t.nd);
    bool error = false;
    g_select(y.sval, mask, atoms ? 1 : 2, error);
    if (error || !has(mask, i)) return No;
    return setint(x, mask(i) ? 1 : 0);
  }
  if (n == "acoviol") {
    if (x.type != kTypInt || y.type != kTypReal || !isangle(x.ival)) return No;
    return setreal(x, acoviol(x.ival, y.rval));
  }
  if (x.type != kTypInt || y.type != kTypInt) return No;
  // Both values are copied before any answer is written, since x is also the result. From here on
  // the functions take two integers.
  int i = x.ival, j = y.ival;
  if (n == "dmean" || n == "dstddev") return dstat2(n, i, j, x);
  if (n == "idcoa") return j >= 1 && j <= t.ndco && i >= 1 && i <= 2 ? setint(x, t.idcoa(i, j)) : No;
  if (n == "iccoa") return j >= 1 && j <= t.ncco && i >= 1 && i <= 2 ? setint(x, t.iccoa(i, j)) : No;
  if (n == "ipa") return j >= 1 && j <= t.npeaks && i >= 1 && i <= 2 ? setint(x, t.ipa(i, j)) : No;
  if (n == "ipel")
    return j >= 1 && j <= t.npkl && i >= 1 && i <= t.ndim(j) ? setint(x, t.ipel(i, j)) : No;
  if (n == "ndcres") {
    int k = 0;
    for (int l = 1; l <= t.ndco; ++l) {
      int d = separation(l);
      // Counts restraints that touch residue index i and span at most j residues; an unknown
      // separation of -1 is left out.
      k += d >= 0 && d <= j && inres(l, i);
    }
    return setint(x, k);
  }
  if (n == "coord") return j >= 1 && j <= 3 && hascoo(i) ? setreal(x, t.coo(j, i)) : No;
  if (n == "ida") return isangle(i) && j >= 1 && j <= 4 && has(t.ida, j, i) ? setint(x, t.ida(j, i)) : No;
  if (n == "ibond") return isatom(i) && j >= 1 && j <= 4 && has(t.ibond, j, i) ? setint(x, t.ibond(j, i)) : No;
  if (n == "shift" || n == "dshift") {
    // At least list 1 is accepted even when npkl is 0, so shifts can be asked for without a peak
    // list.
    if (!isatom(i) || j < 1 || j > std::max(t.npkl, 1)) return No;
    const RArr& v = n == "shift" ? t.shift : t.dshift;
    // A valid atom without a shift is still claimed and gives kNoShift; only bad indices leave the
    // function unclaimed.
    if (!has(t.iprot, i, j) || t.iprot(i, j) < 1 || !has(v, i, j)) return setreal(x, kNoShift);
    return setreal(x, v(i, j));
  }
  if (n == "cstab") {
    int k = i, a = j;
    if (k < 1 || k > 4 || !isatom(a)) return No;
    int res = t.iar(a), typ = t.irlib(res);
    // Maps the atom to its library entry by its offset within the residue. With a = 105, a residue
    // starting at 101 and a library type starting at 40, l is 44. This needs atoms in the same
    // order in both tables.
    int l = a - t.ifira(res) + t.ifirat(typ);
    if (!has(t.ncstab, l, typ) || t.ncstab(l, typ) < 1) return setreal(x, kNoShift);
    return setreal(x, t.cstab(k, l, typ));
  }
  return No;
}

Res calscale(const int* args, Operand* ops) {
  Operand &f = ops[args[0]], &r = ops[args[1]], &v = ops[args[2]];
  if (!g_calscale || f.type != kTypText || r.type != kTypReal || v.type != kTypReal) return No;
  double s = 0.0;
  return g_calscale(f.sval, r.rval, v.rval, s) ? setreal(f, s) : No;
}

// Bound m (1 lower, 2 upper) of interval j of the allowed values of angle i, degrees.
Res interval(const int* args, Operand* ops) {
  for (int k = 0; k < 3; ++k)
    if (ops[args[k]].type != kTypInt) return No;
  const int i = ops[args[0]].ival, m = ops[args[1]].ival, j = ops[args[2]].ival;
  int count = 0;
  std::vector<std::pair<double, double>> iv;
  // The order of the tests matters: count and iv are filled by allowed_intervals, so j can be
  // checked only after it.
  if (m < 1 || m > 2 || !allowed_intervals(i, count, iv) || j < 1 || j > count) return No;
  const auto& b = iv[size_t(j - 1)];
  return setreal(ops[args[0]], (m == 1 ? b.first : b.second) * kDeg);
}

Res moreargs(const std::string& n, const int* args, int nargs, Operand* ops) {
  if (n == "calscale" && nargs == 3) return calscale(args, ops);
  if (n == "interval") return nargs == 3 ? interval(args, ops) : No;
  if (!((n == "bondangle" && nargs == 3) || (n == "tor" && nargs == 4))) return No;
  int a[4] = {0, 0, 0, 0};
  // The entries of args are positions in ops, so operands need not be adjacent. All atoms are
  // checked and copied before the first operand is overwritten with the result.
  for (int k = 0; k < nargs; ++k) {
    const Operand& o = ops[args[k]];
    if (o.type != kTypInt || !hascoo(o.ival)) return No;
    a[k] = o.ival;
  }
  Operand& r = ops[args[0]];
  if (nargs == 3) {
    double w = bang(a[0], a[1], a[2], 0);
    // A value above one full turn is taken as "no angle" and leaves the function unclaimed.
    return w > 2.0 * kPi ? No : setreal(r, w * kDeg);
  }
  return setreal(r, tor(xyz(a[0]), xyz(a[1]), xyz(a[2]), xyz(a[3])) * kDeg);
}

}  // namespace

// The text is changed in place by nameres (dot to blank). The name must match exactly, apart from
// trailing blanks in the table, and 0 means not found.
int iatm(std::string& text) {
  std::string name;
  int r = 0;
  if (!nameres(text, name, r)) return 0;
  const Telvadata& t = T();
  if (!has(t.ifira, r + 1)) return 0;
  for (int a = t.ifira(r); a < t.ifira(r + 1); ++a)
    if (rtrim(t.anam(a)) == name) return a;
  return 0;
}

int iangl(std::string& text) {
  std::string name;
  int r = 0;
  if (!nameres(text, name, r)) return 0;
  const Telvadata& t = T();
  if (!has(t.ifird, r + 1)) return 0;
  // Unlike atoms, the residue range runs over positions in idord, whose entries are the angle
  // indices; the index is returned, not the position.
  for (int j = t.ifird(r); j < t.ifird(r + 1); ++j)
    if (has(t.idord, j) && rtrim(t.dnam(t.idord(j))) == name) return t.idord(j);
  return 0;
}

void register_select(SelectFn fn) { g_select = fn; }
void register_tfcalc(TfcalcFn fn) { g_tfcalc = fn; }
void register_tfres(TfresFn fn) { g_tfres = fn; }
void register_calscale(CalscaleFn fn) { g_calscale = fn; }

void sysfun(const std::string& name0, const int* args, int nargs, Operand* ops) {
  const std::string name = rtrim(name0);
  // The first operand doubles as the result slot, so args needs a valid first entry even when
  // nargs is 0.
  Operand& r = ops[args[0]];
  if (nargs >= 1 && r.type == kTypText) {
    bool atoms = atomfn(name);
    if (atoms || anglefn(name)) {
      r.ival = atoms ? iatm(r.sval) : iangl(r.sval);
      r.type = kTypInt;
      // For these two the index is itself the answer, and 0 for an unknown name is a legitimate
      // result. For the other names 0 ends the call as a failure.
      if (name == "iatom" || name == "iangle") return;
      if (r.ival == 0) {
        r.type = kTypNone;
        return;
      }
    }
  }
  Res res = No;
  if (nargs == 0) {
    r.type = kTypInt;
    res = noarg(name, r);
  } else if (nargs == 1) {
    res = onearg(name, r);
  } else if (nargs == 2) {
    res = twoargs(name, r, ops[args[1]]);
  } else {
    res = moreargs(name, args, nargs, ops);
  }
  if (!res) r.type = kTypNone;
}
