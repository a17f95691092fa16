// Copies of the session's data modules for a command that may be refused
// part-way: the model's own, and those registered by later subsystems.
#include "model/keep.h"

#include <utility>

#include "model/passedover.h"
#include "model/selectdata.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "mervol/vardata.h"

namespace {
// A function-local static is built on first use, so regkeep works even when called during the
// static initialisation of another source file.
std::vector<std::function<Restorer()>>& takers() {
  static std::vector<std::function<Restorer()>> t;
  return t;
}

using Swapper = void (*)(Telvadata&, Telvadata&);

// The fold expression exchanges each listed member in turn. Calling it a second time with the same
// two objects undoes the first call, which keeppart relies on.
template <auto... M>
void swapmembers(Telvadata& a, Telvadata& b) {
  (std::swap(a.*M, b.*M), ...);
}

using T = Telvadata;

// The arrays of each part.
Swapper swapper(Part p) {
  // Each case yields a pointer to one instantiation of swapmembers. A member of Telvadata that
  // stands in none of these lists is never set aside, so keeppart copies it every time; a new
  // array is therefore restored correctly even before it is listed, only at a higher cost. A new
  // Part needs its own case, because keeppart calls the result without testing for nullptr.
  switch (p) {
    case Part::library:
      return swapmembers<&T::attyp, &T::atrad, &T::iatel, &T::iathb, &T::aanam, &T::aanaml, &T::aatyp, &T::nat,
                         &T::ndih, &T::ifirat, &T::lasat, &T::atnam, &T::atnaml, &T::iattyp, &T::coord, &T::icon,
                         &T::ipatom, &T::ncstab, &T::cstab, &T::dihnam, &T::dinaml, &T::idihat, &T::ldihat>;
    case Part::molecule:
      return swapmembers<&T::rnam, &T::rnaml, &T::rid, &T::ir, &T::cis, &T::irlib, &T::ifira, &T::ifird,
                         &T::ialink, &T::iacls, &T::dcls, &T::lcls, &T::iamol, &T::irmol, &T::anam, &T::anaml, &T::anamo, &T::iatyp, &T::iael,
                         &T::iar, &T::amass, &T::arad0, &T::arad, &T::ihbond, &T::nbond, &T::ibond, &T::nalik,
                         &T::isbond, &T::icntct, &T::iaq, &T::nqa, &T::nqa1, &T::iqa, &T::numpro, &T::iah, &T::iap,
                         &T::iapg, &T::iap1, &T::pacorr, &T::iasym, &T::idsym, &T::ipp, &T::asel, &T::cstat,
                         &T::ncstat, &T::dnam, &T::dnaml, &T::idr, &T::ida, &T::lda, &T::idord, &T::dval0,
                         &T::dinvbl, &T::drigid, &T::joffst, &T::iaunit, &T::iarb, &T::iprev, &T::idgen, &T::ndgen,
                         &T::r0, &T::coo0, &T::g1, &T::g2, &T::g3, &T::com, &T::tinert, &T::dsel>;
    case Part::structures:
      return swapmembers<&T::coo, &T::dval, &T::ias, &T::istyp, &T::target, &T::ssel, &T::isstr>;
    case Part::distances:
      return swapmembers<&T::idcoa, &T::dco, &T::weidco, &T::supdco, &T::qfdco, &T::indco, &T::idcpk, &T::dcocap,
                         &T::dcosel>;
    case Part::angles:
      return swapmembers<&T::iacod, &T::aco, &T::inaco, &T::acowid, &T::weiaco, &T::iactyp, &T::dviol, &T::dviopr,
                         &T::faco, &T::gaco, &T::idviol, &T::iallow>;
    case Part::couplings:
      return swapmembers<&T::iccoa, &T::cco, &T::tolcco, &T::weicco, &T::ckar, &T::ccosel, &T::sincco, &T::coscco,
                         &T::cviol, &T::icviol>;
    case Part::pairs:
      return swapmembers<&T::ia1, &T::ia2, &T::bound, &T::bound2, &T::weight, &T::idco, &T::inbd, &T::iac,
                         &T::iviol, &T::viol, &T::tviol, &T::qviol, &T::sviol, &T::dsq, &T::dsq0>;
    case Part::symmetry:
      return swapmembers<&T::isyda, &T::dsyd, &T::syviol, &T::ided, &T::diviol>;
    case Part::swapping:
      return swapmembers<&T::iaswap, &T::niacsw, &T::iacsw, &T::tfdiff>;
    case Part::steric:
      return swapmembers<&T::iavdw, &T::ifirav, &T::javdw, &T::vdwlol, &T::svw, &T::isvwa>;
    case Part::peaks:
      return swapmembers<&T::npk, &T::ipkl, &T::ppm, &T::ipa, &T::iparef, &T::vol, &T::icolor, &T::qf, &T::suppik,
                         &T::pupl, &T::volcon, &T::intmod, &T::inpk, &T::psel, &T::istat, &T::nvpeak>;
    case Part::lists:
      return swapmembers<&T::pklnam, &T::cslnam, &T::specnam, &T::ndim, &T::iperm, &T::ipel, &T::tolpkl, &T::sw,
                         &T::sf, &T::lab, &T::shift, &T::dshift, &T::iprot, &T::shiftr, &T::iprotr, &T::acal,
                         &T::aobs, &T::iacu, &T::cu, &T::dcu>;
  }
  return nullptr;
}

// A Part left out here would count as changed in every call and be copied along.
const Part kParts[] = {Part::library,   Part::molecule, Part::structures, Part::distances,
                       Part::angles,    Part::couplings, Part::pairs,     Part::symmetry,
                       Part::swapping,  Part::steric,   Part::peaks,      Part::lists};

// A copy of telvadata without the parts that stay as they are: they are
// moved out while the rest is copied, and moved past the copy when it is
// put back.
Restorer keeppart(const std::vector<Part>& changed) {
  std::vector<Swapper> spared;
  // Collects the parts that the caller did not name: with changed = {angles, peaks}, the other ten
  // of the twelve are spared.
  for (Part p : kParts) {
    bool keep = false;
    for (Part c : changed) keep = keep || c == p;
    if (!keep) spared.push_back(swapper(p));
  }
  // Leaves the spared members of telvadata in their default-constructed state and returns their
  // contents in a separate object. The list is captured by value because the restorer below
  // outlives this call.
  auto aside = [spared] {
    auto held = std::make_shared<Telvadata>();
    for (Swapper s : spared) s(telvadata, *held);
    return held;
  };
  auto back = [spared](Telvadata& held) {
    for (Swapper s : spared) s(telvadata, held);
  };
  std::shared_ptr<Telvadata> held = aside();
  // Has to come between aside and back: at this moment the spared parts are empty in telvadata, so
  // the copy does not pay for them.
  auto copy = std::make_shared<Telvadata>(telvadata);
  back(*held);
  return [copy, aside, back]() mutable {
    // The assignment below overwrites every member, so the spared parts as they stand now are
    // taken out first and swapped in again afterwards. The copy is moved from, which makes this
    // restorer good for one call.
    std::shared_ptr<Telvadata> now = aside();
    telvadata = std::move(*copy);
    back(*now);
  };
}
// Cuts the distance restraints back to the n held now, leaving the records
// where they are; none when their arrays are longer than the set.
Restorer keeptail() {
  const Telvadata& t = telvadata;
  const int n = t.ndco;
  // Exact means one record per column: 40 restraints in arrays of 40. With 40 in arrays of 50, or
  // with allocated arrays and no restraints, the result is an empty Restorer and the caller falls
  // back to copying.
  const bool exact = t.dco.allocated() ? t.dco.extent() == n && n > 0 : n == 0;
  if (!exact) return nullptr;
  return [n] {
    if (n > 0) {
      if (telvadata.dco.extent() >= n)
        cutdco(n);
      else
        alodco(n, 0);
      return;
    }
    // There was no set before, so the arrays added since are swapped into a temporary and freed
    // with it at the end of the block.
    Telvadata fresh;
    swapper(Part::distances)(telvadata, fresh);
  };
}
}  // namespace

