// Shared part of the fuzz targets: set-up in a scratch directory, the fixed
// state and its restoration, the stop and line hooks, and the invariants.
#include "tests/fuzz/harness.h"

#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <set>
#include <sstream>
#include <utility>

#include "files/library.h"
#include "files/readcmd.h"
#include "files/writecmd.h"
#include "labelling/labeldata.h"
#include "main/telva.h"
#include "mervol/control.h"
#include "mervol/cycle.h"
#include "mervol/mervol.h"
#include "mervol/mervoldata.h"
#include "mervol/outfile.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"
#include "model/selectdata.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "analysis/sysvars.h"
#include "mervol/grafdata.h"
#include "orientation/oirestr.h"
#include "orientation/oridata.h"
#include "orientation/orihist.h"
#include "orientation/orinum.h"
#include "restraints/noeassign.h"
#include "structure/griddata.h"
#include "structure/mdkern.h"
#include "tests/unit/finitestate.h"

namespace fuzz {

namespace {

// Thrown by the stop hook: an intended end of the program (quit, a fatal
// message, the end of the input), which the fuzzer counts as a clean run.
struct Stop {
  int status;
};

// Lines and time one input may take: a longer run (a loop of the command
// language, many costly commands) is ended like an interrupt, between two
// lines, so that no input takes long. Only a single command can outlast it.
constexpr long kMaxTurns = 20000;
constexpr auto kMaxTime = std::chrono::milliseconds(400);
long g_turns = 0;
std::chrono::steady_clock::time_point g_begin;

// The interpreter's flags that the next input starts from (the open units
// themselves are closed instead of copied).
struct MervolScalars {
  int infos, infof, infos2, infof2, iecho, iured, iured0, icrank, iploop;
  std::string prompt, safdir;
  bool safe, child;
  double timing;
};

struct Fixed {
  Telvadata telva;
  Spectradata spectra;
  Selectdata select;
  LabLabeldata lab;
  CycleState cycle;
  LoopData loop;
  ParamData param;
  // State of the subsystems that whole sessions reach (orientation data,
  // grids, dynamics, plots, the assignment's support).
  OriData ori;
  DArr<oi_record> dipoles;
  DArr<int> oriidx;
  ori_math::AmbsaBlock amb;
  Gridset gset;  // griddata's settings, which it refers to
  LArr allow, swcco;
  IArr ifd, ifa, ifda, lfda, ifdord, idd, ndcod, idcod;
  SArr cdf;
  int nfa = 0, nfl = 0, nconf = 0;
  double ftfmin = 0.0, ftfmax = 0.0;
  MdData md;
  Supdata sup;
  MervolScalars mervol;
  std::vector<std::string> var, vardef, alias, alidef;
  int nvar, nalias, iunit;
  int nlvar[vardata::kMaxUnit + 2];
  std::string filnam[vardata::kMaxUnit + 2];
  std::set<std::string> files;  // of the scratch directory
  std::string library, counts, labellings;  // as the promises compare them
};
Fixed* g_fixed = nullptr;
bool g_ended = false;  // the last run ended by a fatal message
std::string g_dir;
bool g_started = false;

void on_stop(int status) { throw Stop{status}; }

void on_line() {
  if (++g_turns > kMaxTurns || std::chrono::steady_clock::now() - g_begin > kMaxTime) throw Stop{-1};
}

void save(Fixed& f) {
  f.telva = telvadata;
  f.spectra = spectradata;
  f.select = selectdata;
  f.lab = lab_labeldata;
  f.cycle = cyc;
  f.loop = loopdata;
  f.param = paramdata;
  f.ori = ori_data, f.dipoles = ori_oi::full_dipoles, f.oriidx = ori_histogram::ori_indexes;
  f.amb = ori_math::ambsa, f.gset = gridset, f.md = mddata, f.sup = supdata;
  const Griddata& g = griddata;
  f.allow = g.allow, f.swcco = g.swcco, f.ifd = g.ifd, f.ifa = g.ifa, f.ifda = g.ifda, f.lfda = g.lfda;
  f.ifdord = g.ifdord, f.idd = g.idd, f.ndcod = g.ndcod, f.idcod = g.idcod, f.cdf = g.cdf;
  f.nfa = g.nfa, f.nfl = g.nfl, f.nconf = g.nconf, f.ftfmin = g.ftfmin, f.ftfmax = g.ftfmax;
  const MervolData& m = mervoldata;
  f.mervol = {m.infos, m.infof, m.infos2, m.infof2, m.iecho, m.iured, m.iured0, m.icrank, m.iploop,
              m.prompt, m.safdir, m.safe, m.child, m.timing};
  f.var = vardata::var, f.vardef = vardata::vardef, f.alias = vardata::alias, f.alidef = vardata::alidef;
  f.nvar = vardata::nvar, f.nalias = vardata::nalias, f.iunit = vardata::iunit;
  for (int i = 0; i < vardata::kMaxUnit + 2; ++i) f.nlvar[i] = vardata::nlvar[i], f.filnam[i] = vardata::filnam[i];
  for (const auto& e : std::filesystem::directory_iterator(g_dir)) f.files.insert(e.path().filename());
}

// The data of the session (not its plot document, output units and
// interpreter flags): what a read changes.
void restore_data(const Fixed& f) {
  telvadata = f.telva;
  spectradata = f.spectra;
  selectdata = f.select;
  lab_labeldata = f.lab;
  cyc = f.cycle;
  loopdata = f.loop;
  paramdata = f.param;
  ori_data = f.ori, ori_oi::full_dipoles = f.dipoles, ori_histogram::ori_indexes = f.oriidx;
  ori_math::ambsa = f.amb, gridset = f.gset, mddata = f.md, supdata = f.sup;
  Griddata& g = griddata;
  g.allow = f.allow, g.swcco = f.swcco, g.ifd = f.ifd, g.ifa = f.ifa, g.ifda = f.ifda, g.lfda = f.lfda;
  g.ifdord = f.ifdord, g.idd = f.idd, g.ndcod = f.ndcod, g.idcod = f.idcod, g.cdf = f.cdf;
  g.nfa = f.nfa, g.nfl = f.nfl, g.nconf = f.nconf, g.ftfmin = f.ftfmin, g.ftfmax = f.ftfmax;
  vardata::var = f.var, vardata::vardef = f.vardef, vardata::alias = f.alias, vardata::alidef = f.alidef;
  vardata::nvar = f.nvar, vardata::nalias = f.nalias;
}

void restore(const Fixed& f) {
  restore_data(f);
  // The plotting state as at start-up (no document, no plot file).
  grafdata = GrafData();
  ginit();
  MervolData& m = mervoldata;
  m.units.clear();
  const MervolScalars& s = f.mervol;
  m.erflag = 0, m.intrpt = 0;
  m.infos = s.infos, m.infof = s.infof, m.infos2 = s.infos2, m.infof2 = s.infof2, m.iecho = s.iecho;
  m.iured = s.iured, m.iured0 = s.iured0, m.icrank = s.icrank, m.iploop = s.iploop;
  m.prompt = s.prompt, m.safdir = s.safdir, m.safe = s.safe, m.child = s.child, m.timing = s.timing;
  vardata::var = f.var, vardata::vardef = f.vardef, vardata::alias = f.alias, vardata::alidef = f.alidef;
  vardata::nvar = f.nvar, vardata::nalias = f.nalias, vardata::iunit = f.iunit;
  for (int i = 0; i < vardata::kMaxUnit + 2; ++i) vardata::nlvar[i] = f.nlvar[i], vardata::filnam[i] = f.filnam[i];
  clrarg();
}

// Files an input wrote must not change what the next one reads.
void tidy(const Fixed& f) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g_dir, ec))
    if (!f.files.count(e.path().filename())) std::filesystem::remove_all(e.path(), ec);
}

