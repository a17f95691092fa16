// Labelling routines without a slot in the command table: the atoms of one
// sample, the atom-type test, the genetic-algorithm grid, the peak lines and
// the merge of the labelling files of several runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "labelling/labeldata.h"
#include "labelling/perm.h"
#include "labelling/uniquepairs_search.h"
#include "labelling/unslotted.h"
#include "labfixture.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"

using namespace uniquepairs;

namespace {

std::string slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Quiet messages at level 3, no error, in a scratch directory of its own
// (the routines read and write files in the working directory).
class Unslotted : public ::testing::Test {
 protected:
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrerr();
    clrarg();
    std::string tmpl = ::testing::TempDir() + "labunslotXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    for (int k = 1; k <= kLabCount; ++k) lab_labeldata.ilabelsize[k] = 0;
  }
  void TearDown() override {
    for (const auto& f : made_) std::remove(f.c_str());
    std::remove("gaopout5");
    EXPECT_EQ(chdir(old_.c_str()), 0);
    rmdir(dir_.c_str());
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    made_.push_back(name);
  }
  std::string dir_, old_;
  std::vector<std::string> made_;
};

struct Entry { int front, end, code; };
using Labelling = std::vector<Entry>;

void store(int rank, const Labelling& lab) {
  LabLabeldata& d = lab_labeldata;
  int j = 0;
  for (const Entry& e : lab) {
    ++j;
    d.ias_front(j, rank) = e.front;
    d.ias_end(j, rank) = e.end;
    d.ischedulenr(j, rank) = e.code;
  }
  d.ilabelsize[rank] = j;
}

// Labelling-file text: the labellings, each ended by a line of three zeros.
std::string filetext(const std::vector<Labelling>& labs) {
  std::string t;
  char b[32];
  for (const auto& lab : labs) {
    for (const Entry& e : lab) {
      std::snprintf(b, sizeof b, "%5d%5d%5d\n", e.front, e.end, e.code);
      t += b;
    }
    t += "    0    0    0\n";
  }
  return t;
}

bool selected(int atom) { return telvadata.asel(atom); }

}  // namespace

TEST_F(Unslotted, SelectsTheAtomsOfOneSample) {
  // Two atoms per residue: N (type 11) and C (type 8). Residues A G G D K A.
  labmolecule("AGGDKA");
  const int ala = 1, gly = 9, asp = 4, lys = 13;
  store(1, {{ala, gly, 2}, {gly, gly, 4}, {asp, lys, 5}});
  struct Case { int sample; std::vector<int> atoms; };
  const Case cases[] = {
      {2, {2, 3, 5, 12}},          // ALA: C of 1 and 6; GLY: N of 2 and 3
      {3, {3, 4, 5, 6, 8, 9}},     // GLY followed by GLY: both sides of 2 and 3; ASP, LYS
      {1, {8, 9}},                 // ASP C, LYS N
      {4, {}},                     // no entry uses sample 4
  };
  for (const auto& c : cases) {
    for (int a = 1; a <= telvadata.na; ++a) telvadata.asel(a) = true;
    Capture cap;
    EXPECT_TRUE(select_sample_from_memory(c.sample, 1));
    EXPECT_EQ(cap.str(), " " + std::string(" labeling Sample nr") + "           " +
                             std::to_string(c.sample) + "  rank Nr.           1\n");
    std::set<int> want(c.atoms.begin(), c.atoms.end());
    for (int a = 1; a <= telvadata.na; ++a)
      EXPECT_EQ(selected(a), want.count(a) == 1) << "sample " << c.sample << " atom " << a;
  }
  // An empty labelling clears the selection; illegal numbers keep it.
  for (int a = 1; a <= telvadata.na; ++a) telvadata.asel(a) = true;
  EXPECT_TRUE(select_sample_from_memory(2, 5));
  for (int a = 1; a <= telvadata.na; ++a) EXPECT_FALSE(selected(a));
  telvadata.asel(7) = true;
  struct Bad { int sample, rank; const char* msg; };
  const Bad bad[] = {{21, 1, "Illegal sample number 21."},
                     {0, 1, "Illegal sample number 0."},
                     {2, 11, "Illegal labelling number 11."},
                     {2, 0, "Illegal labelling number 0."}};
  for (const auto& b : bad) {
    clrerr();
    Capture cap;
    EXPECT_FALSE(select_sample_from_memory(b.sample, b.rank));
    EXPECT_NE(cap.str().find(std::string("*** ERROR: ") + b.msg), std::string::npos) << cap.str();
    EXPECT_TRUE(haverr());
    for (int a = 1; a <= telvadata.na; ++a) EXPECT_EQ(selected(a), a == 7);
  }
}

