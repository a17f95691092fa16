// Standard output in blocks of whole lines: each write holds only lines
// whole and at most 4096 bytes, so that the lines of two processes writing
// the same output never mix, with far fewer writes than one per line.
#include "mervol/lineblocks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace lineblocks {
namespace {

class Blocks : public std::streambuf {
 public:
  Blocks() { setp(buf_, buf_ + kBlock); }

  // Writes the lines held, and the rest too when `all` (a line not ended).
  bool spill(bool all) {
    const size_t n = size_t(pptr() - pbase());
    if (n == 0) return ok_;
    size_t whole = n;
    if (!all) {
      const void* nl = memrchr(buf_, '\n', n);
      // A line longer than a block goes out in pieces: it cannot be whole.
      whole = nl ? size_t(static_cast<const char*>(nl) - buf_) + 1 : n;
    }
    ok_ = put(buf_, whole) && ok_;
    std::memmove(buf_, buf_ + whole, n - whole);
    setp(buf_, buf_ + kBlock);
    pbump(int(n - whole));
    return ok_;
  }

  size_t room() const { return size_t(epptr() - pptr()); }

 protected:
  int_type overflow(int_type c) override {
    if (!spill(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      std::streamsize room = epptr() - pptr();
      if (room == 0) {
        if (!spill(false)) return done;
        room = epptr() - pptr();
      }
      const std::streamsize k = std::min(room, n - done);
      std::memcpy(pptr(), s + done, size_t(k));
      pbump(int(k));
      done += k;
    }
    return done;
  }

  int sync() override { return spill(true) ? 0 : -1; }

 private:
  static bool put(const char* p, size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(1, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      n -= size_t(w);
    }
    return true;
  }

  char buf_[kBlock];
  bool ok_ = true;
};

// Never destroyed: std::cout is flushed at the process's end, after the
// destructors of this file's objects may have run.
Blocks* g_blocks = nullptr;
std::streambuf* g_before = nullptr;

}  // namespace

void use(bool on) {
  if (on == used()) return;
  std::cout.flush();
  if (g_blocks) g_blocks->pubsync();
  // A failed write stays said: rdbuf clears the stream's state.
  const std::ios_base::iostate state = std::cout.rdstate();
  if (on) {
    // What the C library still holds goes first.
    std::fflush(stdout);
    if (!g_blocks) g_blocks = new Blocks;
    g_before = std::cout.rdbuf(g_blocks);
  } else {
    // Unless another buffer took the stream's place meanwhile.
    if (std::cout.rdbuf() == g_blocks) std::cout.rdbuf(g_before);
    g_before = nullptr;
  }
  std::cout.setstate(state);
}

bool used() { return g_before != nullptr; }

void keep(size_t n) {
  if (used() && std::cout.rdbuf() == g_blocks && g_blocks->room() < n) g_blocks->spill(false);
}

void flush() {
  if (used()) std::cout.flush();
}

}  // namespace lineblocks
