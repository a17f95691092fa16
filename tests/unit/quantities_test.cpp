// The table of quantity ranges and every path by which each quantity enters:
// a line of a file, an option of a make or set action, an expression of a
// set action, a system variable. A value outside the range (below, above,
// at an excluded end, too large to be a number) is refused on every path
// with nothing changed; a value inside it is taken. Each quantity of the
// table has its paths here, and the ranged system variables come from their
// own table, so that a new quantity or variable without a walk fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sysvars.h"
#include "main/telva.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/quantities.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "tests/unit/walkcommon.h"

namespace fs = std::filesystem;

namespace {

TEST(QuantityTable, RangesAndTheirWords) {
  using namespace quantity;
  EXPECT_TRUE(within(kWeight, 0.0));
  EXPECT_FALSE(within(kWeight, -1e-12));
  EXPECT_FALSE(within(kWeight, INFINITY));
  EXPECT_FALSE(within(kWeight, NAN));
  EXPECT_FALSE(within(kBound, 0.0));
  EXPECT_FALSE(within(kBound, 0.004));
  EXPECT_TRUE(within(kBound, 0.005));
  EXPECT_FALSE(within(kHalfWidth, 180.0));
  EXPECT_TRUE(within(kMaxWidth, 360.0));
  EXPECT_FALSE(within(kValue, NAN));
  EXPECT_TRUE(within(kValue, -1e20));
  EXPECT_FALSE(within(kValue, -1e300));
  // A shift and its tolerance as every shift list holds them: the ends
  // write as "-99.999", "900.000" and "99.999".
  EXPECT_TRUE(within(kShift, 900.0));
  EXPECT_FALSE(within(kShift, 900.001));
  EXPECT_TRUE(within(kShift, -99.9994));
  EXPECT_FALSE(within(kShift, -99.9995));
  EXPECT_TRUE(within(kShiftError, 99.9994));
  EXPECT_FALSE(within(kShiftError, 99.9995));
  EXPECT_FALSE(within(kVolume, 1.0001e20));
  EXPECT_TRUE(within(kPosition, -1e20));
  EXPECT_EQ(describe(kHalfWidth), "above 0.0 and below 180.0");
  EXPECT_EQ(optionreal(kWeight), "0.0<=@r<=1.00000000E+10");
  EXPECT_EQ(optionreal(kMaxWidth), "0.0<@r<=360.0");
}

// ---- the interpreter in this process ----

// Every value a quantity may be given: restraints of each kind, orientation
// records, the settings and the angle statistics.
std::string state() {
  const Telvadata& d = telvadata;
  std::ostringstream s;
  s.precision(17);
  auto arr = [&](const DArr<double>& a) {
    if (!a.allocated()) return void(s << "- ");
    std::size_t n = std::size_t(a.extent(1)) * std::size_t(a.rank() == 2 ? a.extent(2) : 1);
    for (std::size_t i = 0; i < n; ++i) s << a.data()[i] << ' ';
    s << '|';
  };
  s << d.ndco << ' ' << d.naco << ' ' << d.ncco << '|';
  arr(d.dco), arr(d.weidco), arr(d.dcocap), arr(d.qfdco), arr(d.supdco);
  arr(d.aco), arr(d.weiaco), arr(d.cco), arr(d.tolcco), arr(d.weicco);
  const OriData& o = ori_data;
  s << o.n_rdc << ' ' << o.n_pcs << '|';
  for (int i = 1; i <= o.n_rdc; ++i) s << o.rdc_in(i).value << ' ' << o.rdc_in(i).tolerance << ' ' << o.rdc_in(i).weight << ' ';
  for (int i = 1; i <= o.n_pcs; ++i) s << o.pcs_in(i).value << ' ' << o.pcs_in(i).tolerance << ' ' << o.pcs_in(i).weight << ' ';
  arr(d.shift), arr(d.dshift), arr(d.vol), arr(d.ppm), arr(d.qf);
  s << d.cutloc << ' ' << d.viocap << ' ' << d.wupl << ' ' << d.wlol << ' ' << d.wvdw << ' ' << d.waco << ' ' << d.wcco
    << ' ' << d.wori << ' ' << d.wide << ' ' << d.wsyd << ' ' << d.pcs_max_k1 << '|';
  for (double c : d.cut) s << c << ' ';
  for (double c : d.tolppm) s << c << ' ';
  for (double c : d.tolpik) s << c << ' ';
  if (d.iallow.allocated())
    for (int i = 0; i < d.iallow.extent(1) * d.iallow.extent(2); ++i) s << d.iallow.data()[i];
  return s.str();
}

// ---- the paths ----

// A path: a file of the kind written with the value in place of "{v}" and
// read, or a command line with the value in its place.
struct Path {
  std::string file;  // file kind ("" for a command line)
  std::string text;
  std::string options = "";  // of the read command
};

// The RDC and PCS files are read with `append`: without it the read command
// first clears the records, which this walk does not look at.
Path file(const std::string& kind, const std::string& text) {
  return {kind, text, kind == "rdc" || kind == "pcs" ? " append" : ""};
}
Path command(const std::string& text) { return {"", text}; }

// The lines that define the orientation frame before the records of an RDC
// or PCS file (the base files only: a trial file adds records to them).
const char* const kRdcHead = "  1     9.44084   0.02648   111\n";
const char* const kPcsHead = "  1    -2.50000     1.20000     111\n";
const char* const kUpl = "  102 GLN  HA   103 ILE  H    ";
const char* const kAssign = "assign (resid 102 and name HA) (resid 103 and name H) ";
const char* const kDihedral =
    "assign (resid 103 and name C) (resid 104 and name N) (resid 104 and name CA) (resid 104 and name C) 1.0 -60.0 ";

std::map<quantity::Id, std::vector<Path>> paths() {
  using namespace quantity;
  const std::string upl = kUpl;
  return {
      {kValue,
       {file("cco", "  103 ILE  H    103 ILE  HA   {v}\n"), command("couplings set value={v}"),
        command("couplings make first=H second=HA value={v}")}},
      {kOriValue,
       {file("rdc", "  102 GLN  N    102 GLN  H    {v}   1.000   1.000  1\n"),
        file("pcs", "  102 GLN  H    {v}   0.050   1.000  1\n"), command("rdc set value={v}"), command("pcs set value={v}"),
        command("rdc make first=\"N 104\" second=\"H 104\" value={v}"), command("pcs make first=\"HA 108\" value={v}")}},
      {kBound,
       {file("upl", upl + "{v}\n"), file("lol", upl + "{v}\n"), file("xplor", std::string(kAssign) + "{v} 0.0 0.0\n"),
        command("distances set bound={v}"), command("distances make first=\"HA 102\" second=\"H 103\" upl={v}"),
        command("distances make first=\"HA 102\" second=\"H 103\" lol={v}")}},
      {kWeight,
       {file("upl", upl + "4.0 {v}\n"), file("lol", upl + "2.0 {v}\n"), file("aco", "  103 ILE  PHI   -80.0 -40.0 {v}\n"),
        file("cco", "  103 ILE  H    103 ILE  HA   8.0 1.0 {v}\n"),
        file("rdc", "  102 GLN  N    102 GLN  H    -5.3   1.000   {v}  1\n"),
        file("pcs", "  102 GLN  H    0.35   0.050   {v}  1\n"), command("distances set weight={v}"),
        command("distances make first=\"HA 102\" second=\"H 103\" upl=4 weight={v}"),
        command("distances hbond weight={v}"), command("couplings set weight={v}"),
        command("couplings make first=H second=HA value=7 weight={v}"), command("rdc set weight={v}"),
        command("rdc make first=\"N 104\" second=\"H 104\" value=3 weight={v}"), command("pcs set weight={v}"),
        command("pcs make first=\"HA 108\" value=0.3 weight={v}")}},
      {kTolerance,
       {file("cco", "  103 ILE  H    103 ILE  HA   8.0 {v}\n"), command("couplings set tolerance={v}"),
        command("couplings make first=H second=HA value=7 tolerance={v}")}},
      {kOriTolerance,
       {file("rdc", "  102 GLN  N    102 GLN  H    -5.3   {v}   1.000  1\n"),
        file("pcs", "  102 GLN  H    0.35   {v}   1.000  1\n"), command("rdc set tolerance={v}"),
        command("rdc make first=\"N 104\" second=\"H 104\" value=3 tolerance={v}"), command("pcs set tolerance={v}"),
        command("pcs make first=\"HA 108\" value=0.3 tolerance={v}")}},
      {kCap,
       {file("upl", upl + "4.0 #CAP {v}\n"), command("distances set confine={v}"),
        command("distances make first=\"HA 102\" second=\"H 103\" upl=4 confine={v}")}},
      {kQuality, {file("upl", upl + "4.0 #QF {v}\n")}},
      {kSupport, {file("upl", upl + "4.0 #SUP {v}\n")}},
      {kThreshold, {command("angstat make threshold={v}")}},
      {kCutoff, {}},
      {kXplorNumber,
       {file("xplor", std::string(kAssign) + "{v} 0.0 0.0\n"), file("xplor", std::string(kAssign) + "4.0 {v} 0.0\n"),
        file("xplor", std::string(kAssign) + "4.0 0.0 {v}\n")}},
      {kHalfWidth, {file("xplor", std::string(kDihedral) + "{v} 2\n")}},
      {kMaxWidth, {command("write aco trial redac maxwidth={v}")}},
      {kSteps, {command("minimize steps={v}"), command("md steps={v}")}},
      {kGridSteps, {command("nstep := {v}")}},
      {kTfCut, {command("grid fragment selection=\"PHI 103 PSI 103\"\ngrid search tfcut={v}")}},
      {kTemperature, {command("md steps=2 temperature={v}"), command("md steps=2 estart={v}")}},
      {kTimeStep, {command("md steps=2 dt={v}")}},
      {kTensor,
       {command("rdc tensor magnitude={v}"), command("pcs tensor magnitude={v}"), command("pcs tensor rhombicity={v}"),
        file("rdc", "  1  {v}  0.02648  111\n"), file("pcs", "  1  {v}  1.2  111\n"),
        file("pcs", "  1  -2.5  {v}  111\n")}},
      {kRhombicity, {file("rdc", "  1  9.44  {v}  111\n"), command("rdc tensor rhombicity={v}")}},
      {kAngleBound,
       {file("aco", "  103 ILE  PHI   {v} -40.0\n"), file("aco", "  103 ILE  PHI   -80.0 {v}\n")}},
      {kDuplicates, {command("setdupes dupes={v}"), command("setdupes front=ALA end=GLY dupes={v}"),
                     command("duomark iterations=0 dupes={v}")}},
      {kMass, {command("atoms set selection=\"H 103\" mass={v}")}},
      {kRadius,
       {command("atoms set selection=\"H 103\" radius={v}"),
        Path{"lib", "ATOMTYPES  1  0.20\n   1 C_TRY  {v}  0  6\n", " append"}}},
      {kSetting, {command("atoms set selection=\"H 103\" label={v}"), command("atoms set selection=\"H 103\" observability={v}")}},
      {kShift, {command("atoms set selection=\"H 103\" shift={v}")}},
      {kShiftError, {command("atoms set selection=\"H 103\" tolerance={v}")}},
      {kVolume, {command("peaks set volume={v}")}},
      {kPosition, {command("peaks set ppm1={v}"), command("peaks set ppm2={v}")}},
      {kPeakQuality, {command("peaks set quality={v}")}},
  };
}

// Values outside the range of q (excluded ends, beyond them, a number too
// large to be one) and one inside it.
std::vector<std::string> outside(quantity::Id q) {
  const quantity::Range& r = quantity::range(q);
  std::vector<std::string> v = {"1e999"};
  // Beyond an end by 1.5, or by its own size where that is larger (an end
  // of 1e20 plus 1.5 is the end again).
  if (r.haslo) {
    v.push_back(numstr(r.lo - std::max(1.5, std::fabs(r.lo)), 6));
    if (r.lostrict) v.push_back(numstr(r.lo, 6));
  }
  if (r.hashi) {
    v.push_back(numstr(r.hi + std::max(1.5, std::fabs(r.hi)), 6));
    if (r.histrict) v.push_back(numstr(r.hi, 6));
  }
  return v;
}
std::string inside(quantity::Id q) {
  using namespace quantity;
  // Counts are whole numbers; a run takes a few steps at a moderate
  // temperature and time step.
  const std::map<Id, std::string> run = {{kSteps, "3"},       {kGridSteps, "36"},  {kTemperature, "0.5"},
                                         {kTimeStep, "0.05"}, {kAngleBound, "-100.0"},
                                         {kDuplicates, "2"}};
  if (run.count(q)) return run.at(q);
  const Range& r = range(q);
  if (r.haslo && r.hashi && r.hi - r.lo <= 1e3) return numstr((r.lo + r.hi) / 2, 6);
  return numstr(r.haslo && r.lo >= 0.0 ? r.lo + 2.5 : -2.5, 6);
}

std::string with(std::string text, const std::string& v) {
  for (std::size_t p; (p = text.find("{v}")) != std::string::npos;) text.replace(p, 3, v);
  return text;
}

const char* const kSetup =
    "read seq ubiori\n"
    "randomize 2\n"
    "rdc distance atominfo=\"N H\" distance=1.02\n"
    "read lol base\n"
    "read upl base\n"
    "read aco base\n"
    "read cco base\n"
    "read rdc base\n"
    "read pcs base\n"
    "read prot base\n"
    "read peaks base\n"
    "rdc select \"*\"\n"
    "pcs select \"*\"\n"
    "angstat clear\n"
    "erract := NULL\n";

class QuantityPaths : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string src = fs::absolute(source()).string();
    char dir[] = "/tmp/duomark-quantities-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = dir;
    ASSERT_EQ(chdir(g_dir.c_str()), 0);
    fs::copy_file(src + "/tests/fuzz/session/ubiori.seq", "ubiori.seq");
    std::ofstream(std::string("base.upl")) << kUpl << "4.0\n";
    std::ofstream(std::string("base.lol")) << kUpl << "2.0\n";
    std::ofstream(std::string("base.aco")) << "  103 ILE  PHI   -80.0 -40.0\n";
    std::ofstream(std::string("base.cco")) << "  103 ILE  H    103 ILE  HA   8.0\n";
    std::ofstream(std::string("base.rdc")) << kRdcHead << "  102 GLN  N    102 GLN  H    -5.3   1.000   1.000  1\n";
    std::ofstream(std::string("base.pcs")) << kPcsHead << "  102 GLN  H    0.35   0.050   1.000  1\n";
    std::ofstream(std::string("base.prot")) << "    1   8.100   0.020 H      103\n";
    std::ofstream(std::string("base.peaks")) << "# Number of dimensions 2\n#INAME 1 H\n#INAME 2 H\n"
                                                "      1   4.000   8.200 1 U   1.000E+05  0.000E+00 e 0     0     0\n";
    const bool ok = walkstart("read " + src + "/lib/standard.lib\n" + kSetup);
    ASSERT_TRUE(ok) << "the state cannot be set up";
    ASSERT_EQ(telvadata.ndco, 2);
    ASSERT_EQ(ori_data.n_rdc, 1);
    ASSERT_EQ(ori_data.n_pcs, 1);
    ASSERT_EQ(telvadata.npeaks, 1);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  }
  static std::string g_dir;
};
std::string QuantityPaths::g_dir;