SessionKeep SessionKeep::appending_distances(std::vector<Part> changed) {
  Restorer tail = keeptail();
  // An empty Restorer means the set cannot be restored by cutting, so the distances join the parts
  // that are copied.
  if (!tail) {
    changed.push_back(Part::distances);
    return SessionKeep(changed);
  }
  SessionKeep k(changed);
  // Position 1 is directly behind the telvadata restorer. That one has by then put back the
  // members outside the lists, ndco among them, and carried the lengthened distance arrays across;
  // the tail then shortens them to the old count.
  k.back_.insert(k.back_.begin() + 1, std::move(tail));
  return k;
}

// Registered functions run for each SessionKeep made afterwards, in the order of registration and
// after the model's own copies.
void regkeep(std::function<Restorer()> take) { takers().push_back(std::move(take)); }

SessionKeep::SessionKeep() {
  back_.push_back(keepcopy(telvadata));
  take();
}

SessionKeep::SessionKeep(const std::vector<Part>& changed) {
  // The telvadata restorer must stay the first entry, since appending_distances inserts behind it.
  back_.push_back(keeppart(changed));
  take();
}

void SessionKeep::take() {
  back_.push_back(keepcopy(selectdata));
  back_.push_back(keepcopy(spectradata));
  // keepcopy holds a reference to the object, so the list returned here must still exist when
  // restore runs.
  back_.push_back(keepcopy(passedover::list()));
  std::string level;
  // Recorded only when the variable could be read; otherwise restore leaves it as it finds it.
  if (getvar("level", level)) back_.push_back([level] { setvar("level", level); });
  for (const auto& take : takers()) back_.push_back(take());
}

void SessionKeep::restore() {
  // Runs in the order of taking. The copies are moved out, so the entries are dropped and a second
  // restore does nothing.
  for (auto& r : back_) r();
  back_.clear();
}
