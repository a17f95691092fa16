// Shift-list and peak-list text readers of the assignment: lines of at least
// 80 characters, fields separated by blanks, each read whole by its kind;
// and the loading of every file the assignment reads.
#include "assign/readfiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "assign/control.h"
#include "assign/freeline.h"
#include "files/textio.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"

namespace readfiles_class {

namespace {

constexpr int kLineLen = 80;

std::string fname(const std::string& name) { return textio::rtrim(name); }

// The file of the record read once, whole (see loadtext); a file that
// cannot be opened or read ends the step, and so does a line with a control
// byte (the check of every data file, which names the file and the line).
// An empty list holds no entry.
void load_or_stop(const std::string& name, std::istringstream& text) {
  const int r = loadtext(fname(name), text, true);
  if (r > 0) error_class::print_err("Cannot read file \"" + fname(name) + "\"");
  if (r < 0) error_class::fail();
}

// A line of the layout is 80 characters: a shorter one is padded with
// blanks, a longer one is kept whole, so that no field loses characters.
void pad(std::string& line) {
  if (line.size() < size_t(kLineLen)) line.resize(size_t(kLineLen), ' ');
}

// The next line, at least 80 characters; false at the end of the file.
bool next_line(std::istream& in, std::string& line) {
  if (!textio::getline(in, line, kLineLen)) return false;
  pad(line);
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
  line = p == std::string::npos ? std::string(kLineLen, ' ') : line.substr(p);
  pad(line);
  const size_t b = line.find(' ');
  return b == std::string::npos ? 0 : int(b) + 1;
}

// The field of the first k characters (the whole line when k is 0). Its
// edit width is that of the layout, no limit of the value: a number is read
// from the whole field, and a longer name does not fit and is refused.
std::string field(const std::string& line, int k) { return k > 0 ? line.substr(0, size_t(k)) : line; }

// A blank integer field reads as 0.
bool read_i(const std::string& f, int& v) {
  if (is_blank(f)) {
    v = 0;
    return true;
  }
  return textio::readintbn(f, v);
}

bool read_f(const std::string& f, double& v) { return textio::readfixreal(f, 3, v); }

// A text field of w characters: a shorter one is padded with blanks.
bool read_a(const std::string& f, int w, std::string& v) {
  const std::string t = textio::rtrim(f);
  if (t.size() > size_t(w)) return false;
  v = textio::fmta(t, w);
  return true;
}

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
  bool ok = read_i(field(line, k), number);
  rem_blanks(line, k);
  ok = read_f(field(line, k), shift) && ok;
  rem_blanks(line, k);
  ok = read_f(field(line, k), dev) && ok;
  rem_blanks(line, k);
  ok = read_a(field(line, k), 5, atomname) && ok;
  rem_blanks(line, k);
  ok = read_i(field(line, k), resnr) && ok;
  return ok;
}

bool sep_line2(std::string& line, int& number, double* shifts, int ndims, double& dev,
               std::string& atomname, int& resnr) {
  detab(line);
  int k = left_adjust(line);
  bool ok = read_i(field(line, k), number);
  rem_blanks(line, k);
  double v = 0.0;
  ok = read_f(field(line, k), v) && ok;
  for (int d = 0; d < ndims; ++d) shifts[d] = v;
  rem_blanks(line, k);
  ok = read_f(field(line, k), dev) && ok;
  rem_blanks(line, k);
  ok = read_a(field(line, k), 5, atomname) && ok;
  rem_blanks(line, k);
  ok = read_i(field(line, k), resnr) && ok;
  return ok;
}

namespace {

// The number of lines before the first blank line or the end of the text.
int count_lines(std::istream& in) {
  std::string line;
  int n = 0;
  while (next_line(in, line)) {
    detab(line);
    if (is_blank(line)) break;
    ++n;
  }
  return n;
}

// Reads s.nr entries from the text into the record's arrays.
void read_entries(std::istream& in, shiftlist& s) {
  freeline::Line().i(s.nr).put();
  std::string line;
  for (int i = 1; i <= s.nr; ++i) {
    if (!next_line(in, line)) bad_field(s.name, i);
    if (!sep_line(line, s.number(i), s.shift(i), s.dev(i), s.atomname(i), s.resnr(i))) bad_field(s.name, i);
  }
}

}  // namespace

int loadtext(const std::string& name, std::istringstream& text, bool empty_ok) {
  std::ifstream in;
  if (!textio::openread(in, name)) return 1;
  return textcheck::loadfile(in, name, text, empty_ok) ? 0 : -1;
}

void get_nrlines(shiftlist& s) {
  std::istringstream in;
  load_or_stop(s.name, in);
  s.nr = count_lines(in);
}

void read_prot(shiftlist& s) {
  std::istringstream in;
  load_or_stop(s.name, in);
  read_entries(in, s);
}

void init_prot(shiftlist& s, const std::string& name) {
  // The file is read once (a named pipe reads whole) and the list is built
  // apart: a refused file leaves the record as it was.
  shiftlist r;
  r.name = fname(name);
  std::istringstream in;
  const int loaded = loadtext(r.name, in, true);
  if (loaded > 0) {
    freeline::Line().s("ERROR: Could not open file ").s(r.name).put();
    error_class::fail();
  }
  if (loaded < 0) error_class::fail();
  r.nr = count_lines(in);
  r.number.alloc(r.nr);
  r.shift.alloc(r.nr);
  r.dev.alloc(r.nr);
  r.atomname.alloc(r.nr);
  r.resnr.alloc(r.nr);
  in.clear();
  in.seekg(0);
  read_entries(in, r);
  s = std::move(r);
}

void get_format(peakfile& p) {
  std::istringstream in;
  load_or_stop(p.name, in);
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
  // The lines are kept for read_peaks, so that a pipe is read only once.
  p.text = in.str();
}

void read_peaks(peakfile& p) {
  freeline::Line().i(p.nlines).put();
  std::istringstream in;
  if (!p.text.empty()) {
    in.str(std::move(p.text));
    p.text.clear();
  } else {
    load_or_stop(p.name, in);
  }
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
