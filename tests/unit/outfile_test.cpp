// The write-beside-and-rename output: the named file holds its old content
// or the whole new one, whatever ends the write, and no temporary file stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>

#include "mervol/outfile.h"
#include "mervol/sysos.h"

#include <sys/syscall.h>

#include <cstring>

namespace fs = std::filesystem;

// Armed by AStopAsTheCopyGoesLeavesNothingBeside: the next removal of a file
// kept beside a target (".dm...") is preceded by this signal sent to the
// process itself, as a stop landing in that instant would be. Every other
// removal goes to the system as it is.
static int g_stop_at_removal = 0;
extern "C" int unlinkat(int dirfd, const char* path, int flags) {
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  if (g_stop_at_removal != 0 && std::strncmp(base, ".dm", 3) == 0) {
    const int sig = g_stop_at_removal;
    g_stop_at_removal = 0;
    raise(sig);
  }
  return static_cast<int>(syscall(SYS_unlinkat, dirfd, path, flags));
}

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class OutFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char d[] = "/tmp/duomark-outfile-XXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    dir = d;
  }
  void TearDown() override {
    OutFile::set_commit_hook(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Files of the folder other than the one named.
  int others(const std::string& name) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename() != name;
    return n;
  }
  fs::path dir;
};

bool fail_all(const std::string&) { return true; }

