// Runner of the end-to-end cases and of the generated sessions. Starting a
// process costs tens of milliseconds of processor time on the machines the
// tests run on, so the runner does in one process what a shell script did
// with some forty: it copies the case, runs the program, compares the files,
// and starts other programs only where it needs them (sed for a case's
// filter, sort for a sorted output, diff to show a difference, Ghostscript
// to render a PostScript document).
//
//   duomark_testrun case CASEDIR DUOMARK DRIVER LIBDIR
//     The program starts in a scratch copy of the case folder with run.tlx as
//     start-up macro and standard input from /dev/null. Standard output is
//     compared with expected.out and every other expected.NAME with the file
//     NAME the run wrote. Files a case may hold besides run.tlx and its
//     expected files:
//       filter.sed      sed script applied to the output and written files
//                       before comparing (masks times and dates)
//       driver          use the test driver, whose table has extra command words
//       sorted          compare the output sorted (parallel loops print in any order)
//       expected.status the exit status (0 when absent)
//       stdin           used as standard input instead of /dev/null
//       long            a run of minutes in the sanitizer build: skipped there
//                       (status 77) when DUOMARK_SANITIZED is set
//       chemistry.off   the structure files the run writes off the library on
//                       purpose, each with why (see tests/checks/chemistry.py)
//     Every .pdb and .cor file the run wrote is checked by
//     tests/checks/chemistry.py: bonds, angles and chirality as the residue
//     library has them, disulfide bridges closed.
//     The checking scripts of tests/checks/ that a case names are copied in
//     beside its files. Every PostScript document the run wrote (whatever its
//     name) is rendered by Ghostscript on its page and cropped to its bounding
//     box, and the marks it makes must lie inside that box; a non-zero status
//     or any "Error" in the output of Ghostscript fails the case.
//
//   duomark_testrun sessions GENERATOR DRIVER LIBDIR FIXTURES SEED N
//     Runs N generated sessions of a seed through the test driver, each in a
//     scratch copy of the session fixtures. Their output is not compared: a
//     session must end cleanly (by "quit" or a fatal message of the program),
//     without a crash, a sanitizer report or a hang.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void spill(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A scratch folder removed at the end of the run.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "duomark-run-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::exit(2);
    }
    dir = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct Run {
  int status = 0;        // exit status, 128 + signal, or 124 on a timeout
  std::string output;    // standard output and error, when captured
};

// Runs argv in `dir` with the given extra environment, standard input from
// `in`, standard output to `out` and error to `err` (empty: captured together
// into the result). A run past `limit` seconds is ended (status 124).
Run run(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& env,
        const std::string& in, const std::string& out, const std::string& err, int limit) {
  Run r;
  int pipefd[2] = {-1, -1};
  const bool capture = out.empty();
  if (capture && pipe(pipefd) != 0) {
    r.status = 127;
    return r;
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    int fi = open(in.c_str(), O_RDONLY);
    if (fi < 0) _exit(127);
    dup2(fi, 0);
    if (capture) {
      dup2(pipefd[1], 1);
      dup2(pipefd[1], 2);
      close(pipefd[0]);
    } else {
      int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fo < 0 || fe < 0) _exit(127);
      dup2(fo, 1);
      dup2(fe, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  if (pid < 0) {
    r.status = 127;
    return r;
  }
  if (capture) {
    close(pipefd[1]);
    char buf[4096];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      r.output.append(buf, std::size_t(n));
    }
    close(pipefd[0]);
  }
  // The run's end, polled: a run past its limit is ended as `timeout` ends one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
  int st = 0;
  bool timed_out = false;
  for (auto wait = std::chrono::milliseconds(1);;) {
    pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (!timed_out && std::chrono::steady_clock::now() > until) {
      kill(pid, SIGTERM);
      timed_out = true;
    }
    std::this_thread::sleep_for(wait);
    wait = std::min(wait * 2, std::chrono::milliseconds(50));
  }
  if (timed_out) r.status = 124;
  else if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) r.status = 128 + WTERMSIG(st);
  return r;
}

Run tool(const std::vector<std::string>& argv, const fs::path& dir = {}) {
  return run(argv, dir, {}, "/dev/null", "", "", 600);
}

bool gs_present() {
  static const int present = [] {
    const char* path = std::getenv("PATH");
    std::istringstream in(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(in, d, ':');)
      if (!d.empty() && access((fs::path(d) / "gs").c_str(), X_OK) == 0) return 1;
    return 0;
  }();
  return present == 1;
}