// ---- files read back ----
// Every file a command puts in place (through the output every writer uses)
// is read back by its own reader into a copy of the session; a file the
// program wrote and said written that its reader refuses fails the input.

std::vector<std::string> g_written;  // files put in place by the current command

bool on_commit(const std::string& target) {
  g_written.push_back(target);
  return false;
}

// The command being run, as its handler got it: the table word and words.
struct Called {
  std::string word;
  Words words;
};
Called g_called;

// Every handler of the tables is called through a trampoline of its own
// that notes the command before running it.
constexpr int kMaxSlots = 256;
std::vector<std::pair<std::string, Handler>> g_slots;

template <int I>
void trampoline(Words& par, int& count, int len) {
  g_called.word = g_slots[I].first;
  g_called.words.assign(par.begin(), par.begin() + std::clamp(count, 0, int(par.size())));
  g_slots[I].second(par, count, len);
}
template <int... I>
constexpr std::array<Handler, sizeof...(I)> trampolines(std::integer_sequence<int, I...>) {
  return {trampoline<I>...};
}
constexpr std::array<Handler, kMaxSlots> kTrampolines = trampolines(std::make_integer_sequence<int, kMaxSlots>());

// The table with every handler noting its command; made once per table.
const std::vector<CommandSlot>& watched(const std::vector<CommandSlot>& table) {
  static std::list<std::pair<const std::vector<CommandSlot>*, std::vector<CommandSlot>>> made;
  for (const auto& [t, w] : made)
    if (t == &table) return w;
  std::vector<CommandSlot> w = table;
  for (CommandSlot& s : w)
    if (s.handler) {
      if (g_slots.size() >= size_t(kMaxSlots)) fail("more command slots than trampolines");
      g_slots.emplace_back(s.word, s.handler);
      s.handler = kTrampolines[g_slots.size() - 1];
    }
  made.emplace_back(&table, std::move(w));
  return made.back().second;
}

