// Header lines of the per-structure mark columns: each structure number ends
// over its mark, and the line grows with the number of structures.
#include <gtest/gtest.h>

#include <string>

#include "analysis/hbonds.h"

namespace {

const std::string kLead = "Hydrogen bonds:                   #";

// Column (1-based) in which the number k ends.
size_t ends_at(const std::string& h, int k) {
  std::string t(1, ' ');
  t += std::to_string(k);
  size_t p = h.find(t + " ");
  if (p == std::string::npos && h.size() >= t.size() && h.compare(h.size() - t.size(), t.size(), t) == 0)
    p = h.size() - t.size();
  return p == std::string::npos ? 0 : p + t.size();
}

TEST(MarkHeader, NumbersEndOverTheirMarks) {
  EXPECT_EQ(markheader(kLead, 1, 0), kLead + " 1");
  EXPECT_EQ(markheader(kLead, 4, 0), kLead + " 1");
  EXPECT_EQ(markheader(kLead, 5, 0), kLead + " 1   5");
  EXPECT_EQ(markheader(kLead, 12, 0), kLead + " 1   5   10");
  EXPECT_EQ(markheader(std::string(14, ' ') + "#", 10, 1), std::string(14, ' ') + "#  1   5   10");
}

TEST(MarkHeader, GrowsBeyondTwoHundredCharacters) {
  // 200 structures: 35 + 2 + 4 + 39 numbers of 5 characters.
  const std::string h = markheader(kLead, 200, 0);
  EXPECT_EQ(h.size(), 236u);
  for (int k : {1, 5, 10, 165, 185, 200}) EXPECT_EQ(ends_at(h, k), size_t(36 + k)) << k;
  const std::string r = markheader(std::string(14, ' ') + "#", 200, 1);
  for (int k : {1, 5, 10, 185, 200}) EXPECT_EQ(ends_at(r, k), size_t(17 + k)) << k;
}

}  // namespace
