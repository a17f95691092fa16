// Entry points of later subsystems that the molecule model calls. They are
// registered at start-up by the subsystems that own them, so that the model
// does not depend on them; an unregistered hook does nothing.
#pragma once

struct ModelHooks {
  void (*labini)(int na) = nullptr;  // labelling defaults of a new molecule
  void (*labdrop)() = nullptr;       // release of the per-atom labelling marks
  void (*oriclear)() = nullptr;      // empties the RDC and PCS data
  void (*oridrop)() = nullptr;       // releases the RDC and PCS records
  void (*griini)() = nullptr;        // resets the grid-search data
  void (*setsvw)() = nullptr;        // special steric pair list
  void (*expdrop)() = nullptr;       // releases the expected peaks
  int (*oricount)(bool pcs) = nullptr;  // the RDCs (or PCSs) held
};
ModelHooks& modelhooks();

// Registration of the labelling hooks (defaults at completion, release at reset).
void reglab(void (*ini)(int na), void (*drop)());