// The handler of a command word as first typed (the tables' own handlers).
Handler handler_of(const std::string& word) {
  for (const auto& [w, h] : g_slots)
    if (w == word) return h;
  return nullptr;
}

std::string joined(const Words& w) {
  std::string s;
  for (const std::string& x : w) s += (s.empty() ? "" : " ") + x;
  return s;
}

// The command that reads back the file `file` that the noted command wrote
// (its word first); empty when no reader takes what it writes. The write
// command's kinds are those of its table that the read command also has; an
// XPLOR layout is read as XPLOR; another layout (NMR-STAR 3, a peak format)
// and an append to an existing file are not read back.
Words reader_of(const Called& c, const std::string& file) {
  if (c.word == "writelabel") return {"readlabel", "filename=" + file};
  if (c.word == "writesession") return {"readsession"};
  if (c.word == "makprotls") return {"read", "prot", file};
  if (c.word != "write" || c.words.empty()) return {};
  const std::string& first = c.words[0];
  const size_t slash = first.rfind('/'), dot = first.rfind('.');
  const bool name_first = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string action = name_first ? first.substr(dot + 1) : first;
  const std::vector<std::string> kinds = writekinds(), readable = readkinds();
  if (std::find(kinds.begin(), kinds.end(), action) == kinds.end() ||
      std::find(readable.begin(), readable.end(), action) == readable.end())
    return {};
  std::string kind = action;
  for (size_t i = 1; i < c.words.size(); ++i) {
    const std::string& w = c.words[i];
    if (w == "append" || w.rfind("nmrstar", 0) == 0 || w.rfind("format=", 0) == 0) return {};
    if (w == "xplor") kind = "xplor";
  }
  if (std::find(readable.begin(), readable.end(), kind) == readable.end()) return {};
  Words r = {"read", kind, file};
  // A rigid structure says so in the first line of its own format.
  std::ifstream in(file);
  std::string head;
  if (std::getline(in, head) && head.rfind("Rigid", 0) == 0) r.push_back("rigid");
  return r;
}

Fixed* g_copy = nullptr;  // the session while a file is read back

void save(Fixed& f);