TEST_F(OutFileTest, EachEndOfAWriteLeavesOldOrWholeNew) {
  const std::string old("old\r\nlines\0x", 12), neu = "new content\n";
  struct Case {
    const char* what;
    bool exists, append;
    int end;  // 0 commit, 1 discard, 2 out of scope, 3 failed stream, 4 failing hook
    bool replaced;
  };
  const Case cases[] = {
      {"new file committed", false, false, 0, true},  {"replaced file committed", true, false, 0, true},
      {"appended file committed", true, true, 0, true}, {"discarded", true, false, 1, false},
      {"dropped unfinished", true, false, 2, false},    {"stream failed", true, false, 3, false},
      {"commit refused", true, false, 4, false},        {"append refused", true, true, 4, false},
      {"new file refused", false, false, 4, false},     {"new file appended", false, true, 0, true},
      {"new file's append refused", false, true, 4, false}, {"new file's append discarded", false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path f = dir / "data.txt";
    std::error_code ec;
    fs::remove(f, ec);
    if (c.exists) put(f, old);
    bool committed = false;
    {
      OutFile out;
      ASSERT_TRUE(out.open(f.string(), c.append));
      out.stream() << neu;
      if (c.end == 3) out.stream().setstate(std::ios::badbit);
      if (c.end == 4) OutFile::set_commit_hook(fail_all);
      if (c.end == 0 || c.end >= 3) committed = out.commit();
      if (c.end == 1) out.discard();
      OutFile::set_commit_hook(nullptr);
    }
    EXPECT_EQ(committed, c.replaced);
    if (c.replaced) EXPECT_EQ(slurp(f), c.append && c.exists ? old + neu : neu);
    else if (c.exists) EXPECT_EQ(slurp(f), old);
    else EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(others("data.txt"), 0) << "a temporary file stayed";
  }
}

// A file written anew, shared with another writer part-way (who writes
// while the locks are lent): what was written comes first, then the
// other's lines, then the rest; a failed or
// dropped write leaves the old file (or none) and nothing beside it.
TEST_F(OutFileTest, SharedWriteTakesAnothersLinesInOrderOrLeavesOld) {
  const std::string old = "old\n";
  struct Case {
    const char* what;
    bool exists;
    int end;  // 0 commit, 1 discard, 2 failing hook
  };
  const Case cases[] = {{"existing, committed", true, 0}, {"new, committed", false, 0},
                        {"existing, discarded", true, 1}, {"new, discarded", false, 1},
                        {"existing, refused", true, 2},   {"new, refused", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path f = dir / "data.txt";
    std::error_code ec;
    fs::remove(f, ec);
    if (c.exists) put(f, old);
    bool committed = false;
    {
      OutFile out;
      ASSERT_TRUE(out.open(f.string(), false));
      out.stream() << "first\n";
      ASSERT_TRUE(out.share());
      EXPECT_TRUE(out.writes((dir / "." / "data.txt").string()));
      // As around a command of the operating system: the locks are lent.
      OutFile::lend(false);
      std::ofstream(f, std::ios::app) << "other\n";
      OutFile::lend(true);
      out.stream() << "last\n";
      if (c.end == 2) OutFile::set_commit_hook(fail_all);
      if (c.end != 1) committed = out.commit();
      else out.discard();
      OutFile::set_commit_hook(nullptr);
    }
    EXPECT_EQ(committed, c.end == 0);
    if (c.end == 0) EXPECT_EQ(slurp(f), "first\nother\nlast\n");
    else if (c.exists) EXPECT_EQ(slurp(f), old);
    else EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(others("data.txt"), 0) << "a file stayed beside";
  }
}

// While lent around a program, the files written in place are named to it
// by the environment (the program, this one again, then writes them without
// waiting for the caller's lock). The program may put a new file in the
// place of one (written beside and renamed, as editors do) or remove it:
// the later lines go to the file that then bears the name, after what the
// program left. A failing write then puts back the old content of a file
// written anew, or cuts an append back to what the program left (a file
// it removed, made again, goes again).
TEST_F(OutFileTest, TheLaterLinesFollowTheFileAProgramPutInPlace) {
  const fs::path f = dir / "data.txt";
  for (bool append : {false, true})
    for (bool removed : {false, true})
      for (bool fails : {false, true}) {
        SCOPED_TRACE(std::string(append ? "append" : "anew") + (removed ? ", removed" : ", replaced") +
                     (fails ? ", failing" : ""));
        put(f, "old\n");
        {
          OutFile out;
          ASSERT_TRUE(out.open(f.string(), append));
          out.stream() << "first\n";
          ASSERT_TRUE(out.share());
          out.stream().flush();
          OutFile::lend(false);
          struct stat st {};
          ASSERT_EQ(stat(f.c_str(), &st), 0);
          const char* held = std::getenv("DUOMARK_CALLER_FILES");
          ASSERT_NE(held, nullptr);
          EXPECT_NE(std::string(held).find("i" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)),
                    std::string::npos);
          if (removed) {
            fs::remove(f);
          } else {
            put(dir / "new.txt", "program\n");
            fs::rename(dir / "new.txt", f);
          }
          OutFile::lend(true);
          EXPECT_EQ(std::getenv("DUOMARK_CALLER_FILES"), nullptr);
          out.stream() << "last\n";
          if (fails) OutFile::set_commit_hook(fail_all);
          EXPECT_EQ(out.commit(), !fails);
          OutFile::set_commit_hook(nullptr);
        }
        const std::string program = removed ? "" : "program\n";
        if (!fails) EXPECT_EQ(slurp(f), program + "last\n");
        else if (!append) EXPECT_EQ(slurp(f), "old\n");
        else if (removed) EXPECT_FALSE(fs::exists(f));
        else EXPECT_EQ(slurp(f), program);
        EXPECT_EQ(others("data.txt"), 0) << "a file stayed beside";
      }
}

TEST_F(OutFileTest, NamesThatCannotBeWrittenAreRefusedAtOpen) {
  fs::create_directory(dir / "sub");
  OutFile out;
  EXPECT_FALSE(out.open((dir / "sub").string(), false));
  EXPECT_FALSE(out.open((dir / "missing" / "x").string(), false));
  EXPECT_FALSE(out.open("", false));
  EXPECT_FALSE(out.active());
  EXPECT_FALSE(out.commit());
}

TEST_F(OutFileTest, KeepsTheModeOfTheFileItReplaces) {
  const fs::path f = dir / "mode.txt";
  put(f, "x");
  ASSERT_EQ(chmod(f.c_str(), 0640), 0);
  OutFile out;
  ASSERT_TRUE(out.open(f.string(), false));
  out.stream() << "y";
  ASSERT_TRUE(out.commit());
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(slurp(f), "y");
}

TEST_F(OutFileTest, KeepsAFileNobodyMayWrite) {
  // Refused for every user, the superuser included: the mode is the owner's word.
  const fs::path f = dir / "locked.txt";
  put(f, "old");
  ASSERT_EQ(chmod(f.c_str(), 0444), 0);
  OutFile out;
  EXPECT_FALSE(out.open(f.string(), false));
  EXPECT_FALSE(out.open(f.string(), true));
  EXPECT_EQ(slurp(f), "old");
  ASSERT_EQ(chmod(f.c_str(), 0644), 0);
}

TEST_F(OutFileTest, TheHookSeesEveryCommitWithItsName) {
  static std::vector<std::string> seen;
  seen.clear();
  OutFile::set_commit_hook([](const std::string& t) {
    seen.push_back(fs::path(t).filename().string());
    return false;
  });
  for (const char* n : {"a.txt", "b.txt"}) {
    OutFile out;
    ASSERT_TRUE(out.open((dir / n).string(), false));
    EXPECT_TRUE(out.commit());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Names of 1 to 255 characters, the longest a folder holds: each is written
// whole, and a failing commit leaves its old content.
TEST_F(OutFileTest, EveryLegalNameHasRoomBesideIt) {
  for (int len : {1, 200, 246, 247, 248, 250, 254, 255}) {
    SCOPED_TRACE(len);
    const std::string name(size_t(len), 'n');
    const fs::path f = dir / name;
    put(f, "old");
    {
      OutFile out;
      ASSERT_TRUE(out.open(f.string(), false));
      out.stream() << "new";
      OutFile::set_commit_hook(fail_all);
      EXPECT_FALSE(out.commit());
      OutFile::set_commit_hook(nullptr);
    }
    EXPECT_EQ(slurp(f), "old");
    OutFile out;
    ASSERT_TRUE(out.open(f.string(), false));
    out.stream() << "new";
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(slurp(f), "new");
    EXPECT_EQ(others(name), 0) << "a temporary file stayed";
    fs::remove(f);
  }
}

bool no_temp(const std::string&) { return true; }

// A folder that takes no new file (the temporary file beside the target
// cannot be made): an existing file is written in place, its old content
// kept in the temporary folder meanwhile and put back when the write fails;
// nothing stays in either folder. A missing file cannot be made there: the
// write is refused, said naming the folder. An append, cut back to its old
// length when it fails, and devices are written as ever.
TEST_F(OutFileTest, NoRoomBesideWritesAnExistingFileInPlace) {
  const fs::path f = dir / "kept.txt", tmp = dir / "tmp";
  fs::create_directory(tmp);
  const char* oldtmp = std::getenv("TMPDIR");
  const std::string saved = oldtmp ? oldtmp : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  put(f, "old");
  OutFile::set_temp_hook(no_temp);
  clrerr();
  for (int end : {0, 1, 2}) {  // commit, failing commit, discard
    SCOPED_TRACE(end);
    put(f, "old");
    OutFile out;
    ASSERT_TRUE(out.open(f.string(), false));
    EXPECT_FALSE(haverr());
    out.stream() << "new";
    out.stream().flush();
    EXPECT_EQ(fs::file_size(f), 3u) << "written in place";
    if (end == 1) OutFile::set_commit_hook(fail_all);
    if (end == 2) out.discard();
    else EXPECT_EQ(out.commit(), end == 0);
    OutFile::set_commit_hook(nullptr);
    EXPECT_EQ(slurp(f), end == 0 ? "new" : "old");
    EXPECT_TRUE(fs::is_empty(tmp)) << "the old content stayed in the temporary folder";
  }
  {
    OutFile out;
    EXPECT_FALSE(out.open((dir / "made.txt").string(), false));
    EXPECT_FALSE(out.active());
    EXPECT_TRUE(haverr());
    clrerr();
  }
  {
    OutFile out;
    ASSERT_TRUE(out.open(f.string(), true));
    out.stream() << "+";
    OutFile::set_commit_hook(fail_all);
    EXPECT_FALSE(out.commit());
    OutFile::set_commit_hook(nullptr);
    EXPECT_EQ(slurp(f), "old");
  }
  OutFile dev;
  EXPECT_TRUE(dev.open("/dev/null", false));
  dev.stream() << "x";
  EXPECT_TRUE(dev.commit());
  OutFile::set_temp_hook(nullptr);
  if (oldtmp) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(slurp(f), "old");
  EXPECT_EQ(others("kept.txt"), 1);  // the temporary folder of the test
  EXPECT_FALSE(fs::exists(dir / "made.txt"));
}

// The same through the file system: a user who is not the superuser may
// write the file but make none in its folder (a colleague's shared folder).
// Run in a child under another user when the test runs as the superuser.
TEST_F(OutFileTest, AFolderClosedToNewFilesHasItsFileWrittenInPlace) {
  const fs::path f = dir / "shared.txt";
  put(f, "old content");
  ASSERT_EQ(chmod(f.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 ? setuid(65534) != 0 : chmod(dir.c_str(), 0555) != 0) _exit(2);
    // A failing write first: the old content comes back.
    OutFile failing;
    if (!failing.open(f.string(), false)) _exit(3);
    failing.stream() << "lost";
    OutFile::set_commit_hook(fail_all);
    if (failing.commit()) _exit(4);
    OutFile::set_commit_hook(nullptr);
    std::ifstream back(f);
    std::string line;
    if (!std::getline(back, line) || line != "old content") _exit(5);
    OutFile out;
    if (!out.open(f.string(), false)) _exit(6);
    out.stream() << "new";
    if (!out.commit()) _exit(7);
    // A file that does not exist cannot be made there.
    OutFile none;
    if (none.open((dir / "made.txt").string(), false)) _exit(8);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(slurp(f), "new");
  EXPECT_EQ(others("shared.txt"), 0);
}

struct Ident {
  dev_t dev;
  ino_t ino;
  nlink_t links;
  uid_t uid;
  mode_t mode;
  bool operator==(const Ident&) const = default;
};

Ident ident(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return {st.st_dev, st.st_ino, st.st_nlink, st.st_uid, st.st_mode};
}

// A written file stays the file it was: a second hard link shows the new
// content, a link is written through to its file, another user's file keeps
// its owner and mode (special bits too), whether the write is put in place,
// fails (its old content back) or appends; nothing stays beside it.
TEST_F(OutFileTest, AFileWrittenStaysTheFileItWas) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& name, const fs::path& file)> make;
  };
  const Case cases[] = {
      {"second hard link", [](const fs::path& n, const fs::path&) { fs::create_hard_link(n, n.string() + ".2"); }},
      {"link to the file",
       [](const fs::path& n, const fs::path& f) {
         fs::rename(n, f);
         fs::create_symlink(f.filename(), n);
       }},
      {"another owner", [](const fs::path& n, const fs::path&) {
         ASSERT_EQ(lchown(n.c_str(), 12345, 12345), 0);
         ASSERT_EQ(chmod(n.c_str(), 0640), 0);
       }},
      {"special bits", [](const fs::path& n, const fs::path&) {
         ASSERT_EQ(lchown(n.c_str(), 12345, 0), 0);
         ASSERT_EQ(chmod(n.c_str(), 06777), 0);
       }},
      {"sticky folder", [](const fs::path& n, const fs::path&) {
         ASSERT_EQ(chmod(n.parent_path().c_str(), 01777), 0);
         ASSERT_EQ(lchown(n.c_str(), 12345, 12345), 0);
         ASSERT_EQ(chmod(n.c_str(), 0666), 0);
       }},
  };
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to give files to another user";
  for (const Case& c : cases)
    for (int end : {0, 1, 2}) {  // 0 written, 1 failed, 2 appended
      SCOPED_TRACE(std::string(c.what) + " end " + std::to_string(end));
      std::error_code ec;
      fs::remove_all(dir / "w", ec);
      fs::create_directory(dir / "w");
      const fs::path name = dir / "w" / "data.txt", file = dir / "w" / "real.txt";
      put(name, "old\n");
      c.make(name, file);
      const fs::path real = fs::is_symlink(name) ? file : name;
      Ident before = ident(real);
      const std::string linkto = fs::is_symlink(name) ? fs::read_symlink(name).string() : "";
      {
        OutFile out;
        ASSERT_TRUE(out.open(name.string(), end == 2));
        out.stream() << "new\n";
        if (end == 1) OutFile::set_commit_hook(fail_all);
        EXPECT_EQ(out.commit(), end != 1);
        OutFile::set_commit_hook(nullptr);
      }
      EXPECT_EQ(slurp(real), end == 0 ? "new\n" : end == 1 ? "old\n" : "old\nnew\n");
      Ident after = ident(real);
      // A file behind a link, with one link and this process's owner, may be
      // replaced by a new one: the link is what must stay.
      if (!linkto.empty()) after.dev = before.dev, after.ino = before.ino;
      EXPECT_TRUE(after == before) << "the file is another one now";
      if (!linkto.empty()) EXPECT_EQ(fs::read_symlink(name).string(), linkto);
      if (fs::exists(name.string() + ".2")) EXPECT_EQ(slurp(name.string() + ".2"), slurp(real));
      for (const auto& e : fs::directory_iterator(dir / "w"))
        EXPECT_NE(e.path().filename().string().rfind(".dm", 0), 0u) << "left beside: " << e.path();
    }
}

// A link into a missing folder is refused and stays a link; a link to a
// missing file in an existing folder makes that file.
TEST_F(OutFileTest, ALinkIsWrittenThroughOrRefused) {
  fs::create_symlink("nowhere/f.txt", dir / "dangling");
  fs::create_symlink("made.txt", dir / "tonew");
  OutFile out;
  EXPECT_FALSE(out.open((dir / "dangling").string(), false));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  ASSERT_TRUE(out.open((dir / "tonew").string(), false));
  out.stream() << "x";
  ASSERT_TRUE(out.commit());
  EXPECT_TRUE(fs::is_symlink(dir / "tonew"));
  EXPECT_EQ(slurp(dir / "made.txt"), "x");
}

// One file is written by one output at a time: a second output to it (the
// write command aimed at the file its own output is redirected to) is
// refused and the first goes on.
TEST_F(OutFileTest, AFileBeingWrittenIsRefusedToASecondOutput) {
  const fs::path f = dir / "busy.txt";
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists);
    if (exists) put(f, "old");
    OutFile first, second;
    ASSERT_TRUE(first.open(f.string(), false));
    EXPECT_FALSE(second.open((dir / "." / "busy.txt").string(), false));
    first.stream() << "first";
    ASSERT_TRUE(first.commit());
    EXPECT_EQ(slurp(f), "first");
    ASSERT_TRUE(second.open(f.string(), true));
    second.stream() << "+";
    EXPECT_TRUE(second.commit());
    EXPECT_EQ(slurp(f), "first+");
    clrerr();
  }
}

