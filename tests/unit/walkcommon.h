// What the tests that walk the command tables share: the driver's words, the
// entries of option specs, the source tree, the end of the program turned
// into an exception, and the report lines of a forked child.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/driver_table.h"

// The entries of a handler's option spec, as the parser reads them.
struct Entry {
  std::string name, format;
  bool option = false;
};

// The entries of a spec: parameters (name=format[=default]) and options.
inline std::vector<Entry> entries(const std::string& spec0) {
  std::string spec = spec0;
  std::size_t colon = spec.find(':');
  if (colon != std::string::npos && spec.substr(0, colon).find('=') == std::string::npos)
    spec = spec.substr(colon + 1);
  std::vector<Entry> out;
  std::istringstream in(spec);
  for (std::string item; in >> item;) {
    if (item == "*" || item == "**") continue;
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      std::istringstream alts(item);
      for (std::string a; std::getline(alts, a, '|');) {
        a.erase(std::remove(a.begin(), a.end(), '*'), a.end());
        if (!a.empty()) out.push_back({a, "", true});
      }
      continue;
    }
    Entry e;
    e.name = item.substr(0, eq);
    e.name.erase(std::remove(e.name.begin(), e.name.end(), '*'), e.name.end());
    std::string rest = item.substr(eq + 1);
    if (!rest.empty() && rest[0] == '=') rest = rest.substr(1);
    e.format = rest;
    out.push_back(e);
  }
  return out;
}

// The alternatives of the first parameter when it is a choice list (the
// action word of a command), else none.
inline std::vector<std::string> actions(const std::string& spec) {
  std::vector<Entry> e = entries(spec);
  if (e.empty() || e[0].option) return {};
  std::string f = e[0].format;
  std::size_t last = f.rfind('=');
  if (last != std::string::npos) f = f.substr(0, last);
  if (f.find('|') == std::string::npos || f.find('@') != std::string::npos) return {};
  std::vector<std::string> out;
  std::istringstream alts(f);
  for (std::string a; std::getline(alts, a, '|');)
    if (!a.empty()) out.push_back(a);
  return out;
}

// The end of the program (a fatal message, the end of the input) as an
// exception, so that a walk goes on in the same process.
struct Stop {
  int status;
};
inline void on_stop(int status) { throw Stop{status}; }

inline const std::vector<CommandSlot>& driver() {
  static const std::vector<CommandSlot> words = driver_words();
  return words;
}

// The source tree (the tests read the sources and fixtures there).
inline std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : ".";
}

// Reads the child's pipe until it closes or the limit passes, then reaps the
// child. The lines, followed by "timeout" when the child was ended, or by
// "crashed STATUS" when it did not exit with 0.
inline std::vector<std::string> child_lines(pid_t pid, int fd, int limit_ms) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  bool timeout = false;
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      timeout = true;
      break;
    }
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, std::size_t(n));
  }
  if (timeout) kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  close(fd);
  std::vector<std::string> lines;
  std::istringstream in(got);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  if (timeout) lines.push_back("timeout");
  else if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) lines.push_back("crashed " + std::to_string(st));
  return lines;
}