TEST_F(Unslotted, TypeSelectedTest) {
  labmolecule("AGK");
  for (int a = 1; a <= telvadata.na; ++a) telvadata.asel(a) = false;
  EXPECT_FALSE(istypeselected(11, 2));
  telvadata.asel(3) = true;  // N of residue 2
  EXPECT_TRUE(istypeselected(11, 2));
  EXPECT_FALSE(istypeselected(8, 2));
  EXPECT_FALSE(istypeselected(11, 1));
  EXPECT_FALSE(istypeselected(11, 4));  // no such residue
  // One selected atom of the type suffices, whatever the others are.
  labmolecule("AG");
  telvadata.iatyp(2) = 11;  // residue 1 now has two atoms of type 11
  telvadata.asel(1) = false;
  telvadata.asel(2) = true;
  EXPECT_TRUE(istypeselected(11, 1));
  telvadata.na = 0;
  EXPECT_FALSE(istypeselected(11, 1));
}

TEST_F(Unslotted, GeneticAlgorithmGrid) {
  std::vector<GaPoint> all = gridpoints(GaGrid{});
  ASSERT_EQ(all.size(), 660u);
  EXPECT_EQ(all.front().popsize, 250);
  EXPECT_EQ(all.front().evotime, 1000);
  EXPECT_EQ(all.front().mutation, (double)0.1f);  // single precision, widened
  EXPECT_EQ(all.back().popsize, 350);
  EXPECT_EQ(all.back().evotime, 2000);
  EXPECT_EQ(all.back().mutation, 1.0);
  EXPECT_EQ(all[10].evotime, 1100);  // rates inner, steps middle
  EXPECT_EQ(all[110].popsize, 270);  // population outer

  // A two-point grid with fixed seeds makes the same runs as employga itself.
  labmolecule("MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEG");
  GaGrid two;
  two.popfirst = two.poplast = 6;
  two.evofirst = two.evolast = 15;
  two.rates = 2;
  two.mask = 63;
  auto run = [](auto body) {
    std::remove("gaopout5");
    urand2_restart();
    int restart = -3;
    ran1(restart);
    Capture cap;
    body();
    return cap.str() + "@@log\n" + slurp("gaopout5");
  };
  std::vector<int> seeds = {11, 12};
  size_t next = 0;
  std::string grid = run([&] { paramsearch(two, [&] { return seeds[next++]; }); });
  std::string direct = run([&] {
    employga(11, 63, 6, 15, 5.0, (double)0.1f);
    employga(12, 63, 6, 15, 5.0, (double)0.2f);
  });
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(grid, direct);
  EXPECT_NE(grid.find(" population size: 6 seed: 11 evolution steps: 15 elitefactor: 5 Mutationrate: 0.1\n"),
            std::string::npos);
  EXPECT_NE(grid.find(" population size: 6 seed: 12 evolution steps: 15 elitefactor: 5 Mutationrate: 0.2\n"),
            std::string::npos);
}

// Genomes without genes cannot be crossed: a pair list without pairs is
// refused before any line of the run log, and a grid stops at its first run;
// one pair is enough for a run.
TEST_F(Unslotted, GaWithoutPairsIsRefused) {
  labmolecule("GGG");  // the one pair occurs twice: no unique pair
  std::remove("gaopout5");
  {
    Capture cap;
    EXPECT_FALSE(employga(7, 63, 4, 5, 5.0, 0.1));
    EXPECT_NE(cap.str().find("The pair list holds no pair"), std::string::npos);
  }
  EXPECT_FALSE(std::ifstream("gaopout5").good());
  int seeds = 0;
  {
    Capture cap;
    paramsearch(GaGrid{}, [&] { return ++seeds; });
  }
  EXPECT_EQ(seeds, 1);
  EXPECT_FALSE(std::ifstream("gaopout5").good());
  clrerr();

  labmolecule("AG");
  {
    Capture cap;
    EXPECT_TRUE(employga(7, 63, 4, 5, 5.0, 0.1));
  }
  EXPECT_NE(slurp("gaopout5").find(" OPT  Best sc: # 1 "), std::string::npos);
}

