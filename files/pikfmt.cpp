// Peak-list format words, brace stripping and the heavy-atom look-up.
#include "files/pikfmt.h"

#include <algorithm>
#include <vector>

#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"

namespace {

int element(char c) {
  switch (c) {
    case 'H': case 'h': case 'W': case 'w': return 1;
    case 'C': case 'c': case 'K': case 'k': return 6;
    case 'N': case 'n': case 'S': case 's': return 7;
    default: return -1;
  }
}

// Position (1-based) of a letter class: the largest of the first positions
// of its letters in the word, 0 when none occurs.
int position(const std::string& w, const char* letters) {
  int p = 0;
  for (const char* c = letters; *c; ++c) {
    size_t f = w.find(*c);
    if (f != std::string::npos) p = std::max(p, int(f) + 1);
  }
  return p;
}

}  // namespace

int pikfmt(const std::string& word, int nmin, int nmax, int el[4], int perm[4], bool say) {
  std::string w = textutil::rtrim(word);
  int n = int(w.size());
  auto reject = [&] {
    if (say) errmsg("Illegal peak list format " + strq(w) + ".");
    return -1;
  };
  // The bound of 4 holds whatever nmax the caller passes, since el and perm have four places.
  if (n < nmin || n > nmax || n > 4) return reject();
  if (n == 0) return 0;
  int q[4] = {0, 0, 0, 0};
  bool both = w.find('h') != std::string::npos && w.find('H') != std::string::npos;
  // With both h and H present, lower case marks canonical dimensions 1 and 4 and upper case 2 and
  // 3, so HNh gives q = 3, 1, 2, 0.
  if (both) {
    q[0] = position(w, "h"), q[1] = position(w, "H"), q[2] = position(w, "NC"), q[3] = position(w, "nc");
  } else if (n == 2) {
    q[0] = position(w, "Hh"), q[1] = position(w, "NC");
    // Without one proton and one heavy atom, as in HH, the columns are taken in file order.
    if (q[0] == 0 || q[1] == 0) q[0] = 1, q[1] = 2;
  } else {
    q[0] = position(w, "hnc"), q[1] = position(w, "HNC"), q[2] = position(w, "WSK"),
    q[3] = position(w, "wsk");
  }
  bool ok = true;
  // The letter classes share no letter, so n filled classes cover n different columns. A repeated
  // letter in a longer word, as in HHN, leaves a class empty and the word is refused.
  for (int c = 1; c <= n; ++c) {
    int p = q[c - 1];
    if (p == 0) {
      ok = false;
      continue;
    }
    // perm is indexed by file column but el by canonical dimension: NH gives perm = 2, 1 and el =
    // 1, 7.
    perm[p - 1] = c;
    el[c - 1] = element(w[p - 1]);
    // Reached with an unknown letter only through the two-letter fallback, which does not look at
    // the letters.
    if (el[c - 1] < 0) ok = false;
  }
  if (!ok) return reject();
  return n;
}

std::string labfmt(const std::vector<std::string>& labels) {
  const size_t n = labels.size();
  std::vector<std::string> lab;
  for (const auto& s : labels) lab.push_back(textutil::rtrim(s));
  bool single = std::all_of(lab.begin(), lab.end(), [](const std::string& s) { return s.size() == 1; });
  std::string w;
  for (const auto& s : lab) {
    if (single) {
      w += s;
      continue;
    }
    // A label without any non-digit keeps X, which ends up as x, a letter pikfmt does not accept.
    char c = 'X';
    for (char x : s) {
      if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
      if (x < '0' || x > '9') {
        c = x;
        break;
      }
    }
    w += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // The first pair of labels that differ only by a leading letter (HN and N,
  // H1 and N1) marks a proton and its heavy atom: both letters upper case.
  bool done = false;
  for (size_t k = 0; k < n && !done; ++k)
    for (size_t j = k + 1; j < n && !done; ++j) {
      if (w[k] == w[j]) continue;
      const std::string &a = lab[k], &b = lab[j];
      size_t lk = a.size(), lj = b.size();
      // The test lk > 1 keeps one-letter labels such as H and N from pairing on an empty
      // remainder.
      bool pair = (lk == lj && lk > 1 && a.substr(1) == b.substr(1)) ||
                  (lj + 1 == lk && lk > 0 && a.substr(1) == b) || (lj == lk + 1 && a == b.substr(1));
      if (!pair) continue;
      for (size_t i : {k, j})
        if (w[i] >= 'a' && w[i] <= 'z') w[i] = char(w[i] - 'a' + 'A');
      // Stopping at the first pair leaves other protons in lower case: HN, N, H becomes HNh.
      done = true;
    }
  if (n == 2 && std::string("HN NH HC CH").find(w) == std::string::npos) w = "hH";
  return w;
}

// Characters are replaced, not removed, so the text keeps its length and column positions.
void naked(std::string& text, const std::string& set) {
  for (char& c : text)
    if (set.find(c) != std::string::npos) c = ' ';
}

int iaob(int a, int el) {
  const Telvadata& t = telvadata;
  if (a < 1) return 0;
  if (t.iael(a) < 2) return t.iah(a);
  for (int j = 1; j <= t.nbond(a); ++j) {
    int b = t.ibond(j, a);
    // The test b >= 1 must come first, as it keeps an empty bond entry from being used as an atom
    // index.
    if (b >= 1 && t.iael(b) == el) return b;
  }
  return 0;
}
