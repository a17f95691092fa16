// The orientation-restraint data: allocators, clearing, the location of the
// tensor and metal frames, and the hooks through which the model reaches them.
#include "orientation/oridata.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "mervol/messages.h"
#include "model/keep.h"
#include "model/hooks.h"
#include "model/selection.h"
#include "model/telvadata.h"

// Holds ori_data, the shared store of RDC and PCS records, orientations and metals, and ties it to
// the molecule in telvadata. alordc and alopcs size the record arrays and set the counts with
// them. setoricenters and setmetalcenters look up the four frame atoms of each tensor residue and
// store their numbers in tatoms, which ori_present reads to check that a metal frame has
// coordinates. regoridata installs the clearing, counting and selection functions as hooks for the
// model.
OriData ori_data;

namespace {

// Coordinates at or beyond it stand for an atom without coordinates.
constexpr double kFar = 1e9;

// Exactly n records (at least 0), the first min(keep, n) taken from a, the
// others new. Records added one at a time move only when the storage behind
// them grows, which it does geometrically.
template <class T>
void resize_exact(DArr<T>& a, int n, int keep, const char* source, int line) {
  n = std::max(n, 0);
  keep = std::min({keep, n, a.extent()});
  try {
    a.resize_records(0, n, keep);
  } catch (const std::bad_alloc&) {
    aloerr(source, line);
  }
}

// Index of the atom named `name` in residue r, 0 when absent.
int atom_of(int r, const std::string& name) {
  const Telvadata& t = telvadata;
  // The next residue's first atom ends the loop, so ifira needs an entry at nr + 1. Atoms count
  // from 1, which leaves 0 free for "absent".
  for (int a = t.ifira(r); a < t.ifira(r + 1); ++a)
    if (t.anam(a) == name) return a;
  return 0;
}

// The four frame atoms A0, AX, AY, AZ of residue r; false when one is absent.
bool frame_atoms(int r, Fix<int, 4>& at) {
  static const char* const names[4] = {"A0", "AX", "AY", "AZ"};
  Fix<int, 4> f;
  for (int k = 1; k <= 4; ++k)
    if ((f(k) = atom_of(r, names[k - 1])) == 0) return false;
  // Copied only once all four are found, so a failed lookup leaves the caller's atoms as they
  // were.
  at = f;
  return true;
}

}  // namespace

bool frame_residue(int resnum) {
  const Telvadata& t = telvadata;
  Fix<int, 4> at;
  for (int r = 1; r <= t.nr; ++r)
    if (t.ir(r) == resnum && frame_atoms(r, at)) return true;
  return false;
}

int frame_centre(int resnum) {
  const Telvadata& t = telvadata;
  Fix<int, 4> at;
  int c = 0;
  // No early exit: among residues sharing this number the last complete frame wins, as in
  // setmetalcenters, where each match overwrites tatoms.
  for (int r = 1; r <= t.nr; ++r)
    if (t.ir(r) == resnum && frame_atoms(r, at)) c = at(1);
  return c;
}

// Falls back on a search by residue number while tatoms is not set, so it does not depend on
// setmetalcenters having run; 0 means no frame.
int metal_centre(const metal_record& mm) { return mm.tatoms(1) > 0 ? mm.tatoms(1) : frame_centre(mm.cres); }

bool pcs_atom_is(int a, int c) {
  const Telvadata& t = telvadata;
  if (a < 1 || c < 1) return false;
  // With nqa1 above 1, a stands for the atoms listed in iqa, and one of them equal to c is enough.
  const int n = t.nqa1(a);
  if (n <= 1) return a == c;
  for (int k = 1; k <= n; ++k)
    if (t.iqa(k, a) == c) return true;
  return false;
}

// Returns the position in metal_mol, not the metal's number, or 0 when no metal numbered imetal is
// centred on a.
int centre_metal(int a, int imetal) {
  const OriData& o = ori_data;
  for (int m = 1; m <= std::min(o.n_metals, o.metal_mol.extent()); ++m) {
    const metal_record& mm = o.metal_mol(m);
    if (mm.number == imetal && pcs_atom_is(a, metal_centre(mm))) return m;
  }
  return 0;
}

