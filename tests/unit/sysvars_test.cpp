// System variables (defaults, copy-back into the settings, rejection) and the
// program's expression functions on a small hand-built molecule.
#include <gtest/gtest.h>

#include <functional>

#include "analysis/sysfun.h"
#include "analysis/sysvars.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "structure/griddata.h"
#include "structure/target.h"

namespace {

std::string text(const std::string& name) {
  std::string v;
  getval(name, v);
  return v;
}

// "I:7", "R:3.5", "T:text", "F" (illegal) for one expression.
std::string eval(const std::string& e) {
  // eva reports the kind of result in type: 1 integer, 2 real, 4 text. With any other value the
  // result is shown as "F", which also covers an expression that no function claims.
  int type = 0, i = 0;
  double r = 0;
  cplx c;
  std::string s;
  eva(e, type, i, r, c, s);
  // Numbers go through valtext, so the expected strings hold its formatting, such as "R:30.0" for
  // a real and "I:7" for an integer.
  Operand v;
  v.type = type, v.ival = i, v.rval = r, v.sval = s;
  if (type == 1) return std::string("I:").append(valtext(v));
  if (type == 2) return std::string("R:").append(valtext(v));
  if (type == 4) return std::string("T:").append(s);
  return "F";
}

class Sys : public ::testing::Test {
 protected:
  void SetUp() override {
    register_program_hooks();
    // Set before inivar, so the defaults are made without the molecule that an earlier test left
    // in the shared telvadata. The error flag is cleared last, so each test starts without an
    // error.
    telvadata.nr = 0;  // start-up state: no molecule
    inivar();
    mervoldata.erflag = 0;
  }
};

// A default is the nearest double of its text, except the orientation
// settings, which keep single-precision values; the text is the decimal one.
TEST_F(Sys, DefaultsAreTheNearestDoublesOfTheirTextsOrSingleValues) {
  const Telvadata& t = telvadata;
  struct Case {
    const char* name;
    const char* text;
    // Both are plain copies taken when the table is built, after SetUp has run inivar; later
    // changes to a setting would not show here.
    double value, setting;
  };
  const Case cases[] = {
      {"weight_cco", "0.05", 0.05, t.wcco},
      {"weight_rdc", "0.001", double(0.001f), t.wori},
      {"weight_pcs", "0.1", double(0.1f), t.pcs_max_k1},
      {"opt_tensor_start", "0.7", double(0.7f), t.opt_start},
      {"opt_tensor_treshold", "0.95", double(0.95f), t.opt_treshold},
      {"trad_start_k1", "0.3", double(0.3f), t.sk1_dir_rdc},
      {"pcs_end_k1", "0.9", double(0.9f), t.pcs_end_k1},
      {"oip_end", "0.9", double(0.9f), t.oip_end},
      {"oi_k1", "400.0", 400.0, t.oim_k1},
      {"weight_sym", "0.0025", 0.0025, t.wsyd},
      {"oip_start", "0.8", double(0.8f), t.oip_start},
      {"corr14", "0.1", 0.1, t.corr14},
      {"viocap", "1.00000000E+20", 1e20, t.viocap},
      {"gridpoints", "1.00000000E+20", 1e20, gridset.gripts},
      {"soft_aco", "5.0", 5.0, gridset.soft[3]},
      {"cut_ide", "30.0", 30.0, t.cut[7]},
      {"tolerance", "0.02,0.02,0.4,0.4", 0.4, t.tolppm[3]},
      {"tolpeak", "0.02,0.02,0.4,0.4", 0.02, t.tolpik[0]},
      {"upl_values", "2.4,5.5", 2.4, t.uplval(1)},
      {"seed", "3771", 3771, double(t.iseed)},
      {"nstep", "36", 36, double(gridset.ngstep)},
      {"rdc_potential", "1", 1, double(t.rdc_pot)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.name), c.text) << c.name;
    // Compared exactly, without a tolerance: double(0.7f) is about 0.69999999 and not equal to
    // 0.7, so a default held in the wrong precision fails although its text looks right.
    EXPECT_EQ(c.setting, c.value) << c.name;
  }
  EXPECT_EQ(t.nuv, 2);
  EXPECT_EQ(t.uplval.extent(), 2);
  EXPECT_EQ(t.cutfra, 100.0);
  EXPECT_EQ(gridset.nfd, 0);
}

