// Fuzz target of whole sessions: the input is decoded by the session grammar
// into 5 to 40 commands of every subsystem (reading the hand-made fixtures of
// tests/fuzz/session/ and the files the session writes, editing, computing,
// writing and plotting) and typed with the test driver's words in the
// sandbox, from the fixed state of the shipped library. The model's
// invariants (every stored number finite among them) are checked after
// every command. Faults that need a history
// (arrays sized for an earlier molecule, lists one command edits and another
// indexes) live here, out of reach of the one-input targets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "main/telva.h"
#include "tests/driver/driver_table.h"
#include "tests/fuzz/harness.h"
#include "tests/fuzz/session_grammar.h"

namespace {

const std::vector<CommandSlot>& words() {
  static const std::vector<CommandSlot> w = driver_words();
  return w;
}

}  // namespace

// Mutations at the level of commands, besides libFuzzer's byte mutations
// (half of the time): a command removed, repeated elsewhere, swapped with
// the next, or a new one inserted; crossing two sessions joins the commands
// of one's start with those of the other's end. They keep every other command
// whole, so that steps of different sessions combine into one history.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using Bytes = std::vector<uint8_t>;

// Sets the count byte to the number of commands.
void recount(Bytes& v, size_t commands) {
  size_t n = std::max<size_t>(commands, session::kMinCommands);
  if (!v.empty() && n <= static_cast<size_t>(session::kMaxCommands))
    v[0] = static_cast<uint8_t>(n - session::kMinCommands);
}

// The bytes of one new command (rule and choices) drawn from rng.
Bytes fresh(std::minstd_rand& rng) {
  Bytes t = {0, 0};
  for (int i = 0; i < 8; ++i) t.push_back(static_cast<uint8_t>(rng() >> 7));
  auto sp = session::spans(t.data(), t.size());
  return Bytes(t.begin() + sp[1].first, t.begin() + sp[1].second);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  std::minstd_rand rng(seed);
  if (size < 3 || rng() % 2 == 0) return LLVMFuzzerMutate(data, size, max_size);
  auto sp = session::spans(data, size);
  while (!sp.empty() && sp.back().first == sp.back().second) sp.pop_back();
  if (sp.size() < 2) return LLVMFuzzerMutate(data, size, max_size);
  Bytes v(data, data + size);
  // Commands after the first (the sequence read) are edited.
  size_t a = 1 + rng() % (sp.size() - 1), b = 1 + rng() % (sp.size() - 1);
  Bytes cmd(v.begin() + sp[a].first, v.begin() + sp[a].second);
  size_t commands = sp.size();
  switch (rng() % 4) {
    case 0:  // remove
      v.erase(v.begin() + sp[a].first, v.begin() + sp[a].second);
      --commands;
      break;
    case 1:  // repeat before another
      v.insert(v.begin() + sp[b].first, cmd.begin(), cmd.end());
      ++commands;
      break;
    case 2: {  // insert a new one
      Bytes n = fresh(rng);
      v.insert(v.begin() + sp[b].first, n.begin(), n.end());
      ++commands;
      break;
    }
    default:  // swap with the next
      if (a + 1 < sp.size()) {
        Bytes next(v.begin() + sp[a + 1].first, v.begin() + sp[a + 1].second);
        v.erase(v.begin() + sp[a].first, v.begin() + sp[a + 1].second);
        next.insert(next.end(), cmd.begin(), cmd.end());
        v.insert(v.begin() + sp[a].first, next.begin(), next.end());
      }
  }
  recount(v, commands);
  if (v.size() > max_size || v.empty()) return LLVMFuzzerMutate(data, size, max_size);
  std::copy(v.begin(), v.end(), data);
  return v.size();
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t max_out, unsigned int seed) {
  std::minstd_rand rng(seed);
  auto s1 = session::spans(data1, size1), s2 = session::spans(data2, size2);
  while (!s1.empty() && s1.back().first == s1.back().second) s1.pop_back();
  while (!s2.empty() && s2.back().first == s2.back().second) s2.pop_back();
  if (s1.empty() || s2.size() < 2) return 0;
  // The start of the first session (its first k commands), the end of the second.
  size_t k = 1 + rng() % s1.size(), j = 1 + rng() % (s2.size() - 1);
  Bytes v(data1, data1 + s1[k - 1].second);
  v.insert(v.end(), data2 + s2[j].first, data2 + s2.back().second);
  recount(v, k + s2.size() - j);
  if (v.size() > max_out) return 0;
  std::copy(v.begin(), v.end(), out);
  return v.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    std::vector<std::string> files;
    for (const std::string& f : session::fixtures()) files.push_back(std::string(DUOMARK_SESSION_DIR) + "/" + f);
    std::string setup;
    for (const std::string& line : session::prologue(DUOMARK_LIBDIR)) setup += (setup.empty() ? "" : "|") + line;
    fuzz::start(setup, files);
    return true;
  }();
  (void)started;
  std::string lines;
  for (const std::string& line : session::decode(data, size)) lines += line + "\n";
  fuzz::run_checked(lines, fuzz::searchless_table(), words());
  return 0;
}
