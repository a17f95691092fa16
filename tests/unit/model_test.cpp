// Unit tests of the molecular data model: growth rule, record kinds, defaults,
// library records, molecule build and completion on a small hand-made library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mervol/sysos.h"
#include "model/geometry.h"
#include "model/molecule.h"
#include "model/selectdata.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

auto& T = telvadata;

// ---------------------------------------------------------------- growth rule
TEST(Growth, Rank1Table) {
  struct Case {
    int cap;  // -1: unallocated
    int n, m, want;
    bool kept;
  } cases[] = {{-1, 5, -2, 3, false}, {-1, 0, 0, 0, false}, {10, 11, 100, 111, true},
               {10, 5, 100, 10, true}, {10, 5, 0, 5, true},   {10, 20, -1, 10, true},
               {10, 0, 0, 0, true}};
  for (const auto& c : cases) {
    IArr a;
    if (c.cap >= 0) {
      a.alloc(c.cap);
      for (int i = 1; i <= c.cap; ++i) a(i) = i * 7;
    }
    a.grow(c.n, c.m);
    EXPECT_TRUE(a.allocated());
    EXPECT_EQ(a.extent(), c.want) << c.cap << " " << c.n << " " << c.m;
    if (c.kept) {
      for (int i = 1; i <= std::min({c.cap, c.n, c.want}); ++i) EXPECT_EQ(a(i), i * 7);
    }
  }
}

TEST(Growth, Rank2) {
  for (int rows : {3, 4}) {
    IArr a;
    a.alloc(rows, 10);
    for (int j = 1; j <= 10; ++j)
      for (int i = 1; i <= rows; ++i) a(i, j) = 100 * i + j;
    a.grow2(3, 12, 0, 5);
    EXPECT_EQ(a.extent(1), 3);
    EXPECT_EQ(a.extent(2), 17);
    for (int j = 1; j <= 10; ++j)
      for (int i = 1; i <= 3; ++i) EXPECT_EQ(a(i, j), 100 * i + j);
  }
}

// The storage behind the extent: a growth within it gives the records past
// those kept their initial value as a new allocation would, a shrink or a
// trim with margin 0 leaves no room beyond the extent.
TEST(Growth, StorageBehindTheExtent) {
  for (int rows : {0, 2}) {
    const int per = std::max(rows, 1);
    IArr a;
    a.resize_records(rows, 0, 0);
    for (int k = 1; k <= 3000; ++k) {
      a.resize_records(rows, k, k - 1);
      for (int i = 1; i <= per; ++i) (rows ? a(i, k) : a(k)) = 10 * k + i;
    }
    ASSERT_GT(a.reserved(), a.size());
    const int t = int(a.reserved()) / per;
    const int* at = a.data();
    a.resize_records(rows, t, 5);  // within the storage, five records kept
    EXPECT_EQ(a.data(), at);
    EXPECT_EQ(a.extent(rows ? 2 : 1), t);
    for (int k = 1; k <= t; ++k)
      for (int i = 1; i <= per; ++i) ASSERT_EQ(rows ? a(i, k) : a(k), k <= 5 ? 10 * k + i : 0) << rows << " " << k;
    a.resize_records(rows, 4, 4);
    EXPECT_EQ(a.reserved(), a.size());
    EXPECT_EQ(a.size(), size_t(4 * per));
  }
  IArr b;
  for (int k = 1; k <= 3000; ++k) b.grow(k, 10), b(k) = k;
  EXPECT_EQ(b.extent(), 3000 + 10 - (3000 - 1) % 11);
  b.grow(3000, 0);
  EXPECT_EQ(b.extent(), 3000);
  EXPECT_EQ(b.reserved(), b.size());
  for (int k = 1; k <= 3000; ++k) ASSERT_EQ(b(k), k);
}

// ------------------------------------------------------------- record kinds
TEST(Records, DistanceAllocator) {
  T = Telvadata();
  alodco(0, 0);  // unallocated kind: allocated for none
  EXPECT_TRUE(T.dco.allocated());
  EXPECT_EQ(T.dco.extent(), 0);
  alodco(3, 0);
  alodco(0, 0);  // allocated kind: released
  EXPECT_FALSE(T.dco.allocated());
  EXPECT_FALSE(T.dcosel.allocated());
  alodco(5, 1000);
  EXPECT_EQ(T.dco.extent(), 1005);
  EXPECT_EQ(T.idcoa.extent(2), 1005);
  for (int i = 1; i <= 8; ++i) inidco(i), T.dco(i) = i, T.idcoa(2, i) = -i;
  alodco(8, 0);
  EXPECT_EQ(T.dcosel.extent(), 8);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(T.dco(i), i);
    EXPECT_EQ(T.idcoa(2, i), -i);
  }
  alodco(20, -1);
  EXPECT_EQ(T.dco.extent(), 8);
}

