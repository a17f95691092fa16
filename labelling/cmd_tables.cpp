// Commands on the design tables: allowed duplicates (setdupes), prices
// (setprice) and pair classes (setclass, showclasses).
#include <string>

#include "labelling/commands.h"
#include "labelling/labcmds.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "model/quantities.h"

namespace {

constexpr int kNameField = 6;
const char kLetters[] = "ARNDCCQEGHILKMFPSTWYV";

// A name option as looked up: the value cut to its field, trailing blanks off.
std::string nameofoption(const std::string& option) {
  return lab_utils::rtrim(getpar(option).substr(0, kNameField));
}

// Type number of a name option: 0 (every type) when the library lacks it.
int typeofoption(const std::string& option) {
  int t = lab_utils::asnameconverttonumber(nameofoption(option));
  return t < 0 ? 0 : t;
}

// A name given but not found selects every type like the default ":", so a
// misspelt name would rewrite a whole row or column: say so.
void warnunknown(const std::string& option, int type, const std::string& side) {
  std::string name = nameofoption(option);
  if (type == 0 && name != ":")
    wrnmsg("Residue type " + strq(name) + " not found: every " + side + " type is set.");
}

// A type found in the library must also have a place in the table.
bool fitstable(int type, int limit, const std::string& table) {
  if (type <= limit) return true;
  errmsg("Residue type " + strq(telvadata.aanam(type)) + " has no place in the " + table + " table.");
  return false;
}

std::string resname5(int t) {
  std::string n = (t >= 1 && t <= telvadata.naa) ? telvadata.aanam(t) : std::string();
  n.resize(5, ' ');
  return n;
}

}  // namespace

void output_dupes() {
  const LabLabeldata& d = lab_labeldata;
  for (int i = 1; i <= kLabTypes; ++i) {
    std::string line(1, kLetters[i - 1]);
    for (int j = 1; j <= kLabTypes; ++j) {
      int v = d.iallowed_dupes(i, j);
      std::string field = std::to_string(v);
      line += field.size() <= 2 ? std::string(2 - field.size(), ' ') + field : "**";
    }
    plain::raw(line + "\n");
  }
}

void set_allowed_dupes(Words& par, int& count, int /*len*/) {
  params(par, count, "front=*=: end=*=: dupes=" + quantity::optionint(quantity::kDuplicates) + "=1 list ");
  // The parser has reported the fault; the session and its labellings go on.
  if (haverr()) return;
  int dupes = iparam("dupes");
  if (option("list")) {
    output_dupes();
    return;
  }
  int f = typeofoption("front"), e = typeofoption("end");
  if (!fitstable(f, kLabTypes, "allowed-duplicates") || !fitstable(e, kLabTypes, "allowed-duplicates")) return;
  warnunknown("front", f, "front");
  warnunknown("end", e, "end");
  putlin(2, "Setting: " + intp(f) + " " + intp(e) + " " + intp(dupes));
  auto& t = lab_labeldata.iallowed_dupes;
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b)
      if ((f == 0 || a == f) && (e == 0 || b == e)) t(a, b) = dupes;
}

void set_price(Words& par, int& count, int /*len*/) {
  params(par, count, "asname=*=: price=@i=1 BOTH C13 N15");
  if (haverr()) return;
  int t = lab_utils::asnameconverttonumber(nameofoption("asname"));
  if (t < 1) {
    std::string name = nameofoption("asname");
    if (name != ":") wrnmsg("Residue type " + strq(name) + " not found: no price is set.");
    return;
  }
  if (!fitstable(t, kLabTypes, "price")) return;
  bool both = option("BOTH"), n15 = option("N15"), c13 = option("C13");
  int price = iparam("price");
  plain::Line().r(price).put();
  LabLabeldata& d = lab_labeldata;
  if (c13) {
    d.price_catoms[t] = price;
    putlin(2, "Set price C13 to" + realf(price, 0, 3));
  }
  if (n15) {
    d.price_natoms[t] = price;
    putlin(2, "Set price N15 to" + realf(price, 0, 3));
  }
  if (both) {
    d.price_bothatoms[t] = price;
    putlin(2, "Set price BOTH to" + realf(price, 0, 3));
  }
}

void set_pair_class(Words& par, int& count, int /*len*/) {
  params(par, count, "front=*=: end=*=: class=@i=1 ");
  int cls = iparam("class");
  if (haverr()) return;
  int f = typeofoption("front"), e = typeofoption("end");
  if (!fitstable(f, kLabClassDim, "pair-class") || !fitstable(e, kLabClassDim, "pair-class")) return;
  warnunknown("front", f, "front");
  warnunknown("end", e, "end");
  putlin(2, "Setting Class: " + intp(f) + " " + intp(e) + " " + intp(cls));
  auto& t = lab_labeldata.isample_class;
  if (f != 0 && e != 0) {
    t(f, e) = t(e, f) = cls;
  } else if (f != 0 || e != 0) {
    int x = f != 0 ? f : e;
    for (int k = 1; k <= kLabClassDim; ++k) t(x, k) = t(k, x) = cls;
  } else {
    t.fill(cls);
  }
}

void show_pair_classes(Words&, int&, int) {
  const auto& t = lab_labeldata.isample_class;
  for (int i = 1; i <= kLabTypes; ++i)
    for (int j = 1; j <= kLabTypes; ++j)
      if (t(i, j) != 0) putlin(2, strn(resname5(i), -5) + " " + strn(resname5(j), -5) + " " + intp(t(i, j)));
}
