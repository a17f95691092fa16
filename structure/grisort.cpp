// Ordering of the grid-search fragment: torsions into levels, restraints by the
// level at which all their torsions are set.
#include <algorithm>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "structure/grisearch.h"

namespace {

// Position of each fragment torsion in ifdord, and level of each position.
void positions(const IArr& idep, std::vector<int>& pos, std::vector<int>& lev) {
  const auto& g = griddata;
  // Torsions missing from ifdord keep position 0, and lev[0] stays 0, so looking one up through
  // both arrays gives level 0, which no real level has.
  pos.assign(std::size_t(g.nfd) + 1, 0);
  lev.assign(std::size_t(g.nfd) + 2, 0);
  for (int k = 1; k <= g.nfd; ++k)
    if (g.ifdord(k) >= 1 && g.ifdord(k) <= g.nfd) pos[g.ifdord(k)] = k;
  for (int l = 1; l <= g.nfl; ++l)
    for (int k = idep(1, l); k <= idep(2, l); ++k) lev[k] = l;
}

}  // namespace

// Independent torsions (idd 0) come first, then each leading torsion (negative idd, its size the
// number of dependents) directly followed by the torsions whose idd names it. With idd = 0, -2, 2,
// 2, 0, ifdord becomes 1, 5, 2, 3, 4 and idep holds the ranges 1-1, 2-2 and 3-5.
bool sortdd(IArr& idep) {
  auto& g = griddata;
  int n = 0;
  bool ok = true;
  const auto bad = [&ok] {
    errmsg("No match in grouping of dependent torsions.");
    ok = false;
  };
  for (int t = 1; t <= g.nfd; ++t)
    if (g.idd(t) == 0 && n < g.nfd) g.ifdord(++n) = t;
  for (int t = 1; t <= g.nfd; ++t) {
    if (g.idd(t) >= 0) continue;
    if (n < g.nfd) g.ifdord(++n) = t;
    int m = 0;
    for (int j = 1; j <= g.nfd; ++j)
      if (g.idd(j) == t) {
        ++m;
        if (n < g.nfd) g.ifdord(++n) = j;
      }
    if (m != -g.idd(t)) bad();
  }
  if (n != g.nfd) bad();
  // Clears the tail so that positions() skips it instead of picking up torsions of an earlier
  // order.
  for (int k = n + 1; k <= g.nfd; ++k) g.ifdord(k) = 0;
  g.nfl = 0;
  for (int k = 1; k <= n; ++k)
    if (g.idd(g.ifdord(k)) <= 0) ++g.nfl;
  if (g.nfd < 1) g.nfl = 0;
  idep.alloc(2, g.nfl);
  int l = 0;
  for (int k = 1; k <= n; ++k) {
    int t = g.ifdord(k);
    // A dependent only extends the current range, which works because it stands right behind its
    // leader.
    if (g.idd(t) <= 0) {
      ++l;
      idep(1, l) = k, idep(2, l) = k;
    } else if (l > 0) {
      idep(2, l) = k;
    }
  }
  return ok;
}

void sortdi(IArr& lupl, IArr& llol, IArr& lvdw, IArr& iord, const IArr& idep) {
  const auto& d = telvadata;
  const auto& g = griddata;
  std::vector<int> pos, lev;
  positions(idep, pos, lev);
  // The key stays nfl for a restraint that touches fewer than two levels; one that spans several
  // always gets a smaller key.
  std::vector<int> key(std::size_t(d.nvdw) + 1, g.nfl);
  int nu = 0, nl = 0, nv = 0;
  std::vector<char> mark(std::size_t(g.nfl) + 1);
  for (int r = 1; r <= d.nvdw; ++r) {
    if (g.ndcod(r) >= 2) {
      std::fill(mark.begin(), mark.end(), 0);
      int nm = 0, low = g.nfl;
      for (int j = 1; j <= g.ndcod(r); ++j) {
        int t = g.idcod(j, r);
        int lv = t >= 1 && t <= g.nfd ? lev[pos[t]] : 0;
        // Several torsions of one level count once, so nm is the number of distinct levels.
        if (lv < 1 || mark[lv]) continue;
        mark[lv] = 1, ++nm, low = std::min(low, lv);
      }
      if (nm > 1) key[r] = low;
    }
    if (key[r] == g.nfl) (r <= d.nupl ? nu : r <= d.nlol ? nl : nv) += 1;
  }
  for (int r = 1; r <= d.nvdw; ++r) iord(r) = r;
  // Each section sorted by decreasing key; the section ends count the keys above each level.
  const auto section = [&](int first, int last, int start, IArr& ends) {
    int n = last - first;
    std::vector<int> k(std::size_t(std::max(n, 0))), idx(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) k[i] = -key[first + 1 + i], idx[i] = first + 1 + i;
    if (n > 0) isort(k.data(), idx.data(), n, true);
    for (int i = 0; i < n; ++i) iord(first + 1 + i) = idx[i];
    for (int m = 0; m <= g.nfl; ++m) ends(m) = start;
    // Entries with key l end up at ends(l)+1 to ends(l-1). For nfl = 3, first = 0 and keys 3, 1,
    // 2, 1, 3, ends(0..3) is 5, 3, 2, 2: level 1 owns 4-5, level 2 owns 3, and level 3 is empty
    // because ends(3) already includes its two entries.
    for (int m = 0; m < g.nfl; ++m) {
      int c = 0;
      for (int i = 0; i < n; ++i) c += -k[i] > m;
      ends(m) = first + c;
    }
  };
  section(0, d.nupl, nu, lupl);
  section(d.nupl, d.nlol, d.nupl + nl, llol);
  section(d.nlol, d.nvdw, d.nlol + nv, lvdw);
}

