// What the tests that walk the command tables share: the driver's words, the
// entries of option specs, the source tree, the end of the program turned
// into an exception, forked children with their report lines, and the
// fingerprint of the session.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "labelling/labeldata.h"
#include "main/telva.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/grafdata.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "tests/driver/driver_table.h"
#include "tests/unit/finitestate.h"

// The entries of a handler's option spec, as the parser reads them.
struct Entry {
  std::string name, format;
  bool option = false;
};

// The entries of a spec: parameters (name=format[=default]) and options.
inline std::vector<Entry> entries(const std::string& spec0) {
  std::string spec = spec0;
  std::size_t colon = spec.find(':');
  if (colon != std::string::npos && spec.substr(0, colon).find('=') == std::string::npos)
    spec = spec.substr(colon + 1);
  std::vector<Entry> out;
  std::istringstream in(spec);
  for (std::string item; in >> item;) {
    if (item == "*" || item == "**") continue;
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      std::istringstream alts(item);
      for (std::string a; std::getline(alts, a, '|');) {
        a.erase(std::remove(a.begin(), a.end(), '*'), a.end());
        if (!a.empty()) out.push_back({a, "", true});
      }
      continue;
    }
    Entry e;
    e.name = item.substr(0, eq);
    e.name.erase(std::remove(e.name.begin(), e.name.end(), '*'), e.name.end());
    std::string rest = item.substr(eq + 1);
    if (!rest.empty() && rest[0] == '=') rest = rest.substr(1);
    e.format = rest;
    out.push_back(e);
  }
  return out;
}

// The alternatives of the first parameter when it is a choice list (the
// action word of a command), else none.
inline std::vector<std::string> actions(const std::string& spec) {
  std::vector<Entry> e = entries(spec);
  if (e.empty() || e[0].option) return {};
  std::string f = e[0].format;
  std::size_t last = f.rfind('=');
  if (last != std::string::npos) f = f.substr(0, last);
  if (f.find('|') == std::string::npos || f.find('@') != std::string::npos) return {};
  std::vector<std::string> out;
  std::istringstream alts(f);
  for (std::string a; std::getline(alts, a, '|');)
    if (!a.empty()) out.push_back(a);
  return out;
}

// The end of the program (a fatal message, the end of the input) as an
// exception, so that a walk goes on in the same process.
struct Stop {
  int status;
};
inline void on_stop(int status) { throw Stop{status}; }

inline const std::vector<CommandSlot>& driver() {
  static const std::vector<CommandSlot> words = driver_words();
  return words;
}

// The words of the driver's table and then the product's, each once (with
// `handled`, only those that have a handler).
inline std::vector<std::string> table_words(bool handled = false) {
  std::vector<std::string> words;
  for (const auto* t : {&driver(), &command_table()})
    for (const CommandSlot& s : *t)
      if (!s.word.empty() && (s.handler || !handled) &&
          std::find(words.begin(), words.end(), s.word) == words.end())
        words.push_back(s.word);
  return words;
}

// The source tree (the tests read the sources and fixtures there).
inline std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : ".";
}

// Reads the child's pipe until it closes or the limit passes, then reaps the
// child. The lines, followed by "timeout" when the child was ended, or by
// "crashed STATUS" when it did not exit with 0. With quiet_ms, a child that
// has reported and then stays silent that long is ended too (a command
// whose options have all been parsed, now running a long search).
inline std::vector<std::string> child_lines(pid_t pid, int fd, int limit_ms, int quiet_ms = 0) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  auto quiet = until;
  bool timeout = false;
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::min(until, quiet) -
                                                                         std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      timeout = true;
      break;
    }
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, std::size_t(n));
    if (quiet_ms > 0) quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(quiet_ms);
  }
  if (timeout) kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  close(fd);
  std::vector<std::string> lines;
  std::istringstream in(got);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  if (timeout) lines.push_back("timeout");
  else if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) lines.push_back("crashed " + std::to_string(st));
  return lines;
}

// The child's end of its report pipe, and a report line written to it.
inline int g_report = -1;
inline void report(const std::string& line) {
  std::string l = line + "\n";
  if (write(g_report, l.data(), l.size()) < 0) _exit(3);
}

