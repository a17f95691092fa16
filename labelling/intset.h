// Small integer sets of fixed capacity: plain append-only lists with a linear
// membership scan, used by the schedule engine and the labelling commands.
#pragma once
#include <vector>

namespace mset {

constexpr int kDefaultCapacity = 400;

struct intset {
  int count = 0;
  int capacity = 0;
  bool allocated = false;
  int dropped = 0;  // items refused since initset because the set was full
  std::vector<int> items;  // slot k (1-based) is items[k-1]
  int item(int k) const { return items[k - 1]; }
};

// Empties the set; allocates `capacity` slots (default 400) when unallocated.
void initset(intset& s, int capacity = -1000000);
// Appends the item. A full set stores nothing and counts the item in
// `dropped`; its overflow notice is printed for the first such item only.
void setaddnode(intset& s, int item);
int setfindpos(const intset& s, int item);
void destroyset(intset& s);
void setdeletenode();
void printset(const intset& s);
void testset(intset& s);

}  // namespace mset
