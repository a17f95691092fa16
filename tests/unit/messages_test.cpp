// Leveled messages: placeholders and their fields, levels, line breaks,
// destinations and the error flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "tests/unit/capture.h"

namespace {


struct Messages : ::testing::Test {
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrerr();
    clrarg();
  }
};

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST_F(Messages, Placeholders) {
  struct Case {
    std::string text, want;
  };
  const std::string twenty = "abcdefghijklmnopqrst";
  // Each text is built (pushers run) right before fmtstr; the stack is
  // emptied after each case.
  auto run = [](std::string text) {
    std::string r = fmtstr(text);
    clrarg();
    return r;
  };
  EXPECT_EQ(run("n=" + intp(42) + " f=" + strq("x.seq")), "n=42 f=\"x.seq\"");
  EXPECT_EQ(run("[" + intn(7, 3) + "]"), "[  7]");
  EXPECT_EQ(run("[" + intn(12345, 3) + "]"), "[12345]");
  EXPECT_EQ(run("[" + strn(twenty, -5) + "]"), "[abcde]");
  EXPECT_EQ(run("[" + strn("ab", -5) + "]"), "[ab   ]");
  EXPECT_EQ(run("[" + strn("ab", 5) + "]"), "[   ab]");
  EXPECT_EQ(run(plural(1, "atom")), "1 atom");
  EXPECT_EQ(run(plural(0, "atom  ")), "0 atoms");
  EXPECT_EQ(run("[" + strp("   ") + "]"), "[]");
  EXPECT_EQ(run("100%% done %"), "100% done %");
  EXPECT_EQ(run("[" + realf(3.14159, 8, 3) + "]"), "[   3.142]");
  EXPECT_EQ(run("[" + realf(2.0, 5, 0) + "]"), "[   2.]");
  EXPECT_EQ(run("[" + realf(-0.5, 3, 2) + "]"), "[-0.]");  // cut to the field
  EXPECT_EQ(run("[" + reale(12345.678, 12, 3) + "]"), "[   1.235E+04]");
  EXPECT_EQ(run("[" + reale(1e-100, 0, 2) + "]"), "[1.00-100]");
  EXPECT_EQ(run("[" + realf(1e30, 0, 2) + "]"), "[********************]");
  EXPECT_EQ(run(realp(0.5, 6) + " " + realp(0.00001234, 6) + " " + realp(1e10, 6)),
            "0.5 1.23400000E-5 1.00000000E+10");
  // "%" followed by text that is no placeholder is a literal percent sign.
  {
    std::string a = realf(1.5, 0, 1);
    std::string c = realp(2.25, 6);  // argument B
    EXPECT_EQ(run(a + "% of" + c), "1.5% of2.25");
  }
  // A letter sets the argument, a placeholder without one takes the next.
  {
    std::string a = intp(1), b = intp(2), c = intp(3);
    (void)a;
    (void)c;
    EXPECT_EQ(run(b + " %d"), "2 3");
  }
  // "g": fixed for 0.1 <= |x| < 10^p, else scientific.
  {
    std::string a = realf(123.456, 0, 0), b = realf(0.01234, 0, 0);
    (void)a;
    (void)b;
    EXPECT_EQ(run("%A.4g %B.4g"), "123.5 1.234E-02");
  }
  // Arguments 27 to 29 are reachable by their placeholders.
  {
    std::string t;
    for (int i = 1; i <= 29; ++i) t = intp(i);
    EXPECT_EQ(run(t), "29");
  }
}

