// The pair-coding constraints as one boolean formula, one clause per line.
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"

namespace uniquepairs {

// Prints a boolean formula built from the pair counts in uniqs, then ends the program through
// stopit. First members of a pair are numbered 1..21, second members 22..42, and copy k adds 42 *
// k. Each clause ends in AND, so a closing TRUE completes each group.
void output_sat(const occmat& uniqs) {
  putlin(2, "(");
  for (int i = 1; i <= 21; ++i)
    for (int j = 1; j <= 21; ++j)
      if (uniqs.at(i, j) > 1) putlin(2, intp(i) + " NAND " + intp(21 + j) + " AND ");
  putlin(2, "TRUE ) AND (");
  for (int i = 1; i <= 21; ++i)
    for (int j = 1; j <= 21; ++j)
      if (uniqs.at(i, j) == 1) putlin(2, intp(i) + " AND " + intp(21 + j) + " AND ");
  putlin(2, "TRUE ) AND NOT( ");
  for (int i = 1; i <= 21; ++i)
    for (int j = 1; j <= 21; ++j)
      if (uniqs.at(i, j) == 1)
        for (int k = 1; k <= 10; ++k)
          for (int m = 1; m <= 10; ++m) putlin(2, intp(i + 42 * k) + " XNOR " + intp(i + 42 * m) + " AND ");
  putlin(2, "TRUE ) AND NOT( ");
  for (int i = 1; i <= 21; ++i)
    for (int j = 1; j <= 21; ++j)
      if (uniqs.at(i, j) == 1)
        for (int k = 1; k <= 10; ++k)
          for (int m = 1; m <= 10; ++m)
            putlin(2, intp(21 + j + 42 * k) + " XNOR " + intp(21 + j + 42 * m) + " AND ");
  putlin(2, "TRUE )");
  stopit(0);
}

}  // namespace uniquepairs
