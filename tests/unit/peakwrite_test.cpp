// The format word the peak-list writer rebuilds from a list's permutation and
// elements, checked against the parser for every valid word.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "files/peakwrite.h"
#include "files/pikfmt.h"
#include "mervol/sysos.h"

namespace {

struct Silence {
  std::ostringstream out;
  std::streambuf* old;
  Silence() : old(std::cout.rdbuf(out.rdbuf())) {}
  ~Silence() { std::cout.rdbuf(old); }
};

TEST(Pikword, Examples) {
  struct Case {
    int nd;
    int perm[4], elem[4];
    const char* word;
  };
  const Case cases[] = {
      {3, {1, 3, 2, 0}, {1, 1, 7, 0}, "hNH"},  {3, {2, 3, 1, 0}, {1, 1, 7, 0}, "HNh"},
      {2, {1, 2, 0, 0}, {1, 7, 0, 0}, "HN"},   {2, {2, 1, 0, 0}, {1, 7, 0, 0}, "NH"},
      {2, {1, 2, 0, 0}, {1, 1, 0, 0}, "hH"},   {2, {1, 2, 0, 0}, {6, 7, 0, 0}, "CN"},
      {4, {1, 3, 4, 2}, {1, 1, 6, 6}, "hCcH"}, {3, {1, 2, 3, 0}, {7, 1, 6, 0}, "nHK"},
      {3, {1, 2, 3, 0}, {1, 7, 1, 0}, "hNW"},  {4, {1, 2, 3, 4}, {1, 7, 1, 7}, "hNWs"},
      {2, {1, 2, 0, 0}, {1, 9, 0, 0}, "H?"},   {2, {1, 2, 0, 0}, {7, 1, 0, 0}, "nH"},
  };
  for (const Case& c : cases) EXPECT_EQ(pikword(c.nd, c.perm, c.elem), c.word) << c.word;
}

// Every word of 2 to 4 letters that the parser accepts is rebuilt into a word
// that it parses to the same permutation and elements.
TEST(Pikword, ReadsBackForEveryValidWord) {
  const std::string letters = "HhWwCcKkNnSs";
  int valid = 0;
  Silence s;
  for (int n = 2; n <= 4; ++n) {
    int total = 1;
    for (int k = 0; k < n; ++k) total *= int(letters.size());
    for (int code = 0; code < total; ++code) {
      std::string w;
      for (int k = 0, c = code; k < n; ++k, c /= int(letters.size())) w += letters[size_t(c) % letters.size()];
      int el[4] = {0, 0, 0, 0}, perm[4] = {0, 0, 0, 0};
      clrerr();
      if (pikfmt(w, 2, 4, el, perm) != n) continue;
      ++valid;
      std::string back = pikword(n, perm, el);
      int el2[4] = {0, 0, 0, 0}, perm2[4] = {0, 0, 0, 0};
      ASSERT_EQ(pikfmt(back, 2, 4, el2, perm2), n) << w << " -> " << back;
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(perm2[k], perm[k]) << w << " -> " << back;
        EXPECT_EQ(el2[k], el[k]) << w << " -> " << back;
      }
    }
  }
  clrerr();
  EXPECT_GT(valid, 1000);
}

}  // namespace
