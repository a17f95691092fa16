// Plain output lines: free-format items written straight to standard output.
#include "labelling/plainline.h"
#include <cmath>
#include <cstdio>
#include <iostream>

namespace plain {

// Formats numbers as text and joins them, blank-separated, into lines that go to std::cout behind
// one leading blank.
std::string fint(int v) {
  char b[32];
  std::snprintf(b, sizeof b, "%*d", kIntWidth, v);
  return b;
}

std::string freal(double v) {
  char b[64];
  // Zero and magnitudes from 0.1 to below 1e8 print in fixed form, others with an exponent: 2.5
  // gives 2.50000000, 0.05 gives 5.00000000E-02.
  if (v == 0.0 || (std::fabs(v) >= 0.1 && std::fabs(v) < 1e8))
    std::snprintf(b, sizeof b, "%.8f", v);
  else
    std::snprintf(b, sizeof b, "%.8E", v);
  return b;
}

void Line::sep() {
  if (!first_) t_ += ' ';
  first_ = false;
}
Line& Line::s(const std::string& text) { sep(); t_ += text; return *this; }
Line& Line::i(int v) { sep(); t_ += fint(v); return *this; }
Line& Line::r(double v) { sep(); t_ += freal(v); return *this; }
Line& Line::l(bool v) { sep(); t_ += v ? "T" : "F"; return *this; }
// Keeps the text, so a second put writes it again.
void Line::put() { std::cout << ' ' << t_ << '\n'; }

void line(const std::string& text) { std::cout << ' ' << text << '\n'; }
void raw(const std::string& text) { std::cout << text; }

}  // namespace plain
