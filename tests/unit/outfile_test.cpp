// The write-beside-and-rename output: the named file holds its old content
// or the whole new one, whatever ends the write, and no temporary file stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mervol/outfile.h"
#include "mervol/sysos.h"

namespace fs = std::filesystem;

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
      {"new file refused", false, false, 4, false},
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
    if (c.replaced) EXPECT_EQ(slurp(f), c.append ? old + neu : neu);
    else if (c.exists) EXPECT_EQ(slurp(f), old);
    else EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(others("data.txt"), 0) << "a temporary file stayed";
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

// A folder that takes no new file: the file in it is never written in place
// (a failing write would leave it cut short); the write is refused, said
// naming the folder, and the file keeps its content. Devices, which hold no
// content to lose, are still written.
TEST_F(OutFileTest, NoRoomBesideRefusesTheWrite) {
  const fs::path f = dir / "kept.txt";
  put(f, "old");
  OutFile::set_temp_hook(no_temp);
  clrerr();
  for (bool append : {false, true}) {
    OutFile out;
    EXPECT_FALSE(out.open(f.string(), append));
    EXPECT_FALSE(out.active());
    EXPECT_TRUE(haverr());
    clrerr();
  }
  OutFile dev;
  EXPECT_TRUE(dev.open("/dev/null", false));
  dev.stream() << "x";
  EXPECT_TRUE(dev.commit());
  OutFile::set_temp_hook(nullptr);
  EXPECT_EQ(slurp(f), "old");
  EXPECT_EQ(others("kept.txt"), 0);
}

// The same through the file system: a user who is not the superuser may
// write the file but make none in its folder. Run in a child under another
// user when the test runs as the superuser.
TEST_F(OutFileTest, AFolderClosedToNewFilesKeepsItsFile) {
  const fs::path f = dir / "shared.txt";
  put(f, "old content");
  ASSERT_EQ(chmod(f.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 ? setuid(65534) != 0 : chmod(dir.c_str(), 0555) != 0) _exit(2);
    OutFile out;
    if (out.open(f.string(), false)) {
      out.stream() << "new";
      out.commit();
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(slurp(f), "old content");
  EXPECT_EQ(others("shared.txt"), 0);
}

}  // namespace
