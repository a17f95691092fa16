// Actions of the shift-list command that live in files of their own; each
// works on list 1 and the atom selection mask of the command.
#pragma once
#include "model/array.h"

void randomcoil(const DArr<bool>& mask);
void unusual(const DArr<bool>& mask);
void adapt(const DArr<bool>& mask);
void check(const DArr<bool>& mask);
void converge(const DArr<bool>& mask, double hydrogen, double hetero);
