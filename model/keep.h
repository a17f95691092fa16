// A copy of the session's data, taken before a command replaces the molecule
// and put back when that command is refused part-way.
#pragma once
#include <functional>
#include <memory>
#include <vector>

using Restorer = std::function<void()>;

// The subsystems above the model register a copy of their own data: the
// function takes the copy and returns what puts it back.
void regkeep(std::function<Restorer()> take);

// The parts of telvadata whose size follows what the session holds: the
// residue library, the molecule (sequence, atoms, torsion tree), the
// structures, the restraint sets, the target function's lists, the peaks
// and the peak and shift lists.
enum class Part {
  library, molecule, structures, distances, angles, couplings, pairs, symmetry, swapping, steric, peaks, lists
};

class SessionKeep {
 public:
  // A copy of the whole session.
  SessionKeep();
  // A copy of the session without the parts of telvadata outside `changed`,
  // which the command leaves as they are: its cost follows what the
  // command can change, not what the session holds.
  explicit SessionKeep(const std::vector<Part>& changed);
  // The same for a command that adds distance restraints behind those held
  // and changes none of them before it has read its whole input (a refused
  // read of a distance-restraint file): the set is put back by cutting it
  // to its old length, not from a copy. Where the set's arrays are longer
  // than the set, it is copied as a changed part.
  static SessionKeep appending_distances(std::vector<Part> changed);
  void restore();

 private:
  void take();
  std::vector<Restorer> back_;
};

// A Restorer that puts back a copy of the object as it is now.
template <class T>
Restorer keepcopy(T& data) {
  return [&data, copy = data]() mutable { data = std::move(copy); };
}