// The rows run in order on the same settings, so a rejected row expects what the last accepted row
// left: after " 42 " the refused -2147483648 must still show 42. Moving or removing a row can
// change what later rows should expect.
TEST_F(Sys, AssignmentsReachTheSettingOrAreRejected) {
  const Telvadata& t = telvadata;
  struct Case {
    const char* name;
    const char* value;
    bool ok;
    const char* shown;
    // A function and not a value, because it has to read the setting after setvar has run for its
    // row.
    std::function<bool()> check;
  };
  const Case cases[] = {
      {"cut_ide", "12.5", true, "12.5", [&] { return t.cut[7] == 12.5; }},
      {"cut_sym", "0.7", true, "0.7", [&] { return t.cut[8] == 0.7; }},
      {"cut_pcs", "0.25", true, "0.25", [&] { return t.cut[6] == 0.25; }},
      {"tolerance", "0.03", true, "0.03,0.02,0.4,0.4",
       [&] { return t.tolppm[0] == 0.03 && t.tolppm[1] == 0.02; }},
      {"tolerance", "1,2,3,4,5", false, "0.03,0.02,0.4,0.4", [&] { return t.tolppm[0] == 0.03; }},
      {"seed", "", true, "3771", [&] { return t.iseed == 3771; }},
      {"seed", "1.5", false, "3771", [&] { return t.iseed == 3771; }},
      {"seed", " 42 ", true, "42", [&] { return t.iseed == 42; }},
      // The generator negates the seed: -2^31 has no negative and is refused.
      {"seed", "-2147483648", false, "42", [&] { return t.iseed == 42; }},
      {"seed", "-2147483647", true, "-2147483647", [&] { return t.iseed == -2147483647; }},
      {"upl_values", "3,4.5,6", true, "3.0,4.5,6.0",
       [&] { return t.nuv == 3 && t.uplval.extent() == 3 && t.uplval(2) == 4.5; }},
      {"upl_values", "7", true, "7.0", [&] { return t.nuv == 1 && t.uplval(1) == 7.0; }},
      {"upl_values", "2,x", false, "7.0", [&] { return t.nuv == 1 && t.uplval(1) == 7.0; }},
      {"upl_values", "", true, "", [&] { return t.nuv == 0 && t.uplval.extent() == 0; }},
      {"weight_upl", "abc", false, "1.0", [&] { return t.wupl == 1.0; }},
      {"weight_upl", "1,2", false, "1.0", [&] { return t.wupl == 1.0; }},
      {"level", "2", true, "2", [&] { return t.level == 2; }},
      {"pseudo", "3", true, "3", [&] { return t.ipseud == 3; }},
      {"gridtime", "1e3", true, "1000.0", [&] { return gridset.gritim == 1000.0; }},
      {"corr14", "0.3", true, "0.3", [&] { return t.corr14 == 0.3; }},
      // A value the user assigns is read as written, also for the settings
      // whose defaults are single-precision values.
      {"opt_tensor_start", "0.7", true, "0.7", [&] { return t.opt_start == 0.7; }},
      {"not_a_setting", "1,2,x", true, "1,2,x", [] { return true; }},
  };
  for (const Case& c : cases) {
    // Cleared for each row, otherwise the error of a rejected value would count against the next
    // accepted one.
    mervoldata.erflag = 0;
    setvar(c.name, c.value);
    EXPECT_EQ(!haverr(), c.ok) << c.name << " := " << c.value;
    // Text and setting are checked separately, since both must follow an accepted value and both
    // must survive a rejected one. A short list replaces only the leading elements of tolerance:
    // "0.03" gives 0.03,0.02,0.4,0.4. For upl_values the list takes the new length, down to none
    // for an empty text.
    EXPECT_EQ(text(c.name), c.shown) << c.name << " := " << c.value;
    EXPECT_TRUE(c.check()) << c.name << " := " << c.value;
  }
  mervoldata.erflag = 0;
}

