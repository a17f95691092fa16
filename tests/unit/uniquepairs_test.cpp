// Pair list, code matrices, the allowed-duplicates test, fingerprints,
// sample patterns, stored labellings and the labelling file.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include "labelling/uniquepairs.h"
#include "labfixture.h"
#include "mervol/sysos.h"

using namespace uniquepairs;

namespace {
// Types count from 1, hence the -1, and must lie within 1 to 21. Types 5 and 6 both print as C.
std::string pairtext(const selection& p) {
  static const std::string letters = "ARNDCCQEGHILKMFPSTWYV";
  std::string t;
  for (int i = 1; i <= p.count; ++i) {
    if (!t.empty()) t += ',';
    t += letters[p.front[i] - 1];
    t += letters[p.end[i] - 1];
  }
  return t;
}
std::string slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

// A pair stays in the list while it occurs at most multipair times with the same marker. Expected
// pairs are ordered by front type, then end type, not by place in the sequence: ARGARNAR gives RN
// before RG because N is type 3 and G type 9.
TEST(PairList, Cases) {
  struct Case { const char* seq; int multipair; bool ban; int mark; const char* pairs; };
  const Case cases[] = {
      {"ARND", 1, false, 0, "AR,RN,ND"},
      {"ARAR", 1, false, 0, "RA"},            // AR occurs twice
      {"ARAR", 2, false, 0, "AR,RA"},
      {"AGPG", 1, false, 0, "AG,PG"},         // GP ends in proline: no N of type 11
      {"ADAEA", 1, true, 0, ""},              // every pair holds ASP or GLU
      {"ADAEAG", 1, false, 0, "AD,AE,AG,DA,EA"},
      {"ARAR", 1, false, 3, "AR,RA"},         // second AR has another marker
      {"ARGARNAR", 1, false, 4, "RN,RG,NA,GA"},  // third AR repeats marker 0
      {"ARGARN", 1, false, 4, "AR,RN,RG,GA"},
  };
  for (const auto& c : cases) {
    labmolecule(c.seq);
    if (c.mark) lab_labeldata.imarker[telvadata.ifira(c.mark)] = 1;
    selection p;
    occmat u(21);
    // The string goes both ways: a nonempty one asks for the ban, and annotatepairs replaces it
    // with a residue name.
    std::string ban = c.ban ? "x" : "";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(annotatepairs(p, u, ban, c.multipair, false));
    // The capture works below cout, so text still in cout's buffer would be missing from out.
    std::cout.flush();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pairtext(p), c.pairs) << c.seq;
    if (c.ban) {
      EXPECT_EQ(ban, "PRO");
      EXPECT_EQ(out, " PRO            16\n");
      EXPECT_EQ(u(1, 4), 1);  // banned pairs are still counted
    }
  }
  labmolecule("ARAR");
  selection p;
  occmat u(50);
  std::string ban;
  annotatepairs(p, u, ban, 1, false);
  EXPECT_EQ(u(1, 2), 2);
  EXPECT_EQ(u(2, 1), 1);
  // At a limit of 1 only RA is left in the list, and its front type 2 and end type 1 are therefore
  // the maxima.
  EXPECT_EQ(p.maxfront, 2);
  EXPECT_EQ(p.maxend, 1);
  // Excluded residues do not count.
  lab_labeldata.ainclude[telvadata.ifira(4)] = 0;
  // Without residue 4 the second AR is gone, so AR is within the limit and listed again. The count
  // of 1 also shows that u is refilled, not added to.
  annotatepairs(p, u, ban, 1, false);
  EXPECT_EQ(u(1, 2), 1);
  EXPECT_EQ(pairtext(p), "AR,RA");
}

