// XPLOR atom selections read into their alternatives: the shapes restraint
// tables of docking and structure programs hold, and the ones refused.
#include "files/xplorsel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An alternative as a short text: "res lo-hi name N seg S rn R".
std::string show(const xplorsel::Alt& a) {
  std::string s;
  // The number range is written only when the resid flag is set. A single residue has lo equal to
  // hi and shows one number, so RESID 4:6 AND RESID 5:9 reads "res 5-6" but RESID 12 reads "res
  // 12".
  if (a.resid) s += "res " + std::to_string(a.lo) + (a.hi != a.lo ? "-" + std::to_string(a.hi) : "");
  if (!a.name.empty()) s += " name " + a.name;
  // Tested by flag, not by emptiness, because a blank segid is a real condition and must show as
  // "seg []". The brackets also make any padding left in the value visible.
  if (a.segid) s += " seg [" + a.seg + "]";
  if (!a.resname.empty()) s += " rn " + a.resname;
  return s;
}

// Folds both outcomes of parse into one string, so a table row can compare it directly. A
// selection that parses but matches nothing gives "", which the "refused: " prefix keeps apart
// from a refusal.
std::string alts(const std::string& sel) {
  std::vector<xplorsel::Alt> out;
  std::string why;
  if (!xplorsel::parse(sel, out, why)) return "refused: " + why;
  std::string s;
  for (const auto& a : out) s += (s.empty() ? "" : " | ") + show(a);
  return s;
}

// The match is exact, so the order of alternatives is pinned too: in the last row the left group
// varies slowest, giving residue 1 with both names before residue 2.
TEST(XplorSelection, AlternativesOfTheShapesTablesHold) {
  struct Case {
    const char* sel;
    const char* want;
  } cases[] = {
      {"RESID 12 AND NAME HA", "res 12 name HA"},
      {"RESID 12 NAME HA", "res 12 name HA"},  // terms side by side
      {"RESID 19 AND SEGID A AND (NAME HA OR NAME HB*)", "res 19 name HA seg [A] | res 19 name HB* seg [A]"},
      {"(RESID 19 AND (NAME HA OR NAME HB#))", "res 19 name HA | res 19 name HB#"},
      {"((SEGID A AND RESID 18) AND NAME HA2)", "res 18 name HA2 seg [A]"},
      {"RESID 5 AND NAME HA OR RESID 7 AND NAME HG", "res 5 name HA | res 7 name HG"},  // and binds first
      {"SEGID \"A   \" AND RESID 3", "res 3 seg [A]"},
      {"SEGID \"    \" AND RESID 3", "res 3 seg []"},
      {"RESI 19:21 AND NAME CA", "res 19-21 name CA"},
      {"RESIDUE 19 : 21 AND NAME CA", "res 19-21 name CA"},
      {"RESID -2 AND NAME N", "res -2 name N"},
      {"RESID 4 AND RESNAME LYS AND NAME HZ#", "res 4 name HZ# rn LYS"},
      {"RESID 4 { a note } AND NAME HA", "res 4 name HA"},
      {"NAME \"HA\" AND SEGIDENTIFIER B AND RESID 2", "res 2 name HA seg [B]"},
      // Terms that select nothing together drop their alternative.
      {"RESID 4 AND (SEGID A OR SEGID B) AND SEGID B", "res 4 seg [B]"},
      {"RESID 4:6 AND RESID 5:9", "res 5-6"},
      {"RESID 4 AND RESID 5", ""},
      {"(RESID 1 OR RESID 2) AND (NAME HA OR NAME N)", "res 1 name HA | res 1 name N | res 2 name HA | res 2 name N"},
  };
  for (const Case& c : cases) EXPECT_EQ(alts(c.sel), c.want) << c.sel;
}

TEST(XplorSelection, RefusalsSayWhatStandsWhereAndWhatToWrite) {
  struct Case {
    const char* sel;
    // Only a fragment of the message, so the rest of its wording, such as the span limit, can
    // change without breaking the row.
    const char* part;
  } cases[] = {
      {"RESID 3 AND NOT NAME HA", "\"not\" is not taken"},
      {"RESID 3 AND AROUND 5", "\"AROUND\" stands where resid, name or segid is expected"},
      {"RESID 3 AND NAME HA AND NAME HB", "atom names HA and HB are joined by \"and\" (write \"or\" between them)"},
      {"RESID X AND NAME HA", "\"X\" stands where a residue number is expected"},
      {"RESID 9:3", "no last number at or above its first"},
      {"RESID 1:100000", "spans more than"},
      {"RESID 3 AND (NAME HA", "a \"(\" is not closed"},
      {"RESID 3 AND NAME HA)", "\")\" stands after the end"},
      {"RESID 3 AND NAME", "\"NAME\" is not followed by its value"},
      {"RESID 3 AND SEGID \"A", "is not closed with '\"'"},
      {"RESID 3 AND {NAME HA", "\"{\" in the atom selection is not closed"},
      {"RESID 3 AND", "it ends where a term is expected"},
      {"", "it ends where a term is expected"},
  };
  for (const Case& c : cases) {
    std::string got = alts(c.sel);
    EXPECT_NE(got.find("refused: "), std::string::npos) << c.sel;
    EXPECT_NE(got.find(c.part), std::string::npos) << c.sel << " -> " << got;
  }
}

TEST(XplorSelection, GrowthIsBounded) {
  // Ten groups of two names joined by "and" would stand for 1024 alternatives.
  std::string sel = "RESID 1";
  // Each group overlaps residue 1 in both branches, so no alternative drops out and the count
  // doubles: 2, 4, 8, up to 256 at the eighth group, past the 200 allowed.
  for (int k = 0; k < 10; ++k) sel += " AND (RESID 1 OR RESID 1:2)";
  EXPECT_NE(alts(sel).find("more than 200 alternatives"), std::string::npos);
  std::string deep(60, '(');
  // The parentheses balance, so the refusal has to come from the depth of 60 and not from an
  // unclosed "(".
  deep += "RESID 1" + std::string(60, ')');
  EXPECT_NE(alts(deep).find("nest deeper than"), std::string::npos);
}

}  // namespace
