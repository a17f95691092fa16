// Literal conversion and number-to-text forms used by the expression language.
#include "mervol/expr_util.h"

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mervol/textutil.h"

namespace exprutil {

// Trims text, turns literals into numbers and formats reals. The integer and real readers first
// cut the text to a length limit and then trim it, while the reader for whole words trims without
// cutting. Each reader checks the syntax itself by walking an index over the characters, and
// stores its result only after the last check, so a failed conversion leaves the caller's value as
// it was.
std::string rtrim(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  return s.substr(0, n);
}

std::string ltrim(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
  return s.substr(i);
}

bool toint(const std::string& text, int& value, size_t maxc) {
  // The cut comes before the trimming, so leading blanks use up part of maxc and digits beyond it
  // are dropped without an error.
  return digitsint(ltrim(rtrim(text.substr(0, maxc))), value);
}

bool digitsint(const std::string& t, int& value) {
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i >= t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    // Checked at each digit, so v cannot overflow however long the text is. The bound is one above
    // INT_MAX to let the digits of -2147483648 through; the same digits without a minus fail the
    // range test below.
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

bool toreal(const std::string& text, double& value, size_t maxc) {
  std::string t = ltrim(rtrim(text.substr(0, maxc)));
  size_t i = 0;
  std::string c;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
  int digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++digits;
  if (i < t.size() && t[i] == '.') {
    c += t[i++];
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    // strtod does not know the exponent letter d, so c is built with e instead: "1.5D3" is
    // converted as "1.5e3".
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    int ed = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++ed;
    if (ed == 0) return false;
  }
  if (i != t.size()) return false;
  errno = 0;
  double v = std::strtod(c.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool wordreal(const std::string& word, double& value) {
  std::string t = ltrim(rtrim(word));
  size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  int nd = 0;
  // Set by mantissa digits only, which later tells a true zero such as "0e5" from a value like
  // "1e-400" that strtod turns into zero.
  bool nonzero = false;
  auto digits = [&] {
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i, ++nd) nonzero = nonzero || t[i] != '0';
  };
  digits();
  if (i < n && t[i] == '.') {
    ++i;
    digits();
  }
  if (nd == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    t[i++] = 'e';
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    int ne = 0;
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i) ++ne;
    if (ne == 0) return false;
  }
  if (i != n) return false;
  errno = 0;  // a range error left by an earlier call must not count here
  double v = std::strtod(t.c_str(), nullptr);
  // ERANGE alone is no reason to fail, since strtod may also report it for tiny values that are
  // still nonzero; these pass.
  if (!std::isfinite(v) || (errno == ERANGE && (v > 1.0 || v < -1.0)) || (nonzero && v == 0.0)) return false;
  value = v;
  return true;
}

std::string numstr(double x, int ndig) { return ::numstr(x, ndig); }

std::string gform(double x) {
  char buf[64];
  if (x == 0.0) return "0.00000";
  std::snprintf(buf, sizeof buf, "%.5e", x);
  // The exponent is read from the rounded text, not computed from x: 9.999996 prints as
  // 1.00000e+01, so e is 1 and the result is "10.0000", still six digits.
  int e = std::atoi(std::string(buf).substr(std::string(buf).find('e') + 1).c_str());
  if (e >= -1 && e <= 5) {
    std::snprintf(buf, sizeof buf, "%.*f", 5 - e, x);
    std::string f = buf;
    // With e = 5 no decimals are printed, so 123456 would look like an integer; it becomes
    // "123456.".
    if (f.find('.') == std::string::npos) f += '.';
    return f;
  }
  std::snprintf(buf, sizeof buf, "%.6E", x);
  return buf;
}

}  // namespace exprutil
