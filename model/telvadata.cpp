// The global data model instance, its start-up reset, the settings defaults
// and the record kinds of restraints and peaks.
#include "model/telvadata.h"

#include <algorithm>
#include <new>

#include "mervol/dynarray.h"
#include "mervol/messages.h"
#include "model/spectradata.h"

Telvadata telvadata;
Spectradata spectradata;

void nulify() {
  auto& t = telvadata;
  t.rnam.release(), t.rid.release(), t.ir.release(), t.cis.release(), t.irlib.release();
  t.ifira.release(), t.ifird.release(), t.ialink.release(), t.isbond.release();
  t.icntct.release(), t.iqa.release(), t.ndim.release(), t.iperm.release(), t.ipel.release();
  t.tolpkl.release(), t.sw.release(), t.sf.release(), t.lab.release(), t.pklnam.release();
  t.cslnam.release(), t.specnam.release(), t.aobs.release(), t.acal.release();
  t.iprot.release(), t.shift.release(), t.dshift.release(), t.iprotr.release();
  t.shiftr.release(), t.iacu.release(), t.cu.release(), t.dcu.release(), t.ia1.release();
  t.ia2.release(), t.bound.release(), t.bound2.release(), t.weight.release();
  t.inbd.release(), t.idco.release(), t.iac.release(), t.isvwa.release(), t.svw.release();
  t.iacsw.release(), t.uplval.release(), t.ided.release(), t.diviol.release();
  t.isyda.release();
}

void inisettings() {
  auto& t = telvadata;
  t.wupl = 1.0, t.wlol = 1.0, t.wvdw = 2.0, t.waco = 5.0;
  t.wcco = double(0.05f), t.wide = double(0.1f), t.wsyd = double(0.0025f), t.wori = double(0.001f);
  t.modetf = 2, t.tfasym = 1.0, t.tfoffs = 5.0, t.nvpowr = 2, t.viocap = kNoCap;
  const double cut[9] = {double(0.2f), double(0.2f), double(0.2f), 5.0, 0.5, 5.0, 0.5, 30.0, 0.5};
  std::copy(cut, cut + 9, t.cut);
  t.cutloc = double(0.2f), t.cutfra = 100.0;
  t.level = 0, t.iexpnd = 1, t.iseed = 3771, t.iswap = 0, t.ipseud = 0, t.nactyp = 1;
  t.corr14 = double(0.1f);
  t.nuv = 2;
  t.uplval.grow(2, 0);
  t.uplval(1) = double(2.4f), t.uplval(2) = 5.5;
  const double tol[4] = {double(0.02f), double(0.02f), double(0.4f), double(0.4f)};
  std::copy(tol, tol + 4, t.tolppm);
  std::copy(tol, tol + 4, t.tolpik);
  t.obsdis = 5.0;
  t.oim_k1 = 400.0, t.ois_k1 = 0.0, t.oie_k1 = 1.0;
  t.oim_k2 = 100.0, t.ois_k2 = 0.0, t.oie_k2 = 1.0;
  t.oip_max = 40.0, t.oip_start = double(0.8f), t.oip_end = double(0.9f), t.oip_min = 5.0;
  t.oip_scaling = 0, t.combine_oi = 0, t.cross_dip = 0, t.rdc_pot = 1;
  t.opt_tensor = 0, t.opt_count = 10, t.opt_start = double(0.7f), t.opt_treshold = double(0.95f);
  t.use_svd = 0, t.pos_gyros = 1;
  t.sk1_dir_rdc = double(0.3f), t.ek1_dir_rdc = 1.0;
  t.pcs_start_k1 = 0.0, t.pcs_end_k1 = double(0.9f), t.pcs_max_k1 = double(0.1f);
  t.rdc_vts_on = 0, t.rdc_vas1_on = 0, t.rdc_vas2_on = 0, t.pcs_ws_on = 0;
  t.nr = 0, t.nsstr = 0;
}

