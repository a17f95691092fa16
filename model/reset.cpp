// Release of every array of the current molecule when it is replaced, and
// the registry of the hooks into later subsystems.
#include "model/hooks.h"
#include "model/molecule.h"
#include "model/spectradata.h"

ModelHooks& modelhooks() {
  static ModelHooks h;
  return h;
}

void reglab(void (*ini)(int na), void (*drop)()) {
  modelhooks().labini = ini;
  modelhooks().labdrop = drop;
}

void norecords() {
  auto& d = telvadata;
  d.ndco = d.naco = d.ncco = d.nide = d.nsyd = d.npeaks = d.nvpeaks = d.npkl = 0;
  d.nsstr = d.nsel = 0;
}

void nomolecule() {
  auto& d = telvadata;
  d.nr = d.na = d.nd = d.ndfree = d.ngen = d.nmol = 0;
  dstroy();
}

void dstroy() {
  auto& d = telvadata;
  auto& h = modelhooks();
  // Atom table, torsion tree, selections and per-molecule lists.
  d.amass.release(), d.anam.release(), d.anaml.release(), d.anamo.release();
  d.arad0.release(), d.arad.release(), d.asel.release(), d.com.release(), d.coo0.release();
  d.cstat.release(), d.dinvbl.release(), d.dnam.release(), d.dnaml.release();
  d.drigid.release(), d.dsel.release(), d.dval0.release(), d.g1.release(), d.g2.release();
  d.g3.release(), d.iasym.release(), d.idsym.release(), d.ipp.release(), d.iael.release();
  d.iah.release(), d.iap.release(), d.iap1.release(), d.iapg.release(), d.iaq.release();
  d.iarb.release(), d.iar.release(), d.iatyp.release(), d.iaunit.release();
  d.ibond.release(), d.icntct.release(), d.ida.release(), d.idgen.release();
  d.idord.release(), d.idr.release(), d.ihbond.release(), d.iprev.release();
  d.iqa.release(), d.irmol.release(), d.iamol.release(), d.isbond.release();
  d.joffst.release(), d.lda.release(), d.nalik.release(), d.nbond.release();
  d.ncstat.release(), d.ndgen.release(), d.nqa.release(), d.nqa1.release();
  d.numpro.release(), d.pacorr.release(), d.r0.release(), d.rnaml.release();
  d.tinert.release();
  d.ncls = 0;
  d.iacls.release(), d.dcls.release(), d.lcls.release();
  // Steric lists.
  d.isvwa.release(), d.svw.release(), d.iavdw.release(), d.ifirav.release();
  d.javdw.release(), d.vdwlol.release();
  // Level bounds and violations.
  d.ia1.release(), d.ia2.release(), d.bound.release(), d.bound2.release();
  d.weight.release(), d.inbd.release(), d.idco.release(), d.iac.release();
  d.dsq.release(), d.dsq0.release(), d.iviol.release(), d.viol.release();
  d.sviol.release(), d.qviol.release(), d.tviol.release();
  alodco(0, 0), aloaco(0, 0), alocco(0, 0);
  if (h.oridrop) h.oridrop();
  alopik(0, 0), alonvpik(0, 0);
  d.ided.release(), d.diviol.release(), d.isyda.release(), d.dsyd.release();
  d.syviol.release();
  alostr(0, 0);
  if (d.ndim.allocated()) {
    d.ndim.release(), d.iperm.release(), d.ipel.release(), d.aobs.release();
    d.acal.release(), d.iprot.release(), d.shift.release(), d.dshift.release();
    d.iprotr.release(), d.shiftr.release(), d.pklnam.release(), d.cslnam.release();
    d.sw.release(), d.sf.release(), d.specnam.release(), d.lab.release();
  }
  if (d.iaswap.allocated()) d.iaswap.release(), d.niacsw.release(), d.tfdiff.release();
  d.iacsw.release();
  d.iallow.release();
  // The violation counts describe the lists released above, and so do the
  // record counts (a sequence read that fails leaves no molecule to
  // complete, and nothing may count entries of arrays no longer held).
  d.jupl = d.jlol = d.jvdw = d.jaco = 0;
  norecords();
  d.nupl = d.nlol = d.nvdw = d.nvdws = 0;
  d.navdw = d.nsvw = d.nsvw0 = 0;
  if (h.griini) h.griini();
  spectradata.pobs.release(), spectradata.qasel.release();
  spectradata.expik.clear(), spectradata.nexp = 0;
  if (h.expdrop) h.expdrop();
  if (h.labdrop) h.labdrop();
  d.im = 0;
}
