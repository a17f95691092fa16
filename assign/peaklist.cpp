// Peak-id lists: growth, list and queue operations, walks, shuffles, and the
// linked chains of ids.
#include "assign/peaklist.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "assign/freeline.h"
#include "mervol/sysos.h"
#include "mervol/sysrand.h"

peaklist& peaklist::operator=(const peaklist& o) {
  if (this == &o) return *this;
  ids.reset(o.ids ? new int[std::max(o.len, 1)] : nullptr);
  if (o.ids) std::copy(o.ids.get(), o.ids.get() + o.len, ids.get());
  nextpos = o.nextpos, cursor = o.cursor, tourpos = o.tourpos;
  size = o.size, step = o.step, len = o.len;
  return *this;
}

namespace peaklist_class {

namespace {

// Storage of n entries (at least one element is obtained, so that "no
// storage" stays distinct from storage of length 0).
int* obtain(int n, const char* what) {
  int* p = new (std::nothrow) int[std::max(n, 1)];
  if (!p) {
    freeline::Line().s(what).i(1).put();
    stopit(1);
  }
  return p;
}

void make_storage(peaklist& l, int n) {
  l.len = std::max(n, 0);
  l.ids.reset(obtain(l.len, "allocation error in init"));
  l.nextpos = 1, l.cursor = 0, l.tourpos = 0;
}

// Makes room for one more entry. A step of 0 (a list made for fewer than 3
// entries) still grows by one entry, so nothing is written past the storage.
void adjust_ar(peaklist& l) {
  if (!l.ids) {
    make_storage(l, l.size);
    l.step = l.size / 3;
  }
  if (l.nextpos > l.size || l.nextpos > l.len) {
    int newsize = std::max(l.size + std::max(l.step, 1), l.nextpos);
    int* p = obtain(newsize, "allocation error");
    std::copy(l.ids.get(), l.ids.get() + std::min(l.len, l.nextpos - 1), p);
    l.ids.reset(p);
    l.len = newsize;
    l.size = newsize;
  }
}

void swap_ids(peaklist& l, int i, int j) { std::swap(l.ids[i - 1], l.ids[j - 1]); }

// 0..m-1 from a single-precision uniform; the product is formed in double
// precision, where u < 1 keeps it below m (in single precision it can round
// up to m).
int draw(int m) { return static_cast<int>(static_cast<double>(urand24()) * m); }

}  // namespace

int storage(const peaklist& l) { return l.ids ? l.len : 0; }

void init_peaklist(peaklist& l, int n) {
  make_storage(l, n);
  l.size = n;
  l.step = n / 3;
}

void add_peak(peaklist& l, int id) {
  adjust_ar(l);
  l.ids[l.nextpos - 1] = id;
  ++l.nextpos;
}

void add_peakend(peaklist& l, int id, int& pos) {
  adjust_ar(l);
  const int* a = l.ids.get();
  if (std::find(a, a + l.nextpos - 1, id) != a + l.nextpos - 1) {
    freeline::Line().s("add_peak").i(id).put();
    freeline::Line line;
    for (int k = 0; k < l.nextpos - 1; ++k) line.i(a[k]);
    line.s("peak added twice").put();
    stopit(1);
  }
  pos = l.nextpos;
  l.ids[pos - 1] = id;
  ++l.nextpos;
}

void add_peakpos(peaklist& l, int id, int k, int& displaced, int& newpos) {
  adjust_ar(l);
  displaced = 0;
  if (k < l.nextpos) {
    displaced = l.ids[k - 1];
    l.ids[l.nextpos - 1] = displaced;
  }
  freeline::Line().s("size ar").i(l.len).put();
  l.ids[k - 1] = id;
  newpos = l.nextpos;
  ++l.nextpos;
}

void del_peak(peaklist& l, int k) {
  int moved;
  del_peak(l, k, moved);
}

void del_peak(peaklist& l, int k, int& moved) {
  int c = l.nextpos - 1;
  moved = 0;
  if (k < c) {
    l.ids[k - 1] = l.ids[c - 1];
    moved = l.ids[k - 1];
  }
  l.nextpos = c;
}

void del_allpeaks(peaklist& l) { l.nextpos = 1, l.cursor = 0, l.tourpos = 0; }

void dequeue(peaklist& l, int& id) {
  id = 0;
  if (!l.ids) return;
  int c = l.cursor + 1;
  if (c >= l.nextpos) {
    l.ids.reset();
    l.len = 0;
    return;
  }
  l.cursor = c;
  id = l.ids[c - 1];
  int h = l.size / 2;
  if (l.nextpos > c + 1 && c >= h && h > 0) {
    std::copy(l.ids.get() + c, l.ids.get() + l.nextpos - 1, l.ids.get() + c - h);
    l.cursor = c - h;
    l.nextpos -= h;
  }
}

// Without storage (never added to, released, or drained by dequeue) there
// are no entries to see.
void get_list(peaklist& l, peakview& view) {
  view = peakview{};
  if (l.ids && l.nextpos > 1) view = peakview{l.ids.get(), l.nextpos - 1};
}

void get_size(const peaklist& l, int& n) {
  n = l.nextpos - 1;
  if (!l.ids) n = std::min(n, 0);
}

void get_nr(const peaklist& l, int& n) { n = l.nextpos - l.cursor - 1; }

void start_iteration(peaklist& l) { l.cursor = 0; }

void get_next(peaklist& l, int& id) {
  int c = l.cursor + 1;
  if (l.ids && c < l.nextpos) {
    l.cursor = c;
    id = l.ids[c - 1];
  } else {
    id = 0;
    l.cursor = 0;
  }
}

void tour(peaklist& l) { l.tourpos = l.cursor; }

void see(peaklist& l, int& id) {
  int c = l.tourpos + 1;
  if (l.ids && c < l.nextpos) {
    l.tourpos = c;
    id = l.ids[c - 1];
  } else {
    id = 0;
    l.tourpos = 0;
  }
}

void rand_peaksall(peaklist& l) {
  if (!l.ids) return;
  int a = l.cursor + 1, b = l.nextpos - 1, m = b - a + 1;
  if (m <= 1) return;
  for (int i = a; i <= b; ++i) swap_ids(l, i, a + draw(m));
}

void rand_peaksend(peaklist& l, int k) {
  if (!l.ids) return;
  int a = l.nextpos - k, b = l.nextpos - 1;
  if (k <= 1 || b < a) return;
  for (int i = a; i <= b; ++i) swap_ids(l, i, a + draw(k));
}

void print_list(const peaklist& l) {
  if (!l.ids || l.nextpos - l.cursor <= 1) return;
  freeline::Line line;
  for (int k = l.cursor + 1; k <= l.nextpos - 1; ++k) line.i(l.ids[k - 1]);
  line.put();
}

void del_peaklist(peaklist& l) {
  l.ids.reset();
  l.len = 0;
}

}  // namespace peaklist_class

linearlist::~linearlist() {
  std::unique_ptr<linearlist> next = std::move(link);
  while (next) next = std::move(next->link);
}

namespace linearlist_class {

void init_linearlist(linearlist& node, int id) {
  node.id = id;
  node.link.reset();
}

void add_id(linearlist& node, int id) {
  linearlist* last = &node;
  while (last->link) last = last->link.get();
  last->link = std::make_unique<linearlist>();
  last->link->id = id;
}

void get_next(const linearlist*& cursor) {
  int id;
  get_next(cursor, id);
}

void get_next(const linearlist*& cursor, int& id) {
  cursor = cursor ? cursor->link.get() : nullptr;
  id = cursor ? cursor->id : 0;
}

void get_id(const linearlist& node, int& id) { id = node.id; }

void print_list(const linearlist& node) {
  for (const linearlist* p = &node; p; p = p->link.get()) freeline::Line().i(p->id).put();
}

}  // namespace linearlist_class
