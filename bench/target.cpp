// Benchmark of the target function: ubiquitin with about 1500 generated upper
// limits and the steric pairs of a random start, then the sequence three times
// over; evaluations per second of fcn and fcn+grad, list sizes and memory, and
// the agreement of grad with central differences; then 300 N-H RDCs under
// the vector-angle term: one generation of the orientation-independent
// restraints, and fcn+grad with 40 % of them kept against the same molecule
// without RDCs; then ubiquitin with the metal frame ORI with and without 300
// pseudocontact shifts on one metal, timed side by side; then ubiquitin with
// the tensor frame ORI and 300 RDCs in two orientations, the tensor-frame
// variant against the fitted (SVD) variant, timed side by side. See
// bench/target.sh.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "model/hooks.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "orientation/oirestr.h"
#include "orientation/oridata.h"
#include "orientation/oriterms.h"
#include "orientation/rdcfile.h"
#include "structure/target.h"
#include "bench/ubiset.h"

namespace {

double seconds(int n, bool withgrad) {
  Telvadata& t = T();
  std::vector<double> g(t.ndfree);
  double f = 0.0, best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      fcn(f);
      if (withgrad) grad(g.data());
    }
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best / n;
}

double agreement() {
  Telvadata& t = T();
  std::vector<double> g(t.ndfree);
  double f = 0.0, fp = 0.0, fm = 0.0, h = 1e-6, gmax = 0.0, dev = 0.0;
  fcn(f);
  grad(g.data());
  for (double x : g) gmax = std::max(gmax, std::fabs(x));
  for (int k = 1; k <= t.ndfree; ++k) {
    double v = t.dval(k);
    t.dval(k) = v + h;
    fcn(fp);
    t.dval(k) = v - h;
    fcn(fm);
    t.dval(k) = v;
    dev = std::max(dev, std::fabs((fp - fm) / (2 * h) - g[k - 1]));
  }
  fcn(f);
  return dev / gmax;
}

struct Row {
  int nr;
  double tf, tg;
};

Row run(const std::string& src, const std::string& seq) {
  Telvadata& t = T();
  load(src, seq);
  limits();
  t.level = t.nr;
  randomangles(3771);
  inifcn(1);
  double f = 0.0;
  fcn(f);
  int n = std::max(20, 40000 / t.nr);
  Row r{t.nr, seconds(n, false), seconds(n, true)};
  std::size_t bytes = std::size_t(t.nvdw) * (2 * sizeof(int) + 2 * sizeof(double)) +
                      std::size_t(t.nlol) * (2 * sizeof(int) + sizeof(double)) +
                      std::size_t(t.nvdw) * 6 * sizeof(double);
  std::printf("%4d residues: %5d restraint lines, %6d list entries (%d restraint, %d special "
              "steric, %d regular steric), %.2f MB with the work arrays; %d violated items, tf %.1f\n",
              t.nr, t.ndco, t.nvdw, t.nlol, t.nvdws - t.nlol, t.nvdw - t.nvdws, double(bytes) / 1048576.0,
              t.jvdw, f);
  std::printf("      fcn %8.0f /s   fcn+grad %8.0f /s   grad/fcn %.2f   grad vs central differences: "
              "largest relative deviation %.1e\n",
              1.0 / r.tf, 1.0 / r.tg, (r.tg - r.tf) / r.tf, agreement());
  return r;
}

// n N-H couplings of one alignment (Da 10 Hz, R 0.3, tensor frame = molecular
// frame) back-calculated from the current structure.
int nhrdcs(int n) {
  Telvadata& t = T();
  OriData& o = ori_data;
  o = OriData();
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  ori_readrdc::initialize_rdcs(n, 1, 0);
  const double Da = 10.0, R = 0.3;
  o.rdc_ori(1).axial = Da / o.hn_max, o.rdc_ori(1).rhombic = R;
  int k = 0;
  for (int r = 1; r <= t.nr && k < n; ++r) {
    int a = iatom("N", r, 2), b = iatom("H", r, 2);
    if (a <= 0 || b <= 0) continue;
    rdc_record& x = o.rdc_in(++k);
    double v[3], len = 0.0;
    for (int m = 1; m <= 3; ++m) v[m - 1] = t.coo(m, b) - t.coo(m, a), len += v[m - 1] * v[m - 1];
    for (double& c : v) c /= std::sqrt(len);
    x.iat(1) = a, x.iat(2) = b, x.ires(1) = x.ires(2) = r;
    x.res_name(1) = x.res_name(2) = t.rnam(r), x.atom_name(1) = "N", x.atom_name(2) = "H";
    x.value = Da * (3 * v[2] * v[2] - 1 + 1.5 * R * (v[0] * v[0] - v[1] * v[1]));
    x.tolerance = 1.0, x.weight = 1.0, x.iori = 1, x.itype = 1;
  }
  o.n_rdc = k;
  o.rdc_ori(1).nrdc = k;
  ori_readrdc::normalizedipoles();
  return k;
}