// Each record kind filled one record at a time, as its readers do: the
// capacity follows the growth rule at every step (n + margin when it grows,
// the count after the trim) and the records survive, while the storage moves
// only a logarithmic number of times instead of once per margin.
TEST(Records, FillingOneAtATime) {
  struct Kind {
    const char* name;
    void (*alo)(int, int);
    int margin;
    int (*extent)();
    const void* (*data)();
    void (*set)(int);
    bool (*check)(int);
    size_t (*spare)();
  } kinds[] = {
      {"dco", alodco, 1000, [] { return T.dco.extent(); }, [] { return (const void*)T.idcoa.data(); },
       [](int k) { inidco(k), T.idcoa(2, k) = k, T.dco(k) = 0.5 * k; },
       [](int k) { return T.idcoa(1, k) == 9999999 && T.idcoa(2, k) == k && T.dco(k) == 0.5 * k; },
       [] { return T.idcoa.reserved() - T.idcoa.size() + T.dcosel.reserved() - T.dcosel.size(); }},
      {"aco", aloaco, 1000, [] { return T.aco.extent(2); }, [] { return (const void*)T.aco.data(); },
       [](int k) { T.aco(1, k) = k, T.aco(2, k) = -k, T.iactyp(k) = k % 7; },
       [](int k) { return T.aco(1, k) == k && T.aco(2, k) == -k && T.iactyp(k) == k % 7; },
       [] { return T.aco.reserved() - T.aco.size() + T.iactyp.reserved() - T.iactyp.size(); }},
      {"cco", alocco, 1000, [] { return T.cco.extent(); }, [] { return (const void*)T.ckar.data(); },
       [](int k) { T.ckar(3, k) = k, T.cco(k) = -k; },
       [](int k) { return T.ckar(3, k) == k && T.cco(k) == -k; },
       [] { return T.ckar.reserved() - T.ckar.size() + T.ccosel.reserved() - T.ccosel.size(); }},
      {"pik", alopik, 5000, [] { return T.vol.extent(); }, [] { return (const void*)T.intmod.data(); },
       [](int k) { inipik(k), T.ppm(4, k) = k, T.intmod(k) = std::to_string(k); },
       [](int k) { return T.ppm(4, k) == k && T.intmod(k) == std::to_string(k) && T.icolor(k) == 1; },
       [] { return T.ppm.reserved() - T.ppm.size() + T.intmod.reserved() - T.intmod.size(); }},
      {"nvpik", alonvpik, 5000, [] { return T.nvpeak.extent(); }, [] { return (const void*)T.nvpeak.data(); },
       [](int k) { ininv(k), T.nvpeak(k).flag0 = k; },
       [](int k) { return T.nvpeak(k).flag0 == k && T.nvpeak(k).text.size() == 20; },
       [] { return T.nvpeak.reserved() - T.nvpeak.size(); }},
  };
  const int n = 120000;
  for (const Kind& c : kinds) {
    T = Telvadata();
    int growths = 0, moves = 0;
    const void* at = nullptr;
    for (int k = 1; k <= n; ++k) {
      const int before = c.extent();
      c.alo(k, c.margin);
      if (c.extent() != before) {
        ++growths;
        ASSERT_EQ(c.extent(), k + c.margin) << c.name << " " << k;
      }
      if (c.data() != at) ++moves, at = c.data();
      c.set(k);
    }
    EXPECT_EQ(growths, (n - 1) / (c.margin + 1) + 1) << c.name;
    EXPECT_LE(moves, 15) << c.name;
    c.alo(n, 0);
    EXPECT_EQ(c.extent(), n) << c.name;
    EXPECT_EQ(c.spare(), 0u) << c.name;
    for (int k = 1; k <= n; ++k) ASSERT_TRUE(c.check(k)) << c.name << " " << k;
  }
  T = Telvadata();
}

TEST(Records, DefaultsAndCopies) {
  alodco(0, 0), alodco(0, 0), alodco(4, 0);
  inidco(3);
  EXPECT_EQ(T.idcoa(1, 3), 9999999);
  EXPECT_EQ(T.idcoa(2, 3), 9999999);
  EXPECT_EQ(T.dco(3), 99999.8984375);
  EXPECT_EQ(T.weidco(3), 1.0);
  EXPECT_EQ(T.supdco(3), 0.0);
  EXPECT_EQ(T.qfdco(3), 1.0);
  EXPECT_EQ(T.idcpk(3), 0);
  EXPECT_EQ(T.indco(3), 1);
  EXPECT_EQ(T.dcocap(3), 100000002004087734272.0);
  EXPECT_TRUE(T.dcosel(3));
  T.dco(3) = 4.5, T.idcoa(1, 3) = 7, T.dcosel(3) = false;
  copdco(3, 1);
  EXPECT_EQ(T.dco(1), 4.5);
  EXPECT_EQ(T.idcoa(1, 1), 7);
  EXPECT_FALSE(T.dcosel(1));

  alopik(0, 0), alopik(0, 0), alopik(3, 5000);
  EXPECT_EQ(T.istat.extent(), 5003);
  EXPECT_EQ(T.ppm.extent(2), 5003);
  alonvpik(0, 0), alonvpik(0, 0), alonvpik(6, 0);
  inipik(2);
  EXPECT_EQ(T.npk(2), 999999);
  EXPECT_EQ(T.ppm(4, 2), 999.9000244140625);
  EXPECT_EQ(T.pupl(2), 1e10);
  EXPECT_EQ(T.intmod(2), "e");
  EXPECT_EQ(T.icolor(2), 1);
  EXPECT_TRUE(T.psel(2));
  ininv(5);
  EXPECT_TRUE(T.nvpeak(5).volisvol);
  EXPECT_EQ(T.nvpeak(5).text, std::string(20, ' '));
  T.nvpeak(5).flag0 = 3;
  T.npk(2) = 17, T.ppm(3, 2) = 8.25;
  coppik(2, 5);
  EXPECT_EQ(T.npk(5), 17);
  EXPECT_EQ(T.ppm(3, 5), 8.25);
  EXPECT_EQ(T.nvpeak(5).flag0, 3);  // untouched by the peak copy
  copnvpik(1, 5);
  alopik(2, 0);
  EXPECT_EQ(T.npk(2), 17);
  EXPECT_EQ(T.ppm(3, 2), 8.25);
}

