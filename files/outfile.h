// The write-beside-and-rename output lives with the interpreter library, so
// that every folder can reach it.
#pragma once
#include "mervol/outfile.h"
