// The peaks command: option frame, peak mask and dispatch, and the actions
// select, count, set, delete, unique, unassign and backcal.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/pikfmt.h"
#include "files/textio.h"
#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/pikpoi.h"
#include "model/restrgroups.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "peaks/expeaks.h"
#include "peaks/peaks.h"
#include "peaks/peaks_actions.h"
#include "model/quantities.h"

namespace {

using textutil::rtrim;

// Writes text into the line at 1-based column c.
void put(std::string& line, int c, const std::string& text) {
  if (line.size() < size_t(c - 1) + text.size()) line.resize(c - 1 + text.size(), ' ');
  line.replace(c - 1, text.size(), text);
}

// The peak of a line: its number and list. A line continues the peak of the
// line before it when both are the same.
struct PeakId {
  int number = -1, list = -1;
  bool operator==(const PeakId&) const = default;
};
PeakId peakid(int i) { return {telvadata.npk(i), telvadata.ipkl(i)}; }

// One selected line at level 4: a head line with positions, volume,
// assignment and upper limit, a continuation line with its assignment only.
void listline(int i, PeakId& last) {
  const Telvadata& d = telvadata;
  const int nd = std::min(4, d.ndim(d.ipkl(i)));
  std::string asg(30, ' ');
  if (d.ipa(1, i) > 0) put(asg, 1, textio::fmta(adescr(d.ipa(1, i)), 14));
  if (d.ipa(2, i) > 0) put(asg, 16, textio::fmta(adescr(d.ipa(2, i)), 14));
  if (peakid(i) == last) {
    putlin(4, std::string(size_t(8 * nd + 19), ' ') + strp(rtrim(asg)));
    return;
  }
  last = peakid(i);
  std::string pos;
  for (int k = 1; k <= nd; ++k) pos += textio::fmtf(d.ppm(k, i), 8, 3);
  if (d.pupl(i) < 10000.0) put(asg, 31, textio::fmtf(d.pupl(i), 8, 2));
  asg.resize(38, ' ');
  putlin(4, intn(d.npk(i), 6) + " " + strp(pos) + reale(d.vol(i), 11, 3) + " " + strp(asg));
}

void selectcount(const DArr<bool>& mask, bool store) {
  Telvadata& d = telvadata;
  if (store)
    for (int i = 1; i <= d.npeaks; ++i) d.psel(i) = mask(i);
  if (inflev() > 3) {
    PeakId last;
    for (int i = 1; i <= d.npeaks; ++i)
      if (mask(i)) listline(i, last);
  }
  // An assignment is a line that names both atoms, as the readers and
  // writers count them: the one line of an unassigned peak is none.
  int heads = 0, peaks = 0, lines = 0, assigned = 0;
  bool any = false;
  PeakId prev;
  for (int i = 1; i <= d.npeaks; ++i) {
    heads += d.inpk(i) >= 1;
    const bool both = d.ipa(1, i) > 0 && d.ipa(2, i) > 0;
    assigned += both;
    if (!mask(i)) continue;
    lines += both;
    if (!any || peakid(i) != prev) ++peaks;
    any = true;
    prev = peakid(i);
  }
  putlin(2, intp(peaks) + " of " + plural(heads, "peak") + ", " + intp(lines) + " of " +
                plural(assigned, "assignment") + " selected.");
}

bool illegal(int flag, const std::string& expr) {
  if (flag == 0) return false;
  errmsg("Illegal function " + strq(rtrim(expr)) + ".");
  return true;
}

// `volume`: the expression over the variables volume, intensity and upl.
bool setvolume(const std::string& expr, const std::vector<int>& sel) {
  Telvadata& d = telvadata;
  const int m = int(sel.size());
  std::vector<double> v(static_cast<size_t>(3 * m)), res(static_cast<size_t>(m));
  for (int k = 0; k < m; ++k) {
    int i = sel[size_t(k)];
    v[size_t(k)] = d.vol(i);
    // The NMRView record of a peak record has the record's own index.
    v[size_t(m + k)] = i <= d.nvpeaks ? d.nvpeak(i).intensity : d.vol(i);
    v[size_t(2 * m + k)] = d.pupl(i);
  }
  const int types[3] = {2, 2, 2};
  int flag = 0;
  rmeva(expr, {"volume", "intensity", "upl"}, 3, nullptr, v.data(), nullptr, types, m, m, res.data(), flag);
  if (illegal(flag, expr)) return false;
  for (int k = 0; k < m; ++k)
    if (!quantity::check(quantity::kVolume, res[size_t(k)])) return false;
  for (int k = 0; k < m; ++k) d.vol(sel[size_t(k)]) = res[size_t(k)];
  return true;
}

// A real column of the peaks (stride apart in memory) set by an expression;
// with a quantity (not kCount) every new value of a selected peak must lie
// within its range, which the peak selections reach.
bool setreal(const std::string& expr, const std::string& name, double* col, int stride,
             const std::vector<int>& flags, quantity::Id q) {
  const int n = telvadata.npeaks;
  std::vector<double> w(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) w[size_t(i)] = col[size_t(i) * size_t(stride)];
  int flag = 0;
  funcrm(expr, name, w.data(), flags.data(), n, flag);
  if (illegal(flag, expr)) return false;
  for (int i = 0; i < n && q != quantity::kCount; ++i)
    if (flags[size_t(i)] && !quantity::check(q, w[size_t(i)])) return false;
  for (int i = 0; i < n; ++i) col[size_t(i) * size_t(stride)] = w[size_t(i)];
  return true;
}

bool setint(const std::string& expr, const std::string& name, int* col, const std::vector<int>& flags) {
  int flag = 0;
  funcim(expr, name, col, flags.data(), telvadata.npeaks, flag);
  return !illegal(flag, expr);
}

// The columns that `set` may change, kept so that a failed expression leaves
// every peak as it was.
struct SetColumns {
  IArr npk, icolor;
  RArr vol, pupl, qf, ppm;
  SArr intmod;
  void save() {
    const Telvadata& d = telvadata;
    npk = d.npk, icolor = d.icolor, vol = d.vol, pupl = d.pupl, qf = d.qf, ppm = d.ppm, intmod = d.intmod;
  }
  void restore() {
    Telvadata& d = telvadata;
    d.npk = std::move(npk), d.icolor = std::move(icolor), d.vol = std::move(vol), d.pupl = std::move(pupl);
    d.qf = std::move(qf), d.ppm = std::move(ppm), d.intmod = std::move(intmod);
  }
};

// Applies the given options in their fixed order; false at the first
// expression that fails. What was set is collected in `done`.
bool apply(const std::vector<int>& sel, const std::vector<int>& flags, std::vector<std::string>& done) {
  Telvadata& d = telvadata;
  const int n = int(sel.size());
  auto opt = [](const std::string& name) { return rtrim(getpar(name).substr(0, 200)); };
  auto said = [&](const std::string& what) { done.push_back(what); };
  std::string e = opt("volume");
  if (!e.empty()) {
    if (!setvolume(e, sel)) return false;
    said("Volume of ");
  }
  struct RealOpt {
    const char *name, *what;
    double* col;
    int stride;
    quantity::Id q;
  };
  auto real = [&](const RealOpt& o) {
    std::string x = opt(o.name);
    if (x.empty()) return true;
    if (!setreal(x, o.name, o.col, o.stride, flags, o.q)) return false;
    said(o.what);
    return true;
  };
  if (!real({"upl", "Upper limit of ", d.pupl.data(), 1, quantity::kCount})) return false;
  e = opt("number");
  if (!e.empty()) {
    if (!setint(e, "number", d.npk.data(), flags)) return false;
    // A negative number is written by no peak list, and one beyond six
    // digits is reached by no selection (numbers= and "**" run to 999999)
    // nor fits the writers' column: the peak would be lost.
    for (int i : sel)
      if (d.npk(i) < 0 || d.npk(i) > kMaxPeakNumber) {
        errmsg("Peak number " + intp(d.npk(i)) + " out of range (0 to " + intp(kMaxPeakNumber) + ").");
        return false;
      }
    said("Peak number of ");
  }
  e = opt("color");
  if (!e.empty()) {
    if (!setint(e, "color", d.icolor.data(), flags)) return false;
    said("Color code of ");
  }
  if (!real({"quality", "Quality factor of ", d.qf.data(), 1, quantity::kPeakQuality})) return false;
  for (int k = 1; k <= 4; ++k) {
    std::string name = "ppm" + std::to_string(k);
    std::string what = "Dimension " + std::to_string(k) + " chemical shift of ";
    if (!real({name.c_str(), what.c_str(), n ? &d.ppm(k, 1) : nullptr, 4, quantity::kPosition})) return false;
  }
  e = opt("integration");
  if (!e.empty()) {
    for (int i : sel) d.intmod(i) = e.substr(0, 1);
    said("Integration mode of ");
  }
  return true;
}

void set(Words& par, int& count, const DArr<bool>& mask) {
  params(par, count,
         std::string("volume=*= upl=*= number=*= color=*= ppm1=*= ppm2=*= ppm3=*= ppm4=*= ") +
             "quality=*= integration=*= ");
  if (haverr()) return;
  // The integration mode is one character: a longer word is no mode.
  if (rtrim(getpar("integration")).size() > 1) return ::illegal("integration");
  Telvadata& d = telvadata;
  std::vector<int> sel, flags(size_t(std::max(d.npeaks, 0)), 0);
  for (int i = 1; i <= d.npeaks; ++i)
    if (mask(i)) sel.push_back(i), flags[size_t(i - 1)] = 1;
  if (sel.empty()) {
    putlin(2, "No peaks selected.");
    return;
  }
  // Peaks, not their assignment lines, are counted (before `number` changes them).
  const int peaks = pikcount([&](int i) { return mask(i); });
  // All or nothing: an expression that fails undoes the options before it.
  SetColumns kept;
  kept.save();
  std::vector<std::string> done;
  if (!apply(sel, flags, done)) {
    kept.restore();
    return;
  }
  for (const std::string& what : done) putlin(2, what + plural(peaks, "peak") + " set.");
}

void del(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  // The peaks that are gone: a peak that keeps one of its lines stays.
  const int gone = pikcount([](int) { return true; }) - pikcount([&](int i) { return !mask(i); });
  PikCompactor c;
  for (int i = 1; i <= d.npeaks; ++i)
    if (!mask(i)) c.keep(i);
  putlin(2, plural(gone, "peak") + " deleted.");
  c.finish();
  pikpoi();
  pikvol();
}

void unique(Words& par, int& count, const DArr<bool>& mask) {
  params(par, count, "mode=average|maximal=average");
  if (haverr()) return;
  const bool average = rtrim(getpar("mode")) == "average";
  Telvadata& d = telvadata;
  // Selected peaks with equal assignments, found by sorting: in each group
  // the first peak whose first line is assigned takes the volumes of the
  // later ones, which go.
  std::vector<int> heads;
  for (int i = 1; i <= d.npeaks; ++i)
    if (mask(i) && d.inpk(i) >= 1) heads.push_back(i);
  for (const std::vector<int>& g : pairgroups(d.inpk, d.ipa, d.npeaks, heads)) {
    std::size_t k = 0;
    while (k < g.size() && (d.ipa(1, g[k]) <= 0 || d.ipa(2, g[k]) <= 0)) ++k;
    if (k + 1 >= g.size()) continue;
    const int i = g[k];
    int c = d.vol(i) > 0.0;
    for (++k; k < g.size(); ++k) {
      const int j = g[k];
      d.npk(j) = -1;
      if (!average) {
        d.vol(i) = std::max(d.vol(i), d.vol(j));
      } else if (d.vol(j) > 0.0) {
        ++c;
        d.vol(i) += d.vol(j);
      }
    }
    if (average) d.vol(i) /= std::max(c, 1);
  }
  PikCompactor c;
  int gone = 0;
  for (int i = 1; i <= d.npeaks;) {
    int len = std::max(d.inpk(i), 1);
    if (d.npk(i) >= 0)
      for (int k = i; k < i + len && k <= d.npeaks; ++k) c.keep(k);
    else
      ++gone;
    i += len;
  }
  putlin(2, intp(gone) + " peaks eliminated.");
  c.finish();
}

void unassign(Words& par, int& count, const DArr<bool>& mask) {
  params(par, count, "dimension=@i=0");
  if (haverr()) return;
  const int dim = iparam("dimension");
  Telvadata& d = telvadata;
  // Counted before the compaction drops lines: peaks, not their lines.
  const int cnt = pikcount([&](int i) { return mask(i); });
  for (int i = 1; i <= d.npeaks; ++i) {
    if (!mask(i)) continue;
    if (dim == 0 || dim == 1) d.ipa(1, i) = 0;
    if (dim == 0 || dim == 2) d.ipa(2, i) = 0;
  }
  PikCompactor c;
  for (int i = 1; i <= d.npeaks; ++i)
    if (d.inpk(i) >= 1 || d.ipa(1, i) > 0 || d.ipa(2, i) > 0) c.keep(i);
  c.finish();
  pikpoi();
  putlin(2, "Assignment of " + plural(cnt, "peak") + " deleted.");
}

void backcal(Words& par, int& count, const DArr<bool>& mask) {
  params(par, count, "exponent=@r=6.0");
  if (haverr()) return;
  const double e = rparam("exponent");
  Telvadata& d = telvadata;
  const int cnt = pikcount([&](int i) { return mask(i); });
  for (int i = 1; i <= d.npeaks; ++i) {
    if (!mask(i)) continue;
    // 1e10 marks a peak without an upper limit: it keeps its volume.
    if (d.pupl(i) <= 0.0 || d.pupl(i) >= kNoCoord) continue;
    int l = d.ipkl(i);
    double c = d.acal.allocated() && l >= 1 && l <= d.acal.extent(2) ? d.acal(1, l) : 0.0;
    d.vol(i) = c / std::pow(d.pupl(i), e);
  }
  putlin(2, "Volume of " + plural(cnt, "peak") + " backcalculated from upper limit.");
}

// Actions that take the peak mask (step 3 of the frame).
bool masked(const std::string& a) {
  static const char* const names[] = {"select", "count",      "set",       "delete",   "unique", "unassign",
                                      "calibrate", "simplecal", "backcal", "distance", "deviations",
                                      "filter", "fit", "split", "protonize", "align"};
  for (const char* n : names)
    if (a == n) return true;
  return false;
}

// The flags of the masked actions, as their option specs name them.
std::vector<std::string> bareflags(const std::string& action) {
  if (action == "calibrate") return {"append", "simple"};
  return {};
}

// Simulated peak list from the selected structures.
void create(Words& par, int& count) {
  params(par, count, "distance=@rr=0.0..4.0 structures=0<@i=1 format=*=hH additional");
  if (haverr()) return;
  double dmin = 0.0, dmax = 4.0;
  rrange("distance", dmin, dmax);
  int el[4] = {0, 0, 0, 0}, perm[4] = {0, 0, 0, 0};
  const int ndim = pikfmt(rtrim(getpar("format")).substr(0, 10), 2, 4, el, perm);
  const int nstruct = iparam("structures");
  if (haverr() || ndim < 2) return;
  int created = 0;
  makpik(dmin, dmax, nstruct, ndim, el, perm, option("additional"), created);
  // Too few structures were warned of: no count of nothing after it.
  if (!haverr() && telvadata.nsstr >= nstruct) {
    // A peak stands at the shifts of its atoms: none without a shift list.
    bool shifts = false;
    const Telvadata& d = telvadata;
    for (int a = 1; a <= d.na && !shifts && d.iprot.allocated(); ++a) shifts = d.iprot(a, 1) > 0;
    putlin(2, intp(created) + " peaks created" +
                  (created == 0 && !shifts ? ": no atom has a shift in shift list 1, where the peaks stand; read a "
                                             "shift list first."
                                           : "."));
    const int held = created == 0 ? pikcount([](int) { return true; }) : 0;
    if (held > 0) putlin(2, "The " + plural(held, "peak") + " held " + (held == 1 ? "is" : "are") + " kept.");
  }
}

void dispatch(const std::string& action, Words& par, int& count, const DArr<bool>& mask) {
  auto plain = [&](void (*fn)(const DArr<bool>&)) {
    params(par, count, " ");
    if (!haverr()) fn(mask);
  };
  if (action == "select" || action == "count") {
    params(par, count, " ");
    if (!haverr()) selectcount(mask, action == "select");
  } else if (action == "set") {
    set(par, count, mask);
  } else if (action == "delete") {
    plain(del);
  } else if (action == "unique") {
    unique(par, count, mask);
  } else if (action == "unassign") {
    unassign(par, count, mask);
  } else if (action == "deviations") {
    plain(pkdeviations);
  } else if (action == "fit") {
    params(par, count, "apply=@ii=0..0");
    if (!haverr()) pkfit(mask);
  } else if (action == "filter") {
    plain(pkfilter);
  } else if (action == "align") {
    plain(pkalign);
  } else if (action == "protonize") {
    plain(pkprotonize);
  } else if (action == "distance") {
    plain(pkdistance);
  } else if (action == "calibrate") {
    params(par, count, "weight=" + quantity::optionreal(quantity::kWeight) + "=1.0 append simple");
    if (!haverr()) pikcal(rparam("weight"), option("append"), option("simple"), mask);
  } else if (action == "simplecal") {
    params(par, count, "dref=@r=3.8 constant=@r=-1.0 exponent=@r=1.0..20.0=6.0");
    if (!haverr()) simcal(rparam("dref"), rparam("constant"), rparam("exponent"), mask);
  } else if (action == "backcal") {
    backcal(par, count, mask);
  } else if (action == "create") {
    create(par, count);
  } else if (action == "split") {
    params(par, count, "keep=@r=0.25 exponent=@r=1.0..20.0=6.0 extension=@r=1.0");
    if (!haverr()) psplit(mask, rparam("keep"), rparam("exponent"), rparam("extension"));
  } else if (action == "expected") {
    params(par, count, "spectrum=*= append useprot");
    if (!haverr()) createxp(rtrim(getpar("spectrum")).substr(0, 200), option("append"), option("useprot"));
  } else if (action == "overlap") {
    params(par, count, "action=pdeg|sim dhydro=@r=0.03 dheavy=@r=0.3 ");
    if (!haverr()) overlap::ovrlap(rtrim(getpar("action")).substr(0, 20), rparam("dhydro"), rparam("dheavy"));
  }
}

}  // namespace

void peaks(Words& par, int& count, int) {
  params(par, count,
         std::string("action=select|count|set|delete|unique|deviations|create|unassign|calibrate|") +
             "simplecal|distance|filter|fit|split|backcal|" + "expected|overlap|protonize|align=select **");
  if (haverr()) return;
  const std::string action = rtrim(getpar("action")).substr(0, 20);
  setcmd("peaks " + action);
  DArr<bool> mask;
  if (masked(action)) {
    // A bare flag of the action ("peaks calibrate append") is no selection:
    // it is passed on to the action's own options.
    const std::vector<std::string> flags = bareflags(action);
    std::string spec = "selection=*= ";
    for (const std::string& f : flags) spec += f + " ";
    params(par, count, spec + "**");
    if (haverr()) return;
    for (const std::string& f : flags) {
      if (!option(f)) continue;
      if (par.size() <= size_t(count)) par.resize(size_t(count) + 1);
      par[size_t(count++)] = f;
    }
    getsel("selection", 3, mask);
    if (haverr()) return;
  }
  dispatch(action, par, count, mask);
}

