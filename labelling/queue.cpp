// Integer queue (ring buffer) and the exchange-sorted integer array.
#include "labelling/queue.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"

namespace queueclass {

// Keeps integers in a ring of slots, and in a caller's array whose larger values are exchanged
// towards slot 1. In the ring, front and rear step forward before each access, so initqueue must
// set the slots first. The array routines share the global heapsize, which counts the slots in use
// of whichever array is passed; initheap resets it before another array is started.
void initqueue(queue& q, int capacity) {
  q.items.assign(capacity < 0 ? 0 : capacity + 1, 0);
  q.front = q.rear = q.length = 0;
}

// With capacity 3 there are 4 slots, and successive items go to slots 1, 2, 3 and 0. Without slots
// the item is dropped, which also avoids a modulo by zero.
void queueaddnode(int item, queue& q) {
  if (q.slots() == 0) return;
  q.length += 1;
  q.rear = (q.rear + 1) % q.slots();
  q.items[q.rear] = item;
}

// Returns -1 when the queue is empty or its length exceeds the slots, so a stored -1 looks the
// same to the caller.
int getfront(queue& q) {
  if (q.length < 1 || q.length > q.slots()) return -1;
  q.front = (q.front + 1) % q.slots();
  int v = q.items[q.front];
  q.items[q.front] = 0;
  q.length -= 1;
  return v;
}

int getlengthofqueue(const queue& q) { return q.length; }

void destroyqueue(queue& q) {
  q.items.clear();
  q.items.shrink_to_fit();
}

void printstats(const queue& q) {
  // Keeps the modulo below defined when the queue has no slots.
  int n = q.slots() ? q.slots() : 1;
  putlin(2, "Length:" + intp(q.length));
  putlin(2, "Anfang:" + intp(q.front));
  putlin(2, "Ende:" + intp(q.rear));
  putlin(2, "mod anfang " + intp((q.front + 1) % n));
  putlin(2, "mod ende " + intp((q.rear + 1) % n));
  for (int i = 0; i < q.slots(); ++i) putlin(2, "Element:" + intp(i) + " " + intp(q.items[i]));
}

void testschlange() {
  queue q;
  initqueue(q);
  putlin(2, "Fuellen der  Queue:");
  for (int i = 12; i <= 18; ++i) {
    putlin(2, "Adding to Queue:" + intp(i));
    queueaddnode(i, q);
    printstats(q);
  }
  int v = 0;
  for (int k = 0; k < 3; ++k) {
    v = getfront(q);
    putlin(2, "Momentanes Element:" + intp(v));
  }
  putlin(2, "Momentanes Element:" + intp(v));
  for (int i = 19; i <= 35; ++i) {
    putlin(2, "Adding to Queue:" + intp(i));
    queueaddnode(i, q);
    printstats(q);
    // Three are taken for each one added, so the four items left over run out and some of these
    // calls print -1.
    for (int k = 0; k < 3; ++k) putlin(2, "Momentanes Element:" + intp(getfront(q)));
  }
  printstats(q);
  // Copied first because getfront lowers q.length while the loop runs.
  int n = q.length;
  putlin(2, "Leeren der  Queue:" + intp(n));
  for (int k = 0; k < n; ++k) putlin(2, "Momentanes Element:" + intp(getfront(q)));
  destroyqueue(q);
}

}  // namespace queueclass

namespace mheap {

int heapsize = 0;

namespace {
// Slots outside 1..n read as 0, which lets the traces print ten columns for a shorter array.
int at(const int* h, int n, int i) { return (i >= 1 && i <= n) ? h[i - 1] : 0; }
void print10(const int* h, int n) {
  plain::Line l;
  for (int i = 1; i <= 10; ++i) l.i(at(h, n, i));
  l.put();
}
// One exchange sweep over the parents from slot i down to 1.
void sweep(int* h, int n, int i) {
  for (; i >= 1; --i) {
    int c = 2 * i;
    if (c <= heapsize && c <= n && h[i - 1] < h[c - 1] && c + 1 <= n && h[c - 1] < h[c]) {
      plain::Line().s("switching").i(h[c - 1]).s("with").i(h[i - 1]).put();
      swap(h[i - 1], h[c - 1]);
    }
    if (c < heapsize && c + 1 <= n && h[i - 1] < h[c]) {
      plain::Line().s("switching").i(h[c]).s("with").i(h[i - 1]).put();
      swap(h[i - 1], h[c]);
    }
  }
}
}  // namespace

void initheap() { heapsize = 0; }

void swap(int& a, int& b) {
  int t = a;
  a = b;
  b = t;
}

// The new value takes slot 1 and the old first entry moves to the new last slot, then sweeps from
// successive parents reorder the array. A value that finds the array full is dropped.
void heapaddnode(int* h, int n, int value) {
  if (heapsize + 1 > n) return;
  heapsize += 1;
  h[heapsize - 1] = h[0];
  h[0] = value;
  print10(h, n);
  for (int m = heapsize; m >= 1; --m) sweep(h, n, m / 2);
}

// Compares the slot and both its children, then follows one child only: 2i for a smaller value,
// otherwise 2i + 1. Since i at least doubles, the search ends with -1 once it passes heapsize.
// Each step prints a trace line.
int findpos(const int* h, int n, int value) {
  int i = 1, v = at(h, n, 1);
  while (true) {
    plain::Line l;
    l.i(v).s(":");
    for (int k = 1; k <= 10; ++k) l.i(at(h, n, k));
    l.put();
    if (i > heapsize || i == 0) return -1;
    if (v == value) return i;
    if (at(h, n, 2 * i) == value) return 2 * i;
    if (at(h, n, 2 * i + 1) == value) return 2 * i + 1;
    i = value < v ? 2 * i : 2 * i + 1;
    v = at(h, n, i);
  }
}

void restoreheap(int* h, int n, int position) { sweep(h, n, position / 2); }

void deletenode(int* h, int n, int value) {
  int p = findpos(h, n, value);
  if (p < 1) return;
  h[p - 1] = h[heapsize - 1];
  restoreheap(h, n, p);
  heapsize -= 1;
}

void printheap(const int* h, int n) {
  for (int i = 1; i <= n; ++i) plain::Line().i(h[i - 1]).put();
}

void testheap(int* h, int n) {
  plain::line("Entering testheap");
  for (int v : {1, 4, 3, 5, 2, 6}) {
    heapaddnode(h, n, v);
    print10(h, n);
  }
  restoreheap(h, n, 1);
  print10(h, n);
  for (int v = 1; v <= 7; ++v) plain::Line().i(findpos(h, n, v)).put();
}

}  // namespace mheap
