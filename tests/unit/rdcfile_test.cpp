// Unit tests of the RDC file reader and writer and the dipole types: type
// identification and creation, the reader on files as other programs write
// them, errors, appending, and the writer's columns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/oirestr.h"
#include "orientation/rdccmd.h"
#include "orientation/rdcfile.h"
#include "tests/unit/capture.h"

namespace {

auto& O = ori_data;
auto& T = telvadata;

constexpr double kGH = 267522128.0, kGN = -27126000.0, kGC = 67283000.0;

double dmax_of(double g1, double g2, double r) { return -(1.678404551022737e-42 * g1 * g2) / std::pow(r * 1e-10, 3); }

class RdcFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* src = std::getenv("DUOMARK_SOURCE");
    std::ifstream lib(std::string(src ? src : "..") + "/lib/standard.lib");
    T.naa = T.nattyp = T.maxdih = T.maxat = 0;
    spectradata.nspec = 0;
    clrerr();
    regoridata();
    getlib(lib, 0);
    // Residue numbers from 101 show that files hold numbers, not indices.
    std::istringstream seq("GLN 101\nILE 102\nPHE 103\nVAL 104\nLYS 105\nTHR 106\n");
    getseq(seq);
    iniseq();
    ASSERT_FALSE(haverr());
    for (int k = 1; k <= T.ndfree; ++k) T.dval(k) = 0.7 * k + 0.3;
    gener();
  }
  void SetUp() override {
    clrerr();
    O = OriData();
    T.rdc_pot = 2, T.pos_gyros = 1, T.wori = 0.001;
    T.oip_scaling = T.cross_dip = T.combine_oi = T.opt_tensor = 0;
  }
  static int atom(const std::string& name, int res) { return iatom(name, res, 0); }
  static rdc_record rec(const std::string& a1, int r1, const std::string& a2, int r2) {
    rdc_record r;
    r.atom_name(1) = a1, r.atom_name(2) = a2;
    r.ires(1) = r1, r.ires(2) = r2;
    r.iat(1) = atom(a1 == "HN" ? "H" : a1, r1), r.iat(2) = atom(a2 == "HN" ? "H" : a2, r2);
    r.value = 5.0, r.tolerance = 1.0, r.weight = 1.0, r.iori = 1;
    return r;
  }
  static std::string read(const std::string& text, int append = 0, int mode = 0) {
    std::istringstream in(text);
    Capture c;
    ori_readrdc::readrdc(in, append, mode);
    return c.str();
  }
};

TEST_F(RdcFile, NewTypesFromNames) {
  Capture c;
  ASSERT_TRUE(ori_readrdc::newdipoletype("N", "H", 0, 0, 1.02, 1.0));
  EXPECT_NEAR(O.dtypes(1).dmax, dmax_of(kGN, kGH, 1.02), 1e-9);
  EXPECT_EQ(O.dtypes(1).dsign, 1.0);
  EXPECT_EQ(O.hn_max, O.dtypes(1).dmax);
  // HN and NH stand for H, CO for C; otherwise the first of H, N, C found.
  struct Case {
    const char *a, *b;
    double g1, g2;
  } cases[] = {{"HN", "CO", kGH, kGC}, {"NH", "CA", kGH, kGC}, {"NZ", "HZ1", kGN, kGH}, {"CB", "HB2", kGC, kGH}};
  for (const Case& k : cases) {
    ASSERT_TRUE(ori_readrdc::newdipoletype(k.a, k.b, 0, -1, 2.0, -1.0));
    const dipole_type& t = O.dtypes(O.n_dtypes);
    EXPECT_EQ(t.gyro(1), k.g1) << k.a;
    EXPECT_EQ(t.gyro(2), k.g2) << k.b;
    EXPECT_NEAR(t.dmax, -dmax_of(k.g1, k.g2, 2.0), 1e-9);
    EXPECT_EQ(t.dsign, t.dmax < 0 ? -1.0 : 1.0);
  }
  EXPECT_EQ(O.n_dtypes, 5);
  // An N-H type with different offsets leaves hn_max alone.
  double hn = O.hn_max;
  ASSERT_TRUE(ori_readrdc::newdipoletype("H", "N", -1, 0, 2.5, 1.0));
  EXPECT_EQ(O.hn_max, hn);
  EXPECT_FALSE(ori_readrdc::newdipoletype("N", "O", 0, 0, 1.2, 1.0));
  EXPECT_TRUE(haverr());
  EXPECT_NE(c.str().find("Unknown atom type: O."), std::string::npos);
  EXPECT_EQ(O.n_dtypes, 6);
  // getmaxdip follows a changed distance and resets hn_max for N-H.
  O.dtypes(1).distance = 1.04;
  ori_readrdc::getmaxdip(1);
  EXPECT_NEAR(O.hn_max, dmax_of(kGN, kGH, 1.04), 1e-9);
}