// The held protocol file is refused to every output, under any name that
// reaches it, until it is let go; a file an output is writing is busy for
// the protocol file, and only while it is being written.
TEST_F(OutFileTest, TheHeldProtocolFileAndOutputsExcludeEachOther) {
  const fs::path log = dir / "p.log", red = dir / "r.txt";
  put(log, "protocol\n");
  fs::create_symlink(log, dir / "link.log");
  OutFile::hold(log.string());
  for (const fs::path& name : {log, dir / "." / "p.log", dir / "link.log"}) {
    SCOPED_TRACE(name.string());
    for (bool append : {false, true}) {
      OutFile o;
      EXPECT_FALSE(o.open(name.string(), append));
    }
  }
  EXPECT_EQ(slurp(log), "protocol\n");
  OutFile r;
  EXPECT_FALSE(OutFile::busy(red.string()));
  ASSERT_TRUE(r.open(red.string(), false));
  for (const fs::path& name : {red, dir / "." / "r.txt"}) EXPECT_TRUE(OutFile::busy(name.string()));
  EXPECT_FALSE(OutFile::busy(log.string()));
  r.stream() << "output";
  ASSERT_TRUE(r.commit());
  EXPECT_FALSE(OutFile::busy(red.string()));
  OutFile::hold("");
  OutFile o;
  ASSERT_TRUE(o.open(log.string(), true));
  o.stream() << "appended\n";
  EXPECT_TRUE(o.commit());
  EXPECT_EQ(slurp(log), "protocol\nappended\n");
  EXPECT_EQ(slurp(red), "output");
  clrerr();
}

