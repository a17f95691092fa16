// Element-wise evaluation over arrays: chunks of 500 elements, the code string
// scanned once per chunk and reduced per element on vectors of values.
#include "mervol/expr_array.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "mervol/expr_core.h"
#include "mervol/expr_util.h"
#include "mervol/vardata.h"

using namespace exprcore;

namespace {

// Evaluates one expression for many elements, in chunks, so that the text is scanned once per
// chunk and not once per element. meva walks the chunks; for each one mevaw scans the text into a
// template, lets resolve_chunk fill the operands that do not vary, then copies the template per
// element, adds that element's values and reduces it. The typed wrappers choose the result array
// and turn the delivered type into a flag. The masked forms gather the selected entries at the
// front, evaluate them as a dense array and swap them back.
constexpr int kChunk = 500;

struct Context {
  const std::vector<std::string>* names;
  int count;
};

// The search runs from the last name to the first, so of two equal names the later one wins. Only
// the stored names are trimmed; a name passed in with trailing blanks matches nothing.
int elem_lookup(const std::string& name, void* ctx) {
  const Context& c = *static_cast<const Context*>(ctx);
  for (int j = c.count; j >= 1; --j)
    if (exprutil::rtrim((*c.names)[j - 1]) == name) return j;
  return 0;
}

struct Arrays {
  const int* ivals;
  const double* rvals;
  const cplx* cvals;
  const int* types;
  int ld;
};

// Resolves the operands that are the same for every element of the chunk.
bool resolve_chunk(Work& w, const Arrays& a) {
  for (int s = 1; s <= w.nop; ++s) {
    Operand& o = w.ops[s];
    switch (w.ref[s]) {
      case Ref::Elem:
        o.type = a.types[w.refidx[s] - 1];
        if (o.type < 1 || o.type > 3) return false;
        break;
      case Ref::Var:
        varval(vardata::vardef[w.refidx[s]], o.ival, o.rval, o.cval, o.sval, o.type);
        if (o.type < 1 || o.type > 3) return false;
        break;
      case Ref::Bare: {
        // Cleared first so that a type left from scanning cannot pass for an answer. The function
        // is asked once per slot and chunk, so a bare name keeps one value for up to 500 elements.
        o.type = 0;
        int args[1] = {s};
        intrin(w.efnam[w.refidx[s]], args, 0, w.ops);
        if (o.type < 1 || o.type > 3) return false;
        break;
      }
      case Ref::ListVar:
        o.sval = exprutil::rtrim(vardata::vardef[w.refidx[s]]);
        o.ival = static_cast<int>(o.sval.size());
        o.type = kTypText;
        break;
      case Ref::Literal: break;
    }
  }
  return true;
}

// Evaluates elements offset+1..offset+m. The chunk's results are written
// only when every element succeeded, so a failing chunk leaves the result
// arrays as they were.
void mevaw(const std::string& expr, const Context& ctx, const Arrays& a, int offset, int m,
           int* ires, double* rres, cplx* cres, int& type) {
  int wanted = type;
  type = 0;
  if (wanted > 3 || wanted < 1) return;
  std::string t = exprutil::rtrim(expr);
  if (t.empty()) return;
  Work tmpl;
  tmpl.elementwise = true;
  Context c = ctx;
  if (!scan(t, tmpl, type, elem_lookup, &c)) return;
  if (!resolve_chunk(tmpl, a)) return;
  type = 0;
  Work cur;
  cur.elementwise = true;
  cur.nop = tmpl.nop;
  cur.nfn = tmpl.nfn;
  for (int f = 1; f <= tmpl.nfn; ++f) cur.efnam[f] = tmpl.efnam[f];
  // On the stack: a named function may start an element-wise evaluation of
  // its own while this one waits.
  int ibuf[kChunk];
  double rbuf[kChunk];
  cplx cbuf[kChunk];
  for (int k = 0; k < m; ++k) {
    int i = offset + k;
    // Reduction uses up the code string and overwrites operand slots, so both are renewed from the
    // template for each element.
    cur.E = tmpl.E;
    for (int s = 1; s <= tmpl.nop; ++s) {
      cur.ops[s] = tmpl.ops[s];
      if (tmpl.ref[s] != Ref::Elem) continue;
      size_t at = static_cast<size_t>(i) + static_cast<size_t>(tmpl.refidx[s] - 1) * a.ld;
      Operand& o = cur.ops[s];
      if (o.type == kTypInt) o.ival = a.ivals[at];
      else if (o.type == kTypReal) o.rval = a.rvals[at];
      else o.cval = a.cvals[at];
    }
    if (!reduce(cur)) return;
    const Operand& r = cur.ops[1];
    // Types are ordered integer, real, complex, so a result may be narrower than wanted and is
    // widened below, but a wider one fails: 1.5 is not cut down to an integer.
    if (r.type < 1 || r.type > wanted || !finite(r)) return;
    if (wanted == kTypInt) {
      ibuf[k] = r.ival;
    } else if (wanted == kTypReal) {
      rbuf[k] = r.type == kTypInt ? r.ival : r.rval;
    } else {
      cplx z = r.type == kTypInt    ? cplx(static_cast<float>(r.ival), 0.0f)
               : r.type == kTypReal ? cplx(static_cast<float>(r.rval), 0.0f)
                                    : r.cval;
      // The narrowing to float can overflow after finite has accepted the double: 1e300 becomes
      // infinite here.
      if (!std::isfinite(z.real())) return;
      cbuf[k] = z;
    }
  }
  if (wanted == kTypInt) std::copy(ibuf, ibuf + m, ires + offset);
  else if (wanted == kTypReal) std::copy(rbuf, rbuf + m, rres + offset);
  else std::copy(cbuf, cbuf + m, cres + offset);
  type = wanted;
}

bool selected(const int* sel, int i) { return (sel[i] & 1) != 0; }

// Swaps each unselected entry among the first nsel with the next selected entry beyond them. With
// selection 0 1 0 1 1 the values 10 20 30 40 50 become 40 20 50 10 30, so the order of the
// selected entries may change. The pairs depend on the selection alone and share no position, so a
// second call with the same selection undoes the first.
template <class T>
void separate(T* a, const int* sel, int n, int& count) {
  int nsel = 0;
  for (int i = 0; i < n; ++i) nsel += selected(sel, i);
  count = nsel;
  int last = nsel;  // 1-based position of the last entry taken from beyond nsel
  for (int i = 1; i <= nsel; ++i) {
    if (selected(sel, i - 1)) continue;
    // The search needs no bound check: the front holds as many unselected entries as there are
    // selected ones behind it.
    int j = last + 1;
    while (!selected(sel, j - 1)) ++j;
    std::swap(a[i - 1], a[j - 1]);
    last = j;
  }
}

template <class T>
void func_selected(const std::string& expr, const std::string& name, T* a, const int* sel, int n,
                   int& flag) {
  int nsel;
  separate(a, sel, n, nsel);
  flag = 0;
  if (nsel > 0) {
    if constexpr (std::is_same_v<T, int>) funci(expr, name, a, nsel, flag);
    else funcr(expr, name, a, nsel, flag);
  }
  // Runs after a failure too, since the entries must return to their places whatever the flag
  // says.
  separate(a, sel, n, nsel);
}

// Entries beyond the end of a short selection stay 0 and count as unselected; surplus ones are
// ignored.
std::vector<int> to_ints(const std::vector<bool>& sel, int n) {
  std::vector<int> s(std::max(n, 0));
  for (int i = 0; i < n && i < static_cast<int>(sel.size()); ++i) s[i] = sel[i] ? 1 : 0;
  return s;
}

}  // namespace

