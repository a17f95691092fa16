// The whole-file read that every reader starts with: a byte-order mark and a
// last line holding only a DOS end-of-file mark are dropped, control bytes
// elsewhere refuse the file, and input that cannot be rewound reads whole.
#include "mervol/textcheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "mervol/sysos.h"

namespace {

struct Case {
  const char* name;
  std::string in;
  bool ok;
  std::string text;  // what the reader gets
};

TEST(Textcheck, MarksOfOtherSystemsAreDroppedControlBytesRefused) {
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"plain", "a 1\nb 2\n", true, "a 1\nb 2\n"},
      {"byte-order mark", bom + "a 1\nb 2\n", true, "a 1\nb 2\n"},
      {"mark without a line end", bom + "a 1", true, "a 1"},
      {"Ctrl-Z last line", "a 1\n\x1a", true, "a 1\n"},
      {"Ctrl-Z last line with LF", "a 1\n\x1a\n", true, "a 1\n"},
      {"Ctrl-Z last line with CR LF", "a 1\r\n\x1a\r\n", true, "a 1\r\n"},
      {"mark and Ctrl-Z", bom + "a 1\n\x1a", true, "a 1\n"},
      {"tab kept", "a\t1\n", true, "a\t1\n"},
      {"Ctrl-Z after data on its line", "a 1\x1a\n", false, ""},
      {"Ctrl-Z before the last line", "a 1\n\x1a\nb 2\n", false, ""},
      {"two Ctrl-Z", "a 1\n\x1a\x1a", false, ""},
      {"mark not at the start", "a 1\n" + bom + "b 2\n", true, "a 1\n" + bom + "b 2\n"},
      {"NUL", std::string("a \0 1\n", 6), false, ""},
      {"only a mark", bom, false, ""},
      {"only Ctrl-Z", "\x1a", false, ""},
  };
  for (const Case& c : cases) {
    clrerr();
    std::istringstream in(c.in), text;
    const bool ok = textcheck::loadfile(in, "t.txt", text);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(haverr(), !c.ok) << c.name;
    if (ok) EXPECT_EQ(text.str(), c.text) << c.name;
  }
  clrerr();
}

// The whole-file read makes room for the length a stream tells: from
// where the stream stands (the rest of it), over more than one block, and
// a stream already failed reads nothing.
TEST(Textcheck, WholeReadFromWhereTheStreamStands) {
  std::string big;
  for (int k = 0; big.size() < 200000; ++k) big += "line " + std::to_string(k) + "\n";
  for (const size_t from : {size_t(0), size_t(7), big.size() - 3, big.size()}) {
    std::istringstream in(big);
    in.seekg(std::streamoff(from));
    std::string text;
    ASSERT_TRUE(textcheck::readwhole(in, "t.txt", text)) << from;
    EXPECT_EQ(text, big.substr(from)) << from;
  }
  std::istringstream failed(big);
  failed.setstate(std::ios::failbit);
  std::string text = "kept";
  EXPECT_TRUE(textcheck::readwhole(failed, "t.txt", text));
  EXPECT_EQ(text, "");
  clrerr();
}

// A named pipe gives its bytes once: the whole-file read takes them all, and
// the check that rewinds refuses it instead of reading nothing.
TEST(Textcheck, NamedPipeReadsWholeOrIsRefused) {
  char dir[] = "/tmp/duomark-textcheck-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/p.upl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string content = "\xEF\xBB\xBF  1 ALA  HA  2 LEU  H  3.5\n";
  for (int way = 0; way < 2; ++way) {
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
    std::ifstream in(fifo, std::ios::binary);
    clrerr();
    if (way == 0) {
      std::istringstream text;
      EXPECT_TRUE(textcheck::loadfile(in, fifo, text));
      EXPECT_EQ(text.str(), content.substr(3));
    } else {
      EXPECT_FALSE(textcheck::checkfile(in, fifo));
      EXPECT_TRUE(haverr());
    }
    writer.join();
  }
  clrerr();
  unlink(fifo.c_str());
  rmdir(dir);
}

}  // namespace
