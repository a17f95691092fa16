// Text, list and range utilities.
#include "mervol/textutil.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mervol/expr.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"

namespace textutil {

// Strips blanks only; a tab or line end at the end of the text stays. Text of blanks alone gives
// an empty string.
std::string rtrim(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string ltrim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  // Text of blanks alone must leave here, because there is no first or last position to cut
  // between.
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace textutil

using textutil::rtrim;
using textutil::trim;

// Unlike ltrim, this drops leading tabs and other control characters as well as blanks. The
// unsigned cast keeps bytes above 127 from comparing as negative and being dropped too.
void lefstr(std::string& text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
  text.erase(0, i);
}

void locase(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

void upcase(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

// Returns the 1-based position of the last occurrence, 0 when there is none; "b" in "abab" gives
// 4.
int indexr(const std::string& text, const std::string& sub) {
  if (sub.size() > text.size()) return 0;
  size_t p = text.rfind(sub);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// Asking for more words than the list holds is harmless, since the loop stops at the shorter of
// the two. A blank word still contributes its separator.
std::string join(const Words& words, int n, size_t maxlen) {
  std::string out;
  for (int i = 0; i < n && i < static_cast<int>(words.size()); ++i) {
    if (i > 0) out += ' ';
    out += rtrim(words[i]);
  }
  if (out.size() > maxlen) {
    out.resize(maxlen);
    errmsg("Text longer than " + intp(static_cast<int>(maxlen)) + " characters cut.");
  }
  return out;
}

std::string intstr(int i) { return std::to_string(i); }

// Fixed notation serves decimal exponents from -4 to 9, the exponent form the rest. With ndig 4,
// 0.5 has exponent -1, so 4 decimals are printed and "0.5000" is shortened to "0.5".
std::string numstr(double x, int ndig) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity");
  if (ndig < 0) ndig = 0;
  if (ndig > 14) ndig = 14;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.13E", x);
  std::string sci = buf;
  size_t epos = sci.find('E');
  // Taking the exponent from the printed text counts the rounding: a value that rounds up to the
  // next power of ten gets that power's exponent.
  int e = std::atoi(sci.c_str() + epos + 1);
  int d = std::max(ndig - e - 1, 1);
  // The first test fails once the exponent falls below -4; the second bounds the digits before the
  // point, so the result fits in buf.
  if (d <= ndig + 3 && e <= 9) {
    std::snprintf(buf, sizeof buf, "%.*f", d, x);
    std::string s = buf;
    size_t last = s.find_last_not_of('0');
    // One zero is kept after a bare point, so 1234567 comes out as "1234567.0".
    if (s[last] == '.') ++last;
    s.resize(last + 1);
    return s;
  }
  std::string mant = sci.substr(0, epos);
  size_t dot = mant.find('.');
  int removable = std::max(ndig - 1, 0);
  while (removable > 0 && mant.size() > dot + 1 && mant.back() == '0') {
    mant.pop_back();
    --removable;
  }
  char sign = e < 0 ? '-' : '+';
  int ae = std::abs(e);
  // The exponent is written again without padding: "E-5", not "E-05".
  std::snprintf(buf, sizeof buf, "E%c%d", sign, ae);
  return mant + buf;
}

// The pattern is cut at its stars: the first segment is tied to the start of the text, the last to
// its end, and those between are placed in order. For "a*b?d" on "axxbcd", "a" takes position 0
// and "b?d" is tested on the last three characters, which match.
bool match(const std::string& text0, const std::string& pattern0) {
  const std::string t = rtrim(text0), p = rtrim(pattern0);
  if (p.empty()) return t.empty();
  // Segments between stars; "?" matches one character.
  auto segat = [&](const std::string& seg, size_t pos) {
    if (pos + seg.size() > t.size()) return false;
    for (size_t k = 0; k < seg.size(); ++k)
      if (seg[k] != '?' && seg[k] != t[pos + k]) return false;
    return true;
  };
  size_t tp = 0, pp = 0;
  bool star = false;
  // The limit is inclusive so that a pattern ending in a star still yields an empty last segment,
  // which matches whatever text is left.
  while (pp <= p.size()) {
    size_t ns = p.find('*', pp);
    std::string seg = p.substr(pp, ns == std::string::npos ? std::string::npos : ns - pp);
    bool last = ns == std::string::npos;
    if (last) {
      if (!star) return tp + seg.size() == t.size() && segat(seg, tp);
      // The last segment may not reuse text already taken: "ab*ba" refuses "aba", where one
      // character is left for two.
      if (seg.size() > t.size() - tp) return false;
      return segat(seg, t.size() - seg.size());
    }
    if (!star) {
      if (!segat(seg, tp)) return false;
      tp += seg.size();
    } else if (!seg.empty()) {
      // Taking the leftmost fit leaves the most text for later segments, so no backtracking is
      // needed.
      size_t q = tp;
      while (q + seg.size() <= t.size() && !segat(seg, q)) ++q;
      if (q + seg.size() > t.size()) return false;
      tp = q + seg.size();
    }
    star = true;
    pp = ns + 1;
  }
  return true;
}

void squeze(std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Starting as if after a blank drops the leading blanks; at most one trailing blank is then left
  // to remove.
  bool blank = true;
  for (char c : text) {
    if (c == ' ') {
      if (!blank) out += ' ';
      blank = true;
    } else {
      out += c;
      blank = false;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  text = out;
}

// The return value is the count to use: entries of words beyond it keep what they held before.
// Text after the first maxn words is ignored.
int split(const std::string& line, Words& words, int maxn) {
  int n = 0;
  size_t i = 0;
  while (n < maxn) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32) ++i;
    if (i >= line.size()) break;
    size_t b = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 32) ++i;
    if (static_cast<int>(words.size()) <= n) words.resize(n + 1);
    // An overlong word is cut to kWordLen, but i already stands past its end, so the rest does not
    // become another word.
    words[n++] = line.substr(b, std::min<size_t>(i - b, kWordLen));
  }
  return n;
}

// Returns the 1-based number of the alternative that begins with the word, 0 for none, -1 when
// ambiguous. In "red|green|grey*", "gr" gives -1, while "gree" gives 2 and becomes "green".
int inlist(std::string& word, const std::string& list0) {
  std::string list = rtrim(list0);
  // A star at the end of the list is a switch, not part of the last alternative: it asks for the
  // word to be completed.
  bool complete = !list.empty() && list.back() == '*';
  if (complete) list.pop_back();
  const std::string w = rtrim(word);
  // Start positions of the alternatives.
  size_t found = std::string::npos;
  int pos = 0;
  if (list.compare(0, w.size(), w) == 0) {
    found = 0;
  } else {
    size_t q = list.find("|" + w);
    if (q != std::string::npos) found = q + 1;
  }
  if (found == std::string::npos) return 0;
  for (size_t k = 0; k < found; ++k)
    if (list[k] == '|') ++pos;
  size_t end = list.find('|', found);
  if (end == std::string::npos) end = list.size();
  const std::string alt = list.substr(found, end - found);
  // An exact match skips the ambiguity test, so in "no|none" the word "no" gives 1. This relies on
  // the shorter alternative standing first.
  if (alt.size() != w.size()) {
    // An abbreviation: ambiguous when a later alternative begins with it.
    if (end < list.size() && list.find("|" + w, end) != std::string::npos) return -1;
  }
  if (complete) word = alt;
  return pos + 1;
}

// Elements count from 1, and separators inside single quotes do not divide: element 2 of
// "a,'b,c',d" is "'b,c'", quotes included. A missing element gives an empty string.
std::string elemnt(int n, const std::string& text, char sep) {
  int k = 1;
  bool quoted = false;
  std::string cur;
  for (char c : text) {
    if (c == '\'') quoted = !quoted;
    if (c == sep && !quoted) {
      if (k == n) return cur;
      ++k;
      cur.clear();
    } else {
      cur += c;
    }
  }
  return k == n ? rtrim(cur) : std::string();
}

namespace {

// Finds the range separator: the first "..", else (integers only) the first
// "-" that is not the first character. Returns npos and sets seplen 0 if none.
size_t findsep(const std::string& t, bool allowdash, size_t& seplen) {
  size_t p = t.find("..");
  if (p != std::string::npos) {
    seplen = 2;
    return p;
  }
  if (allowdash) {
    p = t.find('-');
    // A leading minus is a sign, and no later dash is looked for: "-5-3" goes whole to the
    // evaluator. A range with a negative start needs "..", as in "-5..3".
    if (p != std::string::npos && p != 0) {
      seplen = 1;
      return p;
    }
  }
  seplen = 0;
  return std::string::npos;
}

// On entry first and last hold the permitted limits, on return the chosen range; an omitted end
// keeps its limit. With limits 1 and 10, "3.." gives 3 to 10 and "8-12" is an error. After an
// error they may already have been overwritten.
template <class T, class Eval>
void range(const std::string& text, T& first, T& last, bool& err, bool allowdash, Eval eval) {
  err = false;
  const std::string t = trim(text);
  if (t == "*") return;
  // The limits are copied because first and last are overwritten before the final check against
  // them.
  const T lo = first, hi = last;
  size_t seplen;
  size_t p = findsep(t, allowdash, seplen);
  int flag = 0;
  if (p == std::string::npos) {
    T v = eval(t, flag);
    if (flag != 0) {
      err = true;
      return;
    }
    first = last = v;
  } else {
    if (t.size() < 3) {
      err = true;
      return;
    }
    std::string a = trim(t.substr(0, p)), b = trim(t.substr(p + seplen));
    if (!a.empty()) {
      first = eval(a, flag);
      if (flag != 0) err = true;
    }
    if (!b.empty()) {
      last = eval(b, flag);
      if (flag != 0) err = true;
    }
    if (err) return;
  }
  if (first < lo || first > hi || last < lo || last > hi || last < first) err = true;
}

}  // namespace

void rangei(const std::string& text, int& first, int& last, bool& err) {
  range(text, first, last, err, true, [](const std::string& s, int& f) { return ieva(s, f); });
}

// A dash does not separate reals, since a number such as 1.5E-3 would be split at its exponent.
void ranger(const std::string& text, double& first, double& last, bool& err) {
  range(text, first, last, err, false, [](const std::string& s, int& f) { return reva(s, f); });
}

void appext(std::string& name, const std::string& ext) {
  if (trim(name).empty()) return;
  lefstr(name);
  name = rtrim(name);
  // A name of control characters only is blank too.
  if (name.empty()) return;
  // A trailing "|" asks for the name without an extension; the mark itself is removed.
  if (name.back() == '|') {
    name.pop_back();
    return;
  }
  if (name == "*" || ext.empty()) return;
  // A device, pipe or the session's own output is named as it is: it is
  // written or read as named, never a file made beside it.
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
      (!S_ISREG(st.st_mode) || OutFile::stdstream(name) >= 0))
    return;
  // Only the part after the last directory mark is searched for the extension's first character:
  // with ".dat", "run.1/out" becomes "run.1/out.dat", while "out.1" stays as it is.
  size_t cut = name.find_last_of("/:]");
  size_t from = cut == std::string::npos ? 0 : cut + 1;
  if (name.find(ext[0], from) != std::string::npos) return;
  name += rtrim(ext);
}

// Does nothing unless m.safe is set; then a name that breaks a rule ends in a fatal message.
void chknam(const std::string& name0) {
  const MervolData& m = mervoldata;
  if (!m.safe) return;
  static const std::string allowed =
      "abcdefghijklmnopqrstuvwxyz0123456789-_.ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string name = rtrim(name0);
  std::string dir = rtrim(m.safdir);
  // The safe directory counts only when it is not blank, and a name is inside
  // it only when the directory text is followed by "/".
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string part;
  bool free = false;
  if (!dir.empty() && name.size() > dir.size() && name.compare(0, dir.size(), dir) == 0 &&
      (name[dir.size()] == '/' || dir == "/")) {
    part = name.substr(dir == "/" ? 1 : dir.size() + 1);
    // Below the named directory any characters pass, further "/" included, but the length and ".."
    // checks still apply. Elsewhere "/" is not among the allowed characters, so only plain names
    // pass, with or without "./".
    free = true;
  } else if (name.compare(0, 2, "./") == 0) {
    part = name.substr(2);
  } else {
    part = name;
  }
  if (part.empty()) fatmsg("Empty restricted filename.");
  if (part.size() > 31 || name.size() > 200) fatmsg("Restricted filename too long.");
  if (part.find("..") != std::string::npos) fatmsg("Restricted filename with \"..\" is illegal.");
  if (!free && part.find_first_not_of(allowed) != std::string::npos)
    fatmsg("Illegal restricted filename " + strq(name) + ".");
}
