// Unit tests of the orientation-restraint data: the RDC and PCS allocators,
// clearing, and the location of tensor and metal frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "model/hooks.h"
#include "model/selection.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"

namespace {

auto& O = ori_data;
auto& T = telvadata;

void fresh() {
  O = OriData();
  T = Telvadata();
}

// Residues numbered as given, each with the frame atoms A0 AX AY AZ and an N
// (atoms 5r-4 .. 5r); a residue number in `noframe` lacks AZ.
void molecule(const std::vector<int>& numbers, const std::vector<int>& noframe = {}) {
  const int nr = int(numbers.size());
  T.nr = nr;
  T.ir.alloc(nr);
  T.ifira.alloc(nr + 1);
  T.na = 5 * nr;
  T.anam.alloc(T.na);
  for (int r = 1; r <= nr; ++r) {
    T.ir(r) = numbers[r - 1];
    T.ifira(r) = 5 * r - 4;
    const char* names[5] = {"N", "A0", "AX", "AY", "AZ"};
    for (int k = 0; k < 5; ++k) T.anam(5 * r - 4 + k) = names[k];
    for (int m : noframe)
      if (m == numbers[r - 1]) T.anam(5 * r) = "CZ";
  }
  T.ifira(nr + 1) = 5 * nr + 1;
}

TEST(OriData, Defaults) {
  fresh();
  EXPECT_DOUBLE_EQ(O.hn_max, 10796.67236784313);
  EXPECT_EQ(O.first_rdc_round, 1);
  EXPECT_FALSE(O.rdc_in.allocated());
  rdc_record r;
  EXPECT_EQ(r.ires(1), -9999);
  EXPECT_EQ(r.iat(2), -9999);
  EXPECT_EQ(r.value, -9999.0);
  EXPECT_EQ(r.iori, -9999);
  EXPECT_EQ(r.selected, kOriFalse);
  orientation_record o;
  EXPECT_EQ(o.rhombic, -1.0);
  EXPECT_EQ(o.cres, -1);
  EXPECT_EQ(o.tatoms(4), -1);
  pcs_stat_record p;
  EXPECT_EQ(p.corr_min, 2.0);
  EXPECT_EQ(p.corr_max, -2.0);
  rdc_stat_record s;
  EXPECT_EQ(s.rh_min, -1.0);
}

TEST(OriData, InitializeRdcsAppendsAndCarriesOrientations) {
  fresh();
  ori_readrdc::initialize_rdcs(3, 2, 0);
  EXPECT_EQ(O.n_rdc, 3);
  EXPECT_EQ(O.n_orientations, 2);
  EXPECT_EQ(O.rdc_ori.extent(), 2);
  for (int i = 1; i <= 3; ++i) O.rdc_in(i).value = i;
  O.rdc_ori(2).cres = 77;
  ori_readrdc::initialize_rdcs(2, 3, 1);
  EXPECT_EQ(O.n_rdc, 5);
  ASSERT_EQ(O.rdc_in.extent(), 5);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(O.rdc_in(i).value, i);
  EXPECT_EQ(O.rdc_in(4).value, -9999.0);
  EXPECT_EQ(O.n_orientations, 3);
  EXPECT_EQ(O.rdc_ori(2).cres, 77);
  EXPECT_EQ(O.rdc_ori(3).cres, -1);
  // Without append the records start over, the orientations shrink to the
  // target and keep the first ones.
  ori_readrdc::initialize_rdcs(1, 2, 0);
  EXPECT_EQ(O.n_rdc, 1);
  EXPECT_EQ(O.rdc_in(1).value, -9999.0);
  EXPECT_EQ(O.n_orientations, 2);
  EXPECT_EQ(O.rdc_ori.extent(), 2);
  EXPECT_EQ(O.rdc_ori(2).cres, 77);
}

TEST(OriData, AlordcGrowsShrinksAndFreesOnlyRecords) {
  fresh();
  alordc(4, 0);  // empty: one orientation and four records
  EXPECT_EQ(O.n_rdc, 4);
  EXPECT_EQ(O.n_orientations, 1);
  for (int i = 1; i <= 4; ++i) O.rdc_in(i).value = 10 * i;
  alordc(3, 5);  // n within the count, extra given: nothing happens
  EXPECT_EQ(O.rdc_in.extent(), 4);
  alordc(6, 2);  // grows to n + extra, records kept
  EXPECT_EQ(O.n_rdc, 8);
  EXPECT_EQ(O.rdc_in(4).value, 40);
  EXPECT_EQ(O.rdc_in(5).value, -9999.0);
  alordc(2, 0);  // shrinks to exactly 2
  EXPECT_EQ(O.n_rdc, 2);
  EXPECT_EQ(O.rdc_in.extent(), 2);
  EXPECT_EQ(O.rdc_in(2).value, 20);

  O.oi_dip.alloc(3);
  O.trad_viol.alloc(1);
  O.n_dtypes = 1;
  O.dtypes.alloc(1);
  alordc(0, 0);  // frees the records alone
  EXPECT_FALSE(O.rdc_in.allocated());
  EXPECT_EQ(O.n_rdc, 0);
  EXPECT_TRUE(O.rdc_ori.allocated());
  EXPECT_TRUE(O.oi_dip.allocated());
  EXPECT_TRUE(O.trad_viol.allocated());
  ori_readrdc::clearrdc();  // then the rest goes, the dipole types stay
  EXPECT_FALSE(O.rdc_ori.allocated());
  EXPECT_FALSE(O.oi_dip.allocated());
  EXPECT_FALSE(O.trad_viol.allocated());
  EXPECT_EQ(O.n_orientations, 0);
  EXPECT_TRUE(O.dtypes.allocated());
  EXPECT_EQ(O.n_dtypes, 1);
}

TEST(OriData, AlopcsCases) {
  struct Case {
    int size;  // -1: not allocated
    int n, extra, want_size, want_kept;
    bool allocated;
  } cases[] = {
      {-1, 1, 0, 1, 0, true},    // empty set, one record
      {-1, 0, 0, 0, 0, false},   // nothing asked: stays free
      {-1, 3, 2, 5, 0, true},    // room for n + extra
      {4, 0, 0, 0, 0, false},    // frees
      {4, 3, 2, 4, 4, true},     // extra and room enough: unchanged
      {4, 6, 2, 8, 4, true},     // grows to n + extra
      {4, 6, -1, 4, 4, true},    // negative extra: unchanged
      {4, 4, 0, 4, 4, true},     // exact size already
      {4, 2, 0, 2, 2, true},     // shrinks to exactly n
  };
  for (const Case& c : cases) {
    fresh();
    if (c.size >= 0) {
      alopcs(c.size, 0);
      for (int i = 1; i <= c.size; ++i) O.pcs_in(i).value = i;
    }
    alopcs(c.n, c.extra);
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.n) + " " + std::to_string(c.extra));
    EXPECT_EQ(O.pcs_in.allocated(), c.allocated);
    EXPECT_EQ(O.pcs_in.extent(), c.want_size);
    EXPECT_EQ(O.n_pcs, c.want_size);
    for (int i = 1; i <= c.want_kept; ++i) EXPECT_EQ(O.pcs_in(i).value, i);
    for (int i = c.want_kept + 1; i <= c.want_size; ++i) EXPECT_EQ(O.pcs_in(i).value, 0.0);
  }
}

