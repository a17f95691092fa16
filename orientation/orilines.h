// Lines of the RDC and PCS restraint files: the writers' fixed columns, kept
// readable by the readers, and the readers' test for lines they cannot take.
#pragma once
#include <string>
#include <vector>

namespace ori_lines {

// One written line. A value wider than its column is written whole, after a
// blank where it would touch the field before it, since the readers split
// lines at blanks. A value the readers could not take back as written (not
// finite, a real longer than a 20-character word, an integer longer than the
// 10 characters read of it, a name that is no word) is not written: the
// first one is kept in `bad`, and the writer refuses the whole file.
struct Line {
  std::string text;
  std::string bad;
  void integer(long long v, int w, const std::string& what);
  void real(double v, int w, int d, const std::string& what);
  // Left-aligned name in w characters.
  void name(const std::string& s, int w, const std::string& what);
  void blank() { text += ' '; }
  // An atom of a restraint: residue number, residue name and atom name.
  void atom(long long resnum, const std::string& res, const std::string& atm, const std::string& of);
  // The measured value with its tolerance and weight.
  void measured(double value, double tolerance, double weight, const std::string& of);
  // A value of the listings of back-calculated values, which no reader takes
  // back: whole, in fixed form up to 20 characters and in exponent form
  // beyond; never refused.
  void listed(double v, int w, int d);
};

// The writers' refusal: error naming the value; true when there was one.
bool refused(const std::string& bad);

// Whether a line of a word count the reader does not take is a damaged data
// line rather than one to pass over: a word with asterisks (a field that
// overflowed) or numbers run together (a word made of the characters of
// numbers that reads as none).
// A line led by an integer (the number of a data line) with a word count
// none of `counts` is a data line cut short or run on.
bool garbled(const std::vector<std::string>& words, const std::vector<std::size_t>& counts);

}  // namespace ori_lines
