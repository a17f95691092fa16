// Residue library records: the capacities of the library arrays and the
// spectrum-type table, and the copy of one residue type into another slot.
#include <algorithm>
#include <new>

#include "mervol/messages.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

// im is 1 after a failed allocation and returns to 0 only when alolib reaches its end. The line
// passed on is that of the reshape call, which tells the arrays apart.
[[noreturn]] void fail(int line) {
  telvadata.im = 1;
  aloerr("copy", line);
}

// Rebuilds `a` with the new shape (rows by x by r, or r alone when rows is
// 0) keeping the block that lies within old and new shape. With
// fresh set it only allocates. With r <= 0 on a resize it releases.
template <class T>
void reshape(DArr<T>& a, int rows, int x, int r, bool fresh, int line) {
  try {
    r = std::max(r, 0);
    x = std::max(x, 0);
    // rows = 0 selects the one-dimensional form, so x is ignored there.
    auto alloc = [&](DArr<T>& b) {
      if (rows) b.alloc(rows, x, r);
      else b.alloc(r);
    };
    // A first allocation goes through even for size 0, whereas a later resize to 0 residues or
    // types releases the array.
    if (fresh) {
      alloc(a);
      return;
    }
    if (r <= 0) {
      a.release();
      return;
    }
    // The new array is built beside the old one, so both occupy memory for a while. If this
    // allocation fails, nothing has been moved yet and the old contents are intact.
    DArr<T> b;
    alloc(b);
    if (rows) {
      // Only the overlap survives: going from 30 x 20 to 40 x 15 keeps 30 x 15. Entries outside it
      // hold whatever alloc leaves there.
      int mx = std::min(a.extent(2), x), mr = std::min(a.extent(3), r);
      for (int k = 1; k <= mr; ++k)
        for (int j = 1; j <= mx; ++j)
          for (int i = 1; i <= rows; ++i) b(i, j, k) = std::move(a(i, j, k));
    } else {
      int mr = std::min(a.extent(1), r);
      for (int k = 1; k <= mr; ++k) b(k) = std::move(a(k));
    }
    a = std::move(b);
  } catch (const std::bad_alloc&) {
    fail(line);
  }
}

// 2-dimensional arrays must keep rank 2 even when the first extent is 0.
template <class T>
void reshape2(DArr<T>& a, int x, int r, bool fresh, int line) {
  try {
    x = std::max(x, 0);
    r = std::max(r, 0);
    if (fresh) {
      a.alloc(x, r);
      return;
    }
    if (r <= 0) {
      a.release();
      return;
    }
    DArr<T> b;
    b.alloc(x, r);
    // The same overlap rule as in reshape, for both extents.
    int mx = std::min(a.extent(1), x), mr = std::min(a.extent(2), r);
    for (int k = 1; k <= mr; ++k)
      for (int j = 1; j <= mx; ++j) b(j, k) = std::move(a(j, k));
    a = std::move(b);
  } catch (const std::bad_alloc&) {
    fail(line);
  }
}

void atom_types(int t) {
  auto& d = telvadata;
  bool fresh = !d.iathb.allocated();
  // The extent of iathb speaks for all four arrays, so they must be resized together and nowhere
  // singly.
  if (!fresh && d.iathb.extent() == t) return;
  reshape(d.attyp, 0, 0, t, fresh, __LINE__);
  reshape(d.atrad, 0, 0, t, fresh, __LINE__);
  reshape(d.iathb, 0, 0, t, fresh, __LINE__);
  reshape(d.iatel, 0, 0, t, fresh, __LINE__);
}

void residue_types(int r, int dd, int a) {
  auto& d = telvadata;
  bool fresh = !d.ndih.allocated();
  // ndih, ldihat and iattyp stand in for the residue, angle and atom capacities of the whole
  // group. A change in one of the three rebuilds every array below, including those whose shape
  // stays the same.
  if (!fresh && d.ndih.extent() == r && d.ldihat.extent(1) == dd && d.iattyp.extent(1) == a) return;
  reshape(d.aatyp, 0, 0, r, fresh, __LINE__);
  reshape(d.aanam, 0, 0, r, fresh, __LINE__);
  reshape(d.aanaml, 0, 0, r, fresh, __LINE__);
  reshape(d.ndih, 0, 0, r, fresh, __LINE__);
  reshape(d.nat, 0, 0, r, fresh, __LINE__);
  reshape(d.ifirat, 0, 0, r, fresh, __LINE__);
  reshape(d.lasat, 0, 0, r, fresh, __LINE__);
  reshape2(d.dihnam, dd, r, fresh, __LINE__);
  reshape2(d.dinaml, dd, r, fresh, __LINE__);
  reshape2(d.ldihat, dd, r, fresh, __LINE__);
  reshape(d.idihat, 4, dd, r, fresh, __LINE__);
  reshape2(d.atnam, a, r, fresh, __LINE__);
  reshape2(d.atnaml, a, r, fresh, __LINE__);
  reshape2(d.iattyp, a, r, fresh, __LINE__);
  reshape2(d.ipatom, a, r, fresh, __LINE__);
  reshape2(d.ncstab, a, r, fresh, __LINE__);
  reshape(d.coord, 3, a, r, fresh, __LINE__);
  reshape(d.icon, 4, a, r, fresh, __LINE__);
  reshape(d.cstab, 4, a, r, fresh, __LINE__);
}

void spectrum_types(int s) {
  auto& spec = spectradata.spec;
  bool fresh = !spec.allocated();
  // An unchanged size leaves the table and its contents alone.
  if (!fresh && spec.extent() == s) return;
  reshape(spec, 0, 0, s, fresh, __LINE__);
}

}  // namespace

// Takes the capacities for atom types, residue types, angles per residue, atoms per residue and
// spectrum types. Contents that fit the new sizes are kept, so it serves for growing as well as
// for the first allocation.
void alolib(int t, int r, int d, int a, int s) {
  atom_types(t);
  residue_types(r, d, a);
  spectrum_types(s);
  telvadata.im = 0;
}

// Slot j must already lie within the allocated capacity, and naa is not adjusted here. Entries of
// j beyond the copied counts keep their old values; ndih(j) and nat(j) mark them as outside the
// residue.
void copaa(int i, int j) {
  if (i == j) return;
  auto& d = telvadata;
  d.ndih(j) = d.ndih(i), d.nat(j) = d.nat(i), d.aatyp(j) = d.aatyp(i);
  d.aanam(j) = d.aanam(i), d.aanaml(j) = d.aanaml(i);
  d.ifirat(j) = d.ifirat(i), d.lasat(j) = d.lasat(i);
  for (int k = 1; k <= d.ndih(i); ++k) {
    d.dihnam(k, j) = d.dihnam(k, i), d.dinaml(k, j) = d.dinaml(k, i);
    for (int m = 1; m <= 4; ++m) d.idihat(m, k, j) = d.idihat(m, k, i);
    d.ldihat(k, j) = d.ldihat(k, i);
  }
  for (int k = 1; k <= d.nat(i); ++k) {
    d.atnam(k, j) = d.atnam(k, i), d.atnaml(k, j) = d.atnaml(k, i);
    for (int m = 1; m <= 3; ++m) d.coord(m, k, j) = d.coord(m, k, i);
    for (int m = 1; m <= 4; ++m) d.icon(m, k, j) = d.icon(m, k, i), d.cstab(m, k, j) = d.cstab(m, k, i);
    d.ipatom(k, j) = d.ipatom(k, i), d.iattyp(k, j) = d.iattyp(k, i), d.ncstab(k, j) = d.ncstab(k, i);
  }
}