void meva(const std::string& expr, const std::vector<std::string>& names, int count,
          const int* ivals, const double* rvals, const cplx* cvals, const int* types, int ld, int n,
          int* ires, double* rres, cplx* cres, int& type) {
  // Leaves type as wanted, which the wrappers read as success.
  if (n < 1) return;
  int wanted = type;
  Context ctx{&names, count};
  Arrays a{ivals, rvals, cvals, types, ld};
  for (int offset = 0; offset < n; offset += kChunk) {
    type = wanted;
    mevaw(expr, ctx, a, offset, std::min(n - offset, kChunk), ires, rres, cres, type);
    // With n = 1200 and a failure at element 700, entries 1 to 500 hold results and 501 to 1200
    // keep their old values.
    if (type < 1 || type > 3) return;
  }
}

void imeva(const std::string& expr, const std::vector<std::string>& names, int count,
           const int* ivals, const double* rvals, const cplx* cvals, const int* types, int ld,
           int n, int* ires, int& flag) {
  int type = kTypInt;
  meva(expr, names, count, ivals, rvals, cvals, types, ld, n, ires, nullptr, nullptr, type);
  flag = type == kTypInt ? 0 : -1;
}

void rmeva(const std::string& expr, const std::vector<std::string>& names, int count,
           const int* ivals, const double* rvals, const cplx* cvals, const int* types, int ld,
           int n, double* rres, int& flag) {
  int type = kTypReal;
  meva(expr, names, count, ivals, rvals, cvals, types, ld, n, nullptr, rres, nullptr, type);
  flag = type == kTypInt || type == kTypReal ? 0 : -1;
}

void cmeva(const std::string& expr, const std::vector<std::string>& names, int count,
           const int* ivals, const double* rvals, const cplx* cvals, const int* types, int ld,
           int n, cplx* cres, int& flag) {
  int type = kTypCplx;
  meva(expr, names, count, ivals, rvals, cvals, types, ld, n, nullptr, nullptr, cres, type);
  flag = type >= kTypInt && type <= kTypCplx ? 0 : -1;
}

// The array is input and output at once; this works because mevaw stores a chunk after reading all
// its elements.
void funci(const std::string& expr, const std::string& name, int* a, int n, int& flag) {
  const int types[1] = {kTypInt};
  imeva(expr, {name}, 1, a, nullptr, nullptr, types, n, n, a, flag);
}

void funcr(const std::string& expr, const std::string& name, double* a, int n, int& flag) {
  const int types[1] = {kTypReal};
  rmeva(expr, {name}, 1, nullptr, a, nullptr, types, n, n, a, flag);
}

void funcim(const std::string& expr, const std::string& name, int* a, const int* sel, int n,
            int& flag) {
  func_selected(expr, name, a, sel, n, flag);
}

void funcrm(const std::string& expr, const std::string& name, double* a, const int* sel, int n,
            int& flag) {
  func_selected(expr, name, a, sel, n, flag);
}

void funcim(const std::string& expr, const std::string& name, int* a, const std::vector<bool>& sel,
            int n, int& flag) {
  std::vector<int> s = to_ints(sel, n);
  funcim(expr, name, a, s.data(), n, flag);
}

void funcrm(const std::string& expr, const std::string& name, double* a,
            const std::vector<bool>& sel, int n, int& flag) {
  std::vector<int> s = to_ints(sel, n);
  funcrm(expr, name, a, s.data(), n, flag);
}

void sepi(int* a, const int* sel, int n, int& count) { separate(a, sel, n, count); }
void sepr(double* a, const int* sel, int n, int& count) { separate(a, sel, n, count); }
