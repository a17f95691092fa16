// Torsion angles of the linkers between chains fitted to coordinates as read:
// a linker's atoms are in no file, so the torsions that hold one of them are
// not measured but chosen so that the chain after the linker lands where the
// file puts it, relative to the chains before it.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "model/geometry.h"

// The kinematics of a path of torsion axes, as they stand in one generated
// structure: turning axis k by d[k] (right-handed, radians) moves the points
// below it; a point below the first `depth` axes moves by
// R1(d1) R2(d2) ... Rdepth(ddepth), each rotation about its axis as it stands
// before any turn.
namespace junction {
using V3 = vec3::V;

struct Axis {
  V3 o;  // a point on the axis
  V3 e;  // its direction (unit)
};

// A point of the structure, where it should go, the weight of the miss and
// the number of leading axes that move it.
struct Probe {
  V3 p, q;
  double w = 1.0;
  int depth = 0;
};

// The rigid motions A_k = R1 ... Rk (k = 0 .. m) of turns d, as a rotation
// matrix and a translation each.
struct Motions {
  std::vector<vec3::M> m;
  std::vector<V3> t;
  V3 apply(int k, const V3& p) const;
};
Motions motions(const std::vector<Axis>& ax, const std::vector<double>& d);

// Point p below the first `depth` axes after the turns d.
V3 moved(const std::vector<Axis>& ax, const std::vector<double>& d, const V3& p, int depth);

// How the moved point changes with each turn: out[k] for k < depth, zero
// beyond; the axis k carried by the turns before it, e'_k x (p' - o'_k).
void derivatives(const std::vector<Axis>& ax, const std::vector<double>& d, const V3& p, int depth,
                 std::vector<V3>& out);

// Weighted sum of squared misses of the probes after the turns d.
double cost(const std::vector<Axis>& ax, const std::vector<Probe>& pr, const std::vector<double>& d);

// Turns that bring the probes onto their targets by least squares: damped
// Gauss-Newton from no turn and from `starts` random turns (seeded), the
// best kept in d; returns its cost. Stops early when a start brings the
// probes below every axis within `enough` (a sum of squares) of their
// targets.
double solve(const std::vector<Axis>& ax, const std::vector<Probe>& pr, std::vector<double>& d, int starts,
             unsigned seed, double enough = 1e-10);

// Damped Gauss-Newton from the turns d as they stand (no other start);
// returns the cost.
double refine(const std::vector<Axis>& ax, const std::vector<Probe>& pr, std::vector<double>& d);

// Turns of the leading groups of axes (group g holds the axes up to
// ends[g], exclusive) that stretch the path toward `toward`: group by
// group, each turned so that the point where the next group's first axis
// stands comes as near as it can to a point `stride` on from where the
// group's own first axis stands, straight at `toward`, never nearer than
// `keep` to it. Sets d for those axes; the cost grows with the groups, not
// with their square.
void aim(const std::vector<Axis>& ax, const std::vector<int>& ends, const V3& toward, double stride, double keep,
         std::vector<double>& d);
// The axes and probes of the path after its first `from` axes, with the
// turns d of those applied (probes moved by none of the rest dropped).
void after(const std::vector<Axis>& ax, const std::vector<Probe>& pr, const std::vector<double>& d, int from,
           std::vector<Axis>& sub_ax, std::vector<Probe>& sub_pr);
}  // namespace junction

// One linker's fit: the chain after it, whether it landed where the file
// puts it and, where not, how far its start lies from the chain before and
// how far the linker reaches.
struct JunctionFit {
  int before = 0, after = 0;  // last residue of the chain above, first of the chain below
  bool placed = true;
  double miss = 0.0;          // RMS miss of the chain's atoms (Angstrom)
  double distance = 0.0, reach = 0.0;
};

// Free torsion angles that cannot be measured from the coordinates of slot 0
// because an atom of theirs belongs to a linker (element 900 and above):
// flags by angle 1 .. ndfree.
std::vector<char> junction_angles();

// Free angles of the linker residues themselves (flags by angle 1 ..
// ndfree), whether the file measures them or not: where it does (the
// program's own coordinate file, which holds the linker atoms), the angles
// measured from coordinates of few decimals along the linker's long arms
// would place the chain after it some hundredths of an Angstrom off per
// linker; the fit starts from them and places the chain where the file has it.
std::vector<char> linker_angles();

// Fits the junction angles (flags from junction_angles) so that every chain
// after a linker lands where the read coordinates (slot 0) put it relative to
// the chains before it, linker by linker down the tree; sets dval of those
// angles. Expects dval to hold the measured angles and the unit frames built
// (gencor); leaves slot 0 as read. One result per linker that holds read
// atoms of its chain.
std::vector<JunctionFit> fit_junctions(const std::vector<char>& junction);