// Compaction carries each kept peak's NMRView record along; peaks beyond
// nvpeaks have none and keep having none.
TEST(Records, CompactionKeepsNmrviewRecords) {
  struct Case {
    int npeaks, nvpeaks;
    std::vector<int> keep, flags;  // flags: flag0 of the NMRView records left, in order
  };
  const Case cases[] = {
      {5, 5, {2, 4, 5}, {2, 4, 5}},
      {5, 3, {1, 3, 4, 5}, {1, 3}},
      {5, 3, {4, 5}, {}},
      {4, 0, {1, 2, 3, 4}, {}},
      {3, 3, {}, {}},
  };
  for (const Case& c : cases) {
    alopik(0, 0), alopik(c.npeaks, 0), alonvpik(0, 0), alonvpik(c.npeaks, 0);
    for (int i = 1; i <= c.npeaks; ++i) inipik(i), ininv(i), T.npk(i) = 10 * i, T.nvpeak(i).flag0 = i;
    T.npeaks = c.npeaks, T.nvpeaks = c.nvpeaks;
    PikCompactor k;
    for (int i : c.keep) k.keep(i);
    k.finish();
    SCOPED_TRACE(::testing::Message() << c.npeaks << " peaks, " << c.nvpeaks << " records, " << c.keep.size() << " kept");
    ASSERT_EQ(T.npeaks, int(c.keep.size()));
    ASSERT_EQ(T.nvpeaks, int(c.flags.size()));
    for (int i = 1; i <= T.npeaks; ++i) EXPECT_EQ(T.npk(i), 10 * c.keep[size_t(i - 1)]);
    for (int i = 1; i <= T.nvpeaks; ++i) EXPECT_EQ(T.nvpeak(i).flag0, c.flags[size_t(i - 1)]);
  }
}

// Peaks without NMRView records get default ones, the others keep theirs.
TEST(Records, PaddingGivesEveryPeakARecord) {
  alopik(0, 0), alopik(5, 0), alonvpik(0, 0), alonvpik(2, 0);
  T.nvpeak(1).flag0 = 7, T.nvpeak(2).flag0 = 8;
  T.npeaks = 5, T.nvpeaks = 2;
  nvpad();
  ASSERT_EQ(T.nvpeaks, 5);
  EXPECT_EQ(T.nvpeak(1).flag0, 7);
  EXPECT_EQ(T.nvpeak(2).flag0, 8);
  for (int i = 3; i <= 5; ++i) {
    EXPECT_EQ(T.nvpeak(i).flag0, 0);
    EXPECT_TRUE(T.nvpeak(i).volisvol);
  }
  T.nvpeaks = 5;
  nvpad();
  EXPECT_EQ(T.nvpeaks, 5);
  T.npeaks = 0, T.nvpeaks = 0;
}

TEST(Records, AngleAndCouplingKinds) {
  aloaco(0, 0), aloaco(0, 0), aloaco(2, 1000);
  EXPECT_EQ(T.aco.extent(2), 1002);
  T.aco(1, 2) = 1.0, T.aco(2, 2) = 2.0, T.iacod(2) = 9;
  copaco(2, 1);
  aloaco(1, 0);
  EXPECT_EQ(T.aco(2, 1), 2.0);
  EXPECT_EQ(T.iacod(1), 9);
  alocco(0, 0), alocco(0, 0), alocco(2, 0);
  T.ckar(3, 2) = 1.5;
  copcco(2, 1);  // without target-function terms
  EXPECT_EQ(T.ckar(3, 1), 1.5);
}

TEST(Settings, SinglePrecisionDefaults) {
  inisettings();
  EXPECT_EQ(T.cut[0], 0.20000000298023224);
  EXPECT_EQ(T.cutloc, 0.20000000298023224);
  EXPECT_EQ(T.wcco, 0.05000000074505806);
  EXPECT_EQ(T.wsyd, 0.0024999999441206455);
  EXPECT_EQ(T.wori, 0.0010000000474974513);
  EXPECT_EQ(T.viocap, 100000002004087734272.0);
  EXPECT_EQ(T.tolppm[0], 0.019999999552965164);
  EXPECT_EQ(T.tolpik[3], 0.4000000059604645);
  EXPECT_EQ(T.uplval(1), 2.4000000953674316);
  EXPECT_EQ(T.oip_end, 0.8999999761581421);
  EXPECT_EQ(T.opt_treshold, 0.949999988079071);
  EXPECT_EQ(T.corr14, 0.10000000149011612);
  EXPECT_EQ(T.iseed, 3771);
  EXPECT_EQ(T.cutfra, 100.0);
}

