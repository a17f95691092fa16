// The test driver's own command words: handlers that have no slot in the
// product's command table, so that tests (and the session fuzz target) can
// reach them.
#include "tests/driver/driver_table.h"
#include "files/libcmd.h"
#include "files/readcmd.h"
#include "files/writecmd.h"
#include "labelling/cstat.h"
#include "labelling/labcmds.h"
#include "labelling/unslotted.h"
#include "labelling/overlap.h"
#include "labelling/patternopt.h"
#include "labelling/simpeaks.h"
#include "main/telva.h"
#include "structure/griddata.h"
#include "structure/moldyn.h"
#include "structure/target.h"
#include "structure/minimize.h"
#include "tests/driver/overlapwords.h"
#include "tests/driver/peakdump.h"
#include "tests/driver/shiftwords.h"
#include "tests/driver/peaksel.h"
#include "tests/driver/runwords.h"
#include "tests/driver/atomdump.h"
#include "peaks/expeaks.h"
#include "tests/driver/structwords.h"
#include "tests/driver/writewords.h"
#include "analysis/structcmd.h"
#include "peaks/peaks.h"
#include "restraints/jcoupl.h"
#include "restraints/restraints.h"
#include "restraints/acostt.h"
#include "restraints/kestal.h"
#include "restraints/noeassign.h"
#include "restraints/anglecmd.h"
#include "orientation/rdccmd.h"
#include "orientation/pcscmd.h"

namespace {
// Builds the table that maps the driver's command words to handlers gathered from many modules. An
// entry pairs a typed word with a function of the common three-argument handler form, so the
// function need not share the word's name. The one adapter here, write_handler, exists because
// writef takes a string where a handler takes the length. The driver's main passes the finished
// table to telva beside the product's own command table.
void write_handler(Words& par, int& count, int) { writef(par, count, "1.1"); }
}  // namespace
#include "tests/driver/plot_words.h"

// Returns a newly built vector at each call. The fuzz harness recognises a table by its address
// and uses up one trampoline per handler for a table it has not met, so a caller there has to keep
// a single copy alive instead of calling this again for each input.
std::vector<CommandSlot> driver_words() {
  std::vector<CommandSlot> extra;
  extra.push_back({"molecules", 1, molec});
  extra.push_back({"testvertexcolor", 0, testvertexcolor});
  extra.push_back({"plotsetting", 0, plotsetting});
  extra.push_back({"plotopen", 0, plotopen});
  extra.push_back({"plottext", 0, plottext});
  extra.push_back({"plotlabel", 0, plotlabel});
  extra.push_back({"plotmark", 0, plotmark});
  extra.push_back({"peakdump", 0, peakdump});
  extra.push_back({"shiftdump", 0, shiftdump});
  extra.push_back({"peaksel", 0, peaksel});
  extra.push_back({"obsdump", 0, obsdump});
  // reader_of in the fuzz harness compares the noted command with this exact word before it looks
  // for a matching read command, so under another spelling the written files would no longer be
  // read back.
  extra.push_back({"write", 0, write_handler});
  extra.push_back({"pairlabelschedule", 0, pairlabelschedule});
  extra.push_back({"paramsearchga", 0, paramsearchga});
  extra.push_back({"selectsample", 0, selectsample});
  extra.push_back({"showmethepeaks", 0, showmethepeaks});
  extra.push_back({"putthreadstogether", 0, putthreadstogether});
  extra.push_back({"shiftatoms", 1, shiftatoms});
  extra.push_back({"scorepeakspg", 0, scorepeakspg});
  extra.push_back({"scorepeaksmc", 0, scorepeakspgmc});
  extra.push_back({"overlaptests", 0, overlaptests});
  extra.push_back({"overlapbench", 0, overlapbench});
  extra.push_back({"library", 0, libary});
  extra.push_back({"peaks", 1, peaks});
  extra.push_back({"distances", 1, discon});
  extra.push_back({"angstat", 1, acostt});
  extra.push_back({"calibrate", 1, kestal});
  extra.push_back({"couplings", 1, jcoupl});
  extra.push_back({"assign", 1, assnoe});
  extra.push_back({"angles", 1, angles});
  extra.push_back({"readbrmb", 0, readbrmb});
  extra.push_back({"mylibraryupdate", 0, mylibraryupdate});
  extra.push_back({"liboutput", 0, liboutput});
  extra.push_back({"initlibrary", 0, initlibrary});
  extra.push_back({"jumbleprots", 0, randomizeprots});
  extra.push_back({"computeexppeaks", 0, computeexpnrpeaks});
  // Second spelling for the handler registered just above; replace the function in both entries
  // together.
  extra.push_back({"ComputeExpNrPeaks", 0, computeexpnrpeaks});
  extra.push_back({"ComputeExpMcPeaks", 0, mccomputeexpmcpeaks});
  extra.push_back({"ExpOverlapMonteCarlo", 0, expoverlapmontecarlo});
  extra.push_back({"IntroducePeakNoise", 0, introducepeaknoise});
  extra.push_back({"setshiftsexpected", 0, setshiftsexpected});
  extra.push_back({"scorepeaksel", 0, scorepeaksel});
  extra.push_back({"gradient", 1, chkgrd});
  extra.push_back({"randomize", 1, ranstr});
  extra.push_back({"grid", 1, grid});
  extra.push_back({"md", 1, moldyn});
  extra.push_back({"rdc", 1, ori_cmds::rdc_cmds});
  extra.push_back({"fixedlabeling", 0, fixedlabeling});
  extra.push_back({"optimizelabeling", 0, optimizelabeling});
  extra.push_back({"testparser", 0, testparser});
  extra.push_back({"simulatepeaks", 0, simulatepeaks});
  extra.push_back({"genpik", 1, genpik});
  // The harness's read-back matches this word too and reads the file with "read prot".
  extra.push_back({"makprotls", 1, makprotls});
  extra.push_back({"structures", 1, structcmd});
  extra.push_back({"ramachandran", 1, ramachandran});
  extra.push_back({"minimize", 1, minim});
  // Goes through the wrapper, which takes out steps=N before the run gets its options: steps=500
  // gives 500 evolutionary and 1000 local steps.
  extra.push_back({"testfunction", 1, testfunction_driver});
  extra.push_back({"pcs", 1, ori_cmds::pcs_cmds});
  extra.push_back({"failwrite", 0, failwrite});
  // Only arms a countdown in the target hook: at=3 lets two evaluations pass and spoils the third,
  // in whichever later command makes it.
  extra.push_back({"failtarget", 0, failtarget});
  return extra;
}