TEST_F(RdcFile, IdentifyType) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.02, 1.0);
  ori_readrdc::newdipoletype("C", "N", -1, 0, 1.33, 1.0);
  struct Case {
    rdc_record r;
    int want;
  } cases[] = {
      {rec("H", 5, "N", 5), 1},  // either order
      {rec("N", 5, "H", 5), 1},
      {rec("N", 3, "C", 2), 2},  // C one residue before N
      {rec("C", 2, "N", 3), 2},
  };
  for (Case& k : cases) {
    O.rdc_in.alloc(1);
    O.n_rdc = 1;
    O.rdc_in(1) = k.r;
    ori_readrdc::identifytype(O.rdc_in(1));
    EXPECT_EQ(O.rdc_in(1).itype, k.want) << &k - cases;
  }
  // The last matching type wins.
  ori_readrdc::newdipoletype("H", "N", 0, 0, 1.05, 1.0);
  O.rdc_in(1) = rec("N", 4, "H", 4);
  ori_readrdc::identifytype(O.rdc_in(1));
  EXPECT_EQ(O.rdc_in(1).itype, 3);
  // HN is compared as written: a new type is made from the fixed distance.
  O.rdc_in(1) = rec("N", 4, "HN", 4);
  Capture c;
  ori_readrdc::identifytype(O.rdc_in(1));
  EXPECT_EQ(O.rdc_in(1).itype, 4);
  EXPECT_EQ(O.dtypes(4).name(2), "HN");
  EXPECT_NEAR(O.dtypes(4).distance, 1.0, 0.1);
  EXPECT_NE(c.str().find("No distance given, using calculated distance for new dipole type"), std::string::npos);
}

// A coupling between atoms whose distance varies has no type: an error, the
// record gets none.
TEST_F(RdcFile, VariableDistanceIsAnError) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.02, 1.0);
  O.rdc_in.alloc(1);
  O.n_rdc = 1;
  O.rdc_in(1) = rec("H", 2, "H", 5);
  const int types = O.n_dtypes;
  clrerr();
  ori_readrdc::identifytype(O.rdc_in(1));
  EXPECT_TRUE(haverr());
  EXPECT_LT(O.rdc_in(1).itype, 1);
  EXPECT_EQ(O.n_dtypes, types);
  clrerr();
}

// Without dipole types (a fresh session reading a written file) each kind
// of coupling gets its type at the distance of its atoms in the covalent
// geometry; the axial component keeps its value in Hz although the new N-H
// type changes hn_max after the orientation line was read.
TEST_F(RdcFile, TypesMadeWithoutTypes) {
  std::string out = read("1 10.0 0.3\n102 ILE N 102 ILE H 5.0 1.0 1.0 1\n"
                         "103 PHE CA 103 PHE HA 2.5 1.0 1.0 1\n104 VAL N 104 VAL H -3.0 1.0 1.0 1\n");
  ASSERT_FALSE(haverr()) << out;
  EXPECT_NE(out.find("No dipole types defined: each kind of coupling"), std::string::npos) << out;
  ASSERT_EQ(O.n_rdc, 3);
  ASSERT_EQ(O.n_dtypes, 2);
  auto dist = [](int a, int b) {
    const double *x = &T.coo(1, T.ias(a)), *y = &T.coo(1, T.ias(b));
    return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
  };
  const double nh = dist(atom("N", 2), atom("H", 2)), caha = dist(atom("CA", 3), atom("HA", 3));
  EXPECT_NEAR(O.dtypes(1).distance, nh, 1e-6);
  EXPECT_NEAR(O.dtypes(2).distance, caha, 1e-6);
  EXPECT_NEAR(O.hn_max, std::fabs(dmax_of(kGN, kGH, O.dtypes(1).distance)), 1e-9);
  EXPECT_EQ(O.rdc_in(1).itype, 1);
  EXPECT_EQ(O.rdc_in(2).itype, 2);
  EXPECT_EQ(O.rdc_in(3).itype, 1);
  EXPECT_NEAR(O.rdc_ori(1).axial * O.hn_max, 10.0, 1e-12);
  EXPECT_NEAR(O.rdc_in(3).norm_value, -3.0 / O.hn_max, 1e-15);
}

