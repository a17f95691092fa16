// The current structure kept aside while a run changes it, and put back
// when the run ends with a number that is not finite.
#pragma once
#include <vector>

// True when the torsion angles and coordinates of the current structure
// and the value f are finite numbers, and every coordinate is one that the
// coordinate writers can write.
bool current_finite(double f);

// True when every atom's coordinates are ones the coordinate writers can
// write (an atom without coordinates counts as writable).
bool coordinates_writable();

// Torsion angles, coordinates and target function of the current structure.
class KeptStructure {
 public:
  KeptStructure();
  // Puts the saved structure back when the current one (angles, coordinates
  // or the target function f) holds a non-finite number, with an error that
  // names the run; true when it did.
  bool restore_unless_finite(double f, const char* run) const;

 private:
  std::vector<double> dval_, coo_;
  double tf_ = 0.0;
  int nd_ = 0, na_ = 0;
};
