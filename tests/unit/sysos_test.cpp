// The end of the process through the stop hook, and the sandbox that keeps
// the system services from acting (both used by the fuzz targets).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mervol/messages.h"
#include "mervol/sysos.h"

namespace {

// Carries the exit status out of a stopping call: leave throws it from inside the hook and
// stop_status catches it, so the test process lives on.
struct Stopped {
  int status;
};
void leave(int status) { throw Stopped{status}; }

int stop_status(void (*stop)()) {
  register_stophook(leave);
  // Differs from the statuses the tests expect, so a call that returns without reaching the hook
  // fails the comparison.
  int status = -99;
  try {
    stop();
  } catch (const Stopped& s) {
    status = s.status;
  }
  // The registration outlives this call; left in place, it would make a later real exit throw
  // instead.
  register_stophook(nullptr);
  return status;
}

TEST(StopHook, FatalMessageAndQuitLeaveThroughTheHook) {
  EXPECT_EQ(stop_status([] { fatmsg("Stopped by the test."); }), 1);
  EXPECT_EQ(stop_status([] { stopit(0); }), 0);
  EXPECT_EQ(stop_status([] { uexit(3); }), 3);
}

TEST(StopHook, WithoutHookTheProcessEnds) {
  EXPECT_EXIT(stopit(4), ::testing::ExitedWithCode(4), "");
}

TEST(Sandbox, ServicesDoNothingAndReportFailure) {
  const std::string dir = ::testing::TempDir() + "sandbox";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/keep.txt", made = dir + "/made.txt";
  std::ofstream(file) << "x\n";
  const std::string cwd = ugtcwd();
  sandbox(true);
  EXPECT_TRUE(sandboxed());
  EXPECT_NE(iremove(file), 0);
  EXPECT_NE(ichdir(dir), 0);
  EXPECT_EQ(isystm("touch " + made), 127);
  EXPECT_EQ(ifork(), -1);
  // Off before the last checks: the first iremove below must really delete the file, and the
  // second must fail because it is gone.
  sandbox(false);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_EQ(ugtcwd(), cwd);
  EXPECT_EQ(iremove(file), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_NE(iremove(file), 0);
}

}  // namespace