// ----------------------------------------------------------- library records
TEST(Library, Alolib) {
  T = Telvadata();
  spectradata = Spectradata();
  alolib(0, 0, 0, 0, 0);
  EXPECT_TRUE(T.ndih.allocated());  // first call with r = 0 allocates empty
  alolib(2, 2, 3, 4, 1);
  T.attyp(2) = "C";
  T.atnam(4, 2) = "CA";
  T.coord(3, 4, 2) = 1.5;
  T.idihat(4, 3, 2) = 4;
  spectradata.spec(1).name = "HNCA";
  spectradata.spec(1).path.resize(1);
  spectradata.spec(1).path[0].typ = {"N", "C"};
  alolib(3, 5, 4, 6, 2);
  EXPECT_EQ(T.attyp(2), "C");
  EXPECT_EQ(T.atnam(4, 2), "CA");
  EXPECT_EQ(T.coord(3, 4, 2), 1.5);
  EXPECT_EQ(T.idihat(4, 3, 2), 4);
  EXPECT_EQ(spectradata.spec(1).path[0].typ[1], "C");
  EXPECT_EQ(T.iattyp.extent(1), 6);
  alolib(3, 5, 4, 3, 2);  // fewer atoms per type: atom 4 dropped
  EXPECT_EQ(T.atnam.extent(1), 3);
  EXPECT_EQ(T.idihat(4, 3, 2), 4);
  alolib(3, 0, 4, 3, 2);  // r = 0 on an allocated library
  EXPECT_FALSE(T.ndih.allocated());
}

// ------------------------------------------------- small two-type library
struct Atom {
  const char* name;
  int type;
  double x, y, z;
  int con[4];
  int pseudo;
};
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

void put_type(int t, const char* name, const std::vector<Atom>& at, const std::vector<Angle>& an) {
  T.aanam(t) = T.aanaml(t) = name;
  T.aatyp(t) = "RESID";
  T.nat(t) = int(at.size()), T.ndih(t) = int(an.size());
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

void set_sequence(const std::vector<std::string>& names, int first = 1) {
  T.nr = int(names.size());
  T.rnam.grow(T.nr, 0), T.ir.grow(T.nr, 0), T.rid.grow(T.nr, 0), T.cis.grow(T.nr, 0);
  for (int i = 1; i <= T.nr; ++i)
    T.rnam(i) = names[i - 1], T.ir(i) = first + i - 1, T.rid(i) = std::to_string(first + i - 1), T.cis(i) = false;
  T.nlink = T.nlink0 = 0;
}

std::string run_captured(void (*f)()) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(Build, SmallPeptide) {
  load_library();
  set_sequence({"GLY", "ALA", "GLY"});
  clrerr();
  build();
  ASSERT_FALSE(haverr());
  EXPECT_EQ(T.na, 27);
  EXPECT_EQ(T.nd, 9);
  int ifira[] = {1, 9, 20, 28}, ifird[] = {1, 3, 7, 10};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(T.ifira(i), ifira[i - 1]);
    EXPECT_EQ(T.ifird(i), ifird[i - 1]);
  }
  EXPECT_EQ(T.mdihat, 2);
  EXPECT_EQ(T.ndihat, 12);
  struct Tor {
    int k, a1, a2, a3, a4, last;
    const char* name;
  } tors[] = {{1, 0, 1, 3, 7, 28, "PHI"},    {3, 3, 7, 9, 11, 28, "OMEGA"}, {6, 9, 11, 13, 14, 17, "CHI1"},
              {9, 20, 22, 26, 28, 28, "PSI"}};
  for (const auto& t : tors) {
    EXPECT_EQ(T.ida(1, t.k), t.a1) << t.k;
    EXPECT_EQ(T.ida(2, t.k), t.a2) << t.k;
    EXPECT_EQ(T.ida(3, t.k), t.a3) << t.k;
    EXPECT_EQ(T.ida(4, t.k), t.a4) << t.k;
    EXPECT_EQ(T.lda(t.k), t.last) << t.k;
    EXPECT_EQ(T.dnam(t.k), t.name);
  }
  EXPECT_EQ(T.ida(2, -1), -1);
  EXPECT_EQ(T.ida(3, 0), 1);
  EXPECT_EQ(T.lda(-1), 28);
  EXPECT_EQ(T.joffst(1, 2), 3);  // overlap atoms of ALA: CA, C, O of the first GLY
  EXPECT_EQ(T.joffst(2, 2), 7);
  EXPECT_EQ(T.joffst(3, 2), 8);
  EXPECT_EQ(T.anam(13), "CB");
  EXPECT_EQ(T.iar(13), 2);
  EXPECT_EQ(T.iael(14), 1);
  EXPECT_EQ(T.iaq(14), 17);  // HB1 -> QB
  EXPECT_EQ(T.nbond(1), 2);  // the first N loses its bond before the chain start
  EXPECT_EQ(T.ibond(1, 1), 2);
  EXPECT_EQ(T.ibond(2, 1), 3);
  EXPECT_EQ(T.nbond(9), 3);
  EXPECT_EQ(T.ibond(1, 9), 7);
  EXPECT_EQ(T.nbond(26), 2);  // the last C loses its bond beyond the chain end
  EXPECT_EQ(T.amass(5), 1.0);
  EXPECT_EQ(T.ihbond(5), 100005);
  EXPECT_EQ(T.arad0(13), 1.6);
  EXPECT_EQ(T.masmod, 2);
  EXPECT_NEAR(T.dval0(3), M_PI, 1e-3);  // library omega is trans
  EXPECT_EQ(T.rnaml(2), "ALA");
}

