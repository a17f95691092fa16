// Constructive schedule builder: places the pairs of an order with the
// smallest clean code; and the store of tried labellings (a tree over pair
// orders pointing into a pool of schedules).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "labelling/fastcodes.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"

namespace uniquepairs {

// Builds a schedule by taking the pairs in the given order and giving each the smallest code whose
// samples pass the peak limit and the clash test; bit s-1 of a code stands for sample s. The plain
// builder copies the schedule for every code and checks it afresh, while the other keeps running
// masks and sums and hands over to the plain one for tree storage or types it cannot hold. The
// tree maps a prefix of an order to a number in the pool, from which the plain builder can resume.
// Globals and static scratch objects are shared, so builds must not overlap.
bool straightforward = false;
nodespace_t nodespace;
std::vector<schedule> datapool;
// Number of pool slots in use, which may be below the vector's size. A tree value k means
// datapool[k - 1], and 0 means no schedule.
int datapoolsize = 0;
bool treeopt = false;

namespace {

// Four plain lines about an order entry that names no pair.
void invalidentry(const order_t& order, int pos, int p) {
  plain::Line all;
  for (int i = 1; i <= pos && i <= order.size(); ++i) all.i(order[i]);
  all.put();
  plain::Line near;
  for (int i = pos - 2; i <= pos + 2; ++i)
    if (i >= 1 && i <= order.size()) near.i(order[i]);
  near.put();
  plain::Line().i(p).put();
  plain::Line().s("invalid Pairnumber detected. ").i(p).s("currentpair :").i(pos).put();
}

// Pair number at position pos, or 0 past the end of the order.
int entry(const order_t& order, int pos) { return pos <= order.size() ? order[pos] : 0; }

// The 0 that entry() gives past the end of the order fails here too, so a short order ends the
// build.
bool validpair(int p) { return p >= 1 && p <= kSelMax; }

// Counts one step against the budget; false when it is spent.
bool spend(BuildBudget* budget) {
  // No budget means no limit. Positions cost a step as well as codes: a pair that gets code 3 by
  // trying 1, 2 and 3 costs four.
  if (!budget) return true;
  if (budget->used >= budget->limit) return false;
  ++budget->used;
  return true;
}

// The order within the pair matters: (f, e) does not match a stored (e, f).
bool standsin(const schedule& sch, int f, int e) {
  for (int s = 1; s <= kSamples; ++s) {
    const selection& smp = sch.sample[s];
    for (int i = 1; i <= smp.count; ++i)
      if (smp.front[i] == f && smp.end[i] == e) return true;
  }
  return false;
}

void maxexceeded(schedule& cand, int count, const occmat& uniqs) {
  plain::Line().s("max exceeded").i(count).put();
  outputpairs(cand, uniqs);
}

// Does nothing once a root exists, so it can be called before each use of the tree. The root's
// value 0 says that no schedule belongs to the empty prefix.
void installroot() {
  if (nodespace.count > 0) return;
  treenode& r = nodespace.at(1);
  lab_utils::inititem(r, 0);
  r.key = 0;
  r.self = 1;
  nodespace.count = 1;
}

// Start of a build: the stored schedule of the longest built prefix.
int resumefromtree(const order_t& order, int n, schedule& sch) {
  installroot();
  int depth = 1, found = 0;
  lab_utils::ret_this_in_tree(nodespace.at(1), order, n, depth, found, nodespace);
  // The number is checked against the slots in use before the pool is read.
  if (found > 0 && found <= datapoolsize) {
    copyschedule(datapool[found - 1], sch);
    // `depth` is the position to go on from: with 4, 7 stored and the order 4, 7, 2 it is 3. On a
    // full match it is the last position, whose pair the builder then finds already placed. At
    // depth 1 the build starts empty.
    if (depth > 1) return depth;
    initschedule(sch);
  }
  return 1;
}

}  // namespace

// Each code is tried on a copy, so a rejected one leaves `sch` untouched. A pair for which no code
// passes is left out and the build goes on; a spent budget or an invalid entry ends it with the
// pairs placed so far.
void generate_anotherlabeling_plain(const selection& pairs, const occmat& uniqs,
                                    const order_t& order, schedule& sch, int mask,
                                    const dupesmat& allowed, int peaklimit, bool uniquetest,
                                    BuildBudget* budget) {
  initschedule(sch);
  int n = pairs.count;
  int pos0 = treeopt ? resumefromtree(order, n, sch) : 1;
  static schedule cand;
  bool reported = false;
  for (int pos = pos0; pos <= n; ++pos) {
    if (!spend(budget)) return;
    int p = entry(order, pos);
    if (!validpair(p)) {
      invalidentry(order, pos, p);
      return;
    }
    int f = pairs.front[p], e = pairs.end[p];
    // Covers a pair named twice and the last pair of a schedule resumed from the tree.
    if (standsin(sch, f, e)) continue;
    // The counter is wider than int so that a mask at the largest int does not overflow it.
    for (long long cl = 1; cl <= mask; ++cl) {
      if (!spend(budget)) return;
      int c = (int)cl;
      copyschedule(sch, cand);
      bool rejected = false;
      for (int s = 1; s <= kSamples && !rejected; ++s) {
        // Code 5, binary 101, puts the pair into samples 1 and 3.
        if (!((unsigned)c >> (s - 1) & 1u)) continue;
        if (cand.sample[s].count >= kSelMax) {
          if (!reported) maxexceeded(cand, cand.sample[s].count, uniqs);
          reported = true;
          rejected = true;
          break;
        }
        appendentry(cand, s, f, e, c);
        // The value 999 switches the peak test off.
        if (peaklimit != 999) {
          int peaks = 0;
          expandselection(cand.sample[s], uniqs, peaks);
          if (peaks > peaklimit) rejected = true;
        }
      }
      if (rejected) continue;
      int count = 0;
      fillschednrs(cand, uniqs);
      if (uniquetest)
        chkuniqsdup(cand, uniqs, nullptr, &count);
      else
        checkschedule(cand, count, allowed, uniqs);
      if (count != 0) continue;
      copyschedule(cand, sch);
      sch.placed += 1;
      // Saved after each placement, so later orders that share only the first `pos` entries can
      // resume here.
      if (treeopt) save_labeling_in_tree(order, sch, pos);
      break;
    }
  }
}

namespace {

// Per-sample peak sums for the incremental peak test: a[s][f] is the sum of
// uniqs(f, end) over the entries of sample s, b[s][e] that of uniqs(front, e).
// Only types 1..extent of the matrix add; its rows and columns are copied out
// contiguous so that an entry adds in one sweep.
struct PeakSums {
  // One more than the largest type, so that types serve directly as indices.
  static constexpr int kDim = fast::kMaxType + 1;
  int a[kSamples + 1][kDim];
  int b[kSamples + 1][kDim];
  int peaks[kSamples + 1];
  int row[kDim][kDim];  // row[f][x] = uniqs(f, x)
  int col[kDim][kDim];  // col[e][x] = uniqs(x, e)
  int top = 0;
  void clear(const occmat& uniqs) {
    std::fill(&a[0][0], &a[0][0] + sizeof(a) / sizeof(int), 0);
    std::fill(&b[0][0], &b[0][0] + sizeof(b) / sizeof(int), 0);
    std::fill(peaks, peaks + kSamples + 1, 0);
    // Types above `top` add nothing, since their sums stay at the zeros set above.
    top = std::min(uniqs.extent(), fast::kMaxType);
    for (int f = 1; f <= top; ++f)
      for (int x = 1; x <= top; ++x) {
        row[f][x] = uniqs(f, x);
        col[f][x] = uniqs(x, f);
      }
  }
  // Prepares the sums for later pairs: a[s][x] is what a new front x would meet among the ends
  // present, b[s][x] what a new end x would meet among the fronts. `peaks` is not changed; the
  // caller sets it.
  void add(int s, int f, int e) {
    if (e >= 1 && e <= top)
      for (int x = 1; x <= top; ++x) a[s][x] += col[e][x];
    if (f >= 1 && f <= top)
      for (int x = 1; x <= top; ++x) b[s][x] += row[f][x];
  }
  // Peaks of samples 1..ns with the pair (f, e) added; bit s-1 of the result
  // is set where they pass the limit.
  uint32_t over(int f, int e, int ufe, int ns, int limit, int* newpeaks) const {
    uint32_t bad = 0;
    for (int s = 1; s <= ns; ++s) {
      // With (1, 2) in the sample, adding (3, 4) brings uniqs(3, 2) from a, uniqs(1, 4) from b and
      // uniqs(3, 4) as ufe. The sums must not yet hold the new pair.
      newpeaks[s] = peaks[s] + a[s][f] + b[s][e] + ufe;
      bad |= (uint32_t)(newpeaks[s] > limit) << (s - 1);
    }
    return bad;
  }
};

// Every pair number of the list (used or not) names types the masks handle.
bool typesinrange(const selection& pairs) {
  // As unsigned, a negative type becomes a huge number, so one comparison catches both ends. The
  // whole list is tested because an order entry may be any number up to kSelMax.
  unsigned out = 0;
  for (int i = 1; i <= kSelMax; ++i)
    out |= ((unsigned)pairs.front[i] > (unsigned)fast::kMaxType) |
           ((unsigned)pairs.end[i] > (unsigned)fast::kMaxType);
  return out == 0;
}

}  // namespace

void generate_anotherlabeling(const selection& pairs, const occmat& uniqs, const order_t& order,
                              schedule& sch, int mask, const dupesmat& allowed, int peaklimit,
                              bool uniquetest, bool fresh, BuildBudget* budget) {
  // Only the plain builder saves to and resumes from the tree, and types beyond kMaxType would not
  // fit the tables used below.
  if (straightforward || treeopt || !typesinrange(pairs)) {
    generate_anotherlabeling_plain(pairs, uniqs, order, sch, mask, allowed, peaklimit, uniquetest,
                                   budget);
    return;
  }
  // With `fresh` the caller must pass a schedule that is already initialised, since nothing clears
  // it here.
  if (!fresh) initschedule(sch);
  static fast::CodeState st;
  static PeakSums ps;
  st.init(uniqs);
  ps.clear(uniqs);
  uint64_t placed[fast::kMaxType + 1] = {};  // bit e of placed[f]: pair (f, e) placed
  bool reported = false;
  int n = pairs.count;
  // A budget counts every code tried: the direct search for the first clean
  // code would skip the counting, so a build with a budget tries code by code.
  const bool bycode = uniquetest && mask >= 1 && (uint32_t)mask <= fast::kLow20 && !budget;
  // Samples a code up to the mask may name, and those already full.
  const uint32_t span = bycode ? ~0u >> std::countl_zero((uint32_t)mask) : 0u;
  // `span` fills all bits up to the highest of the mask: mask 5 gives span 7 and three samples to
  // look at.
  const int nspan = std::popcount(span);
  uint32_t fullsamples = 0;
  for (int pos = 1; pos <= n; ++pos) {
    // Leaves the loop instead of the function, so that the codes are still written and the state
    // cleared at the end.
    if (!spend(budget)) break;
    int p = entry(order, pos);
    if (!validpair(p)) {
      invalidentry(order, pos, p);
      break;
    }
    int f = pairs.front[p], e = pairs.end[p];
    if (placed[f] >> e & 1u) continue;
    int ufe = uniqs.at(f, e);
    if (bycode && st.nclash == 0) {
      // Samples the peak limit closes to this pair; a full sample leaves the
      // pair to the code-by-code search, which reports it.
      int newpeaks[kSamples + 1];
      uint32_t bad = peaklimit != 999 ? ps.over(f, e, ufe, nspan, peaklimit, newpeaks) : 0u;
      if (!(fullsamples & span)) {
        uint32_t c = st.placeclean(f, e, (uint32_t)mask, bad);
        if (c) {
          // Each round clears the lowest set bit, so code 6 visits samples 2 and 3.
          for (uint32_t m = c; m; m &= m - 1) {
            int s = std::countr_zero(m) + 1;
            appendentry(sch, s, f, e, (int)c);
            if (sch.sample[s].count >= kSelMax) fullsamples |= 1u << (s - 1);
            if (peaklimit != 999) {
              ps.add(s, f, e);
              // Takes over the total worked out before the pair went into the sums.
              ps.peaks[s] = newpeaks[s];
            }
          }
          placed[f] |= 1ull << e;
          sch.placed += 1;
        }
        // Also reached when no clean code was found: the pair is left out without trying the codes
        // one by one.
        continue;
      }
    }
    for (long long cl = 1; cl <= mask; ++cl) {
      // Leaves only the code loop; the spent budget then fails again at the next position and ends
      // the build.
      if (!spend(budget)) break;
      int c = (int)cl;
      uint32_t b = (uint32_t)c & fast::kLow20;
      bool rejected = false;
      int newpeaks[kSamples + 1];
      for (uint32_t m = b; m && !rejected; m &= m - 1) {
        int s = std::countr_zero(m) + 1;
        if (sch.sample[s].count >= kSelMax) {
          if (!reported) {
            schedule cand;
            copyschedule(sch, cand);
            // Rebuilds the candidate as it stood when the full sample was met, with the pair
            // already in the lower samples of the code.
            for (uint32_t q = b; q; q &= q - 1) {
              int s2 = std::countr_zero(q) + 1;
              if (s2 == s) break;
              appendentry(cand, s2, f, e, c);
            }
            maxexceeded(cand, sch.sample[s].count, uniqs);
          }
          reported = true;
          rejected = true;
          break;
        }
        newpeaks[s] = ps.peaks[s] + ps.a[s][f] + ps.b[s][e] + ufe;
        if (peaklimit != 999 && newpeaks[s] > peaklimit) rejected = true;
      }
      if (rejected) continue;
      // The masks the two types would have with this code; `st` itself is not changed yet.
      uint32_t nfm = st.fm[f] | b, nem = st.em[e] | b;
      bool ok;
      int keepmax = sch.maxcode;
      if (uniquetest) {
        // Without clashes so far the question is answered without touching the state. Otherwise
        // the masks are set, the clashes counted and the change undone.
        if (st.nclash == 0) {
          ok = !st.clashes_if(f, nfm, e, nem);
        } else {
          st.setmasks(f, nfm, e, nem, true);
          ok = st.nclash == 0;
          st.undo();
        }
      } else {
        st.setmasks(f, nfm, e, nem, true);
        // checkschedule reads `sch`, so the changed cells are copied there first. On a rejection
        // the logged old values go back before `st` is undone.
        for (int i = 0; i < st.nlog(); ++i) {
          int a, bb, old;
          st.logcell(i, a, bb, old);
          sch.code(a, bb) = st.code(a, bb);
        }
        if (b && c > sch.maxcode) sch.maxcode = c;
        int clashes = 0;
        checkschedule(sch, clashes, allowed, uniqs);
        ok = clashes == 0;
        if (!ok) {
          for (int i = 0; i < st.nlog(); ++i) {
            int a, bb, old;
            st.logcell(i, a, bb, old);
            sch.code(a, bb) = old;
          }
          sch.maxcode = keepmax;
          st.undo();
        } else {
          keepmax = sch.maxcode;
          st.commit();
        }
      }
      if (!ok) continue;
      // The unique test left `st` as it was, so the accepted masks are set here for good, without
      // a log.
      if (uniquetest) st.setmasks(f, nfm, e, nem, false);
      for (uint32_t m = b; m; m &= m - 1) {
        int s = std::countr_zero(m) + 1;
        appendentry(sch, s, f, e, c);
        if (sch.sample[s].count >= kSelMax) fullsamples |= 1u << (s - 1);
        if (peaklimit != 999) ps.add(s, f, e);
        ps.peaks[s] = newpeaks[s];
      }
      if (!uniquetest) sch.maxcode = keepmax;
      // A code with none of its low 20 bits set puts the pair into no sample, so it is not marked
      // as placed.
      if (b) placed[f] |= 1ull << e;
      sch.placed += 1;
      break;
    }
  }
  st.writecodes(sch);
  st.clear();
}

// --- store of tried labellings -------------------------------------------------

treenode& nodespace_t::at(int i) {
  // Numbers start at 1. Growing may move all nodes, so a reference from an earlier call must not
  // be used after one that can enlarge the space.
  if ((int)node.size() < i) node.resize(std::max<std::size_t>((std::size_t)i, node.size() * 2));
  return node[i - 1];
}

void datapool_prepare() {
  datapoolsize = 0;
  // With the tree in use the vector keeps its memory, and its slots are filled again from the
  // first.
  if (!treeopt) datapool_release();
}

void datapool_release() {
  datapool.clear();
  datapool.shrink_to_fit();
  datapoolsize = 0;
}

void save_labeling_in_tree(const order_t& path, const schedule& sch, int m) {
  if (datapoolsize == kPoolSize) {
    plain::line("resetting nodespace");
    // Pool and tree are emptied together, as the values in the old nodes would point to slots
    // about to be overwritten.
    datapoolsize = 0;
    lab_utils::initnodespace(nodespace);
  }
  installroot();
  if (sch.maxcode == 0) plain::line("writing empty schedule");
  ++datapoolsize;
  if ((int)datapool.size() < datapoolsize) datapool.resize(datapoolsize);
  copyschedule(sch, datapool[datapoolsize - 1]);
  int depth = 1;
  lab_utils::store_this_in_tree(nodespace.at(1), path, m, depth, datapoolsize, nodespace);
}

// `m` goes in as the number of entries to follow and comes back as the depth reached, or 0 when no
// stored schedule was found.
void retrieve_labeling_in_tree(const order_t& path, schedule& sch, int& m) {
  installroot();
  int depth = 1, found = 0;
  lab_utils::ret_this_in_tree(nodespace.at(1), path, m, depth, found, nodespace);
  if (found > 0 && found <= datapoolsize) {
    copyschedule(datapool[found - 1], sch);
    m = depth;
  } else {
    m = 0;
  }
}

namespace {
void printnodes(const char* endlabel, const char* poslabel, const char* vallabel) {
  for (int k = 1; k <= 20; ++k) {
    // Enlarges the space if needed, so 20 nodes can be printed however few are in use.
    treenode& nd = nodespace.at(k);
    plain::Line l;
    l.s("k").i(nd.value).i(nd.key);
    for (int c = 1; c <= kNodeChildren; ++c) l.i(nd.children[c]);
    if (endlabel) l.s(endlabel);
    l.i(nd.nchild);
    if (poslabel) l.s(poslabel);
    l.i(nd.self);
    if (vallabel) l.s(vallabel).i(nd.value);
    l.put();
  }
}
}  // namespace

// Works on the global nodespace and leaves its own nodes there, so any stored tree is lost.
void testtreestorage() {
  lab_utils::initnodespace(nodespace);
  treenode& root = nodespace.at(1);
  lab_utils::inititem(root, 999);
  root.self = 1;
  nodespace.count = 1;
  printnodes(nullptr, nullptr, nullptr);
  order_t path;
  path.assign(10, 0);
  for (int k = 1; k <= 4; ++k) {
    for (int i = 1; i <= 10; ++i) path[i] = i <= k ? i : 0;
    plain::Line l;
    l.s("new Path:");
    for (int i = 1; i <= 10; ++i) l.i(path[i]);
    l.put();
    for (int i = 1; i <= k; ++i) plain::Line().i(path[i]).put();
    // The first level directly, the rest below it.
    treenode* first = nullptr;
    treenode& r = nodespace.at(1);
    for (int c = 1; c <= std::min(r.nchild, kNodeChildren); ++c)
      if (nodespace.at(r.children[c]).key == path[1]) first = &nodespace.at(r.children[c]);
    if (!first) {
      int idx = nodespace.count + 1;
      treenode& nd = nodespace.at(idx);
      lab_utils::inititem(nd, 10 + k);
      nd.key = path[1];
      nd.self = idx;
      nodespace.count = idx;
      treenode& r2 = nodespace.at(1);
      if (r2.nchild < kNodeChildren) r2.children[++r2.nchild] = idx;
      first = &nodespace.at(idx);
    }
    int depth = 2;
    // Starts at depth 2 because `first` already stands for path[1]. Nodes keep the value they were
    // created with: keys 1, 2, 3 and 4 hold 11, 12, 13 and 14.
    lab_utils::store_this_in_tree(*first, path, k, depth, 10 + k, nodespace);
    printnodes("l End:", "pos", nullptr);
  }
  path.assign(3, 0);
  path[1] = 1;
  path[2] = 2;
  path[3] = 0;
  int depth = 1;
  lab_utils::store_this_in_tree(nodespace.at(1), path, 3, depth, 2000, nodespace);
  printnodes("l End:", "pos", "val");
  plain::line("starting search now ");
  order_t look;
  look.assign(3, 0);
  look[1] = 1;
  look[2] = 2;
  int d = 1, found = 0;
  // Follows 1, 2 and the stored key 0, so it prints depth 3 and value 2000; the search for the
  // single entry 1 below finds 11.
  lab_utils::ret_this_in_tree(nodespace.at(1), look, 3, d, found, nodespace);
  plain::Line().i(d).i(found == 0 ? 999 : found).put();
  order_t one;
  one.assign(1, 1);
  d = 1;
  found = 0;
  lab_utils::ret_this_in_tree(nodespace.at(1), one, 1, d, found, nodespace);
  plain::Line().i(1).i(found).put();
}

}  // namespace uniquepairs

