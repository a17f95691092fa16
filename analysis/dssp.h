// Kernels of the hydrogen-bond based secondary-structure assignment: the
// backbone hydrogen-bond test and the line helpers shared with the PDB writer.
#pragma once
#include <string>
#include <vector>

#include "model/telvadata.h"

// True when the carbonyl of atom c accepts a hydrogen bond from the N-H of
// atom n in at least nmin selected structures: residues at least 2 apart, an
// H bonded to n and an O bonded to c with the electrostatic energy
// 27.888 (1/r(O,N) + 1/r(C,H) - 1/r(O,H) - 1/r(C,N)) <= -0.5 kcal/mol.
bool kshb(int c, int n, int nmin);

// out = count characters: character c is line[index(c)] (1-based).
void seqaa(const std::string& line, const std::vector<int>& index, int count, std::string& out);

// In list(1..n) the first entry equal to old becomes new.
void push(IArr& list, int n, int newv, int old);

// Each character of text(1..nc) found at the first position k of from(1..nt)
// becomes to(k); other characters stay.
void translt_psi(const std::string& from, const std::string& to, int nt, std::string& text, int nc);

struct SsData;

// Secondary structure of the selected structures, a hydrogen bond or bend
// counting when present in at least nmin of them. Modes 1 "classic",
// 2 "normal", 3 "psipred", 4 "simple" print the report; mode 5 prints
// nothing and fills ss (chirality, summary and the 3-, 4-, 5-turn lines).
void dssp(int nmin, int mode, SsData* ss = nullptr);

// The PDB writer's source of secondary structure: dssp in mode 5.
void dssp_ss(int nmin, int nres, SsData& ss);
