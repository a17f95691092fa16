// Spectrum types of the residue library and the per-atom observation data of
// the expected peaks.
#pragma once
#include <string>
#include <vector>

#include "model/array.h"

// One transfer path of a spectrum type: its probability, the atom-type
// patterns of its successive atoms and the "+" mark.
struct specpath {
  double prob = 0.0;
  int ntyp = 0;
  bool plus = false;
  std::vector<std::string> typ;
};

struct specrec {
  std::string name;  // at most 20 characters
  int ndim = 0;
  int npath = 0;
  std::vector<specpath> path;
};

// One expected peak: the atom (or pseudo-atom) of each dimension, the
// transfer probability of its pathway and the product of the atoms' pobs.
struct expeak {
  std::string name;  // spectrum type that made it, at most 20 characters
  int iset = 0;      // number of the run that made it
  int iat[4] = {0, 0, 0, 0};
  int ndim = 0;
  double ptrans = 0.0, pprod = 0.0, imp = 1.0;
  int nreq = 0;
};

// The atoms of one expected peak in path order, with the pathway's probability.
struct ipr {
  std::vector<int> iat;
  double p = 0.0;
};

// A node of the path list that one enumeration step grows at its tail.
struct pathnode {
  int iatom = 0;
  int level = 0;
  pathnode* next = nullptr;
};

struct Spectradata {
  int nspec = 0;
  DArr<specrec> spec;
  DArr<double> pobs;  // per atom: observation probability
  DArr<bool> qasel;   // per atom: represented by its pseudo-atom in expected peaks
  // Expected peaks of the current molecule: exactly nexp entries.
  int nexp = 0;
  std::vector<expeak> expik;
  // Path list of the enumeration step in progress; null outside it.
  pathnode* head = nullptr;
  pathnode* tail = nullptr;
  bool verbose = false;
};
extern Spectradata spectradata;