namespace {

void clearori() {
  ori_readrdc::clearrdc();
  ori_readpcs::clearpcs();
}

// Frees the RDC and PCS records with their counts but, unlike clearori, keeps orientations and
// metals.
void droporirecords() {
  alordc(0, 0);
  alopcs(0, 0);
}

// Kind 6 is RDCs, kind 7 PCSs. Other kinds count 0, so inrange rejects them and the functions
// below can treat whatever is not 6 as 7.
int selcount(int kind) { return kind == 6 ? ori_data.n_rdc : kind == 7 ? ori_data.n_pcs : 0; }

bool inrange(int kind, int i) { return i >= 1 && i <= selcount(kind); }

int selatom(int kind, int i, int k) {
  if (!inrange(kind, i)) return 0;
  if (kind == 6) return k == 1 || k == 2 ? ori_data.rdc_in(i).iat(k) : 0;
  return k == 1 ? ori_data.pcs_in(i).iat : 0;
}

double selvalue(int i) { return inrange(6, i) ? ori_data.rdc_in(i).value : 0.0; }

bool selflag(int kind, int i) {
  if (!inrange(kind, i)) return false;
  return (kind == 6 ? ori_data.rdc_in(i).selected : ori_data.pcs_in(i).selected) != kOriFalse;
}

}  // namespace

void alordc(int n, int extra) {
  OriData& o = ori_data;
  if (n < 1 && extra < 1) {
    // The count follows the array, so no reader of rdc_in meets freed records.
    o.rdc_in.release();
    o.n_rdc = 0;
    return;
  }
  if (!o.rdc_in.allocated()) {
    ori_readrdc::initialize_rdcs(n + extra, 1, 0);
    return;
  }
  // A nonzero extra asks for spare room, needed only once n exceeds the records present; extra 0
  // asks for exactly n.
  if (n <= o.n_rdc && extra != 0) return;
  // The difference may be negative. With 10 records, n = 11 and extra = 10 add 11, giving 21; n =
  // 4 and extra = 0 add -6, leaving 4.
  ori_readrdc::initialize_rdcs(n + extra - o.n_rdc, 0, 1);
}

void alopcs(int n, int extra) {
  OriData& o = ori_data;
  const int m = n + extra;
  if (n < 1 && extra < 1) {
    o.pcs_in.release();
    o.n_pcs = 0;
    return;
  }
  if (!o.pcs_in.allocated()) {
    resize_exact(o.pcs_in, m, 0, "ori_readpcs", __LINE__);
    o.n_pcs = std::max(m, 0);
    return;
  }
  const int size = o.pcs_in.extent();
  if (extra != 0 && (extra < 1 || size >= n)) return;
  if (extra == 0 && size == n) return;
  if (m <= 0) {
    o.pcs_in.release();
    o.n_pcs = 0;
    return;
  }
  // The spare records count in n_pcs too: size 10 with n = 11 and extra = 10 keeps 10 records and
  // ends at 21.
  resize_exact(o.pcs_in, m, std::min(size, n), "ori_readpcs", __LINE__);
  o.n_pcs = m;
}

namespace ori_readrdc {

// With append 0, count is the new total and old RDC records are not kept. Otherwise count is
// added, and norient can raise the number of orientations but not lower it.
void initialize_rdcs(int count, int norient, int append) {
  OriData& o = ori_data;
  int total, target;
  if (append == 0) {
    total = count;
    o.n_rdc = 0;
    o.n_orientations = 0;
    target = norient;
  } else {
    total = o.n_rdc + count;
    target = std::max(o.n_orientations, norient);
  }
  total = std::max(total, 0);
  target = std::max(target, 0);
  // Takes the real array size again after the reset above, so even with append 0 the orientation
  // records that fit into target survive the resize.
  if (o.rdc_ori.allocated()) o.n_orientations = o.rdc_ori.extent();
  resize_exact(o.rdc_ori, target, o.n_orientations, "ori_readrdc", __LINE__);
  o.n_orientations = target;
  resize_exact(o.rdc_in, total, append ? o.n_rdc : 0, "ori_readrdc", __LINE__);
  o.n_rdc = total;
}

void clearrdc() {
  OriData& o = ori_data;
  Telvadata& t = telvadata;
  o.n_rdc = o.n_orientations = o.n_trad_viol = o.jori = o.n_oi_rdc = 0;
  o.first_rdc_round = 1;
  o.rdc_dir_k1 = o.k1_oi = o.k2_oi = 0.0;
  o.rdc_k1_weight = o.oi_k1_weight = o.oi_k2_weight = false;
  // A setting of 2 or more survives the clearing; a lower one becomes -1.
  for (int* s : {&t.rdc_vts_on, &t.rdc_vas1_on, &t.rdc_vas2_on})
    if (*s < 2) *s = -1;
  o.rdc_in.release();
  o.oi_dip.release();
  o.oi_viol.release();
  o.trad_viol.release();
  o.rdc_ori.release();
  o.rdc_stat.release();
}

bool setoricenters() {
  OriData& o = ori_data;
  const Telvadata& t = telvadata;
  // Resets the atoms of every orientation, so a failure leaves no partly located set behind.
  auto unlocated = [&o](const char* text) {
    errmsg(text);
    for (int io = 1; io <= o.n_orientations; ++io) o.rdc_ori(io).tatoms = Fix<int, 4>{{-1, -1, -1, -1}};
    o.first_rdc_round = 1;
    return false;
  };
  o.first_rdc_round = 0;
  int located = 0;
  for (int r = 1; r <= t.nr; ++r)
    for (int io = 1; io <= o.n_orientations; ++io) {
      orientation_record& ori = o.rdc_ori(io);
      if (ori.cres == -1) return unlocated("Tensor molecule must be defined for vector-tensor potential.");
      if (ori.cres == t.ir(r) && frame_atoms(r, ori.tatoms)) ++located;
    }
  if (located < o.n_orientations) return unlocated("Not all tensor molecules found. Check the residue numbering.");
  return true;
}

// Looks at the first orientation only; a cres of -1 means that no tensor residue is defined.
bool framed() {
  const OriData& o = ori_data;
  return o.n_orientations >= 1 && o.rdc_ori.allocated() && o.rdc_ori(1).cres != -1;
}

}  // namespace ori_readrdc