TEST(PairList, EveryPairOfTheTypesIsKept) {
  // Every type pair of 19 letters (no proline) occurs: 361 pairs, past the
  // 300 slots a selection once had; the list holds all, in type order.
  const std::string letters = "ARNDCQEGHILKMFSTWYV";
  std::string seq;
  // Each two-letter block supplies one pair, and the joins between blocks add repeats. The 722
  // letters make 721 pairs in all, so the limit of 1000 below drops none.
  for (char a : letters)
    for (char b : letters) seq += std::string(1, a) + b;
  labmolecule(seq);
  for (int ext : {21, 50}) {
    selection p;
    occmat u(ext);
    std::string ban;
    clrerr();
    testing::internal::CaptureStdout();
    bool ok = annotatepairs(p, u, ban, 1000, false);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(haverr());
    ASSERT_EQ(p.count, 19 * 19);
    // Sorting the type numbers gives the expected order without relying on the order of the
    // letters.
    std::vector<int> types;
    for (char a : letters) types.push_back(labtype(a));
    std::sort(types.begin(), types.end());
    int i = 0;
    for (int f : types)
      for (int e : types) {
        ++i;
        EXPECT_EQ(p.front[i], f) << i;
        EXPECT_EQ(p.end[i], e) << i;
      }
  }
  EXPECT_GE(kSelMax, 22 * 22);  // every pair of the code matrix fits
}

TEST(Codes, CrossCombinationsAndPlacement) {
  labmolecule("ARNDAD");  // pairs AR, RN, ND, DA, AD
  occmat u(21);
  selection p;
  std::string ban;
  testing::internal::CaptureStdout();
  annotatepairs(p, u, ban, 1, false);
  testing::internal::GetCapturedStdout();
  schedule s;
  initschedule(s);
  // Codes are bit masks in which sample k has bit k-1, so 5 = 1 + 4 means samples 1 and 3.
  addtoschedule(s, 1, 2, 5);  // AR in samples 1 and 3
  addtoschedule(s, 3, 4, 1);  // ND in sample 1
  EXPECT_EQ(s.sample[1].count, 2);
  EXPECT_EQ(s.sample[3].count, 1);
  EXPECT_EQ(s.maxcode, 5);
  // A combination gets the samples in which its front type and its end type are both labelled. A
  // is a front in samples 1 and 3, but D is an end in sample 1 only, so AD gets 1.
  fillschednrs(s, u);
  EXPECT_EQ(s.code(1, 2), 5);
  EXPECT_EQ(s.code(1, 4), 1);  // cross combination AD occurs
  EXPECT_EQ(s.code(3, 4), 1);
  EXPECT_EQ(s.code(3, 2), 0);  // NR does not occur
  EXPECT_EQ(countschednrs(s), 3);  // 0, 1, 5
  int peaks, comb;
  // Fronts A and N with ends R and D make four combinations; NR does not occur, which leaves AR,
  // AD and ND, each present once.
  expandselection(s.sample[1], u, peaks, &comb);
  EXPECT_EQ(peaks, 3);
  EXPECT_EQ(comb, 3);
  // Storing codes every coded combination, ordered by front then end type.
  export_pairs(s, u, 3);
  ASSERT_EQ(lab_labeldata.ilabelsize[3], 3);
  EXPECT_EQ(lab_labeldata.ias_end(2, 3), 4);
  EXPECT_EQ(lab_labeldata.ischedulenr(2, 3), 1);
  schedule back;
  import_pairs(3, back);
  // Sample 1 comes back with three pairs, not the two that were added, because the stored cross
  // combination AD is now a pair of its own.
  EXPECT_EQ(back.sample[1].count, 3);
  EXPECT_EQ(back.sample[3].count, 1);
  schedule empty;
  initschedule(empty);
  // Exporting a schedule without pairs leaves the stored labelling as it was.
  export_pairs(empty, u, 3);
  EXPECT_EQ(lab_labeldata.ilabelsize[3], 3);
  // AR leaves both of its samples, and ND moves up to slot 1 so that the list has no gap.
  deletefromschedule(s, 1, 2, 5);
  EXPECT_EQ(s.sample[1].count, 1);
  EXPECT_EQ(s.sample[1].front[1], 3);
  EXPECT_EQ(s.sample[3].count, 0);
}

