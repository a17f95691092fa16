// The structures command: option frame, dispatch of the actions, the actions
// that edit the ensemble (insert, copy, select, clear, sort) and the
// analysis actions.
#include "analysis/structcmd.h"

#include <algorithm>
#include <string>

#include "analysis/armsd.h"
#include "analysis/dssp.h"
#include "analysis/hbonds.h"
#include "analysis/overlay.h"
#include "analysis/stable.h"
#include "analysis/tfhooks.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/needs.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "restraints/viosta.h"

namespace {

using textutil::rtrim;

// Number of structure slots (the extent of `target`); 0 before any is stored.
int capacity() {
  const Telvadata& d = telvadata;
  return d.target.allocated() ? d.target.ubound() : 0;
}

bool filled(int k) { return telvadata.target(k) >= 0.0; }

// The list of selected structures: flagged, non-empty slots in ascending order.
void rebuild_list() {
  Telvadata& d = telvadata;
  int n = 0;
  for (int k = 1; k <= capacity(); ++k)
    if (d.ssel(k) && filled(k)) d.isstr(++n) = k;
  d.nsstr = n;
}

// The current structure's value, where `tf` does not hold it (a structure
// from randomize, a mean structure), evaluated with the full weights that
// "structures list" gives the stored ones. Its van der Waals pairs are its
// own (those of the list come from the stored structures).
void evaluate_current() {
  Telvadata& d = telvadata;
  const TfHooks& h = tfhooks();
  if (d.nr <= 0 || !h.inifcn || !h.fcn || !tfunknown()) return;
  ori_data.max_oriw = 1;
  h.inifcn(1);
  h.fcn(d.tf);
  ori_data.max_oriw = 0;
  tfknown();
}

void insert() {
  Telvadata& d = telvadata;
  const int cap = capacity();
  if (cap > 0) evaluate_current();
  int k = 1;
  // Equal values are passed over: the new structure goes after them.
  while (k <= cap && filled(k) && d.target(k) <= d.tf) ++k;
  if (k > cap) {
    putlin(2, cap == 0 ? "No structure slots: structure not inserted."
                       : "Structure not inserted: no stored structure has a higher target function value.");
    if (cap == 0)
      putlin(2, "The ensemble is filled by \"read cor\" or \"read pdb\": to start one from the current structure, "
                "write it (\"write cor name\") and read it back (\"read cor name\").");
    else
      putlin(2, "To store it after them, write it (\"write cor name\") and read it back with append "
                "(\"read cor name append\").");
    return;
  }
  if (!strroom(cap + 1LL)) {
    errmsg("Illegal structure range.");
    return;
  }
  // The selection stays with the structures that move up; the new one is
  // selected when every stored structure was (the ensemble as a whole),
  // else not: a later action on the selection (clear) takes the structures
  // it took before.
  bool every = true;
  for (int j = 1; j <= cap; ++j) every = every && (!filled(j) || d.ssel(j));
  for (int j = cap; j >= k; --j) copstr(j, j + 1);
  copstr(0, k);
  for (int j = cap; j >= k; --j) d.ssel(j + 1) = d.ssel(j);
  d.ssel(k) = every;
  rebuild_list();
  putlin(2, "Current structure inserted as structure " + intp(k) + ", target function " + realf(d.tf, 0, 2) + ".");
  if (!every)
    putlin(2, "Structure " + intp(k) + " is not selected, as not every structure was: \"structures select + " +
                  intp(k) + "\" adds it.");
}

// A copy to a slot that the ensemble's arrays cannot index is refused
// before anything changes (a copy from beyond the capacity does nothing).
void copy() {
  const int from = iparam("from"), to = iparam("to");
  if (from <= capacity() && from != to && !strroom(std::max(from, to))) {
    errmsg("Illegal structure range.");
    return;
  }
  copstr(from, to);
}

void select(Words& par, int count) {
  Telvadata& d = telvadata;
  const int cap = capacity();
  if (count == 0) {
    for (int k = 1; k <= cap; ++k) d.ssel(k) = true;
  } else {
    char op = '=';
    std::vector<std::string> ranges(par.begin(), par.begin() + count);
    if (!ranges[0].empty() && std::string("!+-/").find(ranges[0][0]) != std::string::npos) {
      op = ranges[0][0];
      // The operator glued to its first range ("-2", "/2..3") is that range
      // and the operator, as "- 2" is.
      ranges[0].erase(0, 1);
      if (textutil::trim(ranges[0]).empty()) ranges.erase(ranges.begin());
    }
    std::vector<char> mask(size_t(cap) + 1, 0);
    for (const std::string& word : ranges) {
      int lo = 1, hi = cap;
      bool err = false;
      rangei(word, lo, hi, err);
      if (err) {
        errmsg("Illegal structure range.@/" + (cap == 0 ? nostructures("No structure is stored.")
                                                       : "Give numbers and ranges from 1 to " + intp(cap) + "."));
        return;
      }
      for (int k = lo; k <= hi; ++k) mask[k] = 1;
    }
    for (int k = 1; k <= cap; ++k) {
      bool m = mask[k] != 0;
      bool& s = d.ssel(k);
      s = op == '=' ? m : op == '!' ? !m : op == '+' ? s || m : op == '-' ? s && !m : s && m;
    }
  }
  rebuild_list();
  putlin(2, plural(d.nsstr, "structure") + " selected.");
}

void clear(bool all) {
  Telvadata& d = telvadata;
  const int cap = capacity();
  int deleted = 0, last = 0;
  for (int k = 1; k <= cap; ++k) {
    if (filled(k) && (all || d.ssel(k))) {
      d.target(k) = -1.0;
      ++deleted;
    }
    if (filled(k)) last = k;
  }
  // Resizing to no slots at all would also drop the current structure:
  // it is held and given back.
  {
    const KeepCurrent keep;
    alostr(last, 0);
  }
  d.nsstr = 0;
  putlin(2, intp(deleted) + " structures deleted.");
}

// A mean that cannot be formed is said so, with the current structure
// unchanged, rather than shown as a mean with an RMSD of -1.
void mean() {
  const double r = armsd(telvadata.asel, 3);
  if (r < 0.0) {
    const int n = telvadata.nsstr;
    errmsg(n == 0   ? nostructures()
           : n == 1 ? "No mean structure: only 1 structure selected."
                    : "No mean structure: fewer than 4 selected atoms with coordinates.");
    return;
  }
  marktfunknown();
  putlin(2, "Mean structure calculated; RMSD " + realf(r, 0, 2) + " A.");
}

void hbonds() {
  double r[12];
  const char* names[6] = {"distHA", "distDA", "angleHDA", "angleDHA", "angleDAB", "energy"};
  for (int i = 0; i < 6; ++i) rrange(names[i], r[2 * i], r[2 * i + 1]);
  htable(iparam("structures"), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10],
         r[11]);
}

