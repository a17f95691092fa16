// Terminal input and statement history.
#include "mervol/input.h"

#include <iostream>

#include "mervol/cycle.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"

namespace {

// Prompts for and reads terminal lines, and keeps the last 50 statements in a ring that recall
// searches. An ordinary line is stored as typed, less its trailing blanks; a recall form is
// resolved against the ring, and the statement found replaces the line, is shown and is stored in
// its turn. A failed recall stores nothing.
constexpr int kHist = 50;
std::string g_ring[kHist];
int g_nstored = 0;

void store(const std::string& s) {
  // The count is never wrapped, only the index is: statement 51 overwrites slot 0, and the newest
  // is at (g_nstored - 1) % kHist.
  g_ring[g_nstored % kHist] = s;
  ++g_nstored;
}

const std::string* previous() { return g_nstored > 0 ? &g_ring[(g_nstored - 1) % kHist] : nullptr; }

void announce(std::string& line, const std::string& found) {
  line = found;
  putlin(2, strp(line));
  store(line);
}

}  // namespace

bool getlin_or_end(std::string& line) {
  std::string p = cycle::rtrim(mervoldata.prompt);
  std::cout << p << ' ';
  std::cout.flush();
  return bool(std::getline(std::cin, line));
}

void getlin(std::string& line) {
  if (!getlin_or_end(line)) fatmsg("Cannot read line from standard input.");
}

void recall(std::string& line) {
  std::string t = cycle::rtrim(line);
  if (t.empty() || (t[0] != '!' && t[0] != '^')) {
    store(t);
    return;
  }
  if (t[0] == '^') {
    size_t second = t.find('^', 1);
    // Without a second caret the new text stays empty, so "^abc" deletes the first "abc" from the
    // previous statement.
    std::string oldt = second == std::string::npos ? t.substr(1) : t.substr(1, second - 1);
    std::string newt;
    if (second != std::string::npos) {
      size_t third = t.find('^', second + 1);
      newt = third == std::string::npos ? t.substr(second + 1) : t.substr(second + 1, third - second - 1);
    }
    const std::string* prev = previous();
    size_t at = prev && !oldt.empty() ? prev->find(oldt) : std::string::npos;
    if (at == std::string::npos) {
      errmsg("Modifier failed.");
      return;
    }
    std::string r = *prev;
    r.replace(at, oldt.size(), newt);
    announce(line, r);
    return;
  }
  // The whole previous statement becomes the prefix, so the search below matches at its first
  // step. If that statement was empty, only "!" remains and is refused.
  if (t == "!!" && previous()) t = "!" + *previous();
  if (t.size() < 2) {
    errmsg("Illegal statement recall.");
    return;
  }
  std::string prefix = t.substr(1);
  for (int k = 0; k < kHist && k < g_nstored; ++k) {
    const std::string& s = g_ring[(g_nstored - 1 - k) % kHist];
    if (s.compare(0, prefix.size(), prefix) == 0) {
      announce(line, s);
      return;
    }
  }
  errmsg("No matching statement found.");
}
