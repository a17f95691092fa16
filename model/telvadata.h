// The global data model of the molecule, the residue library, restraints,
// peaks, lists and settings, with the allocators, defaults and copy routines.
#pragma once
#include <string>
#include <vector>

#include "model/array.h"
#include "model/sterlim.h"

using IArr = DArr<int>;
using RArr = DArr<double>;
using LArr = DArr<bool>;
using SArr = DArr<std::string>;

// Names (5 characters in files) are held without trailing blanks.

// Special values.
constexpr double kNoCoord = 1e10;          // first coordinate of an atom without coordinates
constexpr double kNoShift = 999.0;         // atom without a chemical shift
constexpr double kNoPpm = double(999.9f);  // peak position not set
constexpr double kNoBound = double(99999.9f);
constexpr double kNoCap = double(1e20f);
constexpr int kNoAtom = 9999999;  // restraint atom not set
constexpr int kNoPeak = 999999;   // peak number not set
// The largest peak number that selections reach and peak lists hold.
constexpr int kMaxPeakNumber = 999999;

// Element codes of atoms: 1..110 the chemical elements, 0 pseudo atoms,
// 111 and above dummy atoms (the orientation frame), and from 900 on the
// atoms of a linker between chains, which no file of coordinates holds.
constexpr int kLinkerElement = 900;
inline bool chemical_element(int code) { return code >= 1 && code <= 110; }
inline bool linker_element(int code) { return code >= kLinkerElement; }

// NMRView peak record.
struct nvrec {
  float width[4] = {0, 0, 0, 0};
  float bounds[4] = {0, 0, 0, 0};
  bool volisvol = true;
  std::string text = std::string(20, ' ');
  double volume = 0.0;
  double intensity = 0.0;
  int flag0 = 0;
};

struct Telvadata {
  // ---- residue library (sized by alolib) ----
  int nattyp = 0;
  SArr attyp;
  RArr atrad;
  IArr iatel, iathb;
  int naa = 0;
  SArr aanam, aanaml, aatyp;
  IArr nat, ndih, ifirat, lasat;
  SArr atnam, atnaml;  // (maxat, types)
  IArr iattyp;         // (maxat, types)
  RArr coord;          // (3, maxat, types)
  IArr icon;           // (4, maxat, types)
  IArr ipatom;         // (maxat, types)
  IArr ncstab;         // (maxat, types)
  RArr cstab;          // (4, maxat, types)
  SArr dihnam, dinaml; // (maxdih, types)
  IArr idihat;         // (4, maxdih, types)
  IArr ldihat;         // (maxdih, types)
  int maxat = 0, maxdih = 0;
  double corr14 = 0.0;
  std::string libdir;  // library directory (TELVALIB), whole

  // ---- sequence and molecules ----
  int nr = 0;  // number of residues (0 = no molecule)
  SArr rnam, rnaml, rid;
  IArr ir;
  LArr cis;
  IArr irlib, ifira, ifird;
  int nlink = 0, nlink0 = 0;
  IArr ialink;  // (2, links)
  // Distance restraints that the program adds itself to hold the ring
  // closures and the links at their covalent geometry (made with the
  // molecule, apart from the user's restraints): the two atoms, the
  // distance and the link each restraint belongs to.
  int ncls = 0;
  IArr iacls;  // (2, ncls)
  RArr dcls;   // (ncls)
  IArr lcls;   // (ncls)
  int nmol = 0;
  IArr iamol, irmol;

  // ---- atom table ----
  int na = 0;
  SArr anam, anaml, anamo;
  IArr iatyp, iael, iar;
  RArr amass, arad0, arad;
  IArr ihbond, nbond;
  IArr ibond;  // (4, na)
  IArr nalik;
  int malik = 0;
  IArr isbond, icntct;  // (k, na)
  IArr iaq, nqa, nqa1;
  IArr iqa;  // (>=8, na)
  IArr numpro, iah, iap, iapg, iap1;
  RArr pacorr;
  int ipseud = 0;
  IArr iasym, idsym, ipp;
  LArr asel;
  RArr cstat;  // (6, na)
  IArr ncstat;

  // ---- torsion angles and tree ----
  int nd = 0, ndfree = 0;
  SArr dnam, dnaml;
  IArr idr;
  IArr ida;  // (4, -1:nd)
  IArr lda;  // (-1:nd)
  IArr idord;  // (0:nd)
  RArr dval0, dinvbl;
  LArr drigid;
  IArr joffst;  // (maxat, nr)
  int mdihat = 0, ndihat = 0;
  int ida1 = 0, ida4 = 0;
  double dcorr1 = 0.0, dcorr4 = 0.0;
  IArr iaunit;  // (0:na)
  // Residue keys (na): side-chain keys iar * nr * nr outgrow 32 bits past
  // 1290 residues.
  DArr<long long> iarb;
  IArr iprev;  // (-1:ndfree)
  IArr idgen, ndgen;
  int ngen = 0;
  RArr r0;     // (12, 0:ndfree)
  RArr coo0;   // (3, 0:na)
  RArr g1, g2, g3;  // (4, -1:ndfree)
  RArr com;    // (3, 0:ndfree)
  RArr tinert; // (7, 0:ndfree)
  double totmas = 0.0;
  int masmod = 0;

