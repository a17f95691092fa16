// Standard output in blocks of whole lines: every write the stream makes
// holds whole lines only and at most 4096 bytes, and nothing is lost.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "mervol/lineblocks.h"

namespace {

// Standard output sent to a socket that keeps the writes apart: each read
// returns one write whole.
class Writes {
 public:
  Writes() {
    std::cout.flush();
    std::fflush(stdout);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv_), 0);
    int size = 1 << 22;
    ::setsockopt(sv_[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(sv_[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    saved_ = ::dup(1);
    ::dup2(sv_[1], 1);
  }
  ~Writes() { restore(); }
  // The writes made so far, in order.
  std::vector<std::string> take() {
    restore();
    std::vector<std::string> out;
    std::vector<char> buf(1 << 16);
    for (;;) {
      const ssize_t n = ::recv(sv_[0], buf.data(), buf.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      out.emplace_back(buf.data(), size_t(n));
    }
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, 1);
    ::close(saved_);
    ::close(sv_[1]);
    saved_ = -1;
  }
  int sv_[2] = {-1, -1};
  int saved_ = -1;
};

std::string line(int k, size_t length) {
  std::string s = "line " + std::to_string(k) + " ";
  s.resize(length, char('a' + k % 26));
  return s + "\n";
}

}  // namespace

TEST(LineBlocks, WritesWholeLinesOfABlockAtMost) {
  struct Case {
    const char* name;
    std::vector<size_t> lengths;  // line lengths without the line end
    std::string unended;          // written last without a line end
  } cases[] = {
      {"short lines", std::vector<size_t>(3000, 30), ""},
      {"lines of 400 ending across blocks", std::vector<size_t>(500, 399), ""},
      {"one line of a block exactly", {4095, 10, 4095}, ""},
      {"a line longer than a block goes in pieces", {20, 9000, 20}, ""},
      {"a line not ended goes at the flush", {100, 100}, "prompt> "},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    std::string want;
    Writes w;
    lineblocks::use(true);
    ASSERT_TRUE(lineblocks::used());
    for (size_t k = 0; k < c.lengths.size(); ++k) {
      const std::string l = line(int(k), c.lengths[k]);
      // Both ways of writing: a text at once and its characters one by one.
      if (k % 2) std::cout << l;
      else
        for (char ch : l) std::cout.put(ch);
      want += l;
    }
    std::cout << c.unended;
    want += c.unended;
    lineblocks::flush();
    lineblocks::use(false);
    EXPECT_FALSE(lineblocks::used());
    const std::vector<std::string> writes = w.take();
    std::string got;
    bool longline = false;
    for (size_t k = 0; k < writes.size(); ++k) {
      const std::string& s = writes[k];
      got += s;
      EXPECT_LE(s.size(), size_t(lineblocks::kBlock)) << c.name;
      for (size_t n : c.lengths) longline = longline || n >= size_t(lineblocks::kBlock);
      const bool last = k + 1 == writes.size();
      if (!longline && !(last && !c.unended.empty())) {
        EXPECT_EQ(s.back(), '\n') << c.name << " write " << k;
      }
    }
    EXPECT_EQ(got, want) << c.name;
    if (!longline && want.size() > 0) {
      EXPECT_LE(writes.size(), want.size() / (lineblocks::kBlock - 410) + 2) << c.name;
    }
    EXPECT_TRUE(std::cout.good()) << c.name;
  }
}
