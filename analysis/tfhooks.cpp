// The registered services of the torsion-angle structure calculation.
#include "analysis/tfhooks.h"

TfHooks& tfhooks() {
  static TfHooks h;
  return h;
}
