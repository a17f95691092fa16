// Every writer of a data file that a command reaches puts the whole new file
// in place or leaves the old one: each is run once to learn the files it
// puts in place (through the write-beside-and-rename output, whose test hook
// sees every one), then again with each of those files holding old content
// and its commit made to fail; the old content must stay byte for byte, the
// failure must be reported naming the file, and no temporary file may stay.
// The write command's kinds are walked from its own table. A second test
// reads the sources: a file opened for writing anywhere but in the helper is
// an append (or one of the interpreter's output units).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "files/textio.h"
#include "files/writecmd.h"
#include "main/telva.h"
#include "mervol/messages.h"
#include "mervol/outfile.h"
#include "mervol/sysos.h"
#include "tests/driver/driver_table.h"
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
// any of their commands reported an error (the flag of a built-in command is
// cleared before the next: its message in the output counts too).
bool feed(const std::string& lines, bool scan = true) {
  std::cout.flush();
  const std::streamoff from = scan ? std::streamoff(std::ifstream("../stdout", std::ios::ate).tellg()) : 0;
  std::istringstream in(lines + "\n");
  std::streambuf* old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  bool err = false;
  int flag = 0;
  const long dropped = droppedargs();
  try {
    while (telva_step(command_table(), driver(), flag)) err = err || haverr();
  } catch (const Stop&) {
  }
  std::cin.rdbuf(old);
  // A message built and never printed keeps its print arguments until a
  // later message takes them: one built for each record ends the session
  // once a list is long enough.
  if (droppedargs() != dropped && g_report >= 0)
    report("fault " + std::to_string(droppedargs() - dropped) + " print arguments pushed and never printed by: " +
           lines);
  if (!scan) return err;
  std::cout.flush();
  std::ifstream out("../stdout");
  if (from > 0) out.seekg(from);
  for (std::string line; !err && std::getline(out, line);) err = line.find("*** ERROR") != std::string::npos;
  return err;
}

// ---- the hook ----

std::vector<std::string> g_targets;  // files put in place, in order
std::string g_failing;               // the file whose every commit fails
std::string g_closed;                // the file whose folder takes no new file

std::string g_stopat;                // the file whose write is stopped by SIGTERM

bool hook(const std::string& target) {
  g_targets.push_back(fs::path(target).filename().string());
  // Stopped as it ends: the file written in place then holds part of the
  // new text at most, the file beside is not yet renamed.
  if (g_targets.back() == g_stopat) raise(SIGTERM);
  return g_targets.back() == g_failing;
}

bool temphook(const std::string& target) { return fs::path(target).filename().string() == g_closed; }

// ---- children ----

// Runs f in a child process that works in a fresh copy of the state's files
// with its standard output in "../stdout"; returns the child's reports.
std::vector<std::string> in_child(const std::string& base, const std::function<void()>& f) {
  return ::in_child(base, "../stdout", f, 60000);
}

using Files = std::map<std::string, std::string>;

Files snapshot() {
  Files out;
  for (const auto& e : fs::directory_iterator("."))
    if (e.is_regular_file()) out[e.path().filename().string()] = slurp(e.path());
  return out;
}

// ---- the states and the writers ----

struct State {
  std::string name, setup;
  std::vector<std::string> files;
};

const std::vector<State>& states() {
  static const std::vector<State> s = {
      {"four",
       "read $telvalib/standard.lib\nread seq four\nrandomize 2\nread upl four\nread lol four\nread aco four\n"
       "read cco four\nread prot four\nread peaks four\nread pdb four rigid\n",
       {"four.seq", "four.upl", "four.lol", "four.aco", "four.cco", "four.prot", "four.peaks", "four.pdb"}},
      {"rdc",
       "read $telvalib/standard.lib\nread seq ubq\nrdc distance atominfo=\"N H\" distance=1.04\n"
       "rdc_potential := 0\nread rdc ubi\n",
       {"ubq.seq", "ubi.rdc"}},
      {"pcs", "read $telvalib/standard.lib\nread seq ubiori\nread pcs two\n", {"ubiori.seq", "two.pcs"}},
      {"lab", "read $telvalib/standard.lib\nread seq pep\nreadlabel filename=other.lab\n",
       {"pep.seq", "../../cases/lab_files_kept/other.lab"}},
  };
  return s;
}

// Files that are only ever appended to, never written anew.
const std::set<std::string> kAppended = {"scoring.txt", "gaopout5", "overlapped.txt"};

// The writers outside the write command, each with the lines that reach it.
const std::vector<std::string> kWriters = {
    "plot ps file=walk.ps\nplot comment walk\nplot close",
    "genpik name=N15H1",
    "makprotls file=walk.prot",
    "atoms shifts converge hydrogen=0 hetero=0 selection=\"H N\"",
    "calibrate function=1e7*d**-6 plot=walk",
    "structures overlay cluster",
    "genpik name=N15H1\npeaks action=expected spectrum=N15H1\ntestfunction outname=walk steps=2\n"
    "score file=walk.txt",
};

