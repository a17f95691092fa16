// Statistics files of the optimisation run and the export of the expected
// peaks as XEASY peak lists.
#include <iostream>
#include <sstream>

#include "assign/control.h"
#include "assign/datastruct.h"
#include "assign/freeline.h"
#include "files/textio.h"
#include "mervol/outfile.h"

namespace datastruct_class {

namespace {

using textio::fmtf;
using textio::fmti;

// The line counters live for the whole process: a second run in the same
// process goes on counting.
int TIME = 0;
double STEP = 0.5;
// Each file is written beside its name during the run and put in place by
// end_statistics: a run stopped part-way leaves the files of the last
// complete run.
OutFile& time_file() {
  static OutFile f;
  return f;
}
OutFile& step_file() {
  static OutFile f;
  return f;
}

void open_stat(OutFile& f, const char* name) {
  if (!f.open(name, false)) error_class::print_err(std::string("cannot write file ") + name);
}

void close_stat(OutFile& f) {
  if (!f.active()) return;
  const std::string name = f.target();
  if (!f.commit()) error_class::print_err("cannot write file " + name);
}

// The fields after the shifts of an export line.
void tail_fields(std::ostream& out, int nassign) {
  out << " 1 U " << fmtf(0.0, 11, 7) << ' ' << fmtf(0.0, 10, 7) << " e 0";
  for (int k = 1; k <= nassign; ++k) out << ' ' << fmti(0, 5);
}

}  // namespace

void start_statistics(datastruct& d) {
  d.statOn = true;
  open_stat(time_file(), "stat_time.txt");
  open_stat(step_file(), "stat_step.txt");
}

void print_statstep(const datastruct& d) {
  if (step_file().active()) step_file().stream() << fmtf(STEP, 4, 1) << ' ' << fmtf(d.avgScore, 7, 3) << '\n';
  STEP += 0.5;
}

void print_stattime(const datastruct& d, int n) {
  if (time_file().active())
    time_file().stream() << fmti(static_cast<long long>(TIME) * n, 5) << ' ' << fmtf(d.avgScore, 7, 3) << '\n';
  TIME += 1;
}

void end_statistics() {
  // A time file that cannot be put in place drops the step file too, so
  // that the two stay from the same run.
  if (time_file().active() && !time_file().commit()) {
    step_file().discard();
    error_class::print_err("cannot write file stat_time.txt");
  }
  close_stat(step_file());
}

void drop_statistics() {
  time_file().discard();
  step_file().discard();
}

std::string element_letter(int elem) {
  // Only the seven entries of the letter table and phosphorus have a letter;
  // nothing is read outside the table.
  static const char* const elements[8] = {"", "H", " ", " ", " ", " ", "c", "N"};
  if (elem >= 1 && elem <= 7) return elements[elem];
  return elem == 15 ? "P" : " ";
}

void make_measpeaks(datastruct& d) {
  for (int si = 1; si <= d.spectra.nSpecs; ++si) {
    const spec& s = d.spectra.specs(si);
    const int known = d.exppeaks.specpos.extent();
    const int e1 = si == 1 ? 1 : (si - 1 <= known ? d.exppeaks.specpos(si - 1) : 0) + 1;
    const int e2 = si <= known ? d.exppeaks.specpos(si) : e1 - 1;
    const int n = s.ndim;
    const std::string name = textio::rtrim(s.name) + ".newpeaks";
    OutFile file;
    if (!file.open(name, false)) error_class::print_err("cannot write file " + name);
    std::ostream& out = file.stream();
    out << "# Number of dimensions " << n << '\n';
    if (n == 2) out << "#FORMAT xeasy2D\n";
    if (n == 3) out << "#FORMAT xeasy3D\n";
    freeline::Line permline;
    for (int k = 1; k <= n; ++k) permline.i(s.perm(k));
    permline.put();
    std::string formatch;
    for (int k = 1; k <= n; ++k) {
      const std::string letter = element_letter(s.atomTypes(s.perm(k)));
      out << "#INAME " << letter << '\n';
      formatch += letter;
    }
    out << "#TELVAFORMAT " << formatch << '\n';
    for (int e = e1; e <= e2; ++e) {
      const exppeak& p = d.exppeaks.peaks(e);
      std::string line = fmti(n == 2 ? e : e - e1 + 1, 6);
      for (int k = 1; k <= n; ++k) line += ' ' + fmtf(d.cohs.cohs(p.cohs(s.perm(k))).expFreq, 7, 3);
      std::ostringstream tail;
      tail_fields(tail, n);
      out << textio::rtrim(line + tail.str()) << '\n';
    }
    if (!file.commit()) error_class::print_err("cannot write file " + name);
    freeline::Line().s("File written ").s(name).s(" with ").i(e2 - e1 + 1).s(" peaks ").put();
  }
}

}  // namespace datastruct_class