TEST_F(Unslotted, PeakLines) {
  Telvadata& d = telvadata;
  d.npeaks = 0;
  Words w;
  int n = 0;
  {
    Capture cap;
    showmethepeaks(w, n, 400);
    EXPECT_EQ(cap.str(), " cur npk ipkl ipa 1 ipa 2 ppm 1 ppm 2 ppm 3\n");
  }
  d.npeaks = 2;
  d.ipa.alloc(2, 2);
  d.ppm.alloc(4, 2);
  d.ipa(1, 1) = 12, d.ipa(2, 1) = 7;
  d.ppm(1, 1) = 8.123456, d.ppm(2, 1) = 4.5, d.ppm(3, 1) = 120.25;
  d.ipa(1, 2) = 0, d.ipa(2, 2) = 0;
  d.ppm(1, 2) = 999.0, d.ppm(2, 2) = -1.5, d.ppm(3, 2) = 0.0;
  Capture cap;
  showmethepeaks(w, n, 400);
  // Each shift is cut to 5 characters of its 5-decimal form.
  EXPECT_EQ(cap.str(),
            " cur npk ipkl ipa 1 ipa 2 ppm 1 ppm 2 ppm 3\n"
            "    Peak 1 Atom Dim1: 12 Atom Dim2 7 ppm1 8.123 ppm2 4.500 ppm3 120.2\n"
            "    Peak 2 Atom Dim1: 0 Atom Dim2 0 ppm1 999.0 ppm2 -1.50 ppm3 0.000\n");
  d.npeaks = 0;
}

namespace {

const char* kMergeSeq = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEG";

// Code matrix of a labelling, computed as the merge computes it.
std::vector<int> codes(const occmat& uniqs, int rank) {
  static schedule sch;
  import_pairs(rank, sch);
  fillschednrs(sch, uniqs);
  std::vector<int> v;
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e) v.push_back(sch.code(f, e));
  return v;
}

int key(const occmat& uniqs, int rank) {
  static schedule sch;
  import_pairs(rank, sch);
  fillschednrs(sch, uniqs);
  return (int)(scoreschedule(sch, 1.0, 1.0, 1.0, uniqs) * 100.0) * countschednrs(sch);
}

// Four labellings of pairs of the merge sequence (M Q I F V K T L T G K T I
// T L E V E P S D T I E N V K A K I Q D K E G).
const Labelling kA = {{14, 7, 1}, {7, 11, 2}, {11, 15, 3}, {15, 21, 4}};
const Labelling kB = {{21, 13, 1}, {13, 18, 1}, {18, 12, 2}, {12, 18, 4}};
const Labelling kC = {{9, 13, 5}, {12, 8, 2}};
const Labelling kD = {{8, 21, 3}, {21, 8, 6}, {8, 16, 1}, {16, 17, 2}, {17, 4, 4}};

}  // namespace