// Literal percent signs of message texts print as they are written, and
// never take an argument away from the placeholders after them; the texts are
// those of the program's messages.
TEST_F(Messages, LiteralPercentSigns) {
  struct Case {
    const char* what;
    std::function<std::string()> text;  // runs the pushers right before formatting
    std::string want;
  };
  auto run = [](const std::string& text) {
    std::string r = fmtstr(text);
    clrarg();
    return r;
  };
  const Case cases[] = {
      {"grid search time stop",
       [] {
         return "Grid search stopped: " + realf(0.14, 0, 1) + " s CPU time for " + realf(3.04, 0, 1) + "%" +
                " of grid search.";
       },
       "Grid search stopped: 0.1 s CPU time for 3.0% of grid search."},
      {"trailing sign", [] { return std::string("Deviation from reference distance: -12.50 %"); },
       "Deviation from reference distance: -12.50 %"},
      {"sign at the very end",
       [] { return std::string("Conformations:      12; tested:         34.         96.  35.417%"); },
       "Conformations:      12; tested:         34.         96.  35.417%"},
      {"doubled sign",
       [] {
         return "Iteration " + intp(3) + ": " + plural(2, "probability change") + " > 1%%, maximum " +
                realf(12.3456, 0, 3) + "%%";
       },
       "Iteration 3: 2 probability changes > 1%, maximum 12.346%"},
      {"sign before a parenthesis",
       [] { return "Residues in most favored regions        :" + realf(87.5, 6, 1) + " % (symbol: .)"; },
       "Residues in most favored regions        :  87.5 % (symbol: .)"},
      {"sign before a placeholder's letter", [] { return "at 5% Of " + intp(7); }, "at 5% Of 7"},
      {"two signs in a row of words", [] { return "from 10% to 20% of " + strq("x"); },
       "from 10% to 20% of \"x\""},
      {"sign with a numeric field but no conversion", [] { return "up 12%3 " + intp(4); }, "up 12%3 4"},  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text()), c.want) << c.what;
  // The placeholders of every pusher are still read as before.
  EXPECT_EQ(run(intn(7, 3) + realf(2.5, 6, 2) + reale(1234.5, 10, 2) + strn("ab", -4) + "|" + realp(0.25, 4)),
            "  7  2.50  1.23E+03ab  |0.25");
}

TEST_F(Messages, UnpushedArgumentIsEmpty) {
  clrarg();
  std::string p = intp(5);
  EXPECT_EQ(fmtstr(p), "5");
  clrarg();
  EXPECT_EQ(fmtstr("[%Ad][%B4s][%Cs]"), "[][    ][]");
  // A text placeholder on an integer argument shows nothing until the
  // argument has been converted in this message.
  std::string q = intp(9);
  (void)q;
  EXPECT_EQ(fmtstr("[%As][%Ad][%As]"), "[][9][9]");
  clrarg();
}

// No line is longer than 400 characters, and no character of a message is
// lost: a longer line goes on in lines indented as after "@/", broken at the
// last blank that fits, or at 400 characters in a word without blanks.
// A line of a message past 1600 characters shows its first 1600 and counts
// the rest; the cut falls before a character of several bytes, never in it.
TEST_F(Messages, LongPieceCutBeforeACharacter) {
  const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC";
  std::string tens;
  for (int i = 0; i < 10; ++i) tens += e;
  struct Case {
    std::string text, kept, more;
  } cases[] = {
      {std::string(1599, 'x') + tens, std::string(1599, 'x'), "20"},
      {std::string(1600, 'x') + tens, std::string(1600, 'x'), "20"},
      {std::string(1598, 'x') + euro + "y", std::string(1598, 'x'), "4"},
      {std::string(1597, 'x') + euro + "y", std::string(1597, 'x') + euro, "1"},
      {std::string(1601, 'x'), std::string(1600, 'x'), "1"},
  };
  mervoldata.infos = 3;
  for (const Case& c : cases) {
    Capture cap;
    putlin(12, c.text);
    std::string out = cap.str(), joined;
    for (size_t p = 0; p < out.size();) {
      size_t n = out.find('\n', p);
      joined += out.substr(p, n - p);
      p = n + 1;
    }
    // The lines of 400 bytes are joined back; the count's blank is where a
    // line broke.
    std::string want = c.kept + " ... (" + c.more + " characters more)";
    want.erase(want.find(" ..."), 1);
    EXPECT_EQ(joined, want) << c.text.size();
    clrerr();
  }
}