// The labelling commands' writers, which write from a labelling read.
const std::vector<std::string> kLabWriters = {
    "writelabel filename=walk.lab",
    "writesession",
    "addbatch max=1",
    "duomark iterations=0 seedvar=5 filename=walk.lab",
};

std::string g_dir;  // the states' folders and the trial copies

class Writers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-writers-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = dir;
    for (const State& s : states()) {
      fs::create_directory(g_dir + "/" + s.name);
      for (const std::string& f : s.files)
        fs::copy_file(source() + "/tests/fuzz/session/" + f,
                      g_dir + "/" + s.name + "/" + fs::path(f).filename().string());
    }
    ASSERT_EQ(chdir(g_dir.c_str()), 0);
    setenv("TELVALIB", (source() + "/lib").c_str(), 1);
    setenv("TELVAINIT", "/nonexistent/init", 1);
    register_stophook(on_stop);
    int keep = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    try {
      telva_start();
      feed(std::string("telvalib := ") + source() + "/lib\nerract := NULL\n", false);
    } catch (const Stop&) {
    }
    std::cout.flush();
    dup2(keep, 1);
    close(keep), close(null);
    OutFile::set_commit_hook(hook);
  }
  static void TearDownTestSuite() {
    OutFile::set_commit_hook(nullptr);
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  }
};

struct Run {
  bool ok = false;                   // set up and written without an error
  std::vector<std::string> targets;  // files put in place, each once
  std::vector<std::string> faults;
};

// First pass: the lines on the state; every file they change must be one
// they put in place through the helper (or an appended file).
Run learn(const State& st, const std::string& lines) {
  Run r;
  for (const std::string& l : in_child(g_dir + "/" + st.name, [&] {
         if (feed(st.setup)) return report("setup failed");
         const Files before = snapshot();
         g_targets.clear();
         g_failing.clear();
         if (feed(lines)) return report("error");
         const Files after = snapshot();
         std::set<std::string> put(g_targets.begin(), g_targets.end());
         for (const auto& [name, text] : after) {
           auto b = before.find(name);
           if (b != before.end() && b->second == text) continue;
           if (!put.count(name) && !kAppended.count(name)) report("fault " + name + " written outside the helper");
         }
         for (const std::string& t : g_targets) report("target " + t);
         report("ok");
       })) {
    if (l == "ok") r.ok = true;
    else if (l.compare(0, 7, "target ") == 0) {
      // A file written more than once is one target.
      if (std::find(r.targets.begin(), r.targets.end(), l.substr(7)) == r.targets.end())
        r.targets.push_back(l.substr(7));
    }
    else if (l.compare(0, 6, "fault ") == 0) r.faults.push_back(l.substr(6));
    else if (l != "error" && l != "setup failed") r.faults.push_back(l);
  }
  return r;
}

// The first state on which the lines write without an error (null when
// none does), with what they put in place there in `r`.
const State* writing_state(const std::string& lines, Run& r) {
  for (const State& st : states()) {
    r = learn(st, lines);
    if (r.ok) return &st;
  }
  return nullptr;
}

std::string old_content(const std::string& name) { return "old content of " + name + "\n\x01\xff no newline"; }

// Second pass: every file put in place holds old content, and every commit
// of the k-th file fails (with `closed` its folder also takes no new file,
// so that it is written in place, its old content kept in the temporary
// folder); the file keeps its old content, the failure is reported with its
// name, and no temporary file stays.
std::vector<std::string> provoke(const State& st, const std::string& lines, const Run& r, int k,
                                 bool closed = false) {
  std::vector<std::string> faults;
  const std::string target = r.targets[size_t(k) - 1];
  for (const std::string& l : in_child(g_dir + "/" + st.name, [&] {
         if (feed(st.setup)) return report("setup failed");
         for (const std::string& t : r.targets) std::ofstream(t, std::ios::binary) << old_content(t);
         const Files before = snapshot();
         g_targets.clear();
         g_failing = target;
         g_closed = closed ? target : "";
         OutFile::set_temp_hook(temphook);
         const bool err = feed(lines);
         g_failing.clear();
         if (!err) report("no error reported");
         if (slurp(target) != old_content(target)) report("old content lost");
         const Files after = snapshot();
         for (const auto& [name, text] : after)
           if (!before.count(name) && name[0] == '.') report("temporary file " + name + " left");
         std::cout.flush();
         std::ifstream out("../stdout");
         bool named = false;
         for (std::string line; std::getline(out, line);)
           if (line.find("ERROR") != std::string::npos && line.find(target) != std::string::npos) named = true;
         if (!named) report("no error naming the file");
       }))
    faults.push_back(target + (closed ? " (folder closed " : " (file ") + std::to_string(k) + "): " + l);
  return faults;
}

