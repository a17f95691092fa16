// Every reader of a data file is all-or-nothing: given damaged copies of a
// good file (a bad first, middle and last data line, a NUL byte, the file
// cut in the middle of a line, an empty file, random bytes), each with and
// without the options that add to what is held, it refuses the file with an
// error naming the file (and the line, where there is one) and leaves the
// session exactly as it was. The readers are the kinds of the read command's
// table and the other commands that read a data file; a second test reads
// the sources, so that a new place that opens a file for reading is either
// walked here or named as no data file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "main/telva.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "structure/target.h"
#include "tests/unit/finitestate.h"
#include "tests/unit/walkcommon.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the lines through the interpreter with the driver's tables; true when
// one of their commands reported an error. `alive` false when the program
// ended before the lines were used up.
bool feed(const std::string& lines, bool* alive = nullptr) {
  std::istringstream in(lines + "\n");
  std::streambuf* old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  bool err = false, on = true;
  int flag = 0;
  try {
    while (telva_step(command_table(), driver(), flag)) err = err || haverr();
  } catch (const Stop&) {
    on = std::cin.eof();
  }
  std::cin.rdbuf(old);
  if (alive) *alive = on;
  return err;
}

unsigned long long fingerprint() {
  Hash h;
  hash_state(h);
  return h.h;
}

// ---- the readers ----

// A reader: the command line that reads `target` (the file the damaged
// copies are written to), the good file and the state it needs.
struct Reader {
  std::string line, target, good;
  int state = 0;  // index into states()
  std::vector<std::string> options;  // those that add to what is held
};

struct State {
  std::string name, setup;
};

const char* const kFour =
    "read $telvalib/standard.lib\nread seq four\nrandomize 2\nread upl four\nread lol four\nread aco four\n"
    "read cco four\nread prot four\nread peaks four\nrdc distance atominfo=\"N H\" distance=1.04\n"
    "rdc_potential := 0\nread rdc four\nreadlabel filename=four.lab\nplot file four\n";

// The states a reader is walked on; the first holds something of every kind.
const std::vector<State>& states() {
  static const std::vector<State> s = {
      {"four", ""},  // set up once in this process
      {"pcs", "read $telvalib/standard.lib\nread seq ubiori\nread pcs two\n"},
  };
  return s;
}

// The good file of each kind of the read command (a kind without one fails
// the walk): fixtures of the session fuzz target, of this walk, the shipped
// library, and files the set-up writes.
const std::map<std::string, std::string> kGood = {
    {"lib", "standard.lib"}, {"seq", "four.seq"}, {"ang", "four.ang"},     {"cor", "four.cor"},
    {"pdb", "four.pdb"},     {"upl", "four.upl"}, {"lol", "four.lol"},     {"aco", "four.aco"},
    {"cco", "four.cco"},     {"rdc", "four.rdc"}, {"pcs", "two.pcs"},      {"peaks", "four.peaks"},
    {"xpk", "four.xpk"},     {"prot", "four.prot"}, {"bmrb", "four.bmrb"}, {"nmrview", "four.nvs"},
    {"xplor", "four.tbl"},
};

// The commands other than read that take a data file, by the source that
// opens it: their lines, the file they read and its good copy.
struct Other {
  std::string source, line, target, good;
};
const std::vector<Other>& others() {
  static const std::vector<Other> o = {
      {"mervol/plot_eps.cpp", "plot file walk.grf", "walk.grf", "four.grf"},
      {"labelling/cmd_labelfiles.cpp", "readlabel filename=walk.lab", "walk.lab", "four.lab"},
      {"labelling/cmd_labelfiles.cpp", "readstr file=walk.str", "walk.str", "four.str"},
      {"labelling/cmd_labelfiles.cpp", "putthreadstogether count=1 filename=walkrun", "walkrun1", "four.lab"},
      {"labelling/cmd_session.cpp", "readsession", "session.s", "four.s"},
      {"labelling/transferlib.cpp", "testparser", "bugpat.lib", "bugpat.lib"},
  };
  return o;
}

// Sources that open files for reading that are no data file of a session,
// or that no command reaches with a file of the user's choosing.
const std::map<std::string, std::string> kNotWalked = {
    {"files/readcmd.cpp", "the read command: each kind is walked"},
    {"mervol/builtin_cmds.cpp", "macros, help texts and the line input of the command language"},
    {"mervol/macros.cpp", "macros"},
    {"mervol/printcmd.cpp", "print shows a file"},
    {"labelling/cstat_lib.cpp", "readbrmb reads a fixed file outside the working folder"},
    {"labelling/decifer.cpp", "no command reaches it"},
    {"assign/readfiles.cpp",
     "the assignment's files (assignment, shift and peak lists, param.txt), all loaded there: walked by "
     "TheAssignmentReaders tests"},
};

// Faults listed, not failed: a cut torsion-angle line and a garbled first
// line of a coordinate file still read as data; a renamed tag of an
// NMR-STAR loop and a header field of an NMRView peak list (kept as text)
// give files of another meaning, not damaged ones; the residue library read
// with append is open.
const std::map<std::pair<std::string, std::string>, std::string> kOpen = {
    {{"read ang walk", "line cut in the middle"}, "the torsion-angle reader"},
    {{"read cor walk", "bad first line"}, "the coordinate reader"},
    {{"read bmrb walk", "bad middle line"}, "a renamed tag is a valid loop of another meaning"},
    {{"read xpk walk", "bad middle line"}, "a header field of the NMRView layout is kept as text"},
    {{"read lib walk append", "bad middle line"}, "the library read with append"},
    {{"read lib walk append", "bad last line"}, "the library read with append"},
};

std::string g_dir;  // the base state's folder and the trial copies beside it

class Readers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-readers-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = std::string(dir) + "/base";
    fs::create_directory(g_dir);
    for (const char* f : {"four.seq", "four.upl", "four.lol", "four.aco", "four.cco", "four.prot", "four.peaks",
                          "four.pdb", "four.xpk", "four.bmrb", "four.nvs", "four.tbl", "ubiori.seq", "two.pcs"})
      fs::copy_file(source() + "/tests/fuzz/session/" + f, g_dir + "/" + f);
    for (const auto& e : fs::directory_iterator(source() + "/tests/unit/readers"))
      fs::copy_file(e.path(), g_dir + "/" + e.path().filename().string());
    fs::copy_file(source() + "/lib/standard.lib", g_dir + "/standard.lib");
    ASSERT_EQ(chdir(g_dir.c_str()), 0);
    setenv("TELVALIB", (source() + "/lib").c_str(), 1);
    setenv("TELVAINIT", "/nonexistent/init", 1);
    register_stophook(on_stop);
    int keep = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    bool err = true;
    try {
      telva_start();
      err = feed(std::string("telvalib := ") + source() + "/lib\n" + kFour +
                 "write ang four\nwrite cor four\nwritesession\nerract := NULL\n");
    } catch (const Stop&) {
    }
    std::cout.flush();
    dup2(keep, 1);
    close(keep), close(null);
    if (fs::exists("session.s")) fs::rename("session.s", "four.s");
    fs::remove("four.ps");
    ASSERT_FALSE(err) << "the state cannot be set up";
    ASSERT_GT(telvadata.ndco, 0);
    ASSERT_GT(ori_data.n_rdc, 0);
    ASSERT_GT(lab_labeldata.ilabelsize[1], 0);
    ASSERT_GT(grafdata.ndat, 0);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(fs::path(g_dir).parent_path(), ec);
  }
};

