// Shift consolidation kernels: the grid, the kernel sums and local-mean
// distances on hand values, and the search of density maxima.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "peaks/consolkernel.h"

namespace {

using consolk::Grid;

TEST(ConsolGrid, StepAndSize) {
  EXPECT_DOUBLE_EQ(consolk::gridstep(0.02), 0.001);  // a hundredth would be below 0.001
  EXPECT_DOUBLE_EQ(consolk::gridstep(0.4), 0.004);
  // nint((4.300 + 0.02 - 4.150) / 0.001) + 1
  EXPECT_EQ(consolk::gridsize(4.150, 4.300, 0.02), 171);
  // one value: the grid spans the tolerance around it
  EXPECT_EQ(consolk::gridsize(8.0, 8.0, 0.4), 101);
}

TEST(ConsolGrid, KernelSumsAndDistances) {
  const std::vector<double> v{4.150, 4.152, 4.300}, w{1, 1, 1};
  Grid g;
  consolk::density(v.data(), w.data(), 3, 0.02, 3.0, g);
  ASSERT_EQ(g.x.size(), 171u);
  EXPECT_NEAR(g.x[0], 4.140, 1e-12);
  EXPECT_NEAR(g.x[11], 4.151, 1e-12);
  // S = 2 exp(-1/800) + exp(-0.5 (0.149/0.02)^2); M = 4.150 + 4.152 (4.300 is beyond t)
  EXPECT_NEAR(g.rho[11], 0.66583385395, 1e-9);
  EXPECT_NEAR(g.dist[11], 0.00519199432, 1e-9);
  EXPECT_NEAR(g.rho[12], 0.66500415973, 1e-9);
  EXPECT_NEAR(g.dist[12], 0.00937747838, 1e-9);
}

TEST(ConsolGrid, NoLocalMeanFarFromEveryValue) {
  const std::vector<double> v{1.0, 2.0}, w{1, 1};
  Grid g;
  consolk::density(v.data(), w.data(), 2, 0.02, 2.0, g);
  ASSERT_EQ(g.x.size(), 1021u);
  EXPECT_NEAR(g.x[510], 1.5, 1e-12);
  EXPECT_LT(g.rho[510], 1e-8);
  EXPECT_EQ(g.dist[510], 0.0);
}

TEST(ConsolGrid, WindowedSumsEqualFullSums) {
  // values far apart: the window must not change any sum
  const std::vector<double> v{1.0, 1.01, 1.5, 2.7, 2.7}, w{1, 0.5, 2, 1, 1};
  const double t = 0.05, wtot = 5.5;
  Grid g;
  consolk::density(v.data(), w.data(), int(v.size()), t, wtot, g);
  for (size_t k = 0; k < g.x.size(); k += 7) {
    double s = 0, m = 0;
    for (size_t j = 0; j < v.size(); ++j) {
      const double z = (v[j] - g.x[k]) / t;
      s += w[j] * std::exp(-0.5 * z * z);
      if (std::abs(v[j] - g.x[k]) <= t) m += w[j] * v[j];
    }
    EXPECT_DOUBLE_EQ(g.rho[k], s / wtot);
    EXPECT_DOUBLE_EQ(g.dist[k], s > 1e-8 ? std::abs(g.x[k] - m / s) : 0.0);
  }
}

TEST(ConsolClusters, OneValueGivesOneClusterAtIt) {
  const std::vector<double> v{8.25}, w{1};
  Grid g;
  consolk::density(v.data(), w.data(), 1, 0.02, 1.0, g);
  std::vector<char> flag;
  std::vector<double> pos, dens;
  EXPECT_EQ(consolk::clusters(g, 0.02, 3, flag, pos, dens), 1);
  EXPECT_NEAR(pos[0], 8.25, 1e-9);
  EXPECT_NEAR(dens[0], 1.0, 1e-12);
}

TEST(ConsolClusters, EqualMaximaFirstIsCluster1) {
  // five tolerances apart, equal weight: two clusters, the lower first
  const std::vector<double> v{4.0, 4.1}, w{1, 1};
  Grid g;
  consolk::density(v.data(), w.data(), 2, 0.02, 2.0, g);
  std::vector<char> flag;
  std::vector<double> pos, dens;
  ASSERT_EQ(consolk::clusters(g, 0.02, 3, flag, pos, dens), 2);
  EXPECT_NEAR(pos[0], 4.0, 1e-9);
  EXPECT_NEAR(pos[1], 4.1, 1e-9);
  EXPECT_NEAR(dens[0], 0.5, 1e-5);
  pos.clear(), dens.clear();
  EXPECT_EQ(consolk::clusters(g, 0.02, 1, flag, pos, dens), 1);
  EXPECT_EQ(consolk::clusters(g, 0.02, 0, flag, pos, dens), 0);
}

// A hand-made grid with spacing 0.01 and t = 0.022 (2t = 0.044).
Grid handgrid(const std::vector<double>& rho, const std::vector<double>& dist) {
  Grid g;
  for (size_t k = 0; k < rho.size(); ++k) g.x.push_back(0.01 * double(k));
  g.rho = rho, g.dist = dist;
  return g;
}

TEST(ConsolClusters, FlankPointNeverBecomesCluster) {
  // maximum at 3; after it points 0..7 are taken; the highest left, 8, has
  // its neighbour 7 taken: no cluster, and the search ends
  Grid g = handgrid({0.1, 0.2, 0.5, 1.0, 0.5, 0.2, 0.1, 0.3, 0.9, 0.5, 0.3, 0.2},
                    std::vector<double>(12, 0.0));
  std::vector<char> flag;
  std::vector<double> pos, dens;
  EXPECT_EQ(consolk::clusters(g, 0.022, 5, flag, pos, dens), 1);
  EXPECT_NEAR(pos[0], 0.03, 1e-12);
  EXPECT_DOUBLE_EQ(dens[0], 1.0);
}

TEST(ConsolClusters, NearestLocalMeanWithinOnePercent) {
  // 4 is within 1% of the maximum at 3 and nearer its local mean; 5 is not
  // within 1%; the first of equal distances wins
  Grid g = handgrid({0.1, 0.2, 0.5, 1.0, 0.995, 0.99, 0.1}, {0.5, 0.5, 0.5, 0.3, 0.1, 0.0, 0.0});
  std::vector<char> flag;
  std::vector<double> pos, dens;
  ASSERT_EQ(consolk::clusters(g, 0.022, 1, flag, pos, dens), 1);
  EXPECT_NEAR(pos[0], 0.04, 1e-12);
  EXPECT_DOUBLE_EQ(dens[0], 0.995);
  Grid e = handgrid({0.5, 1.0, 1.0, 0.5}, {0.2, 0.1, 0.1, 0.2});
  pos.clear(), dens.clear();
  ASSERT_EQ(consolk::clusters(e, 0.022, 1, flag, pos, dens), 1);
  EXPECT_NEAR(pos[0], 0.01, 1e-12);
}

TEST(ConsolClusters, EdgePointCountsItselfAsNeighbour) {
  Grid g = handgrid({1.0, 0.5, 0.2, 0.1}, {0, 0, 0, 0});
  std::vector<char> flag;
  std::vector<double> pos, dens;
  EXPECT_EQ(consolk::clusters(g, 0.022, 3, flag, pos, dens), 1);
  EXPECT_NEAR(pos[0], 0.0, 1e-12);
}

TEST(ConsolClusters, LowDensityIsNoLongerSearched) {
  // a second maximum below 0.04 of the weight is dropped after the first search
  Grid g = handgrid({0.2, 1.0, 0.2, 0.0, 0.0, 0.0, 0.01, 0.03, 0.01}, std::vector<double>(9, 0.0));
  std::vector<char> flag;
  std::vector<double> pos, dens;
  EXPECT_EQ(consolk::clusters(g, 0.022, 3, flag, pos, dens), 1);
}

}  // namespace
