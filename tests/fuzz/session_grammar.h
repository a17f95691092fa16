// A small byte-driven grammar of whole sessions: bytes pick commands of every
// subsystem with their options and the files they read (the hand-made
// fixtures of tests/fuzz/session/ and the files the session itself wrote).
// The session fuzz target and the session generator share it, so that an
// input of the one can be replayed as a macro file of the other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace session {

// Fewest and most commands of a session (a command may take two lines: a
// write followed by reading the file back).
constexpr int kMinCommands = 5;
constexpr int kMaxCommands = 40;

// The lines every session starts from: errors do not end a macro file, and
// the shipped residue library is read.
std::vector<std::string> prologue(const std::string& libdir);

// The command lines the bytes stand for (without prologue and "quit"): the
// first byte gives the number of commands, the next the sequence read first,
// then each command takes one byte for its rule and one per choice of its
// slots. Every input gives a session; bytes beyond its last command are
// ignored, and a session cut short is filled up to kMinCommands commands with
// choices 0.
std::vector<std::string> decode(const uint8_t* data, size_t size);

// The bytes each command of the decoded session came from, as [begin, end)
// ranges in order (the first byte, the count, belongs to none). Commands made
// of choices 0 after the end of the bytes have empty ranges at the end.
std::vector<std::pair<size_t, size_t>> spans(const uint8_t* data, size_t size);

// The bytes that decode to these command lines (inverse of decode, for
// writing seed inputs by hand); false when a line is no command of the
// grammar or there are more than kMaxCommands commands.
bool encode(const std::vector<std::string>& lines, std::vector<uint8_t>& bytes);

// The fixture files the sessions read, by name (in tests/fuzz/session/).
const std::vector<std::string>& fixtures();

}  // namespace session