// Runs f in a child process that works in a fresh copy of the folder `base`
// (made beside it as "trial": what one child writes, the next does not see),
// with its standard output going to `out` (a path from the trial folder). The
// child's reports, as child_lines gives them.
inline std::vector<std::string> in_child(const std::string& base, const std::string& out,
                                         const std::function<void()>& f, int limit_ms, int quiet_ms = 0) {
  namespace fs = std::filesystem;
  int p[2];
  if (pipe(p) != 0) return {"no pipe"};
  std::fflush(nullptr);
  std::cout.flush();
  const fs::path trial = fs::absolute(base).parent_path() / "trial";
  std::error_code ec;
  fs::remove_all(trial, ec);
  fs::copy(base, trial, ec);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (chdir(trial.c_str()) != 0) _exit(4);
    g_report = p[1];
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    // An exception must not leave the child: it would run the rest of the
    // test program there (and its clean-up of the parent's folders).
    try {
      f();
    } catch (...) {
      _exit(6);
    }
    std::cout.flush();
    std::fflush(nullptr);
    _exit(0);
  }
  close(p[1]);
  return child_lines(pid, p[0], limit_ms, quiet_ms);
}

// ---- fingerprint of the session ----

struct Hash {
  unsigned long long h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  template <class T>
  void val(const T& x) {
    bytes(&x, sizeof x);
  }
  void str(const std::string& s) {
    val(s.size());
    bytes(s.data(), s.size());
  }
  template <class T>
  void arr(const DArr<T>& a) {
    val(a.allocated());
    if (!a.allocated()) return;
    std::size_t n = std::size_t(a.extent(1)) * std::size_t(a.rank() == 2 ? a.extent(2) : 1);
    val(n);
    if constexpr (std::is_same_v<T, std::string>) {
      for (std::size_t i = 0; i < n; ++i) str(a.data()[i]);
    } else {
      bytes(a.data(), n * sizeof(T));
    }
  }
};

// Library, molecule, structures, restraints, peaks and lists, settings, the
// orientation data, the stored labellings and the plot table.
inline void hash_state(Hash& h) {
  const Telvadata& d = telvadata;
  h.val(d.naa), h.val(spectradata.nspec);
  h.val(d.nr), h.val(d.na), h.arr(d.rnam), h.arr(d.anam), h.arr(d.amass), h.arr(d.arad), h.arr(d.asel);
  h.val(d.masmod), h.arr(d.iasym), h.arr(d.cstat);
  h.val(d.nsstr), h.arr(d.coo), h.arr(d.dval), h.arr(d.ssel), h.arr(d.istyp);
  h.val(d.ndco), h.arr(d.idcoa), h.arr(d.dco), h.arr(d.weidco), h.arr(d.dcocap), h.arr(d.dcosel);
  h.val(d.naco), h.arr(d.iacod), h.arr(d.aco), h.arr(d.weiaco), h.arr(d.acowid);
  h.val(d.ncco), h.arr(d.iccoa), h.arr(d.cco), h.arr(d.tolcco), h.arr(d.weicco), h.arr(d.ckar), h.arr(d.ccosel);
  h.val(d.npeaks), h.arr(d.npk), h.arr(d.ipkl), h.arr(d.ppm), h.arr(d.ipa), h.arr(d.vol), h.arr(d.icolor);
  h.arr(d.qf), h.arr(d.pupl), h.arr(d.intmod), h.arr(d.psel);
  h.val(d.npkl), h.arr(d.pklnam), h.arr(d.cslnam), h.arr(d.shift), h.arr(d.dshift), h.arr(d.iprot);
  h.val(d.ncu), h.arr(d.iacu), h.arr(d.cu), h.arr(d.dcu), h.val(d.refcsl), h.arr(d.iprotr), h.arr(d.shiftr);
  h.val(d.modetf), h.val(d.wupl), h.val(d.wlol), h.val(d.wvdw), h.val(d.waco), h.val(d.wcco), h.val(d.wori);
  h.bytes(d.cut, sizeof d.cut), h.val(d.rdc_pot), h.val(d.use_svd);
  const OriData& o = ori_data;
  h.val(o.n_rdc), h.val(o.n_orientations), h.val(o.n_pcs), h.val(o.n_metals), h.val(o.n_dtypes);
  for (int i = 1; i <= o.n_rdc; ++i) {
    const rdc_record& r = o.rdc_in(i);
    h.val(r.iat(1)), h.val(r.iat(2)), h.val(r.value), h.val(r.tolerance), h.val(r.weight), h.val(r.iori);
  }
  for (int i = 1; i <= o.n_pcs; ++i) {
    const pcs_record& r = o.pcs_in(i);
    h.val(r.iat), h.val(r.value), h.val(r.tolerance), h.val(r.weight), h.val(r.imetal);
  }
  const LabLabeldata& l = lab_labeldata;
  h.val(l.ixtract);
  for (int k = 1; k <= kLabCount; ++k) {
    h.val(l.ilabelsize[k]);
    for (int i = 1; i <= l.ilabelsize[k]; ++i)
      h.val(l.ias_front(i, k)), h.val(l.ias_end(i, k)), h.val(l.ischedulenr(i, k)), h.val(l.ioccur(i, k));
  }
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b) h.val(l.iallowed_dupes(a, b));
  const GrafData& g = grafdata;
  h.val(g.ndat), h.val(g.ncrv), h.val(g.list), h.val(g.xu0), h.val(g.xu1), h.val(g.yu0), h.val(g.yu1);
  if (g.ydat.allocated())
    h.bytes(g.ydat.data(), sizeof(double) * std::size_t(g.ydat.extent(1)) * std::size_t(g.ydat.extent(2)));
}

