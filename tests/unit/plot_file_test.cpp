// Words and numbers of plot-file lines: separators, quotes, backslashes, the
// word limit, and the numbers a data line accepts.
#include <gtest/gtest.h>

#include "mervol/plot_file.h"

namespace {

// The rows fix how grfwords splits: blanks, tabs and a trailing carriage return separate words,
// quotes join text even inside a word (x"y z"w gives xy zw), and \" gives a literal quote. Other
// backslashes vanish, doubled ones too, an empty pair of quotes yields no word, and an open quote
// runs to the end of the line.
TEST(PlotFile, WordsOfALine) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"line 0 0 1 1", {"line", "0", "0", "1", "1"}},
      {"  text\t0  0 \"a b\"\r", {"text", "0", "0", "a b"}},
      {"say \\\"q\\\" x\"y z\"w", {"say", "\"q\"", "xy zw"}},
      {"a\\\\b \\c", {"ab", "c"}},
      {"\"\"", {}},
      {"open \"unterminated text", {"open", "unterminated text"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Words words(50);
    // Starting at -1 shows that count is set even when the line holds no words.
    int count = -1;
    EXPECT_TRUE(grfwords(c.line, words, count, 50)) << c.line;
    // A wrong count ends the test here, before the loop could index past c.words.
    ASSERT_EQ(count, static_cast<int>(c.words.size())) << c.line;
    for (int i = 0; i < count; ++i) EXPECT_EQ(words[i], c.words[i]) << c.line;
  }
}

TEST(PlotFile, WordLimit) {
  std::string line;
  for (int i = 0; i < 50; ++i) line += " w";
  Words words;
  int count = 0;
  EXPECT_TRUE(grfwords(line, words, count, 50));
  EXPECT_EQ(count, 50);
  // A 51st word makes the call fail instead of being dropped silently.
  EXPECT_FALSE(grfwords(line + " extra", words, count, 50));
}

// The whole word must be a number, so "1x" and "1.5e" are refused. A D exponent counts as E, and
// "1e999" fails because it overflows a double.
TEST(PlotFile, NumbersOfADataLine) {
  const struct {
    const char* word;
    bool ok;
    double value;
  } cases[] = {
      {"1", true, 1.0},          {"-2.5", true, -2.5},     {"+.5", true, 0.5},
      {"1e3", true, 1000.0},     {"1.5D-2", true, 0.015},  {"12345678901234567890123", true, 12345678901234567890123.0},
      {"abc", false, 0.0},       {"1x", false, 0.0},       {"-", false, 0.0},
      {"1.5e", false, 0.0},      {"-inf", false, 0.0},     {"1e999", false, 0.0},
  };
  for (const auto& c : cases) {
    double v = 0.0;
    EXPECT_EQ(grfnumber(c.word, v), c.ok) << c.word;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.word;
    }
  }
}

}  // namespace
