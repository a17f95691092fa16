// Residue types with their spin-system classes, and the equivalence of atom
// names through the tables of group names.
#include "assign/reslib.h"

#include <iostream>
#include <utility>

#include "assign/freeline.h"
#include "files/textio.h"
#include "model/telvadata.h"

namespace reslib_class {

using textio::fmta;

// Both arrays get one entry per library name and are indexed from 1. The name is brought to 5
// characters before it is classified, so make_equivid works on the stored text and its length test
// cannot reject an entry here.
void init_reslib(reslib& r) {
  const int n = telvadata.aanam.extent();
  r.resName.alloc(n);
  r.equivId.alloc(n);
  for (int i = 1; i <= n; ++i) {
    r.resName(i) = fmta(telvadata.aanam(i), 5);
    make_equivid(r.resName(i), r.equivId(i));
    freeline::Line().s(r.resName(i)).i(r.equivId(i)).put();
  }
}

void get_equivid(const reslib& r, int i, int& id) { id = r.equivId(i); }

void print_res(const reslib& r, int i) { std::cout << fmta(r.resName(i), 3); }

// The first table name equal to the padded text decides. "CYS" and "CYSS" are separate entries
// because the whole text counts; both give 7, a class shared by several residue types.
void make_equivid(const std::string& name, int& id) {
  static const std::pair<const char*, int> kClasses[] = {
      {"GLY", 1}, {"ALA", 2}, {"VAL", 3}, {"ILE", 4}, {"LEU", 5},  {"THR", 6},  {"SER", 7},
      {"CYS", 7}, {"ASP", 7}, {"ASN", 7}, {"PHE", 7}, {"TYR", 7},  {"HIS", 7},  {"TRP", 7},
      {"CYSS", 7}, {"GLN", 8}, {"GLU", 8}, {"MET", 8}, {"PRO", 9}, {"ARG", 10}, {"LYS", 11}};
  // A name longer than 5 characters is no 5-character text of the table.
  id = 0;
  // Must precede the fmta call, which would cut "GLY  X" to "GLY  " and give it class 1. The id is
  // already 0 at this point, so this return leaves it defined.
  if (name.size() > 5) return;
  const std::string n5 = fmta(name, 5);
  for (const auto& [nm, k] : kClasses)
    if (n5 == fmta(nm, 5)) {
      id = k;
      return;
    }
}

}  // namespace reslib_class

namespace atomlib_class {

namespace {

// The relation is stored one way, from key to members; test_equivname makes it symmetric by trying
// both orders.
struct Group {
  const char* key;
  std::vector<std::string> members;
};

// Keys in the order they are tried.
const std::vector<Group>& groups() {
  static const std::vector<Group> kGroups = {
      {"H",
       {"H", "HA", "HA2", "HA3", "QA", "HB1", "HB2", "HB3", "HB", "QB", "HG1", "HG2", "HG3",
        "HG", "QG1", "QG2", "QG", "QQG", "HG12", "HG13", "HD1", "HD2", "HD3", "QD1", "HG12",
        "HG13", "QD2", "QD", "QQD", "HE22", "HE21", "HE1", "HE2", "HD1", "HD2", "HZ", "QR"}},
      {"QA", {"HA", "HA2", "HA3"}},
      {"HA", {"HA2", "HA3", "QA"}},
      {"QG", {"HG1", "HG2", "HG3"}},
      {"QQG", {"QG1", "QG2"}},
      {"HG",
       {"HG1", "HG2", "HG3", "QQG", "QG1", "QG2", "QG", "HG11", "HG12", "HG13", "HG21", "HG22",
        "HG23"}},
      {"QQD", {"QD1", "QD2"}},
      {"HD",
       {"HD1", "HD2", "HD3", "QD1", "QD2", "QD", "QQD", "HD11", "HD12", "HD13", "HD21", "HD22",
        "HD23"}},
      {"HE", {"HE22", "HE21", "QE2"}},
      {"QE2", {"HE22", "HE21"}},
      {"QR", {"HE1", "HE2", "HD1", "HD2", "HZ"}},
      {"CG", {"HD1", "HD2"}},
      {"CZ", {"HE1", "HE2"}},
  };
  return kGroups;
}

// The name as a 5-character text; a longer name matches nothing.
bool as5(const std::string& name, std::string& out) {
  if (name.size() > 5) return false;
  out = textio::fmta(name, 5);
  return true;
}

}  // namespace

// Both sides are padded to 5 characters before comparing, so trailing blanks do not matter: "HA"
// equals "HA   ".
bool g(const std::string& name, const std::vector<std::string>& list) {
  std::string n5;
  if (!as5(name, n5)) return false;
  for (const std::string& m : list)
    if (textio::fmta(m, 5) == n5) return true;
  return false;
}

// For "HA" and "H", the HA group lacks "H", so the exchanged call searches the H group, finds "HA"
// and returns true. "HA2" and "HA3" give false: neither is a key, and sharing a group is not
// enough.
bool test_equivname(const std::string& a, const std::string& b, bool swapped) {
  std::string a5;
  bool result = false;
  if (as5(a, a5)) {
    for (const Group& grp : groups())
      if (textio::fmta(grp.key, 5) == a5) {
        result = g(b, grp.members);
        // Each key occurs once in the table, so no later group could match.
        break;
      }
  }
  // Stops the recursion after one exchange; a caller passing swapped = true gets only the a-as-key
  // test.
  if (result || swapped) return result;
  return test_equivname(b, a, true);
}

}  // namespace atomlib_class