// Residues numbered from `first`, one atom each, selected where `sel` says.
void molecule(int nr, int first, const std::function<bool(int)>& sel) {
  // Works on the shared telvadata and replaces the arrays of the previous molecule. With one atom
  // per residue, atom and residue indices are equal, which the expected values below rely on.
  Telvadata& t = telvadata;
  t.nr = t.na = nr;
  t.ir.alloc(nr), t.iar.alloc(nr), t.asel.alloc(nr), t.anam.alloc(nr), t.rnam.alloc(nr);
  t.ifira.alloc(nr + 1);
  for (int r = 1; r <= nr; ++r) {
    // The residue number differs from the index unless first is 1: molecule(3, 5) numbers residues
    // 1 to 3 as 5, 6 and 7, so 'CA.6' is atom 2.
    t.ir(r) = first + r - 1, t.iar(r) = r, t.asel(r) = sel(r), t.ifira(r) = r;
    t.anam(r) = "CA", t.rnam(r) = "ALA";
  }
  // One entry past the last residue, so that the atoms of residue r are ifira(r) to ifira(r + 1) -
  // 1 for the last residue too.
  t.ifira(nr + 1) = nr + 1;
}

TEST_F(Sys, ResidueRangesHaveNoFixedLengthLimit) {
  molecule(7, 1, [](int r) { return r <= 3 || r == 7; });
  EXPECT_EQ(eval("selrange"), "T:1..3, 7");
  EXPECT_EQ(eval("selrangeshort"), "T:1..3,7");
  EXPECT_EQ(eval("selrangecompact"), "T:1-3,7");
  molecule(7, 1, [](int) { return false; });
  // An empty selection is a valid empty text, not an illegal expression.
  EXPECT_EQ(eval("selrange"), "T:");
  // 50 runs of one residue numbered 1001, 1003, ..., 1099: 298 characters.
  molecule(100, 1001, [](int r) { return r % 2 == 1; });
  std::string s = eval("selrange");
  // 50 numbers of 4 characters and 49 separators of 2 make 298; the other 2 are the "T:" that eval
  // puts in front.
  EXPECT_EQ(s.size(), 2u + 298u);
  EXPECT_EQ(s.substr(0, 14), "T:1001, 1003, ");
  EXPECT_EQ(s.substr(s.size() - 6), ", 1099");
  // The compact form separates with a bare comma: 200 + 49 = 249.
  EXPECT_EQ(eval("selrangecompact").size(), 2u + 249u);
}

// Stands in for the real atom selection: it marks the even atoms whatever the text says and
// reports an error only for "bad". So matchatom gives 1 for atom 2 and 0 for 'CA.7', which is atom
// 3.
void evens(const std::string& sel, LArr& mask, int, bool& error) {
  error = sel == "bad";
  for (int a = 1; a <= mask.extent(); ++a) mask(a) = a % 2 == 0;
}

