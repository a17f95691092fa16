// Expected peaks of a spectrum type: the path search over bonds that yields
// the atom tuples, the expected-peak command and its files, expected and
// simulated peak lists, and the proton list from the library's shift table.
#pragma once
#include <string>
#include <vector>

#include "mervol/words.h"
#include "model/spectradata.h"

// Table of ipr records: the vector's size is the table's capacity; absent
// until the first allocation.
struct iprtable {
  bool present = false;
  std::vector<ipr> rec;
};

// Index of the first spectrum type named `name` (blank-padded comparison,
// a name of more than 20 characters never matches); 0 when there is none.
int findspec(const std::string& name);
// True when the enumeration can handle spectrum type ispec: 1 to 4
// dimensions, and pathways of two or more patterns for 3 or 4 dimensions.
// Otherwise the error "Illegal spectrum type "N"." and false.
bool specok(int ispec);

// Tuples of spectrum type ispec in the path table, sorted and cleared of
// repeats; tuple is the caller's working record.
void makexp(int ispec, ipr& tuple, iprtable& table);
// Recursive search step of pathway j from atom x at level L.
int path_search(int x, int level, int ispec, int j);
// Capacity rule of the path table (see the header's notes in makexp.cpp).
void aloipr(iprtable& table, int n, int margin, int length);
// Non-recursive quicksort of records 1..n (rec[0..n-1]): first atom up, last
// atom up, probability down.
void iprsort(std::vector<ipr>& rec, int n);
// Removes records equal to their predecessor and trims the table to them.
void elipr(iprtable& table);
// Whether the atom is represented by its pseudo-atom: by chemistry (mode
// true) or by the user's marks qasel (mode false).
bool ispseu(int atom, bool mode);

// The expected-peak command: make, delete or count expected peaks.
void genpik(Words& par, int& count, int len);
// The ".expeaks" and ".expeaks.vtr" files of one set.
void expikf(const std::string& file, int set);
void expikfvtr(const std::string& spectrum, const std::string& file, int set);
// A peak list of the expected peaks of spectrum `name` (peaks expected);
// returns the peak count after the call.
int createxp(const std::string& name, bool append, bool useprot);

// A simulated peak list from the selected structures (peaks create).
void makpik(double dmin, double dmax, int nstruct, int ndim, const int el[4], const int perm[4],
            bool additional, int& created);

// Proton list of the library's average or random shifts.
void makprotls(Words& par, int& count, int len);
