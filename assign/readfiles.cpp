// Shift-list and peak-list text readers of the assignment: lines of 80
// characters, fields separated by blanks, each read with a fixed edit.
#include "assign/readfiles.h"

#include <algorithm>
#include <fstream>

#include "assign/control.h"
#include "assign/freeline.h"
#include "files/textio.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"

namespace readfiles_class {

namespace {

constexpr int kLineLen = 80;

std::string fname(const std::string& name) { return textio::rtrim(name); }

// Opens the file of the record; a file that cannot be read ends the program,
// and so does a line with a control byte (the check of every data file,
// which names the file and the line). An empty list holds no entry.
std::ifstream open_or_stop(const std::string& name) {
  std::ifstream in(fname(name), std::ios::binary);
  if (!in) error_class::print_err("Cannot read file \"" + fname(name) + "\"");
  if (!textcheck::checkfile(in, fname(name), true)) error_class::fail();
  return in;
}

// The next line as a text of 80 characters; false at the end of the file.
bool next_line(std::ifstream& in, std::string& line) {
  if (!textio::getline(in, line, kLineLen)) return false;
  line = textio::fmta(line, kLineLen);
  return true;
}

bool is_blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// Tabs (and a carriage return left by a Windows line end) count as blanks.
void detab(std::string& line) {
  for (char& c : line)
    if (c == '\t' || c == '\r') c = ' ';
}

// Left-adjusts the line; the position of its first blank (0 when none).
int left_adjust(std::string& line) {
  const size_t p = line.find_first_not_of(' ');
  line = p == std::string::npos ? std::string(kLineLen, ' ') : textio::fmta(line.substr(p), kLineLen);
  const size_t b = line.find(' ');
  return b == std::string::npos ? 0 : int(b) + 1;
}

// The field of the first k characters (the whole line when k is 0), read
// by an edit of width w: only its first w characters count.
std::string field(const std::string& line, int k, int w) {
  const std::string f = k > 0 ? line.substr(0, k) : line;
  return textio::cut(f, w);
}

// A blank integer field reads as 0.
bool read_i(const std::string& f, int w, int& v) {
  const std::string t = textio::cut(f, w);
  if (is_blank(t)) {
    v = 0;
    return true;
  }
  return textio::readintbn(t, w, v);
}

bool read_f(const std::string& f, int w, double& v) { return textio::readfixreal(textio::cut(f, w), 3, v); }

void bad_field(const std::string& name, int line) {
  error_class::print_err("Bad field in line " + std::to_string(line) + " of file \"" + fname(name) + "\"");
}

}  // namespace

void rem_blanks(std::string& line, int& k) {
  const int n = std::min<int>(std::max(k, 0), int(line.size()));
  line.replace(0, n, std::string(n, ' '));
  k = left_adjust(line);
}

bool sep_line(std::string& line, int& number, double& shift, double& dev, std::string& atomname,
              int& resnr) {
  detab(line);
  int k = left_adjust(line);
  bool ok = read_i(field(line, k, 4), 4, number);
  rem_blanks(line, k);
  ok = read_f(field(line, k, 7), 7, shift) && ok;
  rem_blanks(line, k);
  ok = read_f(field(line, k, 5), 5, dev) && ok;
  rem_blanks(line, k);
  atomname = textio::fmta(field(line, k, 5), 5);
  rem_blanks(line, k);
  ok = read_i(field(line, k, 3), 3, resnr) && ok;
  return ok;
}

bool sep_line2(std::string& line, int& number, double* shifts, int ndims, double& dev,
               std::string& atomname, int& resnr) {
  detab(line);
  int k = left_adjust(line);
  bool ok = read_i(field(line, k, 4), 4, number);
  rem_blanks(line, k);
  double v = 0.0;
  ok = read_f(field(line, k, 7), 7, v) && ok;
  for (int d = 0; d < ndims; ++d) shifts[d] = v;
  rem_blanks(line, k);
  ok = read_f(field(line, k, 5), 5, dev) && ok;
  rem_blanks(line, k);
  atomname = textio::fmta(field(line, k, 5), 5);
  rem_blanks(line, k);
  ok = read_i(field(line, k, 3), 3, resnr) && ok;
  return ok;
}

void get_nrlines(shiftlist& s) {
  std::ifstream in = open_or_stop(s.name);
  std::string line;
  s.nr = 0;
  while (next_line(in, line)) {
    detab(line);
    if (is_blank(line)) break;
    ++s.nr;
  }
}

void read_prot(shiftlist& s) {
  freeline::Line().i(s.nr).put();
  std::ifstream in = open_or_stop(s.name);
  std::string line;
  for (int i = 1; i <= s.nr; ++i) {
    if (!next_line(in, line)) bad_field(s.name, i);
    if (!sep_line(line, s.number(i), s.shift(i), s.dev(i), s.atomname(i), s.resnr(i))) bad_field(s.name, i);
  }
}

void init_prot(shiftlist& s, const std::string& name) {
  s.name = fname(name);
  if (!std::ifstream(s.name)) {
    freeline::Line().s("ERROR: Could not open file ").s(s.name).put();
    error_class::fail();
  }
  get_nrlines(s);
  s.number.alloc(s.nr);
  s.shift.alloc(s.nr);
  s.dev.alloc(s.nr);
  s.atomname.alloc(s.nr);
  s.resnr.alloc(s.nr);
  read_prot(s);
}

void get_format(peakfile& p) {
  std::ifstream in = open_or_stop(p.name);
  std::string line;
  p.nlines = 0;
  p.nheader = 1;
  p.ndims = 0;
  while (next_line(in, line)) {
    if (is_blank(line)) break;
    ++p.nlines;
    if (line[0] == '#') ++p.nheader;
    if (line.compare(0, 6, "#INAME") == 0) ++p.ndims;
  }
}

void read_peaks(peakfile& p) {
  freeline::Line().i(p.nlines).put();
  std::ifstream in = open_or_stop(p.name);
  std::string line;
  for (int i = 1; i <= p.nlines; ++i) {
    if (!next_line(in, line)) bad_field(p.name, i);
    if (i <= p.nheader) continue;
    if (!sep_line2(line, p.number(i), p.ndims > 0 ? p.ppm.col(i) : nullptr, p.ndims, p.dev(i), p.atomname(i),
                   p.resnr(i)))
      bad_field(p.name, i);
  }
}

void read_peaklist() {}

}  // namespace readfiles_class
