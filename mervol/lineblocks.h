// Standard output in blocks of whole lines, for processes that share it
// (the passes of a parallel loop and the programs they start).
#pragma once

#include <cstddef>

namespace lineblocks {

// Bytes of one write at most: a write to a pipe up to this size is never
// mixed with another process's, and writes to a regular file through a
// shared descriptor follow one another whole.
constexpr int kBlock = 4096;

// Sends std::cout through blocks of whole lines (true) or back to the
// stream it had (false), after writing what is held.
void use(bool on);
// The next `n` bytes written (the lines of one message) go out in one
// block: what is held goes first when they would not fit beside it.
void keep(size_t n);
// True while std::cout goes out in blocks.
bool used();
// Writes what is held, a line not ended included (before the process waits
// or reads, or at the end of a command); nothing when blocks are not used.
void flush();

}  // namespace lineblocks