// Both passes over one writer: the first state that writes it is used. With
// `closed` each file is also written once with its folder closed to new
// files. The names of the files put in place are added to `names`.
void walk(const std::string& lines, std::vector<std::string>& faults, int& files, bool closed = false,
          std::vector<std::string>* names = nullptr) {
  for (const State& st : states()) {
    const Run r = learn(st, lines);
    for (const std::string& f : r.faults) faults.push_back(lines + " [" + st.name + "]: " + f);
    if (!r.ok) continue;
    if (r.targets.empty()) faults.push_back(lines + " [" + st.name + "]: wrote no file");
    if (names) names->insert(names->end(), r.targets.begin(), r.targets.end());
    for (int k = 1; k <= int(r.targets.size()); ++k) {
      ++files;
      for (const std::string& f : provoke(st, lines, r, k)) faults.push_back(lines + " [" + st.name + "]: " + f);
      // An append extends its file in place: a folder closed to new files
      // does not stop it.
      if (closed && !kAppended.count(r.targets[size_t(k) - 1]))
        for (const std::string& f : provoke(st, lines, r, k, true))
          faults.push_back(lines + " [" + st.name + "]: " + f);
    }
    return;
  }
  faults.push_back(lines + ": no state writes it without an error");
}

// Every writer's lines, the write command's kinds found from its table.
std::vector<std::string> writer_lines() {
  std::vector<std::string> lines;
  for (const std::string& kind : writekinds()) lines.push_back("write " + kind + " walk");
  lines.insert(lines.end(), kWriters.begin(), kWriters.end());
  lines.insert(lines.end(), kLabWriters.begin(), kLabWriters.end());
  return lines;
}

TEST_F(Writers, AFailedWriteLeavesTheOldFile) {
  const std::vector<std::string> lines = writer_lines();
  std::vector<std::string> faults;
  int files = 0;
  for (const std::string& l : lines) walk(l, faults, files);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GE(files, int(lines.size()));
}

// Every form of the write command, each kind alone, with each option of its
// spec and with all of them, on every state: each prints every print
// argument it pushes (feed reports one that is left over). A kind that
// parses a second spec of its own is given its options too.
TEST_F(Writers, EveryFormPrintsTheArgumentsItPushes) {
  std::vector<std::string> lines;
  for (const std::string& kind : writekinds()) {
    std::string all;
    lines.push_back("write " + kind + " walk");
    for (const Entry& e : entries(writespec(kind)))
      if (e.option) lines.push_back("write " + kind + " walk " + e.name), all += " " + e.name;
    if (!all.empty()) lines.push_back("write " + kind + " walk" + all);
  }
  for (const char* l : {"write aco walk redac structures=1 maxwidth=90", "write bmrb walk nmrstar=3", "write peaks walk format=hH",
                        "write pdb walk chains=A bfactor=1.5"})
    lines.push_back(l);
  int runs = 0;
  for (const State& st : states())
    for (const std::string& l : in_child(g_dir + "/" + st.name, [&] {
           if (feed(st.setup)) return report("setup failed");
           for (const std::string& line : lines) feed(line), report("ran");
         })) {
      if (l == "ran") ++runs;
      else if (l != "setup failed") ADD_FAILURE() << "[" << st.name << "] " << l;
    }
  EXPECT_EQ(runs, int(lines.size() * states().size()));
}

// Print arguments that an earlier command left behind (a message built and
// never printed) end no later command: each command starts with none, and
// those left are counted as dropped. (One message that pushes more than its
// 29 arguments still ends the session: messages_test.)
TEST_F(Writers, ArgumentsLeftByOneCommandEndNoLaterOne) {
  const State& st = states()[0];
  std::vector<std::string> got;
  for (const std::string& l : in_child(g_dir + "/" + st.name, [&] {
         if (feed(st.setup)) return report("setup failed");
         std::cout.flush();
         const std::streamoff from = std::ifstream("../stdout", std::ios::ate).tellg();
         for (int i = 0; i < 29; ++i) intp(i);
         report("pending " + std::to_string(pendingargs()));
         const long dropped = droppedargs();
         feed("print left behind\nwrite upl walk.tbl xplor", false);
         report("dropped " + std::to_string(droppedargs() - dropped));
         std::cout.flush();
         std::ifstream out("../stdout");
         out.seekg(from);
         for (std::string o; std::getline(out, o);) report("out " + o);
       }))
    got.push_back(l);
  const std::string all = std::accumulate(got.begin(), got.end(), std::string(),
                                          [](const std::string& a, const std::string& b) { return a + b + "\n"; });
  EXPECT_NE(std::find(got.begin(), got.end(), "pending 29"), got.end()) << all;
  EXPECT_NE(std::find(got.begin(), got.end(), "dropped 29"), got.end()) << all;
  EXPECT_NE(all.find("out  left behind\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Distance restraint file \"walk.tbl\" written"), std::string::npos) << all;
  EXPECT_EQ(all.find("Too many print arguments"), std::string::npos) << all;
}