namespace ori_readpcs {

void clearpcs() {
  OriData& o = ori_data;
  o.n_pcs_viol = o.n_pcs = o.n_metals = 0;
  o.pcs_w = 0.0;
  o.pcs_full_weight = false;
  if (telvadata.pcs_ws_on < 2) telvadata.pcs_ws_on = -1;
  o.pcs_in.release();
  o.pcs_viol.release();
  o.pcs_stat.release();
  o.metal_mol.release();
}

bool setmetalcenters() {
  OriData& o = ori_data;
  const Telvadata& t = telvadata;
  int located = 0;
  for (int r = 1; r <= t.nr; ++r)
    for (int m = 1; m <= o.n_metals; ++m) {
      metal_record& mm = o.metal_mol(m);
      if (mm.cres == t.ir(r) && frame_atoms(r, mm.tatoms)) ++located;
    }
  if (located >= o.n_metals) return true;
  errmsg("Not all metal orientation molecules found. Check the residue numbering.");
  return false;
}

}  // namespace ori_readpcs

namespace ori_present {

namespace {
bool column(int c) {
  const Telvadata& t = telvadata;
  if (c < 0 || c > t.na) return false;
  // One pointer serves x, y and z because they are adjacent in storage. A NaN fails the < tests
  // and so counts as absent too.
  const double* x = &t.coo(1, c);
  return std::fabs(x[0]) < kFar && std::fabs(x[1]) < kFar && std::fabs(x[2]) < kFar;
}
}  // namespace

bool atom(int a) {
  const Telvadata& t = telvadata;
  if (a < 1 || a > t.na) return false;
  const int n = t.nqa1.allocated() ? t.nqa1(a) : 0;
  if (n <= 1) return column(t.ias(a));
  for (int k = 1; k <= n; ++k)
    if (!column(t.ias(t.iqa(k, a)))) return false;
  return true;
}

bool rdc(int i) {
  const OriData& o = ori_data;
  if (i < 1 || i > o.n_rdc) return false;
  return atom(o.rdc_in(i).iat(1)) && atom(o.rdc_in(i).iat(2));
}

bool pcs(int i) {
  const OriData& o = ori_data;
  if (i < 1 || i > o.n_pcs) return false;
  const pcs_record& p = o.pcs_in(i);
  if (!atom(p.iat)) return false;
  for (int m = 1; m <= o.n_metals; ++m) {
    const metal_record& mm = o.metal_mol(m);
    // Metals with another number or without a located frame are passed over, so they do not make
    // the PCS absent.
    if (mm.number != p.imetal || mm.tatoms(1) < 1) continue;
    for (int j = 1; j <= 4; ++j)
      if (!column(mm.tatoms(j))) return false;
  }
  return true;
}

}  // namespace ori_present

void regoridata() {
  // The registered functions read ori_data at each call, so they stay valid when its arrays are
  // reallocated.
  modelhooks().oriclear = clearori;
  modelhooks().oridrop = droporirecords;
  modelhooks().oricount = [](bool pcs) { return pcs ? ori_data.n_pcs : ori_data.n_rdc; };
  regkeep([] { return keepcopy(ori_data); });
  OriSelHooks& h = oriselhooks();
  h.count = selcount;
  h.atom = selatom;
  h.value = selvalue;
  h.selected = selflag;
}