  // ---- structures (alostr) ----
  int nsstr = 0;
  RArr coo;    // (3, 0:na*(s+1))
  RArr dval;   // (-6:nd*(s+1))
  IArr ias;    // (na*(s+1))
  IArr istyp;  // (0:s)
  int i0styp = 0;
  RArr target; // (0:s)
  double tf = 0.0;
  LArr ssel;
  IArr isstr;

  // ---- distance restraints ----
  int ndco = 0;
  IArr idcoa;  // (2, n)
  RArr dco, weidco, supdco, qfdco;
  IArr indco, idcpk;
  RArr dcocap;
  LArr dcosel;
  int indcap = 0;
  int nuv = 0;
  RArr uplval;
  // ---- angle restraints ----
  int naco = 0;
  IArr iacod;
  RArr aco;  // (2, n)
  IArr inaco;
  RArr acowid, weiaco;
  IArr iactyp;
  int nactyp = 0;
  RArr dviol, dviopr, faco, gaco;
  IArr idviol;
  IArr iallow;  // (36, nd)
  // ---- coupling restraints ----
  int ncco = 0;
  IArr iccoa;  // (2, n)
  RArr cco, tolcco, weicco;
  RArr ckar;  // (3, n)
  LArr ccosel;
  RArr sincco, coscco, cviol;
  IArr icviol;
  // ---- target-function pair list ----
  IArr ia1, ia2;
  RArr bound, bound2, weight;
  IArr idco, inbd, iac;
  int nupl = 0, nlol = 0, nvdw = 0;
  int mupl = 0, mlol = 0, mupl1 = 0, mlol1 = 0;
  int jupl = 0, jlol = 0, jvdw = 0, jaco = 0, jcco = 0, jsyd = 0, jide = 0, jupl1 = 0, jlol1 = 0;
  int nvdws = 0;
  IArr iviol;
  RArr viol, tviol, qviol, sviol;
  RArr dsq, dsq0;
  double wupl = 0, wlol = 0, wvdw = 0, waco = 0, wcco = 0, wide = 0, wsyd = 0, wori = 0;

  // ---- symmetry and identity restraints ----
  int nsyd = 0;
  IArr isyda;  // (4, n)
  RArr dsyd;   // (2, n)
  RArr syviol;
  int nide = 0;
  IArr ided;  // (2, n)
  RArr diviol;

  // ---- stereospecific swapping ----
  int iswap = 0, naswap = 0;
  IArr iaswap, niacsw, iacsw;
  RArr tfdiff;
  int jaswap = 0, nswa = 0;

  // ---- steric lists ----
  int navdw = 0;
  IArr iavdw, ifirav, javdw;
  StericLimits vdwlol;  // lower limit of each pair of list positions
  double vdwcut = 0.0;
  int irvdw = 0, nlvw = 0, nsvw = 0, nsvw0 = 0;
  RArr svw;
  IArr isvwa;  // (2, n)

  // ---- peaks ----
  int npeaks = 0;
  IArr npk, ipkl;
  RArr ppm;  // (4, n)
  IArr ipa, iparef;  // (2, n)
  RArr vol;
  IArr icolor;
  RArr qf, suppik, pupl, volcon;
  SArr intmod;
  IArr inpk;
  LArr psel;
  IArr istat;
  int nvpeaks = 0;
  DArr<nvrec> nvpeak;

  // ---- peak lists and shift lists ----
  int npkl = 0;
  SArr pklnam, cslnam, specnam;
  IArr ndim;
  IArr iperm, ipel;  // (4, npkl)
  RArr tolpkl;       // (4, npkl)
  SArr sw, sf, lab;  // (4, npkl)
  RArr shift, dshift;  // (na, npkl)
  IArr iprot;          // (na, npkl)
  RArr shiftr;
  IArr iprotr;
  bool refcsl = false;
  RArr acal;   // (na, npkl)
  LArr aobs;   // (na, npkl)
  int ncu = 0;
  IArr iacu;
  RArr cu, dcu;
  double tolppm[4] = {0, 0, 0, 0};
  double tolpik[4] = {0, 0, 0, 0};
  double obsdis = 0.0;

