// Distance statistics over the structure ensemble (`mdist`, `dr6sum`,
// `distab`) and circular statistics of angles with a two-cluster split
// (`angave`).
#pragma once
#include "model/telvadata.h"

// Mean, standard deviation, minimum and maximum of the distance of atoms i
// and j over the selected structures isstr(1..nsstr) in which both have
// coordinates; returns how many those are. Without any: 0, 0, 1e20 (single
// precision) and 0.
int mdist(int i, int j, double& mean, double& sd, double& dmin, double& dmax);

// (sum of r^-6)^(-1/6) over the pairs(1..2, 1..n) in structure slot s; with
// `map` the per-slot atom map ias is applied. 0 when n is 0 or when the two
// atoms of any pair fall on the same column. No allocation.
double dr6sum(const IArr& pairs, int n, int s, bool map);

// r^-6 distance of atoms or pseudo-atoms a and b (expanded with `expand`)
// in each selected structure: d(1..nsstr), and its statistics. All zero
// (d untouched) when a = b or no structure is selected.
void distab(int a, int b, RArr& d, double& mean, double& sd, double& dmin, double& dmax);

// Value of mean1, mean2 and sd12 when no split into two clusters was found.
constexpr double kNoCluster = 999.0;

// Circular statistics of the angles a[0..n-1] (radians): mean and sd over
// all; the best split into two clusters (pairs of angles more than pi/4
// apart seed it): cluster means mean1, mean2, the deviation sd12 from the
// nearer seed mean and iclu[0..n-1] = 1 or 2 (0 and 999.0 without a split).
// Cluster 1 is never the smaller one. With sym the angles are first reduced
// to (-pi, pi] and flipped by pi where that brings them nearer the first
// cluster (or the mean), written back into a, and the statistics are taken
// again. Nothing is touched when n is below 1. O(n^3) time, O(n^2) memory.
void angave(double* a, int n, double& mean, double& sd, double& mean1, double& mean2, double& sd12,
            int* iclu, bool sym);