void rdcrun(const std::string& src, const std::string& seq) {
  Telvadata& t = T();
  load(src, seq);
  limits();  // leaves the reference structure of the couplings
  t.level = t.nr;
  int n = nhrdcs(300);
  t.wori = 0.001, t.rdc_pot = 2, t.oip_max = 40.0, t.oip_scaling = 0, t.cross_dip = 0, t.combine_oi = 0;
  t.oim_k1 = 400.0, t.oim_k2 = 100.0;
  ori_data.max_oriw = 1;  // the full force constants, as in a gradient check
  double gen = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    ori_oi::calculateoirestraints();
    auto t1 = std::chrono::steady_clock::now();
    gen = std::min(gen, std::chrono::duration<double>(t1 - t0).count());
  }
  int pairs = ori_oi::full_dipoles.extent(), kept = ori_data.n_oi_rdc;
  randomangles(3771);
  inifcn(1);
  double f = 0.0;
  int reps = std::max(20, 40000 / t.nr);
  // Interleaved, so that both see the same machine load.
  double with = 1e30, without = 1e30;
  for (int round = 0; round < 3; ++round) {
    t.rdc_pot = 0;
    fcn(f);
    without = std::min(without, seconds(reps, true));
    t.rdc_pot = 2;
    fcn(f);
    with = std::min(with, seconds(reps, true));
  }
  t.rdc_pot = 2;
  fcn(f);
  std::size_t bytes = std::size_t(pairs) * sizeof(oi_record) * 2;
  std::printf("%4d residues, %d N-H RDCs at rdc_potential 2: generation of %d restraints (pairs, sort, "
              "reduction to %d) %.2f ms, %.2f MB of restraint records; %d violated\n",
              t.nr, n, pairs, kept, 1e3 * gen, double(bytes) / 1048576.0, ori_data.jori);
  std::printf("      fcn+grad without RDCs %8.0f /s   with the vector-angle term %8.0f /s: %.2f times the cost; "
              "grad vs central differences: largest relative deviation %.1e\n",
              1.0 / without, 1.0 / with, with / without, agreement());
  ori_data.max_oriw = 0;
  ori_oi::dropoirestraints();
  ori_readrdc::clearrdc();
}

// 300 PCS records on one metal framed by ORI: every second proton and
// pseudo-atom, observed values that most of them miss.
void pcsrecords() {
  Telvadata& t = T();
  OriData& o = ori_data;
  ori_readpcs::clearpcs();
  o.metal_mol.alloc(1), o.n_metals = 1;
  metal_record& m = o.metal_mol(1);
  m.axial = -2.5 * kPcsAxialScale, m.rhombic = 1.2 * kPcsRhombicScale, m.number = 1, m.cres = t.ir(t.nr);
  ori_readpcs::setmetalcenters();
  int k = 0, seen = 0;
  for (int a = 1; a <= t.na && k < 300; ++a) {
    char c = t.anam(a)[0];
    if ((c != 'H' && c != 'Q') || seen++ % 2) continue;
    alopcs(++k, 0);
    pcs_record& p = o.pcs_in(k);
    p.iat = a, p.ires = t.iar(a), p.value = 0.05 * (k % 7) - 0.15, p.tolerance = 0.02, p.weight = 1.0;
    p.imetal = 1;
  }
  t.pcs_max_k1 = 0.1, o.pcs_w = 0.1, t.pcs_ws_on = 0;
}

// fcn+grad of ubiquitin with ORI, without and with the PCS records, timed
// alternately so that both see the same machine load.
void pcsrun(const std::string& src, const std::string& seq) {
  Telvadata& t = T();
  load(src, seq + "ORI\n");
  limits();
  t.level = t.nr;
  randomangles(3771);
  inifcn(1);
  double f = 0.0;
  fcn(f);
  const int n = std::max(20, 40000 / t.nr);
  double best[2] = {1e30, 1e30}, e[2] = {0, 0};
  pcsrecords();
  const int npcs = ori_data.n_pcs;
  for (int rep = 0; rep < 7; ++rep)
    for (int with = 0; with <= 1; ++with) {
      ori_data.n_pcs = with ? npcs : 0;
      fcn(e[with]);
      best[with] = std::min(best[with], seconds(n, true));
    }
  ori_data.n_pcs = npcs;
  fcn(f);
  std::printf("%4d residues with ORI: %d PCS on one metal, %d violated, PCS energy %.3f, %.3f MB of PCS records\n",
              t.nr, npcs, ori_data.n_pcs_viol, e[1] - e[0],
              double(npcs) * (sizeof(pcs_record) + sizeof(pcs_viol_record)) / 1048576.0);
  std::printf("      fcn+grad %8.0f /s without PCS, %8.0f /s with them: %.2f times the cost; "
              "grad vs central differences: largest relative deviation %.1e\n",
              1.0 / best[0], 1.0 / best[1], best[1] / best[0], agreement());
}