// ---- one case ----

// Runs Ghostscript; false on a non-zero status or an "Error" in its output.
bool gsrun(std::vector<std::string> options, const std::string& file, std::string& log, const fs::path& dir) {
  std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(file);
  Run r = tool(argv, dir);
  log = r.output;
  return r.status == 0 && log.find("Error") == std::string::npos;
}

// The bounding box a document gives in its first 12 lines (empty when it has
// none, for example a document never closed, whose header still says "(atend)").
std::string declared_box(const fs::path& file) {
  static const std::regex box(R"(^%%BoundingBox: *(-?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+) *$)");
  std::ifstream in(file, std::ios::binary);
  std::string line;
  for (int n = 0; n < 12 && std::getline(in, line); ++n) {
    std::smatch m;
    if (std::regex_match(line, m, box)) return m[1];
  }
  return "";
}

// Renders a document three times: on its page, cropped to its bounding box,
// and on a large page shifted by 1000 points whose marks the bbox device
// measures, so that nothing drawn may lie outside the box the document gives.
bool render(const std::string& file, const fs::path& dir) {
  std::string log;
  if (!gsrun({"-sDEVICE=nullpage"}, file, log, dir)) {
    std::cout << "Ghostscript fails on " << file << ":\n" << log << "\n";
    return false;
  }
  if (!gsrun({"-sDEVICE=nullpage", "-dEPSCrop"}, file, log, dir)) {
    std::cout << "Ghostscript fails on " << file << " cropped to its box:\n" << log << "\n";
    return false;
  }
  const std::string box = declared_box(dir / file);
  if (box.empty()) return true;
  if (!gsrun({"-sDEVICE=bbox", "-r144", "-dDEVICEWIDTHPOINTS=4000", "-dDEVICEHEIGHTPOINTS=4000", "-dFIXEDMEDIA", "-c",
              "1000 1000 translate", "-f"},
             file, log, dir)) {
    std::cout << "Ghostscript fails on " << file << " (bbox):\n" << log << "\n";
    return false;
  }
  std::string drawn;
  std::istringstream lines(log);
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("%%HiResBoundingBox: ", 0) == 0) {
      drawn = l.substr(20);
      break;
    }
  if (drawn.empty()) return true;
  double B[4] = {}, D[4] = {};
  std::istringstream bs(box), ds(drawn);
  for (double& b : B) bs >> b;
  for (double& d : D) ds >> d, d -= 1000;
  // Nothing drawn gives an empty box; the tolerance is one device pixel
  // (144 dpi), to which the measured box is rounded.
  if (D[2] - D[0] <= 0 && D[3] - D[1] <= 0) return true;
  const double t = 0.5;
  if (D[0] >= B[0] - t && D[1] >= B[1] - t && D[2] <= B[2] + t && D[3] <= B[3] + t) return true;
  std::cout << file << " draws outside its bounding box " << box << ": marks cover " << drawn
            << " (shifted by 1000)\n";
  return false;
}

// Shows a difference with diff -u (expected first).
void show_diff(const fs::path& expected, const fs::path& actual, const fs::path& dir) {
  std::cout << tool({"diff", "-u", expected.string(), actual.string()}, dir).output;
}

