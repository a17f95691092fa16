// Consistency check of a shift list: a group's shift belongs either to its
// pseudo-atom or to its members, not to both.
#pragma once
#include <string>

// Reports, through `report`, every pseudo-atom with a shift in list `list`
// (every list 1..npkl when list < 1) whose members or enclosed pseudo-atoms
// have shifts in the same list too. Values are not compared.
void chkcsl(int list, void (*report)(const std::string&));
