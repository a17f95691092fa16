// Line and word handling of the text data files.
#include "files/textio.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "mervol/expr_util.h"

namespace textio {

bool openread(std::ifstream& in, const std::string& name) {
  std::error_code ec;
  // The error_code form does not throw. For a name that does not exist the test is false, and the
  // failure then comes from the open below.
  if (std::filesystem::is_directory(name, ec)) return false;
  // Binary mode passes carriage returns through unchanged on every platform; getline drops them.
  in.open(name, std::ios::binary);
  return in.is_open() && in.good();
}

bool getline(std::istream& in, std::string& line, int /*width*/) {
  // A last line without a newline still counts as a line, and an empty line gives true with empty
  // text, so false means that nothing was left to read.
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  for (char& c : line)
    if (c == '\t') c = ' ';
  return true;
}

bool uncomment(std::string& line, char mark) {
  size_t p = line.find(mark);
  if (p == std::string::npos) return false;
  // Overwriting instead of cutting keeps the length of the line, so column positions stay valid
  // for fixed-column readers.
  for (size_t i = p; i < line.size(); ++i) line[i] = ' ';
  return true;
}

std::vector<std::string> split(const std::string& line, int maxw, int wlen) {
  std::vector<std::string> w;
  size_t i = 0, n = line.size();
  // The casts to unsigned char matter: where char is signed, bytes above 127 would be negative and
  // would separate words.
  while (i < n && int(w.size()) < maxw) {
    while (i < n && static_cast<unsigned char>(line[i]) <= 32) ++i;
    if (i >= n) break;
    size_t j = i;
    while (j < n && static_cast<unsigned char>(line[j]) > 32) ++j;
    w.push_back(line.substr(i, wlen > 0 ? std::min<size_t>(j - i, size_t(wlen)) : j - i));
    // Goes on from the true end of the word, even when wlen shortened it. With wlen 4, "abcdef gh"
    // gives "abcd" and "gh", and the "ef" does not become a word.
    i = j;
  }
  return w;
}

std::string cut(const std::string& s, int n) { return int(s.size()) > n ? s.substr(0, n) : s; }

// Changes the letters a to z alone, whatever the locale; other bytes stay as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}


bool stars(const std::string& word) {
  return !word.empty() && word.find_first_not_of('*') == std::string::npos;
}

bool readint(const std::string& word, int& value) {
  const std::string& t = word;
  size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  return exprutil::digitsint(rtrim(t.substr(b)), value);
}

// Blanks inside the field vanish too, so "1 2" reads as 12. Unlike in readfixreal, a blank field
// fails, and `value` is then left alone.
bool readintbn(const std::string& word, int& value) {
  std::string t;
  for (char c : word)
    if (c != ' ') t += c;
  if (t.empty()) return false;
  return exprutil::digitsint(t, value);
}

bool readfixreal(const std::string& field, int d, double& value) {
  std::string s;
  for (char c : field)
    if (c != ' ') s += c;
  if (s.empty()) {
    value = 0.0;
    return true;
  }
  size_t i = 0, n = s.size();
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  std::string digits;
  // -1 means that no point has been seen; from the point on this counts the digits after it. A
  // second point ends the scan and fails as an exponent below.
  int frac = -1;
  for (; i < n; ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digits += s[i];
      if (frac >= 0) ++frac;
    } else if (s[i] == '.' && frac < 0) {
      frac = 0;
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  int exp = 0;
  if (i < n) {
    if (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd') ++i;
    else if (s[i] != '+' && s[i] != '-') return false;
    // A sign that leads the exponent by itself is still in the text here, so "12+3" passes "+3". A
    // letter with nothing after it fails.
    if (!readint(s.substr(i), exp)) return false;
  }
  // A written point overrides the d implied decimals. With d = 2, "433" becomes 433e-2, "1.5"
  // becomes 15e-1 and "12+3" becomes 12e1. The wider type keeps the subtraction from overflowing.
  long long scale = (long long)exp - (frac >= 0 ? frac : d);
  // Digits and power of ten are converted in one step, so rounding happens once. The text holds no
  // decimal point, so the locale's point character plays no part.
  std::string text = (neg ? "-" : "") + digits + "e" + std::to_string(scale);
  value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value);
}

bool readreal(const std::string& word, double& value) { return exprutil::wordreal(word, value); }

}  // namespace textio

#include <cstdio>

namespace textio {

std::string fmti(long long v, int w) {
  std::string s = std::to_string(v);
  if (int(s.size()) > w) return std::string(size_t(w), '*');
  return std::string(size_t(w) - s.size(), ' ') + s;
}

std::string fmtf(double v, int w, int d) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  // snprintf returns the full length even when the buffer cut the text, so for w up to 63 a cut
  // text ends as asterisks.
  if (n < 0 || n > w) return std::string(size_t(w), '*');
  return buf;
}

std::string fmte(double v, int w, int d) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*E", d, v);
  std::string s = n > 0 ? std::string(buf, size_t(n)) : std::string();
  size_t e = s.find('E');
  // A three-digit exponent takes the place of the letter.
  if (e != std::string::npos && s.size() - e > 4) s.erase(e, 1);
  // The width is tested after the letter was dropped, since that can make the text fit: 1e120 with
  // d = 2 is "1.00+120" and takes 8 columns.
  if (s.empty() || int(s.size()) > w) return std::string(size_t(w), '*');
  return std::string(size_t(w) - s.size(), ' ') + s;
}

