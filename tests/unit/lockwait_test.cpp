// Waiting for a lock of an output file: a wait that would close a circle of
// processes waiting for each other is refused; any other wait ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mervol/lockwait.h"

namespace fs = std::filesystem;

namespace {

class LockWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    char d[] = "/tmp/duomark-lockwait-XXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    dir = d;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(int k) const { return (dir / ("f" + std::to_string(k) + ".txt")).string(); }
  fs::path dir;
};

void sleepms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The exit status of a process that took (or was refused) a lock: 10 plus
// what take gave; a process that waits too long is ended by its alarm.
int code(lockwait::Result r) { return 10 + int(r); }

int waitcode(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
}

// Opens `path` and takes its lock (whole file, or the byte).
int lockon(const std::string& path, long byte, lockwait::Result& r) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  r = fd < 0 ? lockwait::failed : lockwait::take(fd, byte);
  return fd;
}

// A party of a circle: a pass (of the test process) that holds file `own`
// and runs a program (a child it waits for, not a pass) that waits for the
// lock of file `next`. Exits with the program's code.
// The programs start once all `n` parties hold their files (counted in
// `held`, shared).
[[noreturn]] void party(const std::string& own, const std::string& next, long byte, int holdms, int* held, int n) {
  ::alarm(20);
  lockwait::markpass();
  lockwait::Result r;
  const int fd = lockon(own, byte, r);
  if (r != lockwait::taken) ::_exit(2);
  __atomic_add_fetch(held, 1, __ATOMIC_SEQ_CST);
  if (next.empty()) {
    sleepms(holdms);
    ::_exit(code(lockwait::taken));
  }
  const pid_t prog = ::fork();
  if (prog == 0) {
    ::alarm(20);
    // A program started by exec has not its caller's descriptors nor name.
    ::close(fd);
    ::prctl(PR_SET_NAME, "program");
    while (__atomic_load_n(held, __ATOMIC_SEQ_CST) < n) sleepms(5);
    lockwait::Result got;
    lockon(next, byte, got);
    ::_exit(code(got));
  }
  const int c = waitcode(prog);
  ::close(fd);
  ::_exit(c);
}

// Starts parties k = 0..n-1, party k holding file k and its program waiting
// for file k+1 (the last one's for file 0 when `closed`, else the last
// party runs no program and lets go after a while); their codes.
std::vector<int> circle(const std::function<std::string(int)>& file, int n, long byte, bool closed) {
  void* shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return {};
  int* held = static_cast<int*>(shared);
  *held = 0;
  std::vector<pid_t> pids;
  for (int k = 0; k < n; ++k) {
    const bool last = k == n - 1;
    const std::string next = last && !closed ? "" : file((k + 1) % n);
    const pid_t pid = ::fork();
    if (pid == 0) party(file(k), next, byte, 400, held, n);
    pids.push_back(pid);
  }
  std::vector<int> codes;
  for (pid_t p : pids) codes.push_back(waitcode(p));
  ::munmap(shared, sizeof(int));
  return codes;
}

TEST_F(LockWaitTest, ACircleOfWaitsIsRefusedAtLeastOnceAndTheOthersTakeTheirLock) {
  struct Case {
    int n;
    long byte;  // -1: the whole file; else a byte (a caller's depth)
  };
  for (const Case c : {Case{2, -1}, Case{2, 0}, Case{3, -1}, Case{3, 1}}) {
    SCOPED_TRACE("parties " + std::to_string(c.n) + ", byte " + std::to_string(c.byte));
    const std::vector<int> codes = circle([&](int k) { return file(k); }, c.n, c.byte, true);
    int refused = 0;
    for (int got : codes) {
      EXPECT_TRUE(got == code(lockwait::taken) || got == code(lockwait::circle)) << got;
      refused += got == code(lockwait::circle);
    }
    EXPECT_GE(refused, 1);
  }
}

TEST_F(LockWaitTest, AChainThatDoesNotCloseIsWaitedFor) {
  for (long byte : {-1L, 0L}) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<int> codes = circle([&](int k) { return file(k); }, 3, byte, false);
    for (int got : codes) EXPECT_EQ(got, code(lockwait::taken));
    // The first two programs waited for the last party to let go.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  }
}

TEST_F(LockWaitTest, AProgramIsRefusedItsCallersLockButAPassWaitsForIt) {
  for (long byte : {-1L, 0L}) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    lockwait::Result r;
    const int fd = lockon(file(0), byte, r);
    ASSERT_EQ(r, lockwait::taken);
    for (bool pass : {false, true}) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::alarm(20);
        ::close(fd);  // a program started by exec has not its caller's descriptors
        if (pass) lockwait::markpass();
        lockwait::Result got;
        lockon(file(0), byte, got);
        ::_exit(code(got));
      }
      if (pass) {
        // The pass waits until this process lets go.
        sleepms(300);
        struct flock l {};
        l.l_type = F_UNLCK;
        l.l_whence = SEEK_SET;
        l.l_start = byte;
        l.l_len = 1;
        EXPECT_EQ(byte < 0 ? ::flock(fd, LOCK_UN) : ::fcntl(fd, F_OFD_SETLK, &l), 0);
      }
      EXPECT_EQ(waitcode(pid), code(pass ? lockwait::taken : lockwait::caller)) << (pass ? "pass" : "program");
    }
    ::close(fd);
  }
}

}  // namespace