// Runs one path with a value in a child: "refused" (an error, nothing
// changed), "changed" (an error, something changed), "taken" (no error) or
// "ended". An assignment to a variable reports its error without the flag
// of a command: the messages are read as well.
std::string trial(const Path& p, const std::string& v) {
  int fd[2];
  if (pipe(fd) != 0) return "no pipe";
  std::fflush(nullptr);
  std::cout.flush();
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    int out = open("trial.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    const std::string before = state();
    std::string line = with(p.text, v);
    if (!p.file.empty()) {
      std::ofstream("trial." + p.file) << line;
      line = "read " + p.file + " trial." + p.file + p.options;
    }
    bool err = false;
    const bool alive = walkfeed(line, &err);
    std::cout.flush();
    std::fflush(nullptr);
    std::ifstream said("trial.out");
    for (std::string l; std::getline(said, l);) err = err || l.find("*** ERROR") != std::string::npos;
    std::string r = !alive ? "ended" : !err ? "taken" : state() == before ? "refused" : "changed";
    r += "\n";
    if (write(fd[1], r.data(), r.size()) < 0) _exit(3);
    _exit(0);
  }
  close(fd[1]);
  std::vector<std::string> lines = child_lines(pid, fd[0], 20000);
  return lines.empty() ? "nothing" : lines[0];
}

