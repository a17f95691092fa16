// Comparison of consolidated shifts with the reference shift list, and the
// table and summary that end a consolidation.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "peaks/consolwork.h"

namespace {

// Marks a missing reference or deviation. It lies far above both cut-offs that screen it out, 1e10
// in hasref and 990 in exchange, so either value can be tested without a separate flag.
constexpr double kNone = 1e20;

bool hasref(const ConsolWork& w, int a) { return w.refsh[size_t(a)] < 1e10; }

void deviations(ConsolWork& w, int a) {
  // The sign is reference minus position: a reference of 4.50 and a cluster at 4.48 give +0.02.
  for (int c = 1; c <= w.ncl[size_t(a)]; ++c) w.dev(c, a) = hasref(w, a) ? w.refsh[size_t(a)] - w.pos(c, a) : kNone;
}

// The atom's own reference, else that of its pseudo atom or the enclosing one.
double reference(int a) {
  const Telvadata& d = telvadata;
  auto entry = [&](int b) { return b >= 1 && b <= d.na && d.iprotr(b, 1) > 0; };
  if (entry(a)) return d.shiftr(a, 1);
  const int q = d.iaq(a);
  // q must be a valid atom before iaq(q) is read below.
  if (q < 1 || q > d.na) return kNone;
  if (entry(q)) return d.shiftr(q, 1);
  const int q2 = d.iaq(q);
  if (q2 >= 1 && entry(q2)) return d.shiftr(q2, 1);
  return kNone;
}

// Exchanges the references of an open pair when the consolidated pair agrees
// better with them exchanged.
void exchange(ConsolWork& w, int a, int p) {
  // An atom without cluster or reference has a first deviation of 1e20, so the exchange needs both
  // for both atoms.
  if (!(std::abs(w.dev1(a)) < 990) || !(std::abs(w.dev1(p)) < 990)) return;
  const double t = w.tolat[size_t(a)];
  const double da = std::abs(w.dev1(a)), dp = std::abs(w.dev1(p));
  const double xa = std::abs(w.refsh[size_t(p)] - w.pos(1, a)), xp = std::abs(w.refsh[size_t(a)] - w.pos(1, p));
  const int direct = (da < t) + (dp < t), swapped = (xa < t) + (xp < t);
  // More deviations within a's tolerance win; on a tie the smallest single deviation decides. With
  // tolerance 0.03, references 4.10 and 4.30 and positions 4.29 and 4.12, none fits directly
  // (0.19, 0.18) but both fit exchanged (0.01, 0.02), so the references are swapped.
  if (swapped > direct || (swapped == direct && std::min(da, dp) > std::min(xa, xp))) {
    std::swap(w.refsh[size_t(a)], w.refsh[size_t(p)]);
    // cldev is derived from refsh, so the deviations of all clusters of both atoms are stale after
    // the swap.
    deviations(w, a);
    deviations(w, p);
  }
}

char flagof(const ConsolWork& w, int c, int a) {
  // Read from cldev directly because ConsolWork::dev is not a const method.
  const double dev = w.cldev[size_t(w.clfirst[size_t(a)] + c - 1)];
  if (!hasref(w, a)) return ' ';
  return std::abs(dev) <= w.tolat[size_t(a)] ? '=' : '!';
}

// Nearest reference to a cluster position within the tolerance, searching
// residues ever further from the atom's own, up to `near`; 0 when none.
int matching(const ConsolWork& w, int a, double x, int near) {
  const Telvadata& d = telvadata;
  const int r = d.iar(a);
  const double t = w.tolat[size_t(a)];
  double nearest = std::numeric_limits<double>::infinity();
  int best = 0;
  // Each pass widens the window by one residue on both sides and stops at the first width that
  // yields a match, so a close residue wins over a better fit further away. With x 8.20 and
  // tolerance 0.03, a reference of 8.26 in the own residue is passed over and 8.21 in the next one
  // is taken.
  for (int k = 0; k <= near; ++k) {
    bool took = false;
    const int r1 = std::max(1, r - k), r2 = std::min(d.nr, r + k);
    for (int b = d.ifira(r1); b < d.ifira(r2 + 1); ++b) {
      const double dist = std::abs(w.refsh[size_t(b)] - x);
      // nearest is carried over from narrower windows, so rescanned atoms cannot win again. Atoms
      // without reference hold 1e20 and never come within the tolerance.
      if (dist < nearest) {
        nearest = dist;
        if (dist <= t) best = b, took = true;
      }
    }
    if (took || (r1 == 1 && r2 == d.nr)) break;
  }
  return best;
}

std::string atomname(int b, int r) {
  const Telvadata& d = telvadata;
  std::string s(1, '(');
  if (d.iar(b) == r) return s.append(textutil::rtrim(d.anam(b))).append(1, ')');
  s.append(textio::fmta(d.anam(b), 5)).append(textio::fmti(d.ir(d.iar(b)), 5)).append(1, ')');
  squeze(s);
  return s.substr(0, 12);
}

// Reference and deviation fields: 8 columns, blank without reference.
std::string field(const ConsolWork& w, int a, double v, bool dev) {
  if (!hasref(w, a)) return std::string(8, ' ');
  std::string s = textio::fmtf(v, 8, 3);
  // A small negative deviation such as -0.0004 rounds to zero and is shown without its sign.
  if (dev && s == "  -0.000") s = "   0.000";
  return s;
}

// Counts atoms, not clusters. Identical, different and additional add up to assigned; the other
// two are subsets of different.
struct Counts {
  int assigned = 0, identical = 0, different = 0, nonneighbor = 0, incompatible = 0, additional = 0;
};

void tally(Counts& n, char flag, bool found, bool diffall) {
  ++n.assigned;
  n.identical += flag == '=';
  n.different += flag == '!';
  // With a negative `near` no search is made, so every different atom counts here.
  n.nonneighbor += flag == '!' && !found;
  n.incompatible += diffall;
  n.additional += flag == ' ';
}

bool alldiffer(const ConsolWork& w, int a) {
  if (!hasref(w, a)) return false;
  // An atom without clusters would pass this loop and give true; consolreport asks only for atoms
  // that have one.
  for (int c = 1; c <= w.ncl[size_t(a)]; ++c)
    if (!(std::abs(w.cldev[size_t(w.clfirst[size_t(a)] + c - 1)]) > w.tolat[size_t(a)])) return false;
  return true;
}

}  // namespace