namespace lab_utils {

void initnodespace(uniquepairs::nodespace_t& space) {
  space.node.clear();
  space.node.shrink_to_fit();
  space.count = 0;
}

// Leaves `key` and `self` alone; the caller must set both.
void inititem(uniquepairs::treenode& node, int value) {
  node.value = value;
  node.children.fill(0);
  node.nchild = 0;
}

void store_this_in_tree(const uniquepairs::treenode& node, const uniquepairs::order_t& path,
                        int m, int& depth, int value, uniquepairs::nodespace_t& space) {
  using uniquepairs::kNodeChildren;
  // Only the node's number is kept, because the reference passed in may dangle once the space
  // grows.
  int cur = node.self;
  while (true) {
    if (depth == m + 1 || depth > path.size()) {
      depth = 0;
      return;
    }
    int key = path[depth];
    uniquepairs::treenode& nd = space.at(cur);
    int match = 0;
    for (int c = 1; c <= std::min(nd.nchild, kNodeChildren); ++c)
      if (space.at(nd.children[c]).key == key) match = nd.children[c];
    if (!match) {
      // A full space or a full child list stores nothing further.
      if (space.count >= uniquepairs::kNodeSpace || nd.nchild >= kNodeChildren) {
        depth = 0;
        return;
      }
      int idx = space.count + 1;
      uniquepairs::treenode& created = space.at(idx);
      // Fetched after the new node, whose creation may have moved the vector; `nd` from above must
      // no longer be used here.
      uniquepairs::treenode& parent = space.at(cur);
      inititem(created, value);
      created.key = key;
      created.self = idx;
      space.count = idx;
      // Only missing nodes are added with the new value; those already on the path keep theirs.
      parent.children[++parent.nchild] = idx;
      match = idx;
    }
    ++depth;
    cur = match;
  }
}

void ret_this_in_tree(const uniquepairs::treenode& node, const uniquepairs::order_t& path, int m,
                      int& depth, int& found, uniquepairs::nodespace_t& space) {
  using uniquepairs::kNodeChildren;
  if (depth < 1 || depth > path.size()) {
    found = node.value;
    return;
  }
  int key = path[depth];
  int match = 0;
  for (int c = 1; c <= std::min(node.nchild, kNodeChildren); ++c)
    if (space.at(node.children[c]).key == key) match = node.children[c];
  if (!match) {
    // The path leaves the tree here, so the deepest node that matched gives the answer and `depth`
    // is the first position not covered.
    found = node.value;
    return;
  }
  if (m <= depth) {
    found = space.at(match).value;
    return;
  }
  ++depth;
  int parentvalue = node.value;
  ret_this_in_tree(space.at(match), path, m, depth, found, space);
  // A node without a schedule passes the question up, so the nearest ancestor with a value other
  // than 0 answers.
  if (found == 0) found = parentvalue;
}

}  // namespace lab_utils
