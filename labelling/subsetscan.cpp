// Atom selection by residue name, counters of selected atoms and peaks, and
// the command optimizelabeling, which scores every subset of the sequence's
// residue types as a selective labelling.
#include <bit>
#include <cstdint>
#include <map>
#include <vector>

#include "labelling/labutil.h"
#include "labelling/patternopt.h"
#include "labelling/plainline.h"
#include "labelling/overlap.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace labsel {

namespace {
constexpr size_t kTextMax = 2000;  // display texts of the HTML output

void clip(std::string& s) {
  if (s.size() > kTextMax) s.resize(kTextMax);
}
}  // namespace

void reset_selection_for_as(const std::string& name) {
  Telvadata& t = telvadata;
  // The atoms select_as would set, found with select_as itself.
  std::vector<char> keep(size_t(t.na) + 1, 0);
  for (int a = 1; a <= t.na; ++a) keep[a] = t.asel(a), t.asel(a) = false;
  lab_utils::select_as(name);
  for (int a = 1; a <= t.na; ++a) t.asel(a) = keep[a] && !t.asel(a);
}

void reset_selection() {
  for (int a = 1; a <= telvadata.na; ++a) telvadata.asel(a) = false;
}

bool check_if_as_in_seq(const std::string& name) {
  std::string n = lab_utils::pad(name, 5);
  for (int i = 1; i <= telvadata.nr; ++i)
    if (lab_utils::pad(telvadata.rnam(i), 5) == n) return true;
  return false;
}

double normreals(double x, double y) {
  if (y == 0.0) return 0.0;
  return x / double(float(telvadata.naa) + 0.1f);
}

int nr_selected_atoms() {
  int n = 0;
  for (int a = 1; a <= telvadata.na; ++a) n += telvadata.asel(a) ? 1 : 0;
  return n;
}

void show_selection() { putlin(2, "Momentane Selection:" + intp(nr_selected_atoms())); }

bool checkatomselection(int p) {
  const Telvadata& t = telvadata;
  if (p < 1 || p > t.npeaks) return false;
  auto sel = [&](int a) { return a >= 1 && a <= t.na && t.asel(a); };
  int a1 = t.ipa(1, p), a2 = t.ipa(2, p);
  if (!sel(a1) || !sel(a2)) return false;
  return t.iah.allocated() && sel(t.iah(a2));
}

int nr_selected_peaks() {
  int n = 0;
  for (int p = 1; p <= telvadata.npeaks; ++p)
    if (checkatomselection(p) && telvadata.psel(p)) ++n;
  return n;
}

void buildoutput(const std::string& name, bool flag, int mode, std::string& line,
                 std::string& marks) {
  if (mode == 1) {
    line = std::string(flag ? "<font color=blue>" : "<font color=black>") +
           lab_utils::pad(name, 5) + "</font>";
  } else {
    line = lab_utils::rtrim(line) + lab_utils::rtrim(name.substr(0, 5));
    marks = lab_utils::rtrim(marks);
    if (flag) marks += "*";
  }
  clip(line), clip(marks);
}

bool is_data_in() { return false; }

}  // namespace labsel

namespace {

// Atoms that share the same set of matching names count together, so that
// the number of atoms a subset selects is a sum over a few groups.
struct NameGroups {
  std::vector<std::pair<uint32_t, int>> groups;  // name mask, atom count
};

NameGroups group_atoms(const std::vector<std::string>& names) {
  Telvadata& t = telvadata;
  std::vector<uint32_t> mask(size_t(t.na) + 1, 0);
  for (size_t b = 0; b < names.size(); ++b) {
    labsel::reset_selection();
    lab_utils::select_as(names[b]);
    for (int a = 1; a <= t.na; ++a)
      if (t.asel(a)) mask[a] |= uint32_t(1) << b;
  }
  labsel::reset_selection();
  std::map<uint32_t, int> count;
  for (int a = 1; a <= t.na; ++a)
    if (mask[a]) ++count[mask[a]];
  return {std::vector<std::pair<uint32_t, int>>(count.begin(), count.end())};
}

void name_lines(uint32_t set, const std::vector<std::string>& names) {
  for (size_t b = 0; b < names.size(); ++b)
    if (set >> b & 1u) putlin(2, strq(names[b]));
}

}  // namespace

// The score of a subset is its type ratio t / (naa + 0.1) divided by one plus
// the number of atoms the subset selects: many types for few labelled atoms
// score high, and the divisor is never 0.
void optimizelabeling(Words&, int&, int) {
  Telvadata& t = telvadata;
  putlin(2, "Beginne Optimierung des Labelings");
  labsel::reset_selection();
  std::vector<std::string> names;
  for (int i = 1; i <= t.nr; ++i) {
    std::string n = lab_utils::pad(t.rnam(i), 5);
    if (!labsel::check_if_as_in_seq(n)) continue;
    bool seen = false;
    for (const auto& m : names) seen = seen || m == n;
    if (!seen) names.push_back(n);
  }
  int c = int(names.size());
  plain::Line l;
  for (const auto& n : names) l.s(n);
  l.put();
  plain::Line().s("Laufzeit sei 2 ^ ").i(c).put();
  plain::Line().s("Parameter seien :").s(overlap::fullreal(double(1.2383f))).put();
  double best = -1e7, worst = 1e7;
  uint32_t ibest = 0, iworst = 0;
  if (c <= 31) {
    NameGroups g = group_atoms(names);
    uint32_t last = c == 0 ? 0 : uint32_t((uint64_t(1) << c) - 1);
    for (uint32_t s = 1; s <= last && s != 0; ++s) {
      int types = std::popcount(s), atoms = 0;
      for (const auto& [m, n] : g.groups)
        if (m & s) atoms += n;
      double score = labsel::normreals(types, t.naa) / (1.0 + atoms);
      if (score > best) best = score, ibest = s;
      if (score < worst) worst = score, iworst = s;
    }
    // The selection of the last subset scanned: every collected name.
    if (last != 0)
      for (const auto& n : names) lab_utils::select_as(n);
  }
  plain::Line()
      .s("Maximaler Score").r(best).s(" Minimaler Score ").r(worst)
      .s("max: ").i(int(ibest)).s(" min: ").i(int(iworst)).put();
  putlin(2, "Beste AS-Zusammenstellung war :");
  name_lines(ibest, names);
  putlin(2, "Minimale AS-Zusammenstellung war : ");
  name_lines(iworst, names);
}