TEST_F(QuantityPaths, EveryQuantityOnEveryPath) {
  std::map<quantity::Id, std::vector<Path>> all = paths();
  // The ranged system variables, from their own table.
  std::map<int, int> variables;
  for (const auto& [name, q] : ranged_variables()) {
    all[quantity::Id(q)].push_back(command(name + " := {v}"));
    ++variables[q];
  }
  EXPECT_GE(variables[quantity::kWeight], 9);
  EXPECT_GE(variables[quantity::kCutoff], 9);
  EXPECT_EQ(variables[quantity::kThreshold], 1);
  int trials = 0;
  for (int q = 0; q < quantity::kCount; ++q) {
    const quantity::Id id = quantity::Id(q);
    const std::string name = quantity::range(id).name;
    ASSERT_FALSE(all[id].empty()) << name << ": no path walked";
    for (const Path& p : all[id]) {
      const std::string where = name + " on " + (p.file.empty() ? "" : "file " + p.file + ": ") + p.text;
      for (const std::string& v : outside(id)) {
        EXPECT_EQ(trial(p, v), "refused") << where << " with " << v;
        ++trials;
      }
      EXPECT_EQ(trial(p, inside(id)), "taken") << where << " with " << inside(id);
    }
  }
  std::cerr << trials << " values outside their range refused\n";
}

}  // namespace