// The same with the files named by the lines given names of 250 to 255
// characters (a stem of 247 and extensions of 3 to 8), the longest a folder
// holds, where a temporary name made from the file's own would not fit; and
// with each file's folder closed to new files, where the file is written in
// place.
TEST_F(Writers, LongNamesAndClosedFoldersLeaveTheOldFile) {
  const std::string stem(247, 'w');
  std::vector<std::string> faults, names;
  int files = 0, lines = 0;
  for (std::string l : writer_lines()) {
    for (size_t p = l.find("walk"); p != std::string::npos; p = l.find("walk", p + stem.size()))
      l.replace(p, 4, stem);
    walk(l, faults, files, true, &names);
    ++lines;
  }
  for (const std::string& f : faults) ADD_FAILURE() << f.substr(0, 600);
  EXPECT_GE(files, lines);
  int longnames = 0;
  for (const std::string& n : names) {
    if (n.find(stem) == std::string::npos) continue;
    ++longnames;
    EXPECT_TRUE(n.size() >= 250 && n.size() <= 255) << n.size() << ": " << n;
  }
  EXPECT_GE(longnames, int(writekinds().size()));
}

// Every file a writer puts in place is given, before the writer runs, a
// second hard link, another owner and the mode 640 (or, with `link`, is
// reached through a link to a file in a subfolder that carries an extended
// attribute): after the write it is the same file with the same owner, mode,
// links and attributes, both names show the new content (the link still
// points at it), and nothing stays beside it.
std::vector<std::string> keep_identity(const State& st, const std::string& lines, const Run& r, bool link) {
  std::vector<std::string> faults;
  for (const std::string& l : in_child(g_dir + "/" + st.name, [&] {
         if (feed(st.setup)) return report("setup failed");
         std::map<std::string, struct stat> before;
         fs::create_directory("real");
         for (const std::string& t : r.targets) {
           std::ofstream(t, std::ios::binary) << old_content(t);
           if (link) {
             fs::rename(t, "real/" + t);
             fs::create_symlink("real/" + t, t);
             if (setxattr(("real/" + t).c_str(), "user.note", "keep", 4, 0) != 0 && errno != ENOTSUP)
               report("setup of the attribute of " + t);
           } else {
             fs::create_hard_link(t, "real/" + t);
             if (chown(t.c_str(), 12345, 12345) != 0 || chmod(t.c_str(), 0640) != 0) report("setup of " + t);
           }
           struct stat sb {};
           stat(t.c_str(), &sb);
           before[t] = sb;
         }
         if (feed(lines)) report("error");
         for (const std::string& t : r.targets) {
           struct stat sb {};
           stat(t.c_str(), &sb);
           const struct stat& b = before[t];
           // A file behind a link (one link, this process's owner) may be
           // replaced by a new one: the link is what must stay.
           if ((!link && (sb.st_ino != b.st_ino || sb.st_nlink != b.st_nlink)) || sb.st_uid != b.st_uid ||
               sb.st_mode != b.st_mode)
             report(t + " is another file now");
           if (link && !fs::is_symlink(t)) report(t + ": the link is gone");
           char note[8] = {};
           if (link && getxattr(("real/" + t).c_str(), "user.note", note, sizeof note) < 0 && errno != ENOTSUP)
             report(t + ": the attribute is gone");
           if (slurp("real/" + t) == old_content(t)) report(t + " not written");
         }
         for (const auto& e : fs::directory_iterator("."))
           if (e.path().filename().string().rfind(".dm", 0) == 0) report("temporary file left");
       }))
    faults.push_back(lines + " [" + st.name + "]" + (link ? " (link): " : " (hard link, owner): ") + l);
  return faults;
}

