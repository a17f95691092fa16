// Command results: store, look-up and clearing.
#include "mervol/results.h"

#include "mervol/messages.h"
#include "mervol/textutil.h"

namespace {

using textutil::rtrim;

// Newest entry whose stored name equals the whole given name, 0 if none.
int findres(const std::string& name) {
  const std::string n = rtrim(name);
  for (int k = resultdata::nres; k >= 1; --k)
    if (resultdata::rnam[k] == n) return k;
  return 0;
}

// Keeps the six arrays at one length, so an index that is valid in one is valid in each of them.
// The extra slot is the unused entry 0, which makes index cap itself usable.
void resize_all(size_t cap) {
  using namespace resultdata;
  rnam.resize(cap + 1);
  irtyp.resize(cap + 1);
  ires.resize(cap + 1);
  rres.resize(cap + 1);
  cres.resize(cap + 1);
  sres.resize(cap + 1);
}

}  // namespace

void setres(const std::string& name, int ival, double rval, std::complex<float> cval,
            const std::string& sval, int type) {
  using namespace resultdata;
  // Tested before the type, so a call that clears may pass any type number.
  if (rtrim(name).empty()) {
    inires();
    return;
  }
  if (type < 1 || type > 4) fatmsg("Illegal type of result value.");
  int k = findres(name);
  if (k == 0) {
    k = ++nres;
    // Room for one result at first, then doubling.
    size_t cap = rnam.empty() ? 0 : rnam.size() - 1;
    // The first result gives cap 0 and room for 1, the second room for 2, the third room for 4 and
    // the fifth room for 8.
    if (cap < static_cast<size_t>(nres)) resize_all(std::max<size_t>(nres, 2 * cap));
  }
  // Blanks are insignificant at the end of a name, also where the cut ends it.
  rnam[k] = rtrim(rtrim(name).substr(0, 32));
  // Only the array of the given type is written. The other arrays may still hold a value of an
  // earlier type at k, so a reader must go by irtyp[k].
  switch (type) {
    case 1: ires[k] = ival; break;
    case 2: rres[k] = rval; break;
    case 3: cres[k] = cval; break;
    default: sres[k] = rtrim(sval).substr(0, 400); break;
  }
  irtyp[k] = type;
}

void iresul(const std::string& name, int value) { setres(name, value, 0.0, {}, "", 1); }
void rresul(const std::string& name, double value) { setres(name, 0, value, {}, "", 2); }
void cresul(const std::string& name, std::complex<float> value) {
  setres(name, 0, 0.0, value, "", 3);
}
void sresul(const std::string& name, const std::string& value) { setres(name, 0, 0.0, {}, value, 4); }

int result(const std::string& name, int& ival, double& rval, std::complex<float>& cval,
           std::string& sval) {
  using namespace resultdata;
  int k = findres(name);
  if (k == 0) return 0;
  switch (irtyp[k]) {
    case 1: ival = ires[k]; break;
    case 2: rval = rres[k]; break;
    case 3: cval = cres[k]; break;
    // Only type 4 gets here, since setres stores no type outside 1..4.
    default: sval = sres[k]; break;
  }
  return irtyp[k];
}

void inires() {
  using namespace resultdata;
  nres = 0;
  rnam.clear();
  irtyp.clear();
  ires.clear();
  rres.clear();
  cres.clear();
  sres.clear();
}
