// The plot-file reader. Its data blocks and command lines are not run yet:
// the open file is only closed.
#include "mervol/plot_file.h"

#include "mervol/grafdata.h"
#include "mervol/plot_eps.h"

void getgrf(Words&, int&, int) {
  if (grafdata.iugrf > 0) grfclose();
}
