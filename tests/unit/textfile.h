// Test helper: a whole file as text, and a text as its lines.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}
