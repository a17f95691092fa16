// Lines of the RDC and PCS files: fields that outgrow their columns stay
// apart, values no reader word could hold are named, and the readers' test
// for damaged lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orientation/orilines.h"

namespace {

using ori_lines::Line;

TEST(OriLines, FieldsKeepTheirColumnsOrStayApart) {
  Line l;
  l.integer(1, 3, "a");
  l.real(-10827.8467, 12, 5, "b");  // 12 characters: a blank before it
  l.real(-0.5, 10, 5, "c");
  EXPECT_EQ(l.text, "  1 -10827.84670  -0.50000");
  Line p;
  p.integer(999999, 6, "a");
  p.blank();
  p.name("ABCDE", 5, "b");
  p.name("FGHIJ", 5, "c");  // two full names: a blank between them
  p.real(1000.0, 8, 3, "d");
  p.real(0.125, 8, 3, "e");
  p.real(12345.678, 8, 3, "f");
  p.integer(1000, 3, "g");
  EXPECT_EQ(p.text, "999999 ABCDE FGHIJ 1000.000   0.125 12345.678 1000");
  EXPECT_TRUE(p.bad.empty());
}

TEST(OriLines, ValuesNoWordHoldsAreNamed) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    bool bad;
  } reals[] = {{1234567890123456.0, false},  // 20 characters with 3 decimals
               {1e17, true}, {-1e16, true}, {inf, true}, {-inf, true}, {std::nan(""), true}, {-0.0004, false}};
  for (const Case& c : reals) {
    Line l;
    l.real(c.v, 10, 3, "value of RDC no 1");
    EXPECT_EQ(!l.bad.empty(), c.bad) << c.v << " " << l.text;
    if (c.bad) {
      EXPECT_EQ(l.bad.rfind("value of RDC no 1 (", 0), 0u) << l.bad;
    }
  }
  struct ICase {
    long long v;
    bool bad;
  } ints[] = {{999999, false}, {-99999, false}, {2147483647, false}, {-999999999, false}, {-2147483648LL, true},
              {12345678901LL, true}};
  for (const ICase& c : ints) {
    Line l;
    l.integer(c.v, 6, "residue number");
    EXPECT_EQ(!l.bad.empty(), c.bad) << c.v;
  }
  for (const std::string& name : {std::string(), std::string("A B"), std::string("\t")}) {
    Line l;
    l.name(name, 5, "atom name");
    EXPECT_FALSE(l.bad.empty()) << "[" << name << "]";
  }
  // The first value that does not fit is the one named.
  Line l;
  l.real(1e20, 10, 3, "first");
  l.real(1e30, 10, 3, "second");
  EXPECT_EQ(l.bad, "first (1e+20)");
}

TEST(OriLines, DamagedLines) {
  struct Case {
    std::vector<std::string> words;
    bool garbled;
  } cases[] = {
      {{"1-10827.84670", "-0.50000"}, true},  // an axial component run into its number
      {{"1-10000.00000", "0.50000", "123456"}, true},
      {{"10000", "ILE", "N", "10000", "ILE", "H", "2.000", "0.1001000.000", "1"}, true},
      {{"1", "**********", "0.3"}, true},
      {{"a", "line", "of", "five", "words"}, false},
      {{"1", "2", "3", "4", "5"}, false},
      {{"1e3", "1.0D-2", "-.5", "+7"}, false},
      {{"-", "+", "E", "HD1", "1HD1", "QQG"}, false},
      {{}, false},
  };
  // Counted as a line of a count the reader takes, only the words decide.
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& w : c.words) text += w + ' ';
    EXPECT_EQ(ori_lines::garbled(c.words, {c.words.size()}), c.garbled) << text;
  }
  // A line led by a number with a count the reader does not take is a data
  // line cut short or run on; other lines are passed over.
  const std::vector<std::size_t> rdc = {3, 4, 10};
  EXPECT_TRUE(ori_lines::garbled({"3", "SER", "N", "3", "SER"}, rdc));
  EXPECT_TRUE(ori_lines::garbled({"1", "2", "3", "4", "5"}, rdc));
  EXPECT_FALSE(ori_lines::garbled({"this", "line", "has", "five", "words"}, rdc));
  EXPECT_FALSE(ori_lines::garbled({"1", "-9.8", "0.25"}, rdc));
}

}  // namespace
