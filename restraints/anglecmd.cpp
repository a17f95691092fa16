// The torsion-angle command `angles`: select, count, set, delete, flip,
// ramachandran and split.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/rama.h"
#include "files/textio.h"
#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/needs.h"
#include "model/diststat.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/selectdata.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "restraints/anglecmd.h"
#include "structure/target.h"

namespace {

using textutil::rtrim;

constexpr double kDeg = 57.29577951308232;

int nsel(const LArr& mask) {
  int n = 0;
  for (int k = 1; k <= telvadata.nd; ++k) n += mask(k);
  return n;
}

void selectcount(Words& par, int& count, const LArr& mask, bool store) {
  params(par, count, "save=*=");
  if (haverr()) return;
  Telvadata& d = telvadata;
  if (store)
    for (int k = 1; k <= d.nd; ++k) d.dsel(k) = mask(k);
  const std::string save = rtrim(getpar("save"));
  if (!save.empty()) savsel(save, mask, 2);
  if (inflev() > 3) {
    for (int r = 1; r <= d.nr; ++r) {
      std::string text;
      for (int p = d.ifird(r); p <= d.ifird(r + 1) - 1; ++p) {
        int k = d.idord(p);
        if (!mask(k)) continue;
        std::string name = rtrim(d.dnam(k));
        text += k > d.ndfree ? " (" + name + ")" : " " + name;
      }
      if (text.empty()) continue;
      std::string rn = d.rnam(r).substr(0, 5);
      rn.resize(5, ' ');
      putlin(4, rn + intn(d.ir(r), 4) + ":" + text.substr(0, 200));
    }
  }
  putlin(2, intp(nsel(mask)) + " out of " + plural(d.nd, "angle") + " selected.");
}

bool illegal(int flag, const std::string& expr) {
  if (flag == 0) return false;
  errmsg("Illegal function " + strq(expr) + ".");
  return true;
}

// A steric lower limit set by hand (distances vdw), by its atoms.
struct SetLimit {
  int a, b;
  double limit;
};

// The limits of the steric lists that differ from those a build for the
// present tree gives: those set by hand. When a limit was set since the last
// build, the lists are built anew for the comparison (they are so at the end
// in any case); else there is none and nothing is built.
std::vector<SetLimit> set_limits() {
  Telvadata& d = telvadata;
  std::vector<SetLimit> out;
  if (d.navdw < 2 || !d.vdwlol.edited() || d.vdwlol.exceptions() == 0) return out;
  const StericLimits old = d.vdwlol;
  std::vector<int> atoms(std::size_t(d.navdw) + 1, 0);
  for (int p = 1; p <= d.navdw; ++p) atoms[std::size_t(p)] = d.iavdw(p);
  vdwatm();
  if (haverr() || d.navdw + 1 != int(atoms.size())) return out;
  old.each_exception([&](int p, int q, double v) {
    if (d.vdwlol.get(p, q) != v) out.push_back({atoms[std::size_t(p)], atoms[std::size_t(q)], v});
  });
  return out;
}

// New torsion tree with the angles at sequence positions flagged by keep.
// The tree numbers the angles anew, so the mask is carried over by sequence
// position for the options applied after it.
template <class F>
bool retree(F keep, LArr& mask) {
  Telvadata& d = telvadata;
  LArr flags, bypos;
  flags.alloc(std::max(d.nd, 1));
  bypos.alloc(std::max(d.nd, 1));
  int nfree = 0;
  for (int p = 1; p <= d.nd; ++p) flags(p) = keep(d.idord(p)), bypos(p) = mask(d.idord(p)), nfree += flags(p);
  // A tree without free angles is refused before it is built: the molecule
  // keeps its tree (tree() would leave no free angle over the old units).
  if (nfree == 0) {
    errmsg("No rotatable dihedral angles.");
    return false;
  }
  // Only a comparison changes the limits before the tree: kept for a refusal.
  std::optional<StericLimits> before;
  if (d.vdwlol.edited()) before = d.vdwlol;
  const std::vector<SetLimit> limits = set_limits();
  if (!tree(flags)) {
    if (before) d.vdwlol = *before, setsvw();
    return false;
  }
  for (int p = 1; p <= d.nd; ++p) mask(d.idord(p)) = bypos(p);
  gener();
  // The steric pair limits follow the rigid units: pairs that the new tree
  // fixes need no check, pairs it frees need one. The limits set by hand
  // stay in force.
  vdwatm();
  if (haverr()) return false;
  for (const SetLimit& l : limits) {
    const int p = d.javdw(l.a), q = d.javdw(l.b);
    if (p >= 1 && q >= 1 && p != q) d.vdwlol.set(std::min(p, q), std::max(p, q), l.limit);
  }
  if (!limits.empty()) setsvw();
  return true;
}

// Fixing every rotatable angle would leave no tree: refused, saying which
// selection took them all in and what to give instead.
void refuse_fixing_all(int nfree, const std::string& sel) {
  const std::string which = sel.empty() ? "the selection stored by \"angles select\"" : "the selection " + strq(sel);
  errmsg("Nothing fixed: " + which + " holds every rotatable angle (" + intp(nfree) +
         "), and at least one must stay rotatable.");
  putlin(2, "Fix a smaller selection, such as \"PHI PSI 2..4\"; angles count " + (sel.empty() ? "" : strq(sel) + " ") +
                "info=full lists the angles selected, the fixed ones in parentheses.");
}

void set(Words& par, int& count, LArr& mask, const std::string& sel) {
  params(par, count, "value=*= free fixed rigid cis trans");
  if (haverr()) return;
  Telvadata& d = telvadata;
  const int n = nsel(mask);
  if (n == 0) {
    putlin(2, "No angles selected.");
    return;
  }
  const std::string value = rtrim(getpar("value").substr(0, 200));
  bool given = !value.empty();
  for (const char* o : {"free", "fixed", "rigid", "cis", "trans"}) given = given || option(o);
  if (!given) {
    wrnmsg("Nothing set: no value given.");
    return;
  }
  if (!value.empty()) {
    if (d.i0styp > 1) {
      errmsg("Cannot set angles in rigid structure.");
      return;
    }
    std::vector<double> a(size_t(std::max(d.nd, 1)));
    std::vector<bool> sel(size_t(std::max(d.nd, 0)));
    bool fixed = false;
    for (int k = 1; k <= d.nd; ++k) {
      a[size_t(k - 1)] = d.dval(k) * kDeg;
      sel[size_t(k - 1)] = mask(k);
      fixed = fixed || (mask(k) && k > d.ndfree);
    }
    int flag = 0;
    funcrm(value, "value", a.data(), sel, d.nd, flag);
    if (illegal(flag, value)) return;
    for (int k = 1; k <= d.nd; ++k)
      if (mask(k)) d.dval(k) = a[size_t(k - 1)] / kDeg;
    if (fixed) gencor(1);
    gener();
    putlin(2, "Value of " + plural(n, "angle") + " set.");
  }
  // How many selected angles change state: those already in it are said so.
  auto changing = [&](bool tofree) {
    int m = 0;
    for (int k = 1; k <= d.nd; ++k) m += mask(k) && (k > d.ndfree) == tofree;
    return m;
  };
  auto retreed = [&](int m, const std::string& done, const std::string& state) {
    const std::string were = (n - m == 1 ? " was " : " were ") + state + " already.";
    if (m == n)
      putlin(2, plural(n, "angle") + done + ".");
    else if (m == 0)
      putlin(2, "No angle" + done + ": the " + plural(n, "angle") + " selected" + were);
    else
      putlin(2, plural(m, "angle") + done + "; the other " + intp(n - m) + " selected" + were);
    putlin(4, intp(d.ndfree) + " free and " + intp(d.nd - d.ndfree) + " fixed angles.");
  };
  if (option("free")) {
    const int m = changing(true);
    if (!retree([&](int k) { return k <= d.ndfree || mask(k); }, mask)) return;
    retreed(m, " made rotatable", "rotatable");
  }
  if (option("fixed")) {
    const int m = changing(false);
    if (m == d.ndfree) return refuse_fixing_all(m, sel);
    if (!retree([&](int k) { return k <= d.ndfree && !mask(k); }, mask)) return;
    retreed(m, " fixed", "fixed");
  }
  for (int c = 0; c < 2; ++c) {
    if (!option(c == 0 ? "cis" : "trans")) continue;
    int m = 0;
    for (int k = 1; k <= d.nd; ++k)
      if (mask(k) && d.dnam(k).substr(0, 5) == "OMEGA") {
        d.cis(d.idr(k)) = c == 0;
        ++m;
      }
    putlin(2, plural(m, "OMEGA angle") + (c == 0 ? " set cis." : " set trans."));
  }
  if (option("rigid")) {
    for (int p = 1; p <= d.nd; ++p) d.drigid(p) = mask(d.idord(p));
    gencor(0);
    gener();
    putlin(2, plural(n, "rigid unit") + " taken from current coordinates (not library).");
  }
}

void del(Words& par, int& count, const LArr& mask) {
  params(par, count, " ");
  if (haverr()) return;
  Telvadata& d = telvadata;
  // The OR group of each restraint kept (its first record before the
  // deletion): the group pointers are rebuilt over the restraints kept, so
  // that a group losing members keeps the others together and no group
  // joins its neighbour.
  std::vector<int> group(size_t(d.naco) + 1, 0);
  int kept = 0;
  for (int i = 1; i <= d.naco; ++i) {
    int k = d.iacod(i);
    const int first = d.inaco(i) >= 1 || i + d.inaco(i) < 1 ? i : i + d.inaco(i);
    if (k >= 1 && k <= d.nd && mask(k)) continue;
    ++kept;
    group[size_t(kept)] = first;
    if (kept != i) copaco(i, kept);
  }
  for (int j = 1, head = 1; j <= kept; ++j) {
    if (j == 1 || group[size_t(j)] != group[size_t(j) - 1]) {
      head = j;
      d.inaco(j) = 1;
    } else {
      ++d.inaco(head);
      d.inaco(j) = head - j;
    }
  }
  putlin(2, intp(d.naco - kept) + " angle restraints deleted.");
  d.naco = kept;
}

void split(Words& par, int& count, const LArr& mask) {
  Telvadata& d = telvadata;
  if (d.nsstr < 1) {
    errmsg(nostructures());
    return;
  }
  params(par, count, "structures=@i=1 decrease=@r=4.0 all");
  if (haverr()) return;
  const int minsize = iparam("structures");
  const double decrease = rparam("decrease");
  const bool all = option("all");
  const int ns = d.nsstr;
  std::string head = "Split angles:    mean1  mean2    dev   #";
  head.resize(40, ' ');
  head += intn(1, 2);
  for (int s = 5; s <= ns; s += 5) head += intn(s, s == 5 ? 4 : 5);
  putlin(2, head);
  std::vector<double> v(static_cast<size_t>(ns));
  std::vector<int> iclu(static_cast<size_t>(ns));
  int found = 0;
  for (int k = 1; k <= d.ndfree; ++k) {
    if (!mask(k)) continue;
    if (!all) {
      bool heavy = false;
      for (int a = d.ida(3, k) + 1; a <= std::min(d.lda(k), d.na) && !heavy; ++a) heavy = d.iael(a) > 1;
      if (!heavy) continue;
    }
    for (int s = 1; s <= ns; ++s) v[size_t(s - 1)] = d.dval(d.nd * d.isstr(s) + k);
    double mean, sd, m1, m2, sd12;
    angave(v.data(), ns, mean, sd, m1, m2, sd12, iclu.data(), false);
    int n2 = 0;
    for (int s = 0; s < ns; ++s) n2 += iclu[size_t(s)] == 2;
    if (n2 < minsize || !(sd > decrease * sd12)) continue;
    ++found;
    std::string marks(size_t(ns), ' ');
    for (int s = 0; s < ns; ++s)
      if (iclu[size_t(s)] == 2) marks[size_t(s)] = '+';
    // A count of a thousand structures or more fills its column.
    std::string line = rtrim(ddescr(k)) + textio::fmtf(m1 * kDeg, 8, 1) + textio::fmtf(m2 * kDeg, 7, 1) +
                       textio::fmtf(sd12 * kDeg, 7, 1);
    textio::addcol(line, textio::fmtiw(n2, 4));
    putlin(2, strp(line + " " + rtrim(marks)));
  }
  putlin(2, plural(found, "split dihedral angle distribution") + ".");
}

}  // namespace

void angles(Words& par, int& count, int) {
  params(par, count, "action=select|count|set|delete|flip|ramachandran|split=list **");
  if (haverr()) return;
  const std::string action = rtrim(getpar("action")).substr(0, 20);
  setcmd("angles " + action);
  params(par, count, "selection=*= **");
  if (haverr()) return;
  LArr mask;
  const std::string sel = rtrim(getpar("selection"));
  getsel("selection", 2, mask);
  if (haverr()) return;
  if (action == "select" || action == "count") {
    selectcount(par, count, mask, action == "select");
  } else if (action == "set") {
    set(par, count, mask, sel);
  } else if (action == "delete") {
    del(par, count, mask);
  } else if (action == "flip" || action == "ramachandran") {
    params(par, count, " ");
    if (haverr()) return;
    if (action == "flip")
      flip(mask);
    else
      rama(mask);
  } else if (action == "split") {
    split(par, count, mask);
  }
}