// Per-conformer assignments at high information levels, then the consensus.
void secondary() {
  Telvadata& d = telvadata;
  const int n = iparam("structures");
  const std::string word = rtrim(getpar("mode"));
  const std::vector<std::string> modes = {"classic", "normal", "psipred", "simple"};
  const int mode = int(std::find(modes.begin(), modes.end(), word) - modes.begin()) + 1;
  const int m = d.nsstr;
  if (m == 0) {
    errmsg(nostructures());
    return;
  }
  if (m == 1) {
    if (mode != 3) putlin(2, "@/Secondary structure:");
  } else {
    if (m >= 2 && inflev() >= 4) {
      std::vector<int> saved(static_cast<size_t>(m));
      for (int k = 1; k <= m; ++k) saved[size_t(k - 1)] = d.isstr(k);
      for (int k = 1; k <= m; ++k) {
        d.nsstr = 1;
        d.isstr(1) = saved[size_t(k - 1)];
        putlin(4, "@/Secondary structure of conformer " + intp(k) + ":");
        dssp(1, mode);
      }
      d.nsstr = m;
      for (int k = 1; k <= m; ++k) d.isstr(k) = saved[size_t(k - 1)];
    }
    if (mode != 3) putlin(2, "@/Consensus secondary structure in " + intp(n) + " or more conformers:");
  }
  dssp(n, mode);
  putlin(2, " ");
}

// The spec of violate: "significant" defaults to half the selected structures.
std::string violate_spec() {
  int sig = std::max(1, telvadata.nsstr / 2);
  return "significant=@i=" + std::to_string(sig) + " delete=0.0<=@r<=100.0=0.0 sum|average|rms ";
}