std::string fmta(const std::string& s, int w) {
  std::string t = cut(s, w);
  t.resize(size_t(w), ' ');
  return t;
}

namespace {
// Text of w or more characters comes back whole, which is what sets the callers apart from fmti
// and fmtf.
std::string rjust(const std::string& s, int w) {
  return int(s.size()) >= w ? s : std::string(size_t(w) - s.size(), ' ') + s;
}
}  // namespace

std::string fmtiw(long long v, int w) { return rjust(std::to_string(v), w); }

std::string fmtfw(double v, int w, int d) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", d, v);
  if (n > 0 && n <= 20) return rjust(std::string(buf, size_t(n)), w);
  // The 40 columns are only working space to keep asterisks out; the padding is removed again
  // before the text is aligned to w. With d = 2, 1e25 would take 29 characters in fixed form and
  // becomes "1.00E+25".
  std::string s = fmte(v, 40, d);
  s.erase(0, s.find_first_not_of(' '));
  return rjust(s, w);
}

std::string fmtex(double v, int w, int d) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*E", d, v);
  return rjust(n > 0 ? std::string(buf, size_t(n)) : std::string(), w);
}

std::string fmtfx(double v, int w, int d) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", d, v);
  if (n > 0 && n <= 20) return rjust(std::string(buf, size_t(n)), w);
  return fmtex(v, w, d);
}

std::string& addcol(std::string& line, const std::string& field) {
  if (!line.empty() && line.back() != ' ' && !field.empty() && field.front() != ' ') line += ' ';
  return line += field;
}

std::string fmtirow(const std::vector<long long>& values, int w) {
  // All values are checked before the first is written, because one wide value changes the layout
  // of the whole line. With w = 3, {123, 456} gives "123456", while {5, 1234} gives "  5 1234", 8
  // characters against the 6 of the fixed layout.
  bool fit = true;
  for (long long v : values) fit = fit && int(std::to_string(v).size()) <= w;
  std::string line;
  for (long long v : values) {
    std::string f = fmtiw(v, w);
    line += fit || f.front() == ' ' ? f : " " + f;
  }
  return line;
}

bool readirow(const std::string& line, int w, int n, std::vector<int>& values) {
  std::string t = line;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.pop_back();
  values.assign(size_t(n), 0);
  // Tabs come from editors and other programs, never from the column layout.
  if (t.size() <= size_t(n) * size_t(w) && t.find('\t') == std::string::npos) {
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      // A field beyond the end of the line is empty and fails like a blank one, so a line with too
      // few values is refused, not filled with zeros.
      std::string f = size_t(i) * w < t.size() ? t.substr(size_t(i) * w, size_t(w)) : std::string();
      size_t a = f.find_first_not_of(' ');
      ok = a != std::string::npos && exprutil::digitsint(rtrim(f.substr(a)), values[size_t(i)]);
    }
    return ok;
  }
  // Asking for one word more than needed makes surplus text visible; with a limit of n it would be
  // dropped and the line accepted.
  std::vector<std::string> words = split(t, n + 1);
  if (int(words.size()) != n) return false;
  for (int i = 0; i < n; ++i)
    if (!exprutil::digitsint(words[size_t(i)], values[size_t(i)])) return false;
  return true;
}

}  // namespace textio
