// The orientation-restraint data: RDC and PCS records, alignment orientations,
// dipole types, metals, derived restraints, violation lists and statistics.
#pragma once
#include <string>

#include "model/array.h"

// A small fixed array with 1-based indices, for the 2-, 3- and 4-entry fields.
template <class T, int N>
struct Fix {
  T v[N]{};
  T& operator()(int i) { return v[i - 1]; }
  const T& operator()(int i) const { return v[i - 1]; }
};
// A fixed N by M matrix, (i, j) 1-based, column-major.
template <class T, int N, int M>
struct Fix2 {
  T v[N * M]{};
  T& operator()(int i, int j) { return v[(i - 1) + (j - 1) * N]; }
  const T& operator()(int i, int j) const { return v[(i - 1) + (j - 1) * N]; }
};

// Logical fields of the records are integers.
constexpr int kOriTrue = -1, kOriFalse = 0;

// One residual dipolar coupling.
struct rdc_record {
  Fix<int, 2> ires{{-9999, -9999}};  // residue indices
  Fix<std::string, 2> res_name, atom_name;
  Fix<int, 2> iat{{-9999, -9999}};  // atom indices (pseudo-atoms allowed)
  double value = -9999.0;       // Hz
  double norm_value = -9999.0;  // value / (dmax * dsign) of the dipole type
  double norm_tol = -9999.0;
  double tolerance = -9999.0;
  double weight = -9999.0;
  Fix<double, 3> vec;  // unit vector atom 1 -> atom 2, left by the vector-tensor term
  int iori = -9999;    // orientation number
  int itype = -9999;   // index into dtypes
  int selected = kOriFalse;
};

// One alignment (orientation) and its tensor.
struct orientation_record {
  double rhombic = -1.0;
  double axial = 0.0;  // Da / hn_max
  int nrdc = 0, noi = 0;
  int cres = -1;                         // residue number of the tensor molecule, -1 none
  Fix<int, 4> tatoms{{-1, -1, -1, -1}};  // A0, AX, AY, AZ
  Fix2<double, 3, 3> axes;               // (component, axis)
};

// A kind of coupling and its maximal size.
struct dipole_type {
  Fix<std::string, 2> name;
  Fix<int, 2> aa_ind;
  Fix<double, 2> gyro;
  double dmax = 0.0, dsign = 1.0, distance = 0.0, scale = 1.0;
};

// One pseudocontact shift.
struct pcs_record {
  int ires = 0;
  std::string res_name, atom_name;
  int iat = 0;
  double value = 0.0;  // ppm
  double calc = 0.0, diff = 0.0, dist = 0.0;
  double tolerance = 0.0, weight = 0.0;
  int imetal = 0;
  int selected = kOriFalse;
};

// One paramagnetic centre and the frame of its tensor.
struct metal_record {
  Fix<int, 4> tatoms{{-1, -1, -1, -1}};  // A0, AX, AY, AZ
  Fix2<double, 3, 3> axes, raw_axes;     // (component, axis)
  double axial = 0.0;    // file value * 10000/(12 pi)
  double rhombic = 0.0;  // file value * 10000/(8 pi)
  int number = 0;
  int cres = 0;  // residue number of the centre residue
};

// Scale factors between the file's tensor components and the stored ones.
constexpr double kPcsAxialScale = 265.25823848649225;    // 10000/(12 pi)
constexpr double kPcsRhombicScale = 397.88735772973837;  // 10000/(8 pi)

// An orientation-independent restraint between two RDC vectors.
struct oi_record {
  Fix<int, 4> vec_atoms{{-9999, -9999, -9999, -9999}};
  Fix<int, 2> rdcs{{-9999, -9999}};
  Fix<int, 2> units{{-9999, -9999}};
  Fix<double, 4> angle_ranges{{-9999.0, -9999.0, -9999.0, -9999.0}};
  double width = -9999.0, weight = -9999.0;
  int iori = -9999;
  int dropped = 0;
};

// A violated orientation-independent restraint.
struct oi_viol_record {
  int ioi = 0;
  double angle = 0.0;
  int kind = 0;
  double viol = 0.0, energy = 0.0;
};

// A violated RDC of the vector-tensor term.
struct trad_viol_record {
  int irdc = 0;
  double viol = 0.0, energy = 0.0;
  Fix<double, 3> cosines;
  int iori = 0, iunit = 0;
};

// A violated PCS.
struct pcs_viol_record {
  int ipcs = 0, iat = 0, imetal = 0;
  double viol = 0.0, energy = 0.0, weight = 0.0;
};

// RDC fit statistics of one orientation over an ensemble.
struct rdc_stat_record {
  int best_conformer = 0;
  double corr_mean = 0, corr_min = 0, corr_max = 0, corr_sq = 0, corr_sd = 0;
  double q_mean = 0, q_min = 0, q_max = 0, q_sq = 0, q_sd = 0;
  double qn_mean = 0, qn_min = 0, qn_max = 0, qn_sq = 0, qn_sd = 0;
  double rh_best = 0, rh_mean = 0, rh_min = -1.0, rh_max = 0, rh_sq = 0, rh_sd = 0;
  double mag_best = 0, mag_mean = 0, mag_min = 0, mag_max = 0, mag_sq = 0, mag_sd = 0;
  Fix<double, 5> tensor_best;
};

