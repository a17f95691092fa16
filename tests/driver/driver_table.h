// The test driver's own command words, looked up before the product's table.
#pragma once
#include <vector>

#include "main/telva.h"

std::vector<CommandSlot> driver_words();
