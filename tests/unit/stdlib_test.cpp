// The standard residue library: it reads cleanly, and every residue type builds alone, between
// glycines and in real proteins into a molecule whose geometry is the library's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/readcmd.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "model/molecule.h"
#include "model/telvadata.h"

namespace {

// The order counts: TypesInOrderWithObservableShifts compares residue type r with kTypes[r - 1],
// so entry 0 is type 1. A type added to the library goes in at the same place here, and the count
// 23 in SetUp and in that test moves with it.
const std::vector<std::string> kTypes = {"ALA", "ARG", "ASN", "ASP", "CYS", "CYSS", "GLN", "GLU",
                                         "GLY", "HIS", "ILE", "LEU", "LYS", "MET", "PHE", "PRO",
                                         "SER", "THR", "TRP", "TYR", "VAL", "ORI", "LNK"};

std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  // The fallback is relative to the working directory, so without the variable the tests must run
  // one level below the source root.
  return s ? s : "..";
}

// Runs the read command with the given words; returns what it printed.
std::string read(const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  par.resize(kMaxWords);
  int count = int(words.size());
  std::ostringstream out;
  // What the command prints goes to out while the buffer is swapped. The old buffer must be back
  // before the return destroys out, or std::cout would write into a dead one.
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  // An error left by an earlier read would otherwise show up in the haverr() check that follows
  // this one.
  clrerr();
  readf(par, count, kWordLen);
  std::cout.rdbuf(old);
  return out.str();
}

// Counts newlines, so the value 1 the callers ask for means the summary line and no warning beside
// it.
int lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

