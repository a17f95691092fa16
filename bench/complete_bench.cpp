// Times the completion of the molecule (build and completion) for a peptide
// of N residues made of two residue types, and prints time and peak memory.
// Built and run by bench/complete.sh.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mervol/sysos.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

// T is a reference to the global, so the assignment T = Telvadata() in load_library resets the
// global object itself.
auto& T = telvadata;

// A two-type peptide library (glycine-like and alanine-like residues).
struct Atom {
  // One row of a residue table. The numbers in con and pseudo are 1-based positions in the same
  // table, and 0 means none; {6} fills the remaining places with 0. HB1 of the alanine table has
  // con {8}, its CB, and pseudo 12, the QB row.
  const char* name;
  int type;
  double x, y, z;
  int con[4];
  int pseudo;
};
// The four entries of at are 1-based rows of the atom table that goes with the angle: PHI of
// glycine, {2, 4, 6, 10}, runs over C, N, CA and C. The field last is 0 for the backbone angles
// and 12, the QB row, for CHI1 of alanine.
struct Angle {
  const char* name;
  int at[4];
  int last;
};

// Atom types: 1 H, 2 C, 3 N, 4 O, 5 pseudo-atom.
const std::vector<Atom> kGly = {
    {"CA", 2, 0.0000, 0.0000, 0.0000, {0}, 0},      {"C", 2, 1.3652, 0.0000, -0.6684, {0}, 0},
    {"O", 4, 2.3977, 0.0000, 0.0000, {0}, 0},       {"N", 3, 1.3632, 0, -1.9984, {2, 5, 6, 0}, 0},
    {"H", 1, 0.4878, 0, -2.4819, {4, 0, 0, 0}, 0},  {"CA", 2, 2.6002, 0, -2.7739, {4, 7, 8, 10}, 0},
    {"HA2", 1, 3.1813, -0.8898, -2.5319, {6}, 9},   {"HA3", 1, 2.3627, 0, -3.8377, {6}, 9},
    {"QA", 5, 2.7720, -0.4449, -3.1848, {0}, 0},    {"C", 2, 3.4200, 1.2370, -2.4450, {6, 11, 12, 0}, 0},
    {"O", 4, 4.5535, 1.1398, -1.9774, {10}, 0},     {"N", 3, 2.8367, 2.4061, -2.6935, {0}, 0}};
const std::vector<Angle> kGlyAng = {{"OMEGA", {1, 2, 4, 6}, 0}, {"PHI", {2, 4, 6, 10}, 0}, {"PSI", {4, 6, 10, 12}, 0}};
const std::vector<Atom> kAla = {
    {"CA", 2, 0, 0, 0, {0}, 0},                     {"C", 2, 1.3652, 0, -0.6684, {0}, 0},
    {"O", 4, 2.3977, 0, 0, {0}, 0},                 {"N", 3, 1.3632, 0, -1.9984, {2, 5, 6, 0}, 0},
    {"H", 1, 0.4878, 0, -2.4819, {4}, 0},           {"CA", 2, 2.6002, 0, -2.7739, {4, 7, 8, 13}, 0},
    {"HA", 1, 3.1813, -0.8898, -2.5319, {6}, 0},    {"CB", 2, 2.2798, 0, -4.2700, {6, 9, 10, 11}, 0},
    {"HB1", 1, 1.7013, 0.8898, -4.5182, {8}, 12},   {"HB2", 1, 3.2084, 0, -4.8409, {8}, 12},
    {"HB3", 1, 1.7013, -0.8898, -4.5182, {8}, 12},  {"QB", 5, 2.2037, 0, -4.6258, {0}, 0},
    {"C", 2, 3.4200, 1.2370, -2.4450, {6, 14, 15}, 0}, {"O", 4, 4.5535, 1.1398, -1.9774, {13}, 0},
    {"N", 3, 2.8367, 2.4061, -2.6935, {0}, 0}};
const std::vector<Angle> kAlaAng = {
    {"OMEGA", {1, 2, 4, 6}, 0}, {"PHI", {2, 4, 6, 13}, 0}, {"PSI", {4, 6, 13, 15}, 0}, {"CHI1", {4, 6, 8, 9}, 12}};

