// Working data of one shift consolidation, shared by its steps and its
// reference comparison and report.
#pragma once
#include <vector>

#include "model/array.h"

struct ConsolWork {
  // Per atom, 1..na (entry 0 unused).
  std::vector<double> tolat, wtot, refsh, inref;
  std::vector<int> ipartn, iprotn, ifirst, ncl, clfirst;
  std::vector<char> accept;
  // Clusters of atom a: entries clfirst[a] .. clfirst[a] + ncl[a] - 1.
  std::vector<double> clpos, cldens, cldev;
  // Value table after regrouping: atom a owns ifirst[a] .. ifirst[a+1]-1 (0-based).
  std::vector<double> ppma, weip;
  std::vector<int> key;
  double pos(int c, int a) const { return clpos[size_t(clfirst[size_t(a)] + c - 1)]; }
  double dens(int c, int a) const { return cldens[size_t(clfirst[size_t(a)] + c - 1)]; }
  double& dev(int c, int a) { return cldev[size_t(clfirst[size_t(a)] + c - 1)]; }
  double dev1(int a) const { return ncl[size_t(a)] > 0 ? cldev[size_t(clfirst[size_t(a)])] : 1e20; }
};

// Reference shifts, exchange of partner references and the fraction of each
// atom's weight at its reference (before acceptance).
void consolref(const DArr<bool>& mask, ConsolWork& w);
// Table of the clusters and the summary (at the end).
void consolreport(int near, ConsolWork& w);
