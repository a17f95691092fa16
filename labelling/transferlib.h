// Transfer-pattern libraries: the list automaton of one pattern (the chain
// of atom types magnetisation travels along, with the observed dimensions)
// and the parser of a library file into one automaton per pattern line.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "mervol/words.h"

namespace listautomatclass {

constexpr int kCapacity = 50;  // nodes per pattern
constexpr int kDims = 20;      // dimension entries per node
using dims = std::array<int, kDims>;  // dims[0] is entry 1

struct automat {
  int capacity = kCapacity;
  int ndims = kDims;
  std::array<int, kCapacity + 1> types{};   // nodes 1..50
  std::array<dims, kCapacity + 1> vectors{};
  int state = 1;
  int depth = 0;
  int wildcard = kCapacity + 1;
};

void initautomat(automat& a);
void automataddnode(automat& a, int type);
void peakmuster(automat& a, int type, const dims& d);
void setstate(int s, automat& a);
int getstate(const automat& a);
int getpatterndepth(const automat& a);
// One matching step with an atom of the given type: found(1) is 0 on a
// mismatch, -1 for a passing atom, else the dimension it is observed in.
void updatestate(dims& found, int type, automat& a);
// Nodes 1 to 10, one line each: type and dimension entries.
void printmatrix(const automat& a);

}  // namespace listautomatclass

namespace parserclass {

struct parser {
  std::string file;
  std::vector<listautomatclass::automat> slots;  // slot 0: the default automaton
  std::vector<std::string> names;                // spectrum names, slot k at k-1
  std::vector<int> lines;                        // file line of slot k at k-1
  int count = 0;
};

void initparser(const std::string& file, const listautomatclass::automat& def, parser& p);
// Reads the library; false (with an error naming file and line) when the
// file cannot be opened or a pattern is malformed.
bool parsefile(parser& p);
listautomatclass::automat getautomat(int slot, const parser& p);
// Number of stored patterns.
int npatterns(const parser& p);

}  // namespace parserclass

void testparser(Words& par, int& count, int len);
