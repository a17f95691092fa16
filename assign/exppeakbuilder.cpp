// Expected peaks of the problem from the data model's expected-peak table.
#include "assign/exppeakbuilder.h"

#include "assign/control.h"
#include "model/spectradata.h"

namespace exppeakbuilder_class {

void build_peaks(allexppeaks&, allatoms&, allcohs&) {
  if (spectradata.nexp == 0) error_class::print_err("No expected peaks");
}

}  // namespace exppeakbuilder_class