TEST(Build, Errors) {
  struct Case {
    std::vector<std::string> seq;
    std::string msg;
  } cases[] = {{{"GLY", "XYZ"}, "Illegal residue type \"XYZ\"."},
               {{"GLY", "BAD"}, "Overlap atom \"XX\" not found for residue \"GLY\"."}};
  for (const auto& c : cases) {
    load_library();
    set_sequence(c.seq);
    clrerr();
    std::string out = run_captured(build);
    EXPECT_TRUE(haverr());
    EXPECT_NE(out.find(c.msg), std::string::npos) << out;
    EXPECT_EQ(T.na, 0);
    EXPECT_EQ(T.nd, 0);
    EXPECT_FALSE(T.anam.allocated());
  }
}

void complete_peptide(std::vector<std::string> seq = {"GLY", "ALA", "GLY"}) {
  load_library();
  set_sequence(seq, 5);
  clrerr();
  build();
  iniseq();
}

// A sequence that fails after a molecule with records of every kind: the
// arrays go with the molecule, and so do their counts.
TEST(Build, FailureLeavesNoRecordCounted) {
  complete_peptide();
  ASSERT_FALSE(haverr());
  alodco(3, 0), aloaco(2, 0), alocco(4, 0), alopik(5, 0);
  T.ndco = 3, T.naco = 2, T.ncco = 4, T.npeaks = 5, T.nide = 1, T.nsyd = 1, T.nsstr = 1;
  ASSERT_GT(T.navdw, 0);
  load_library();
  set_sequence({"GLY", "XYZ"});
  clrerr();
  run_captured(build);
  EXPECT_TRUE(haverr());
  EXPECT_EQ(T.dco.extent(), 0);
  EXPECT_EQ(T.aco.extent(2), 0);
  EXPECT_EQ(T.cco.extent(), 0);
  EXPECT_EQ(T.npk.extent(), 0);
  for (int n : {T.ndco, T.naco, T.ncco, T.npeaks, T.nvpeaks, T.npkl, T.nide, T.nsyd, T.nsstr, T.nsel, T.navdw,
                T.nsvw, T.nvdw, T.nupl, T.nlol})
    EXPECT_EQ(n, 0);
}

TEST(Complete, TreeAndCoordinates) {
  complete_peptide();
  ASSERT_FALSE(haverr());
  EXPECT_EQ(T.nr, 3);
  EXPECT_EQ(T.level, 2);
  EXPECT_EQ(T.ndfree, 7);  // the two peptide bonds are fixed
  EXPECT_EQ(T.idord(3), 8);
  EXPECT_EQ(T.idord(7), 9);
  EXPECT_EQ(T.dval(8), M_PI);
  EXPECT_EQ(T.ida1, 2);
  // Generated torsion values agree with the stored ones (the library's four
  // decimals limit the match); bond lengths agree with the library.
  for (int k = 2; k <= T.nd; ++k) {
    if (T.ida(4, k) > T.na) continue;
    double v = calang(k, 0);
    EXPECT_NEAR(std::remainder(v - T.dval(k), 2 * M_PI), 0.0, 1e-3) << k;
  }
  EXPECT_NEAR(cdist(11, 13, 0), 1.53, 2e-3);  // CA-CB of ALA
  EXPECT_NEAR(cdist(7, 9, 0), 1.33, 2e-3);    // peptide C-N
  // Turning one free torsion moves exactly the atoms after its axis in the tree.
  for (int u : {2, 4, 6}) {
    std::vector<double> before(3 * (T.na + 1));
    for (int a = 0; a <= T.na; ++a)
      for (int m = 1; m <= 3; ++m) before[3 * a + m - 1] = T.coo(m, a);
    T.dval(u) += 0.7;
    gener();
    for (int a = 1; a <= T.na; ++a) {
      bool moved = false;
      for (int m = 1; m <= 3; ++m) moved |= std::fabs(T.coo(m, a) - before[3 * a + m - 1]) > 1e-9;
      bool expect = a > T.ida(3, u) && a <= std::min(T.lda(u), T.na);
      EXPECT_EQ(moved, expect) << "torsion " << u << " atom " << a;
    }
    EXPECT_NEAR(std::remainder(calang(u, 0) - T.dval(u), 2 * M_PI), 0.0, 1e-3);
    T.dval(u) -= 0.7;
    gener();
  }
}

