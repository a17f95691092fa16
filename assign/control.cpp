// Run steps of the assignment with their start and end lines, and the fatal
// report of the subsystem.
#include "assign/control.h"

#include <iostream>

#include "assign/assignalgo.h"
#include "assign/exppeakbuilder.h"
#include "assign/freeline.h"
#include "assign/readfiles.h"
#include "assign/values.h"
#include "assign/scoring.h"
#include "assign/specbuilder.h"
#include "assign/writefiles.h"
#include "files/textio.h"
#include "mervol/sysos.h"

namespace control_class {

using textio::rtrim;

// Trailing blanks are cut so that the dots follow the text directly. The end line below prints its
// text as given.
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

// Reads the atoms and the residue library, so both must be loaded before.
void make_coh(datastruct& d) {
  print_statusstarts("make coherences");
  allcohs_class::init_allcohs(d.cohs, d.atoms, d.reslib);
  print_statusend("make coherences");
}

// Needs the spectra, atoms and coherences. The peaks are built first, then checked against the
// spectra, and calc_degfactor comes last because it derives the count of each spectrum from the
// peak positions just built.
void load_exppeaks(datastruct& d) {
  print_statusstarts("load expected peaks");
  exppeakbuilder_class::build_peaks(d.exppeaks, d.atoms, d.cohs, d.spectra.nSpecs);
  exppeakbuilder_class::check_spectra(d.exppeaks, d.cohs, d.spectra);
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

// The search record lives only for this step; the rebuilt assignment stays in the problem record
// it was initialised with.
void rebuild_assignment(datastruct& d) {
  print_statusstarts("rebuild assignment");
  assign a;
  assign_class::init_assign(a, d);
  assign_class::rebuild_ass(a);
  assign_class::del_assign(a);
  print_statusend("rebuild assignment");
}

std::string score_line(double s) { return "Score  " + textio::fmtf(s, 9, 5); }

// Sets d.score only. d.scoreSig keeps its earlier value, which matters if the assignment is saved
// as a member afterwards, since both are stored there.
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

void set_randseed(int seed) { parameter_class::set_seed(seed); }

void make_equivpeaks(datastruct& d) {
  print_statusstarts("find equivalent peaks");
  allexppeaks_class::make_equiv(d.exppeaks, d.cohs);
  print_statusend("find equivalent peaks");
}

// popSize must be set first, because the next two calls take their size from it.
void init_population(datastruct& d, int n) {
  datastruct_class::init_populationdata(d, n);
  allexppeaks_class::init_populationep(d.exppeaks, d.popSize);
  allcohs_class::init_populationc(d.cohs, d.popSize);
}

void load_fixedshifts(datastruct& d, const std::string& file, bool fix) {
  print_statusstarts("load shifts from file");
  shiftlist list;
  readfiles_class::init_prot(list, file);
  allcohs_class::set_fixedfreqs(d.cohs, list, fix);
  print_statusend("load shifts from file");
}

namespace {

// One pass on a search record made by init: every expected peak starts free.
template <class Init>
void run_pass(datastruct& d, int n, const char* text, Init init) {
  // The order matters: init ties the record to the problem before the peaks are reset, and the
  // scoring runs on the finished assignment. score_all fills both d.score and d.scoreSig, which
  // copy_assignment later stores with the member.
  print_statusstarts(text);
  assign a;
  init(a);
  assign_class::reset_allpeakass(a);
  assign_class::run(a, n);
  score_class::score_all(d, d.score, d.scoreSig);
  assign_class::del_assign(a);
  print_statusend(text);
}

}  // namespace

void run_localopt(datastruct& d, int n) {
  run_pass(d, n, "local optimisation", [&d](assign& a) { assign_class::init_assign(a, d); });
}

// Differs from the local pass only in the init, which marks the record as evolutionary and stores
// the exponent. The choice reads activeAss, so parents should be selected before; with none
// selected there are no votes.
void run_evolopt(datastruct& d, int n, double exponent) {
  run_pass(d, n, "evolutionary optimisation",
           [&d, exponent](assign& a) { assign_class::init_assignevol(a, d, exponent); });
}

// Stores the scores as they stand in the record, so a pass has to score the assignment first. The
// member number i starts at 1 and must lie within the population size given to init_population.
void copy_assignment(datastruct& d, int i, double& s, double& avg) {
  print_statusstarti("save assignment", i);
  datastruct_class::save_assall(d, i);
  s = d.popScore(i);
  std::cout << score_line(s) << '\n';
  avg = d.avgScore;
  print_statusend("save assignment");
}

// Copies whatever assignment is current; it does not compare scores. The caller decides when the
// current one is the best.
void save_best(datastruct& d) {
  print_statusstarts("save best solution");
  datastruct_class::save(d);
  print_statusend("save best solution");
}

// Ranks members by popScoreSig, so the values for lo..hi must be filled, either by copy_assignment
// or anew by score_population.
void select_activeass(datastruct& d, int nact, int lo, int hi, double f) {
  print_statusstarts("select active assignments");
  datastruct_class::select_ass(d, nact, lo, hi, f);
  print_statusend("select active assignments");
}

// Overwrites popScoreSig for lo..hi and leaves popScore as it was saved.
void score_population(datastruct& d, int lo, int hi) {
  print_statusstarts("score population");
  score_class::score_pop(d, lo, hi);
  print_statusend("score population");
}

void write_assignment(datastruct& d, const std::string& base) {
  // Trimming comes before the ending is added, otherwise padding would end up inside the name:
  // "run1  " becomes "run1.txt".
  const std::string file = rtrim(base) + ".txt";
  print_statusstartc("write assignment to file", file);
  writefiles_class::write_ass(d, file);
  print_statusend("write assignment to file");
}

void write_protfile(datastruct& d, const std::string& base) {
  const std::string file = rtrim(base) + ".prot";
  print_statusstartc("write prot-File", file);
  writefiles_class::write_prot(d, file);
  print_statusend("write prot-File");
}

void write_globalscorelist(double score, const std::string& base) {
  print_statusstarts("add score to list scoring.txt");
  writefiles_class::write_globalscore(score, rtrim(base));
  print_statusend("add score to list scoring.txt");
}

void print_bestresult(datastruct& d) {
  print_statusstarts("print best solution");
  datastruct_class::print_result(d);
  print_statusend("print best solution");
}

void make_statistics(datastruct& d) { datastruct_class::start_statistics(d); }

// Does nothing until make_statistics has switched statOn on, so callers need not test it. The same
// holds for print_statistics2.
void print_statistics1(datastruct& d) {
  if (d.statOn) datastruct_class::print_statstep(d);
}

void print_statistics2(datastruct& d, int n) {
  if (d.statOn) datastruct_class::print_stattime(d, n);
}

}  // namespace control_class

namespace error_class {

namespace {
// A counter rather than a flag, so that Recover objects can nest: when an inner one ends, failures
// still throw for the outer one. It is a plain int shared by the whole process.
int g_recover = 0;
}  // namespace

Recover::Recover() { ++g_recover; }
Recover::~Recover() { --g_recover; }

// With no Recover alive the program ends here with status 1. Otherwise the error flag is set
// before the throw, so it is already up when the command catches assign_error. Either way control
// does not come back to the caller.
void fail() {
  if (g_recover == 0) stopit(1);
  seterr();
  throw assign_error{};
}

// The message is put out before fail, which does not return.
void print_err(const std::string& message) {
  freeline::Line().s("*** ERROR: ").s(message).put();
  fail();
}

}  // namespace error_class
