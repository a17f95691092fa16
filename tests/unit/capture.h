// Test helper: captures standard output while alive.
#pragma once
#include <iostream>
#include <sstream>
#include <string>

struct Capture {
  std::ostringstream out;
  std::streambuf* old;
  Capture() : old(std::cout.rdbuf(out.rdbuf())) {}
  ~Capture() { std::cout.rdbuf(old); }
  std::string str() const { return out.str(); }
};
