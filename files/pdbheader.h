// The PDB header with its deposition details (remarks, SEQRES, HELIX and
// TURN records, SSBOND, crystallographic placeholders), the trailer with
// the disulfide CONECT records, and the secondary-structure record writers.
#pragma once
#include <ostream>
#include <string>
#include <vector>

// Marker of the free rest of a position list.
constexpr int kNoPos = -1000;

// Per-residue secondary structure: chirality marks ("+", "-"), summary
// letters ("H" alpha, "I" pi, "G" 3-10 helix, "E" strand, "t" turn) and
// the 3-, 4- and 5-turn marker rows (">" first, "<" last, "X" both, the turn
// length inside); one character per residue.
struct SsData {
  std::string chir, summary, rows[3];
};
// Source of the secondary structure of the selected structures, a hydrogen
// bond being counted when present in at least `minstr` of them; registered
// by the structure analysis. Without one the letters and rows are blank.
using SsSource = void (*)(int minstr, int nres, SsData& ss);
void regss(SsSource source);

// Replaces the first entry of list that equals marker by value.
void push(std::vector<int>& list, int marker, int value);

// Position lists of the five classes H, I, G, E, t (index 0..4), each of n
// entries: start and end residue of every run of two or more equal letters.
void analyze_ss_data(const std::string& summary, int n, std::vector<int> lists[5]);
// Extends the turns over blank or "t" neighbours carrying turn markers and
// keeps those of three or more residues.
void get_turn_info(const std::string rows[3], int n, std::vector<int>& turns, const std::string& summary);
// PDB helix classes of the alpha-helix list entries: 1 for "+", 6 for "-".
// Prints the plain line "get_helix_chirality: check suspended".
void get_helix_chirality(const std::string& chir, const std::vector<int>& alpha, int n,
                         std::vector<int>& classes);
// HELIX records of the H, I and G lists in order of their first residue.
void write_pdb_helix(const std::vector<std::string>& names, const std::vector<int>& numbers, int n,
                     const std::string& chains, const std::vector<int> lists[5],
                     const std::vector<int>& alpha, std::ostream& out);
// TURN records of the turn list.
void write_pdb_turns(const std::vector<int>& turns, int n, std::ostream& out,
                     const std::vector<std::string>& names, const std::vector<int>& numbers,
                     const std::string& chains);
// Secondary structure of the molecule as HELIX and TURN records.
void use_ss_data(int minstr, int n, const std::vector<std::string>& names, const std::vector<int>& numbers,
                 const std::string& chains, std::ostream& out);

// Single records of the header and trailer. A number wider than the columns
// the PDB format gives it leaves its record out (for SEQRES all records of
// the chain), with a warning that names the number.
void write_seqres(std::ostream& out, char chain, const std::vector<std::string>& names);
void write_ssbond(std::ostream& out, int serial, int res1, int res2, char chain1 = 'A', char chain2 = 'A');
void write_conect(std::ostream& out, int serial1, int serial2);

// Disulfide pairs: the links the sequence declares between two sulfur
// atoms, then sulfur atoms with exactly one bond whose mean distance over
// the selected structures (the current one when none is selected) is below
// 2.5, each atom with its nearest later partner.
std::vector<std::pair<int, int>> disulfides();
// The links the sequence declares between two sulfur atoms.
std::vector<std::pair<int, int>> declared_disulfides();

// The self-tests of the secondary-structure routines; plain lines only.
// Each runs the routine given (the system's own by default) on its fixed
// example and prints whether the result is the expected one.
namespace code_tests {
using AnalyzeFn = void (*)(const std::string&, int, std::vector<int>[5]);
using ChiralityFn = void (*)(const std::string&, const std::vector<int>&, int, std::vector<int>&);
using TurnFn = void (*)(const std::string[3], int, std::vector<int>&, const std::string&);
void test_analyze_ss_data(AnalyzeFn routine = analyze_ss_data);
void test_get_helix_chirality(ChiralityFn routine = get_helix_chirality);
void test_get_turn_info(TurnFn routine = get_turn_info);
// Start of the last run of value in list(1..n) that does not begin at 1;
// 1 when there is none. Prints a plain line with the result.
int last_index(const std::vector<int>& list, int n, int value);
}  // namespace code_tests
