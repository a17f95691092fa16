// Statistics of the final peak assignments, compared with the reference
// assignments where present; colours each selected peak by its class.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "restraints/noeassign.h"

namespace {

void line(const std::string& label, int count) { putlin(3, label + intn(count, 7)); }

std::string inlabel(const std::string& name) {
  // Cutting or padding the name to 34 characters makes the label as wide as the fixed ones, so the
  // counts line up.
  std::string s = name.substr(0, std::min<std::size_t>(name.size(), 34));
  s.resize(34, ' ');
  return "    in " + s + ":";
}

}  // namespace

// Walks over the selected peaks, sorts each into the counters, colours its lines and prints the
// totals at the end. The counters exclude each other only within a group, such as short, medium
// and long range.
void pikcmp(const IArr& unasviol) {
  Telvadata& t = telvadata;
  int nsel = 0, nass = 0, nuna = 0, nnone = 0, nlow = 0, nmid = 0, nhigh = 0, ndiag = 0, noff = 0,
      nuniq = 0, nshort = 0, nmed = 0, nlong = 0, ninter = 0, nref = 0, nident = 0, ncomp = 0,
      nincomp = 0, naddref = 0, naddass = 0;
  std::vector<int> lsel(std::size_t(std::max(t.npkl, 0)) + 1), luna(lsel.size());
  for (int i = 1; i <= t.npeaks; ++i) {
    if (t.inpk(i) <= 0 || !t.psel(i)) continue;
    int last = i + t.inpk(i) - 1, l = t.ipkl(i);
    ++nsel;
    // The list number is checked before it is used as an index; a peak outside the range still
    // enters the totals.
    if (l >= 1 && l <= t.npkl) ++lsel[std::size_t(l)];
    bool ref = t.iparef(1, i) > 0 && t.iparef(2, i) > 0;
    // Only references between two different atoms count as cross peaks.
    if (ref && t.iparef(1, i) != t.iparef(2, i)) ++nref;
    int cls;
    if (t.ipa(1, i) < 1 || t.ipa(2, i) < 1) {
      ++nuna;
      if (l >= 1 && l <= t.npkl) ++luna[std::size_t(l)];
      // The violation is in hundredths of an Angstrom, so 49 is 0.49 A and falls into the lowest
      // band; -1 marks a peak without any possibility.
      int v = unasviol(i);
      if (v == -1) ++nnone;
      else if (v >= 0 && v <= 49) ++nlow;
      else if (v >= 50 && v <= 299) ++nmid;
      else if (v >= 300) ++nhigh;
      if (ref) ++naddref;
      cls = 4;
    } else {
      ++nass;
      // The range class follows the closest of all assignments: lines with residue differences of
      // 7 and 3 make the peak medium-range.
      int s = INT_MAX;
      bool diag = false, inter = true;
      for (int j = i; j <= last; ++j) {
        int a1 = t.ipa(1, j), a2 = t.ipa(2, j);
        s = std::min(s, std::abs(t.iar(a1) - t.iar(a2)));
        if (a1 == a2) diag = true;
        // One assignment within a single molecule, or a missing molecule table, is enough to make
        // the peak not intermolecular.
        if (t.irmol.size() == 0 || t.irmol(t.iar(a1)) == t.irmol(t.iar(a2))) inter = false;
      }
      bool compare = ref;
      // A single diagonal line makes the whole peak diagonal and keeps it out of the cross peak
      // statistics.
      if (diag) {
        ++ndiag;
      } else {
        ++noff;
        if (t.inpk(i) == 1) ++nuniq;
        if (s < 2) ++nshort;
        else if (s < 5) ++nmed;
        else ++nlong;
        if (inter) ++ninter;
        if (!ref) ++naddass;
      }
      cls = 3;
      if (compare) {
        bool found = false;
        // The reference counts as found if any line of the peak names the same two atoms in the
        // same order.
        for (int j = i; j <= last && !found; ++j)
          found = t.ipa(1, j) == t.iparef(1, i) && t.ipa(2, j) == t.iparef(2, i);
        // Colours are 1 for a reference that was found, 2 for one that was not, 3 for an assigned
        // peak without reference and 4 for an unassigned peak. Diagonal peaks are coloured too,
        // but the counts below leave them out.
        cls = found ? 1 : 2;
        if (!diag) {
          if (found) {
            ++ncomp;
            // Identical means that the matching line is the peak's only one, so these peaks are
            // also among the compatible ones.
            if (t.inpk(i) == 1) ++nident;
          } else {
            ++nincomp;
          }
        }
      }
    }
    // All lines of the peak take the same colour, not just the first.
    for (int j = i; j <= last; ++j) t.icolor(j) = cls;
  }
  putlin(3, "@/Peaks:");
  line("  selected                               :", nsel);
  if (t.npkl > 1)
    for (int l = 1; l <= t.npkl; ++l) line(inlabel(t.pklnam(l)), lsel[std::size_t(l)]);
  line("  assigned                               :", nass);
  line("  unassigned                             :", nuna);
  line("    without assignment possibility       :", nnone);
  line("    with violation below 0.5 A           :", nlow);
  line("    with violation between 0.5 and 3.0 A :", nmid);
  line("    with violation above 3.0 A           :", nhigh);
  if (t.npkl > 1)
    for (int l = 1; l <= t.npkl; ++l) line(inlabel(t.pklnam(l)), luna[std::size_t(l)]);
  line("  with diagonal assignment               :", ndiag);
  putlin(3, "Cross peaks:");
  line("  with off-diagonal assignment           :", noff);
  line("  with unique assignment                 :", nuniq);
  line("  with short-range assignment    |i-j|<=1:", nshort);
  line("  with medium-range assignment 1<|i-j|<5 :", nmed);
  line("  with long-range assignment     |i-j|>=5:", nlong);
  if (t.nmol > 1) line("  with intermolecular assignment         :", ninter);
  if (nref >= 1) {
    putlin(3, "Comparison with reference assignment:");
    line("  Cross peaks with reference assignment  :", nref);
    line("  with identical reference assignment    :", nident);
    line("  with compatible reference assignment   :", ncomp);
    line("  with incompatible reference assignment :", nincomp);
    line("  with additional reference assignment   :", naddref);
    line("  with additional assignment             :", naddass);
  }
}