  // ---- target-function settings ----
  int modetf = 0;
  double tfasym = 0.0, tfoffs = 0.0;
  int nvpowr = 0;
  double viocap = 0.0;
  double cut[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // cut[0] is "cut_upl"
  double cutloc = 0.0, cutfra = 0.0;
  int level = 0, iexpnd = 0, iseed = 0;
  double calcon = 0.0;

  // ---- orientation-restraint settings ----
  double oim_k1 = 0, ois_k1 = 0, oie_k1 = 0, oim_k2 = 0, ois_k2 = 0, oie_k2 = 0;
  double oip_max = 0, oip_start = 0, oip_end = 0, oip_min = 0;
  int oip_scaling = 0, combine_oi = 0, cross_dip = 0, rdc_pot = 0, opt_tensor = 0, opt_count = 0;
  double opt_start = 0, opt_treshold = 0;
  int use_svd = 0, pos_gyros = 0;
  double sk1_dir_rdc = 0, ek1_dir_rdc = 0, pcs_start_k1 = 0, pcs_end_k1 = 0, pcs_max_k1 = 0;
  int rdc_vts_on = 0, rdc_vas1_on = 0, rdc_vas2_on = 0, pcs_ws_on = 0;

  // ---- run statistics ----
  double ek = 0, ekmean = 0, ekrms = 0, emean = 0, erms = 0, dt = 0, stprms = 0, stpmax = 0;
  double derms = 0, ddev = 0;
  int minrep = 0, nvrep = 0, nfcn = 0, nvfcn = 0;

  // ---- selections and status ----
  LArr dsel;
  int nsel = 0;
  int im = 0;
};
extern Telvadata telvadata;

// Marks every list array empty (unallocated).
void nulify();
// Sets the settings to their defaults (the values the system variables start with).
void inisettings();

// Record allocators: growth rule over all arrays of a kind (a resize to a
// size of 0 or less leaves the kind unallocated).
void alodco(int n, int m);
void aloaco(int n, int m);
void alocco(int n, int m);
void alopik(int n, int m);
void alonvpik(int n, int m);
// Cuts the distance restraints back to records 1..n (n at most the
// extent) without moving them: the storage stays for the next records.
void cutdco(int n);
// Defaults of one record.
void inidco(int i);
void inipik(int i);
void ininv(int i);
// Copies record i into slot j.
void copdco(int i, int j);
void copaco(int i, int j);
void copcco(int i, int j);
void coppik(int i, int j);
void copnvpik(int i, int j);

// NMRView record i belongs to peak record i. Peak records 1..nvpeaks have
// one; later records (from producers that add none) have none.
// Compacts the peak records in order, each kept record taking its NMRView
// record along; finish() sets npeaks and nvpeaks to the kept counts and trims
// both capacities to them.
class PikCompactor {
 public:
  PikCompactor();
  // Copies record i (i after every record kept before) to the next free slot.
  void keep(int i);
  int count() const { return n_; }
  void finish();

 private:
  int nv0_, n_ = 0, nv_ = 0;
};
// Gives every peak record up to npeaks an NMRView record, the missing ones
// with defaults, so that a record added behind them has its own index.
void nvpad();

// Residue library: capacities of atom types, residue types, torsions per
// type, atoms per type and spectrum types; copy of residue type i into j.
void alolib(int t, int r, int d, int a, int s);
void copaa(int i, int j);

// Structure ensemble: room for slots 0..n; copy of a slot; exchange of the
// current structure with a spare copy.
void alostr(int n, int extra);
// Whether slots 0..n fit the index range of the ensemble's arrays for the
// current atom and torsion-angle counts.
bool strroom(long long n);
void copstr(int from, int to);
void stswap();
// Holds the current structure from construction and puts it back at
// destruction: coordinates, torsion angles and placement, atom map, target
// value, rigid/flexible type and the frames generated from them. A walk
// through the ensemble that works in slot 0 (copstr into slot 0, then an
// evaluation) leaves the current structure exactly as it found it; stswap
// alone exchanges only coordinates, angles and target value. Nothing is put
// back when the molecule's atom or angle count changed meanwhile.
class KeepCurrent {
 public:
  KeepCurrent();
  ~KeepCurrent();
  KeepCurrent(const KeepCurrent&) = delete;
  KeepCurrent& operator=(const KeepCurrent&) = delete;

 private:
  int na_, nd_, styp_, styp0_;
  double tf_, target0_;
  std::vector<double> coo_, dval_;
  // The mark of a target value not known (marktfunknown), as it was.
  bool umarked_;
  int ustyp_;
  std::vector<double> udval_, ucoo_;
  std::vector<int> ias_;
  RArr r0_, coo0_, g1_, g2_, g3_, com_, tinert_;
  double totmas_;
};
// The current structure was made without its target function being
// evaluated (randomize, the mean structure): `tf` does not hold its value
// for as long as the structure stays as it is now. tfunknown() tells so;
// tfknown() forgets the mark once the value has been evaluated.
void marktfunknown();
bool tfunknown();
void tfknown();

// Peak-list arrays grown to npkl lists.
void alopkl();
