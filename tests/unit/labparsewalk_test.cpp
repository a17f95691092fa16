// Every labelling command, in the product's command table and among the test
// driver's words, refuses an option value that its option spec rejects and
// then leaves the labelling state as it was: the ten stored labellings, the
// batch, the allowed duplicates, prices and pair classes, the per-atom marks,
// the atom selection and the files of the working directory.
//
// The commands and their option specs come from the tables themselves: each
// handler is called once without words, and the spec of its first `params`
// call is taken (the call's source file tells the labelling commands from the
// others). Every call runs in a child process of its own on a sequence of ten
// residues, so that a command that wrongly acts is stopped after a few
// seconds and cannot disturb the next call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "labelling/labeldata.h"
#include "labfixture.h"
#include "main/telva.h"
#include "mervol/mervoldata.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "tests/driver/driver_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kProbeSeconds = 3;  // a handler that has not parsed by then takes no options
constexpr int kCallSeconds = 20;  // a refused command returns at once

// ---- The child process and what it reports through a pipe ----------------

int g_pipe = -1;
bool g_stopatparse = false;

void say(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(g_pipe, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += (std::size_t)n;
  }
}

void watch(const std::string& spec, bool ok, const char* file) {
  say(std::string("PARSE ") + (ok ? "1 " : "0 ") + file + "\t" + spec + "\n");
  if (g_stopatparse) _exit(0);
}

[[noreturn]] void stophook(int) {
  say("STOP\n");
  _exit(0);
}

struct Parse {
  bool ok = false;
  std::string file, spec;
};

struct Outcome {
  std::vector<Parse> parses;
  bool stopped = false;   // the command ended the session
  std::string done;       // the child's own report; empty when it did not finish
  int signal = 0;         // the signal that ended the child (SIGALRM: time out)
};

// Runs `body` in a child process in `dir`, standard output discarded.
template <class Body>
Outcome inchild(const std::string& dir, bool stopatparse, int seconds, Body body) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  std::cout.flush();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fd[0]);
    g_pipe = fd[1];
    g_stopatparse = stopatparse;
    int nul = ::open("/dev/null", O_WRONLY);
    ::dup2(nul, 1);
    ::dup2(nul, 2);
    if (::chdir(dir.c_str()) != 0) _exit(3);
    watchparams(watch);
    register_stophook(stophook);
    alarm(seconds);
    body();
    _exit(0);
  }
  ::close(fd[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, (std::size_t)n);
  ::close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome out;
  if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("PARSE ", 0) == 0) {
      Parse p;
      p.ok = line[6] == '1';
      std::size_t tab = line.find('\t');
      p.file = line.substr(8, tab - 8);
      p.spec = tab == std::string::npos ? "" : line.substr(tab + 1);
      out.parses.push_back(p);
    } else if (line == "STOP") {
      out.stopped = true;
    } else if (line.rfind("DONE", 0) == 0) {
      out.done += line.substr(4) + "\n";
    }
  }
  return out;
}

// ---- The labelling state --------------------------------------------------

template <class T>
void put(std::ostringstream& o, const T* v, int n) {
  for (int i = 0; i < n; ++i) o << ' ' << v[i];
  o << '\n';
}

// One line per part of the state, so that a difference names its part.
std::vector<std::string> labstate() {
  const LabLabeldata& d = lab_labeldata;
  std::vector<std::string> lines;
  auto add = [&](const std::string& head, const std::ostringstream& o) { lines.push_back(head + ":" + o.str()); };
  for (int k = 1; k <= kLabCount; ++k) {
    const std::vector<int>* cols[] = {&d.ias_front.col[k - 1], &d.ias_end.col[k - 1], &d.ischedulenr.col[k - 1],
                                      &d.ioccur.col[k - 1]};
    const char* names[] = {"front", "end", "code", "occurrence"};
    std::ostringstream size;
    size << ' ' << d.ilabelsize[k];
    add("labelling " + std::to_string(k) + " size", size);
    for (int c = 0; c < 4; ++c) {
      std::ostringstream o;
      put(o, cols[c]->data(), (int)cols[c]->size());
      add("labelling " + std::to_string(k) + " " + names[c], o);
    }
  }
  std::ostringstream o;
  o << ' ' << d.ixtract;
  add("ixtract", o);
  o.str("");
  put(o, d.iallowed_dupes.v, kLabTypes * kLabTypes);
  add("allowed duplicates", o);
  o.str("");
  put(o, d.price_asname.data(), kLabTypes);
  put(o, d.price_catoms.data(), kLabTypes);
  put(o, d.price_natoms.data(), kLabTypes);
  put(o, d.price_bothatoms.data(), kLabTypes);
  add("prices", o);
  o.str("");
  put(o, d.isample_class.v, kLabClassDim * kLabClassDim);
  add("pair classes", o);
  o.str("");
  o << ' ' << d.ibatchsize;
  put(o, d.ibatch_front.data(), kLabBatch);
  put(o, d.ibatch_end.data(), kLabBatch);
  put(o, d.ibatch_cluster.data(), kLabBatch);
  add("batch", o);
  o.str("");
  put(o, d.ainclude.v.data(), d.ainclude.size());
  put(o, d.imarker.v.data(), d.imarker.size());
  put(o, d.alaba.v.data(), d.alaba.size());
  put(o, d.rc13lab.v.data(), d.rc13lab.size());
  put(o, d.rn15lab.v.data(), d.rn15lab.size());
  add("atom marks", o);
  o.str("");
  for (int a = 1; a <= telvadata.na; ++a) o << ' ' << (telvadata.asel(a) ? 1 : 0);
  add("atom selection", o);
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(".")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    files[e.path().filename().string()] = s.str();
  }
  for (const auto& [name, text] : files) {
    o.str("");
    o << ' ' << text.size() << ' ' << std::hash<std::string>{}(text);
    add("file " + name, o);
  }
  return lines;
}

