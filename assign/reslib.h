// Residue types of the assignment problem with their spin-system classes
// (reslib_class) and the tables of equivalent atom names (atomlib_class).
#pragma once
#include <string>
#include <vector>

#include "model/array.h"

struct reslib {
  DArr<std::string> resName;  // residue-type names in library order, 5 characters
  DArr<int> equivId;          // spin-system class of each type
};

namespace reslib_class {

// One entry per slot of the library's name array, each printed with its id.
void init_reslib(reslib& r);
void get_equivid(const reslib& r, int i, int& id);
// The first three characters of the name of type i, the line left open.
void print_res(const reslib& r, int i);
// The spin-system class of a residue name, compared as a whole 5-character
// text (case-sensitive); 0 for any name outside the classes.
void make_equivid(const std::string& name, int& id);

}  // namespace reslib_class

namespace atomlib_class {

// True when the 5-character name equals an entry of the list.
bool g(const std::string& name, const std::vector<std::string>& list);
// Equivalence of two atom names by the group tables: one of them is a key
// whose list holds the other. swapped marks the second try with the names
// exchanged. A name is not equivalent to itself through the tables.
bool test_equivname(const std::string& a, const std::string& b, bool swapped = false);

}  // namespace atomlib_class