// PCS correlation statistics of one metal over an ensemble; the first
// structure sets both bounds.
struct pcs_stat_record {
  int best_conformer = 0;
  double corr_mean = 0, corr_min = 2.0, corr_max = -2.0, corr_sq = 0, corr_sd = 0;
};

struct OriData {
  DArr<rdc_record> rdc_in;
  DArr<orientation_record> rdc_ori;
  DArr<dipole_type> dtypes;
  DArr<pcs_record> pcs_in;
  DArr<metal_record> metal_mol;
  DArr<oi_record> oi_dip;
  DArr<oi_viol_record> oi_viol;
  DArr<trad_viol_record> trad_viol;
  DArr<pcs_viol_record> pcs_viol;
  DArr<rdc_stat_record> rdc_stat;
  DArr<pcs_stat_record> pcs_stat;

  double hn_max = 10796.67236784313;  // dmax of N-H; unit of the stored axial
  int first_rdc_round = 1;
  int max_oriw = 0;  // 1: the terms use their full weights
  double rdc_dir_k1 = 0.0, k1_oi = 0.0, k2_oi = 0.0, pcs_w = 0.0;
  // The vector-tensor term takes weight_rdc as its force constant, whatever
  // rdc_dir_k1 holds: set when RDCs are read or made, ended by clearing the
  // data and by a schedule or minimisation that sets rdc_dir_k1 itself.
  bool rdc_k1_weight = false;
  // The same for the vector-angle term (oi_k1 and oi_k2 in place of k1_oi and
  // k2_oi) and for the PCS term (weight_pcs in place of pcs_w): set when the
  // data are read or made, ended by clearing them and by a schedule or
  // minimisation that sets the constant itself.
  bool oi_k1_weight = false, oi_k2_weight = false, pcs_full_weight = false;
  int n_rdc = 0, n_orientations = 0, n_dtypes = 0, n_oi_rdc = 0, n_trad_viol = 0, jori = 0;
  int n_pcs = 0, n_metals = 0, n_pcs_viol = 0;
};
extern OriData ori_data;

// RDC records: n + extra records, grown or shrunk; n < 1 and extra < 1 frees
// rdc_in alone.
void alordc(int n, int extra);
// PCS records by the same rule.
void alopcs(int n, int extra);

namespace ori_readrdc {
// Sizes rdc_in to count new records (added to the old ones with append 1)
// and rdc_ori to at least the requested orientations, with record defaults.
void initialize_rdcs(int count, int norient, int append);
// Empties all RDC data; dipole types and hn_max stay.
void clearrdc();
// Locates the A0/AX/AY/AZ atoms of every orientation's tensor molecule.
// When one is undefined or missing: an error, every frame left unlocated
// (the tensors are then fitted) and the locating due again; false.
bool setoricenters();
// True when orientation 1 names a tensor molecule: the vector-tensor term
// then reads its tensors from the frames, else it fits them by SVD and
// there is nothing to locate.
bool framed();
}  // namespace ori_readrdc

// Whether a restraint's atoms have coordinates in the current structure
// (slot 0, through the atom map): one of a structure file that lacks them
// (a chain the file does not hold) is left out of the energy terms, the
// tensor fits, the violation lists and the statistics, and counted once.
namespace ori_present {
bool atom(int a);  // a pseudo-atom: each atom it stands for
bool rdc(int i);
// The shift's atom, and the frame atoms of its metal where they are located.
bool pcs(int i);
}  // namespace ori_present

namespace ori_readpcs {
// Empties all PCS data.
void clearpcs();
// Locates the frame atoms of every metal; an error and false when one is
// missing (the readers and the pcs command refuse such a centre residue).
bool setmetalcenters();
}  // namespace ori_readpcs

// True when a residue numbered resnum holds the frame atoms A0, AX, AY, AZ
// that a tensor molecule or metal centre needs.
bool frame_residue(int resnum);
// The centre atom A0 of the frame in the residue numbered resnum, found as
// the frames are located (the last such residue); 0 when there is none.
int frame_centre(int resnum);
// The centre atom of metal record mm: its located frame, else the frame of
// its centre residue; 0 when there is none.
int metal_centre(const metal_record& mm);
// Whether atom a (or an atom it stands for as a pseudo-atom) is atom c > 0.
bool pcs_atom_is(int a, int c);
// The first metal record numbered imetal whose centre is the PCS atom a (the
// shift there is undefined, its distance to the centre being 0); 0 for none.
int centre_metal(int a, int imetal);

// Registers the clearing and freeing with the molecule model and the RDC and
// PCS records with the selection language (modes 6 and 7).
void regoridata();
