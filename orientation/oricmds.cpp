// Shared pieces of the rdc and pcs commands: setting one field of the
// selected records from a text.
#include "orientation/oricmds.h"

#include "files/textio.h"
#include "mervol/messages.h"
#include "orientation/oridata.h"

namespace ori_cmds {

bool setvalues(int kind, int field, const DArr<bool>& mask, int n, const std::string& text) {
  const std::string t = textio::rtrim(text);
  double r = 0.0;
  int i = 0;
  bool ok = field == 4 ? textio::readint(t, i) : textio::readreal(t, r);
  if (!ok) {
    errmsg("Illegal number " + strq(t) + ".");
    return false;
  }
  OriData& o = ori_data;
  for (int k = 1; k <= n && k <= mask.ubound(); ++k) {
    if (!mask(k)) continue;
    if (kind == 1) {
      rdc_record& c = o.rdc_in(k);
      double* f[3] = {&c.value, &c.tolerance, &c.weight};
      if (field == 4)
        c.iori = i;
      else
        *f[field - 1] = r;
    } else {
      pcs_record& c = o.pcs_in(k);
      double* f[3] = {&c.value, &c.tolerance, &c.weight};
      if (field == 4)
        c.imetal = i;
      else
        *f[field - 1] = r;
    }
  }
  return true;
}

}  // namespace ori_cmds
