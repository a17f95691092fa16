// The shift-list command `shifts`: option frame and dispatch, the presence
// rule of shift groups and the actions initialize, missing, incomplete, d2o,
// renumber and collapse; consolidate, assign and compare are handed on.
#include "peaks/shifts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "peaks/consol.h"
#include "peaks/shiftactions.h"
#include "peaks/shiftops.h"
#include "model/quantities.h"

namespace {

using textutil::rtrim;

constexpr int kDeleted = -999999;

int countmask(const DArr<bool>& mask) {
  int n = 0;
  for (int a = 1; a <= telvadata.na; ++a) n += mask(a);
  return n;
}

// Lists the flagged atoms residue by residue (level 3), the header before the
// first line; returns how many atoms are flagged.
int residuelines(const Flags& flag, const std::string& header) {
  const Telvadata& d = telvadata;
  bool first = true;
  int n = 0;
  for (int r = 1; r <= d.nr; ++r) {
    std::string buf;
    for (int a = d.ifira(r); a < d.ifira(r + 1); ++a)
      if (flag[size_t(a)]) {
        buf += ' ';
        buf += rtrim(d.anam(a));
        ++n;
      }
    if (buf.empty()) continue;
    if (buf.size() > 250) buf.resize(250);
    if (first) putlin(3, header);
    first = false;
    putlin(3, strn(d.rnam(r), -5) + intn(d.ir(r), 4) + "  " + strp(buf));
  }
  return n;
}

// An atom with an entry keeps its number (an entry without a shift included);
// a new entry is numbered by its atom unless that number belongs to another
// atom of the list already (peaks read later are assigned through these
// numbers).
void initialize(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  int lists = std::min(std::max(1, d.npkl), d.iprot.extent(2));
  for (int l = 1; l <= lists; ++l) {
    EntryNumbers numbers(l, {});
    for (int a = 1; a <= d.na; ++a) {
      if (!mask(a)) continue;
      const int old = d.iprot(a, l);
      const int e = old == 0 || old == kDeleted ? numbers.take(a) : std::abs(old);
      if (e == 0) return;
      d.iprot(a, l) = e;
      d.shift(a, l) = kNoShift, d.dshift(a, l) = 0.0;
    }
  }
  putlin(2, plural(countmask(mask), "chemical shift") + " initialized.");
}

void missing(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  Flags pres = shiftentries();
  int found = 0;
  for (int a = 1; a <= d.na; ++a) found += mask(a) && pres[size_t(a)];
  presence(pres);
  Flags flag(size_t(d.na) + 1, 0);
  for (int a = 1; a <= d.na; ++a) flag[size_t(a)] = mask(a) && !pres[size_t(a)];
  int miss = residuelines(flag, "Residue     missing shifts");
  float complete = 100.0f * float(found) / float(std::max(1, found + miss));
  putlin(2, plural(miss, "missing chemical shift") + ", completeness " + realf(complete, 0, 1) + strp("%."));
}

void incomplete(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  Flags flag(size_t(d.na) + 1, 0);
  for (int q = 1; q <= d.na; ++q) {
    if (!mask(q) || d.iael(q) != 0) continue;
    for (int k = 1; k <= d.nqa1(q) && !flag[size_t(q)]; ++k) flag[size_t(q)] = d.iprot(d.iqa(k, q), 1) < 1;
  }
  int n = residuelines(flag, "Residue     incomplete/degenerate shifts");
  putlin(2, plural(n, "incomplete or degenerate chemical shift") + ".");
}

void d2o(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  int n = 0;
  for (int a = 1; a <= d.na; ++a) {
    if (!mask(a) || d.iael(a) != 1) continue;
    int h = d.iah(a);
    if (h < 1 || (d.iael(h) != 7 && d.iael(h) != 8 && d.iael(h) != 16)) continue;
    d.iprot(a, 1) = kDeleted, d.shift(a, 1) = kNoShift;
    ++n;
  }
  putlin(2, plural(n, "labile proton shift") + " deleted.");
}

// Every allocated column, also beyond npkl: a shift list read with `append`
// has a column of its own behind those of the peak lists. An entry takes its
// atom's number unless an atom left out of the selection holds that number;
// an entry without a shift (negative) and an atom without an entry get the
// number negated, and hold it like any other.
void renumber(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  Flags held(size_t(d.na) + 1, 0);
  for (int a = 1; a <= d.na; ++a) held[size_t(a)] = !mask(a);
  for (int l = 1; l <= d.iprot.extent(2); ++l) {
    EntryNumbers numbers(l, held);
    for (int a = 1; a <= d.na; ++a) {
      if (!mask(a)) continue;
      int e = numbers.take(a);
      if (e == 0) return;
      d.iprot(a, l) = d.iprot(a, l) >= 0 ? e : -e;
    }
  }
  putlin(2, plural(countmask(mask), "shift") + " renumbered.");
}

void handon(DArr<bool>& mask, int mode) {
  double extent = rparam("extent"), concentration = rparam("concentration");
  int ambiguity = iparam("ambiguity"), group = iparam("group"), neighbors = iparam("neighbors");
  int near = iparam("near");
  bool apply = option("apply"), applyall = option("applyall"), add = option("add");
  bool heavy = option("heavy");
  consol(mask, mode, extent, concentration, ambiguity, group, neighbors, near, apply, applyall, add, heavy);
}

// The option spec of each action (compare takes none).
std::string actionspec(const std::string& action) {
  if (action == "collapse") return "selection=*= tolerance=" + quantity::optionreal(quantity::kTolerance) + "=0.01";
  if (action == "consolidate" || action == "assign")
    return std::string("selection=*= extent=@r=1.0 concentration=@r=0.8 ambiguity=@i=3 ") +
           "group=@i=0 neighbors=@i=0 near=@i=1 " + "apply applyall add heavy";
  if (action == "randomcoil") return "selection=*= spread=@r=-1.0 gamma=@r=1.0 maximum add";
  if (action == "adapt") return "selection=*= nmin=@i=1 contribution=@r=0.66 purge";
  if (action == "unusual") return "selection=*= deviation=@r=4.0";
  if (action == "converge") return "hydrogen=@r=0.3 hetero=@r=1.0 selection=*= ";
  return "selection=*= ";
}

}  // namespace

