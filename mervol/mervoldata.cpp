// The one instance of the interpreter state.
#include "mervol/mervoldata.h"

MervolData mervoldata;
