// Multiple-assignment groups of distance restraints.
#include "model/restrgroups.h"

#include "mervol/messages.h"
#include "model/telvadata.h"

void dcopoi() {
  Telvadata& t = telvadata;
  int head = 0;
  for (int i = 1; i <= t.ndco; ++i) {
    if (t.dco(i) != 0.0) {
      t.indco(i) = 1;
      head = i;
    } else if (head == 0) {
      fatmsg("Illegal ambiguous distance restraint.");
    } else {
      ++t.indco(head);
      t.indco(i) = head - i;
    }
  }
}
