// The global data model instance.
#include "model/telvadata.h"

Telvadata telvadata;

void nulify() {}