TEST(Complete, BondsPseudoAtomsSteric) {
  complete_peptide();
  ASSERT_FALSE(haverr());
  EXPECT_EQ(T.nlink, 0);
  EXPECT_EQ(T.malik, 0);
  // GLY 1: N1 H2 CA3 HA2 4 HA3 5 QA6 C7 O8; ALA: HB1..3 14..16, QB 17.
  EXPECT_EQ(T.nqa(6), 2);
  EXPECT_EQ(T.iqa(1, 6), 4);
  EXPECT_EQ(T.iqa(2, 6), 5);
  EXPECT_EQ(T.iah(6), 3);
  EXPECT_EQ(T.iap(4), 5);
  EXPECT_EQ(T.iap1(5), 4);
  EXPECT_EQ(T.numpro(17), 3);
  EXPECT_EQ(T.numpro(13), 3);  // CB with three hydrogens
  EXPECT_EQ(T.iap(14), 0);
  EXPECT_EQ(T.iap1(14), -14);
  EXPECT_NEAR(T.pacorr(17), 1.0275, 1e-3);
  // Steric list: pseudo-atoms have no radius.
  EXPECT_EQ(T.navdw, 27 - 3);
  EXPECT_EQ(T.javdw(6), 0);
  EXPECT_EQ(T.ifirav(1), 1);
  EXPECT_EQ(T.ifirav(4), T.navdw + 1);
  EXPECT_DOUBLE_EQ(T.vdwcut, 1.0 + 2 * 1.6);
  EXPECT_EQ(vdwlim(1, 4), 0.0);                 // N and HA2 share the phi axis
  EXPECT_DOUBLE_EQ(vdwlim(2, 4), 2.0 - 2 * T.corr14);  // H-N-CA-HA2: a 1-4 pair
  EXPECT_DOUBLE_EQ(vdwlim(4, 2), vdwlim(2, 4));
  EXPECT_EQ(vdwlim(14, 15), 0.0);               // same rigid unit
  EXPECT_EQ(vdwlim(2, 2), 0.0);
  EXPECT_EQ(T.ndco, 0);
  EXPECT_TRUE(T.asel(27));
}

TEST(Complete, LinkAddsSortedBond) {
  load_library();
  set_sequence({"GLY", "ALA", "GLY"});
  T.nlink = T.nlink0 = 1;
  T.ialink.grow2(2, 1, 0, 0);
  T.ialink(1, 1) = 27, T.ialink(2, 1) = 2;  // O of GLY 3 to H of GLY 1
  clrerr();
  build();
  iniseq();
  ASSERT_FALSE(haverr());
  EXPECT_EQ(T.nbond(2), 2);
  EXPECT_EQ(T.ibond(2, 2), 27);
  EXPECT_EQ(T.malik, 1);
  EXPECT_EQ(T.isbond(1, 2), 1);
  EXPECT_EQ(T.icntct(1, 1), -1);  // N bonded to the linked H
  EXPECT_EQ(T.icntct(1, 3), 100003);
  EXPECT_EQ(vdwlim(2, 27), 0.0);
  EXPECT_EQ(vdwlim(1, 27), 0.0);
}

// Placement: every atom follows the rotation of the unit quaternion and the
// translation; a quaternion off unit length is rescaled with a warning.
TEST(Coordinates, PlacementAndQuaternion) {
  complete_peptide();
  ASSERT_FALSE(haverr());
  std::vector<double> c0(3 * (T.na + 1));
  for (int a = 0; a <= T.na; ++a)
    for (int m = 1; m <= 3; ++m) c0[3 * a + m - 1] = T.coo(m, a);
  const double h = std::sqrt(0.5);
  struct Case {
    double q0, q1, q2, q3, scale;
    int turn;  // quarter turns about z
    const char* warning;
  } cases[] = {{1, 0, 0, 0, 1.0, 0, ""},
               {h, 0, 0, h, 1.0, 1, ""},
               {h, 0, 0, h, 0.8, 1, "Large quaternion renormalization 1.2500 in step -9999."},
               {0, 0, 0, 1, 0.95, 2, ""}};
  for (const auto& c : cases) {
    T.dval(0) = c.q0 * c.scale, T.dval(-1) = c.q1 * c.scale;
    T.dval(-2) = c.q2 * c.scale, T.dval(-3) = c.q3 * c.scale;
    T.dval(-4) = 1.0, T.dval(-5) = -2.0, T.dval(-6) = 3.0;
    std::string out = run_captured(gener);
    if (*c.warning) EXPECT_NE(out.find(c.warning), std::string::npos) << out;
    else EXPECT_EQ(out, "");
    EXPECT_NEAR(T.dval(0), c.q0, 1e-12);
    EXPECT_NEAR(T.dval(-3), c.q3, 1e-12);
    for (int a = 0; a <= T.na; ++a) {
      double x = c0[3 * a], y = c0[3 * a + 1], z = c0[3 * a + 2];
      for (int k = 0; k < c.turn; ++k) std::swap(x, y), x = -x;  // (x, y) -> (-y, x)
      EXPECT_NEAR(T.coo(1, a), x + 1.0, 1e-9) << a;
      EXPECT_NEAR(T.coo(2, a), y - 2.0, 1e-9) << a;
      EXPECT_NEAR(T.coo(3, a), z + 3.0, 1e-9) << a;
    }
  }
  // A rigid structure is left alone, quaternion included.
  T.i0styp = 2, T.dval(0) = 2.0;
  double x = T.coo(1, 5);
  gener();
  EXPECT_EQ(T.dval(0), 2.0);
  EXPECT_EQ(T.coo(1, 5), x);
  // The reference frames are built at zero torsions but the values survive.
  T.i0styp = 1, T.dval(3) = 0.4, T.dval(5) = -1.1;
  gencor(1);
  EXPECT_EQ(T.dval(3), 0.4);
  EXPECT_EQ(T.dval(5), -1.1);
}

