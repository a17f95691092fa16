// The target function of the torsion-angle structure calculation: restraint
// lists of the current level, steric pair lists, violations, value, gradient,
// and the commands that check the gradient and make random start structures.
#pragma once
#include <string>
#include <vector>

#include "mervol/words.h"
#include "model/telvadata.h"

// Integer power by repeated multiplication: the steric penalty takes it for
// every violated pair, where a general pow would dominate the evaluation.
inline double powi(double v, int p) {
  if (p < 0) return 1.0 / powi(v, -p);
  double r = 1.0;
  for (; p > 0; --p) r *= v;
  return r;
}

// ---- restraint lists per level (flat pair list ia1/ia2/bound/...) ----
// Builds the list with the given upper, lower and steric levels over the
// residues whose mask entry (1..nr) is true.
void setdco(int lu, int ll, int lv, const LArr& mask);
// setdco with `level` three times over all residues; irvdw = level.
void setlev();

// ---- steric pairs ----
// Special pairs within a residue and with the next residue that the torsion
// angles can bring closer than their limit.
void setsvw();
// Regular pairs (residues two or more apart) close in the current structure,
// or in any selected structure (alllvw), appended after the special pairs.
void setlvw();
void alllvw();
// Refresh of the regular pairs: mode 0 always, otherwise when due (nvrep
// evaluations, or minrep evaluations and an angle moved by more than ddev).
void updvdw(int mode);
// Whether the coordinates that a steric-list rebuild just generated are
// those the next evaluation would generate (then the angles are left as
// that generation would leave them); true at most once per rebuild, and
// never when `take` is false (the evaluation generates none).
bool reusecoords(bool take);
// Stores dval(1..ndfree) as the reference angles of the regular pairs.
void saverefang();

// ---- evaluation ----
// Prepares a series of evaluations: mode 1 steric pairs of the current
// structure, 2 of all selected structures, otherwise none.
void inifcn(int mode);
// Target function of the current dval; also stored in tf.
void fcn(double& f);
// Test hook: given every value fcn computes, before it is stored; it may
// change the value and the angles (a fault a test makes). Returns the hook
// it replaces.
using TargetHook = void (*)(double& f);
TargetHook set_target_hook(TargetHook hook);
// Gradient (g[0..ndfree-1] for dval(1..ndfree)) of the function that the
// immediately preceding fcn call evaluated.
void grad(double* g);
// Per-item factors (dE/dd)/d of the distance items of the last grad call,
// steric items first, then restraint items (extra ambiguous members before
// their head), then the ring closures and links; for checks of the gradient.
const std::vector<double>& gradfactors();
// All violations of the current coordinates (called by fcn). A restraint
// with an atom without coordinates in the working slot (a structure read
// from a file) is not evaluated: it is in no violation list.
void violat();
// The restraints that the last violat left out for atoms without
// coordinates: distance heads (pair-list rows), angle restraints (first
// record), couplings, identity and symmetry restraints.
struct Unevaluated {
  std::vector<int> dis, aco, cco, ide, syd, rdc, pcs;
  int count() const {
    return int(dis.size() + aco.size() + cco.size() + ide.size() + syd.size() + rdc.size() + pcs.size());
  }
};
Unevaluated unevaluated();
// Whether the four atoms of torsion angle k have coordinates in the working slot.
bool torsiondefined(int k);
// The one line of a report that says how many restraints it left out.
std::string unevalmsg(int n);
// Stereospecific swap test: with iswap 0 nothing; mode above 1 rebuilds the
// pair lists, magnitude above 1 starts from the identity map; then at most
// |mode| sweeps that keep each toggle lowering the target function.
void setswa(int mode);
// Builds only the swap lists (iswap non-zero).
void iniswa();
// Re-determines the swaps of every selected structure into its own map.
void swapup();

// ---- commands ----
void chkgrd(Words& par, int& count, int len);  // gradient
void ranstr(Words& par, int& count, int len);  // randomize

// Registers the target function with the system functions (tfcalc), the
// steric-atom build (setsvw) and the corr14 variable (setlev), and the
// services that the structure analysis calls.
void regtarget();
void reganahooks();