TEST_F(Unslotted, MergeKeepsTheBestDistinctLabellings) {
  labmolecule(kMergeSeq);
  selection pairs;
  occmat uniqs(21);
  std::string ban;
  {
    Capture quiet;
    initdata(pairs, uniqs, ban, 1);
  }
  // Reference code matrices and keys of A..D and of the empty labelling.
  std::vector<Labelling> labs = {kA, kB, kC, kD, {}};
  std::vector<std::vector<int>> refcodes;
  std::vector<int> refkeys;
  for (const auto& l : labs) {
    store(1, l);
    refcodes.push_back(codes(uniqs, 1));
    refkeys.push_back(key(uniqs, 1));
  }
  for (int r = 0; r < 5; ++r)
    for (int q = 0; q < r; ++q) ASSERT_NE(refcodes[r], refcodes[q]) << r << " " << q;
  // The keys of this sequence differ, so the order is D, A, C, B, empty.
  EXPECT_GT(refkeys[3], refkeys[0]);
  EXPECT_GT(refkeys[0], refkeys[2]);
  EXPECT_GT(refkeys[2], refkeys[1]);
  EXPECT_GT(refkeys[1], refkeys[4]);
  const int expected[5] = {3, 0, 2, 1, 4};
  lab_labeldata.ilabelsize[1] = 0;
  // run1: A, B, C; run2: B again and D (its labellings 3..10 count as
  // empty); run3 is missing and adds no candidate.
  write("run1", filetext({kA, kB, kC}));
  write("run2", filetext({kB, kD}));
  clrerr();
  Capture cap;
  collectresults("run", 3);
  std::string out = cap.str();
  // Said, as no error: the macro that merges goes on.
  EXPECT_NE(out.find("    Run file \"run3\" is missing: it adds nothing.\n"), std::string::npos);
  EXPECT_EQ(out.find("ERROR"), std::string::npos);
  EXPECT_FALSE(haverr());
  for (const char* line : {" number' 'count           3 base filename run Filnr:           2\n",
                           " number converted to string' 2   '\n", "    collecting filerun2\n",
                           " run2\n", "    opening file 'run2'\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // Five distinct labellings (A, B, C, D and the empty one) in decreasing key
  // order; the remaining five are empty.
  std::set<int> seen;
  int last = 0;
  for (int k = 1; k <= 5; ++k) {
    std::vector<int> c = codes(uniqs, k);
    int which = -1;
    for (int r = 0; r < 5; ++r)
      if (c == refcodes[r]) which = r;
    ASSERT_GE(which, 0) << "labelling " << k;
    EXPECT_EQ(which, expected[k - 1]) << "labelling " << k;
    EXPECT_TRUE(seen.insert(which).second) << "labelling " << k << " repeats " << which;
    if (k > 1) {
      EXPECT_LE(refkeys[which], last) << "labelling " << k;
    }
    last = refkeys[which];
  }
  for (int k = 6; k <= kLabCount; ++k) EXPECT_EQ(lab_labeldata.ilabelsize[k], 0);
  // Twenty candidates examined (fewer than ten distinct), each shown.
  size_t shown = 0;
  for (size_t p = out.find("AA# Name Marker"); p != std::string::npos; p = out.find("AA# Name Marker", p + 1))
    ++shown;
  EXPECT_EQ(shown, 20u + 1u);  // and the side-by-side display of the best five
}

TEST_F(Unslotted, MergeTakesTheWholeBaseNameAndRefusesBadCounts) {
  labmolecule(kMergeSeq);
  // The file of the name cut to 15 characters must not be the one read.
  write("abcdefghijklmno1", filetext({kB}));
  write("abcdefghijklmnopqrs1", filetext({kA}));
  {
    Capture cap;
    collectresults("abcdefghijklmnopqrs", 1);
    EXPECT_NE(cap.str().find(" abcdefghijklmnopqrs1\n"), std::string::npos);
    EXPECT_FALSE(haverr());
  }
  {
    selection pairs;
    occmat uniqs(21);
    std::string ban;
    Capture quiet;
    initdata(pairs, uniqs, ban, 1);
    std::vector<int> merged = codes(uniqs, 1);
    store(2, kA);
    EXPECT_EQ(merged, codes(uniqs, 2));
  }
  EXPECT_GT(lab_labeldata.ilabelsize[1], 0);
  int before = lab_labeldata.ilabelsize[1];
  for (int count : {0, -1, 1000}) {
    clrerr();
    Capture cap;
    collectresults("abcdefghijklmno", count);
    EXPECT_TRUE(haverr());
    EXPECT_NE(cap.str().find("*** ERROR: The number of runs must lie between 1 and 999, not " +
                             std::to_string(count) + "."),
              std::string::npos);
    EXPECT_EQ(lab_labeldata.ilabelsize[1], before);
  }
  // The command: an option fault stops it before anything is read.
  clrerr();
  Words w = {"count=x", "filename=abcdefghijklmno"};
  int n = 2;
  lab_labeldata.ilabelsize[1] = 0;
  Capture cap;
  putthreadstogether(w, n, 400);
  EXPECT_TRUE(haverr());
  EXPECT_EQ(cap.str().find("collecting"), std::string::npos);
  EXPECT_EQ(lab_labeldata.ilabelsize[1], 0);
}