void shiftcolumn1() {
  Telvadata& d = telvadata;
  auto have = [&](const auto& t) { return t.allocated() && t.extent(1) >= d.na && t.extent(2) >= 1; };
  if (have(d.iprot) && have(d.shift) && have(d.dshift)) return;
  // Room for column 1 without counting it as a peak list.
  int n = d.npkl;
  d.npkl = std::max(n, 1);
  alopkl();
  d.npkl = n;
}

void shifts(Words& par, int& count, int) {
  params(par, count,
         std::string("action=missing|incomplete|adapt|d2o|check|unusual|converge|randomcoil|renumber|") +
             "compare|consolidate|collapse|assign|initialize" + "=missing **");
  if (haverr()) return;
  std::string action = rtrim(getpar("action")).substr(0, 20);
  setcmd("shifts " + action);
  if (action == "compare") {
    compare();
    return;
  }
  params(par, count, actionspec(action));
  if (haverr()) return;
  double hydrogen = 0.0, hetero = 0.0;
  if (action == "converge") hydrogen = rparam("hydrogen"), hetero = rparam("hetero");
  DArr<bool> mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  shiftcolumn1();
  if (action == "initialize") {
    initialize(mask);
  } else if (action == "missing") {
    missing(mask);
  } else if (action == "incomplete") {
    incomplete(mask);
  } else if (action == "d2o") {
    d2o(mask);
  } else if (action == "adapt") {
    adapt(mask);
  } else if (action == "unusual") {
    unusual(mask);
  } else if (action == "check") {
    check(mask);
  } else if (action == "converge") {
    converge(mask, hydrogen, hetero);
  } else if (action == "randomcoil") {
    randomcoil(mask);
  } else if (action == "renumber") {
    renumber(mask);
  } else if (action == "consolidate" || action == "assign") {
    handon(mask, action == "consolidate" ? 0 : 1);
  } else if (action == "collapse") {
    int n = collapse(mask, rparam("tolerance"));
    putlin(2, plural(n, "degenerate shift") + " collapsed.");
  }
}