void read_back(const std::string& when) {
  if (g_written.empty()) return;
  const Called c = g_called;
  const std::vector<std::string> files = g_written;
  for (const std::string& file : files) {
    // Only the file the command names: another document may be put in place
    // as a command begins (a plot finished by the next command).
    bool named = false;
    for (const std::string& w : c.words) {
      const size_t slash = w.rfind('/'), dot = w.rfind('.');
      const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
      named = named || file == w || (!has_ext && file.rfind(w + ".", 0) == 0 && file.find('.', w.size() + 1) == std::string::npos);
    }
    if (!named) continue;
    Words r = reader_of(c, file);
    if (r.empty()) continue;
    Handler h = handler_of(r[0]);
    if (!h) fail(when + ": no command " + r[0]);
    if (!g_copy) g_copy = new Fixed;
    save(*g_copy);
    const std::string what = "\"" + c.word + " " + joined(c.words) + "\" wrote " + file + ", and \"" + joined(r) + "\"";
    if (std::getenv("DUOMARK_FUZZ_VERBOSE")) std::fprintf(stderr, "duomark fuzz: read back: %s\n", what.c_str());
    Words par(r.begin() + 1, r.end());
    par.resize(kMaxWords);
    int count = int(r.size()) - 1;
    clrerr();
    bool stopped = false;
    try {
      h(par, count, kWordLen);
    } catch (const Stop&) {
      stopped = true;
    }
    const bool refused = haverr();
    restore_data(*g_copy);
    clrerr();
    if (stopped) fail(when + ": " + what + " ended the program");
    if (refused) fail(when + ": " + what + " refused it");
  }
  g_written.clear();
}

// Runs typed lines until they are used up; the error flag of the last command.
bool feed(const std::string& lines, const std::vector<CommandSlot>& table,
          const std::vector<CommandSlot>& first = {}, bool each = false) {
  std::istringstream in(lines);
  std::streambuf* old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  g_turns = 0;
  g_begin = std::chrono::steady_clock::now();
  bool err = false;
  int flag = 0;
  g_ended = false;
  try {
    for (long k = 1;; ++k) {
      g_written.clear();
      g_called.word.clear();
      if (!telva_step(table, first, flag)) break;
      err = haverr();
      if (each) {
        check_model("after command " + std::to_string(k));
        if (!err) read_back("after command " + std::to_string(k));
      }
    }
  } catch (const Stop& s) {
    // The end of the typed lines ends the program too; any other fatal
    // stop ends it in the middle of a command, whose state is then moot.
    g_ended = s.status > 0 && !std::cin.eof();
  }
  std::cin.rdbuf(old);
  return err;
}

std::string library_text();
std::string labellings_text(const LabLabeldata& d);
std::string model_counts();

// The program runs in the scratch directory, libFuzzer in the directory it
// was started in (its corpus and artefact paths are relative to it).
struct InScratch {
  int back = open(".", O_RDONLY | O_DIRECTORY);
  InScratch() {
    if (back < 0 || chdir(g_dir.c_str()) != 0) fail("cannot enter the scratch directory");
  }
  ~InScratch() {
    if (fchdir(back) != 0) fail("cannot leave the scratch directory");
    close(back);
  }
};

void cleanup() {
  std::error_code ec;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
}

}  // namespace

void start(const std::string& setup) { start(setup, {}); }