std::vector<std::string> sorted_lines(const std::string& file, const fs::path& dir) {
  // sort(1), so that the order is the one the expected files were made with.
  std::string text = tool({"sort", file}, dir).output;
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

int run_case(const fs::path& case_dir, const std::string& prog_in, const std::string& driver_in,
             const std::string& libdir) {
  if (fs::exists(case_dir / "long") && std::getenv("DUOMARK_SANITIZED")) {
    std::cout << "long case: skipped in the sanitizer build\n";
    return 77;
  }
  std::string prog = fs::absolute(prog_in).string(), driver = fs::absolute(driver_in).string();
  Scratch s;
  const fs::path work = s.dir;
  // The checking scripts several cases share, for the cases that name them,
  // and the scripts those name (a module one imports).
  const fs::path checks = DUOMARK_CHECKS;
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(case_dir))
    if (e.is_regular_file()) all += slurp(e.path());
  std::error_code ec;
  std::vector<fs::path> scripts;
  if (fs::is_directory(checks, ec))
    for (const auto& c : fs::directory_iterator(checks))
      if (c.path().extension() == ".py") scripts.push_back(c.path());
  for (bool more = true; more;) {
    more = false;
    for (const fs::path& c : scripts) {
      const std::string name = c.filename().string(), module = c.stem().string();
      if (fs::exists(work / name)) continue;
      if (all.find(name) == std::string::npos && all.find("import " + module) == std::string::npos &&
          all.find("from " + module + " import") == std::string::npos)
        continue;
      fs::copy_file(c, work / name, fs::copy_options::overwrite_existing);
      all += slurp(c);
      more = true;
    }
  }
  fs::copy(case_dir, work, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  if (fs::exists(work / "driver")) prog = driver;
  const std::string input = fs::exists(work / "stdin") ? (work / "stdin").string() : "/dev/null";
  // The scripts a case runs find the interpreter the checks use first.
  const fs::path python = DUOMARK_PYTHON;
  std::vector<std::string> env = {"TELVALIB=" + libdir, "TELVAINIT=./run", "DUOMARK_PROGRAM=" + prog};
  if (python.has_parent_path() && std::getenv("PATH"))
    env.push_back("PATH=" + python.parent_path().string() + ":" + std::getenv("PATH"));
  Run r = run({prog}, work, env, input,
              (work / "actual.out").string(), (work / "actual.err").string(), 600);
  int want = 0;
  if (fs::exists(work / "expected.status")) want = std::atoi(slurp(work / "expected.status").c_str());
  bool fail = false;
  if (r.status != want) {
    std::cout << "exit status " << r.status << ", expected " << want << "\n" << slurp(work / "actual.err");
    fail = true;
  }

  // The files compared: each expected.NAME with NAME (expected.out with the
  // output).
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& e : fs::directory_iterator(work)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("expected.", 0) != 0 || n == "expected.status") continue;
    const std::string name = n.substr(9);
    pairs.emplace_back(n, name == "out" ? "actual.out" : name);
  }
  std::sort(pairs.begin(), pairs.end());

  // Every document the run wrote (any file that begins as PostScript),
  // rendered as it was written, before the filter touches it.
  std::vector<std::string> documents;
  for (const auto& e : fs::recursive_directory_iterator(work)) {
    if (!e.is_regular_file() || e.path().filename().string().rfind("expected.", 0) == 0) continue;
    std::ifstream f(e.path(), std::ios::binary);
    char head[4] = {};
    if (f.read(head, 4) && std::string(head, 4) == "%!PS")
      documents.push_back(fs::relative(e.path(), work).string());
  }
  std::sort(documents.begin(), documents.end());
  for (const std::string& d : documents) {
    if (!gs_present()) {
      std::cout << "gs not found: cannot render " << d << " (tools/setup.sh installs ghostscript)\n";
      fail = true;
      break;
    }
    if (!render(d, work)) fail = true;
  }

  // Every structure file the run wrote (a .pdb or .cor file that the case
  // folder does not hold as it is now), measured against the residue
  // library in one run of the chemistry check; chemistry.off names the
  // files a case writes off the library on purpose.
  std::vector<std::string> structures;
  for (const auto& e : fs::recursive_directory_iterator(work)) {
    const fs::path rel = fs::relative(e.path(), work);
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".pdb" && ext != ".cor") ||
        rel.filename().string().rfind("expected.", 0) == 0)
      continue;
    if (fs::is_regular_file(case_dir / rel) && slurp(case_dir / rel) == slurp(e.path())) continue;
    structures.push_back(rel.string());
  }
  std::sort(structures.begin(), structures.end());
  if (!structures.empty() || fs::exists(work / "chemistry.off")) {
    std::vector<std::string> argv = {DUOMARK_PYTHON, (checks / "chemistry.py").string(), "--quiet"};
    if (fs::exists(work / "chemistry.off")) argv.insert(argv.end(), {"--off", "chemistry.off"});
    argv.insert(argv.end(), structures.begin(), structures.end());
    Run c = run(argv, work, {"TELVALIB=" + libdir}, "/dev/null", "", "", 600);
    if (c.status != 0) {
      std::cout << "the chemistry check of the structures written fails:\n" << c.output;
      fail = true;
    }
  }

  // The filter, on the files compared, in one run of sed.
  std::vector<std::string> compared;
  for (const auto& [exp, actual] : pairs)
    if (fs::is_regular_file(work / actual) &&
        std::find(compared.begin(), compared.end(), actual) == compared.end())
      compared.push_back(actual);
  if (fs::exists(work / "filter.sed") && !compared.empty()) {
    std::vector<std::string> argv = {"sed", "-i", "-f", "filter.sed"};
    argv.insert(argv.end(), compared.begin(), compared.end());
    Run f = tool(argv, work);
    if (f.status != 0) {
      std::cout << "the filter fails:\n" << f.output;
      fail = true;
    }
  }
  const bool sorted = fs::exists(work / "sorted");
  for (const auto& [exp, actual] : pairs) {
    if (!fs::is_regular_file(work / actual)) {
      std::cout << "missing output file " << exp.substr(9) << "\n";
      fail = true;
      continue;
    }
    bool same;
    if (sorted && exp == "expected.out") {
      same = sorted_lines(exp, work) == sorted_lines(actual, work);
      if (!same) {
        spill(work / "sorted.expected", tool({"sort", exp}, work).output);
        spill(work / "sorted.actual", tool({"sort", actual}, work).output);
        show_diff("sorted.expected", "sorted.actual", work);
      }
    } else {
      same = slurp(work / exp) == slurp(work / actual);
      if (!same) show_diff(exp, actual, work);
    }
    if (!same) {
      std::cout << "difference in " << exp.substr(9) << "\n";
      fail = true;
    }
  }
  return fail ? 1 : 0;
}