// GLY-ALA-GLY: free torsions PHI1 PSI1 PHI2 PSI2 CHI1 PHI3 PSI3 (storage 1-7),
// CHI1 hangs from the unit of PHI2; ALA atoms N9 H10 CA11 HA12 CB13 HB 14-16.
TEST(Tree, GenerationsOrderAndVardis) {
  complete_peptide();
  ASSERT_FALSE(haverr());
  EXPECT_EQ(T.iprev(5), 3);
  EXPECT_EQ(T.iprev(-1), -2);
  EXPECT_EQ(T.ngen, 2);
  int idgen[] = {1, 2, 3, 4, 6, 7, 5};
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(T.idgen(p), idgen[p - 1]) << p;
  EXPECT_EQ(T.ndgen(1), 6);
  EXPECT_EQ(T.ndgen(2), 7);
  EXPECT_EQ(T.iaunit(13), 3);
  EXPECT_EQ(T.iaunit(14), 5);
  EXPECT_EQ(T.iarb(14), 2 * 3 * 3);  // side-chain unit: iar * nr * nr
  EXPECT_EQ(T.iarb(13), 2);
  struct Pair {
    int i, j;
    bool var;
  } pairs[] = {{14, 15, false}, {14, 13, false}, {11, 14, false}, {14, 12, true}, {2, 27, true}};
  for (const auto& p : pairs) {
    EXPECT_EQ(vardis(p.i, p.j), p.var) << p.i << " " << p.j;
    EXPECT_EQ(vardis(p.j, p.i), p.var) << p.j << " " << p.i;
  }
  // Fixing PSI1 (library torsion 2) puts it behind the free ones; every
  // torsion keeps its value and the free ones their order.
  LArr free;
  free.alloc(T.nd);
  std::vector<double> val(T.nd + 1);
  for (int k = 1; k <= T.nd; ++k) {
    free(k) = T.idord(k) <= T.ndfree && k != 2;
    T.dval(T.idord(k)) = 0.1 * k;
  }
  ASSERT_TRUE(tree(free));
  EXPECT_EQ(T.ndfree, 6);
  int idord[] = {1, 7, 8, 2, 3, 4, 9, 5, 6};
  for (int k = 1; k <= T.nd; ++k) {
    EXPECT_EQ(T.idord(k), idord[k - 1]) << k;
    EXPECT_DOUBLE_EQ(T.dval(T.idord(k)), 0.1 * k) << k;
  }
  EXPECT_EQ(T.dnam(7), "PSI");
  EXPECT_EQ(T.iprev(4), 2);  // CHI1 now at storage 4, hanging from PHI2 at 2
}

// Link levels, bondable free "sulfurs" (oxygen given element 16 here) and
// hydrogen-bond pairs in the steric limits.
TEST(Complete, LinkLevelsSulfurAndHydrogenBonds) {
  load_library();
  T.iatel(4) = 16;               // every O has one bond: free sulfurs
  T.iathb(1) = 1, T.iathb(4) = -1;  // H and O form hydrogen bonds
  set_sequence({"GLY", "ALA", "GLY"});
  T.nlink = T.nlink0 = 2;
  T.ialink.grow2(2, 2, 0, 0);
  T.ialink(1, 1) = 27, T.ialink(2, 1) = 2;   // O of GLY 3 to H of GLY 1
  T.ialink(1, 2) = 10, T.ialink(2, 2) = 27;  // shares the O: next level
  clrerr();
  build();
  iniseq();
  ASSERT_FALSE(haverr());
  EXPECT_EQ(T.malik, 2);
  EXPECT_EQ(T.nalik(2), 2);  // bonded to the O of link 2 by then
  EXPECT_EQ(T.nalik(27), 2);
  EXPECT_EQ(T.nbond(27), 3);
  EXPECT_EQ(T.ibond(1, 27), 2);
  EXPECT_EQ(T.ibond(2, 27), 10);
  EXPECT_EQ(T.ibond(3, 27), 26);
  EXPECT_EQ(T.isbond(2, 10), 2);
  EXPECT_EQ(T.icntct(2, 26), -2);
  EXPECT_EQ(T.icntct(2, 2), -2);
  EXPECT_EQ(T.icntct(2, 1), 100001);
  // O 8 and O 19 keep one bond: marked with nlink + 1 = 3, their C with -3.
  EXPECT_EQ(T.isbond(1, 8), 3);
  EXPECT_EQ(T.isbond(1, 19), 3);
  EXPECT_EQ(T.icntct(1, 18), -3);
  struct Lim {
    int a, b;
    double want;
  } lims[] = {{8, 19, 0.0},                  // bondable sulfurs
              {8, 18, 0.0},                  // one bond apart through the mark
              {10, 26, 0.0},                 // one bond apart through link 2
              {2, 19, 1.7999999523162842},   // hydrogen-bonded pair
              {12, 27, 1.7999999523162842},
              {2, 23, 2.0}};                 // H - H
  for (const auto& l : lims) EXPECT_EQ(vdwlim(l.a, l.b), l.want) << l.a << " " << l.b;
}

TEST(Complete, BadInputLeavesNoMolecule) {
  struct Case {
    std::vector<std::string> seq;
    std::string msg;
  } cases[] = {{{}, "No rotatable dihedral angles."}};
  for (const auto& c : cases) {
    load_library();
    set_sequence(c.seq);
    clrerr();
    std::string out = run_captured([] {
      build();
      iniseq();
    });
    EXPECT_TRUE(haverr());
    EXPECT_NE(out.find(c.msg), std::string::npos) << out;
    EXPECT_EQ(T.nr, 0);
  }
  // A pseudo-atom that no atom names.
  load_library();
  T.ipatom(7, 1) = 0, T.ipatom(8, 1) = 0;
  set_sequence({"GLY", "GLY"});
  clrerr();
  std::string out = run_captured([] {
    build();
    iniseq();
  });
  EXPECT_NE(out.find("does not represent other atoms."), std::string::npos) << out;
  EXPECT_EQ(T.nr, 0);
}