TEST(Codes, CheckScheduleClashCounts) {
  labmolecule("ARNDAD");
  occmat u(21);
  u(1, 2) = u(3, 4) = u(5, 6) = u(7, 8) = 1;
  schedule s;
  initschedule(s);
  s.code(1, 2) = s.code(3, 4) = s.code(5, 6) = 3;
  s.code(7, 8) = 9;
  s.code(9, 9) = 12;  // does not occur: ignored
  dupesmat allowed;
  // Three occurring cells share code 3. With 1 allowed, the second cell clashes with one earlier
  // cell and the third with two, making 3; with 2 allowed, only the third exceeds the limit, and
  // its two clashes count.
  struct Case { int allow; int clashes; } cases[] = {{1, 3}, {2, 2}, {3, 0}};
  for (const auto& c : cases) {
    allowed.fill(c.allow);
    // No count can be -1, so a call that left the value unset would show.
    int clashes = -1;
    clashlists lists;
    checkschedule(s, clashes, allowed, u, &lists);
    EXPECT_EQ(clashes, c.clashes) << c.allow;
    EXPECT_EQ(s.maxcode, 9);
    if (c.allow == 1) {
      // Later cell at the earlier cell's position, earlier cell mirrored.
      EXPECT_EQ(lists.front[1], 5);
      EXPECT_EQ(lists.front[2], 5);
      EXPECT_EQ(lists.front[kClashList], 1);
      EXPECT_EQ(lists.front[kClashList - 1], 3);
    }
  }
}

TEST(Codes, ClashListsKeepEveryCellApart) {
  // 441 coded cells with one code: earlier cells beyond 200 keep their slots.
  occmat u(21);
  u.fill(1);
  schedule s;
  initschedule(s);
  s.code.fill(1);
  dupesmat allowed;
  // A limit of 1000 exceeds the 441 cells, so only the last cell, with its limit of 1, clashes,
  // once with each of the 440 before it.
  allowed.fill(1000);
  allowed(21, 21) = 1;
  clashlists lists;
  int clashes = 0;
  checkschedule(s, clashes, allowed, u, &lists);
  EXPECT_EQ(clashes, 440);
  // Slot j holds the last cell and its mirror slot holds earlier cell j, for example front 2 for j
  // = 22. The two halves stay apart only while kClashList is at least 880.
  for (int j = 1; j <= 440; ++j) {
    ASSERT_EQ(lists.front[j], 21);
    ASSERT_EQ(lists.code[kClashList + 1 - j], 1);
    ASSERT_EQ(lists.front[kClashList + 1 - j], (j - 1) / 21 + 1);
  }
}

TEST(Codes, FingerprintWrapsAround) {
  auto reference = [](const schedule& s) {
    int64_t a = 1, b = 1;
    for (int k = 1; k <= s.nsample; ++k) {
      int64_t f = 0, e = 0;
      for (int i = 1; i <= s.sample[k].count; ++i) {
        f += 97LL * s.sample[k].front[i];
        e += 97LL * s.sample[k].end[i];
      }
      // Keeps the low 32 bits, read as signed. The arithmetic before it runs in 64 bits, so the
      // reference itself does not overflow.
      auto w = [](int64_t x) { return (int64_t)(int32_t)(uint32_t)(uint64_t)x; };
      f = w(f);
      e = w(e);
      a = w(a + a * f) % 904999;
      b = w(b + b * e) % 904999;
    }
    return (int32_t)(uint32_t)(uint64_t)(a - b);
  };
  schedule s;
  initschedule(s);
  EXPECT_EQ(fingerprintschedule(s), 0);
  s.sample[1].count = 2;
  s.sample[1].front[1] = 1;
  s.sample[1].front[2] = 3;
  s.sample[1].end[1] = 2;
  s.sample[1].end[2] = 4;
  // Fronts: 1 + 97 * (1 + 3) = 389. Ends: 1 + 97 * (2 + 4) = 583.
  EXPECT_EQ(fingerprintschedule(s), 389 - 583);
  for (int k = 2; k <= 20; ++k) {
    s.sample[k].count = 3;
    for (int i = 1; i <= 3; ++i) {
      // Already at k = 2 the front sum is 97 * 42000006 = 4074000582, beyond a signed 32-bit
      // value, so the wrap is exercised.
      s.sample[k].front[i] = 7000000 * k + i;
      s.sample[k].end[i] = 21 - i;
    }
  }
  EXPECT_EQ(fingerprintschedule(s), reference(s));
  s.nsample = 0;
  EXPECT_EQ(fingerprintschedule(s), 0);
}

