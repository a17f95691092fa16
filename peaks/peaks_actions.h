// Actions of the peaks command that live in files of their own; each works on
// the peak mask of the command.
#pragma once
#include "model/array.h"

void pkdeviations(const DArr<bool>& mask);
void pkfit(const DArr<bool>& mask);
void pkfilter(const DArr<bool>& mask);
void pkalign(const DArr<bool>& mask);
void pkprotonize(const DArr<bool>& mask);
void pkdistance(const DArr<bool>& mask);
