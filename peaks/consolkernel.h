// Density estimate of one atom's shift observations on a fine grid (Gaussian
// kernel of the atom's tolerance) and the search of its density maxima.
#pragma once
#include <vector>

namespace consolk {

// Grid points, densities (fraction of the total weight) and distances of the
// local mean of the points.
struct Grid {
  std::vector<double> x, rho, dist;
};

// Step of the grid for tolerance t: 0.01 t, at least 0.001 ppm.
double gridstep(double t);
// Number of grid points for values from vf to ve (ascending) and tolerance t.
long long gridsize(double vf, double ve, double t);
// Fills the grid for the n ascending values v with weights w (total wtot > 0)
// and tolerance t > 0.
void density(const double* v, const double* w, int n, double t, double wtot, Grid& g);
// Searches at most `ambiguity` maxima and appends each cluster's position and
// density; returns the number found. `flag` is work storage.
int clusters(const Grid& g, double t, int ambiguity, std::vector<char>& flag, std::vector<double>& pos,
             std::vector<double>& dens);

}  // namespace consolk