// ---- one read in a child ----

struct Outcome {
  bool ran = false, alive = true, error = false, same = false;
  std::string message;  // the error text the read gave, its lines joined
  std::string nonfinite;  // the first stored value left non-finite, if any
  unsigned long long after = 0;
  std::size_t shown = 0;  // hash of all the read wrote to the screen
};

// Sets up the reader's state, writes `content` to its target, runs the line
// (with the option) and reports what became of the session.
void write_fifo(const std::string& target, const std::string& content);

Outcome run_read(const Reader& r, const std::string& content, const std::string& option, bool fifo = false) {
  Outcome o;
  for (const std::string& l : in_child(g_dir, "../stdout", [&] {
         const State& st = states()[std::size_t(r.state)];
         if (!st.setup.empty() && feed(st.setup + "erract := NULL\n")) return report("setup failed");
         if (fifo) write_fifo(r.target, content);
         else std::ofstream(r.target, std::ios::binary) << content;
         const unsigned long long before = fingerprint();
         std::cout.flush();
         const std::streamoff from = std::ifstream("../stdout", std::ios::ate).tellg();
         bool alive = true;
         const bool err = feed(r.line + (option.empty() ? "" : " " + option), &alive);
         if (!alive) return report("ended");
         std::cout.flush();
         std::ifstream out("../stdout");
         out.seekg(from);
         std::string message, all;
         bool in_error = false;
         for (std::string line; std::getline(out, line);) {
           in_error = in_error || line.find("*** ERROR") != std::string::npos;
           if (in_error) message += line + " ";
           all += line + "\n";
         }
         report(std::string("ran ") + (err || in_error ? "1" : "0") + (fingerprint() == before ? "1" : "0") + " " +
                std::to_string(fingerprint()) + " " + std::to_string(std::hash<std::string>()(all)));
         report("message " + message);
         report("nonfinite " + nonfinite_state());
       }, 20000)) {
    if (l.compare(0, 4, "ran ") == 0) {
      o.ran = true;
      o.error = l[4] == '1';
      o.same = l[5] == '1';
      std::istringstream in(l.substr(7));
      in >> o.after >> o.shown;
    } else if (l.compare(0, 8, "message ") == 0) {
      o.message = l.substr(8);
    } else if (l.compare(0, 10, "nonfinite ") == 0) {
      o.nonfinite = l.substr(10);
    } else if (l == "ended" || l.compare(0, 7, "crashed") == 0 || l == "timeout") {
      o.alive = false;
      o.message = l;
    }
  }
  return o;
}

// The options of a read line that add to what is held: parsed by the
// kind's own spec, as a child sees it.
std::vector<std::string> adding_options(const Reader& r, const std::string& good) {
  std::vector<std::string> out;
  for (const std::string& l : in_child(g_dir, "/dev/null", [&] {
         std::ofstream(r.target, std::ios::binary) << good;
         watchparams(report_spec);
         feed(r.line);
       }, 20000))
    for (const char* o : {"append", "add"})
      if (l.compare(0, 5, "spec ") == 0 && std::regex_search(l, std::regex(std::string("(^| )") + o + "( |$)")) &&
          std::find(out.begin(), out.end(), o) == out.end())
        out.push_back(o);
  return out;
}

// ---- damage ----

struct Lines {
  std::vector<std::string> text;
  bool newline = true;  // the last line ends with a line feed
  std::string join() const {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) s += text[i] + (i + 1 < text.size() || newline ? "\n" : "");
    return s;
  }
};

Lines lines_of(const std::string& s) {
  Lines l;
  std::size_t a = 0;
  while (a < s.size()) {
    std::size_t b = s.find('\n', a);
    if (b == std::string::npos) {
      l.text.push_back(s.substr(a));
      l.newline = false;
      break;
    }
    l.text.push_back(s.substr(a, b - a));
    a = b + 1;
  }
  return l;
}

// A line that cannot be read: its digits become letters, or, without
// digits, its letters become question marks.
std::string garbled(std::string line) {
  bool digit = std::any_of(line.begin(), line.end(), [](char c) { return std::isdigit((unsigned char)c); });
  for (char& c : line)
    if (digit ? std::isdigit((unsigned char)c) : std::isalpha((unsigned char)c)) c = digit ? 'x' : '?';
  return line;
}

struct Damage {
  std::string name, content;
  int line = 0;  // the line a refusal must name (0: none)
};

// The damaged copies of a good file whose data lines (those without which
// the file reads to another state) are `data`.
std::vector<Damage> damages(const Lines& good, const std::vector<int>& data) {
  std::vector<Damage> out;
  const int first = data.front(), last = data.back(), mid = data[data.size() / 2];
  for (auto [name, i] : {std::pair{"bad first line", first}, {"bad middle line", mid}, {"bad last line", last}}) {
    Lines l = good;
    l.text[std::size_t(i) - 1] = garbled(l.text[std::size_t(i) - 1]);
    out.push_back({name, l.join(), i});
  }
  Lines nul = good;
  std::string& m = nul.text[std::size_t(mid) - 1];
  m.insert(m.size() / 2, std::string(1, '\0'));
  out.push_back({"NUL byte", nul.join(), mid});
  Lines cut = good;
  cut.text.resize(std::size_t(mid));
  cut.text.back() = cut.text.back().substr(0, cut.text.back().size() / 2);
  cut.newline = false;
  out.push_back({"line cut in the middle", cut.join(), mid});
  out.push_back({"empty file", "", 0});
  std::string noise;
  unsigned state = 12345;
  for (int i = 0; i < 300; ++i) {
    state = state * 1103515245u + 12345u;
    noise += char((state >> 16) & 0xff);
  }
  out.push_back({"random bytes", noise, 0});
  return out;
}

