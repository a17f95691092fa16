// The shares of a long walk: the shards of a walk together walk each member
// exactly once, and a sample still reaches every kind of member.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mervol/sysos.h"
#include "tests/unit/walkcommon.h"

namespace {

// The children work in copies of an empty folder of the suite's own.
class WalkShare : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-walkshare-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = dir;
    std::filesystem::create_directory(g_dir + "/base");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  }
  static std::string g_dir;

 public:
  static std::string base() { return g_dir + "/base"; }
};
std::string WalkShare::g_dir;

// The members (of 0..n-1, each of the kind member % kinds, its turn its place
// among its kind) that a process with the given shard and sample walks; the
// share is read once per process, so each is asked in a child of its own.
std::vector<int> walked_in(const char* shard, const char* sample, int n, int kinds) {
  std::vector<int> out;
  for (const std::string& l : in_child(
           WalkShare::base(), "/dev/null",
           [&] {
             if (shard) setenv("DUOMARK_SHARD", shard, 1);
             else unsetenv("DUOMARK_SHARD");
             if (sample) setenv("DUOMARK_SAMPLE", sample, 1);
             else unsetenv("DUOMARK_SAMPLE");
             for (int m = 0; m < n; ++m)
               if (kinds ? walked(std::size_t(m), std::size_t(m / kinds)) : walked(std::size_t(m)))
                 report(std::to_string(m));
           },
           10000))
    out.push_back(std::stoi(l));
  return out;
}

TEST_F(WalkShare, ShardsWalkEveryMemberOnce) {
  constexpr int kMembers = 97;
  EXPECT_EQ(walked_in(nullptr, nullptr, kMembers, 0).size(), std::size_t(kMembers));
  for (int shards : {1, 2, 3, 4, 8}) {
    std::vector<int> times(kMembers, 0);
    for (int i = 0; i < shards; ++i) {
      const std::string s = std::to_string(i) + "/" + std::to_string(shards);
      const std::vector<int> got = walked_in(s.c_str(), nullptr, kMembers, 0);
      // Shares of near one size.
      EXPECT_LE(got.size(), std::size_t(kMembers / shards + 1)) << s;
      EXPECT_GE(got.size(), std::size_t(kMembers / shards)) << s;
      for (int m : got) ++times[std::size_t(m)];
    }
    for (int m = 0; m < kMembers; ++m) EXPECT_EQ(times[std::size_t(m)], 1) << m << " of " << shards << " shards";
  }
  // A share the walk cannot read walks everything rather than nothing.
  for (const char* bad : {"", "3/3", "1/0", "x"})
    EXPECT_EQ(walked_in(bad, nullptr, 10, 0).size(), 10u) << bad;
}

TEST_F(WalkShare, ASampleReachesEveryKindInEveryShard) {
  constexpr int kMembers = 120, kKinds = 7;
  for (int shards : {1, 2, 4}) {
    std::vector<int> kinds(kKinds, 0);
    std::size_t all = 0;
    for (int i = 0; i < shards; ++i) {
      const std::string s = std::to_string(i) + "/" + std::to_string(shards);
      // By default every shard walks one in three of its own members.
      const std::vector<int> own = walked_in(s.c_str(), "3", kMembers, 0);
      EXPECT_GE(own.size(), std::size_t(kMembers / shards / 3)) << s;
      all += own.size();
      for (int m : walked_in(s.c_str(), "3", kMembers, kKinds)) ++kinds[std::size_t(m % kKinds)];
    }
    EXPECT_LE(all, std::size_t(kMembers / 3 + shards)) << shards << " shards";
    for (int k = 0; k < kKinds; ++k) EXPECT_GT(kinds[std::size_t(k)], 0) << "kind " << k << ", " << shards << " shards";
  }
}

}  // namespace
