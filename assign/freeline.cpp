// Free-format output lines of the resonance assignment.
#include "assign/freeline.h"

#include <cctype>
#include <cstdio>
#include <iostream>

namespace freeline {

// Gives up to ten significant digits without trailing zeros, so a third becomes 0.3333333333; 40
// bytes hold the longest such form.
std::string real(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

Line& Line::s(const std::string& text) {
  // The cast keeps bytes above 127 from reaching isalnum as negative values, for which its
  // behaviour is undefined.
  if (afternum_ && !text.empty() && std::isalnum(static_cast<unsigned char>(text[0]))) t_ += ' ';
  t_ += text;
  afternum_ = false;
  return *this;
}
Line& Line::i(long long v) {
  t_ += ' ' + std::to_string(v);
  afternum_ = true;
  return *this;
}
Line& Line::r(double v) {
  t_ += ' ' + real(v);
  afternum_ = true;
  return *this;
}
Line& Line::l(bool v) {
  t_ += v ? " T" : " F";
  afternum_ = true;
  return *this;
}
void Line::put() { std::cout << t_ << '\n'; }

void line(const std::string& text) { std::cout << ' ' << text << '\n'; }

}  // namespace freeline