TEST_F(RdcFile, ReadsFilesAsWritten) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  const std::string file =
      "# two alignments\r\n"
      "\r\n"
      "  1   12.50000   0.40000     101\r\n"
      "2\t-8.0\t0.1\n"
      "   102 ILE   N      102 ILE   H      -5.300   1.000   1.000  1\n"
      "just five words on it\n"
      "   103 PHE   N      103 PHE   H       7.100   0.500   2.000  2\n"
      " # a comment after a blank\n"
      "   104 VAL   H      104 VAL   N      12.0    1.0     0.5    2";
  std::string out = read(file);
  ASSERT_FALSE(haverr()) << out;
  ASSERT_EQ(O.n_rdc, 3) << out;
  EXPECT_EQ(O.n_orientations, 2);
  // Da is kept divided by hn_max; without the vector-tensor term no centre.
  EXPECT_NEAR(O.rdc_ori(1).axial * O.hn_max, 12.5, 1e-12);
  EXPECT_EQ(O.rdc_ori(1).cres, -1);
  EXPECT_NEAR(O.rdc_ori(2).axial * O.hn_max, -8.0, 1e-12);
  EXPECT_EQ(O.rdc_ori(2).rhombic, 0.1);
  EXPECT_EQ(O.rdc_ori(1).nrdc, 1);
  EXPECT_EQ(O.rdc_ori(2).nrdc, 2);
  const rdc_record& a = O.rdc_in(1);
  EXPECT_EQ(a.ires(1), 2);
  EXPECT_EQ(a.iat(2), atom("H", 2));
  EXPECT_EQ(a.itype, 1);
  EXPECT_NEAR(a.norm_value, -5.3 / O.hn_max, 1e-15);
  EXPECT_NEAR(a.norm_tol, 1.0 / O.hn_max, 1e-15);
  const rdc_record& b = O.rdc_in(3);
  EXPECT_EQ(b.atom_name(1), "H");
  EXPECT_EQ(b.weight, 0.5);
  EXPECT_EQ(b.iori, 2);
  // The vector-tensor term needs the centre of every orientation.
  T.rdc_pot = 3;
  O = OriData();
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  read("1 12.5 0.4 101\n102 ILE N 102 ILE H -5.3 1 1 1\n");
  EXPECT_EQ(O.rdc_ori(1).cres, 101);
}

TEST_F(RdcFile, NamesCutToFourCharacters) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  read("1 10 0.3\n102 ILEXX N 102 ILE H 1 1 1 1\n");
  ASSERT_EQ(O.n_rdc, 1);
  EXPECT_EQ(O.rdc_in(1).res_name(1), "ILEX");
}

TEST_F(RdcFile, AppendAddsUp) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  const std::string file = "1 10 0.3\n102 ILE N 102 ILE H 1 1 1 1\n103 PHE N 103 PHE H 2 1 1 1\n";
  read(file);
  read(file, 1);
  EXPECT_EQ(O.n_rdc, 4);
  EXPECT_EQ(O.rdc_ori(1).nrdc, 4);
  EXPECT_EQ(O.rdc_in(4).value, 2.0);
}

TEST_F(RdcFile, UnknownAtoms) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  const std::string file =
      "1 10 0.3\n102 ILE N 102 ILE H 1 1 1 1\n103 PHE N 103 PHE QX 2 1 1 1\n104 VAL N 104 VAL H 3 1 1 1\n";
  // Skipped lines are not counted.
  read(file, 0, 2);
  EXPECT_FALSE(haverr());
  ASSERT_EQ(O.n_rdc, 2);
  EXPECT_EQ(O.rdc_in(2).value, 3.0);
  EXPECT_EQ(O.rdc_ori(1).nrdc, 2);
  // As an error: reading stops, the records read before stay.
  O = OriData();
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  std::string out = read(file, 0, 0);
  EXPECT_TRUE(haverr());
  EXPECT_NE(out.find("Cannot read line 3:"), std::string::npos) << out;
  ASSERT_EQ(O.n_rdc, 1);
  EXPECT_EQ(O.rdc_in.extent(), 1);
  EXPECT_EQ(O.rdc_ori(1).nrdc, 1);
}

