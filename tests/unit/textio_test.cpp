// The column edits of the report tables: values that fit their field, that
// fill it, that just overflow and that overflow far, negatives included.
#include "files/textio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct IntCase {
  long long v;
  int w;
  const char* want;
};

TEST(Textio, IntegerColumnKeepsEveryDigit) {
  const IntCase cases[] = {
      {7, 4, "   7"},          {0, 1, "0"},
      {-12, 4, " -12"},        {9999, 4, "9999"},
      {10000, 4, "10000"},     {123456789, 4, "123456789"},
      {-1000, 4, "-1000"},     {-9223372036854775807LL, 3, "-9223372036854775807"},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(textio::fmtiw(c.v, c.w), c.want) << c.v << " in " << c.w;
    // Where the value fits, the report edit is the file edit.
    if (std::string(c.want).size() <= size_t(c.w)) EXPECT_EQ(textio::fmtiw(c.v, c.w), textio::fmti(c.v, c.w));
  }
}

struct RealCase {
  double v;
  int w, d;
  const char* want;
};

TEST(Textio, FixedColumnKeepsEveryDigit) {
  const RealCase cases[] = {
      {0.5708, 7, 4, " 0.5708"},
      {99.99994, 7, 4, "99.9999"},
      {445.45, 7, 4, "445.4500"},
      {-3.25, 6, 2, " -3.25"},
      {-1234.5, 6, 2, "-1234.50"},
      {67133.04, 7, 1, "67133.0"},
      {6496725121.25, 10, 3, "6496725121.250"},
      {1.0e30, 7, 2, "1.00E+30"},
      {-2.5e120, 7, 1, "-2.5+120"},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(textio::fmtfw(c.v, c.w, c.d), c.want) << c.v << " in " << c.w << "." << c.d;
    if (std::string(c.want).size() <= size_t(c.w)) EXPECT_EQ(textio::fmtfw(c.v, c.w, c.d), textio::fmtf(c.v, c.w, c.d));
  }
}

TEST(Textio, ColumnsNeverRunTogether) {
  struct Case {
    const char* line;
    const char* field;
    const char* want;
  };
  const Case cases[] = {
      {"Total   ", "24166", "Total   24166"},   // a blank is there already
      {"Total   24166", "26432", "Total   24166 26432"},
      {"Total   24166", "    0", "Total   24166    0"},
      {"  1 6.50E+09", "10000", "  1 6.50E+09 10000"},
      {"", "100", "100"},
      {"x", "", "x"},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(textio::addcol(line, c.field), c.want);
  }
}

// The reals of the files read back by words: the field's layout while the
// value fits, the whole value where it does not, and an exponent that keeps
// its letter, so that the readers' real form takes every text.
TEST(Textio, WideRealsStayReadable) {
  struct Case {
    double v;
    int w, d;
    const char* fixed;  // fmtfx
    const char* expo;   // fmtex
  };
  const Case cases[] = {
      {8.25, 8, 3, "   8.250", "8.250E+00"},
      {1000.0, 8, 3, "1000.000", "1.000E+03"},
      {-100.0, 8, 3, "-100.000", "-1.000E+02"},
      {1234567.891, 11, 3, "1234567.891", "  1.235E+06"},
      {1.5e200, 11, 3, " 1.500E+200", " 1.500E+200"},
      {-3.0e-120, 11, 3, "     -0.000", "-3.000E-120"},
      {1e17, 8, 3, "1.000E+17", "1.000E+17"},
  };
  for (const Case& c : cases) {
    std::string f = textio::fmtfx(c.v, c.w, c.d), e = textio::fmtex(c.v, c.w, c.d);
    EXPECT_EQ(f, c.fixed) << c.v;
    EXPECT_EQ(e, c.expo) << c.v;
    double back = 0.0;
    ASSERT_TRUE(textio::readreal(e, back)) << e;
    EXPECT_NEAR(back, c.v, std::fabs(c.v) * 1e-3) << e;
    ASSERT_TRUE(textio::readreal(f, back)) << f;
  }
}