struct Vec {
  double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(Vec a) { return std::sqrt(dot(a, a)); }
// The angle at b in degrees; a and c must differ from b, since a zero length makes it NaN. The
// clamp is for nearly straight angles, where rounding can push the cosine just past 1 and acos
// would give NaN.
double angle(Vec a, Vec b, Vec c) {
  Vec u = sub(a, b), v = sub(c, b);
  return std::acos(std::clamp(dot(u, v) / (len(u) * len(v)), -1.0, 1.0)) * 180.0 / M_PI;
}

Vec atom(int a) { return {telvadata.coo(1, a), telvadata.coo(2, a), telvadata.coo(3, a)}; }

// Library position of molecule atom a as seen from residue i (0: not part of its library entry).
int libatom(int a, int i) {
  const Telvadata& t = telvadata;
  int ty = t.irlib(i);
  for (int k = 1; k <= t.nat(ty); ++k)
    if (t.joffst(k, i) == a) return k;
  return 0;
}
// These coordinates are in the frame of the library entry, not of the molecule, so only distances
// and angles between positions of one entry can be compared with the built structure.
Vec libpos(int k, int i) {
  const Telvadata& t = telvadata;
  int ty = t.irlib(i);
  return {t.coord(1, k, ty), t.coord(2, k, ty), t.coord(3, k, ty)};
}

// A link is stored in one direction, but check_geometry meets the bond from both of its ends,
// hence the test in both orders.
bool is_link(int a, int b) {
  const Telvadata& t = telvadata;
  for (int l = 1; l <= t.nlink; ++l)
    if ((t.ialink(1, l) == a && t.ialink(2, l) == b) || (t.ialink(1, l) == b && t.ialink(2, l) == a)) return true;
  return false;
}

// Plausible covalent bond lengths by element pair.
bool plausible(int e1, int e2, double d) {
  // The table holds each pair with the smaller element first: a bond 8-6 is looked up as 6-8 and
  // must lie within 1.20 to 1.44.
  if (e1 > e2) std::swap(e1, e2);
  struct R { int a, b; double lo, hi; };
  static const R table[] = {{1, 6, 1.05, 1.12}, {1, 7, 0.98, 1.04}, {1, 8, 0.94, 0.99}, {1, 16, 1.30, 1.36},
                            {6, 6, 1.33, 1.56}, {6, 7, 1.30, 1.50}, {6, 8, 1.20, 1.44}, {6, 16, 1.78, 1.84}};
  for (const R& r : table)
    if (r.a == e1 && r.b == e2) return d >= r.lo && d <= r.hi;
  // A pair without a row passes, for example 16-16.
  return true;
}

int find(int i, const std::string& name) {
  const Telvadata& t = telvadata;
  for (int a = t.ifira(i); a < t.ifira(i + 1); ++a)
    if (t.anam(a) == name) return a;
  return 0;
}

// Bond lengths and angles as in the library, planar trans peptides, pseudo-atoms at the
// centroid of their members.
void check_geometry(const std::string& what) {
  const Telvadata& t = telvadata;
  SCOPED_TRACE(what);
  for (int a = 1; a <= t.na; ++a) {
    int i = t.iar(a);
    for (int m = 1; m <= t.nbond(a); ++m) {
      int b = t.ibond(m, a);
      if (is_link(a, b)) continue;
      // Both atoms are sought in the entry of residue i, even where b belongs to a neighbour, so
      // an entry must also cover the atoms bonded across the residue border. A failed ASSERT
      // leaves only this function; the calling test goes on.
      int ka = libatom(a, i), kb = libatom(b, i);
      ASSERT_TRUE(ka && kb) << t.anam(a) << "-" << t.anam(b);
      double d = len(sub(atom(a), atom(b))), d0 = len(sub(libpos(ka, i), libpos(kb, i)));
      EXPECT_NEAR(d, d0, 0.03) << "bond " << t.anam(a) << "-" << t.anam(b) << " of residue " << i;
      EXPECT_TRUE(plausible(t.iael(a), t.iael(b), d0)) << t.anam(a) << "-" << t.anam(b) << " " << d0;
      // Starting at m + 1 takes each pair of bonds once: three bonds give the angles 1-2, 1-3 and
      // 2-3.
      for (int n = m + 1; n <= t.nbond(a); ++n) {
        int c = t.ibond(n, a);
        if (is_link(a, c)) continue;
        int kc = libatom(c, i);
        ASSERT_TRUE(kc);
        EXPECT_NEAR(angle(atom(b), atom(a), atom(c)), angle(libpos(kb, i), libpos(ka, i), libpos(kc, i)), 3.0)
            << "angle " << t.anam(b) << "-" << t.anam(a) << "-" << t.anam(c) << " of residue " << i;
      }
    }
    if (t.iael(a) == 0) {
      ASSERT_GT(t.nqa1(a), 0) << t.anam(a);
      Vec c{0, 0, 0};
      for (int m = 1; m <= t.nqa1(a); ++m) {
        Vec p = atom(t.iqa(m, a));
        c = {c.x + p.x, c.y + p.y, c.z + p.z};
      }
      double n = t.nqa1(a);
      EXPECT_LT(len(sub(atom(a), {c.x / n, c.y / n, c.z / n})), 1e-3) << "pseudo-atom " << t.anam(a);
    }
  }
  for (int i = 2; i <= t.nr; ++i) {
    int ca0 = find(i - 1, "CA"), c0 = find(i - 1, "C"), o0 = find(i - 1, "O"), n = find(i, "N"),
        ca = find(i, "CA"), h = find(i, "H"), cd = find(i, "CD");
    // find returns 0 for a missing name. Without these five atoms there is no peptide to test; H
    // and CD may be missing and are passed over one by one below.
    if (!(ca0 && c0 && o0 && n && ca)) continue;
    // With the normal scaled to length 1, its dot product with the vector from C to an atom is
    // that atom's distance from the plane through CA, C and N.
    Vec normal = cross(sub(atom(ca0), atom(c0)), sub(atom(n), atom(c0)));
    normal = {normal.x / len(normal), normal.y / len(normal), normal.z / len(normal)};
    for (int x : {o0, ca, h, t.rnam(i) == "PRO" ? cd : 0}) {
      if (x) {
        EXPECT_LT(std::fabs(dot(sub(atom(x), atom(c0)), normal)), 0.02) << "peptide plane at residue " << i;
      }
    }
    // This tells trans from cis: a cis peptide is planar too, but brings the two CA atoms to about
    // 2.9 apart.
    EXPECT_NEAR(len(sub(atom(ca), atom(ca0))), 3.80, 0.05) << "CA-CA at residue " << i;
  }
}

struct StandardLibrary : ::testing::Test {
  static std::filesystem::path dir;
  static void SetUpTestSuite() {
    mervoldata.infos = mervoldata.infof = 3;
    dir = std::filesystem::temp_directory_path() / ("stdlib_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  void SetUp() override {
    std::string out = read({"lib", source() + "/lib/standard.lib"});
    ASSERT_FALSE(haverr()) << out;
    ASSERT_EQ(lines(out), 1) << out;
    ASSERT_NE(out.find(" read, 23 residue types."), std::string::npos) << out;
  }
  // Reads a sequence written to a file; expects the summary line alone.
  void sequence(const std::string& text, int residues) {
    // Each call overwrites the same file. The temporary stream closes at the end of its statement,
    // so the text is on disk before the read starts.
    std::string file = (dir / "mol.seq").string();
    std::ofstream(file) << text << "\n";
    std::string out = read({"seq", file});
    ASSERT_FALSE(haverr()) << text << "\n" << out;
    ASSERT_EQ(lines(out), 1) << out;
    // The word is left in the singular so that it matches both "1 residue" and "2 residues"; the
    // leading " read, " keeps 2 from matching 12.
    ASSERT_NE(out.find(" read, " + std::to_string(residues) + " residue"), std::string::npos) << out;
    check_geometry(text);
  }
};
std::filesystem::path StandardLibrary::dir;

TEST_F(StandardLibrary, TypesInOrderWithObservableShifts) {
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.naa, 23);
  for (int r = 1; r <= t.naa; ++r) {
    EXPECT_EQ(t.aanam(r), kTypes[r - 1]);
    for (int k = t.ifirat(r); k <= t.lasat(r); ++k) {
      int ty = t.iattyp(k, r);
      bool observable = ty <= 12 || ty == 18;
      if (observable) {
        EXPECT_GE(t.ncstab(k, r), 5) << t.aanam(r) << " " << t.atnam(k, r);
      }
    }
  }
  // The type numbers in the test for observable atoms hold only while the library keeps its order
  // of atom types; these names pin three of them.
  EXPECT_EQ(t.attyp(8), "C_BYL");
  EXPECT_EQ(t.attyp(11), "N_AMI");
  EXPECT_EQ(t.attyp(18), "N_AMO");
}

// The shipped file is what the program's own writer makes of it (atom references as names),
// up to the rounding of the last decimal.
TEST_F(StandardLibrary, FileMatchesTheWriter) {
  std::ostringstream written;
  putlib(written, 0);
  std::ifstream shipped(source() + "/lib/standard.lib");
  std::istringstream back(written.str());
  std::string a, b;
  int n = 0;
  while (std::getline(shipped, a)) {
    // Only the shipped file may hold comment lines. They are skipped before n is counted, so n
    // numbers the data lines, not the lines of the file.
    if (!a.empty() && a[0] == '#') continue;
    ++n;
    ASSERT_TRUE(std::getline(back, b)) << "line " << n;
    std::istringstream wa(a), wb(b);
    std::string x, y;
    while (wa >> x) {
      ASSERT_TRUE(wb >> y) << a << "\n" << b;
      char* end = nullptr;
      double u = std::strtod(x.c_str(), &end);
      // A word is a number only if strtod consumes all of it and it has a digit. Without the digit
      // test, a name strtod accepts, such as NAN, would be compared as a value.
      if (*end == 0 && x.find_first_of("0123456789") != std::string::npos)
        EXPECT_NEAR(u, std::strtod(y.c_str(), nullptr), 5e-4) << a << "\n" << b;
      else
        EXPECT_EQ(x, y) << a << "\n" << b;
    }
    EXPECT_FALSE(wb >> y) << a << "\n" << b;
  }
  EXPECT_FALSE(std::getline(back, b)) << b;
}

TEST_F(StandardLibrary, EveryTypeAloneAndBetweenGlycines) {
  for (const std::string& r : kTypes) {
    if (r == "ORI") {
      sequence("GLY ORI", 2);  // the frame follows the last residue of a chain
      continue;
    }
    if (r == "LNK") {
      sequence("GLY LNK GLY", 3);  // the linker joins the end of one chain to the start of the next
      continue;
    }
    sequence(r, 1);
    sequence("GLY " + r, 2);
    sequence(r + " GLY", 2);
  }
}

TEST_F(StandardLibrary, RealProteins) {
  for (const auto& [file, n] : {std::pair<std::string, int>{"ubiquitin", 76}, {"calmodulin", 149}}) {
    std::ifstream in(source() + "/examples/" + file + ".seq");
    std::stringstream s;
    s << in.rdbuf();
    sequence(s.str(), n);
  }
}

// The steric limits of every atom pair of a real protein with a disulfide
// bridge, against the rules written out pair by pair.
TEST_F(StandardLibrary, StericLimitsOfEveryPair) {
  std::ifstream in(source() + "/examples/ubiquitin.seq");
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  for (const char* res : {"GLN      2", "GLY     10"})
    text.replace(text.find(res), 3, "CYSS");
  sequence(text + "\nlink SG 2 SG 10\n", 76);
  const Telvadata& t = telvadata;
  ASSERT_GT(t.corr14, 0.0);
  auto bonded = [&](int a, int b) {
    for (int k = 1; k <= t.nbond(a); ++k)
      if (t.ibond(k, a) == b) return true;
    return false;
  };
  // Returns 0 for a pair that has no steric limit.
  auto want = [&](int a, int b) {  // a before b in the steric list
    if (!vardis(a, b)) return 0.0;
    for (int m = 1; m <= std::min(t.nalik(a), t.nalik(b)); ++m)
      if (t.icntct(m, a) == -t.icntct(m, b) || t.isbond(m, a) == t.isbond(m, b)) return 0.0;
    // The float literal is deliberate: as a double it is about 1.79999995, not 1.8, and the
    // comparison with vdwlim below is exact.
    double lim = t.ihbond(a) == -t.ihbond(b) ? double(1.8f) : t.arad(a) + t.arad(b);
    int u = t.iaunit(b);
    // The reduction needs a to lie at most one residue before b, and the two atoms to be bonded to
    // atoms 2 and 3 of b's unit. Residues 4 and 5 pass (5 >= 5), 4 and 6 do not (5 >= 6).
    if (t.iar(a) + 1 >= t.iar(b) && bonded(a, t.ida(2, u)) && bonded(b, t.ida(3, u))) lim -= 2.0 * t.corr14;
    return lim;
  };
  int zero = 0, reduced = 0;
  for (int p = 1; p <= t.navdw; ++p)
    for (int q = p + 1; q <= t.navdw; ++q) {
      int a = t.iavdw(p), b = t.iavdw(q);
      double w = want(a, b);
      ASSERT_EQ(vdwlim(a, b), w) << t.anam(a) << " " << t.iar(a) << " / " << t.anam(b) << " " << t.iar(b);
      zero += w == 0.0;
      // Pairs with the fixed limit of 1.8 are left out, as that can be below the sum of the radii
      // without any reduction.
      reduced += w > 0.0 && w < t.arad(a) + t.arad(b) - 1e-9 && t.ihbond(a) != -t.ihbond(b);
    }
  EXPECT_EQ(vdwlim(find(2, "SG"), find(10, "SG")), 0.0);
  EXPECT_EQ(vdwlim(find(2, "CB"), find(10, "SG")), 0.0);
  // Both counts must be positive, or the loop would have passed without meeting the excluded and
  // the reduced pairs.
  EXPECT_GT(zero, 0);
  EXPECT_GT(reduced, 0);
}

// A sequence with more atoms than the steric pair table can number is
// refused with an error and leaves no molecule; the next read works.
TEST_F(StandardLibrary, TooLargeSequenceIsRefused) {
  std::string text;
  // Every tenth residue, from the first on, is TRP: 450 of them among 4050 LEU.
  for (int i = 0; i < 4500; ++i) text += i % 10 ? "LEU\n" : "TRP\n";
  std::string file = (dir / "huge.seq").string();
  std::ofstream(file) << text;
  std::string out = read({"seq", file});
  EXPECT_TRUE(haverr());
  EXPECT_NE(out.find("*** ERROR: Too many atoms with steric repulsion."), std::string::npos) << out;
  EXPECT_EQ(telvadata.nr, 0);
  // The error of the refused read does not carry over, because read clears it before it runs the
  // command.
  sequence("GLY ALA", 2);
}

}  // namespace
