// Text, list and range utilities and the file-name rule of safe mode.
#include <gtest/gtest.h>

#include <iostream>

#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"

// The ndig argument does not cap the digits before the point: 1234567.8 keeps all eight digits at
// ndig 6, while 2/3 at ndig 3 rounds to 0.667. At least one decimal stays, so 16 gives "16.0". The
// form changes to an exponent between 1e9 and 1e10, and between 0.0001234 and 0.00001234.
TEST(Text, Numstr) {
  struct Case {
    double x;
    int ndig;
    const char* want;
  } cases[] = {
      {0, 6, "0.0"},           {0.5, 6, "0.5"},
      {-2.5, 6, "-2.5"},       {123456.7, 6, "123456.7"},
      {1234567.8, 6, "1234567.8"}, {0.0001234, 6, "0.0001234"},
      {0.00001234, 6, "1.23400000E-5"}, {1e9, 6, "1000000000.0"},
      {1e10, 6, "1.00000000E+10"}, {16.0, 6, "16.0"},
      {1.0 / 3.0, 6, "0.333333"}, {2.0 / 3.0, 3, "0.667"},
  };
  for (const auto& c : cases) EXPECT_EQ(numstr(c.x, c.ndig), c.want) << c.x;
}

// The pattern must cover the whole text, case included. A star may stand for nothing, so "aa" fits
// "a*a", but "a" does not, because each literal letter needs its own character. A question mark
// takes exactly one character.
TEST(Text, Match) {
  struct Case {
    const char *text, *pattern;
    bool want;
  } cases[] = {
      {"abc", "ab*", true}, {"ab", "ab*", true},   {"abc", "*c", true},  {"abcd", "*c", false},
      {"abc", "a?c", true}, {"ac", "a?c", false},  {"aa", "a*a", true},  {"aba", "a*a", true},
      {"a", "a*a", false},  {"ab", "ab*b", false}, {"xyz", "*", true},   {"", "*", true},
      {"", "", true},       {"a", "", false},      {"a", "A", false},    {"abcabc", "*b*c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(match(c.text, c.pattern), c.want) << c.text << " " << c.pattern;
}

// The result is the 1-based place in the list, 0 for no match and -1 for an ambiguous one. List
// order matters: "s" is taken at once from "s|sa" but is ambiguous in "sa|s".
TEST(Text, InlistSqueezeSplitJoin) {
  struct Case {
    const char *word, *list;
    int want;
    const char* completed;
  } cases[] = {
      {"w", "error|warning|skip*", 2, "warning"}, {"skip", "error|warning|skip*", 3, "skip"},
      {"x", "error|warning|skip*", 0, "x"},      {"s", "s|sa", 1, "s"},
      {"s", "sa|s", -1, "s"},                    {"", "only", 1, ""},
      {"", "a|b", -1, ""},
  };
  for (const auto& c : cases) {
    // inlist completes an abbreviation in place, so it gets a copy; the star of "skip*" is not
    // part of the completed word.
    std::string w = c.word;
    EXPECT_EQ(inlist(w, c.list), c.want) << c.word << " in " << c.list;
    EXPECT_EQ(w, c.completed);
  }
  std::string s = "  one   two";
  squeze(s);
  EXPECT_EQ(s, "one two");
  Words words;
  std::string line;
  // Sixty words against a limit of 50, parted by blanks and tabs in turn, so the last one kept is
  // w49.
  for (int i = 0; i < 60; ++i) line.append("w").append(std::to_string(i)).append(i % 2 ? "\t" : " ");
  EXPECT_EQ(split(line, words, 50), 50);
  EXPECT_EQ(words[49], "w49");
  EXPECT_EQ(join(words, 3), "w0 w1 w2");
  Words longw{std::string(300, 'a'), std::string(300, 'b')};
  // A failed stream drops what is written to it, which keeps join's error message out of the test
  // output until clear() below.
  std::cout.setstate(std::ios::failbit);
  EXPECT_EQ(join(longw, 2).size(), 400u);  // cut, with an error message
  std::cout.clear();
  EXPECT_TRUE(haverr());
  clrerr();
  // The last occurrence counts, from 1; 0 means not found.
  EXPECT_EQ(indexr("a/b/c", "/"), 4);
  EXPECT_EQ(indexr("ab", "abc"), 0);
  std::string u = "  Mixed Case";
  lefstr(u);
  upcase(u);
  EXPECT_EQ(u, "MIXED CASE");
  EXPECT_EQ(elemnt(2, "a,'b,c',d", ','), "'b,c'");
  EXPECT_EQ(elemnt(4, "a,b", ','), "");
}

// Only a dot after the last slash counts as an extension, so "run.old/x" still gets one. A
// trailing bar is removed and keeps the extension off.
TEST(Text, Appext) {
  struct Case {
    const char *name, *want;
  } cases[] = {{"x", "x.seq"},           {"x.dat", "x.dat"}, {"run.old/x", "run.old/x.seq"},
               {"x|", "x"},              {"*", "*"},         {"", ""},
               {"  y", "y.seq"}};
  for (const auto& c : cases) {
    std::string n = c.name;
    appext(n, ".seq");
    EXPECT_EQ(n, c.want) << c.name;
  }
}

TEST(Text, Ranges) {
  struct Case {
    const char* text;
    int lo, hi;
    bool err;
    int first, last;
  } cases[] = {
      {"3..9", -10000000, 10000000, false, 3, 9},
      {"3-9", -10000000, 10000000, false, 3, 9},
      {"..9", -10000000, 10000000, false, -10000000, 9},
      {"5..", -10000000, 10000000, false, 5, 10000000},
      {"9..3", -10000000, 10000000, true, 0, 0},
      {"3..9", 5, 10000000, true, 0, 0},
      {"7", -10000000, 10000000, false, 7, 7},
      {"-3", -10000000, 10000000, false, -3, -3},
      {"*", 1, 8, false, 1, 8},
  };
  for (const auto& c : cases) {
    // rangei reads f and l as the limits and overwrites them with the range, so an open end such
    // as "5.." keeps the limit 10000000.
    int f = c.lo, l = c.hi;
    bool err = false;
    rangei(c.text, f, l, err);
    EXPECT_EQ(err, c.err) << c.text;
    if (!c.err) {
      EXPECT_EQ(f, c.first) << c.text;
      EXPECT_EQ(l, c.last) << c.text;
    }
  }
  double f = -100, l = 100;
  bool err = false;
  // Neither the leading sign nor the minus of the exponent may be taken for a range dash.
  ranger("-2.5..1.0e-5", f, l, err);
  EXPECT_FALSE(err);
  EXPECT_DOUBLE_EQ(f, -2.5);
  EXPECT_DOUBLE_EQ(l, 1.0e-5);
}

TEST(SafeNames, AllowedAndFatal) {
  // These settings are global, so safe is switched off again at the end. A refused name ends the
  // process.
  mervoldata.safe = true;
  mervoldata.safdir = "/lib";
  for (const char* ok : {"file.seq", "./file.seq", "/lib/macro/x.tlx", "Ab-1_2.txt"})
    chknam(ok);  // returns
  struct Bad {
    const char *name, *msg;
  } bad[] = {
      {"dir/x", "Illegal restricted filename \"dir/x\"\\."},
      {"/lib2/x", "Illegal restricted filename"},
      {"a..b", "Restricted filename with \"\\.\\.\" is illegal\\."},
      {"/lib/../etc/passwd", "is illegal"},
      {"./", "Empty restricted filename\\."},
      {"abcdefghijabcdefghijabcdefghij12", "Restricted filename too long\\."},
  };
  for (const auto& b : bad) {
    // EXPECT_EXIT matches the child's stderr, so cout is sent there; the parent's cout is
    // untouched.
    auto run = [&] {
      std::cout.rdbuf(std::cerr.rdbuf());
      chknam(b.name);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), b.msg) << b.name;
  }
  chknam("./abcdefghijabcdefghijabcdefghij1");  // 31 characters after "./"
  // A blank safe directory admits only plain names.
  mervoldata.safdir = "";
  auto blank = [] {
    std::cout.rdbuf(std::cerr.rdbuf());
    chknam("/etc/passwd");
  };
  EXPECT_EXIT(blank(), ::testing::ExitedWithCode(1), "Illegal restricted filename");
  mervoldata.safe = false;
  chknam("../anything/at/all");
}
