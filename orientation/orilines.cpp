// Fixed-column lines of the RDC and PCS files that stay readable word by
// word, and the readers' test for damaged lines.
#include "orientation/orilines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"

namespace ori_lines {

namespace {

// Words of the readers: at most 20 characters; integers from their first 10.
constexpr std::size_t kWordLen = 20, kIntLen = 10;

// Ten significant digits in general form keep the refusal message short for huge values: 1e20
// gives "1e+20" here, where the fixed form would run to 21 digits.
std::string shown(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

bool numeric_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
         c == 'd' || c == 'D';
}

}  // namespace

void Line::integer(long long v, int w, const std::string& what) {
  // The digits are appended even when the value is refused, so the text keeps growing normally and
  // `bad` alone carries the refusal. A minus sign counts: 1234567890 passes with 10 characters,
  // -1234567890 does not.
  const std::string f = textio::fmtiw(v, w);
  if (std::to_string(v).size() > kIntLen && bad.empty()) bad = what + " (" + std::to_string(v) + ")";
  textio::addcol(text, f);
}

void Line::real(double v, int w, int d, const std::string& what) {
  char buf[64];
  // snprintf returns the length the full number needs, even beyond the buffer, so the test below
  // holds for huge values too. With d = 3, sixteen digits before the point make exactly 20
  // characters and pass; seventeen are refused.
  const int n = std::isfinite(v) ? std::snprintf(buf, sizeof buf, "%.*f", d, v) : -1;
  if (n < 0 || std::size_t(n) > kWordLen) {
    if (bad.empty()) bad = what + " (" + shown(v) + ")";
    textio::addcol(text, std::string(std::size_t(w), '*'));
    return;
  }
  textio::addcol(text, textio::fmtfw(v, w, d));
}

void Line::name(const std::string& s, int w, const std::string& what) {
  const std::string f = textio::fmta(s, w);
  // The test runs on the formatted column, not on s, because that is what a reader would meet. An
  // empty name or an inner blank ("H 1") would change the word count of the line. The unsigned
  // cast keeps bytes above 127 from counting as control characters.
  const std::string t = textio::rtrim(f);
  bool word = !t.empty();
  for (char c : t) word = word && static_cast<unsigned char>(c) > 32;
  if (!word && bad.empty()) bad = what + " (\"" + s + "\")";
  textio::addcol(text, f);
}

// `of` is appended directly to the descriptions, so it has to bring its own leading blank.
void Line::atom(long long resnum, const std::string& res, const std::string& atm, const std::string& of) {
  integer(resnum, 6, "residue number" + of);
  blank();
  name(res, 5, "residue name" + of);
  name(atm, 5, "atom name" + of);
}

void Line::measured(double value, double tolerance, double weight, const std::string& of) {
  real(value, 10, 3, "value" + of);
  real(tolerance, 8, 3, "tolerance" + of);
  real(weight, 8, 3, "weight" + of);
}

void Line::listed(double v, int w, int d) { textio::addcol(text, textio::fmtfx(v, w, d)); }

bool refused(const std::string& bad) {
  if (bad.empty()) return false;
  // The message says that nothing was written, so a writer has to ask here before it puts out its
  // first line.
  errmsg("The " + bad + " cannot be written to the file; nothing written.");
  return true;
}

bool garbled(const std::vector<std::string>& words, const std::vector<std::size_t>& counts) {
  int lead = 0;
  // The count is tested only behind a leading integer; other lines go on to the word test below.
  // For counts 6, 7 and 8 the message reads "6, 7 or 8".
  if (!words.empty() && textio::readint(words[0], lead) &&
      std::find(counts.begin(), counts.end(), words.size()) == counts.end()) {
    std::string allowed;
    for (std::size_t i = 0; i < counts.size(); ++i)
      allowed += (i == 0 ? "" : i + 1 == counts.size() ? " or " : ", ") + std::to_string(counts[i]);
    textcheck::fault("The line holds " + std::to_string(words.size()) + " fields: " + allowed +
                     " are expected.");
    return true;
  }
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    // A digit is required so that a lone "-" is not taken for a broken number. "12.345-67.890"
    // consists of number characters but does not read as one number, which marks two fields run
    // together.
    bool digit = false, numeric = true;
    for (char c : w) digit = digit || (c >= '0' && c <= '9'), numeric = numeric && numeric_char(c);
    double v = 0.0;
    if (w.find('*') != std::string::npos || (digit && numeric && !textio::readreal(w, v))) {
      textcheck::fault("Field " + std::to_string(k + 1) + " is \"" + textcheck::shown(w) +
                       "\": a number that fits its columns, with a blank before the next field, is expected.");
      return true;
    }
  }
  return false;
}

}  // namespace ori_lines
