// Free-format output lines of the resonance assignment: written straight to
// standard output (never through the message levels, the protocol file or a
// redirection), one leading blank, text items exactly as they stand.
#pragma once
#include <string>

namespace freeline {

// A line built item by item: Line().s(">> Start ").s(text).s("...").put().
// Text items are joined with nothing between them; a number gets a leading
// blank, and a text that follows a number and starts with a letter or digit
// one blank, so that no two items merge.
class Line {
 public:
  Line& s(const std::string& text);
  Line& i(long long v);
  Line& r(double v);
  Line& l(bool v);
  void put();
  const std::string& text() const { return t_; }

 private:
  std::string t_ = " ";
  bool afternum_ = false;
};

// A whole line of one text item.
void line(const std::string& text);
// The free form of a real number.
std::string real(double v);

}  // namespace freeline