void consolref(const DArr<bool>& mask, ConsolWork& w) {
  const Telvadata& d = telvadata;
  for (int a = 1; a <= d.na; ++a) {
    w.refsh[size_t(a)] = reference(a);
    deviations(w, a);
  }
  // Runs after all references and deviations are set, because exchange reads those of both
  // partners. p > a takes the pair from its lower atom only.
  for (int a = 1; a <= d.na; ++a) {
    const int p = w.ipartn[size_t(a)];
    if (p > a) exchange(w, a, p);
  }
  // Comes after the exchange, which may have given the atom another reference. If weights of 3 out
  // of a total of 4 lie within the tolerance, inref is 0.75.
  for (int a = 1; a <= d.na; ++a) {
    w.inref[size_t(a)] = 0.0;
    if (!mask(a) || w.ncl[size_t(a)] == 0 || !hasref(w, a)) continue;
    double in = 0.0;
    for (int j = w.ifirst[size_t(a)]; j < w.ifirst[size_t(a + 1)]; ++j)
      if (std::abs(w.ppma[size_t(j)] - w.refsh[size_t(a)]) < w.tolat[size_t(a)]) in += w.weip[size_t(j)];
    w.inref[size_t(a)] = in / w.wtot[size_t(a)];
  }
}

void consolreport(int near, ConsolWork& w) {
  const Telvadata& d = telvadata;
  putlin(3, "@/Atom  Residue      Ref   Shift     Dev  Extent " + strp("%inside") + strp("  %inref"));
  Counts acc, all;
  for (int a = 1; a <= d.na; ++a) {
    for (int c = 1; c <= w.ncl[size_t(a)]; ++c) {
      const char flag = flagof(w, c, a);
      const double x = w.pos(c, a);
      const int b = flag == '!' && near >= 0 ? matching(w, a, x, near) : 0;
      const std::string name = b > 0 ? " " + atomname(b, d.iar(a)) : std::string();
      const std::string dev = field(w, a, w.cldev[size_t(w.clfirst[size_t(a)] + c - 1)], true);
      if (c == 1) {
        std::string remark = (w.accept[size_t(a)] ? "  assigned" : "  ") + std::string(1, flag);
        remark = textutil::rtrim(remark) + name;
        putlin(3, strn(adescr(a), -14) + strn(field(w, a, w.refsh[size_t(a)], false), 8) + realf(x, 8, 3) +
                      strn(dev, 8) + realf(w.wtot[size_t(a)], 8, 1) + realf(100 * w.dens(1, a), 8, 1) +
                      realf(100 * w.inref[size_t(a)], 8, 1) + strp(remark));
        // Inside the branch for the first cluster, so that an atom with several clusters is
        // tallied once.
        const bool diffall = alldiffer(w, a);
        tally(all, flag, b > 0, diffall);
        if (w.accept[size_t(a)]) tally(acc, flag, b > 0, diffall);
      } else {
        // The 22 blanks replace the atom label (14) and reference (8), the next 8 the total
        // weight, and the last 10 the %inref column and the two blanks before the flag of an atom
        // not accepted.
        putlin(3, std::string(22, ' ') + realf(x, 8, 3) + strn(dev, 8) + std::string(8, ' ') +
                      realf(100 * w.dens(c, a), 8, 1) + strp(std::string(10, ' ') + flag + name));
      }
    }
  }
  putlin(2, "@/Shifts            Consolidated   Total");
  auto row = [](const std::string& label, int x, int y) { putlin(2, label + intn(x, 14) + intn(y, 8)); };
  row("Assigned       :", acc.assigned, all.assigned);
  row("Identical      :", acc.identical, all.identical);
  row("Different      :", acc.different, all.different);
  row("Non-neighboring:", acc.nonneighbor, all.nonneighbor);
  row("Incompatible   :", acc.incompatible, all.incompatible);
  row("Additional     :", acc.additional, all.additional);
}