TEST_F(Writers, AWrittenFileStaysTheFileItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to give files to another user";
  std::vector<std::string> faults;
  int files = 0;
  for (const std::string& lines : writer_lines()) {
    ::Run r;
    const State* st = writing_state(lines, r);
    if (!st) continue;
    files += int(r.targets.size());
    for (bool link : {false, true})
      for (const std::string& f : keep_identity(*st, lines, r, link)) faults.push_back(f);
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GE(files, int(writer_lines().size()));
}

// Every file a writer puts in place, plain (written beside and renamed) or
// with a second hard link (written in place), has its write stopped by
// SIGTERM as the write ends: the process ends by the signal, the file holds
// its old content (both names), and nothing stays beside it.
std::vector<std::string> stop(const State& st, const std::string& lines, const Run& r, int k, bool linked) {
  std::vector<std::string> faults;
  const std::string target = r.targets[size_t(k) - 1];
  for (const std::string& l : in_child(g_dir + "/" + st.name, [&] {
         if (feed(st.setup)) return report("setup failed");
         for (const std::string& t : r.targets) std::ofstream(t, std::ios::binary) << old_content(t);
         if (linked) fs::create_hard_link(target, "linked");
         std::cout.flush();
         const pid_t pid = fork();
         if (pid == 0) {
           g_stopat = target;
           feed(lines, false);
           _exit(0);
         }
         int status = 0;
         if (waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM)
           report("not ended by the signal: status " + std::to_string(status));
         if (slurp(target) != old_content(target)) report("old content lost");
         if (linked && slurp("linked") != old_content(target)) report("the second link differs");
         for (const auto& e : fs::directory_iterator("."))
           if (e.path().filename().string().rfind(".dm", 0) == 0) report("temporary file left");
       }))
    faults.push_back(lines + " [" + st.name + "] " + target + (linked ? " (linked): " : ": ") + l);
  return faults;
}

TEST_F(Writers, AStopSignalLeavesTheOldFile) {
  std::vector<std::string> faults;
  int files = 0;
  for (const std::string& lines : writer_lines()) {
    ::Run r;
    const State* st = writing_state(lines, r);
    if (!st) continue;
    for (int k = 1; k <= int(r.targets.size()); ++k, ++files)
      for (bool linked : {false, true})
        for (const std::string& f : stop(*st, lines, r, k, linked)) faults.push_back(f);
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GE(files, int(writer_lines().size()));
}

// The write command given the name of a device adds no extension to it:
// the device (here one that is always full) is written as named, which
// fails, said naming it, and no file is made beside it. Every kind of its
// table is walked. (Writers that make several files from a stem, such as
// testfunction, name files of their own.)
TEST_F(Writers, ADeviceIsWrittenAsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make a device";
  const std::string probe = g_dir + "/probe-device";
  if (mknod(probe.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no device can be made here";
  ::unlink(probe.c_str());
  std::vector<std::string> faults;
  int devices = 0;
  for (const std::string& kind : writekinds()) {
    const std::string orig = "write " + kind + " walk";
    std::string lines = orig;
    bool named = false;
    for (size_t p = lines.find("walk"); p != std::string::npos; p = lines.find("walk", p + 1))
      if (p + 4 >= lines.size() || lines[p + 4] != '.') lines.replace(p, 4, "full"), named = true;
    if (!named) continue;
    ::Run r;
    const State* found = writing_state(orig, r);
    if (!found) continue;
    const State& st = *found;
    for (const std::string& l : in_child(g_dir + "/" + st.name, [&] {
           if (feed(st.setup)) return report("setup failed");
           // A kind with nothing to write here writes nothing to the device.
           feed(orig);
           bool empty = true;
           for (const std::string& t : r.targets) empty = empty && fs::file_size(t) == 0;
           if (mknod("full", S_IFCHR | 0666, makedev(1, 7)) != 0) return report("no device");
           const Files before = snapshot();
           const bool err = feed(lines);
           for (const auto& [name, text] : snapshot())
             if (!before.count(name) && name.rfind("full", 0) == 0) report("made " + name);
           if (empty) return report("done");
           if (!err) report("no error");
           std::cout.flush();
           std::ifstream out("../stdout");
           bool said = false;
           for (std::string line; std::getline(out, line);)
             said = said || (line.find("ERROR") != std::string::npos && line.find("full") != std::string::npos);
           if (!said) report("no error naming the device");
           report("done");
         })) {
      if (l == "done") ++devices;
      else faults.push_back(lines + " [" + st.name + "]: " + l);
    }
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GE(devices, int(writekinds().size()));
}

// ---- values wider than the columns ----

// Sessions whose data hold values wider than the columns of the files:
// residue numbers of -1000 and 100000, coordinates of 1e4 to 1e5, bounds of
// 999.99 and 1000, weights of 1e6 and more, peak numbers of 1e6, positions
// and volumes of 1e7, six-digit shift-list entries. The fixtures lie in
// tests/unit/wide; a few values are set through the command language.
const std::vector<State>& wide_states() {
  static const std::vector<State> s = {
      {"wide",
       "read $telvalib/standard.lib\nread seq wide\nread upl wide\nread lol wide\nread aco wide\n"
       "read cco wide\nread prot wide\nread peaks wide\nread cor wide rigid\nstructures insert\nstructures insert\n"
       "peaks set selection=\"** numbers=4\" volume=-2.5e7 number=999999\ndistances set selection=\"numbers=5\" weight=1e9\n",
       {"wide.seq", "wide.upl", "wide.lol", "wide.aco", "wide.cco", "wide.prot", "wide.peaks", "wide.cor"}},
      {"widerdc",
       "read $telvalib/standard.lib\nread seq ubw\nrdc distance atominfo=\"N H\" distance=1.04\n"
       "rdc_potential := 0\nread rdc ubw\nrandomize 2\nwrite cor ens\nread cor ens\n",
       {"ubw.seq", "ubw.rdc"}},
      {"widepcs", "read $telvalib/standard.lib\nread seq ubwori\nread pcs ubw\nrandomize 2\nwrite cor ens\nread cor ens\n",
       {"ubwori.seq", "ubw.pcs"}},
      {"farcor", "read $telvalib/standard.lib\nread seq wide\nread cor far rigid\nstructures insert\n", {"wide.seq", "far.cor"}},
  };
  return s;
}

// Writers that no wide session can use: the PDB columns, which others
// define, hold neither the residue numbers nor the coordinates; the NMR-STAR
// rows refuse them too, and a session without shifts has no row to write.
// The wide sessions hold one structure, which an overlay refuses.
const std::set<std::string> kRefusedWide = {"write pdb walk", "write bmrb walk", "structures overlay cluster"};

// A word made of number characters only ("-12.5", "1.0E+07") that is no
// number: two values run together. A date (16-12-2026) is one word.
bool runtogether(const std::string& w) {
  static const std::regex date(R"(\d\d-\d\d-\d\d\d\d,?)");
  bool digit = false;
  for (char c : w) {
    if (!std::strchr("0123456789+-.eEdD", c)) return false;
    digit = digit || std::isdigit(static_cast<unsigned char>(c));
  }
  double v = 0.0;
  return digit && !textio::readreal(w, v) && !std::regex_match(w, date);
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Faults of one written file: a field of asterisks, numbers run together.
void scan_written(const std::string& name, const std::string& text, const std::function<void(std::string)>& fault) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    // PDB records are read by their columns only.
    if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) continue;
    for (const std::string& w : words(line))
      if (w.find("**") != std::string::npos || runtogether(w))
        fault(name + ":" + std::to_string(n) + ": '" + w + "' in '" + line + "'");
  }
}

// Read back: the reader of the kind takes the file and the same write puts
// out the same file (coordinates, refitted from their torsion angles, to
// within 0.005 A).
bool same_words(const std::string& a, const std::string& b, double tol) {
  const std::vector<std::string> x = words(a), y = words(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    double u = 0.0, v = 0.0;
    if (x[i] != y[i] && !(textio::readreal(x[i], u) && textio::readreal(y[i], v) && std::fabs(u - v) <= tol))
      return false;
  }
  return true;
}

// The write on the state, in a child: a refusal must change no file; a
// written file must hold no asterisks and no numbers run together, and a kind
// the read command takes must read back to the same file.
std::vector<std::string> wide_write(const State& st, const std::string& lines, const std::string& kind, bool& written) {
  std::vector<std::string> out;
  for (const std::string& l : in_child(g_dir + "/" + st.name, [&] {
         if (feed(st.setup)) return report("setup failed");
         const Files before = snapshot();
         g_targets.clear();
         g_failing.clear();
         const bool err = feed(lines);
         const Files after = snapshot();
         std::vector<std::string> changed;
         for (const auto& [name, text] : after) {
           auto b = before.find(name);
           if ((b == before.end() || b->second != text) && !kAppended.count(name)) changed.push_back(name);
         }
         if (err) {
           for (const std::string& c : changed) report("fault refused, yet " + c + " changed");
           return report("refused");
         }
         for (const std::string& c : changed) scan_written(c, after.at(c), [](std::string f) { report("fault " + f); });
         // A file without a line led by a number holds no entry (a session
         // with nothing of the kind): every reader refuses it.
         const bool entries = !g_targets.empty() &&
             std::regex_search(after.count(g_targets[0]) ? after.at(g_targets[0]) : std::string(),
                               std::regex("(^|\n)[ \t]*[-+0-9]"));
         if (!kind.empty() && g_targets.size() == 1 && entries) {
           const std::string file = g_targets[0];
           std::string again = lines;
           again.replace(again.find(" walk"), 5, " walk2");
           // A rigid structure says so in the first line of its own format.
           const std::string rigid = after.at(file).rfind("Rigid", 0) == 0 ? " rigid" : "";
           if (feed("read " + kind + " " + file + rigid + "\n" + again))
             report("fault " + file + " not read back");
           else if (!same_words(after.at(file), slurp(fs::path(file).replace_extension().string() + "2" +
                                                      fs::path(file).extension().string()),
                                kind == "cor" ? 0.005 : 0.0))
             report("fault " + file + " read back to other values");
         }
         report("written");
       })) {
    if (l == "written") written = true;
    else if (l.compare(0, 6, "fault ") == 0) out.push_back(l.substr(6));
    else if (l != "refused") out.push_back(l);
  }
  return out;
}

TEST_F(Writers, WideValuesWrittenWholeOrRefused) {
  for (const State& s : wide_states()) {
    fs::create_directory(g_dir + "/" + s.name);
    for (const std::string& f : s.files)
      fs::copy_file(source() + "/tests/unit/wide/" + f, g_dir + "/" + s.name + "/" + f);
  }
  const std::vector<std::string> readable = readkinds();
  std::vector<std::pair<std::string, std::string>> lines;  // the lines, the kind read back
  for (const std::string& kind : writekinds()) {
    const bool reads = std::find(readable.begin(), readable.end(), kind) != readable.end();
    lines.emplace_back("write " + kind + " walk", reads ? kind : "");
  }
  for (const char* l : {"write rdc walk calculated", "write pcs walk calculated", "write cor walk all",
                               "write ang walk all"})
    lines.emplace_back(l, "");
  for (const std::string& l : kWriters) lines.emplace_back(l, "");
  for (const auto& [l, kind] : lines) {
    bool written = false;
    for (const State& st : wide_states())
      for (const std::string& f : wide_write(st, l, kind, written)) ADD_FAILURE() << l << " [" << st.name << "]: " << f;
    EXPECT_NE(written, kRefusedWide.count(l) > 0) << l << (written ? ": written" : ": refused on every state");
  }
}

// ---- lists that hold nothing ----

// The list writers on a list that holds nothing (a new molecule), one
// entry, and entries that were all deleted (shifts, which no command
// deletes: every entry kept without its value, which NMR-STAR 3, a layout no
// reader takes, may write).
// A written file must read back (by the kind's reader) to a session that
// writes the same file again; a kind no reader takes may write only a list
// that holds something. A refused write changes and creates no file.
struct ListKind {
  std::string line;  // the write, with the file "walk"
  std::string read;  // the read kind of its file; empty: none
  std::string empty, one, deleted;  // the set-ups of the three states
  bool kept = false;  // the entries "deleted" stay, without their values
};

const char* const kLib = "read $telvalib/standard.lib\n";

std::vector<ListKind> list_kinds() {
  const std::string four = std::string(kLib) + "read seq four\n";
  const std::string rdc = four + "rdc distance atominfo=\"N H\" distance=1.04\nrdc_potential := 0\n";
  const std::string pcs = std::string(kLib) + "read seq ubiori\n";
  const std::string shifts = four + "read prot four\n";
  // A library: none read, one atom type, every residue and atom type removed
  // (its spectrum types stay).
  const std::string emptied = std::string(kLib) + "library remove residues=*\nlibrary remove types=*\n";
  std::vector<ListKind> k = {
      {"write lib walk", "lib", "", "read lib one\n", emptied, true},
      {"write upl walk", "upl", four, four + "read upl one\n", four + "read upl four\ndistances delete\n"},
      {"write upl walk xplor", "", four, four + "read upl one\n", four + "read upl four\ndistances delete\n"},
      {"write lol walk", "lol", four, four + "read lol one\n", four + "read lol four\ndistances delete\n"},
      {"write aco walk", "aco", four, four + "read aco one\n", four + "read aco four\nangles delete\n"},
      {"write aco walk xplor", "", four, four + "read aco one\n", four + "read aco four\nangles delete\n"},
      {"write cco walk", "cco", four, four + "read cco one\n", four + "read cco four\ncouplings delete\n"},
      {"write prot walk", "prot", four, four + "read prot one\n", shifts + "atoms set shift=999\n", true},
      {"write bmrb walk", "bmrb", four, four + "read prot one\n", shifts + "atoms set shift=999\n", true},
      {"write bmrb walk nmrstar=3", "", four, four + "read prot one\n", shifts + "atoms set shift=999\n", true},
      {"write peaks walk", "peaks", four, shifts + "read peaks one\n", shifts + "read peaks four\npeaks delete\n"},
      {"write xpk walk", "xpk", four, shifts + "read peaks one\n", shifts + "read peaks four\npeaks delete\n"},
      {"write sparky walk", "", four, shifts + "read peaks one\n", shifts + "read peaks four\npeaks delete\n"},
      {"write assign walk", "", four, shifts + "read peaks one\n", shifts + "read peaks four\npeaks delete\n"},
      {"write rdc walk", "rdc", rdc, rdc + "read rdc one\n", rdc + "read rdc four\nrdc delete selection=**\n"},
      {"write pcs walk", "pcs", pcs, pcs + "read pcs one\n", pcs + "read pcs two\npcs delete selection=**\n"},
  };
  return k;
}

// The kinds of the write command that write no list.
const std::set<std::string> kNoList = {"seq", "cor", "pdb", "ang"};

// Files of one entry each, beside the fixtures of the session.
const std::map<std::string, std::string> kOne = {
    {"one.lib", "ATOMTYPES     1\n   1 H_ALI      1.00    0    1\n"},
    {"one.upl", "  1 ALA  HA     2 LEU  H       3.50\n"},
    {"one.lol", "  1 ALA  HA     2 LEU  H       2.00\n"},
    {"one.aco", "  2 LEU   PHI    -80.0   -40.0\n"},
    {"one.cco", "  2 LEU  H      2 LEU  HA      8.00\n"},
    {"one.prot", "     1   8.300   0.020 H       2\n     2   4.350   0.020 HA      1\n"},
    {"one.peaks", "# Number of dimensions 2\n#FORMAT xeasy2D\n#INAME 1 H\n#INAME 2 H\n"
                  "      1   8.300   4.350 1 U   1.000E+05  0.000E+00 e 0 H.2       HA.1\n"},
    {"one.rdc", "  1    -9.80000   0.25000\n     2   LEU    N      2   LEU    H     -5.300   1.000   1.000  1\n"},
    {"one.pcs", "  1    -2.50000     1.20000     111\n   102   GLN    H     0.350   0.050   1.000  1\n"},
};

// One write on one state, in a child: "written" or "refused", and faults.
std::vector<std::string> list_write(const ListKind& k, const std::string& setup, bool holds, bool& written) {
  std::vector<std::string> out;
  for (const std::string& l : in_child(g_dir + "/lists", [&] {
         if (feed(setup)) return report("fault setup failed");
         const Files before = snapshot();
         const bool err = feed(k.line);
         const Files after = snapshot();
         std::vector<std::string> changed;
         for (const auto& [name, text] : after) {
           auto b = before.find(name);
           if ((b == before.end() || b->second != text) && !kAppended.count(name)) changed.push_back(name);
         }
         if (err) {
           for (const std::string& c : changed) report("fault refused, yet " + c + " changed");
           return report("refused");
         }
         if (changed.size() != 1) return report("fault " + std::to_string(changed.size()) + " files changed");
         const std::string file = changed[0];
         if (k.read.empty()) {
           if (!holds) report("fault the file of a list that holds nothing is written, and no reader takes it");
           return report("written");
         }
         std::string again = k.line;
         again.replace(again.find(" walk"), 5, " walk2");
         const std::string file2 = fs::path(file).replace_extension().string() + "2" + fs::path(file).extension().string();
         if (feed("read " + k.read + " " + file)) report("fault " + file + " not read back");
         else if (feed(again)) report("fault " + file + " read back, yet not written again");
         else if (slurp(file2) != after.at(file)) report("fault " + file + " read back to another file");
         report("written");
       })) {
    if (l == "written") written = true;
    else if (l.compare(0, 6, "fault ") == 0) out.push_back(l.substr(6));
    else if (l != "refused") out.push_back(l);
  }
  return out;
}

TEST_F(Writers, ListsThatHoldNothingReadBackOrAreRefused) {
  const std::string dir = g_dir + "/lists";
  fs::create_directory(dir);
  for (const char* f : {"four.seq", "four.upl", "four.lol", "four.aco", "four.cco", "four.prot", "four.peaks",
                        "ubiori.seq", "two.pcs"})
    fs::copy_file(source() + "/tests/fuzz/session/" + f, dir + "/" + f);
  fs::copy_file(source() + "/tests/unit/readers/four.rdc", dir + "/four.rdc");
  for (const auto& [name, text] : kOne) std::ofstream(dir + "/" + name, std::ios::binary) << text;
  const std::vector<ListKind> kinds = list_kinds();
  // Every list kind of the write command is walked.
  for (const std::string& kind : writekinds()) {
    if (kNoList.count(kind)) continue;
    const std::string line = "write " + kind + " walk";
    EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [&](const ListKind& k) { return k.line == line; }))
        << line << " is not walked";
  }
  int trials = 0;
  for (const ListKind& k : kinds) {
    const std::pair<const char*, const std::string*> states[] = {
        {"empty", &k.empty}, {"one entry", &k.one}, {"all deleted", &k.deleted}};
    for (const auto& [name, setup] : states) {
      bool written = false;
      const bool holds = std::string(name) == "one entry" || (k.kept && std::string(name) == "all deleted");
      for (const std::string& f : list_write(k, *setup, holds, written))
        ADD_FAILURE() << k.line << " [" << name << "]: " << f;
      if (holds) {
        EXPECT_TRUE(written) << k.line << " [" << name << "]: refused";
      }
      ++trials;
    }
  }
  EXPECT_EQ(trials, 3 * int(kinds.size()));
}

// ---- the sources ----

// The places that may open a file for writing other than through the
// helper: the helper itself and the interpreter's output units (the
// protocol file, appended, and redirection files, appended or written beside
// the file and put in place when the command ends).
const std::set<std::string> kOwnOutput = {"mervol/outfile.cpp", "mervol/mervoldata.h", "mervol/mervoldata.cpp"};

TEST(WriterSources, EveryNewFileGoesThroughTheHelper) {
  const std::regex open_for_writing(
      R"((std::ofstream|std::fstream)\s+\w+\s*[({]|std::ofstream>\s*\(|std::fopen\s*\([^;]*"[wa+]|\.open\s*\([^;]*ios::(out|trunc|app))");
  const std::regex append(R"(ios::app|"a\+?")");
  std::vector<std::string> faults;
  int scanned = 0;
  for (const char* folder : {"main", "mervol", "model", "files", "labelling", "peaks", "analysis", "assign",
                             "orientation", "structure", "restraints"})
    for (const auto& e : fs::recursive_directory_iterator(source() + "/" + folder)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string rel = std::string(folder) + "/" + e.path().filename().string();
      ++scanned;
      if (kOwnOutput.count(rel)) continue;
      std::istringstream text(slurp(e.path()));
      int n = 0;
      for (std::string line; std::getline(text, line);) {
        ++n;
        if (std::regex_search(line, open_for_writing) && !std::regex_search(line, append))
          faults.push_back(rel + ":" + std::to_string(n) + ": " + line);
      }
    }
  EXPECT_GT(scanned, 100);
  for (const std::string& f : faults) ADD_FAILURE() << "a file written anew outside the helper: " << f;
}

}  // namespace