TEST(Codes, PatternsAndHamming) {
  // Bits 0 to 9 are spelled lowest first and padded with blanks to 50 characters; 1024 has only
  // bit 10 set and so shows no X.
  EXPECT_EQ(binarytotext(1023), std::string(10, 'X') + std::string(40, ' '));
  EXPECT_EQ(binarytotext(1024), std::string(10, '_') + std::string(40, ' '));
  EXPECT_EQ(binarytotext(5).substr(0, 4), "X_X_");
  EXPECT_EQ(texttobinary("X_X_______________XX", 'X'), 5 + (1 << 18) + (1 << 19));
  // Twenty bits are compared, so a difference in bit 20 alone counts as 0.
  struct Case { int a, b, d; } cases[] = {{0, 1048575, 20}, {0, 1 << 20, 0}, {5, 6, 2}, {7, 7, 0}};
  for (const auto& c : cases) EXPECT_EQ(hamm_dist(c.a, c.b), c.d);
}

TEST(LabelFile, ExactLayoutAndLimits) {
  auto& d = lab_labeldata;
  // The labellings are shared with the other tests, which may have left entries in them.
  for (int k = 1; k <= 10; ++k) d.ilabelsize[k] = 0;
  d.ilabelsize[1] = 2;
  d.ias_front(1, 1) = 1, d.ias_end(1, 1) = 2, d.ischedulenr(1, 1) = 5;
  d.ias_front(2, 1) = 21, d.ias_end(2, 1) = 9, d.ischedulenr(2, 1) = 65535;
  clrerr();
  // Number 0 writes all ten labellings, another number just that one. Each ends with a row of
  // zeros, which is all an empty one writes. Blanks after the file name are dropped.
  ASSERT_TRUE(write_labeling_to_disk("lab_all.txt  ", 0));
  std::string sep = "    0    0    0\n";
  std::string want = "    1    2    5\n   21    965535\n" + sep;
  for (int k = 2; k <= 10; ++k) want += sep;
  EXPECT_EQ(slurp("lab_all.txt"), want);
  ASSERT_TRUE(write_labeling_to_disk("lab_one.txt", 1));
  EXPECT_EQ(slurp("lab_one.txt"), "    1    2    5\n   21    965535\n" + sep);
  ASSERT_TRUE(write_labeling_to_disk("lab_one.txt", 4));
  EXPECT_EQ(slurp("lab_one.txt"), sep);

  // Codes of samples 17 to 20 are written whole after a blank; the lines
  // whose values fit keep their columns.
  d.ischedulenr(2, 1) = 1 << 17;
  ASSERT_TRUE(write_labeling_to_disk("lab_one.txt", 1));
  EXPECT_EQ(slurp("lab_one.txt"), "    1    2    5\n   21    9 131072\n" + sep);
  d.ischedulenr(2, 1) = 1048575;
  ASSERT_TRUE(write_labeling_to_disk("lab_one.txt", 1));
  EXPECT_EQ(slurp("lab_one.txt"), "    1    2    5\n   21    9 1048575\n" + sep);
  // A file that cannot be written is reported.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_labeling_to_disk("no_such_dir/lab.txt", 0));
  std::cout.flush();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(haverr());
  EXPECT_NE(out.find("no_such_dir/lab.txt"), std::string::npos);
  clrerr();
  std::remove("lab_all.txt");
  std::remove("lab_one.txt");
}

TEST(BooleanFormula, LineCount) {
  labmolecule("ARNDAR");  // AR twice (repeated); RN, ND, DA once (unique)
  occmat u(21);
  selection p;
  std::string ban;
  testing::internal::CaptureStdout();
  annotatepairs(p, u, ban, 1, false);
  testing::internal::GetCapturedStdout();
  // output_sat must end the process itself with code 0, so it runs in a child, where stdout can be
  // turned into a file without touching the parent's. Code 3 tells a failed reopen apart.
  EXPECT_EXIT(
      {
        if (!std::freopen("lab_sat.txt", "w", stdout)) std::exit(3);
        output_sat(u);
      },
      testing::ExitedWithCode(0), "");
  std::ifstream in("lab_sat.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Stops the test here on a wrong count, since the checks below index into lines.
  ASSERT_EQ(lines.size(), 5u + 1 + 201 * 3);
  EXPECT_NE(lines[0].find("("), std::string::npos);
  EXPECT_NE(lines[1].find("1 NAND 23 AND"), std::string::npos);
  EXPECT_NE(lines[2].find("TRUE ) AND ("), std::string::npos);
  EXPECT_NE(lines.back().find("TRUE )"), std::string::npos);
  std::remove("lab_sat.txt");
}