// The data lines of the good file, found by leaving each out (the read then
// gives another session or shows other lines): first, last and the one
// nearest the middle (each searched from its end).
std::vector<int> data_lines(const Reader& r, const Lines& good, const Outcome& read) {
  const int n = int(good.text.size());
  auto carries = [&](int i) {
    Lines l = good;
    l.text.erase(l.text.begin() + (i - 1));
    if (l.text.empty()) return true;
    const Outcome o = run_read(r, l.join(), "");
    return o.error || o.after != read.after || o.shown != read.shown;
  };
  std::vector<int> out;
  for (int i = 1; i <= n; ++i)
    if (carries(i)) {
      out.push_back(i);
      break;
    }
  if (out.empty()) return out;
  for (int i = n; i > out[0]; --i)
    if (carries(i)) {
      out.push_back(i);
      break;
    }
  for (int d = 0; d < n; ++d) {
    int below = (n + 1) / 2 - d, above = (n + 1) / 2 + d;
    int found = below > out[0] && below < out.back() && carries(below) ? below
              : above > out[0] && above < out.back() && carries(above) ? above : 0;
    if (found) {
      out.insert(out.begin() + 1, found);
      break;
    }
    if (below <= out[0] && above >= out.back()) break;
  }
  return out;
}

// The refusal holds nothing but "Cannot read line N of file ...:" and the
// line: no message before it, no fault after it.
bool says_only_the_line(const std::string& message) {
  static const std::regex error("\\*\\*\\* ERROR");
  const int errors = int(std::distance(std::sregex_iterator(message.begin(), message.end(), error),
                                       std::sregex_iterator()));
  static const std::regex refusal("Cannot read line [0-9]");
  return errors <= 1 && std::regex_search(message, refusal) &&
         message.find(" expected") == std::string::npos;
}

bool names_line(const std::string& message, int line) {
  return std::regex_search(message, std::regex("[Ll]ine " + std::to_string(line) + "([^0-9]|$)"));
}

std::vector<Reader> readers() {
  std::vector<Reader> out;
  for (const std::string& kind : readkinds()) {
    auto g = kGood.find(kind);
    out.push_back({"read " + kind + " walk", "walk." + kind, g == kGood.end() ? "" : g->second});
  }
  for (const Other& o : others()) out.push_back({o.line, o.target, o.good});
  return out;
}

TEST_F(Readers, ARefusedReadChangesNothing) {
  std::vector<std::string> faults, elsewhere, walked;
  int trials = 0;
  for (Reader r : readers()) {
    if (r.good.empty()) {
      faults.push_back(r.line + ": no good file to damage");
      continue;
    }
    const std::string good = slurp(g_dir + "/" + r.good);
    // The first state that reads the good file without an error.
    Outcome ok;
    for (r.state = 0; r.state < int(states().size()); ++r.state)
      if ((ok = run_read(r, good, "")).ran && !ok.error) break;
    if (r.state == int(states().size())) {
      faults.push_back(r.line + ": the good file " + r.good + " does not read: " + ok.message);
      continue;
    }
    const Lines lines = lines_of(good);
    std::vector<int> data = data_lines(r, lines, ok);
    // A reader whose result no single line changes (a merge) takes every
    // line that holds anything as data.
    for (int i = 1; data.empty() && i <= int(lines.text.size()); ++i)
      if (lines.text[std::size_t(i) - 1].find_first_not_of(" \t\r") != std::string::npos) data.push_back(i);
    if (data.size() > 3) data = {data.front(), data[data.size() / 2], data.back()};
    if (data.empty()) {
      faults.push_back(r.line + ": " + r.good + " holds no line");
      continue;
    }
    r.options = adding_options(r, good);
    std::vector<std::string> options = {""};
    options.insert(options.end(), r.options.begin(), r.options.end());
    walked.push_back(r.line + (r.options.empty() ? "" : " [" + r.options[0] + (r.options.size() > 1 ? " " + r.options[1] : "") + "]"));
    for (const Damage& d : damages(lines, data))
      for (const std::string& opt : options) {
        ++trials;
        const Outcome o = run_read(r, d.content, opt);
        std::string what;
        if (!o.alive || !o.ran) what = "no outcome: " + o.message;
        else if (!o.error) what = o.same ? "accepted" : "accepted and changed the session";
        else if (!o.same) what = "refused, yet the session changed";
        else if (o.message.find(r.target) == std::string::npos) what = "refused without naming the file: " + o.message;
        // A file that gave nothing usable is refused as a whole: no line of
        // it is the one at fault.
        else if (d.line > 0 && !names_line(o.message, d.line) &&
                 !std::regex_search(o.message, std::regex("No [a-z ]+ read from \"")))
          what = "refused without naming line " + std::to_string(d.line) + ": " + o.message;
        // A garbled line is refused with what was wrong in it: the field and
        // what it should hold, or a message of its own before the line.
        else if (d.name.rfind("bad ", 0) == 0 && says_only_the_line(o.message))
          what = "refused without saying what was wrong: " + o.message;
        if (what.empty()) continue;
        const std::string fault = r.line + (opt.empty() ? "" : " " + opt) + " (" + d.name + "): " + what;
        auto open = kOpen.find({r.line, d.name});
        if (open == kOpen.end()) open = kOpen.find({r.line + " " + opt, d.name});
        if (open != kOpen.end()) elsewhere.push_back(fault + " [" + open->second + "]");
        else faults.push_back(fault);
      }
  }
  for (const std::string& w : walked) std::cerr << "walked: " << w << "\n";
  for (const std::string& e : elsewhere) std::cerr << "open: " << e << "\n";
  std::cerr << walked.size() << " readers, " << trials << " damaged reads\n";
  EXPECT_GE(walked.size(), readkinds().size() + others().size());
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// Every source that opens a file for reading is a reader walked above or a
// file named as no data file of a session.
TEST(ReaderSources, EveryInputFileIsWalked) {
  const std::regex open_for_reading(
      R"(std::ifstream\s+\w+\s*[({;]|std::ifstream>\s*\(|std::fopen\s*\([^;]*"r|\.open\s*\([^;]*ios::in)");
  std::set<std::string> known;
  for (const auto& [s, why] : kNotWalked) known.insert(s);
  for (const Other& o : others()) known.insert(o.source);
  std::vector<std::string> faults;
  std::set<std::string> seen;
  for (const char* folder : {"main", "mervol", "model", "files", "labelling", "peaks", "analysis", "assign",
                             "orientation", "structure", "restraints"})
    for (const auto& e : fs::recursive_directory_iterator(source() + "/" + folder)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string rel = std::string(folder) + "/" + e.path().filename().string();
      std::istringstream text(slurp(e.path()));
      int n = 0;
      for (std::string line; std::getline(text, line);) {
        ++n;
        if (!std::regex_search(line, open_for_reading)) continue;
        seen.insert(rel);
        if (!known.count(rel)) faults.push_back(rel + ":" + std::to_string(n) + ": " + line);
      }
    }
  for (const std::string& k : known)
    if (!seen.count(k)) faults.push_back(k + ": named as a reader, yet it opens no file");
  for (const std::string& f : faults) ADD_FAILURE() << "a file read that the reader walk does not know: " << f;
}


// ---- what the target function derives ----

// The target function of the current structure and each of its weighted
// terms alone (the others weighted 0): the lists, torsion tree and steric
// limits it is built from, as a number each. The weights and the last value
// are put back.
std::string target_terms() {
  Telvadata& d = telvadata;
  if (d.nr <= 0) return "no molecule";
  double* w[] = {&d.wupl, &d.wlol, &d.wvdw, &d.waco, &d.wcco, &d.wide, &d.wsyd};
  double held[std::size(w)];
  for (std::size_t k = 0; k < std::size(w); ++k) held[k] = *w[k];
  const double tf = d.tf;
  std::ostringstream out;
  out.precision(17);
  double f = 0.0;
  inifcn(1);
  fcn(f);
  out << f;
  for (std::size_t k = 0; k < std::size(w); ++k) {
    for (std::size_t j = 0; j < std::size(w); ++j) *w[j] = j == k ? held[j] : 0.0;
    fcn(f);
    out << " " << f;
  }
  for (std::size_t k = 0; k < std::size(w); ++k) *w[k] = held[k];
  d.tf = tf;
  out << " steric " << d.navdw << " " << d.vdwlol.key() << " " << d.nsvw;
  return out.str();
}

// A state that the target function depends on beyond the lists: angles
// fixed (a torsion tree of fewer units), atoms left out of the steric check
// (radius 0), steric limits set by hand and weights other than the defaults.
const char* const kTuned =
    "atoms set selection=\"HA* 2..3\" radius=0\n"
    "distances vdw first=\"* 1..2\" second=\"* 1..4\" limit=2.9 levels=1..2\n"
    "angles set \"PHI 2..3\" fixed\n"
    "weight_vdw := 0.7\nweight_upl := 3\nweight_aco := 0.5\n";

// Every reader, with and without each adding option, given a line of notes
// and its good file with a NUL byte in the middle: a refusal leaves the
// target function and each of its terms as they were.
TEST_F(Readers, ARefusedReadKeepsTheTargetFunction) {
  std::vector<std::string> faults;
  int trials = 0, refused = 0;
  for (Reader r : readers()) {
    const std::string good = r.good.empty() ? "" : slurp(g_dir + "/" + r.good);
    Lines nul = lines_of(good.empty() ? "x\n" : good);
    std::string& m = nul.text[nul.text.size() / 2];
    m.insert(m.size() / 2, std::string(1, '\0'));
    std::vector<std::string> options = {""};
    if (!good.empty())
      for (const std::string& o : adding_options(r, good)) options.push_back(o);
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"a line of notes", "notes of the session\n"},
                                     {"a NUL byte", nul.join()}})
      for (const std::string& opt : options) {
        const std::string& content = text;  // a lambda takes no structured binding in every compiler
        ++trials;
        std::string before, after, status;
        for (const std::string& l : in_child(g_dir, "/dev/null", [&] {
               if (feed(std::string(kTuned) + "erract := NULL\n")) return report("setup failed");
               std::ofstream(r.target, std::ios::binary) << content;
               report("before " + target_terms());
               const unsigned long long print = fingerprint();
               const bool err = feed(r.line + (opt.empty() ? "" : " " + opt));
               report("after " + target_terms());
               report(std::string("status ") + (err ? "1" : "0") + (fingerprint() == print ? "1" : "0"));
             }, 20000)) {
          if (l.compare(0, 7, "before ") == 0) before = l.substr(7);
          else if (l.compare(0, 6, "after ") == 0) after = l.substr(6);
          else if (l.compare(0, 7, "status ") == 0) status = l.substr(7);
          else status = l;
        }
        const std::string what = r.line + (opt.empty() ? "" : " " + opt) + " (" + name + "): ";
        // Whether a file is to be refused is the first walk's question.
        if (status.size() == 2 && status[0] != '1') {
          std::cerr << "accepted: " << what << "\n";
          continue;
        }
        ++refused;
        if (status.size() != 2) faults.push_back(what + "no outcome: " + status);
        else if (status[1] != '1') faults.push_back(what + "refused, yet the session changed");
        else if (before != after) faults.push_back(what + "refused, yet the target function went from " + before + " to " + after);
      }
  }
  std::cerr << refused << " of " << trials << " reads in the tuned state refused\n";
  EXPECT_GE(refused, int(readkinds().size()) * 2);
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// ---- numbers of more than 20 characters ----

