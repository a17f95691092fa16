// The free angles of a structure rebuilt with the library's geometry fitted
// so that it follows the coordinates of its file along each chain.
#pragma once
#include <cstddef>
#include <vector>

// Free angles turned so that a structure rebuilt with the library's geometry
// follows the file's coordinates `read` (atoms 0 .. na, three each) along
// its whole length; the angles of junctions (flags by angle) are left to
// the fit that places the chains. Only a structure that lies off its file
// by more than `from` (RMSD per chain) is refitted. Expects dval to hold
// the measured angles and the unit frames built (gencor). True if the
// structure was refitted (false: the measured angles kept).
bool follow_file(const std::vector<double>& read, double from, const std::vector<char>& junction);

// The free angles of the torsion tree in a depth-first order: unit u lies
// under unit k (in k's subtree, k included) exactly when its place falls in
// the span of k's subtree, one look-up instead of a walk up the tree.
struct TreeSpans {
  std::vector<int> place, size;  // by unit 1 .. ndfree; place -1 for a unit outside the tree
  TreeSpans();
  bool under(int u, int k) const {
    if (u < 1 || k < 1 || u >= int(place.size()) || k >= int(place.size())) return false;
    if (place[std::size_t(u)] < 0 || place[std::size_t(k)] < 0) return u == k;
    return place[std::size_t(u)] >= place[std::size_t(k)] && place[std::size_t(u)] < place[std::size_t(k)] + size[std::size_t(k)];
  }
};
