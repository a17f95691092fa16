// Peak simulation from transfer patterns: the peak list a spectrum type
// would show for the selected atoms, made by breadth-first walks along the
// bonds that the pattern's list automaton accepts.
#pragma once
#include <string>
#include <vector>

#include "labelling/transferlib.h"
#include "mervol/words.h"

namespace arrayqueueclass {
// FIFO ring of integer records; it grows when full, so no record is lost.
struct arrayqueue {
  std::vector<std::vector<int>> slot;  // slots 0..size-1
  int head = 1, tail = 0, length = 0;
  int reclen = 0;
};
// An empty ring of 51 slots for records of `reclen` integers.
void initarrayqueue(arrayqueue& q, int reclen = 0);
void arrayqueueaddnode(const std::vector<int>& record, arrayqueue& q);
// The record at the head; `out` is left unchanged when the ring is empty.
void getarrayfront(std::vector<int>& out, arrayqueue& q);
int getlengthofarrayqueue(const arrayqueue& q);
void printarraystats(const arrayqueue& q);
}  // namespace arrayqueueclass

namespace peakverw {
// Empties the peaks and sets up list 1 with n dimensions.
void inipeak(int n);
// Adds the peak of two atoms in both orderings to the current list.
void addpeak(int atom1, int atom2, double shift1, double shift2);
void peakverw2();
}  // namespace peakverw

void printarray(const std::vector<int>& a);

// One walk from `start`: adds the peaks of the pattern to list `list`.
void bfs_moleculegraph(int start, const listautomatclass::automat& pattern, int list);

void simulatepeaks(Words& par, int& count, int len);
