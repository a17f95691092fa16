// The labelling data module: stored labellings, design settings (prices,
// allowed duplicates, pair classes), the batch and the per-atom labelling marks.
#pragma once
#include <cassert>
#include <string>
#include <vector>
#include "labelling/labarrays.h"

constexpr int kLabCount = 10;      // stored labellings
constexpr int kLabTypes = 21;      // amino-acid types of the price and duplicate tables
constexpr int kLabClassDim = 50;   // extent of the pair-class table
constexpr int kLabBatch = 150;     // entries of the batch

// One value per entry of the ten stored labellings, (entry i, labelling k).
// A labelling holds as many entries as are stored into it: writing entry i
// grows labelling k to i entries (new ones 0); entries beyond its size keep
// older values, which nothing reads.
struct LabColumns {
  std::vector<int> col[kLabCount];
  int& operator()(int i, int k) {
    assert(i >= 1 && k >= 1 && k <= kLabCount);
    std::vector<int>& c = col[k - 1];
    if ((std::size_t)i > c.size()) c.resize((std::size_t)i, 0);
    return c[(std::size_t)i - 1];
  }
  int operator()(int i, int k) const {
    assert(i >= 1 && k >= 1 && k <= kLabCount);
    const std::vector<int>& c = col[k - 1];
    return (std::size_t)i <= c.size() ? c[(std::size_t)i - 1] : 0;
  }
};

struct LabLabeldata {
  // Stored labellings: entry i of labelling k is (i, k) of the four tables.
  LabColumns ias_front, ias_end, ischedulenr, ioccur;
  lab::Arr1<int, kLabCount> ilabelsize;
  int ixtract = 0;

  // Design settings.
  lab::Mat1<int, kLabTypes, kLabTypes> iallowed_dupes;
  lab::Arr1<std::string, kLabTypes> price_asname;
  lab::Arr1<int, kLabTypes> price_catoms, price_natoms, price_bothatoms;
  lab::Mat1<int, kLabClassDim, kLabClassDim> isample_class;

  // Batch of pairs.
  lab::Arr1<int, kLabBatch> ibatch_front, ibatch_end, ibatch_cluster;
  int ibatchsize = 0;

  // Per-atom marks, one entry per atom of the current molecule (1..na).
  lab::Vec1<char> ainclude;   // flag (0/1)
  lab::Vec1<int> imarker;
  lab::Vec1<double> alaba;
  lab::Vec1<double> rc13lab;
  lab::Vec1<double> rn15lab;
};
extern LabLabeldata lab_labeldata;

// Defaults at molecule completion: per-atom arrays re-created with na entries,
// prices, allowed duplicates, pair classes and batch reset; stored labellings
// are kept. Registered with the molecule build as its labelling hook.
void lab_inilab(int na);
// Molecule removal: releases the per-atom arrays except `ainclude`.
void lab_dstroylab();