// 300 RDCs, N-H and CA-HA couplings alternating between two orientations
// framed by ORI, observed values that most of them miss.
void tensorrecords() {
  Telvadata& t = T();
  OriData& o = ori_data;
  ori_readrdc::clearrdc();
  // The types of this run, appended last: a coupling takes the last match.
  ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  ori_readrdc::newdipoletype("CA", "HA", 0, 0, 1.09, 1.0);
  for (int j = 1; j <= o.n_dtypes; ++j) o.dtypes(j).dmax = std::fabs(o.dtypes(j).dmax);
  std::vector<std::pair<int, int>> pairs;
  for (int r = 1; r < t.nr; ++r) {
    const int n = iatom("N", r, 2), h = iatom("H", r, 2), ca = iatom("CA", r, 2), ha = iatom("HA", r, 2);
    if (n > 0 && h > 0) pairs.emplace_back(n, h);
    if (ca > 0 && ha > 0 && t.anam(ha) == "HA") pairs.emplace_back(ca, ha);
  }
  const int count = 300;  // the pairs once, then again from the first
  ori_readrdc::initialize_rdcs(count, 2, 0);
  o.n_orientations = 2;
  for (int io = 1; io <= 2; ++io) {
    orientation_record& r = o.rdc_ori(io);
    r.axial = (io == 1 ? 9.0 : -6.5) / o.hn_max, r.rhombic = io == 1 ? 0.3 : 0.55, r.cres = t.ir(t.nr);
  }
  for (int k = 1; k <= count; ++k) {
    rdc_record& r = o.rdc_in(k);
    const auto [a, b] = pairs[static_cast<std::size_t>((k - 1) % pairs.size())];
    r.iat(1) = a, r.iat(2) = b, r.ires(1) = t.iar(a), r.ires(2) = t.iar(b);
    r.atom_name(1) = t.anam(a), r.atom_name(2) = t.anam(b);
    r.iori = k <= count / 2 ? 1 : 2;
    r.value = 3.0 * (k % 11) - 15.0, r.tolerance = 1.0, r.weight = 1.0;
    ori_readrdc::identifytype(r);
    o.rdc_ori(r.iori).nrdc++;
  }
  ori_readrdc::normalizedipoles();
  t.rdc_pot = 1, t.rdc_vts_on = 0, t.wori = 0.001, o.rdc_dir_k1 = 0.001;
}

// fcn and fcn+grad of ubiquitin with ORI and 300 RDCs in the tensor frame
// (use_svd 0) and fitted per orientation at every evaluation (use_svd 1),
// timed alternately so that both see the same machine load.
void svdrun(const std::string& src, const std::string& seq) {
  Telvadata& t = T();
  load(src, seq + "ORI\n");
  limits();
  t.level = t.nr;
  randomangles(3771);
  inifcn(1);
  tensorrecords();
  double f = 0.0;
  fcn(f);
  const int n = std::max(20, 40000 / t.nr);
  double bf[2] = {1e30, 1e30}, bg[2] = {1e30, 1e30}, e[2] = {0, 0}, none = 0.0;
  int nviol[2] = {0, 0};
  const int nrdc = ori_data.n_rdc;
  ori_data.n_rdc = 0;
  fcn(none);
  ori_data.n_rdc = nrdc;
  for (int rep = 0; rep < 7; ++rep)
    for (int svd = 0; svd <= 1; ++svd) {
      t.use_svd = svd;
      fcn(e[svd]);
      nviol[svd] = ori_data.n_trad_viol;
      bf[svd] = std::min(bf[svd], seconds(n, false));
      bg[svd] = std::min(bg[svd], seconds(n, true));
    }
  std::printf("%4d residues with ORI: %d RDCs in 2 orientations (%d and %d violated in the tensor frame and "
              "fitted), RDC energy %.3f and %.3f, %.3f MB of RDC records\n",
              t.nr, nrdc, nviol[0], nviol[1], e[0] - none, e[1] - none,
              double(nrdc) * (sizeof(rdc_record) + sizeof(trad_viol_record)) / 1048576.0);
  std::printf("      fcn %8.0f /s tensor frame, %8.0f /s fitted: %.2f times; fcn+grad %8.0f /s and %8.0f /s: "
              "%.2f times\n",
              1.0 / bf[0], 1.0 / bf[1], bf[1] / bf[0], 1.0 / bg[0], 1.0 / bg[1], bg[1] / bg[0]);
  for (int svd = 0; svd <= 1; ++svd) {
    t.use_svd = svd;
    std::printf("      %s: grad vs central differences: largest relative deviation %.1e\n",
                svd ? "fitted" : "tensor frame", agreement());
  }
  t.use_svd = 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string src = argc > 1 ? argv[1] : ".";
  modelhooks().setsvw = setsvw;
  std::string seq = ubiquitin(src);
  // "rdc" as second argument: the RDC part alone.
  if (argc > 2 && std::string(argv[2]) == "rdc") {
    rdcrun(src, seq + seq + seq + seq + seq);
    return 0;
  }
  Row a = run(src, seq);
  Row b = run(src, seq + seq + seq);
  std::printf("time per evaluation from %d to %d residues: fcn %.2f-fold, fcn+grad %.2f-fold\n", a.nr, b.nr,
              b.tf / a.tf, b.tg / a.tg);
  rdcrun(src, seq + seq + seq + seq + seq);
  pcsrun(src, seq);
  svdrun(src, seq);
}
