// Restraint files: the readers of distance limits, angle restraints,
// couplings and XPLOR tables, the writers with their golden layouts and read-back,
// and the interval, coupling and group rules they share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/anglerestr.h"
#include "files/couplrestr.h"
#include "files/distrestr.h"
#include "files/readcmd.h"
#include "files/xplor.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/restrgroups.h"
#include "model/telvadata.h"

namespace {

std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

// Runs the read command with the given words; returns what it printed.
std::string read(const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  par.resize(kMaxWords);
  int count = int(words.size());
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  clrerr();
  readf(par, count, kWordLen);
  std::cout.rdbuf(old);
  return out.str();
}

std::string scratch() {
  static std::string dir;
  if (dir.empty()) {
    dir = (std::filesystem::temp_directory_path() / ("restrfiles_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
  }
  return dir;
}

std::string put(const std::string& name, const std::string& text) {
  std::string p = scratch() + "/" + name;
  std::ofstream(p) << text;
  return p;
}

// ALA 5, VAL 6, LEU 7, THR 8, GLY 9, PHE 12.
void load_peptide(const std::string& seq = "ALA 5\nVAL\nLEU\nTHR\nGLY\nPHE 12\n") {
  read({"lib", source() + "/lib/standard"});
  ASSERT_FALSE(haverr());
  std::string out = read({put("pep.seq", seq)});
  ASSERT_FALSE(haverr()) << out;
}

void clear_restraints() {
  Telvadata& t = telvadata;
  t.ndco = t.naco = t.ncco = 0;
}

int atom(int resnum, const std::string& name) { return iatom(name, iresid(resnum, "*", 2), 2); }

// Runs a reader on a text and returns what it printed.
template <class F>
std::string run(F f) {
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  clrerr();
  f();
  std::cout.rdbuf(old);
  return out.str();
}

std::string dco_file(bool upper, bool sorted, bool xplor, bool nocomments, int* nr = nullptr,
                     int* nl = nullptr) {
  std::ostringstream out;
  int r = 0, l = 0;
  putdco(out, upper, 1, sorted, false, xplor, nocomments, r, l);
  if (nr) *nr = r;
  if (nl) *nl = l;
  return out.str();
}

class RestrFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_peptide(); }
  void SetUp() override {
    clear_restraints();
    clrerr();
  }
};

TEST_F(RestrFiles, Scratch) {
  std::istringstream in(
      "# upper limits\n"
      "  5 ALA  HA     6 VAL  H       4.50  #peak 7 #SUP 0.95\n"
      "  6 VAL  HA     7 LEU  H       3.20  2.5\n"
      "          HB    7 LEU  H   0 0.5 #SUP 0.4\n"
      "  7 LEU  QD1   12 PHE  QD      6.00            #peak 9 #QF 0.50 #CAP 3.0\n");
  std::cout << run([&] { getdco(in, 0); });
  std::cout << dco_file(true, false, false, false);
  std::cout << dco_file(true, false, true, false);
}

}  // namespace
