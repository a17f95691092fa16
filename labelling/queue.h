// Integer FIFO queue in a ring of fixed size, and the small exchange-sorted
// integer array `mheap` with its traces and self-tests.
#pragma once
#include <vector>

namespace queueclass {

struct queue {
  std::vector<int> items;  // slots 0..capacity
  int front = 0;           // slot before the front item
  int rear = 0;            // slot of the last item added
  int length = 0;
  int slots() const { return (int)items.size(); }
};

void initqueue(queue& q, int capacity = 100);
void queueaddnode(int item, queue& q);
int getfront(queue& q);
int getlengthofqueue(const queue& q);
void destroyqueue(queue& q);
void printstats(const queue& q);
void testschlange();

}  // namespace queueclass

namespace mheap {

extern int heapsize;
// The heap array is the caller's; h[0] is slot 1, n its length.
void initheap();
void heapaddnode(int* h, int n, int value);
int findpos(const int* h, int n, int value);
void restoreheap(int* h, int n, int position);
void deletenode(int* h, int n, int value);
void printheap(const int* h, int n);
void swap(int& a, int& b);
void testheap(int* h, int n);

}  // namespace mheap