// ---- generated sessions ----

int run_sessions(const std::string& gen, const std::string& driver_in, const std::string& libdir,
                 const fs::path& fixtures, const std::string& seed, const std::string& n) {
  const std::string driver = fs::absolute(driver_in).string();
  Scratch s;
  Run g = tool({fs::absolute(gen).string(), seed, n, s.dir.string()});
  if (g.status != 0) {
    std::cout << "cannot generate the sessions\n" << g.output;
    return 2;
  }
  // A sanitizer report ends the program with status 70, told from a fatal stop (1).
  auto joined = [](const char* var, const std::string& more) {
    const char* v = std::getenv(var);
    return std::string(var) + "=" + (v && *v ? std::string(v) + ":" : "") + more;
  };
  const std::vector<std::string> env = {joined("ASAN_OPTIONS", "exitcode=70"),
                                        joined("UBSAN_OPTIONS", "halt_on_error=1:exitcode=70"),
                                        "TELVALIB=" + fs::absolute(libdir).string()};
  std::vector<fs::path> macros;
  for (const auto& e : fs::directory_iterator(s.dir)) {
    const std::string f = e.path().filename().string();
    if (f.size() > 4 && f[0] == 's' && e.path().extension() == ".tlx") macros.push_back(e.path());
  }
  std::sort(macros.begin(), macros.end());
  bool fail = false;
  for (const fs::path& macro : macros) {
    const std::string name = macro.stem().string();
    const fs::path dir = s.dir / (name + ".d");
    fs::create_directory(dir);
    for (const auto& e : fs::directory_iterator(fixtures)) fs::copy_file(e.path(), dir / e.path().filename());
    fs::rename(macro, dir / macro.filename());
    std::vector<std::string> e = env;
    e.push_back("TELVAINIT=./" + name);
    Run r = run({driver}, dir, e, "/dev/null", (dir / "out").string(), (dir / "err").string(), 300);
    const std::string err = slurp(dir / "err");
    if (r.status > 1 || std::regex_search(err, std::regex("Sanitizer|runtime error"))) {
      std::cout << "session " << name << " of seed " << seed << ": status " << r.status
                << " (replay: duomark_sessions " << seed << " " << n << " DIR)\n"
                << slurp(dir / macro.filename());
      std::vector<std::string> lines;
      std::istringstream in(err);
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      for (std::size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) std::cout << lines[i] << "\n";
      fail = true;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return fail ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 5 && a[0] == "case") return run_case(fs::absolute(a[1]), a[2], a[3], fs::absolute(a[4]).string());
  if (a.size() == 7 && a[0] == "sessions") return run_sessions(a[1], a[2], a[3], fs::absolute(a[4]), a[5], a[6]);
  std::cerr << "usage: duomark_testrun case CASEDIR DUOMARK DRIVER LIBDIR\n"
               "       duomark_testrun sessions GENERATOR DRIVER LIBDIR FIXTURES SEED N\n";
  return 2;
}