// --------------------------------------------------------------- structures
TEST(Structures, AlostrAndCopstr) {
  complete_peptide();
  EXPECT_EQ(T.isstr.extent(), 0);
  EXPECT_EQ(T.target(0), -1.0);
  alostr(3, 0);
  EXPECT_EQ(T.isstr.extent(), 3);
  alostr(5, 10);
  EXPECT_EQ(T.isstr.extent(), 15);
  EXPECT_EQ(T.istyp(9), 1);
  alostr(5, -1);
  EXPECT_EQ(T.isstr.extent(), 15);
  T.tf = 2.5;
  double x = T.coo(1, 5);
  copstr(0, 17);
  EXPECT_EQ(T.isstr.extent(), 17);
  EXPECT_EQ(T.target(17), 2.5);
  EXPECT_EQ(T.coo(1, 17 * T.na + 5), x);
  copstr(30, 0);  // beyond the capacity: nothing
  EXPECT_EQ(T.isstr.extent(), 17);
  alostr(0, 0);
  EXPECT_EQ(T.isstr.extent(), 0);
  EXPECT_EQ(T.target(0), -1.0);
}

// A stored structure made current is whole: its coordinates as stored, and
// coordinates generated again from its angles (its own fixed OMEGA values
// and the placement its coordinates were made in) land on them.
TEST(Structures, CopiedStructureGeneratesItself) {
  complete_peptide();
  ASSERT_FALSE(haverr());
  ASSERT_LT(T.ndfree, T.nd);
  const double h = std::sqrt(0.5);
  struct Model {
    double omega, turn, q[4], shift[3];
    int type;
    std::vector<double> coo, dval;
  } models[] = {{170.0, 0.3, {h, 0, 0, h}, {4.0, -2.0, 7.5}, 1, {}, {}},
                {192.0, -1.1, {1, 0, 0, 0}, {0, 0, 0}, 1, {}, {}},
                {181.5, 0.8, {0.5, 0.5, -0.5, 0.5}, {-3.0, 1.0, 0.25}, 1, {}, {}},
                {175.0, 2.0, {0, 1, 0, 0}, {1.0, 1.0, 1.0}, 2, {}, {}}};
  auto coords = [] {
    std::vector<double> c;
    for (int a = 1; a <= T.na; ++a)
      for (int m = 1; m <= 3; ++m) c.push_back(T.coo(m, a));
    return c;
  };
  auto angles = [] {
    std::vector<double> v;
    for (int k = 1; k <= T.nd; ++k) v.push_back(T.dval(k));
    return v;
  };
  int slot = 0;
  for (auto& m : models) {
    T.i0styp = 1;
    for (int k = 1; k <= T.ndfree; ++k) T.dval(k) = m.turn * k;
    for (int k = T.ndfree + 1; k <= T.nd; ++k) T.dval(k) = m.omega / 57.29577951308232;
    gencor(1);
    T.dval(0) = m.q[0], T.dval(-1) = m.q[1], T.dval(-2) = m.q[2], T.dval(-3) = m.q[3];
    T.dval(-4) = m.shift[0], T.dval(-5) = m.shift[1], T.dval(-6) = m.shift[2];
    gener();
    T.i0styp = m.type;
    m.coo = coords(), m.dval = angles();
    copstr(0, ++slot);
  }
  auto expect_current = [&](const Model& m, const char* when) {
    EXPECT_EQ(coords(), m.coo) << when;
    EXPECT_EQ(angles(), m.dval) << when;
    EXPECT_EQ(T.i0styp, m.type) << when;
    gener();
    const std::vector<double> g = coords();
    for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], m.coo[i], 1e-9) << when << " coordinate " << i;
  };
  static int from;
  for (int s : {1, 2, 3, 1, 4, 2}) {
    from = s;
    std::string out = run_captured([] { copstr(from, 0); });
    EXPECT_EQ(out, "");
    expect_current(models[s - 1], ("slot " + std::to_string(s)).c_str());
  }
  // A structure generated with no placement keeps none.
  copstr(2, 0);
  EXPECT_EQ(T.dval(0), 1.0);
  for (int k = -6; k <= -1; ++k) EXPECT_EQ(T.dval(k), 0.0);
  // A rigid structure takes no placement: its coordinates stay as stored.
  copstr(4, 0);
  EXPECT_EQ(T.dval(0), 1.0);
  // A walk through the ensemble gives the current structure back whole.
  copstr(3, 0);
  stswap();
  copstr(2, 0);
  copstr(1, 0);
  stswap();
  expect_current(models[2], "after a walk");
}

TEST(Selections, SaveAndRecall) {
  complete_peptide();
  LArr m;
  m.alloc(T.na);
  m(3) = true;
  savsel("core", m, 1);
  m(3) = false, m(4) = true;
  savsel("core", m, 1);
  EXPECT_EQ(selectdata.nasl, 1);
  LArr r;
  r.alloc(T.na);
  bool err = false;
  recsel("core", r, 1, err);
  EXPECT_FALSE(err);
  EXPECT_TRUE(r(4));
  EXPECT_FALSE(r(3));
  recsel("none", r, 1, err);
  EXPECT_TRUE(err);
}

}  // namespace