TEST(OriData, ClearingSwitches) {
  struct Case {
    int before, after;
  } cases[] = {{2, 2}, {1, -1}, {0, -1}, {-1, -1}};
  for (const Case& c : cases) {
    fresh();
    T.rdc_vts_on = T.rdc_vas1_on = T.rdc_vas2_on = T.pcs_ws_on = c.before;
    O.rdc_dir_k1 = O.k1_oi = O.k2_oi = O.pcs_w = 3.0;
    O.first_rdc_round = 0;
    ori_readrdc::clearrdc();
    ori_readpcs::clearpcs();
    EXPECT_EQ(T.rdc_vts_on, c.after);
    EXPECT_EQ(T.rdc_vas1_on, c.after);
    EXPECT_EQ(T.rdc_vas2_on, c.after);
    EXPECT_EQ(T.pcs_ws_on, c.after);
    EXPECT_EQ(O.rdc_dir_k1, 0.0);
    EXPECT_EQ(O.k2_oi, 0.0);
    EXPECT_EQ(O.pcs_w, 0.0);
    EXPECT_EQ(O.first_rdc_round, 1);
  }
}

TEST(OriData, ClearpcsFreesEverything) {
  fresh();
  alopcs(3, 0);
  O.metal_mol.alloc(2), O.n_metals = 2;
  O.pcs_viol.alloc(1), O.n_pcs_viol = 1;
  O.pcs_stat.alloc(2);
  ori_readpcs::clearpcs();
  EXPECT_EQ(O.n_pcs + O.n_metals + O.n_pcs_viol, 0);
  EXPECT_FALSE(O.pcs_in.allocated() || O.metal_mol.allocated() || O.pcs_viol.allocated() ||
               O.pcs_stat.allocated());
}

