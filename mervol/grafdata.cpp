// The one plotting state of the process and its reset at set-up.
#include "mervol/grafdata.h"

GrafData grafdata;

void ginit() {
  grafdata.closed = true;
  grafdata.ydat.release();
  grafdata.ndat = 0;
  grafdata.ncrv = 0;
}