TEST_F(Messages, LongLinesWrappedWhole) {
  std::string big(399, 'x');
  std::string t = strp(big) + strp(big) + intp(1);
  EXPECT_EQ(fmtstr(t), big + big + "1");
  clrarg();
  std::string words;
  for (int i = 0; i < 120; ++i) words += "w" + std::to_string(i % 10) + "xy ";
  struct Case {
    int level;
    std::string text, want;
  } cases[] = {
      {12, std::string(1000, 'y'),
       std::string(400, 'y') + "\n" + std::string(400, 'y') + "\n" + std::string(200, 'y') + "\n"},
      {2, std::string(396, 'a') + " b", "    " + std::string(396, 'a') + "\n    b\n"},
      {2, std::string(394, 'a') + " b", "    " + std::string(394, 'a') + " b\n"},
      {-2, "z " + std::string(500, 'q'),
       "*** ERROR: z\n           " + std::string(400 - 11, 'q') + "\n           " + std::string(111, 'q') + "\n"},
      {-1, std::string(450, 'p') + "@/tail", "*** WARNING: " + std::string(387, 'p') + "\n             " +
                                                 std::string(63, 'p') + "\n             tail\n"},
  };
  mervoldata.infos = 3;
  for (const Case& c : cases) {
    Capture cap;
    putlin(c.level, c.text);
    EXPECT_EQ(cap.str(), c.want) << c.text.substr(0, 20);
    clrerr();
  }
  // Words: every line at most 400 characters, broken between words, the
  // words all there in order.
  Capture cap;
  putlin(-2, "Atoms: " + strp(words));
  std::string out = cap.str(), joined;
  size_t lines = 0;
  for (size_t p = 0; p < out.size();) {
    size_t e = out.find('\n', p);
    std::string line = out.substr(p, e - p);
    EXPECT_LE(line.size(), 400u);
    EXPECT_NE(line.back(), ' ');
    joined += (lines ? " " : "") + line.substr(11);
    ++lines, p = e + 1;
  }
  clrerr();
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(joined, "Atoms: " + words.substr(0, words.size() - 1));
}

TEST_F(Messages, LevelsAndLineBreaks) {
  struct Case {
    int level;
    int infos;
    std::string text, want;
  } cases[] = {
      {2, 3, "@/abc", " \n    abc\n"},
      {-1, 3, "first@/second", "*** WARNING: first\n             second\n"},
      {-2, 1, "bad@/worse", "*** ERROR: bad\n           worse\n"},
      {-3, 1, "end", "*** FATAL ERROR: end\n"},
      {3, 3, "shown", "    shown\n"},
      {4, 3, "hidden", ""},
      {12, 2, "banner", "banner\n"},
      {12, 1, "banner", ""},
      {2, 3, "@_  a   b   c  ", "    a b c\n"},
      {2, 3, "abc@/", "    abc\n \n"},
  };
  for (const auto& c : cases) {
    mervoldata.infos = c.infos;
    Capture cap;
    putlin(c.level, c.text);
    EXPECT_EQ(cap.str(), c.want) << c.level << " " << c.text;
  }
  mervoldata.infos = 2;
  {
    Capture cap;
    putstr(2, "flush left");
    putstr(3, "not shown");
    EXPECT_EQ(cap.str(), "flush left\n");
  }
}

TEST_F(Messages, ErrorFlag) {
  mervoldata.infos = 1;
  Capture cap;
  EXPECT_FALSE(haverr());
  wrnmsg("w");
  EXPECT_FALSE(haverr());
  errmsg("e");
  EXPECT_TRUE(haverr());
  clrerr();
  EXPECT_FALSE(haverr());
}

