// Session generator: the session grammar of the fuzz target as a plain
// program, so that sessions can be run as macro files and a finding can be
// replayed and shrunk by hand.
//   duomark_sessions SEED N DIR      writes DIR/s0001.tlx .. DIR/sN.tlx, each
//                                    decoded from random bytes of the seed
//   duomark_sessions --decode FILE   prints the session of one fuzz input
//   duomark_sessions --encode FILE   writes to standard output the fuzz input
//                                    of a session (its command lines, without
//                                    the prologue and "quit")
// A session reads the library from $TELVALIB and its files from the working
// directory (copy tests/fuzz/session/ there), and ends with "quit".
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/session_grammar.h"

namespace {

std::string macro(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (const std::string& line : session::prologue("${getenv('TELVALIB')}")) out += line + "\n";
  for (const std::string& line : session::decode(bytes.data(), bytes.size())) out += line + "\n";
  return out + "quit\n";
}

int usage() {
  std::cerr << "usage: duomark_sessions SEED N DIR | --decode FILE | --encode FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::cerr << "duomark_sessions: cannot open " << argv[2] << "\n";
      return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cout << macro(bytes);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--encode") {
    std::ifstream in(argv[2]);
    if (!in) {
      std::cerr << "duomark_sessions: cannot open " << argv[2] << "\n";
      return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    std::vector<uint8_t> bytes;
    if (!session::encode(lines, bytes)) {
      std::cerr << "duomark_sessions: " << argv[2] << " is no session of the grammar\n";
      return 1;
    }
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return 0;
  }
  if (argc != 4) return usage();
  unsigned long seed = 0, n = 0;
  try {
    seed = std::stoul(argv[1]);
    n = std::stoul(argv[2]);
  } catch (const std::exception&) {
    return usage();
  }
  const std::string dir = argv[3];
  for (unsigned long i = 1; i <= n; ++i) {
    // The engine's raw output (fully specified by the standard) makes the
    // same sessions on every platform.
    std::seed_seq s{seed, i};
    std::mt19937 rng(s);
    std::vector<uint8_t> bytes(16 + rng() % 112);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() >> 24);
    char name[32];
    std::snprintf(name, sizeof name, "/s%04lu.tlx", i);
    std::ofstream out(dir + name);
    out << macro(bytes);
    if (!out) {
      std::cerr << "duomark_sessions: cannot write " << dir << name << "\n";
      return 1;
    }
  }
  return 0;
}
