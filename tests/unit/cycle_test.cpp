// Start-up and end of the program as a process: the missing start-up macro,
// the end of the standard input and the exit statuses of the ending words.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "main/telva.h"

namespace {

// Each test feeds a script of commands to the program and checks its printed text and exit status.
// The program runs in a forked child, since it ends its own process, and two pipes carry its
// standard input and output. Only standard output is captured.
struct Result {
  std::string out;
  int status = -1;
};

// Runs the program in a child process with the given start-up macro and
// standard input.
Result run(const std::string& init, const std::string& input) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  // Flushed before the fork, or text still buffered here would be copied into the child and could
  // turn up in the captured output.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // A write end left open in the child would keep its own standard input from ever reaching the
    // end.
    close(in[1]);
    close(out[0]);
    const char* src = std::getenv("DUOMARK_SOURCE");
    setenv("TELVALIB", (std::string(src ? src : ".") + "/lib").c_str(), 1);
    setenv("TELVAINIT", init.c_str(), 1);
    telva(command_table());
  }
  close(in[0]);
  // The read loop below sees the end of output only once no process holds this write end.
  close(out[1]);
  if (!input.empty()) {
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  close(in[1]);
  Result r;
  char buf[4096];
  // Drained before waitpid, since a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, n);
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // Death by a signal gives -1, which no exit status (0 to 255) can equal.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

const char* const kMissing = "/nonexistent/startup";

TEST(Cycle, MissingStartupMacroWarnsBeforeBanner) {
  Result r = run(kMissing, "quit\n");
  EXPECT_EQ(r.status, 0);
  size_t warn = r.out.find("*** WARNING: Initialization macro not found.");
  size_t banner = r.out.find("DUOMARK 1.1 (intel)");
  ASSERT_NE(warn, std::string::npos);
  ASSERT_NE(banner, std::string::npos);
  EXPECT_LT(warn, banner);
}

TEST(Cycle, ExitStatuses) {
  struct Case {
    const char* input;
    int status;
    const char* message;
  } cases[] = {
      {"quit\n", 0, ""},
      {"exit\n", 0, ""},
      {"return\n", 0, ""},
      {"", 1, "*** FATAL ERROR: Cannot read line from standard input."},
      {"abort\n", 1, "*** FATAL ERROR: Program aborted."},
      {"quit now\nquit\n", 0, "*** ERROR: Illegal number of parameters."},
      {"exit now\n", 1, "*** ERROR: \"exit\" must not have parameters."},
      {"safe\nsystem echo x\n", 1, "*** FATAL ERROR: Illegal system call in restriced mode."},
      {"safe\nprint file=a/b\n", 1, "*** FATAL ERROR: Illegal restricted filename \"a/b\"."},
  };
  for (const Case& c : cases) {
    Result r = run(kMissing, c.input);
    EXPECT_EQ(r.status, c.status) << c.input;
    // An empty message is found at position 0, so those cases test the status alone.
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.input << r.out;
  }
}

TEST(Cycle, EmptyLineAtTerminalSaysReady) {
  Result r = run(kMissing, "\n# comment\nquit\n");
  size_t first = r.out.find("    Ready.");
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 demands a second, separate occurrence.
  EXPECT_NE(r.out.find("    Ready.", first + 1), std::string::npos);
}

}  // namespace
