// Labelling-pattern optimiser: choice generator and counts (comblib), the
// residue-type selection routines and subset scan, the six-type optimiser
// with its ring of best samples, and the command handlers.
#pragma once
#include <string>
#include <vector>

#include "mervol/words.h"

namespace comblib {
// Advances a choice of m out of n items (choice[0] is item 1) to the next
// one in revolving-door order; unchanged when m >= n or m = 0.
void nxcbn(const int& n, const int& m, int* choice);
// n! in 32-bit arithmetic (wraps past 12!); n >= 0.
int factorial(int n);
// C(n, k) as the product of k factors over k!, in 32-bit arithmetic.
int ntiefk(int n, int k);
// C(n, k) in double precision; writes n - k back to k when k > n/2.
int binomial(int n, int& k);
// Prints the steps of nxcbn for three items.
void testcombi();
}  // namespace comblib

namespace labsel {
void reset_selection_for_as(const std::string& name);
void reset_selection();
// True when a residue of the sequence has exactly this 5-character name.
bool check_if_as_in_seq(const std::string& name);
// x / (naa + 0.1) with naa + 0.1 in single precision; 0 when y = 0.
double normreals(double x, double y);
int nr_selected_atoms();
void show_selection();
// Both assigned atoms of peak p and the heavy atom of the second selected.
bool checkatomselection(int p);
int nr_selected_peaks();
// Appends name and mark (mode other than 1) or sets the coloured name (mode 1).
void buildoutput(const std::string& name, bool flag, int mode, std::string& line,
                 std::string& marks);
bool is_data_in();
}  // namespace labsel

namespace bestsampling {
struct sample {
  int types[6] = {0, 0, 0, 0, 0, 0};
  double score = 0.0;
  double count = 0.0;
};
struct ring {
  sample slot[10];
  int stores = 0;
};
void initsamples(ring& r);
void storebest(const int* types, double score, int count, ring& r);
// The six types of slot 1..10.
void getsamples(int slot, int* types, const ring& r);
// One line per written slot; slots never written are not printed.
void outputbestsamples(const ring& r);
}  // namespace bestsampling

namespace patternopt {
// Type numbers of the Morvek pattern: the first is 15, the type its stretch
// display has always been made for.
extern const int kMorvek[6];
// Residues in stretches of at least k+1 consecutive residues whose names are
// among the seven types. With html, prints the display of the sequence.
int stretchcount(int t1, int t2, int t3, int t4, int t5, int t6, int t7, bool html, int k);
void combopti(bool& stretches, bool& extend, bool& overlap, int& k);
}  // namespace patternopt

void fixedlabeling(Words& par, int& count, int len);
void optimizelabeling(Words& par, int& count, int len);