TEST_F(RdcFile, BadLines) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  struct Case {
    const char* file;
    const char* message;
    int kept;
  } cases[] = {
      {"1 10 0.3\n102 ILE N 102 ILE H 1.0 x 1 1\n", "Cannot read line 2:", 0},
      {"102 ILE N 102 ILE H 1 1 1 1\n103 PHE N 103 PHE H 1 1 1 1.5\n", "Cannot read line 2:", 0},
      {"3 10 0.3\n102 ILE N 102 ILE H 1 1 1 1\n", "Orientation number 3 out of range.", 0},
      {"102 ILE N 102 ILE H 1 1 1 1\n103 PHE N 103 PHE H 1 1 1 0\n", "Orientation number 0 out of range.", 1},
      {"1 10 0.3\n102 ILE N 102 ILE H 1 1 1 1222222222\n", "Orientation number 1222222222 out of range.", 0},
      {"1 10 0.3\n106 THR OG1 106 THR HG1 1 1 1 1\n104 VAL N 104 VAL H 3 1 1 1\n", "Unknown atom type: OG1.", 0},
  };
  for (const Case& k : cases) {
    O = OriData();
    ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
    clrerr();
    std::string out = read(k.file);
    EXPECT_TRUE(haverr()) << k.file;
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
    EXPECT_EQ(O.n_rdc, k.kept) << k.file;
    EXPECT_EQ(O.rdc_in.extent(), k.kept);
  }
}

TEST_F(RdcFile, PositiveGyros) {
  ori_readrdc::newdipoletype("CA", "HA", 0, 0, 1.09, 1.0);
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  const std::string file = "1 10 0.3\n102 ILE CA 102 ILE HA 20 1 1 1\n";
  read(file);
  const dipole_type& t = O.dtypes(1);
  EXPECT_GT(t.dmax, 0.0);
  EXPECT_EQ(t.dsign, -1.0);
  EXPECT_NEAR(O.rdc_in(1).norm_value, -20.0 / t.dmax, 1e-15);
  // With the signs kept, dmax * dsign is positive and so is the normalised value.
  O = OriData();
  T.pos_gyros = 0;
  ori_readrdc::newdipoletype("CA", "HA", 0, 0, 1.09, 1.0);
  read(file);
  EXPECT_LT(O.dtypes(1).dmax, 0.0);
  EXPECT_NEAR(O.rdc_in(1).norm_value, 20.0 / -O.dtypes(1).dmax, 1e-15);
}

TEST_F(RdcFile, WriterColumnsAndRoundTrip) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  const std::string file =
      "1 -11.23456 0.4\n"  // no centre
      "2 7.5 0.12345\n"
      "102 ILE N 102 ILE H -5.3 1.0 1.0 1\n"
      "106 THR H 106 THR N 17.25 0.25 2.5 2\n";
  read(file);
  O.rdc_ori(2).cres = 105;
  std::ostringstream out;
  int count = 0;
  ori_write::writerdc(out, count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out.str(),
            "  1   -11.23456   0.40000\n"
            "  2     7.50000   0.12345     105\n"
            "   102 ILE  N       102 ILE  H        -5.300   1.000   1.000  1\n"
            "   106 THR  H       106 THR  N        17.250   0.250   2.500  2\n");
  // Read back under the vector-tensor term and written again: the same file.
  O.rdc_ori(1).cres = 101;
  std::ostringstream first;
  ori_write::writerdc(first, count);
  O.rdc_in.release();
  O.n_rdc = 0;
  O.rdc_ori.release();
  O.n_orientations = 0;
  T.rdc_pot = 3;
  read(first.str());
  std::ostringstream again;
  ori_write::writerdc(again, count);
  EXPECT_EQ(again.str(), first.str());
  // Nothing to write.
  O = OriData();
  Capture c;
  ori_write::writerdc(again, count);
  EXPECT_EQ(count, 0);
  EXPECT_NE(c.str().find("No RDCs present which to write into file"), std::string::npos);
}

// Runs the rdc command with the given words.
void rdc(std::vector<std::string> words) {
  Words par(words.begin(), words.end());
  int count = int(par.size());
  par.resize(kMaxWords);
  ori_cmds::rdc_cmds(par, count, kWordLen);
}

