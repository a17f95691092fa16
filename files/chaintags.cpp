// Chain, linker and link tags of the program's own sequence, coordinate and
// angle files: written from the molecule, read back onto the sequence.
#include "files/chaintags.h"

#include "files/corchains.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"

namespace chaintags {
namespace {

constexpr char kChain[] = "#TELVACHAIN";
constexpr char kLinker[] = "#TELVALINKER";
constexpr char kLink[] = "#TELVALINK";

bool linker_name(int i) { return textio::rtrim(telvadata.rnam(i)) == "LNK"; }

// The number a residue's identifier holds after its chain letter.
bool own_number(int i, int& num) {
  const std::string& id = telvadata.rid(i);
  return id.size() > 1 && textio::readint(textio::rtrim(id.substr(1)), num);
}

// The atom of residue number `rword` named `aword`, as a link line names it.
int link_atom(const std::string& aword, const std::string& rword) {
  const Telvadata& t = telvadata;
  int num = 0;
  if (!textio::readint(rword, num)) return 0;
  for (int r = 1; r <= t.nr; ++r) {
    if (t.ir(r) != num) continue;
    const std::string name = textio::cut(aword, 5);
    for (int a = t.ifira(r); a < t.ifira(r + 1); ++a)
      if (textio::rtrim(t.anam(a)) == textio::rtrim(name)) return a;
    return 0;
  }
  return 0;
}

}  // namespace

std::vector<std::string> chain_lines(const std::string& lead) {
  const Telvadata& t = telvadata;
  std::vector<std::string> out;
  for (int i = 1; i <= t.nr; ++i) {
    int own = 0;
    if (!corchains::linker_residue(i) && (corchains::chain_of(i) == ' ' || !own_number(i, own))) return {};
  }
  char chain = 0;
  int first = 0, last = 0, start = 0;
  long shift = 0;
  bool after_linker = true, single_a = false;
  auto close = [&] {
    if (chain)
      out.push_back(lead + kChain + " " + chain + " " + intstr(first) + " " + intstr(last) + " " + intstr(start));
    chain = 0;
  };
  for (int i = 1; i <= t.nr; ++i) {
    if (corchains::linker_residue(i)) {
      after_linker = true;
      continue;
    }
    int own = 0;
    own_number(i, own);
    const char c = corchains::chain_of(i);
    if (after_linker || c != chain || long(t.ir(i)) - own != shift) {
      single_a = out.empty() && chain == 0 && c == 'A' && t.ir(i) == own;
      close();
      chain = c, first = t.ir(i), start = own, shift = long(t.ir(i)) - own;
    }
    last = t.ir(i);
    after_linker = false;
  }
  close();
  // One chain A numbered as the molecule numbers it is what a file without
  // tags reads as: nothing to tell.
  if (out.size() == 1 && single_a) return {};
  return out;
}

std::vector<std::string> link_lines(const std::string& lead) {
  const Telvadata& t = telvadata;
  std::vector<std::string> out;
  for (int k = 1; k <= t.nlink0; ++k) {
    const int a = t.ialink(1, k), b = t.ialink(2, k);
    std::string l = lead + kLink + " " + textio::rtrim(t.anamo(a)) + " " + intstr(t.ir(t.iar(a))) + " " +
                    textio::rtrim(t.anamo(b)) + " " + intstr(t.ir(t.iar(b)));
    out.push_back(l);
  }
  return out;
}

std::string linker_line(int residue) { return std::string(kLinker) + " " + intstr(telvadata.ir(residue)); }

bool unwritten_linker(int i, const std::vector<int>& serial) {
  const Telvadata& t = telvadata;
  if (t.ifira(i + 1) <= t.ifira(i)) return false;
  for (int a = t.ifira(i); a < t.ifira(i + 1); ++a)
    if (!linker_element(t.iael(a)) || (size_t(a) < serial.size() && serial[size_t(a)] != 0)) return false;
  return true;
}

int Tags::take(const std::string& raw, int& linker_number) {
  const size_t at = raw.find_first_not_of(" \t");
  if (at == std::string::npos || raw.compare(at, 6, "#TELVA") != 0) return 0;
  const std::vector<std::string> w = textio::split(raw.substr(at), 8);
  if (w.empty()) return 0;
  if (w[0] == kLinker && w.size() == 2 && textio::readint(w[1], linker_number)) return 2;
  if (w[0] == kLink && w.size() == 5) {
    links_.push_back({w[1], w[2], w[3], w[4]});
    return 1;
  }
  Piece p;
  if (w[0] == kChain && w.size() == 5 && w[1].size() == 1 && corfield::chain_letter(w[1][0]) &&
      textio::readint(w[2], p.first) && textio::readint(w[3], p.last) && textio::readint(w[4], p.own)) {
    p.chain = w[1][0];
    pieces_.push_back(p);
    return 1;
  }
  return 0;
}

bool Tags::apply_chains() const {
  Telvadata& t = telvadata;
  if (pieces_.empty()) return false;
  // Pieces and residues both go in the order of the sequence; a residue the
  // file does not hold (a part of the molecule written) leaves its piece
  // short.
  std::vector<std::string> ids(size_t(t.nr) + 1);
  size_t k = 0;
  bool fit = true;
  for (int i = 1; i <= t.nr && fit; ++i) {
    if (linker_name(i)) continue;
    const int n = t.ir(i);
    while (k < pieces_.size() && !(pieces_[k].first <= n && n <= pieces_[k].last)) ++k;
    if (k == pieces_.size()) {
      fit = false;
      break;
    }
    const Piece& p = pieces_[k];
    ids[size_t(i)] = std::string(1, p.chain) + intstr(int(long(n) - p.first + p.own));
    if (n == p.last) ++k;
  }
  if (!fit) {
    wrnmsg("The chain tags of the file do not fit its residues: its chains are those its linkers part.");
    return false;
  }
  // A linker is of no chain: "-" and its number.
  for (int i = 1; i <= t.nr; ++i) t.rid(i) = linker_name(i) ? std::string("-").append(intstr(t.ir(i))) : ids[size_t(i)];
  return true;
}

void Tags::apply_links() const {
  Telvadata& t = telvadata;
  for (const std::vector<std::string>& w : links_) {
    const int a = link_atom(w[0], w[1]), b = link_atom(w[2], w[3]);
    if (a == 0 || b == 0 || a == b) {
      wrnmsg("Link " + strp(w[0] + " " + w[1] + " " + w[2] + " " + w[3]) +
             " of the file names no atom pair of the molecule, left out.");
      continue;
    }
    ++t.nlink;
    t.ialink.grow2(2, t.nlink, 0, 0);
    t.ialink(1, t.nlink) = a, t.ialink(2, t.nlink) = b;
  }
}

}  // namespace chaintags
