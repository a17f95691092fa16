// The tally of a read in skip mode and its closing warning.
#include "model/skipnote.h"

#include <algorithm>
#include <set>
#include <vector>

#include "mervol/messages.h"

namespace skipnote {
namespace {

struct Kind {
  std::string noun, rest;
  std::set<std::string> ids;
};

struct Cause {
  std::string noun, rest, first;
  std::set<std::string> ids;
};

bool g_open = false;
std::vector<Kind> g_kinds;
std::vector<Cause> g_causes;

Kind* find(const std::string& noun, const std::string& rest) {
  for (Kind& k : g_kinds)
    if (k.noun == noun && k.rest == rest) return &k;
  return nullptr;
}

}  // namespace

void start() {
  g_kinds.clear();
  g_causes.clear();
  g_open = true;
}

void add(const std::string& noun, const std::string& rest, const std::string& id) {
  if (!g_open) return;
  Kind* k = find(noun, rest);
  if (!k) k = &g_kinds.emplace_back(Kind{noun, rest, {}});
  k->ids.insert(id);
}

void cause(const std::string& noun, const std::string& rest, const std::string& first, const std::string& id) {
  if (!g_open) return;
  auto it = std::find_if(g_causes.begin(), g_causes.end(),
                         [&](const Cause& c) { return c.noun == noun && c.rest == rest; });
  if (it == g_causes.end()) it = g_causes.insert(g_causes.end(), Cause{noun, rest, first, {}});
  it->ids.insert(id);
}

int count(const std::string& noun, const std::string& rest) {
  const Kind* k = find(noun, rest);
  return k ? int(k->ids.size()) : 0;
}

int total() {
  int n = 0;
  for (const Kind& k : g_kinds) n += int(k.ids.size());
  return n;
}

void keptall(const std::string& file, const std::string& held) {
  wrnmsg("Nothing of " + strq(file) + " was stored: every entry was passed over. The list held before stays "
         "as it was: " + held + ".");
}

void report() {
  // Pieces go on one line while it stays within kWidth characters.
  constexpr size_t kWidth = 64;
  std::string text;
  size_t width = 0;
  for (const Kind& k : g_kinds) {
    if (k.ids.empty()) continue;
    int n = int(k.ids.size());
    size_t w = std::to_string(n).size() + 1 + k.noun.size() + (n == 1 ? 0 : 1) + k.rest.size();
    if (!text.empty()) {
      text += ",";
      if (width + 2 + w > kWidth) {
        text += "@/";
        width = 0;
      } else {
        text += " ";
        width += 2;
      }
    }
    text += plural(n, k.noun) + k.rest;
    width += w;
  }
  if (text.empty()) return;
  text += ".";
  for (const Cause& c : g_causes)
    if (!c.ids.empty()) text += "@/" + plural(int(c.ids.size()), c.noun) + c.rest + ", the first " + strp(c.first) + ".";
  wrnmsg(text);
}

void stop() {
  g_kinds.clear();
  g_causes.clear();
  g_open = false;
}

}  // namespace skipnote