TEST_F(Messages, RedirectionAndProtocol) {
  const std::string red = ::testing::TempDir() + "msg_red.txt";
  const std::string pro = ::testing::TempDir() + "msg_pro.txt";
  std::remove(red.c_str());
  std::remove(pro.c_str());
  ASSERT_TRUE(mervoldata.openunit(41, red));
  ASSERT_TRUE(mervoldata.openunit(kProtocolUnit, pro));
  mervoldata.iured = 41;
  {
    Capture cap;
    putlin(2, "normal");
    errmsg("wrong");
    EXPECT_EQ(cap.str(), "*** ERROR: wrong\n");
  }
  mervoldata.iured = 0;
  {
    Capture cap;
    putlin(2, "to screen");
    putlin(4, "too detailed");
    EXPECT_EQ(cap.str(), "    to screen\n");
  }
  mervoldata.closeunit(41);
  mervoldata.closeunit(kProtocolUnit);
  EXPECT_EQ(slurp(red), "    normal\n*** ERROR: wrong\n");
  EXPECT_EQ(slurp(pro), "*** ERROR: wrong\n    to screen\n");
  std::remove(red.c_str());
  std::remove(pro.c_str());
}

TEST_F(Messages, InflevIsTheLargerLevel) {
  mervoldata.infos = 2;
  mervoldata.infof = 5;
  EXPECT_EQ(inflev(), 5);
}

// Arguments pushed and not shown by the message that takes them (or taken by
// the start of a command) are counted as dropped; clrarg empties the stack
// on purpose and counts none.
TEST_F(Messages, ArgumentsNotShownAreCountedAsDropped) {
  const std::string big(399, 'x');
  struct Case {
    std::string name;
    std::function<void()> run;
    long dropped;
  } cases[] = {
      {"all shown", [] { putlin(2, "a " + intp(1) + " " + strq("b") + " " + realf(1.5, 0, 1)); }, 0},
      {"plural shows both", [] { putlin(2, plural(2, "atom")); }, 0},
      {"one pushed before", [] { std::string a = intp(1); putlin(2, "plain " + strp("b")); }, 1},
      {"made, not used",
       [] {
         std::string a = strp("a"), b = strp("b"), c = strp("c");
         putlin(2, b);
       },
       2},
      {"shown twice by letter", [] { std::string a = strp("a"); putlin(2, a + a); }, 0},
      {"a percent sign is no placeholder", [] { std::string a = intp(5); putlin(2, "100%% done"); }, 1},
      {"past the 400 characters kept", [&] { putlin(2, strp(big) + strp(big) + intp(1)); }, 0},
      {"warning and error", [] { wrnmsg("w " + intp(1)); errmsg(intp(2) + " e"); }, 0},
      {"a whole line", [] { std::string a = intp(1); putwhole(2, "whole"); }, 1},
      {"level 0", [] { std::string a = intp(1), b = intp(2); putlin(0, " "); }, 2},
      {"start of a command", [] { std::string a = intp(1), b = intp(2), c = intp(3); dropargs(); }, 3},
      {"emptied on purpose", [] { std::string a = intp(1); clrarg(); }, 0},
  };
  mervoldata.infos = 1;
  for (const Case& c : cases) {
    Capture cap;
    const long before = droppedargs();
    c.run();
    EXPECT_EQ(droppedargs() - before, c.dropped) << c.name;
    EXPECT_EQ(pendingargs(), 0) << c.name;
    clrerr();
  }
  std::string a = intp(1), b = plural(3, "atom");
  EXPECT_EQ(pendingargs(), 3);
  clrarg();
  EXPECT_EQ(pendingargs(), 0);
}

TEST(MessagesDeath, FatalEndsWithNonZeroStatus) {
  auto fatal = [] {
    std::cout.rdbuf(std::cerr.rdbuf());
    fatmsg("The end.");
  };
  EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(1), "FATAL ERROR: The end\\.");
  auto alo = [] {
    std::cout.rdbuf(std::cerr.rdbuf());
    aloerr("alloc", 77);
  };
  EXPECT_EXIT(alo(), ::testing::ExitedWithCode(1),
              "Memory allocation error in line 77 of \"alloc\"\\.");
  auto many = [] {
    std::cout.rdbuf(std::cerr.rdbuf());
    for (int i = 0; i < 30; ++i) intp(i);
  };
  EXPECT_EXIT(many(), ::testing::ExitedWithCode(1), "Too many print arguments\\.");
}
