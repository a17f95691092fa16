// Run steps of the assignment with their start and end lines, and the fatal
// report of the subsystem.
#include "assign/control.h"

#include <iostream>

#include "assign/assignalgo.h"
#include "assign/exppeakbuilder.h"
#include "assign/freeline.h"
#include "assign/scoring.h"
#include "assign/specbuilder.h"
#include "assign/writefiles.h"
#include "files/textio.h"
#include "mervol/sysos.h"

namespace control_class {

using textio::rtrim;

void print_statusstarts(const std::string& text) { freeline::Line().s(">> Start ").s(rtrim(text)).s("...").put(); }

void print_statusstarti(const std::string& text, int n) {
  freeline::Line().s(">> Start ").s(rtrim(text)).i(n).s("...").put();
}

void print_statusstartr(const std::string& text, double x) {
  freeline::Line().s(">> Start ").s(rtrim(text)).r(x).s("...").put();
}

void print_statusstartc(const std::string& text, const std::string& text2) {
  freeline::Line().s(">> Start ").s(rtrim(text)).s(" ").s(rtrim(text2)).s("...").put();
}

void print_statusend(const std::string& text) { freeline::Line().s(">> End ").s(text).put(); }

void load_spectra(datastruct& d) {
  print_statusstarts("read spectra");
  specbuilder_class::build_spectra(d.spectra);
  print_statusend("read spectra");
}

void load_atoms(datastruct& d) {
  freeline::line("read atoms");
  atombuilder_class::build_atoms(d.atoms);
  freeline::line("end read atoms");
}

void load_res(datastruct& d) {
  print_statusstarts("read residue library");
  reslib_class::init_reslib(d.reslib);
  print_statusend("read residue library");
}

void make_coh(datastruct& d) {
  print_statusstarts("make coherences");
  allcohs_class::init_allcohs(d.cohs, d.atoms, d.reslib);
  print_statusend("make coherences");
}

void load_exppeaks(datastruct& d) {
  print_statusstarts("load expected peaks");
  exppeakbuilder_class::build_peaks(d.exppeaks, d.atoms, d.cohs, d.spectra.nSpecs);
  datastruct_class::calc_degfactor(d);
  print_statusend("load expected peaks");
}

void init_score(datastruct& d) {
  print_statusstarts("make scoring tables");
  score_class::init_tables(d);
  print_statusend("make scoring tables");
}

void load_assignment(datastruct& d, const std::string& file) {
  print_statusstartc("load assignment", file);
  writefiles_class::read_ass(d, file);
  print_statusend("load assignment");
}

void rebuild_assignment(datastruct& d) {
  print_statusstarts("rebuild assignment");
  assign a;
  assign_class::init_assign(a, d);
  assign_class::rebuild_ass(a);
  assign_class::del_assign(a);
  print_statusend("rebuild assignment");
}

std::string score_line(double s) { return "Score  " + textio::fmtf(s, 9, 5); }

void score_assignment(datastruct& d) {
  print_statusstarts("score assignment");
  score_class::score_ass(d, d.score);
  std::cout << score_line(d.score) << '\n';
  print_statusend("score assignment");
}

void write_localscore(datastruct& d, const std::string& file) {
  print_statusstartc("write local scoring to file", file);
  writefiles_class::write_score(d, file);
  print_statusend("write local scoring to file");
}

}  // namespace control_class

namespace error_class {

void print_err(const std::string& message) {
  freeline::Line().s("*** ERROR: ").s(message).put();
  stopit(1);
}

}  // namespace error_class