// A line is held whole however long, with its carriage return dropped.
TEST(Textio, LinesAreReadWhole) {
  std::string longline(5000, 'x');
  std::istringstream in(longline + "\r\nshort\n\nlast");
  std::string line;
  ASSERT_TRUE(textio::getline(in, line, 200));
  EXPECT_EQ(line, longline);
  ASSERT_TRUE(textio::getline(in, line));
  EXPECT_EQ(line, "short");
  ASSERT_TRUE(textio::getline(in, line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(textio::getline(in, line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(textio::getline(in, line));
}

// The edits of the files read back word by word: every value, however
// wide, is written in a form the free-format reader takes back unchanged.
TEST(Textio, FileEditsReadBack) {
  const RealCase fixed[] = {
      {4.5, 7, 2, "   4.50"},
      {10000.5, 7, 2, "10000.50"},
      {-12345.5, 8, 2, "-12345.50"},
      {1.0e120, 7, 2, "1.00E+120"},
      {-2.5e-300, 7, 2, "  -0.00"},
  };
  for (const RealCase& c : fixed) {
    std::string s = textio::fmtfx(c.v, c.w, c.d);
    EXPECT_EQ(s, c.want) << c.v;
    double back = 0.0;
    EXPECT_TRUE(textio::readreal(s, back)) << s;
  }
  const RealCase sci[] = {
      {0.5, 10, 2, "  5.00E-01"},
      {-5.0e-100, 10, 2, "-5.00E-100"},
      {1.0e120, 9, 2, "1.00E+120"},
      {-2.5, 9, 2, "-2.50E+00"},
  };
  for (const RealCase& c : sci) {
    std::string s = textio::fmtex(c.v, c.w, c.d);
    EXPECT_EQ(s, c.want) << c.v;
    double back = 0.0;
    ASSERT_TRUE(textio::readreal(s, back)) << s;
    EXPECT_NEAR(back, c.v, std::fabs(c.v) * 0.01) << s;
    // The column edit drops the letter of a three-digit exponent, which the
    // reader does not take.
    if (std::string(c.want).find("E+1") != std::string::npos || std::string(c.want).find("E-1") != std::string::npos)
      EXPECT_FALSE(textio::readreal(textio::fmte(c.v, c.w, c.d), back));
  }
}

// Integer rows of the files read by columns that also take wider values:
// the plain layout while every value fits, each value whole after a blank
// when one does not, and every written row read back as written.
TEST(Textio, IntegerRowsReadBackWhole) {
  struct Case {
    std::vector<long long> v;
    const char* want;
  };
  const Case cases[] = {
      {{3, 12, 5}, "    3   12    5"},
      {{1, 2, 65535}, "    1    265535"},  // a full field touches the one before
      {{1, 2, 99999}, "    1    299999"},
      {{0, 0, 0}, "    0    0    0"},
      {{-9999, 21, 7}, "-9999   21    7"},
      {{3, 4, 196607}, "    3    4 196607"},
      {{1, 2, 1048575}, "    1    2 1048575"},
      {{21, 65535, 100000}, "   21 65535 100000"},  // a full field gets its blank too
      {{-10000, 1, 2}, " -10000    1    2"},
      {{2147483647, -2147483647 - 1, 0}, " 2147483647 -2147483648    0"},
      {{196607}, " 196607"},
      {{99999}, "99999"},
      {{-12}, "  -12"},
  };
  for (const Case& c : cases) {
    std::string line = textio::fmtirow(c.v, 5);
    EXPECT_EQ(line, c.want);
    std::vector<int> back;
    ASSERT_TRUE(textio::readirow(line, 5, int(c.v.size()), back)) << line;
    ASSERT_EQ(back.size(), c.v.size());
    for (size_t i = 0; i < c.v.size(); ++i) EXPECT_EQ(back[i], c.v[i]) << line;
    // Carriage return and trailing blanks or tabs are no part of the row.
    EXPECT_TRUE(textio::readirow(line + " \t\r", 5, int(c.v.size()), back)) << line;
  }
}

// Rows that are not written as the writer writes them are refused, never
// read in part.
TEST(Textio, IntegerRowsRefusedUnlessWhole) {
  struct Case {
    const char* line;
    bool ok;
    int a, b, c;
  };
  const Case cases[] = {
      {"    3   12    5", true, 3, 12, 5},
      {"3    12   5    ", true, 3, 12, 5},     // left-aligned in their columns
      {"    3   12 123456", true, 3, 12, 123456},
      {"    3\t12\t1234567", true, 3, 12, 1234567},
      {"    3   12123456", false, 0, 0, 0},   // six digits run into the column
      {"    3   12", false, 0, 0, 0},         // cut to two fields
      {"    1", false, 0, 0, 0},
      {"1", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"     ", false, 0, 0, 0},
      {"    3        5", false, 0, 0, 0},     // a blank field
      {"    3   12    5 7", false, 0, 0, 0},  // text after column 15
      {"    3   12    5x", false, 0, 0, 0},
      {"    3   12    5 # note", false, 0, 0, 0},
      {"99999 -5 3", false, 0, 0, 0},
      {"    3   1x    5", false, 0, 0, 0},
      {"    3   12 99999999999", false, 0, 0, 0},  // beyond 32 bits
      {"3\t12\t5", true, 3, 12, 5},          // separated by tabs: read by words
      {"3\t12", false, 0, 0, 0},
      {"3\t12\t5\t7", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<int> v;
    EXPECT_EQ(textio::readirow(c.line, 5, 3, v), c.ok) << "'" << c.line << "'";
    if (c.ok) {
      EXPECT_EQ(v[0], c.a);
      EXPECT_EQ(v[1], c.b);
      EXPECT_EQ(v[2], c.c);
    }
  }
}

TEST(Textio, StarsMarkAFieldThatOverflowed) {
  EXPECT_TRUE(textio::stars("****"));
  EXPECT_TRUE(textio::stars("*"));
  EXPECT_FALSE(textio::stars(""));
  EXPECT_FALSE(textio::stars("*1"));
  EXPECT_FALSE(textio::stars("H*"));
  EXPECT_FALSE(textio::stars("-999"));
}

}  // namespace