// Runs the lines through the interpreter with the driver's tables; false
// when the program ended before the lines were used up (a fatal stop). The
// error flag of the last command goes to err.
inline bool walkfeed(const std::string& lines, bool* err = nullptr) {
  std::istringstream in(lines + "\n");
  std::streambuf* old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  bool alive = true;
  int flag = 0;
  try {
    while (telva_step(command_table(), driver(), flag))
      if (err) *err = haverr();
  } catch (const Stop&) {
    // The end of the lines ends the program through a fatal message too.
    alive = std::cin.eof();
  }
  std::cin.rdbuf(old);
  return alive;
}

// The session and the files of the working directory.
inline unsigned long long dirfingerprint() {
  Hash h;
  hash_state(h);
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    h.str(e.path().filename().string());
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    h.str(s.str());
  }
  return h.h;
}

// Starts the program in the current folder with the library of the source
// tree, its output to /dev/null, and runs the setup lines; false when the
// setup ended the program.
inline bool walkstart(const std::string& setup) {
  setenv("TELVALIB", (source() + "/lib").c_str(), 1);
  setenv("TELVAINIT", "/nonexistent/init", 1);
  register_stophook(on_stop);
  int keep = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  bool ok = false;
  try {
    telva_start();
    ok = walkfeed(std::string("telvalib := ") + source() + "/lib\n" + setup);
  } catch (const Stop&) {
  }
  std::cout.flush();
  dup2(keep, 1);
  close(keep), close(null);
  return ok;
}

// ---- shares of a long walk ----
// A long walk is split over processes that CTest runs side by side (see
// tests/CMakeLists.txt): DUOMARK_SHARD="i/n" walks the members whose index
// is i modulo n. The sanitizer build walks a fixed sample of them besides:
// DUOMARK_SAMPLE="k" keeps the members whose turn is 0 modulo k. A walk
// whose members come in kinds (the trials of one command line, the values
// of one option) gives the turn so that every kind is still reached; by
// default it is the member's place among those of its shard. Without the
// variables every member is walked.
struct WalkShare {
  std::size_t index = 0, count = 1, sample = 1;
};

inline const WalkShare& walkshare() {
  static const WalkShare share = [] {
    WalkShare s;
    unsigned long i = 0, n = 0, k = 0;
    const char* shard = std::getenv("DUOMARK_SHARD");
    if (shard && std::sscanf(shard, "%lu/%lu", &i, &n) == 2 && n > 0 && i < n) s.index = i, s.count = n;
    const char* sample = std::getenv("DUOMARK_SAMPLE");
    if (sample && std::sscanf(sample, "%lu", &k) == 1 && k > 0) s.sample = k;
    return s;
  }();
  return share;
}

inline bool walked(std::size_t member, std::size_t turn) {
  const WalkShare& s = walkshare();
  return member % s.count == s.index && turn % s.sample == 0;
}

inline bool walked(std::size_t member) { return walked(member, member / walkshare().count); }

// How long a child that has reported the specs it parsed may go on silent
// before it is ended: a command parses its options before it runs, so a
// silence this long means it is running (the sanitizer build is slower).
#if defined(DUOMARK_SANITIZED)
constexpr int kSpecQuietMs = 3000;
#else
constexpr int kSpecQuietMs = 1000;
#endif

// ---- the specs a command parses by ----

// Reports from a child each spec that a command parses by: "spec SPEC".
inline void report_spec(const std::string& spec, bool, const char*) { report("spec " + spec); }

// The specs that `run` parses by, in order (the interpreter's own spec of
// the option info aside), run in a child that works in a fresh copy of the
// current folder with its standard output to `out`. A command parses before
// it works: one still running past `limit_ms`, or silent `quiet_ms` after
// its last report (when not 0), is ended with the specs it has parsed.
inline std::vector<std::string> specs_parsed(const std::function<void()>& run, const std::string& out,
                                             int limit_ms, int quiet_ms = kSpecQuietMs) {
  std::vector<std::string> specs;
  for (const std::string& l : in_child(
           std::filesystem::current_path().string(), out,
           [&] {
             watchparams(report_spec);
             run();
           },
           limit_ms, quiet_ms))
    if (l.compare(0, 5, "spec ") == 0 && l.find("info*==") == std::string::npos) specs.push_back(l.substr(5));
  return specs;
}
