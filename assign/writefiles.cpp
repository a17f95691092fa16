// Writers and reader of the assignment, shift-list, score and score-list files.
#include "assign/writefiles.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "assign/control.h"
#include "assign/freeline.h"
#include "assign/readfiles.h"
#include "mervol/outfile.h"
#include "files/textio.h"

namespace writefiles_class {

namespace {

using textio::fmta;
using textio::fmtf;
using textio::fmti;

// A new file is written beside the named one and put in its place when
// complete: a run stopped part-way leaves the old file.
void open_new(OutFile& out, const std::string& name) {
  if (!out.open(name, false)) error_class::print_err("cannot write file " + name);
}

void commit_new(OutFile& out, const std::string& name) {
  if (!out.commit()) error_class::print_err("cannot write file " + name);
}


// An (Iw) field with blanks ignored; an all-blank field is 0.
bool read_field(const std::string& line, int from, int w, int& v) {
  std::string f = line.size() > size_t(from) ? line.substr(from, w) : std::string();
  std::string digits;
  for (char c : f)
    if (c != ' ' && c != '\t') digits += c;
  if (digits.empty()) {
    v = 0;
    return true;
  }
  return textio::readintbn(digits, v);
}

// The two numbers of a line of the assignment file. The layout keeps them in
// columns 1-6 and 9-14, one word to a field, and what follows column 14
// after a blank is not read. A line whose words do not keep to those
// columns (a number running over the edge of its field, standing in columns
// 7-8, or two words in one field, as "1<tab>5" gives) would read a part of a
// number, or two numbers joined, as the value: it is read by its words, each
// whole, and must then hold exactly two.
bool read_row(const std::string& line, int& e, int& p) {
  bool columns = true;
  int first = 0, second = 0;
  for (size_t a = 0; a < line.size();) {
    a = line.find_first_not_of(' ', a);
    if (a == std::string::npos) break;
    size_t b = line.find(' ', a);
    if (b == std::string::npos) b = line.size();
    if (b <= 6) ++first;
    else if (a >= 8 && b <= 14) ++second;
    else if (a < 14) columns = false;
    a = b;
  }
  columns = columns && first <= 1 && second <= 1;
  if (columns) return read_field(line, 0, 6, e) && read_field(line, 8, 6, p);
  const std::vector<std::string> w = textio::split(line, 3);
  return w.size() == 2 && textio::readint(w[0], e) && textio::readint(w[1], p);
}

}  // namespace

void write_ass(const datastruct& d, const std::string& file) {
  const std::string name = file.empty() ? std::string("ass.txt") : textio::rtrim(file);
  OutFile dest;
  open_new(dest, name);
  std::ostream& out = dest.stream();
  const int n = d.ass.allocated() ? d.ass.extent(1) : 0;
  for (int k = 1; k <= n; ++k) out << fmti(d.ass(k, 1), 6) << "  " << fmti(d.ass(k, 2), 6) << '\n';
  commit_new(dest, name);
}

void read_ass(datastruct& d, const std::string& file) {
  const std::string name = textio::rtrim(file);
  const int n = d.exppeaks.nrpeaks;
  // The file is read once, whole (a named pipe reads like a file); a line
  // with a control byte, or a file with nothing in it, is refused naming the
  // file (and the line) before anything is read.
  std::istringstream in;
  const int loaded = readfiles_class::loadtext(name, in, false);
  if (loaded > 0) error_class::print_err("cannot open assignment file " + name);
  if (loaded < 0) error_class::fail();
  // Rows are read and checked in full before the table changes: a wrong
  // number would corrupt links and coherence sums later.
  std::vector<int> rows(size_t(n) * 2);
  std::vector<char> seen(size_t(n) + 1, 0);
  std::string line;
  for (int k = 1; k <= n; ++k) {
    const std::string where = " in file " + name + ", line " + std::to_string(k);
    // Tabs read as blanks; a carriage return of a Windows line end is dropped.
    if (!textio::getline(in, line)) error_class::print_err("assignment file too short" + where);
    int e = 0, p = 0;
    if (!read_row(line, e, p)) error_class::print_err("unreadable number" + where);
    if (e < 1 || e > n) error_class::print_err("expected peak " + std::to_string(e) + " out of range" + where);
    if (seen[size_t(e)]) error_class::print_err("expected peak " + std::to_string(e) + " repeated" + where);
    seen[size_t(e)] = 1;
    const int s = d.exppeaks.peaks(e).spec;
    const int np = d.spectra.specs(s).npeaks;
    if (p < 0 || p > np) error_class::print_err("measured peak " + std::to_string(p) + " out of range" + where);
    rows[size_t(k - 1) * 2] = e;
    rows[size_t(k - 1) * 2 + 1] = p;
  }
  // A table of another size would be written past its end.
  if (!d.ass.allocated() || d.ass.extent(1) != n || d.ass.extent(2) != 2) d.ass.alloc(n, 2);
  for (int k = 1; k <= n; ++k) {
    d.ass(k, 1) = rows[size_t(k - 1) * 2];
    d.ass(k, 2) = rows[size_t(k - 1) * 2 + 1];
  }
}

void write_prot(const datastruct& d, const std::string& file) {
  const std::string name = file.empty() ? std::string("ass.prot") : textio::rtrim(file);
  if (!file.empty()) freeline::Line().s(file).put();
  OutFile dest;
  open_new(dest, name);
  std::ostream& out = dest.stream();
  for (int c = 1; c <= d.cohs.nCohs; ++c) {
    const coh& h = d.cohs.cohs(c);
    const double f = h.active && h.freq != kNoFreq ? h.freq : 999.0;
    out << fmti(c, 6) << ' ' << fmtf(f, 7, 3) << ' ' << fmtf(0.0, 6, 3) << ' ' << fmta(h.name, 4) << "  "
        << fmti(h.resNr, 4) << '\n';
  }
  commit_new(dest, name);
}

void write_score(const datastruct& d, const std::string& file) {
  const std::string name = file.empty() ? std::string("score.txt") : textio::rtrim(file);
  if (!file.empty()) freeline::Line().s(file).put();
  OutFile dest;
  open_new(dest, name);
  std::ostream& out = dest.stream();
  const int nspec = d.spectra.nSpecs;
  for (int c = 1; c <= d.cohs.nCohs; ++c) {
    const coh& h = d.cohs.cohs(c);
    int nspecAss = 0;
    for (int s = 1; s <= nspec; ++s)
      if (h.nAssPeaks.allocated() && h.nAssPeaks(s) != 0) ++nspecAss;
    const float v9 = float(h.nAssExp) * 100.0f / float(std::max(h.nExpPeaks, 1));
    const float v10 = float(nspecAss) * 100.0f / float(std::max(h.nSpecExp, 1));
    const double vals[13] = {h.scoreCorr, h.sumScore, h.partAss, h.partDegen, h.partPeak,
                             h.partFreq,  h.partDev,  double(float(h.nExpPeaks)), double(v9),
                             double(v10), double(float(h.nShared)), double(float(h.nForeign)),
                             double(float(h.nInWindow))};
    out << fmti(c, 6) << ' ' << fmta(h.name, 4) << "  " << fmti(h.resNr, 4);
    for (double v : vals) out << ' ' << fmtf(v, 7, 2);
    out << '\n';
  }
  commit_new(dest, name);
}

// The list of scores grows by one line per run; a line that cannot be
// written whole is cut back, so the list keeps only complete lines.
void write_globalscore(double score, const std::string& text) {
  OutFile out;
  if (!out.open("scoring.txt", true)) error_class::print_err("cannot write file scoring.txt");
  out.stream() << text << ' ' << fmtf(score, 7, 3) << '\n';
  if (!out.commit()) error_class::print_err("cannot write file scoring.txt");
}

}  // namespace writefiles_class
