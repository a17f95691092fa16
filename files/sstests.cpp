// Self-tests of the routines that turn secondary-structure letters into PDB
// records, run with every detailed PDB header; plain lines only.
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "files/pdbheader.h"
#include "files/textio.h"

namespace {

// A plain line: text followed by integers in fields of 11 columns.
void put(const std::string& text, const std::vector<int>& v = {}) {
  std::string l(1, ' ');
  l += text;
  // The blank before each field keeps numbers apart even when one fills all 11 columns, as
  // -2147483648 does; no 32-bit int is wider, so none turns into asterisks.
  for (int x : v) l += ' ', l += textio::fmti(x, 11);
  std::cout << l << "\n";
}

// Gives exactly n entries. A list that is too short is filled up with kNoPos, so a missing
// position shows as a mismatch in the comparison instead of a read past the end.
std::vector<int> head(const std::vector<int>& list, size_t n) {
  std::vector<int> h(n, kNoPos);
  for (size_t k = 0; k < n && k < list.size(); ++k) h[k] = list[k];
  return h;
}

std::vector<int> padded(std::vector<int> v, size_t n) {
  v.resize(n, kNoPos);
  return v;
}

// Marker row of n residues with the given turns (first, last) of length len.
std::string turn_row(int n, char len, const std::vector<std::pair<int, int>>& turns) {
  std::string r(size_t(n), ' ');
  for (auto [s, e] : turns) {
    // Turn positions count from 1 and string indices from 0. With len '3' the turn (4, 7) puts '>'
    // at 4, '3' at 5 and 6, and '<' at 7.
    r[size_t(s - 1)] = '>';
    r[size_t(e - 1)] = '<';
    for (int i = s + 1; i < e; ++i) r[size_t(i - 1)] = len;
  }
  return r;
}

}  // namespace

namespace code_tests {

void test_analyze_ss_data(AnalyzeFn routine) {
  const std::string name = "test_analyze_ss_data";
  const std::string summary = " HHHH HHHHHHHGGGG  EEEEEIIII HHEEEE H E ";
  std::vector<int> lists[5];
  routine(summary, 40, lists);
  // `list` selects one of the lists the routine filled, and `want` holds the first and last
  // position of each run in pairs, counted from 1: the H runs at 2-5, 7-13 and 30-31 give 2, 5, 7,
  // 13, 30, 31.
  struct Case {
    int list;
    std::vector<int> want;
    const char *what, *kind;
  } cases[] = {{0, {2, 5, 7, 13, 30, 31}, "alpha helix", "helix"},
               {1, {25, 28}, "pi helix", "helix"},
               {2, {14, 17}, "310 helix", "helix"},
               {3, {20, 24, 32, 35}, "sheet", "sheet"}};
  for (const Case& c : cases) {
    std::vector<int> got = head(lists[c.list], c.want.size());
    if (got == c.want) {
      put(name + ": " + c.what + " finding works");
      continue;
    }
    put(name + ": " + c.what + " finding does not work");
    put(name + ": incorrect " + c.kind + " positions: ", got);
    put(name + ": correct positions would be: ", c.want);
  }
}

void test_get_helix_chirality(ChiralityFn routine) {
  const std::string name = "test_get_helix_chirality";
  std::string chir = std::string(10, '-') + std::string(20, '+') + std::string(10, '-') + std::string(10, '+');
  std::vector<int> list = padded({2, 8, 15, 22, 27, 30, 35, 40, 42, 44}, 50);
  // The value for a range stands at both its first and its last index. Ranges 2-8 and 35-40 lie in
  // '-' stretches and expect 6; 15-22, 27-30 and 42-44 lie in '+' stretches and expect 1. Ranges
  // 27-30 and 35-40 end on the last character of their stretch, which checks that the end is
  // counted in.
  std::vector<int> want = padded({6, 6, 1, 1, 1, 1, 6, 6, 1, 1}, 50);
  std::vector<int> got;
  routine(chir, list, 50, got);
  put("********");
  if (got == want) {
    put(name + ": chirality determination works");
    return;
  }
  put(name + ": chirality determination ERROR");
  put(name + " -> ideal: ", want);
  put(name + " -> real:  ", got);
}

void test_get_turn_info(TurnFn routine) {
  const std::string name = "test_get_turn_info";
  std::string rows[3] = {turn_row(50, '3', {{4, 7}, {15, 18}, {26, 29}, {44, 47}}),
                         turn_row(50, '4', {{9, 13}, {15, 19}, {32, 36}}), turn_row(50, '5', {{37, 42}})};
  std::string summary(50, ' ');
  for (auto [s, e, c] : std::vector<std::tuple<int, int, char>>{
           {5, 6, 't'}, {10, 12, 't'}, {16, 18, 't'}, {38, 41, 't'}, {45, 46, 't'}, {7, 9, 'H'}, {47, 50, 'H'}})
    for (int i = s; i <= e; ++i) summary[size_t(i - 1)] = c;
  std::vector<int> turns = padded({5, 6, 10, 12, 16, 18, 38, 41, 45, 46}, 50);
  // A range grows to the '>' and '<' of the turn around it, but not onto an H. So 5-6 becomes 4-6
  // because 7 is H, 10-12 becomes 10-13 because 9 is H, and 16-18 becomes 15-19. The turns 26-29
  // and 32-36 surround no listed range and add nothing.
  std::vector<int> want = padded({4, 6, 10, 13, 15, 19, 37, 42, 44, 46}, 50);
  routine(rows, 50, turns, summary);
  put("********");
  if (turns == want) {
    put(name + ": turn determination works");
    return;
  }
  put(name + ": turn determination ERROR");
  put(name + ": -> ideal: ", want);
  put(name + ": -> real:  ", turns);
}

// Finds the last position, counted from 1, where `value` follows a different value; in a padded
// list that is where the padding starts. For {2, 5, v, v} and value v it is 3. Without such a
// change the result is 1.
int last_index(const std::vector<int>& list, int n, int value) {
  int r = 1;
  for (int i = 2; i <= n && i <= int(list.size()); ++i)
    if (list[size_t(i - 1)] == value && list[size_t(i - 2)] != value) r = i;
  put("--------------", {r});
  return r;
}

}  // namespace code_tests