namespace {

// What a record allocator does: nothing, allocate afresh, resize, or free
// the spare storage of a kind that keeps its capacity.
enum class Step { none, fresh, resize, fit };

// The common growth rule on a record capacity c. A trim (margin 0) to the
// capacity the kind has frees what its growth set aside.
Step decide(bool allocated, int c, int n, int m) {
  int t;
  if (growrule(allocated, c, n, m, t)) return allocated ? Step::resize : Step::fresh;
  return m == 0 && c > 0 ? Step::fit : Step::none;
}

// One array of a record kind whose last dimension is the record index and
// whose first (when rows > 0) has `rows` entries per record.
template <class T>
void recarr(DArr<T>& a, int rows, Step s, int t, int k, int line) {
  try {
    if (s == Step::fresh) {
      if (rows) a.alloc(rows, std::max(t, 0));
      else a.alloc(std::max(t, 0));
      return;
    }
    if (t <= 0) {
      a.release();
      return;
    }
    if (s == Step::fit) return a.fit();
    a.resize_records(rows, t, k);
  } catch (const std::bad_alloc&) {
    telvadata.im = 1;
    aloerr("copy", line);
  }
}

// One array of a record kind with `rows` entries per record (0: one value).
template <class T>
struct Rec {
  DArr<T>& a;
  int rows;
};
template <class T>
Rec<T> rec(DArr<T>& a, int rows = 0) {
  return {a, rows};
}

// The growth rule on a record kind of capacity c: every listed array is
// allocated afresh or resized alike, entries 1..min(c, n) surviving. The
// capacity follows the rule exactly; the storage behind it grows
// geometrically (DArr::resize_records), so filling a kind one record at a
// time costs linear time.
template <class... T>
void alorecs(bool allocated, int c, int n, int m, int line, Rec<T>... arrays) {
  Step s = decide(allocated, c, n, m);
  if (s == Step::none) return;
  int t = s == Step::fit ? c : n + m, k = std::min(c, n);
  (recarr(arrays.a, arrays.rows, s, t, k, line), ...);
  if (s != Step::fit) telvadata.im = 0;
}

}  // namespace

void alodco(int n, int m) {
  auto& d = telvadata;
  alorecs(d.dco.allocated(), d.dco.extent(), n, m, __LINE__,
          rec(d.idcoa, 2), rec(d.dco), rec(d.weidco), rec(d.supdco), rec(d.qfdco), rec(d.indco),
          rec(d.idcpk), rec(d.dcocap), rec(d.dcosel));
}

void aloaco(int n, int m) {
  auto& d = telvadata;
  alorecs(d.aco.allocated(), d.aco.extent(2), n, m, __LINE__,
          rec(d.iacod), rec(d.aco, 2), rec(d.inaco), rec(d.acowid), rec(d.weiaco), rec(d.iactyp));
}

void alocco(int n, int m) {
  auto& d = telvadata;
  alorecs(d.cco.allocated(), d.cco.extent(), n, m, __LINE__,
          rec(d.iccoa, 2), rec(d.cco), rec(d.tolcco), rec(d.weicco), rec(d.ckar, 3), rec(d.ccosel));
}

void alopik(int n, int m) {
  auto& d = telvadata;
  alorecs(d.vol.allocated(), d.vol.extent(), n, m, __LINE__,
          rec(d.npk), rec(d.ipkl), rec(d.ppm, 4), rec(d.ipa, 2), rec(d.iparef, 2), rec(d.vol),
          rec(d.icolor), rec(d.qf), rec(d.suppik), rec(d.pupl), rec(d.volcon), rec(d.intmod),
          rec(d.inpk), rec(d.psel), rec(d.istat));
}

void alonvpik(int n, int m) {
  auto& d = telvadata;
  alorecs(d.nvpeak.allocated(), d.nvpeak.extent(), n, m, __LINE__, rec(d.nvpeak));
}

void cutdco(int n) {
  auto& d = telvadata;
  d.idcoa.cut_records(n), d.dco.cut_records(n), d.weidco.cut_records(n), d.supdco.cut_records(n);
  d.qfdco.cut_records(n), d.indco.cut_records(n), d.idcpk.cut_records(n), d.dcocap.cut_records(n);
  d.dcosel.cut_records(n);
}

void inidco(int i) {
  auto& d = telvadata;
  d.idcoa(1, i) = kNoAtom, d.idcoa(2, i) = kNoAtom;
  d.dco(i) = kNoBound, d.weidco(i) = 1.0, d.supdco(i) = 0.0, d.qfdco(i) = 1.0;
  d.indco(i) = 1, d.idcpk(i) = 0, d.dcocap(i) = kNoCap, d.dcosel(i) = true;
}