void start(const std::string& setup, const std::vector<std::string>& copy_in) {
  if (g_started) return;
  g_started = true;
  char dir[] = "/tmp/duomark-fuzz-XXXXXX";
  if (!mkdtemp(dir)) fail("cannot make a scratch directory");
  g_dir = dir;
  for (const std::string& path : copy_in) {
    std::error_code ec;
    std::filesystem::copy_file(path, g_dir + "/" + std::filesystem::path(path).filename().string(), ec);
    if (ec) fail("cannot copy " + path);
  }
  InScratch here;
  std::atexit(cleanup);
  setenv("TELVALIB", DUOMARK_LIBDIR, 1);
  setenv("TELVAINIT", "/nonexistent/init", 1);
  // The program's screen output is not looked at: it goes to /dev/null unless
  // DUOMARK_FUZZ_VERBOSE is set (for reproducing one input by hand).
  if (!std::getenv("DUOMARK_FUZZ_VERBOSE")) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), close(null);
  }
  register_stophook(on_stop);
  register_linehook(on_line);
  sandbox(true);
  std::ofstream("fixed.seq") << "ALA\nGLY\nSER\nTHR\nLYS\nGLU\nPHE\nLEU\n";
  try {
    telva_start();
  } catch (const Stop&) {
    fail("start-up stopped");
  }
  std::string lines = setup;
  for (char& c : lines)
    if (c == '|') c = '\n';
  if (feed(lines + "\n", command_table())) fail("the fixed state cannot be set up");
  g_fixed = new Fixed;
  save(*g_fixed);
  g_fixed->library = library_text();
  g_fixed->counts = model_counts();
  g_fixed->labellings = labellings_text(lab_labeldata);
}

bool run_inspected(const std::string& lines, const std::vector<CommandSlot>& table,
                   const std::function<void()>& inspect);

bool run(const std::string& lines) { return run(lines, command_table()); }

bool run(const std::string& lines, const std::vector<CommandSlot>& table) {
  return run_inspected(lines, table, {});
}

bool run(const std::string& lines, const std::function<void()>& inspect) {
  return run_inspected(lines, command_table(), inspect);
}

bool run_inspected(const std::string& lines, const std::vector<CommandSlot>& table,
                   const std::function<void()>& inspect) {
  InScratch here;
  restore(*g_fixed);
  bool err = feed(lines, table);
  if (inspect) inspect();
  mervoldata.units.clear();
  tidy(*g_fixed);
  return err;
}

bool more(const std::string& lines, const std::vector<CommandSlot>& first) {
  InScratch here;
  bool err = feed(lines, command_table(), first);
  mervoldata.units.clear();
  return err;
}

bool run_checked(const std::string& lines, const std::vector<CommandSlot>& table,
                 const std::vector<CommandSlot>& first) {
  InScratch here;
  restore(*g_fixed);
  const std::vector<CommandSlot>& t = watched(table);
  const std::vector<CommandSlot>& f = watched(first);
  OutFile::CommitHook old = OutFile::set_commit_hook(on_commit);
  bool err = feed(lines, t, f, true);
  OutFile::set_commit_hook(old);
  mervoldata.units.clear();
  tidy(*g_fixed);
  return err;
}

bool ended() { return g_ended; }