TEST(OriData, OrientationsFindTheirOwnCentreResidues) {
  fresh();
  molecule({1, 2, 3});
  ori_readrdc::initialize_rdcs(0, 2, 0);
  O.rdc_ori(1).cres = 3;  // later residue for the first orientation
  O.rdc_ori(2).cres = 2;
  ori_readrdc::setoricenters();
  EXPECT_EQ(O.first_rdc_round, 0);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(O.rdc_ori(1).tatoms(k), 11 + k);  // residue 3: atoms 11..15
    EXPECT_EQ(O.rdc_ori(2).tatoms(k), 6 + k);
  }
}

TEST(OriData, MetalsFindTheirFrames) {
  fresh();
  molecule({101, 102});
  O.metal_mol.alloc(2), O.n_metals = 2;
  O.metal_mol(1).cres = 102;
  O.metal_mol(2).cres = 101;
  ori_readpcs::setmetalcenters();
  EXPECT_EQ(O.metal_mol(1).tatoms(1), 7);
  EXPECT_EQ(O.metal_mol(2).tatoms(4), 5);
}

// A missing frame is an error of the command that needs it: the frames stay
// unlocated and the locating is due again.
TEST(OriData, MissingFramesAreErrors) {
  fresh();
  molecule({1, 2}, {2});
  ori_readrdc::initialize_rdcs(0, 1, 0);
  // cres -1: no tensor molecule defined
  clrerr();
  EXPECT_FALSE(ori_readrdc::setoricenters());
  EXPECT_TRUE(haverr());
  EXPECT_EQ(O.first_rdc_round, 1);
  EXPECT_EQ(O.rdc_ori(1).tatoms(1), -1);
  O.rdc_ori(1).cres = 2;  // residue 2 lacks AZ
  clrerr();
  EXPECT_FALSE(ori_readrdc::setoricenters());
  EXPECT_TRUE(haverr());
  EXPECT_EQ(O.rdc_ori(1).tatoms(1), -1);
  O.metal_mol.alloc(1), O.n_metals = 1;
  O.metal_mol(1).cres = 7;  // no such residue
  clrerr();
  EXPECT_FALSE(ori_readpcs::setmetalcenters());
  EXPECT_TRUE(haverr());
  clrerr();
}

TEST(OriData, HooksReachTheRecords) {
  fresh();
  regoridata();
  alordc(2, 0);
  O.rdc_in(2).iat(2) = 9;
  O.rdc_in(2).value = -3.5;
  O.rdc_in(1).selected = kOriTrue;
  alopcs(3, 0);
  O.pcs_in(3).iat = 4;
  const OriSelHooks& h = oriselhooks();
  EXPECT_EQ(h.count(6), 2);
  EXPECT_EQ(h.count(7), 3);
  EXPECT_EQ(h.atom(6, 2, 2), 9);
  EXPECT_EQ(h.atom(7, 3, 1), 4);
  EXPECT_EQ(h.atom(7, 4, 1), 0);  // beyond the records
  EXPECT_EQ(h.value(2), -3.5);
  EXPECT_TRUE(h.selected(6, 1));
  EXPECT_FALSE(h.selected(7, 1));
  modelhooks().oridrop();
  EXPECT_FALSE(O.rdc_in.allocated() || O.pcs_in.allocated());
  EXPECT_EQ(h.count(6) + h.count(7), 0);
  alopcs(1, 0);
  O.metal_mol.alloc(1), O.n_metals = 1;
  modelhooks().oriclear();
  EXPECT_FALSE(O.metal_mol.allocated());
}

}  // namespace