void inipik(int i) {
  auto& d = telvadata;
  d.npk(i) = kNoPeak, d.ipkl(i) = 0;
  for (int k = 1; k <= 4; ++k) d.ppm(k, i) = kNoPpm;
  for (int k = 1; k <= 2; ++k) d.ipa(k, i) = 0, d.iparef(k, i) = 0;
  d.vol(i) = 0.0, d.icolor(i) = 1, d.qf(i) = 1.0, d.suppik(i) = 0.0, d.pupl(i) = kNoCoord;
  d.volcon(i) = 1.0, d.intmod(i).assign(1, 'e'), d.inpk(i) = 1, d.psel(i) = true, d.istat(i) = 0;
}

void ininv(int i) { telvadata.nvpeak(i) = nvrec(); }

void copdco(int i, int j) {
  if (i == j) return;
  auto& d = telvadata;
  d.idcoa(1, j) = d.idcoa(1, i), d.idcoa(2, j) = d.idcoa(2, i);
  d.dco(j) = d.dco(i), d.weidco(j) = d.weidco(i), d.supdco(j) = d.supdco(i);
  d.qfdco(j) = d.qfdco(i), d.indco(j) = d.indco(i), d.idcpk(j) = d.idcpk(i);
  d.dcocap(j) = d.dcocap(i), d.dcosel(j) = d.dcosel(i);
}

void copaco(int i, int j) {
  if (i == j) return;
  auto& d = telvadata;
  d.iacod(j) = d.iacod(i), d.aco(1, j) = d.aco(1, i), d.aco(2, j) = d.aco(2, i);
  d.inaco(j) = d.inaco(i), d.acowid(j) = d.acowid(i), d.weiaco(j) = d.weiaco(i);
  d.iactyp(j) = d.iactyp(i);
}

void copcco(int i, int j) {
  if (i == j) return;
  auto& d = telvadata;
  d.iccoa(1, j) = d.iccoa(1, i), d.iccoa(2, j) = d.iccoa(2, i);
  d.cco(j) = d.cco(i), d.tolcco(j) = d.tolcco(i), d.weicco(j) = d.weicco(i);
  for (int k = 1; k <= 3; ++k) d.ckar(k, j) = d.ckar(k, i);
  d.ccosel(j) = d.ccosel(i);
  // The target-function terms exist only once the target function was prepared.
  if (std::max(i, j) <= d.sincco.extent() && std::max(i, j) <= d.coscco.extent())
    d.sincco(j) = d.sincco(i), d.coscco(j) = d.coscco(i);
}

void coppik(int i, int j) {
  if (i == j) return;
  auto& d = telvadata;
  d.npk(j) = d.npk(i), d.ipkl(j) = d.ipkl(i);
  for (int k = 1; k <= 4; ++k) d.ppm(k, j) = d.ppm(k, i);
  for (int k = 1; k <= 2; ++k) d.ipa(k, j) = d.ipa(k, i), d.iparef(k, j) = d.iparef(k, i);
  d.vol(j) = d.vol(i), d.icolor(j) = d.icolor(i), d.qf(j) = d.qf(i);
  d.suppik(j) = d.suppik(i), d.pupl(j) = d.pupl(i), d.volcon(j) = d.volcon(i);
  d.intmod(j) = d.intmod(i), d.inpk(j) = d.inpk(i), d.psel(j) = d.psel(i);
  d.istat(j) = d.istat(i);
}

void copnvpik(int i, int j) {
  if (i != j) telvadata.nvpeak(j) = telvadata.nvpeak(i);
}

PikCompactor::PikCompactor() : nv0_(std::min(telvadata.nvpeaks, telvadata.npeaks)) {}

void PikCompactor::keep(int i) {
  coppik(i, ++n_);
  // Kept records keep their order, so those with a record stay a prefix.
  if (i <= nv0_) copnvpik(i, n_), nv_ = n_;
}

void PikCompactor::finish() {
  auto& d = telvadata;
  d.npeaks = n_, d.nvpeaks = nv_;
  alopik(n_, 0);
  alonvpik(nv_, 0);
}

void nvpad() {
  auto& d = telvadata;
  if (d.nvpeaks >= d.npeaks) return;
  alonvpik(d.npeaks, 0);
  for (int i = std::max(d.nvpeaks, 0) + 1; i <= d.npeaks; ++i) ininv(i);
  d.nvpeaks = d.npeaks;
}
