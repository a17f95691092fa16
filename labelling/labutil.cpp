// Shared services of the labelling engine.
#include "labelling/labutil.h"
#include <utility>
#include "labelling/plainline.h"
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace lab_utils {

namespace {
// Wildcard match: "*" any run, "?" one character, trailing blanks ignored.
bool wild(const std::string& s, const std::string& p) {
  // star is the place of the last "*" in the pattern and mark the text position up to which it has
  // swallowed. On a mismatch the star takes one more character and matching resumes after it.
  // "ALA" against "*A": the first A fits but text remains, so the star grows over "AL" and the
  // last A ends the match.
  size_t i = 0, j = 0, star = std::string::npos, mark = 0;
  while (i < s.size()) {
    if (j < p.size() && (p[j] == '?' || p[j] == s[i])) { ++i; ++j; }
    else if (j < p.size() && p[j] == '*') { star = j++; mark = i; }
    else if (star != std::string::npos) { j = star + 1; i = ++mark; }
    else return false;
  }
  while (j < p.size() && p[j] == '*') ++j;
  // Text is used up here, so only trailing stars may remain in the pattern.
  return j == p.size();
}
}  // namespace

void sortthispls(int* values, int* keys, int n, bool ascending) {
  // The inner loop starts at 0, not i + 1, and the comparison relies on that: after pass i the
  // first i + 1 keys are in order. Ascending, 3 1 2 stays as it is in pass 0, becomes 1 3 2 in
  // pass 1 and 1 2 3 in pass 2.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      bool x = ascending ? keys[j] > keys[i] : keys[j] < keys[i];
      if (x) {
        std::swap(keys[i], keys[j]);
        std::swap(values[i], values[j]);
      }
    }
}

void reversearray(int* a, int n) {
  // For odd n the middle entry stays in place.
  for (int k = 1; k <= n / 2; ++k) std::swap(a[k - 1], a[n - k]);
}

int asnameconverttonumber(const std::string& name) {
  std::string n = rtrim(name);
  // The first match wins if a name occurs twice in the library.
  for (int i = 1; i <= telvadata.naa; ++i)
    if (rtrim(telvadata.aanam(i)) == n) return i;
  return -1;
}

int atomnameconverttonumber(const std::string& name) {
  std::string n = rtrim(name.substr(0, 6));
  for (int k = 1; k <= telvadata.nattyp; ++k)
    if (rtrim(telvadata.attyp(k)) == n) return k;
  return -1;
}

void select_as(const std::string& pattern) {
  std::string p = rtrim(pattern.substr(0, 5));
  // Flags are only set here, so the selection adds to what was already selected.
  for (int a = 1; a <= telvadata.na; ++a)
    if (wild(rtrim(telvadata.rnam(telvadata.iar(a))), p)) telvadata.asel(a) = true;
}

// Both arrays are filled here and their old contents are lost: list needs room for 12 entries and
// uniq for the 6 distinct values, kept in order of first appearance.
void remove_dups(int* list, int* uniq, int& count) {
  static const int fixed[12] = {1, 2, 3, 2, 2, 4, 5, 5, 4, 6, 6, 5};
  for (int i = 0; i < 12; ++i) list[i] = fixed[i];
  count = 1;
  uniq[0] = list[0];
  for (int i = 1; i < 12; ++i) {
    bool seen = false;
    for (int k = 0; k < count; ++k) seen = seen || uniq[k] == list[i];
    if (!seen) uniq[count++] = list[i];
  }
  std::string t = "Unique list has " + std::to_string(count) + " elements: ";
  for (int k = 0; k < count; ++k) t += plain::fint(uniq[k]) + " ";
  plain::raw(t);
}

namespace {
// A residue with an atom of a chemical element; a linker between chains has
// none. A sequence held without its atoms counts as amino acids throughout.
bool real_residue(int r) {
  const Telvadata& d = telvadata;
  // Atoms of residue r run from ifira(r) up to but not including ifira(r + 1), so the entry after
  // r must exist too. Without usable atom data the residue counts as real.
  if (!d.ifira.allocated() || !d.iael.allocated() || r < d.ifira.lbound() || r + 1 > d.ifira.ubound()) return true;
  const int lo = d.ifira(r), hi = d.ifira(r + 1);
  if (lo < d.iael.lbound() || hi <= lo || hi - 1 > d.iael.ubound() || hi - 1 > d.na) return true;
  for (int a = lo; a < hi; ++a)
    if (chemical_element(d.iael(a))) return true;
  return false;
}
}  // namespace

// The range test comes first, so i + 1 is at most nr when real_residue looks at it.
bool peptide_pair(int i) { return i >= 1 && i < telvadata.nr && real_residue(i) && real_residue(i + 1); }

bool samplenumber(int sample) {
  if (sample >= 1 && sample <= uniquepairs::kSamples) return true;
  errmsg("Illegal sample number " + intp(sample) + ".");
  return false;
}

// With 20 samples the largest code is 1048575, all 20 bits set.
bool labcode(int code) { return code >= 0 && code <= (1 << uniquepairs::kSamples) - 1; }

std::string codefault(int code) {
  return "Code " + intp(code) + " does not fit the " + intp(uniquepairs::kSamples) + " samples of a labelling";
}

bool labtype(int type) { return type >= 1 && (telvadata.naa < 1 || type <= telvadata.naa); }

bool labcount(int n) { return n >= 0; }

}  // namespace lab_utils