TEST_F(RdcFile, CommandMovesCountsAndDeletes) {
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  read("1 10 0.3\n2 -5 0.1\n"
       "102 ILE N 102 ILE H 1 1 1 1\n103 PHE N 103 PHE H 2 1 1 1\n104 VAL N 104 VAL H 3 1 1 1\n"
       "105 LYS N 105 LYS H 4 1 1 1\n106 THR N 106 THR H 5 1 1 2\n");
  ASSERT_EQ(O.n_rdc, 5);
  Capture c;
  // Three RDCs move from orientation 1 to 2.
  rdc({"set", "selection=102..104", "orientation=2"});
  EXPECT_EQ(O.rdc_ori(1).nrdc, 1);
  EXPECT_EQ(O.rdc_ori(2).nrdc, 4);
  // Texts that are no numbers or orientations out of range change nothing.
  rdc({"set", "selection=102..104", "tolerance=2", "orientation=x"});
  EXPECT_TRUE(haverr());
  clrerr();
  rdc({"set", "selection=102..104", "weight=3", "orientation=4"});
  EXPECT_TRUE(haverr());
  clrerr();
  EXPECT_EQ(O.rdc_in(1).tolerance, 1.0);
  EXPECT_EQ(O.rdc_in(1).weight, 1.0);
  EXPECT_EQ(O.rdc_in(1).iori, 2);
  // Restraints in force are dropped with the RDCs deleted.
  T.oip_max = 100.0;
  ori_oi::calculateoirestraints();
  EXPECT_GT(O.n_oi_rdc, 0);
  // The first two of five go; 3, 4, 5 become 1, 2, 3.
  rdc({"delete", "selection=102..103"});
  EXPECT_NE(c.str().find("2 residual dipolar coupling constants deleted."), std::string::npos);
  ASSERT_EQ(O.n_rdc, 3);
  EXPECT_EQ(O.rdc_in.extent(), 3);
  EXPECT_EQ(O.rdc_in(1).value, 3.0);
  EXPECT_EQ(O.rdc_in(3).value, 5.0);
  EXPECT_EQ(O.rdc_ori(1).nrdc, 1);
  EXPECT_EQ(O.rdc_ori(2).nrdc, 2);
  EXPECT_EQ(O.n_oi_rdc, 0);
  // Deleting everything frees the records and keeps the orientations.
  rdc({"delete", "selection=*"});
  EXPECT_EQ(O.n_rdc, 0);
  EXPECT_FALSE(O.rdc_in.allocated());
  EXPECT_EQ(O.n_orientations, 2);
}

TEST_F(RdcFile, CommandMakesAndDefinesTypes) {
  Capture c;
  rdc({"distance", "atominfo=C N -1 0", "distance=1.33"});
  ASSERT_EQ(O.n_dtypes, 1);
  EXPECT_EQ(O.dtypes(1).aa_ind(1), -1);
  EXPECT_EQ(O.dtypes(1).aa_ind(2), 0);
  // A pair the molecule does not hold: nothing happens.
  rdc({"distance", "atominfo=N H 0 9", "distance=1.0"});
  EXPECT_EQ(O.n_dtypes, 1);
  EXPECT_FALSE(haverr());
  rdc({"distance", "atominfo=N H 0 z", "distance=1.0"});
  EXPECT_TRUE(haverr());
  clrerr();
  rdc({"distance", "atominfo=N H", "distance=1.02"});
  EXPECT_NEAR(O.hn_max, dmax_of(kGN, kGH, 1.02), 1e-9);
  // The same selection for both atoms: one record per unordered pair.
  rdc({"make", "first=N H 103", "second=N H 103", "value=2.5", "orientation=1"});
  ASSERT_EQ(O.n_rdc, 1);
  EXPECT_EQ(O.rdc_in(1).itype, 2);
  EXPECT_EQ(O.rdc_in(1).selected, kOriTrue);
  EXPECT_EQ(O.rdc_ori(1).nrdc, 1);
  EXPECT_NEAR(O.rdc_in(1).norm_value, 2.5 / O.hn_max, 1e-15);
  // Without a value, and without structures, the default value 1.
  rdc({"make", "first=N 104", "second=H 104"});
  ASSERT_EQ(O.n_rdc, 2);
  EXPECT_EQ(O.rdc_in(2).value, 1.0);
  EXPECT_EQ(O.rdc_ori(1).nrdc, 2);
  // tensor with only the rhombicity keeps Da and the centre.
  O.rdc_ori(1).axial = 0.5, O.rdc_ori(1).cres = 7;
  rdc({"tensor", "rhombicity=0.4"});
  EXPECT_EQ(O.rdc_ori(1).axial, 0.5);
  EXPECT_EQ(O.rdc_ori(1).cres, 7);
  EXPECT_EQ(O.rdc_ori(1).rhombic, 0.4);
}

}  // namespace
