// Peak-id lists of the assignment search: a growable array of expected-peak
// numbers used as list, queue and shuffle bag (peaklist_class), and a singly
// linked chain of ids (linearlist_class).
#pragma once
#include <memory>

// Entries 1..nextpos-1 of ids are the list. A default list has no storage
// and capacity 5; its first addition makes the storage.
struct peaklist {
  std::unique_ptr<int[]> ids;  // ids[k - 1] is entry k
  int nextpos = 0;
  int cursor = 0;   // last position handed out by dequeue / get_next
  int tourpos = 0;  // read position of tour / see
  int size = 5;     // capacity
  int step = 0;     // growth step: size / 3 when the storage was made
  int len = 0;      // length of the storage held in ids

  peaklist() = default;
  peaklist(const peaklist& o) { *this = o; }
  peaklist(peaklist&&) noexcept = default;
  peaklist& operator=(const peaklist& o);
  peaklist& operator=(peaklist&&) noexcept = default;
};

// Entries of a list seen in place, 1-based; empty when the list is.
struct peakview {
  int* p = nullptr;
  int n = 0;
  int& operator()(int k) const { return p[k - 1]; }
  int size() const { return n; }
  bool empty() const { return n == 0; }
};

namespace peaklist_class {

void init_peaklist(peaklist& l, int n);
void add_peak(peaklist& l, int id);
// Appends after a duplicate test; a duplicate ends the program.
void add_peakend(peaklist& l, int id, int& pos);
// Puts id at position k and moves the former entry to the end.
void add_peakpos(peaklist& l, int id, int k, int& displaced, int& newpos);
// Deletes entry k by moving the last entry into it; moved is the id that
// now stands at k (0 when k was the last).
void del_peak(peaklist& l, int k);
void del_peak(peaklist& l, int k, int& moved);
void del_allpeaks(peaklist& l);
void dequeue(peaklist& l, int& id);
void get_list(peaklist& l, peakview& view);
void get_size(const peaklist& l, int& n);
void get_nr(const peaklist& l, int& n);
void start_iteration(peaklist& l);
void get_next(peaklist& l, int& id);
void tour(peaklist& l);
void see(peaklist& l, int& id);
void rand_peaksall(peaklist& l);
void rand_peaksend(peaklist& l, int k);
void print_list(const peaklist& l);
void del_peaklist(peaklist& l);
// The capacity of the storage, 0 without storage.
int storage(const peaklist& l);

}  // namespace peaklist_class

// One node of a chain of ids; the chain owns the nodes after it.
struct linearlist {
  int id = 0;
  std::unique_ptr<linearlist> link;

  linearlist() = default;
  linearlist(const linearlist&) = delete;
  linearlist& operator=(const linearlist&) = delete;
  ~linearlist();  // releases the chain without deep recursion
};

namespace linearlist_class {

void init_linearlist(linearlist& node, int id);
void add_id(linearlist& node, int id);
// Moves the cursor to the following node; id = its id, or 0 (and cursor
// none) at the end of the chain.
void get_next(const linearlist*& cursor);
void get_next(const linearlist*& cursor, int& id);
void get_id(const linearlist& node, int& id);
void print_list(const linearlist& node);

}  // namespace linearlist_class