// The parts of the state that differ, one line each.
std::string difference(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  auto head = [](const std::string& l) { return l.substr(0, l.find(':')); };
  std::map<std::string, std::string> a, b;
  for (const auto& l : before) a[head(l)] = l;
  for (const auto& l : after) b[head(l)] = l;
  std::string diff;
  for (const auto& [h, l] : a)
    if (!b.count(h)) diff += " [" + h + " removed]";
    else if (b[h] != l) diff += " [" + h + " changed]";
  for (const auto& [h, l] : b)
    if (!a.count(h)) diff += " [" + h + " written]";
  return diff;
}

// ---- Option specs and the values their formats reject --------------------

struct Entry {
  std::string name, format;
  bool option = false;
  bool typable = true;  // a name that can be typed with "="
};

struct Spec {
  std::vector<Entry> entries;
  bool extra = false;  // "**": an unknown name=value word stays for the handler
};

// The spec's items by the option-spec grammar: parameters name=format=default
// (or name==format=default, or name=format when required), options a|b|c,
// and "*" / "**".
Spec readspec(const std::string& text) {
  Spec spec;
  std::string s = text;
  std::size_t colon = s.find(':');
  if (colon != std::string::npos && s.find('=') > colon) s = s.substr(colon + 1);
  std::istringstream items(s);
  for (std::string item; items >> item;) {
    if (item == "*" || item == "**") {
      spec.extra = spec.extra || item == "**";
      continue;
    }
    std::size_t eq = item.find('=');
    std::vector<Entry> now;
    if (eq == std::string::npos) {
      std::istringstream alts(item);
      for (std::string a; std::getline(alts, a, '|');) now.push_back({a, "", true});
    } else {
      Entry e{item.substr(0, eq), "", false};
      std::string rest = item.substr(eq + 1);
      if (!rest.empty() && rest[0] == '=') rest = rest.substr(1);
      std::size_t last = rest.rfind('=');
      e.format = (last != std::string::npos && !(last > 0 && rest[last - 1] == '<')) ? rest.substr(0, last) : rest;
      now.push_back(e);
    }
    for (Entry& e : now) {
      if (!e.name.empty() && e.name[0] == '*') e.typable = false;
      std::size_t star = e.name.find('*');
      if (star != std::string::npos) e.name.erase(star, 1);
      spec.entries.push_back(e);
    }
  }
  return spec;
}

// Values that the entry's format must reject: empty, letters, a fraction, a
// huge number, a residue name, digits with letters. Text and file-name
// formats take any value and get none.
std::vector<std::string> wrongvalues(const Entry& e) {
  if (e.option) return {"x", ""};
  const std::string& f = e.format;
  bool blank = f.find_first_not_of(' ') == std::string::npos;
  if (blank) return {"x"};
  if (f == "*" || f.rfind("@f", 0) == 0) return {};
  if (f.find("@ii") != std::string::npos) return {"", "x", "2x", "99999999999"};
  if (f.find("@i") != std::string::npos) return {"", "x", "1.5", "99999999999", "ALA", "2x"};
  if (f.find("@rr") != std::string::npos) return {"", "x", "2x"};
  if (f.find("@r") != std::string::npos) return {"", "x", "ALA", "2x"};
  // A choice list; a blank value abbreviates a sole alternative and is taken.
  return {"zz_none"};
}

// ---- The walk --------------------------------------------------------------

// A handler of the labelling commands parses its options in labelling/.
// The file's name may be absolute or relative to the build directory.
bool labellingfile(const std::string& file) {
  return file.rfind("labelling/", 0) == 0 || file.find("/labelling/") != std::string::npos;
}

struct Command {
  std::string word;
  Handler handler = nullptr;
  std::string spec;  // of its first params call
};

