// Integer sets: append, find, free, and their printouts.
#include "labelling/intset.h"
#include <cstdio>
#include "labelling/plainline.h"

namespace mset {

// Keeps integers in arrival order, duplicates included, in a list whose capacity is set at
// allocation, and finds them by linear scan. initset comes before the other calls; on a set
// already allocated it only empties and zeroes the slots, keeping the old capacity whatever the
// argument says.
void initset(intset& s, int capacity) {
  s.dropped = 0;
  if (s.allocated) {
    s.count = 0;
    std::fill(s.items.begin(), s.items.end(), 0);
    return;
  }
  int cap = capacity == -1000000 ? kDefaultCapacity : (capacity < 0 ? 0 : capacity);
  s.items.assign(cap, 0);
  s.capacity = cap;
  s.allocated = true;
  s.count = 0;
}

void setaddnode(intset& s, int item) {
  if (s.count >= s.capacity) {
    // A search adds to a full set on every later step: one notice is enough.
    if (++s.dropped == 1) plain::line(" overflow in setaddnode");
    return;
  }
  if (s.count < 0) {
    plain::line(" underflow in setaddnode");
    return;
  }
  if (!s.allocated) {
    plain::line(" Set not associated. Use initset");
    s.items.assign(kDefaultCapacity, 0);
    s.capacity = kDefaultCapacity;
    s.allocated = true;
    s.count = 0;
    return;
  }
  s.items[s.count] = item;
  ++s.count;
}

int setfindpos(const intset& s, int item) {
  // Scans only the filled slots, so zeros in unused ones never match. The result is the 1-based
  // position of the first match, or -1.
  for (int k = 0; k < s.count; ++k)
    if (s.items[k] == item) return k + 1;
  return -1;
}

void destroyset(intset& s) {
  if (!s.allocated) return;
  s.items.clear();
  s.items.shrink_to_fit();
  s.allocated = false;
}

void setdeletenode() { plain::line("procedure mset__setdeletenode not implemented"); }

void printset(const intset& s) {
  plain::Line l;
  // Prints 30 values whatever the count is, with 0 for positions past the storage.
  for (int k = 1; k <= 30; ++k) l.i(k <= (int)s.items.size() ? s.items[k - 1] : 0);
  l.put();
}

void testset(intset& s) {
  plain::line("Entering testset");
  initset(s);
  setaddnode(s, 1);
  printset(s);
  setaddnode(s, 2);
  printset(s);
  setaddnode(s, 3);
  printset(s);
  for (int v = 4; v <= 7; ++v) setaddnode(s, v);
  printset(s);
  // With room for seven items, the two lookups print 7 and -1.
  plain::Line().i(setfindpos(s, 7)).put();
  plain::Line().i(setfindpos(s, 10)).put();
}

}  // namespace mset