TEST_F(Sys, DispatchClaimsOnlyWhatFits) {
  molecule(3, 5, [](int) { return true; });
  struct Case {
    const char* expr;
    const char* want;
  };
  // Without a registered selection function matchatom must give "F"; this has to be checked before
  // evens is registered.
  register_select(nullptr);
  EXPECT_EQ(eval("matchatom(2,'all')"), "F");
  register_select(evens);
  // The residues are numbered 5 to 7. An atom or residue number that is not found gives 0 from
  // iatom and irnum, but atom has no text to return and gives "F". An argument of the wrong type,
  // as in iatom(2), gives "F" as well.
  const Case cases[] = {
      {"iatom('CA.6')", "I:2"},       {"iatom('CA 7')", "I:3"},   {"iatom('CB.6')", "I:0"},
      {"iatom('CA')", "I:0"},         {"iatom('CA.x')", "I:0"},   {"iatom(2)", "F"},
      {"atom('CA.6')", "T:CA 6"},     {"atom('CB.6')", "F"},      {"atom(0)", "F"},
      {"atomlong(3)", "T:CA ALA 7"},  {"irnum(6)", "I:2"},        {"irnum(9)", "I:0"},
      {"rnum(0)", "F"},               {"ifira(4)", "I:4"},        {"ifira(5)", "F"},
      {"matchatom(2,'all')", "I:1"},  {"matchatom('CA.7','all')", "I:0"},
      {"matchatom(2,'bad')", "F"},    {"matchatom(2,3)", "F"},    {"coord(1)", "F"},
      {"dummy(3)", "R:6.0"},          {"sdummy('abcdefg')", "I:7"}, {"pi", "R:3.14159"},
      {"maxint", "I:2147483647"},     {"tfcalc", "F"},            {"nosuch(1)", "F"},
      {"nstruct", "I:0"},             {"nstructall", "I:0"},      {"tf(0)", "F"},
      {"selected(0)", "I:0"},         {"istruct(1)", "F"},        {"rmsdmean", "R:-1.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.want) << c.expr;
  // The registration would otherwise stay in force for the tests that follow.
  register_select(nullptr);
}

TEST_F(Sys, RestraintCountsAndAngleViolation) {
  molecule(3, 5, [](int) { return true; });
  Telvadata& t = telvadata;
  t.nd = 1;
  // Distance restraints: intra (upper 3.0), sequential (lower 2.0), i to i+2 (bound 0.0).
  t.ndco = 3;
  t.dco.alloc(3), t.idcoa.alloc(2, 3), t.dcosel.alloc(3), t.indco.alloc(3);
  // Atom and residue indices agree here, so the pairs span 0, 1 and 2 residues. nlevel counts up
  // to its level, giving 1 at level 0 and 2 at level 1, while ndcdis(2) counts only the pair
  // exactly 2 apart.
  const int atoms[3][2] = {{1, 1}, {1, 2}, {3, 1}};
  const double bound[3] = {3.0, -2.0, 0.0};
  for (int i = 1; i <= 3; ++i) {
    // The sign of the bound tells the kind: negative is a lower limit, and 0.0 counts as an upper
    // one, hence nupl 2 and nlol 1. Only the first two are selected, so seldis averages the
    // magnitudes 3.0 and 2.0 to 2.5.
    t.dco(i) = bound[i - 1], t.dcosel(i) = i <= 2, t.indco(i) = 10 * i;
    t.idcoa(1, i) = atoms[i - 1][0], t.idcoa(2, i) = atoms[i - 1][1];
  }
  // Angle restraints of angle 1: 300..60 degrees, and one of a type above aco_type.
  t.naco = 2, t.nactyp = 1;
  t.aco.alloc(2, 2), t.iacod.alloc(2), t.iactyp.alloc(2);
  // Limits are stored in radians, while acoviol takes degrees. The allowed range runs from 300
  // through 0 to 60, so 20 lies inside, 90 is 30 beyond the nearer limit, and -270 is the same
  // angle as 90.
  t.aco(1, 1) = 300.0 / 57.29577951308232, t.aco(2, 1) = 60.0 / 57.29577951308232;
  t.aco(1, 2) = 0.0, t.aco(2, 2) = 0.1;
  // Type 2 is above nactyp and must be left out. If it counted, 20 degrees would violate its upper
  // limit of 0.1 radian, about 5.7 degrees, and the expected 0.0 would fail.
  t.iacod(1) = t.iacod(2) = 1, t.iactyp(1) = 1, t.iactyp(2) = 2;
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"ndco", "I:3"},          {"nupl", "I:2"},           {"nlol", "I:1"},
      {"nseldis", "I:2"},       {"seldis", "R:2.5"},       {"nlevel(0)", "I:1"},
      {"nlevel(1)", "I:2"},     {"ndcdis(2)", "I:1"},      {"ndcres(3,5)", "I:1"},
      {"indco(2)", "I:20"},     {"indco(4)", "F"},         {"dcosel(3)", "I:0"},
      {"idcoa(2,2)", "I:2"},    {"idcoa(3,1)", "F"},       {"ndim", "F"},
      {"acoviol(1,90.0)", "R:30.0"}, {"acoviol(1,20.0)", "R:0.0"}, {"acoviol(1,90)", "F"},
      {"acoviol(1,-270.0)", "R:30.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.want) << c.expr;
  t.naco = 0;
  // With no angle restraints the result is -1.0, which keeps "nothing to check" apart from 0.0 for
  // a restraint that is met.
  EXPECT_EQ(eval("acoviol(1,90.0)"), "R:-1.0");
  t.ndco = 0;
  // No restraints means no average to form; the result is 0.0 and not an error.
  EXPECT_EQ(eval("seldis"), "R:0.0");
}

TEST_F(Sys, OrientationFunctions) {
  OriData& o = ori_data;
  // ori_data is shared, so the whole record is copied here and put back at the end.
  const OriData saved = o;
  o.n_rdc = 4, o.n_pcs = 2, o.n_orientations = 2;
  o.rdc_ori.release();
  // Orientations counted before their records exist give 0.0.
  const char* none[][2] = {{"nrdc", "I:4"},          {"npcs", "I:2"},          {"orientations", "I:2"},
                           {"magnitude(2)", "R:0.0"}, {"rhombicity(1)", "R:0.0"}, {"magnitude(0)", "F"},
                           {"magnitude(3)", "F"},     {"rhombicity(1.0)", "F"},   {"magnitude('1')", "F"}};
  for (const auto& c : none) EXPECT_EQ(eval(c[0]), c[1]) << c[0];
  o.rdc_ori.alloc(2);
  // magnitude is axial times hn_max with the sign kept: 0.001 * -21700 = -21.7. rhombicity returns
  // the stored value unscaled.
  o.hn_max = -21700.0;
  o.rdc_ori(2).axial = 0.001, o.rdc_ori(2).rhombic = 0.5;
  EXPECT_EQ(eval("magnitude(2)"), "R:-21.7");
  EXPECT_EQ(eval("rhombicity(2)"), "R:0.5");
  o = saved;
}

// The allowed grid points of one free angle turned into intervals in degrees.
TEST_F(Sys, GridIntervals) {
  molecule(3, 1, [](int) { return true; });
  telvadata.ndfree = telvadata.nd = 2;
  reganahooks();
  Griddata& g = griddata;
  g.allow.release();
  // Without the table of allowed points the function gives "F", so this is checked before the
  // allocation.
  EXPECT_EQ(eval("intervals(1)"), "F");
  g.allow.alloc(kGridN, 2);
  g.allow.fill(true);
  g.nconf = 7, g.ftfmin = 0.5, g.ftfmax = 2.25;
  // Angle 1: points at 10, 12, 14 degrees and at 358, 0 degrees; angle 2 all.
  g.allow.fill(false);
  // Point j stands for 2 * (j - 1) degrees: 6 to 8 are 10 to 14, 180 is 358 and 1 is 0. The last
  // two are neighbours across the wrap.
  for (int j : {6, 7, 8, 180, 1}) g.allow(j, 1) = true;
  for (int j = 1; j <= kGridN; ++j) g.allow(j, 2) = true;
  // An interval reaches half a step, 1 degree, beyond its outer points: 10 to 14 gives 9 to 15,
  // and 358 with 0 gives one interval from 357 to 1. The third argument picks the lower (1) or
  // upper (2) end. An angle with every point allowed has no ends, so intervals gives -1 and
  // interval gives "F".
  const char* cases[][2] = {
      {"nconf", "I:7"},           {"tfmin", "R:0.5"},      {"tfmax", "R:2.25"},
      {"intervals(1)", "I:2"},    {"interval(1,1,1)", "R:9.0"}, {"interval(1,2,1)", "R:15.0"},
      {"interval(1,1,2)", "R:357.0"}, {"interval(1,2,2)", "R:1.0"}, {"interval(1,1,3)", "F"},
      {"interval(1,0,1)", "F"},   {"interval(1,1)", "F"},       {"intervals(2)", "I:-1"},
      {"interval(2,1,1)", "F"},   {"intervals(3)", "F"},        {"intervals(0)", "F"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c[0]), c[1]) << c[0];
  gridset.nfd = 0;
  EXPECT_EQ(eval("diastereotopic(1)"), "F");
  // The grid data and angle counts are shared with other tests, so they are emptied again here.
  g.allow.release();
  g.nconf = 0, g.ftfmin = g.ftfmax = 0.0;
  telvadata.ndfree = telvadata.nd = 0;
}

}  // namespace