void sortid(int l, IArr& lupl, IArr& llol, IArr& lvdw, IArr& iord, const IArr& idep) {
  const auto& d = telvadata;
  const auto& g = griddata;
  std::vector<int> pos, lev;
  positions(idep, pos, lev);
  int cu = 0, cl = d.nupl, cv = d.nlol;
  // Index 1 holds the start and index 0 the end, the same layout sortdi gives level 1.
  lupl(1) = cu, llol(1) = cl, lvdw(1) = cv;
  for (int r = 1; r <= d.nvdw; ++r) {
    bool in = true;
    for (int j = 1; j <= g.ndcod(r) && in; ++j) {
      int t = g.idcod(j, r);
      // An unlisted torsion gets position 0, below every range, and so excludes the restraint.
      int p = t >= 1 && t <= g.nfd ? pos[t] : 0;
      in = p >= idep(1, l) && p <= idep(2, l);
    }
    if (!in) continue;
    int& c = r <= d.nupl ? cu : r <= d.nlol ? cl : cv;
    iord(++c) = r;
  }
  lupl(0) = cu, llol(0) = cl, lvdw(0) = cv;
}

void sortda(IArr& idep) {
  const auto& d = telvadata;
  auto& g = griddata;
  const int nfl = g.nfl;
  std::vector<int> score(std::size_t(nfl) + 1, 0), hits(std::size_t(nfl) + 1);
  // Each dependent costs 100, so large groups tend towards the later levels.
  for (int l = 1; l <= nfl; ++l) score[l] = 100 * (idep(2, l) - idep(1, l));
  for (int r = 1; r <= d.nupl; ++r) {
    int nh = 0;
    for (int l = 1; l <= nfl; ++l) {
      hits[l] = 0;
      for (int j = 1; j <= g.ndcod(r); ++j) {
        int t = g.idcod(j, r);
        if (t >= idep(1, l) && t <= idep(2, l)) hits[l] = 1;
      }
      nh += hits[l];
    }
    if (nh > 1)
      for (int l = 1; l <= nfl; ++l) score[l] += hits[l];
  }
  IArr nidep;
  nidep.alloc(2, nfl);
  std::vector<int> nord;
  nord.reserve(std::size_t(g.nfd));
  for (int n = 1; n <= nfl; ++n) {
    int best = 0;
    // The strict comparison keeps the earlier level on equal scores.
    for (int l = 1; l <= nfl; ++l)
      if (best == 0 || score[l] < score[best]) best = l;
    score[best] = 100 * g.nfd + 100;
    nidep(1, n) = int(nord.size()) + 1;
    // A level moves as a block, leader first, so its dependents stay contiguous.
    for (int k = idep(1, best); k <= idep(2, best); ++k) nord.push_back(g.ifdord(k));
    nidep(2, n) = int(nord.size());
  }
  for (int k = 1; k <= int(nord.size()); ++k) g.ifdord(k) = nord[std::size_t(k) - 1];
  // ifdord and idep change together; restraint orders built from the old pair no longer fit and
  // must be rebuilt.
  idep = std::move(nidep);
}