// A small design state that every labelling command can see change: ten
// labellings of different sizes, a batch, changed tables, a partial atom
// selection, and files under the names the commands read and write by default.
void fixture(const std::string& dir) {
  labmolecule("AGSTLKVIFW");
  LabLabeldata& d = lab_labeldata;
  const int pairs[][2] = {{1, 9}, {9, 17}, {17, 18}, {18, 12}, {12, 13}, {13, 21}, {21, 11}, {11, 15}, {15, 19}};
  for (int k = 1; k <= kLabCount; ++k) {
    d.ilabelsize[k] = 0;
    for (int j = 1; j <= 1 + k % 9; ++j) {
      d.ias_front(j, k) = pairs[j - 1][0];
      d.ias_end(j, k) = pairs[j - 1][1];
      d.ischedulenr(j, k) = 1 + (j * k) % 7;
      d.ioccur(j, k) = 1;
      d.ilabelsize[k] = j;
    }
  }
  d.ixtract = 3;
  d.iallowed_dupes(1, 9) = 2;
  d.price_catoms[1] = 7;
  d.isample_class(1, 9) = 3;
  d.ibatchsize = 2;
  d.ibatch_front[1] = 12, d.ibatch_end[1] = 13;
  d.ibatch_front[2] = 21, d.ibatch_end[2] = 11;
  for (int a = 1; a <= telvadata.na; ++a) telvadata.asel(a) = a % 3 != 0;
  const std::string lab = "    1    9    3\n    9   17    5\n    0    0    0\n";
  for (const char* name : {"NO", "NO1", "r1.lab", "best.sched"}) std::ofstream(dir + "/" + name) << lab;
  std::ofstream(dir + "/wtgtr.sched") << "  1    9XX__________________\n  0    0\n";
  std::ofstream(dir + "/session.s") << "not a session\n";
}

class LabParseWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrerr();
    std::string tmpl = ::testing::TempDir() + "labparsewalkXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
    fs::create_directory(base_ + "/fixture");
    fixture(base_ + "/fixture");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  // A fresh copy of the fixture's files for one call.
  std::string scratch() {
    std::string dir = base_ + "/call" + std::to_string(++calls_);
    fs::copy(base_ + "/fixture", dir);
    return dir;
  }
  void drop(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The labelling commands of both tables with the spec of their first
  // parse; a handler reached by two words is walked once. `noparse` gets the
  // words whose handlers take no options.
  std::vector<Command> labellingcommands(std::vector<std::string>& noparse) {
    std::vector<CommandSlot> slots = command_table();
    for (const CommandSlot& s : driver_words()) slots.push_back(s);
    std::vector<Command> found;
    std::vector<Handler> seen;
    for (const CommandSlot& s : slots) {
      if (!s.handler || s.word.empty()) continue;
      bool dup = false;
      for (Handler h : seen) dup = dup || h == s.handler;
      if (dup) continue;
      seen.push_back(s.handler);
      std::string dir = scratch();
      Outcome o = inchild(dir, true, kProbeSeconds, [&] {
        Words par(kMaxWords);
        int count = 0;
        clrerr();
        s.handler(par, count, kWordLen);
      });
      drop(dir);
      if (o.parses.empty()) noparse.push_back(s.word);
      else if (labellingfile(o.parses[0].file)) found.push_back({s.word, s.handler, o.parses[0].spec});
    }
    return found;
  }
  std::string base_;
  int calls_ = 0;
};

}  // namespace

TEST_F(LabParseWalk, EveryRejectedOptionValueLeavesTheLabellingStateAsItWas) {
  std::vector<std::string> noparse;
  std::vector<Command> commands = labellingcommands(noparse);
  std::string list;
  for (const Command& c : commands) list += " " + c.word;
  std::cout << "labelling commands walked:" << list << "\n";
  list.clear();
  for (const std::string& w : noparse) list += " " + w;
  std::cout << "words without options:" << list << "\n";
  // The walk must reach the labelling commands of both tables.
  auto walked = [&](const std::string& w) {
    for (const Command& c : commands)
      if (c.word == w) return true;
    return false;
  };
  EXPECT_TRUE(walked("create_color"));
  EXPECT_TRUE(walked("modifypair"));
  EXPECT_TRUE(walked("pairlabelschedule"));
  EXPECT_TRUE(walked("putthreadstogether"));

  for (const Command& c : commands) {
    Spec spec = readspec(c.spec);
    std::vector<std::string> words;
    for (const Entry& e : spec.entries) {
      if (!e.typable) continue;
      for (const std::string& v : wrongvalues(e)) words.push_back(e.name + "=" + v);
    }
    if (!spec.extra) words.push_back("zz_unknown=1");
    for (const std::string& word : words) {
      std::string what = c.word + " " + word;
      std::string dir = scratch();
      Outcome o = inchild(dir, false, kCallSeconds, [&] {
        std::vector<std::string> before = labstate();
        Words par(kMaxWords);
        par[0] = word;
        int count = 1;
        clrerr();
        c.handler(par, count, kWordLen);
        say("DONE" + difference(before, labstate()) + "\n");
      });
      drop(dir);
      ASSERT_FALSE(o.parses.empty()) << what << ": no option parse";
      EXPECT_FALSE(o.parses[0].ok) << what << ": the value was accepted";
      EXPECT_FALSE(o.stopped) << what << ": ended the session";
      EXPECT_EQ(o.signal, 0) << what << ": ended by signal " << o.signal
                             << (o.signal == SIGALRM ? " (still working after the parse error)" : "");
      EXPECT_EQ(o.done, "\n") << what << ": acted after the parse error:" << o.done;
    }
  }
}