void write_file(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(g_dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fail("cannot write " + name);
}

void fail(const std::string& what) {
  std::fprintf(stderr, "duomark fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

namespace {

void need(bool ok, const std::string& when, const std::string& what) {
  if (!ok) fail(when + ": " + what);
}

// A count of records held in arrays: 0 <= n <= the arrays' extent in
// dimension d.
void held(int n, const DArr<int>& a, int d, const std::string& when, const std::string& what) {
  need(n >= 0 && n <= a.extent(d), when, what + " count " + std::to_string(n));
}
template <class T>
void held(int n, const DArr<T>& a, int d, const std::string& when, const std::string& what) {
  need(n >= 0 && n <= a.extent(d), when, what + " count " + std::to_string(n));
}

// The library as text: what a failed read must leave as it was.
std::string library_text() {
  const Telvadata& t = telvadata;
  std::ostringstream s;
  s << t.naa << ' ' << t.nattyp << ' ' << t.maxat << ' ' << t.maxdih << '\n';
  for (int i = 1; i <= t.nattyp; ++i) s << t.attyp(i) << ' ';
  for (int r = 1; r <= t.naa; ++r) {
    s << '\n' << t.aanam(r) << ' ' << t.nat(r) << ' ' << t.ndih(r) << ':';
    for (int a = 1; a <= t.nat(r); ++a) s << ' ' << t.atnam(a, r) << '/' << t.iattyp(a, r);
  }
  return s.str();
}

std::string labellings_text(const LabLabeldata& d) {
  std::ostringstream s;
  s << d.ixtract << ' ' << d.ibatchsize;
  for (int k = 1; k <= kLabCount; ++k) {
    s << '\n' << d.ilabelsize[k] << ':';
    int held = (int)std::max({d.ias_front.col[k - 1].size(), d.ias_end.col[k - 1].size(),
                              d.ischedulenr.col[k - 1].size(), d.ioccur.col[k - 1].size()});
    for (int i = 1; i <= held; ++i)
      s << ' ' << d.ias_front(i, k) << ',' << d.ias_end(i, k) << ',' << d.ischedulenr(i, k) << ','
        << d.ioccur(i, k);
  }
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b) s << ' ' << d.iallowed_dupes(a, b);
  return s.str();
}

// The molecule and the lists by their counts.
std::string model_counts() {
  const Telvadata& t = telvadata;
  std::ostringstream s;
  s << t.nr << ' ' << t.na << ' ' << t.nd << ' ' << t.nmol << ' ' << t.nlink << ' ' << t.nsstr << ' '
    << t.ndco << ' ' << t.naco << ' ' << t.ncco << ' ' << t.npeaks << ' ' << t.nvpeaks << ' ' << t.npkl
    << ' ' << t.ncu << ' ' << t.nsyd << ' ' << t.nide;
  return s.str();
}

// An atom of a record: 0 or the "not set" mark (no atom), or one of the molecule's.
bool atom_or_none(int a) { return a == 0 || a == kNoAtom || (a >= 1 && a <= telvadata.na); }

// Names of invariants not checked (DUOMARK_FUZZ_SKIP, words separated by
// commas): a known finding mended elsewhere need not stop every run.
bool skipped(const std::string& name) {
  static const std::string skip = [] {
    const char* e = std::getenv("DUOMARK_FUZZ_SKIP");
    return "," + std::string(e ? e : "") + ",";
  }();
  return skip.find("," + name + ",") != std::string::npos;
}

// The lists of the molecule: restraints, peaks, shift lists, structures and
// selections against the molecule and against each other.
void check_lists(const std::string& when) {
  const Telvadata& t = telvadata;
  if (t.na > 0) need(t.asel.extent() >= t.na, when, "atom selection shorter than the atoms");
  if (t.nd > 0) need(t.dsel.extent() >= t.nd, when, "angle selection shorter than the angles");
  for (int i = 1; i <= t.ndco; ++i)
    need(atom_or_none(t.idcoa(1, i)) && atom_or_none(t.idcoa(2, i)), when,
         "atoms of distance restraint " + std::to_string(i));
  if (t.ndco > 0) need(t.dcosel.extent() >= t.ndco, when, "distance restraint selection");
  for (int i = 1; i <= t.naco; ++i)
    need(t.iacod(i) >= 1 && t.iacod(i) <= t.nd, when, "angle of angle restraint " + std::to_string(i));
  for (int i = 1; i <= t.ncco; ++i)
    need(atom_or_none(t.iccoa(1, i)) && atom_or_none(t.iccoa(2, i)), when,
         "atoms of coupling restraint " + std::to_string(i));
  if (t.ncco > 0) need(t.ccosel.extent() >= t.ncco, when, "coupling restraint selection");
  // Peaks: atoms (0 for an unassigned dimension), their list, the lines of
  // a peak within the peaks, and NMRView records only for peak records (those
  // of records 1..nvpeaks; later records, for example expected peaks, have none).
  if (t.npeaks > 0) need(t.psel.extent() >= t.npeaks, when, "peak selection shorter than the peaks");
  for (int i = 1; i <= t.npeaks; ++i) {
    const std::string p = "peak record " + std::to_string(i);
    need(atom_or_none(t.ipa(1, i)) && atom_or_none(t.ipa(2, i)), when, "atoms of " + p);
    need(t.ipkl(i) >= 1 && t.ipkl(i) <= t.npkl, when, "list of " + p);
    need(t.inpk(i) < 1 || i + t.inpk(i) - 1 <= t.npeaks, when, "lines of " + p + " beyond the peaks");
  }
  if (!skipped("nvpeaks"))
    need(t.nvpeaks >= 0 && t.nvpeaks <= t.npeaks, when,
         "NMRView records " + std::to_string(t.nvpeaks) + " for " + std::to_string(t.npeaks) + " peak records");
  for (int l = 1; l <= t.npkl; ++l) {
    need(t.ndim(l) >= 0 && t.ndim(l) <= 4, when, "dimensions of peak list " + std::to_string(l));
    need(t.shift.extent(1) >= t.na && t.shift.extent(2) >= l && t.iprot.extent(1) >= t.na &&
             t.acal.extent(1) >= t.na && t.aobs.extent(1) >= t.na,
         when, "shifts of list " + std::to_string(l) + " shorter than the atoms");
  }
  // Structures: the selected slots (nsstr of them) within the ensemble's
  // capacity, and room for their coordinates and angles.
  if (t.nsstr > 0) {
    int cap = t.isstr.extent();
    need(t.nsstr <= cap && t.ssel.extent() >= cap, when, "selected structures " + std::to_string(t.nsstr));
    for (int k = 1; k <= t.nsstr; ++k) {
      int slot = t.isstr(k);
      need(slot >= 1 && slot <= cap, when, "selected structure " + std::to_string(k) + " in slot " + std::to_string(slot));
      need(t.coo.ubound(2) >= t.na * (slot + 1) && t.dval.ubound() >= t.nd * (slot + 1) &&
               t.ias.ubound() >= t.na * (slot + 1),
           when, "coordinates of structure slot " + std::to_string(slot));
    }
  }
  // Saved named selections hold one entry per atom or angle.
  const Selectdata& s = selectdata;
  if (!s.slinit && s.nasl > 0)
    need(s.asl.extent(1) >= t.na && s.asl.extent(2) >= s.nasl, when, "saved atom selections");
  if (!s.slinit && s.ndsl > 0)
    need(s.dsl.extent(1) >= t.nd && s.dsl.extent(2) >= s.ndsl, when, "saved angle selections");
}

}  // namespace

void check_model(const std::string& when) {
  const Telvadata& t = telvadata;
  // No command leaves a stored number that is not finite.
  const std::string bad = nonfinite_state();
  need(bad.empty(), when, "a value of " + bad + " is not finite");
  held(t.naa, t.aanam, 1, when, "residue type");
  held(t.nattyp, t.attyp, 1, when, "atom type");
  for (int r = 1; r <= t.naa; ++r) {
    need(t.nat(r) >= 0 && t.nat(r) <= t.maxat, when, "atoms of residue type " + t.aanam(r));
    need(t.ndih(r) >= 0 && t.ndih(r) <= t.maxdih, when, "angles of residue type " + t.aanam(r));
  }
  held(t.nr, t.irlib, 1, when, "residue");
  for (int i = 1; i <= t.nr; ++i)
    need(t.irlib(i) >= 1 && t.irlib(i) <= t.naa, when, "library entry of residue " + std::to_string(i));
  if (t.nr > 0) {
    held(t.na, t.iar, 1, when, "atom");
    for (int a = 1; a <= t.na; ++a)
      need(t.iar(a) >= 1 && t.iar(a) <= t.nr, when, "residue of atom " + std::to_string(a));
  }
  held(t.nd, t.dnam, 1, when, "torsion angle");
  held(t.ndco, t.dco, 1, when, "distance restraint");
  held(t.naco, t.aco, 2, when, "angle restraint");
  held(t.ncco, t.cco, 1, when, "coupling restraint");
  held(t.npeaks, t.npk, 1, when, "peak");
  held(t.nvpeaks, t.nvpeak, 1, when, "NMRView peak");
  held(t.npkl, t.pklnam, 1, when, "peak list");
  need(t.nvpeaks <= t.npeaks, when,
       std::to_string(t.nvpeaks) + " NMRView records for " + std::to_string(t.npeaks) + " peak records");
  if (t.nr > 0) check_lists(when);
  const LabLabeldata& d = lab_labeldata;
  for (int k = 1; k <= kLabCount; ++k)
    need(d.ilabelsize[k] >= 0 && d.ilabelsize[k] <= (int)d.ias_front.col[k - 1].size() &&
             d.ilabelsize[k] <= (int)d.ias_end.col[k - 1].size() &&
             d.ilabelsize[k] <= (int)d.ischedulenr.col[k - 1].size(),
         when, "size of labelling " + std::to_string(k));
  need(d.ibatchsize >= 0 && d.ibatchsize <= kLabBatch, when, "batch size");
}

namespace {

// The list and positions of peak record i, as text.
std::string peak_mark(int i) {
  const Telvadata& t = telvadata;
  std::ostringstream s;
  s.precision(17);
  s << "list " << t.ipkl(i);
  for (int k = 1; k <= 4; ++k) s << ' ' << t.ppm(k, i);
  return s.str();
}

}  // namespace

void stamp_peaks() {
  Telvadata& t = telvadata;
  for (int i = 1; i <= std::min(t.nvpeaks, t.npeaks); ++i) t.nvpeak(i).text = peak_mark(i);
}

void check_peaks(const std::string& when) {
  const Telvadata& t = telvadata;
  held(t.npeaks, t.npk, 1, when, "peak");
  held(t.nvpeaks, t.nvpeak, 1, when, "NMRView peak");
  need(t.nvpeaks <= t.npeaks, when,
       std::to_string(t.nvpeaks) + " NMRView records for " + std::to_string(t.npeaks) + " peak records");
  for (int i = 1; i <= t.nvpeaks; ++i) {
    const std::string& mark = t.nvpeak(i).text;
    if (mark.rfind("list ", 0) != 0) continue;  // made after the stamp
    need(mark == peak_mark(i), when,
         "NMRView record " + std::to_string(i) + " of \"" + mark + "\" at a peak of \"" + peak_mark(i) + "\"");
  }
}

bool promises(const std::string& promise, const std::string& word) {
  std::istringstream in(promise);
  for (std::string w; in >> w;)
    if (w == word) return true;
  return false;
}

void check_promise(const std::string& promise, const std::string& file) {
  const Fixed& f = *g_fixed;
  const std::string& lib0 = f.library;
  const std::string& counts0 = f.counts;
  const std::string when = "after a failed read";
  if (promises(promise, "library")) {
    // The molecule was built from the old library: when that changed, the
    // molecule must be gone.
    bool kept = library_text() == lib0 && model_counts() == counts0;
    need(kept || telvadata.nr == 0, when, "molecule left on a changed library");
    // The reader's own promise: after an error the library is as it was at
    // its entry (the checks that follow a complete read report errors too).
    telvadata = f.telva;
    clrerr();
    try {
      InScratch here;
      std::ifstream in(file, std::ios::binary);
      getlib(in, 0);
    } catch (const Stop&) {
    }
    if (haverr()) need(library_text() == lib0, "after a failed library read", "library half-read:\n" + library_text());
    check_model("after the library reader alone");
    return;
  }
  need(library_text() == lib0, when, "library changed");
  if (promises(promise, "labellings"))
    need(labellings_text(lab_labeldata) == f.labellings, when, "stored labellings changed");
  // A read refused before its reader ran (file not opened, bad options)
  // leaves the molecule as it was.
  bool kept = model_counts() == counts0;
  if (promises(promise, "sequence")) need(kept || telvadata.nr == 0, when, "residues left");
  if (promises(promise, "model")) need(kept, when, "molecule or lists changed");
}

void searchless(Words&, int&, int) {}

const std::vector<CommandSlot>& searchless_table() {
  static const std::vector<CommandSlot> t = [] {
    std::vector<CommandSlot> t = command_table();
    for (auto& s : t)
      for (const char* w : {"countuniquepairs", "duomark", "optimiselabeling", "fastsched", "test_duomark",
                            "score_test_ov", "addbatch", "showwhatsleft"})
        if (s.word == w) s.handler = searchless;
    return t;
  }();
  return t;
}

}  // namespace fuzz
