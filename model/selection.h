// The selection language over atoms and torsion angles, the selection
// parameters of commands and the selections of peaks and restraints.
#pragma once
#include <string>

#include "mervol/words.h"
#include "model/array.h"

// Evaluates a selection text ("CA C N 10..25 + @PRO HB*") into mask over the
// atoms (mode 1, na entries) or torsion angles (mode 2, nd entries); the mask
// is allocated here. error true when a word cannot be read: the reason has
// been printed by the routine that failed, the mask is then meaningless.
void select(const std::string& text, DArr<bool>& mask, int mode, bool& error);

// Reads the selection option `name` of the current command and combines it
// with the selection in force: modes 1 atoms, 2 torsion angles, 3 peaks,
// 4 distance restraints, 5 coupling restraints, 6 RDC, 7 PCS. A prefix
// "+", "-", "/" or "!" says how. Sets telvadata.nsel; reports
// "Illegal selection ..." (error flag) on a bad text.
void getsel(const std::string& name, int mode, DArr<bool>& mask);

// Keeps the fraction f of the flagged entries 1..n of mask: one deviate of
// the seed setting (made negative, reported as "seed") per flagged entry, the
// entries with the smallest deviates stay flagged.
void randomsubset(DArr<bool>& mask, int n, double f);

// Selects peaks (mode 3), distance restraints (4), coupling restraints (5) or
// RDC restraints (6) from option words and a pair of atom selections
// separated by ",". Errors are reported through the error flag.
void seltwo(Words& words, int& count, DArr<bool>& mask, int mode);

// Access to the orientation-restraint records, registered by the subsystem
// that owns them; without it there are no RDC or PCS records. Kind 6 is RDC,
// 7 PCS; atom k = 1, 2 (a PCS record has one atom).
struct OriSelHooks {
  int (*count)(int kind) = nullptr;
  int (*atom)(int kind, int i, int k) = nullptr;
  double (*value)(int i) = nullptr;  // RDC value of record i
  bool (*selected)(int kind, int i) = nullptr;
};
OriSelHooks& oriselhooks();
