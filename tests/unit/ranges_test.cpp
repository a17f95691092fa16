// Residue ranges: reading range lists over residue numbers with gaps and
// repeated chains, and writing compact range texts.
#include <gtest/gtest.h>

#include <vector>

#include "model/ranges.h"
#include "model/telvadata.h"

namespace {

// Residue numbers of the molecule under test (telvadata's nr and ir only).
void numbers(const std::vector<int>& nums) {
  Telvadata& t = telvadata;
  t.nr = int(nums.size());
  t.ir.alloc(t.nr);
  // The array ir counts from 1 and the vector from 0, hence the shift by one.
  for (int r = 1; r <= t.nr; ++r) t.ir(r) = nums[r - 1];
}

// Residue numbers flagged by mrange, or {-1} after an error.
std::vector<int> flagged(const std::string& text, int low, int high) {
  DArr<bool> flags;
  // Starts as true, so a call that never clears err shows up as {-1} instead of passing for a good
  // result.
  bool err = true;
  mrange(text, low, high, flags, err);
  if (err) return {-1};
  std::vector<int> out;
  for (int r = 1; r <= telvadata.nr; ++r)
    if (flags(r)) out.push_back(r);
  // The values are positions in the molecule, not residue numbers; the two agree only when the
  // numbering runs 1, 2, 3 without gaps.
  return out;
}

std::vector<int> span(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

TEST(Ranges, ItemsOnOneChain) {
  numbers(span(1, 20));
  const std::vector<int> bad = {-1};
  struct Case { const char* text; std::vector<int> want; };
  const Case cases[] = {
      {"5", {5}},          {"5..8", span(5, 8)},   {"5-8", span(5, 8)},  {"..8", span(1, 8)},
      {"12..", span(12, 20)}, {"12-", span(12, 20)}, {"*", span(1, 20)}, {"3,7..9,15", {3, 7, 8, 9, 15}},
      {"8..5", bad},       {"5-", bad},            {"..", bad},          {"0", bad},
      {"21", bad},         {"19..21", bad},        {"-5", bad},          {"-5-3", bad},
      {"x", bad},          {"1,,3", bad},          {"5..x", bad},        {"1,2,99", bad},
  };
  for (const Case& c : cases) EXPECT_EQ(flagged(c.text, 1, 20), c.want) << c.text;
}

TEST(Ranges, NegativeNumbersEmptyItemsAndRepeatedChains) {
  numbers({-5, -4, 0, 1, 2, 1, 2});
  // Positions 1 to 3 hold the numbers -5, -4 and 0; a leading minus is read as a sign, not as a
  // range mark.
  EXPECT_EQ(flagged("-5..0", -5, 2), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(flagged("-5", -5, 2), (std::vector<int>{1}));
  EXPECT_EQ(flagged("1,,2", -5, 2), (std::vector<int>{3, 4, 5}));  // empty item reads as 0
  EXPECT_EQ(flagged("1..2", -5, 2), (std::vector<int>{4, 5}));     // first chain only
}

TEST(Ranges, GapsAndEmptyMolecule) {
  std::vector<int> nums = span(1, 40), tail = span(60, 100);
  nums.insert(nums.end(), tail.begin(), tail.end());
  numbers(nums);
  // 40 residues before the gap and 41 after it (60 to 100) make 81; numbers inside the gap are
  // passed over without an error.
  EXPECT_EQ(flagged("1..100", 1, 100).size(), 81u);
  EXPECT_EQ(flagged("41..59", 1, 100), std::vector<int>{});
  numbers({});
  EXPECT_EQ(flagged("*", 0, 0), std::vector<int>{});
  // With no residues the limits are crossed, low above high, so even a plain number is out of
  // range.
  EXPECT_EQ(flagged("1", 1 << 30, -(1 << 30)), std::vector<int>{-1});
}

TEST(Ranges, CompactText) {
  auto text = [](const std::vector<int>& on, const std::vector<int>& nums) {
    DArr<bool> f;
    DArr<int> n;
    f.alloc(int(nums.size())), n.alloc(int(nums.size()));
    for (int i = 1; i <= int(nums.size()); ++i) n(i) = nums[i - 1];
    // Only the listed positions are set; the others rely on alloc leaving them false.
    for (int i : on) f(i) = true;
    return ranges(f, n, int(nums.size()));
  };
  std::vector<int> on = span(1, 7);
  on.push_back(12);
  for (int i = 15; i <= 18; ++i) on.push_back(i);
  EXPECT_EQ(text(on, span(1, 20)), "1..7, 12, 15..18");
  EXPECT_EQ(text({4}, span(1, 5)), "4");
  // Runs are joined by position, not by number: positions 3, 4, 5 hold 3, 4, 10 and still give one
  // range.
  EXPECT_EQ(text({3, 4, 5}, {1, 2, 3, 4, 10}), "3..10");
  EXPECT_EQ(text({}, span(1, 5)), "");
  // 123456 needs six characters and turns into five asterisks, while -1234 just fits in five.
  EXPECT_EQ(text({1, 2}, {123456, -1234}), "*****..-1234");
}

TEST(Ranges, SingleItemsAndIntegers) {
  struct Case { const char* text; int lo, hi; bool err; };
  const Case cases[] = {{"*", 1, 50, false}, {"3..", 3, 50, false}, {"..7", 1, 7, false},
                        {"4-9", 4, 9, false}, {"9..4", 0, 0, true}, {"60", 0, 0, true}};
  for (const Case& c : cases) {
    // Both go in as the allowed limits and come back as the range read, so "3.." keeps hi at 50;
    // they must be set anew for each case.
    int lo = 1, hi = 50;
    bool err = false;
    rangem(c.text, lo, hi, err);
    EXPECT_EQ(err, c.err) << c.text;
    if (!c.err) {
      EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(c.lo, c.hi)) << c.text;
    }
  }
  bool err = true;
  EXPECT_EQ(intval("  -42", err), -42);
  EXPECT_FALSE(err);
  EXPECT_EQ(intval("", err), 0);
  EXPECT_FALSE(err);
  intval("4a", err);
  EXPECT_TRUE(err);
  intval("99999999999", err);
  EXPECT_TRUE(err);
}

}  // namespace
