// The session grammar shared by the session fuzz target and the session
// generator: sessions of every input within their bounds, the command ranges
// the mutator edits, encoding as the inverse of decoding, and the files a
// session reads among the fixtures the target copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/session_grammar.h"

namespace {

std::vector<uint8_t> random_bytes(unsigned seed, size_t n) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng() >> 24);
  return v;
}

// Commands of a session: its lines less the second line of the two-line
// commands (a write and its read, a sequence and its structure, ...).
size_t commands(const std::vector<uint8_t>& v) { return session::spans(v.data(), v.size()).size(); }

TEST(SessionGrammar, EveryInputIsASessionOfBoundedLength) {
  for (size_t n : {0, 1, 2, 7, 40, 160, 1000})
    for (unsigned seed = 1; seed <= 50; ++seed) {
      auto v = random_bytes(seed, n);
      size_t c = commands(v);
      EXPECT_GE(c, size_t(session::kMinCommands)) << n << " bytes, seed " << seed;
      EXPECT_LE(c, size_t(session::kMaxCommands)) << n << " bytes, seed " << seed;
      auto lines = session::decode(v.data(), v.size());
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].rfind("read seq ", 0), 0u) << "a session starts with a sequence";
      for (const std::string& l : lines) EXPECT_EQ(l.find('{'), std::string::npos) << "unfilled slot in " << l;
    }
}

TEST(SessionGrammar, CommandRangesFollowEachOther) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    auto v = random_bytes(seed, 1 + seed % 150);
    auto sp = session::spans(v.data(), v.size());
    size_t at = 1;  // the count byte comes first
    for (auto [b, e] : sp) {
      EXPECT_EQ(b, std::min(at, v.size())) << "seed " << seed;
      EXPECT_LE(b, e);
      EXPECT_LE(e, v.size());
      at = e;
    }
  }
}

TEST(SessionGrammar, EncodingIsTheInverseOfDecoding) {
  // Random sessions, and sessions written by hand (with too few commands,
  // filled up, and with a line the grammar has not).
  for (unsigned seed = 1; seed <= 20; ++seed) {
    auto v = random_bytes(seed, 10 + 5 * seed);
    auto lines = session::decode(v.data(), v.size());
    std::vector<uint8_t> back;
    ASSERT_TRUE(session::encode(lines, back)) << "seed " << seed;
    EXPECT_EQ(session::decode(back.data(), back.size()), lines) << "seed " << seed;
  }
  struct Case {
    std::vector<std::string> lines;
    bool ok;
    size_t decoded;  // lines of the decoded session
  };
  const std::vector<Case> cases = {
      {{"read seq four.seq", "read pdb four.pdb", "read peaks four.peaks", "peaks distance", "assign"}, true, 5},
      {{"read seq ubq.seq", "write upl w.upl", "read upl w.upl", "minimize steps=3", "md steps=2", "quit"}, false, 0},
      {{"read seq ubq.seq", "write upl w.upl", "read upl w.upl", "minimize steps=3", "md steps=2"}, true, 6},
      {{"read seq trp.seq"}, true, 5},  // filled up with sequence reads
      {{"peaks count", "read seq four.seq"}, false, 0},  // no sequence first
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b;
    ASSERT_EQ(session::encode(c.lines, b), c.ok) << c.lines[0];
    if (!c.ok) continue;
    auto lines = session::decode(b.data(), b.size());
    EXPECT_EQ(lines.size(), c.decoded);
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]);
  }
}

TEST(SessionGrammar, ReadFilesAreFixturesOrWrittenBySession) {
  const char* src = std::getenv("DUOMARK_SOURCE");
  const std::string dir = std::string(src ? src : "..") + "/tests/fuzz/session/";
  std::set<std::string> fixtures(session::fixtures().begin(), session::fixtures().end());
  for (const std::string& f : fixtures) EXPECT_TRUE(std::filesystem::exists(dir + f)) << f;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_TRUE(fixtures.count(e.path().filename().string())) << "not copied by the target: " << e.path();
  // Every word of a read that names a file of the folder (residue ranges
  // such as 1..38 are no file names).
  for (unsigned seed = 1; seed <= 300; ++seed) {
    auto v = random_bytes(seed, 160);
    for (const std::string& l : session::decode(v.data(), v.size())) {
      std::istringstream in(l);
      std::string w;
      while (in >> w) {
        if (w.size() > 4 && w.find('.') != std::string::npos && w.find('=') == std::string::npos &&
            w.rfind("w.", 0) != 0 && w.find('"') == std::string::npos && w.find("..") == std::string::npos) {
          EXPECT_TRUE(fixtures.count(w)) << w << " in " << l;
        }
      }
    }
  }
}

}  // namespace
