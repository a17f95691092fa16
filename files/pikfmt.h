// Peak-list format words (one letter per file column naming its nucleus and
// canonical dimension), the brace stripper of the peak-list reader and the
// heavy-atom look-up that assigns the heteronuclear dimensions.
#pragma once
#include <string>
#include <vector>

// Canonical dimensions of a peak list: 1 first proton, 2 second proton,
// 3 heavy atom bound to the proton of 2, 4 heavy atom bound to the proton of 1.

// Parses a format word (trailing blanks do not count) of nmin to nmax letters
// (at most 4). On success returns the letter count n, sets el[c-1] to the
// element number of canonical dimension c and perm[k-1] to the canonical
// dimension of file column k (c, k = 1..n). A rejected word gives the error
// "Illegal peak list format "W"." and returns -1; the arrays may then be
// partly written (unless `say` is false: then nothing is said). A blank word
// with nmin <= 0 is accepted with count 0.
int pikfmt(const std::string& word, int nmin, int nmax, int el[4], int perm[4], bool say = true);

// The format word derived from NMRView dimension labels: single-character
// labels as they stand, else the first non-digit letter of each label in
// lower case, the first proton/heavy-atom pair (labels equal but for a
// leading letter) in upper case; a 2-letter word that names no HN or HC
// pair becomes "hH".
std::string labfmt(const std::vector<std::string>& labels);

// Turns every character of text that occurs in set into a blank, in place.
void naked(std::string& text, const std::string& set);

// The atom bound to atom a with element number el: 0 for a < 1; for a proton
// or pseudo-atom its heavy atom whatever el is; otherwise the first bonded
// atom of that element, 0 when there is none.
int iaob(int a, int el);