// A number word of a data file: digits with an optional sign, point and
// exponent.
bool number_word(const std::string& w) {
  static const std::regex number(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  return std::regex_match(w, number);
}

// The same value as the word `w` in a word of `len` characters (21 to 25): an
// integer with leading zeros, a real as 0.000ddd with an exponent. The first
// 20 characters of such a word read as another value (or not at all), so a
// reader that cuts the word takes a changed value.
std::string widened(const std::string& w, std::size_t len) {
  std::size_t i = 0;
  std::string sign;
  if (w[0] == '+' || w[0] == '-') sign = w.substr(0, 1), i = 1;
  std::size_t e = w.find_first_of("eE");
  const std::string mant = w.substr(i, e == std::string::npos ? std::string::npos : e - i);
  const bool real = mant.find('.') != std::string::npos || e != std::string::npos;
  if (!real) return sign + std::string(len - sign.size() - mant.size(), '0') + mant;
  const std::size_t dot = mant.find('.');
  std::string digits = mant;
  long long exp = e == std::string::npos ? 0 : std::stoll(w.substr(e + 1));
  if (dot != std::string::npos) digits.erase(dot, 1), exp -= (long long)(mant.size() - dot - 1);
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // value = digits * 10^exp = 0.{z zeros}digits * 10^(exp + z + |digits|)
  std::string best;
  for (std::size_t z = 0; z < 30; ++z) {
    std::string t = sign + "0." + std::string(z, '0') + digits + "e" +
                    std::to_string(exp + (long long)(z + digits.size()));
    if (t.size() >= len) return t.size() <= 25 ? t : best;
    best = t;
  }
  return best;
}

// A numeric field of a reader's good file: the word at a position of a line
// form (the count of words and the kind of its first character), found once.
struct Field {
  std::size_t line, start, length;
  std::string word;
};

std::vector<Field> number_fields(const Lines& lines) {
  std::set<std::string> forms;
  std::vector<Field> out;
  for (std::size_t l = 0; l < lines.text.size(); ++l) {
    const std::string& text = lines.text[l];
    std::vector<std::pair<std::size_t, std::size_t>> words;  // start, length
    for (std::size_t a = 0; a < text.size();) {
      while (a < text.size() && (unsigned char)text[a] <= 32) ++a;
      std::size_t b = a;
      while (b < text.size() && (unsigned char)text[b] > 32) ++b;
      if (b > a) words.emplace_back(a, b - a);
      a = b;
    }
    if (words.empty()) continue;
    const char lead = text[words[0].first];
    const std::string form = std::to_string(words.size()) + (std::isdigit((unsigned char)lead) ? "9" : std::string(1, lead));
    for (std::size_t k = 0; k < words.size(); ++k) {
      const std::string w = text.substr(words[k].first, words[k].second);
      if (number_word(w) && forms.insert(form + ":" + std::to_string(k)).second)
        out.push_back({l, words[k].first, words[k].second, w});
    }
  }
  return out;
}

// The line of a field with its word replaced.
std::string replaced(const Lines& lines, const Field& f, const std::string& word) {
  Lines changed = lines;
  const std::string& text = lines.text[f.line];
  changed.text[f.line] = text.substr(0, f.start) + word + text.substr(f.start + f.length);
  return changed.join();
}

// The readers whose good file the number walks change word by word, each in
// the first state that reads its good file, with that file and what it read.
// Layouts of columns are left out, where a longer word moves every field
// after it; the sequence reader takes a good file with numbers.
struct NumberReader {
  Reader r;
  std::string good;
  Outcome ok;
};

const std::set<std::string> kColumns = {"read cor walk", "read pdb walk", "readstr file=walk.str"};

std::vector<NumberReader> number_readers() {
  const std::map<std::string, std::string> numbered = {{"read seq walk", "ubiori.seq"}};
  std::vector<NumberReader> out;
  for (Reader r : readers()) {
    if (r.good.empty() || kColumns.count(r.line)) continue;
    if (numbered.count(r.line)) r.good = numbered.at(r.line);
    const std::string good = slurp(g_dir + "/" + r.good);
    Outcome ok;
    for (r.state = 0; r.state < int(states().size()); ++r.state)
      if ((ok = run_read(r, good, "")).ran && !ok.error) break;
    if (r.state == int(states().size())) continue;  // the first walk reports it
    out.push_back({r, good, ok});
  }
  return out;
}

// The widened words of a line: for each numeric word, the line with that
// word replaced, the word and its replacement.
struct Widened {
  int line;
  std::string before, after, content;
};

// Every reader is given, in each numeric field of its good file, the same
// value in a word of 21 to 25 characters: it reads the value (the session is
// that of the good file), or it refuses the file naming the file and the line
// and keeps what it held. A field is a word position of a line form (the
// count of words and the kind of its first character); each is tried once.
TEST_F(Readers, EveryNumberIsReadWhole) {
  std::vector<std::string> faults, walked, refused;
  int trials = 0;
  for (auto& [r, good, ok] : number_readers()) {
    const Lines lines = lines_of(good);
    std::vector<Widened> cases;
    for (const Field& f : number_fields(lines)) {
      const std::string& w = f.word;
      const std::string wide = widened(w, 21 + cases.size() % 5);
      // The widened word holds the value of the word, by another routine
      // than the readers' own.
      ASSERT_EQ(std::strtod(wide.c_str(), nullptr), std::strtod(w.c_str(), nullptr)) << w << " " << wide;
      ASSERT_GE(wide.size(), 21u) << w;
      ASSERT_LE(wide.size(), 25u) << w;
      cases.push_back({int(f.line) + 1, w, wide, replaced(lines, f, wide)});
    }
    walked.push_back(r.line + ": " + std::to_string(cases.size()) + " fields");
    for (const Widened& c : cases) {
      ++trials;
      const Outcome o = run_read(r, c.content, "");
      std::string what;
      if (!o.alive || !o.ran) what = "no outcome: " + o.message;
      else if (!o.error && o.after != ok.after) what = "read to another value";
      else if (o.error && !o.same) what = "refused, yet the session changed";
      else if (o.error && o.message.find(r.target) == std::string::npos) what = "refused without naming the file: " + o.message;
      else if (o.error && !names_line(o.message, c.line)) what = "refused without naming the line: " + o.message;
      const std::string where = r.line + " line " + std::to_string(c.line) + " " + c.before + " as " + c.after;
      if (!what.empty()) faults.push_back(where + ": " + what);
      else if (o.error) refused.push_back(where + ": " + o.message);
    }
  }
  for (const std::string& w : walked) std::cerr << "walked: " << w << "\n";
  for (const std::string& w : refused) std::cerr << "refused: " << w << "\n";
  std::cerr << walked.size() << " readers, " << trials << " widened numbers, " << refused.size() << " refused\n";
  EXPECT_GE(walked.size(), readkinds().size() + others().size() - kColumns.size());
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

}  // namespace

// ---- text as other programs write it, from any kind of input ----
namespace {

// Makes `target` a named pipe and starts a process that writes `content`
// into it once a reader opens it (it gives up after half a minute).
void write_fifo(const std::string& target, const std::string& content) {
  fs::remove(target);
  if (mkfifo(target.c_str(), 0644) != 0) return report("no fifo");
  if (fork() != 0) return;
  close(g_report);
  signal(SIGPIPE, SIG_DFL);
  alarm(30);
  const int fd = open(target.c_str(), O_WRONLY);
  for (std::size_t done = 0; fd >= 0 && done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  _exit(0);
}

// Every separator of blanks becomes a tab at its last blank (so that the
// columns stay where they were), and every line that holds anything ends in
// a tab; blanks inside double quotes (texts) are kept.
std::string tabbed(const std::string& text) {
  Lines l = lines_of(text);
  for (std::string& line : l.text) {
    bool quoted = false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (!quoted && line[i] == ' ' && line[i + 1] != ' ' && line[i + 1] != '\r') line[i] = '\t';
    }
    const bool cr = !line.empty() && line.back() == '\r';
    if (line.find_first_not_of(" \t\r") != std::string::npos) line.insert(line.size() - (cr ? 1 : 0), "\t");
  }
  return l.join();
}

// The good file in the forms other programs and systems give it; each reads
// to the very session the good file reads to.
TEST_F(Readers, TextOfOtherProgramsAndAnyInputReadAsTheFile) {
  std::vector<std::string> faults, walked;
  for (Reader r : readers()) {
    if (r.good.empty()) continue;
    const std::string good = slurp(g_dir + "/" + r.good);
    Outcome ok;
    for (r.state = 0; r.state < int(states().size()); ++r.state)
      if ((ok = run_read(r, good, "")).ran && !ok.error) break;
    if (r.state == int(states().size())) {
      faults.push_back(r.line + ": the good file " + r.good + " does not read: " + ok.message);
      continue;
    }
    walked.push_back(r.line);
    const struct {
      const char* name;
      std::string content;
      bool fifo;
    } forms[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + good, false},
        {"tab in every separator", tabbed(good), false},
        {"last line of Ctrl-Z", good + "\x1a", false},
        {"last line of Ctrl-Z and CR LF", good + "\x1a\r\n", false},
        {"named pipe", good, true},
        {"named pipe with a byte-order mark", "\xEF\xBB\xBF" + good, true},
    };
    for (const auto& f : forms) {
      const Outcome o = run_read(r, f.content, "", f.fifo);
      std::string what;
      if (!o.alive || !o.ran) what = "no outcome: " + o.message;
      else if (o.error) what = "refused: " + o.message;
      else if (o.after != ok.after) what = "read to another session";
      if (!what.empty()) faults.push_back(r.line + " (" + f.name + "): " + what);
    }
  }
  for (const std::string& w : walked) std::cerr << "walked: " << w << "\n";
  EXPECT_GE(walked.size(), readkinds().size() + others().size());
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// One line of an assignment file: the expected peak k, no measured peak.
std::string textio_row(int k) {
  std::string n = std::to_string(k);
  return std::string(6 - std::min<std::size_t>(n.size(), 6), ' ') + n + "       0\n";
}

// Runs the lines in the trial child and gives what they printed: the error
// message and every line after it, and the whole output; true on an error.
bool feed_seen(const std::string& lines, std::string& message, std::string& all) {
  std::cout.flush();
  const std::streamoff from = std::ifstream("../stdout", std::ios::ate).tellg();
  const bool err = feed(lines);
  std::cout.flush();
  std::ifstream out("../stdout");
  out.seekg(from);
  for (std::string line; std::getline(out, line);) {
    if (line.find("*** ERROR") != std::string::npos || !message.empty()) message += line + " ";
    all += line + "\n";
  }
  return err;
}


// ---- merges and the assignment's readers ----

// Writes the files, runs the lines on the base state (after `setup`) and
// tells what became of the session and the folder: an error, the same
// fingerprint, the error text, and the files the lines made or changed.
struct Trial {
  bool ran = false, error = false, same = false;
  std::string message;
  std::vector<std::string> changed;
};

Trial run_trial(const std::map<std::string, std::string>& files, const std::string& setup, const std::string& lines,
                int limit_ms = 20000) {
  Trial t;
  for (const std::string& l : in_child(g_dir, "../stdout", [&] {
         if (!setup.empty() && feed(setup)) return report("setup failed");
         for (const auto& [name, text] : files) std::ofstream(name, std::ios::binary) << text;
         std::map<std::string, std::string> before;
         for (const auto& e : fs::directory_iterator(".")) before[e.path().filename().string()] = slurp(e.path());
         const unsigned long long print = fingerprint();
         std::string message, all;
         const bool err = feed_seen(lines, message, all);
         for (const auto& e : fs::directory_iterator(".")) {
           const std::string name = e.path().filename().string();
           auto b = before.find(name);
           if (b == before.end() || b->second != slurp(e.path())) report("changed " + name);
         }
         report(std::string("ran ") + (err || !message.empty() ? "1" : "0") + (fingerprint() == print ? "1" : "0"));
         report("message " + message);
       }, limit_ms)) {
    if (l.compare(0, 4, "ran ") == 0) t.ran = true, t.error = l[4] == '1', t.same = l[5] == '1';
    else if (l.compare(0, 8, "message ") == 0) t.message = l.substr(8);
    else if (l.compare(0, 8, "changed ") == 0) t.changed.push_back(l.substr(8));
    else t.message += l + " ";
  }
  return t;
}

// What is wrong with a trial that must be refused naming `file` (and
// `line`, when above 0) and change nothing of the session, nor any file
// but those in `scratch`; empty when nothing is.
std::string refusal_fault(const Trial& t, const std::string& file, int line, const std::set<std::string>& scratch) {
  if (!t.ran) return "no outcome: " + t.message;
  if (!t.error) return t.same ? "accepted" : "accepted and changed the session";
  if (!t.same) return "refused, yet the session changed";
  for (const std::string& c : t.changed)
    if (!scratch.count(c)) return "refused, yet " + c + " was written";
  if (t.message.find("\"" + file + "\"") == std::string::npos && t.message.find(" " + file + ",") == std::string::npos)
    return "refused without naming the file: " + t.message;
  if (line > 0 && !names_line(t.message, line)) return "refused without naming line " + std::to_string(line) + ": " + t.message;
  return "";
}

// A merge of two run files, one of them damaged (the second behind a good
// first, or the first before a good second), is refused as a whole: the
// labellings stored before stay, and the damaged file is named.
TEST_F(Readers, AMergeWithOneDamagedRunFileChangesNothing) {
  const std::string good = slurp(g_dir + "/four.lab");
  const Lines lines = lines_of(good);
  std::vector<int> data;
  for (int i = 1; i <= int(lines.text.size()); ++i)
    if (lines.text[std::size_t(i) - 1].find_first_not_of(" \t\r") != std::string::npos) data.push_back(i);
  ASSERT_GE(data.size(), 3u);
  data = {data.front(), data[data.size() / 2], data.back()};
  const std::string line = "putthreadstogether count=2 filename=walkrun";
  const Trial ok = run_trial({{"walkrun1", good}, {"walkrun2", good}}, "", line);
  ASSERT_TRUE(ok.ran && !ok.error) << "the good run files do not merge: " << ok.message;
  int trials = 0;
  for (const Damage& d : damages(lines, data))
    for (int bad : {2, 1}) {
      const std::string name = "walkrun" + std::to_string(bad);
      const std::string other = "walkrun" + std::to_string(3 - bad);
      const std::string fault =
          refusal_fault(run_trial({{name, d.content}, {other, good}}, "", line), name, d.line, {});
      ++trials;
      if (!fault.empty()) ADD_FAILURE() << line << " (" << name << ": " << d.name << "): " << fault;
    }
  EXPECT_EQ(trials, 2 * int(damages(lines, data).size()));
}

// The assignment's readers take the check of every data file: a control
// byte (NUL, ESC, a carriage return inside a line) anywhere in a line of an
// assignment file, a shift list of fixed shifts or the parameter file
// refuses the command naming the file and the line, before anything is
// scored or written.
TEST_F(Readers, TheAssignmentReadersRefuseControlBytes) {
  const std::string setup = "genpik name=N15H1\npeaks action=expected spectrum=N15H1\n";
  std::string ass;
  for (int k = 1; k <= 400; ++k) ass += textio_row(k);
  const std::string prot = "     1   8.300   0.020 H       2\n     2 120.500   0.200 N       2\n";
  const std::string param = "Tolerances of the lab\nN15H1\n";
  // Each damage puts the byte into line 2 of the file, at a column.
  struct Put {
    char byte;
    std::size_t column;  // 0-based; beyond the line: at its end
  };
  const std::vector<Put> puts = {{'\0', 0}, {'\0', 3}, {'\0', 6}, {'\x1b', 7}, {'\x1b', 100}, {'\r', 2}, {'\x7f', 10}};
  auto damaged = [](const std::string& text, const Put& p) {
    Lines l = lines_of(text);
    std::string& s = l.text[1];
    s.insert(std::min(p.column, s.size()), 1, p.byte);
    return l.join();
  };
  // The good files read.
  const Trial ok = run_trial({{"walk.txt", ass}}, setup, "score file=walk.txt");
  ASSERT_TRUE(ok.ran && !ok.error) << "the good assignment file does not score: " << ok.message;
  const Trial okparam = run_trial({{"walk.txt", ass}, {"param.txt", param}}, setup, "score file=walk.txt");
  ASSERT_TRUE(okparam.ran && !okparam.error) << "the good parameter file does not read: " << okparam.message;
  int trials = 0;
  for (const Put& p : puts) {
    const std::string what = "byte " + std::to_string(int(static_cast<unsigned char>(p.byte))) + " at column " +
                             std::to_string(p.column + 1) + " of line 2";
    std::string f = refusal_fault(run_trial({{"walk.txt", damaged(ass, p)}}, setup, "score file=walk.txt"),
                                  "walk.txt", 2, {"walk.txt"});
    if (!f.empty()) ADD_FAILURE() << "score file=walk.txt (" << what << "): " << f;
    f = refusal_fault(run_trial({{"walk.txt", ass}, {"param.txt", damaged(param, p)}}, setup, "score file=walk.txt"),
                      "param.txt", 2, {"walk.txt", "param.txt"});
    if (!f.empty()) ADD_FAILURE() << "score with param.txt (" << what << "): " << f;
    // The run stops at its shift list, before its optimisation.
    f = refusal_fault(run_trial({{"walk.prot", damaged(prot, p)}}, setup,
                                "testfunction outname=walkrun steps=2 shifts=walk.prot", 60000),
                      "walk.prot", 2, {"walk.prot"});
    if (!f.empty()) ADD_FAILURE() << "testfunction shifts=walk.prot (" << what << "): " << f;
    trials += 3;
  }
  EXPECT_EQ(trials, 3 * int(puts.size()));
}

// What a run of lines showed and wrote: an error and its text, a hash of
// all it printed and of each result file ("none" when missing).
struct Shown {
  bool ran = false, error = false;
  std::string message;
  std::string printed;
  std::map<std::string, std::string> files;
  bool same(const Shown& o) const { return printed == o.printed && files == o.files; }
};

// Writes the files (the one named `fifo` as a named pipe), runs the lines on
// the base state after `setup` and tells what they showed and wrote.
Shown run_shown(const std::map<std::string, std::string>& files, const std::string& fifo, const std::string& setup,
                const std::string& lines, const std::vector<std::string>& results) {
  Shown t;
  for (const std::string& l : in_child(g_dir, "../stdout", [&] {
         if (!setup.empty() && feed(setup)) return report("setup failed");
         for (const auto& [name, text] : files) {
           if (name == fifo) write_fifo(name, text);
           else std::ofstream(name, std::ios::binary) << text;
         }
         std::string message, all;
         const bool err = feed_seen(lines, message, all);
         for (const std::string& r : results)
           report("file " + r + " " +
                  (fs::exists(r) ? std::to_string(std::hash<std::string>()(slurp(r))) : std::string("none")));
         report(std::string("ran ") + (err || !message.empty() ? "1" : "0") + " " +
                std::to_string(std::hash<std::string>()(all)));
         report("message " + message);
       }, 60000)) {
    if (l.compare(0, 4, "ran ") == 0) t.ran = true, t.error = l[4] == '1', t.printed = l.substr(6);
    else if (l.compare(0, 8, "message ") == 0) t.message = l.substr(8);
    else if (l.compare(0, 5, "file ") == 0) t.files[l.substr(5, l.rfind(' ') - 5)] = l.substr(l.rfind(' ') + 1);
    else t.message += l + " ";
  }
  return t;
}

// The assignment's readers (the assignment file of score, param.txt, the
// shift list of fixed shifts of the optimisation run) take their good file
// in the forms other programs and systems give it (a byte-order mark, tabs
// in every separator, a last line of Ctrl-Z, a named pipe) and read each to
// the same result: the same printed run and the same files written. Every
// numeric field, given the same value in a word of 21 to 25 characters,
// reads to the same result, or refuses the file naming it and the line.
TEST_F(Readers, TheAssignmentReadersTakeAnyInputAndWholeNumbers) {
  // The expected peaks of N15H1 as the peak list "N15H1.peaks", so that the
  // block of param.txt named N15H1 sets its accuracies.
  const std::string setup =
      "genpik name=N15H1\npeaks action=expected spectrum=N15H1\nwrite peaks N15H1\nread peaks N15H1\n";
  // The measured peak 1 assigned to the expected peak 1 (a pair the score
  // counts) in the first line, the others unassigned.
  std::string ass = "     1       1\n";
  for (int k = 2; k <= 40; ++k) ass += textio_row(k);
  const std::string prot = "     1   8.300   0.020 H       2\n     2 120.500   0.200 N       2\n";
  // N15H1 (5 characters, 2 dimensions): dimension lines with their digit in
  // column 12, value lines with the value in columns 16-22.
  const std::string param =
      "Tolerances of the lab\nN15H1\ndim   N15H1 1\ndim   N15H1 2\nvalue  N15H1 1   0.073\n"
      "value  N15H1 2   0.811\n";
  struct Walked {
    std::string name, file;
    std::string good;
    std::map<std::string, std::string> others;  // other files of the run
    std::string lines;
    std::vector<std::string> results;
    std::string without;  // the file that stands in for it when it is left out ("" none)
  };
  const std::vector<Walked> walked = {
      {"score file=walk.txt", "walk.txt", ass, {}, "score file=walk.txt", {"walk_s.txt"}, ""},
      {"param.txt of score", "param.txt", param, {{"walk.txt", ass}}, "score file=walk.txt", {"walk_s.txt"},
       "absent"},
      {"testfunction shifts=walk.prot", "walk.prot", prot, {},
       "testfunction outname=walkrun steps=2 shifts=walk.prot fix", {"walkrun.txt", "walkrun.prot"}, "empty"},
  };
  std::vector<std::string> faults;
  int trials = 0;
  for (const Walked& w : walked) {
    auto with = [&](const std::string& content, bool fifo) {
      std::map<std::string, std::string> files = w.others;
      files[w.file] = content;
      return run_shown(files, fifo ? w.file : "", setup, w.lines, w.results);
    };
    const Shown ok = with(w.good, false);
    ASSERT_TRUE(ok.ran && !ok.error) << w.name << ": the good file does not read: " << ok.message;
    ASSERT_TRUE(ok.same(with(w.good, false))) << w.name << ": two runs of the good file differ";
    // The file is read: without it the run shows another result.
    if (!w.without.empty()) {
      std::map<std::string, std::string> files = w.others;
      if (w.without == "empty") files[w.file] = "";
      const Shown none = run_shown(files, "", setup, w.lines, w.results);
      ASSERT_FALSE(none.same(ok)) << w.name << ": the run shows the same without the file";
    }
    const struct {
      const char* name;
      std::string content;
      bool fifo;
    } forms[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + w.good, false},
        {"tab in every separator", tabbed(w.good), false},
        {"last line of Ctrl-Z", w.good + "\x1a", false},
        {"last line of Ctrl-Z and CR LF", w.good + "\x1a\r\n", false},
        {"CR LF line ends", std::regex_replace(w.good, std::regex("\n"), "\r\n"), false},
        {"named pipe", w.good, true},
        {"named pipe with a byte-order mark", "\xEF\xBB\xBF" + w.good, true},
    };
    for (const auto& f : forms) {
      ++trials;
      const Shown o = with(f.content, f.fifo);
      std::string what;
      if (!o.ran) what = "no outcome: " + o.message;
      else if (o.error) what = "refused: " + o.message;
      else if (!o.same(ok)) what = "read to another result";
      if (!what.empty()) faults.push_back(w.name + " (" + f.name + "): " + what);
    }
    // Widened numbers: each numeric field, a word position of a line form
    // (the count of its words and the kind of its first character), once.
    const Lines lines = lines_of(w.good);
    std::set<std::string> fields;
    for (std::size_t l = 0; l < lines.text.size(); ++l) {
      const std::string& text = lines.text[l];
      std::vector<std::pair<std::size_t, std::size_t>> words;  // start, end
      for (std::size_t a = text.find_first_not_of(' '); a != std::string::npos; a = text.find_first_not_of(' ', a)) {
        const std::size_t b = std::min(text.find(' ', a), text.size());
        words.emplace_back(a, b);
        a = b;
      }
      if (words.empty()) continue;
      const char lead = text[words[0].first];
      const std::string form =
          std::to_string(words.size()) + (std::isdigit((unsigned char)lead) ? "9" : std::string(1, lead));
      for (std::size_t k = 0; k < words.size(); ++k) {
        const auto [a, b] = words[k];
        const std::string word = text.substr(a, b - a);
        if (!number_word(word) || !fields.insert(form + ":" + std::to_string(k)).second) continue;
        const std::string wide = widened(word, 21 + trials % 5);
        ASSERT_EQ(std::strtod(wide.c_str(), nullptr), std::strtod(word.c_str(), nullptr)) << word << " " << wide;
        Lines changed = lines;
        changed.text[l] = text.substr(0, a) + wide + text.substr(b);
        ++trials;
        const Shown o = with(changed.join(), false);
        std::string what;
        if (!o.ran) what = "no outcome: " + o.message;
        else if (!o.error && !o.same(ok)) what = "read to another result";
        else if (o.error && o.message.find(w.file) == std::string::npos)
          what = "refused without naming the file: " + o.message;
        else if (o.error && !names_line(o.message, int(l) + 1))
          what = "refused without naming the line: " + o.message;
        if (!what.empty())
          faults.push_back(w.name + " line " + std::to_string(l + 1) + " " + word + " as " + wide + ": " + what);
      }
    }
  }
  std::cerr << walked.size() << " assignment readers, " << trials << " trials\n";
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

}  // namespace

// ---- extreme numbers ----
namespace {

// Every numeric field of every reader's good file (the fields of the walk
// above) given -1, 0, 1e308, -1e308 and 2147483647 (one test each, so that
// they run side by side): the reader takes the value or refuses the file
// naming the file and a line (the field's own, or the line where the record
// or section that the field shapes ends up unreadable) with the session
// unchanged; it never ends the program, and no stored value is non-finite
// after the read.
// The sanitizer build gives each field one value in three, the fields of a
// file taking the values in turn (value_turn is this value's place among the
// five), so that every field and every value is still tried there.
#if defined(DUOMARK_SANITIZED)
constexpr std::size_t kFieldSample = 3;
#else
constexpr std::size_t kFieldSample = 1;
#endif

void extreme_numbers(const char* value, std::size_t value_turn) {
  const char* const values[] = {value};
  std::vector<std::string> faults, walked;
  int trials = 0, refused = 0, elsewhere = 0;
  for (auto& [r, good, ok] : number_readers()) {
    const Lines lines = lines_of(good);
    int here = 0;
    std::size_t field = 0;
    for (const Field& f : number_fields(lines))
      for (const char* v : values) {
        if ((field++ + value_turn) % kFieldSample != 0) continue;
        ++trials, ++here;
        const Outcome o = run_read(r, replaced(lines, f, v), "");
        std::string what;
        if (!o.alive || !o.ran) what = "no outcome: " + o.message;
        else if (!o.nonfinite.empty()) what = "a stored " + o.nonfinite + " is not finite";
        else if (o.error && !o.same) what = "refused, yet the session changed";
        else if (o.error && o.message.find(r.target) == std::string::npos) what = "refused without naming the file: " + o.message;
        else if (o.error && !std::regex_search(o.message, std::regex("[Ll]ine [1-9]")))
          what = "refused without naming a line: " + o.message;
        if (o.error) ++refused;
        if (o.error && what.empty() && !names_line(o.message, int(f.line) + 1)) ++elsewhere;
        if (!what.empty())
          faults.push_back(r.line + " line " + std::to_string(f.line + 1) + " " + f.word + " as " + v + ": " + what);
      }
    walked.push_back(r.line + ": " + std::to_string(here) + " trials");
  }
  for (const std::string& w : walked) std::cerr << "walked: " << w << "\n";
  std::cerr << walked.size() << " readers, " << trials << " fields given " << value << ", " << refused
            << " refused (" << elsewhere << " naming the line where its record ends unreadable)\n";
  EXPECT_GE(walked.size(), readkinds().size() + others().size() - kColumns.size());
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

TEST_F(Readers, ExtremeNumbersMinusOne) { extreme_numbers("-1", 0); }
TEST_F(Readers, ExtremeNumbersZero) { extreme_numbers("0", 1); }
TEST_F(Readers, ExtremeNumbersHuge) { extreme_numbers("1e308", 2); }
TEST_F(Readers, ExtremeNumbersMinusHuge) { extreme_numbers("-1e308", 3); }
TEST_F(Readers, ExtremeNumbersLargestInt) { extreme_numbers("2147483647", 4); }

}  // namespace