// The process's own standard output, a file or a pipe, is written through
// in order with the rest of its output: the file is not replaced.
TEST_F(OutFileTest, TheOwnStandardOutputIsWrittenThrough) {
  for (bool pipe_out : {false, true}) {
    SCOPED_TRACE(pipe_out);
    const fs::path log = dir / "log";
    int fds[2] = {-1, -1};
    if (pipe_out) ASSERT_EQ(pipe(fds), 0);
    std::cout.flush();
    pid_t pid = fork();
    if (pid == 0) {
      int fd = pipe_out ? fds[1] : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      std::cout << "before\n";
      bool ok = true;
      for (const char* n : {"/dev/stdout", "/proc/self/fd/1"}) {
        OutFile out;
        ok = ok && out.open(n, false);
        if (ok) out.stream() << n << "\n";
        ok = ok && out.commit();
      }
      std::cout << "after\n";
      std::cout.flush();
      _exit(ok ? 0 : 1);
    }
    std::string got;
    if (pipe_out) {
      close(fds[1]);
      char buf[256];
      for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
      close(fds[0]);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!pipe_out) got = slurp(log);
    EXPECT_EQ(got, "before\n/dev/stdout\n/proc/self/fd/1\nafter\n");
  }
}

// A file whose extended attributes, group and mode a new file can be given
// is written beside and renamed over: a stop in the middle of the write
// cannot cut it. The new file carries them all; a failing write leaves the
// old file itself.
TEST_F(OutFileTest, AttributesAreGivenToTheFileRenamedOverIt) {
  const fs::path f = dir / "noted.txt";
  put(f, "old\n");
  if (setxattr(f.c_str(), "user.note", "keep", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  ASSERT_EQ(chmod(f.c_str(), 0604), 0);
  for (bool fail : {true, false}) {
    SCOPED_TRACE(fail);
    struct stat before {};
    ASSERT_EQ(stat(f.c_str(), &before), 0);
    OutFile out;
    ASSERT_TRUE(out.open(f.string(), false));
    out.stream() << "new\n";
    if (fail) OutFile::set_commit_hook(fail_all);
    EXPECT_EQ(out.commit(), !fail);
    OutFile::set_commit_hook(nullptr);
    struct stat after {};
    ASSERT_EQ(stat(f.c_str(), &after), 0);
    EXPECT_EQ(slurp(f), fail ? "old\n" : "new\n");
    EXPECT_EQ(after.st_ino != before.st_ino, !fail) << "written beside and renamed";
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_gid, before.st_gid);
    char value[16] = {};
    EXPECT_EQ(getxattr(f.c_str(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "keep");
    EXPECT_EQ(others("noted.txt"), 0);
  }
}

// A stop signal (SIGTERM, SIGINT, SIGHUP) in the middle of a write ends the
// process as the signal asks, and leaves the file as it was: written in
// place (a second hard link, or in a folder that takes no new file, its old
// content kept in the temporary folder), appended to, or written beside;
// nothing stays beside it nor in the temporary folder.
TEST_F(OutFileTest, AStopSignalLeavesTheOldFile) {
  const std::string old = "old\nlines\n";
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1})
    // 0 in place, 1 appended, 2 beside, 3 appended to a missing file, 4 in
    // a folder closed to new files
    for (int kind : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE(std::to_string(sig) + " kind " + std::to_string(kind));
      std::error_code ec;
      fs::remove_all(dir / "s", ec);
      fs::remove_all(dir / "t", ec);
      fs::create_directory(dir / "s");
      fs::create_directory(dir / "t");
      const fs::path f = dir / "s" / "f.txt";
      if (kind != 3) put(f, old);
      if (kind < 2) fs::create_hard_link(f, dir / "s" / "f2.txt");
      std::cout.flush();
      pid_t pid = fork();
      if (pid == 0) {
        if (kind == 4) setenv("TMPDIR", (dir / "t").c_str(), 1), OutFile::set_temp_hook(no_temp);
        OutFile out;
        if (!out.open(f.string(), kind == 1 || kind == 3)) _exit(3);
        for (int i = 0; i < 20000; ++i) out.stream() << "new line " << i << "\n";
        raise(sig);
        _exit(4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      if (kind != 3) EXPECT_EQ(slurp(f), old);
      else EXPECT_FALSE(fs::exists(f)) << "the file made by the append stayed";
      EXPECT_TRUE(fs::is_empty(dir / "t")) << "the old content stayed in the temporary folder";
      int left = 0;
      for (const auto& e : fs::directory_iterator(dir / "s")) left += e.path().filename().string().rfind(".dm", 0) == 0;
      EXPECT_EQ(left, 0) << "a file stayed beside";
    }
}

// The files kept beside a target (its old contents, a file written beside
// to replace it) are removed before the guard that names them goes: a stop
// signal that lands as such a file is removed ends the process with the
// written file as the command left it (new after a commit, old after a
// discard or a failed commit) and nothing left beside it or in the
// temporary folder. The signal is sent from within the removal (above).
TEST_F(OutFileTest, AStopAsTheCopyGoesLeavesNothingBeside) {
  const std::string old = "old\nlines\n", now = "new line\n";
  struct Kind {
    const char* name;
    bool link, closed, commit, fails;
  };
  const Kind kinds[] = {
      {"in place (a second link), committed", true, false, true, false},
      {"in place, its commit failing", true, false, true, true},
      {"in place, discarded", true, false, false, false},
      {"beside, discarded", false, false, false, false},
      {"old contents in the temporary folder, committed", false, true, true, false},
  };
  for (int sig : {SIGTERM, SIGINT})
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::to_string(sig) + " " + k.name);
      std::error_code ec;
      fs::remove_all(dir / "s", ec);
      fs::remove_all(dir / "t", ec);
      fs::create_directory(dir / "s");
      fs::create_directory(dir / "t");
      const fs::path f = dir / "s" / "f.txt";
      put(f, old);
      if (k.link) fs::create_hard_link(f, dir / "s" / "f2.txt");
      std::cout.flush();
      pid_t pid = fork();
      if (pid == 0) {
        if (k.closed) setenv("TMPDIR", (dir / "t").c_str(), 1), OutFile::set_temp_hook(no_temp);
        if (k.fails) OutFile::set_commit_hook(fail_all);
        OutFile out;
        if (!out.open(f.string(), false)) _exit(3);
        out.stream() << now;
        g_stop_at_removal = sig;
        if (k.commit) out.commit();
        else out.discard();
        _exit(g_stop_at_removal == 0 ? 4 : 5);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      EXPECT_EQ(slurp(f), k.commit && !k.fails ? now : old);
      if (k.link) EXPECT_EQ(slurp(dir / "s" / "f2.txt"), slurp(f));
      EXPECT_TRUE(fs::is_empty(dir / "t")) << "the old contents stayed in the temporary folder";
      int left = 0;
      for (const auto& e : fs::directory_iterator(dir / "s")) left += e.path().filename().string().rfind(".dm", 0) == 0;
      EXPECT_EQ(left, 0) << "a file stayed beside";
    }
}

}  // namespace

namespace {

// Runs `session` in a process of its own (the passes it starts and the
// state they share stay out of the test's process); its exit status.
int insession(const std::function<int()>& session) {
  std::cout.flush();
  const pid_t pid = fork();
  if (pid == 0) _exit(session());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Waits for every pass started; as the program's loop does.
void waitpasses() {
  for (int st = 0;;) {
    const pid_t p = wait(&st);
    if (p < 0 && errno == EINTR) continue;
    if (p < 0) return;
    OutFile::ended(p, WIFSIGNALED(st));
  }
}

}  // namespace

// A pass of a parallel loop that writes to an output opened before it
// started (a macro run with ">" or ">>" around the loop) and is ended by a
// signal has its lines taken out of that file by the process that started
// it, as soon as it sees the pass end; the lines of the other passes and of
// that process stay, each once, whole and in order, and the output goes on.
TEST_F(OutFileTest, APassEndedByASignalHasItsLinesTakenOutOfTheSharedOutput) {
  struct Case {
    const char* name;
    bool append, exists, link;
    int sig;
  };
  const Case cases[] = {
      {"appended", true, true, false, SIGKILL},
      {"appended, a second link", true, true, true, SIGTERM},
      {"appended to a missing file", true, false, false, SIGTERM},
      {"written anew beside", false, true, false, SIGTERM},
      {"written anew in place (a second link)", false, true, true, SIGKILL},
      {"written anew, missing", false, false, false, SIGKILL},
  };
  constexpr int kLines = 300, kVictim = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = dir / "f.txt", l = dir / "l.txt";
    std::error_code ec;
    fs::remove(f, ec);
    fs::remove(l, ec);
    if (c.exists) put(f, "old\n");
    if (c.link) fs::create_hard_link(f, l);
    const int st = insession([&] {
      OutFile out;
      if (!out.open(f.string(), c.append)) return 3;
      out.stream() << "before\n" << std::flush;
      for (int p = 1; p <= 3; ++p) {
        const pid_t pid = OutFile::spawn();
        if (pid < 0) return 4;
        if (pid > 0) continue;
        for (int j = 1; j <= kLines; ++j) {
          out.stream() << "pass " << p << " line " << j << "\n" << std::flush;
          if (p == kVictim && j == kLines / 2) raise(c.sig);
        }
        _exit(0);
      }
      for (int j = 1; j <= kLines; ++j) out.stream() << "parent line " << j << "\n" << std::flush;
      waitpasses();
      out.stream() << "after\n";
      return out.commit() ? int(OutFile::leftlines().size()) : 5;
    });
    EXPECT_EQ(st, 0);
    std::istringstream text(slurp(f));
    std::string line;
    std::vector<std::string> rest;
    int next[4] = {1, 1, 1, 1}, bad = 0;
    if (c.append && c.exists) EXPECT_TRUE(std::getline(text, line) && line == "old");
    EXPECT_TRUE(std::getline(text, line) && line == "before");
    while (std::getline(text, line)) {
      int p = 0, j = 0;
      char tail = 0;
      if (std::sscanf(line.c_str(), "pass %d line %d%c", &p, &j, &tail) == 2 && p >= 1 && p <= 3 && p != kVictim &&
          j == next[p])
        ++next[p];
      else if (std::sscanf(line.c_str(), "parent line %d%c", &j, &tail) == 1 && j == next[0])
        ++next[0];
      else
        rest.push_back(line), bad += line != "after";
    }
    EXPECT_EQ(bad, 0) << "a line of the ended pass, torn or out of order, first: " << (rest.empty() ? "" : rest[0]);
    EXPECT_EQ(rest.size(), 1u);
    EXPECT_EQ(next[0], kLines + 1);
    EXPECT_EQ(next[1], kLines + 1);
    EXPECT_EQ(next[3], kLines + 1);
    if (c.link) EXPECT_EQ(slurp(l), slurp(f));
    int left = 0;
    for (const auto& e : fs::directory_iterator(dir)) left += e.path().filename().string().rfind(".dm", 0) == 0;
    EXPECT_EQ(left, 0) << "a file stayed beside";
  }
}

// When the table that notes the passes' lines is full, a pass ended by a
// signal has the lines noted taken out and the file named as one that still
// holds some of its lines. Here the pass and its parent take turns, so that
// each of the pass's four lines is a stretch of its own and two are noted.
TEST_F(OutFileTest, APassWhoseLinesWereNotAllNotedIsSaid) {
  const fs::path f = dir / "f.txt";
  const int st = insession([&] {
    OutFile::set_stretch_limit(2);
    OutFile out;
    if (!out.open(f.string(), true)) return 3;
    int go[2], done[2];
    if (pipe(go) != 0 || pipe(done) != 0) return 4;
    const pid_t pid = OutFile::spawn();
    char b = 0;
    if (pid == 0) {
      for (int j = 1; j <= 4 && read(go[0], &b, 1) == 1; ++j) {
        out.stream() << "pass line " << j << "\n" << std::flush;
        if (write(done[1], &b, 1) != 1) break;
      }
      pause();
      _exit(0);
    }
    for (int j = 1; j <= 4; ++j) {
      out.stream() << "parent line " << j << "\n" << std::flush;
      if (write(go[1], &b, 1) != 1 || read(done[0], &b, 1) != 1) return 6;
    }
    kill(pid, SIGKILL);
    waitpasses();
    const std::vector<std::string> left = OutFile::leftlines();
    return out.commit() && left.size() == 1 && left[0] == f.string() ? 0 : 7;
  });
  EXPECT_EQ(st, 0);
  EXPECT_EQ(slurp(f), "parent line 1\nparent line 2\nparent line 3\npass line 3\nparent line 4\npass line 4\n");
}

// A pass killed at any moment of a long output (also in the middle of a
// write, holding the lock of the passes) leaves no byte of its own in the
// shared file, while another pass that waits for the lock and the process
// that started them keep every line.
TEST_F(OutFileTest, APassKilledInTheMiddleOfAWriteLeavesNoByte) {
  const std::string block = std::string(99, 'x') + "\n";
  for (int round = 0; round < 8; ++round) {
    const bool append = round % 2 == 0;
    SCOPED_TRACE((append ? "appended, delay " : "written anew, delay ") + std::to_string(round * 500) + " us");
    const fs::path f = dir / "f.txt";
    std::error_code ec;
    fs::remove(f, ec);
    const int st = insession([&] {
      OutFile out;
      if (!out.open(f.string(), append)) return 3;
      out.stream() << "before\n" << std::flush;
      const pid_t victim = OutFile::spawn();
      if (victim == 0) {
        for (int k = 0; k < 40000; ++k) out.stream() << block;
        out.stream().flush();
        pause();
        _exit(0);
      }
      const pid_t other = OutFile::spawn();
      if (other == 0) {
        for (int j = 1; j <= 2000; ++j) out.stream() << "other line " << j << "\n" << std::flush;
        _exit(0);
      }
      usleep(useconds_t(round * 500));
      kill(victim, SIGKILL);
      for (int j = 1; j <= 200; ++j) out.stream() << "parent line " << j << "\n" << std::flush;
      waitpasses();
      out.stream() << "after\n";
      return out.commit() && OutFile::leftlines().empty() ? 0 : 5;
    });
    EXPECT_EQ(st, 0);
    const std::string text = slurp(f);
    EXPECT_EQ(text.find('x'), std::string::npos) << "a byte of the killed pass stayed";
    std::istringstream lines(text);
    std::string line;
    int other = 0, parent = 0, rest = 0;
    while (std::getline(lines, line)) {
      if (line == "other line " + std::to_string(other + 1)) ++other;
      else if (line == "parent line " + std::to_string(parent + 1)) ++parent;
      else rest += line != "before" && line != "after";
    }
    EXPECT_EQ(other, 2000);
    EXPECT_EQ(parent, 200);
    EXPECT_EQ(rest, 0);
  }
}