// Copies 0-based vectors into the 1-based library arrays, hence the k - 1 and j - 1. The arrays
// must already have room for the type, so alolib has to run first.
void put_type(int t, const char* name, const std::vector<Atom>& at, const std::vector<Angle>& an) {
  T.aanam(t) = T.aanaml(t) = name;
  T.aatyp(t) = "RESID";
  T.nat(t) = int(at.size()), T.ndih(t) = int(an.size());
  // The first three rows are the CA, C and O of the preceding residue and the last row is the N of
  // the following one. The residue's own atoms are thus rows 4 to 11 of 12 for glycine and 4 to 14
  // of 15 for alanine.
  T.ifirat(t) = 4, T.lasat(t) = int(at.size()) - 1;
  for (int k = 1; k <= T.nat(t); ++k) {
    const Atom& a = at[k - 1];
    T.atnam(k, t) = T.atnaml(k, t) = a.name;
    T.iattyp(k, t) = a.type;
    T.coord(1, k, t) = a.x, T.coord(2, k, t) = a.y, T.coord(3, k, t) = a.z;
    for (int m = 0; m < 4; ++m) T.icon(m + 1, k, t) = a.con[m];
    T.ipatom(k, t) = a.pseudo;
    T.ncstab(k, t) = 0;
  }
  for (int j = 1; j <= T.ndih(t); ++j) {
    T.dihnam(j, t) = T.dinaml(j, t) = an[j - 1].name;
    for (int m = 0; m < 4; ++m) T.idihat(m + 1, j, t) = an[j - 1].at[m];
    T.ldihat(j, t) = an[j - 1].last;
  }
}

void load_library() {
  T = Telvadata();
  spectradata = Spectradata();
  inisettings();
  // The first four arguments equal the nattyp, naa, maxdih and maxat set below. A larger residue
  // table or a further type needs both places changed together.
  alolib(5, 3, 4, 15, 0);
  T.nattyp = 5, T.naa = 3;
  const char* tn[] = {"H", "C", "N", "O", "PSEUD"};
  const double rad[] = {1.0, 1.6, 1.55, 1.4, 0.0};
  const int el[] = {1, 6, 7, 8, 0};
  for (int k = 1; k <= 5; ++k) T.attyp(k) = tn[k - 1], T.atrad(k) = rad[k - 1], T.iatel(k) = el[k - 1], T.iathb(k) = 0;
  put_type(1, "GLY", kGly, kGlyAng);
  put_type(2, "ALA", kAla, kAlaAng);
  put_type(3, "BAD", kAla, kAlaAng);
  T.atnam(1, 3) = T.atnaml(1, 3) = "XX";
  T.maxat = 15, T.maxdih = 4;
}

// Numbers the residues consecutively from first, so with first = 10 the third one gets 12. The
// arrays are grown before they are filled, and the link counts are cleared so that no link of an
// earlier sequence remains.
void set_sequence(const std::vector<std::string>& names, int first = 1) {
  T.nr = int(names.size());
  T.rnam.grow(T.nr, 0), T.ir.grow(T.nr, 0), T.rid.grow(T.nr, 0), T.cis.grow(T.nr, 0);
  for (int i = 1; i <= T.nr; ++i)
    T.rnam(i) = names[i - 1], T.ir(i) = first + i - 1, T.rid(i) = std::to_string(first + i - 1), T.cis(i) = false;
  T.nlink = T.nlink0 = 0;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for an argument that is not a number, which leads to an empty sequence.
  int n = argc > 1 ? std::atoi(argv[1]) : 76;
  load_library();
  std::vector<std::string> seq;
  // Every third residue is a glycine, starting with the first: the default 76 residues hold 26 GLY
  // and 50 ALA.
  for (int i = 0; i < n; ++i) seq.push_back(i % 3 == 0 ? "GLY" : "ALA");
  set_sequence(seq);
  auto t0 = std::chrono::steady_clock::now();
  build();
  auto t1 = std::chrono::steady_clock::now();
  iniseq();
  auto t2 = std::chrono::steady_clock::now();
  rusage ru{};
  // ru_maxrss is the high-water mark of the whole process, library setup included. Linux reports
  // it in kilobytes, so dividing by 1024 gives megabytes.
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%5d residues %6d atoms %6d steric atoms  build %7.3f s  completion %7.3f s  peak memory %7.1f MB%s\n",
              n, T.na, T.navdw, std::chrono::duration<double>(t1 - t0).count(),
              std::chrono::duration<double>(t2 - t1).count(), ru.ru_maxrss / 1024.0, haverr() ? "  (error)" : "");
  return 0;
}
