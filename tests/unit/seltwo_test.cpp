// Selections of distance restraints by a pair of atom selections and option
// words, and their combination with the selection in force.
#include <gtest/gtest.h>

#include <vector>

#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/selection.h"
#include "model/telvadata.h"

namespace {

// Residues 1..3 with atoms N HN CA HA each (atom 4(r-1)+k), and six distance
// restraints: HN1-HN2 5, HN1-HA1 3, HA2-HN3 -2 (lower limit), the group
// HN2-HA3 4 / HA2-HA3, and an unassigned atom with HN3 6.
void make_data() {
  // Everything is filled by hand, so no library or input file is needed. Indices start at 1
  // throughout.
  Telvadata& t = telvadata;
  const char* names[] = {"N", "HN", "CA", "HA"};
  t.nr = 3, t.na = 12;
  t.ir.alloc(3), t.rnam.alloc(3), t.rnaml.alloc(3), t.ifira.alloc(4);
  for (int r = 1; r <= 3; ++r) t.ir(r) = r, t.rnam(r) = t.rnaml(r) = "ALA", t.ifira(r) = 4 * r - 3;
  // One entry past the last residue, so that residue 3 also ends where a next one would begin: its
  // atoms are 9 to 12.
  t.ifira(4) = 13;
  t.anam.alloc(12), t.anaml.alloc(12), t.iar.alloc(12), t.asel.alloc(12);
  for (int a = 1; a <= 12; ++a) {
    t.anam(a) = t.anaml(a) = names[(a - 1) % 4];
    t.iar(a) = (a - 1) / 4 + 1;
  }
  // Atom index from name and residue, e.g. HA of residue 2 is 4 * 1 + 3 + 1 = 8; an unknown name
  // gives 0.
  auto at = [&](const char* n, int r) {
    for (int k = 0; k < 4; ++k)
      if (std::string(names[k]) == n) return 4 * (r - 1) + k + 1;
    return 0;
  };
  struct R { int a1, a2; double dco; int ind; double q; };
  // In the fourth column 1 marks a restraint on its own, 2 the head of a group of two, and -1 the
  // further member, whose own limit is 0.
  const R rec[] = {{at("HN", 1), at("HN", 2), 5, 1, 1},  {at("HN", 1), at("HA", 1), 3, 1, 0.1},
                   {at("HA", 2), at("HN", 3), -2, 1, 1}, {at("HN", 2), at("HA", 3), 4, 2, 1},
                   {at("HA", 2), at("HA", 3), 0, -1, 1}, {0, at("HN", 3), 6, 1, 1}};
  t.ndco = 6;
  t.idcoa.alloc(2, 6), t.dco.alloc(6), t.indco.alloc(6), t.qfdco.alloc(6), t.idcpk.alloc(6);
  t.dcosel.alloc(6);
  for (int i = 1; i <= 6; ++i) {
    const R& r = rec[i - 1];
    t.idcoa(1, i) = r.a1, t.idcoa(2, i) = r.a2, t.dco(i) = r.dco, t.indco(i) = r.ind;
    // Peak numbers 10 to 60 differ from the indices, so numbers=30..50 must pick restraints 3, 4
    // and 5.
    t.qfdco(i) = r.q, t.idcpk(i) = 10 * i;
  }
}

// Restraints selected by the words of the text, or {-1} after an error.
std::vector<int> chosen(const std::string& text) {
  // An error left by the case before would otherwise make this one return {-1}, which no restraint
  // index can equal.
  clrerr();
  Words w;
  int n = split(text, w, 50);
  DArr<bool> mask;
  seltwo(w, n, mask, 4);
  if (haverr()) return {-1};
  std::vector<int> out;
  for (int i = 1; i <= telvadata.ndco; ++i)
    if (mask(i)) out.push_back(i);
  return out;
}

TEST(Seltwo, DistanceRestraints) {
  make_data();
  struct Case { const char* text; std::vector<int> want; };
  // A single selection must match both atoms, a pair matches either way round. So "HN,HA" finds 3
  // (HA2-HN3), which "ordered" drops. Group 4/5 has one HA-HA member, enough for ifany but not for
  // ifall.
  const Case cases[] = {
      {"", {1, 2, 3, 4, 5, 6}},
      {"*", {1, 2, 3, 4, 5, 6}},
      {"all", {1, 2, 3, 4, 5, 6}},
      {"all CA", {-1}},
      {"HN", {1}},
      {"HN,HA", {2, 3, 4}},
      {"ordered HN,HA", {2, 4}},
      {",HA", {2, 3, 4, 5}},
      {"**,HN", {1, 2, 3, 4, 6}},
      {"levels=0..0", {2}},
      {"limit=3..5", {1, 2, 4}},
      {"lol", {3}},
      {"upl", {1, 2, 4, 5}},
      {"quality=0.5..2", {1, 3, 4, 5}},
      {"numbers=30..50", {3, 4, 5}},
      {"HA multiple=ifany", {4, 5}},
      {"HA multiple=ifall", {}},
      {"HN,HA multiple=no", {2, 3}},
      {"CA 5..3", {-1}},
      {"bogus=1", {-1}},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen(c.text), c.want) << c.text;
  clrerr();
}

TEST(Seltwo, CombinedWithTheSelectionInForce) {
  make_data();
  Telvadata& t = telvadata;
  auto run = [&](const std::string& value) {
    clrerr();
    Words w = {"selection=" + value};
    int n = 1;
    params(w, n, "selection=*=");
    DArr<bool> mask;
    getsel("selection", 4, mask);
    std::vector<int> out;
    for (int i = 1; i <= t.ndco; ++i)
      if (mask(i)) out.push_back(i);
    return out;
  };
  // Each run combines with this selection {1, 2}, not with the result of the run before: "+ lol"
  // adds 3 and brings back neither 4 nor 5.
  for (int i = 1; i <= 6; ++i) t.dcosel(i) = i <= 2;
  EXPECT_EQ(run("HA multiple=ifany"), (std::vector<int>{4, 5}));
  EXPECT_EQ(t.nsel, 1);  // only group heads count
  EXPECT_EQ(run("+ lol"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(run("- HN"), (std::vector<int>{2}));
  EXPECT_EQ(run("/ HN,HA"), (std::vector<int>{2}));
  EXPECT_EQ(run("! HN"), (std::vector<int>{2, 3, 4, 5, 6}));
  // Of the five restraints chosen, 5 is a group member and is not counted.
  EXPECT_EQ(t.nsel, 4);
}

}  // namespace