// A residue is kept when any one of its atoms is in the "keep" selection.
void overlay() {
  const Telvadata& d = telvadata;
  LArr keep, amask;
  keep.alloc(std::max(d.nr, 0));
  if (!rtrim(getpar("keep")).empty()) {
    // The keep selection is only a residue mask: the count of selected atoms stays.
    const int nsel = telvadata.nsel;
    getsel("keep", 1, amask);
    telvadata.nsel = nsel;
    if (haverr()) return;
    for (int r = 1; r <= d.nr; ++r)
      for (int a = d.ifira(r); a < d.ifira(r + 1); ++a)
        if (a <= amask.ubound() && amask(a)) keep(r) = true;
  }
  const double gap = rparam("gap"), decrease = rparam("decrease");
  if (option("cluster"))
    olyclu(keep, gap, decrease);
  else
    ovrlay(keep, gap, decrease);
}

// Re-evaluates the target function of the selected structures, then orders
// them so that the selected slots, in list order, hold ascending values
// (empty slots last). Slot 0 serves as scratch: the current structure is held
// and given back whole.
void sort() {
  Telvadata& d = telvadata;
  const TfHooks& h = tfhooks();
  if (d.nsstr <= 0) {
    errmsg(nostructures());
    return;
  }
  if (!h.swapup || !h.inifcn || !h.fcn) return;
  const KeepCurrent keep;
  h.swapup();
  h.inifcn(2);
  ori_data.max_oriw = 1;
  for (int i = 1; i <= d.nsstr; ++i) {
    const int s = d.isstr(i);
    copstr(s, 0);
    h.fcn(d.target(s));
    copstr(0, s);
  }
  ori_data.max_oriw = 0;
  for (int i = 1; i < d.nsstr; ++i) {
    const int s = d.isstr(i);
    int b = s;
    double v = d.target(s) < 0.0 ? 1e10 : d.target(s);
    for (int j = i + 1; j <= d.nsstr; ++j) {
      const int t = d.isstr(j);
      if (d.target(t) >= 0.0 && d.target(t) < v) b = t, v = d.target(t);
    }
    if (b == s) continue;
    copstr(s, 0);
    copstr(b, s);
    copstr(0, b);
  }
}

void swap() {
  LArr mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  const TfHooks& h = tfhooks();
  if (h.seliap) h.seliap(mask);
  int structures = iparam("structures");
  stable(mask, structures, rparam("gap"), option("apply"));
}

// Mode of the statistics: 1 sum, 2 average, 3 rms.
int viomode() { return option("sum") ? 1 : option("average") ? 2 : 3; }

// The statistics over no structure would be headings over nothing: said
// once instead.
void statistics(int significant, double del) {
  if (telvadata.nsstr == 0)
    putlin(2, nostructures());
  else
    viosta(viomode(), significant, del);
}

}  // namespace

void structcmd(Words& par, int& count, int) {
  params(par, count,
         "action=insert|mean|list|clear|copy|select|sort|violate|secondary|hbonds|swap|calibrate|"
         "overlay=list **");
  if (haverr()) return;
  const std::string action = rtrim(getpar("action")).substr(0, 20);
  setcmd("structures " + action);
  auto parse = [&](const std::string& spec) {
    params(par, count, spec);
    return !haverr();
  };
  if (action == "insert") {
    if (parse(" ")) insert();
  } else if (action == "mean") {
    if (parse(" ")) mean();
  } else if (action == "list") {
    if (parse("sum|average|rms")) statistics(telvadata.nsstr + 1, 0.0);
  } else if (action == "violate") {
    if (parse(violate_spec())) statistics(iparam("significant"), rparam("delete"));
  } else if (action == "hbonds") {
    if (parse("structures=@i=1 distHA=@rr=..2.4 distDA=@rr=* angleHDA=@rr=..35.0 "
              "angleDHA=@rr=* angleDAB=@rr=* energy=@rr=*"))
      hbonds();
  } else if (action == "secondary") {
    if (parse("structures=@i=1 mode=classic|normal|psipred|simple=normal")) secondary();
  } else if (action == "overlay") {
    if (parse("keep=*= gap=@r=0.4 decrease=@r=1.2 cluster")) overlay();
  } else if (action == "swap") {
    if (parse("selection=*= structures=@i=99999 gap=@r=0.0 apply")) swap();
  } else if (action == "sort") {
    if (parse(" ")) sort();
  } else if (action == "clear") {
    if (parse("all")) clear(option("all"));
  } else if (action == "select") {
    if (parse("*")) select(par, count);
  } else if (action == "copy") {
    // Slot numbers must be positive: a slot below 0 lies outside the arrays.
    if (parse("from=0<@i to=0<@i")) copy();
  } else if (action == "calibrate") {
    // Nothing calibrates the structures yet: said so rather than passed over.
    errmsg("Action \"calibrate\" of the command \"structures\" is not available yet.");
  }
}
