// The menu: its entries and the enabling rules, as tables.
#include "session/menu_rules.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qvex {
namespace {

TEST(MenuEntries, MenusInBarOrderWithTheirItemsAndSeparators) {
  std::vector<std::string> bar;
  std::vector<std::string> file;
  for (const MenuEntry& e : menu_entries()) {
    if (e.parent == 0) bar.push_back(e.text);
    if (e.parent == kMenuFile)
      file.push_back(std::string(e.text) + (e.separator_after ? " |" : ""));
  }
  EXPECT_EQ(bar, (std::vector<std::string>{"~File", "F~it", "F~unction", "~Object", "~Param",
                                           "~Scale", "~Help"}));
  EXPECT_EQ(file, (std::vector<std::string>{"~New Datafile...", "~Quit |", "~File Results as...",
                                            "F~ile Parameters as...", "~Gen Ardex File...",
                                            "~Output List |", "~Restore Saved State...",
                                            "~Save State as... |", "~Config... |"}));
  // every entry's menu comes before it
  std::vector<int> seen;
  for (const MenuEntry& e : menu_entries()) {
    if (e.parent != 0) {
      EXPECT_NE(std::find(seen.begin(), seen.end(), e.parent), seen.end()) << e.text;
    }
    seen.push_back(e.id);
  }
  EXPECT_EQ(menu_entries().size(), 51u);
  // "Statistics..." right after "~Status", "Profile..." after it
  const auto entries = menu_entries();
  for (size_t i = 0; i + 1 < entries.size(); ++i)
    if (entries[i].id == kCmdStatus) {
      EXPECT_EQ(entries[i + 1].id, kCmdStatistics);
      EXPECT_EQ(entries[i + 2].id, kCmdProfile);
    }
  EXPECT_TRUE(find_menu_entry(kCmdShowCurrent)->separator_after);
  EXPECT_TRUE(find_menu_entry(kCmdAutoScaleY)->separator_after);
  EXPECT_EQ(find_menu_entry(kMenuInterpret)->parent, kMenuFunction);
  EXPECT_TRUE(is_menu(kMenuCompiled));
  EXPECT_FALSE(is_menu(kCmdHelp));
}

// One entry as a row: id, text, menu, and "|" when a separator follows.
std::string row(const MenuEntry& e) {
  return std::to_string(e.id) + " " + e.text + " in " + std::to_string(e.parent) +
         (e.separator_after ? " |" : "");
}

std::vector<std::string> rows(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const MenuEntry& e : entries) out.push_back(row(e));
  return out;
}

// The classic view shows the program's own menu and nothing else: every item
// with its id, text and mnemonic, in its menu, in order, with its separators.
TEST(MenuEntries, TheClassicViewShowsExactlyTheProgramsOwnMenu) {
  const std::vector<std::string> own = {
      "201 ~File in 0",
      "324 ~New Datafile... in 201",
      "301 ~Quit in 201 |",
      "325 ~File Results as... in 201",
      "343 F~ile Parameters as... in 201",
      "327 ~Gen Ardex File... in 201",
      "337 ~Output List in 201 |",
      "302 ~Restore Saved State... in 201",
      "303 ~Save State as... in 201 |",
      "305 ~Config... in 201 |",
      "203 F~it in 0",
      "330 Show ~Current in 203 |",
      "304 ~Fit in 203",
      "319 ~Abort Fit in 203",
      "308 ~Undo Fit in 203",
      "309 ~Status in 203",
      "341 A~uto Scale Y Axis in 203 |",
      "322 ~Exclude Region in 203",
      "338 ~Include Region in 203",
      "323 Remove ~Last Region in 203",
      "340 ~Remove All Regions in 203",
      "339 S~how Regions in 203",
      "204 F~unction in 0",
      "206 ~Interpret... in 204",
      "317 ~Load Function... in 206",
      "316 ~Save Function... in 206",
      "312 ~Gen template in 206",
      "313 ~Edit... in 206",
      "314 Las~t Error... in 206",
      "315 ~Output... in 206",
      "207 ~Compiled... in 204",
      "332 ~Load DLL in 207",
      "310 ~DLL Info in 207",
      "205 ~Object in 0",
      "318 ~Sum Square Diff in 205",
      "328 S~um Abs Diff in 205",
      "329 ~ChiSquare... in 205",
      "202 ~Param in 0",
      "306 ~Mark in 202",
      "307 ~Edit in 202",
      "320 ~Add in 202",
      "321 ~Delete in 202",
      "342 ~Clone in 202",
      "208 ~Scale in 0",
      "334 ~Box Zoom in 208",
      "335 ~Undo Zoom in 208",
      "336 ~Enter Limits... in 208",
      "333 ~Auto Scale in 208",
      "209 ~Help in 0",
  };
  EXPECT_EQ(rows(shown_menu_entries(true)), own);
  // without classic, every entry; all that classic drops are marked additions
  const std::vector<MenuEntry> all(menu_entries().begin(), menu_entries().end());
  EXPECT_EQ(rows(shown_menu_entries(false)), rows(all));
  std::vector<std::string> added;
  for (const MenuEntry& e : all)
    if (e.addition) added.push_back(e.text);
  EXPECT_EQ(all.size(), own.size() + added.size());
  EXPECT_NE(std::find(added.begin(), added.end(), std::string("Statis~tics...")), added.end());
}

// An added menu goes with all its items, submenus included; an added item
// with its separator; the other entries stay in their order.
TEST(MenuEntries, AClassicViewDropsAnAddedMenuWithEverythingInIt) {
  constexpr int kAddedMenu = 900, kAddedSub = 901;
  MenuEntry added_menu{kAddedMenu, "~View", 0};
  added_menu.addition = true;
  MenuEntry added_item{kCmdStatistics, "Statis~tics...", kMenuFit, true};
  added_item.addition = true;
  const std::vector<MenuEntry> table = {
      {kMenuFit, "F~it", 0},
      {kCmdFit, "~Fit", kMenuFit},
      added_item,
      {kCmdStatus, "~Status", kMenuFit, true},
      added_menu,
      {kAddedSub, "~Sub", kAddedMenu},
      {kCmdAutoScale, "~Auto", kAddedSub},
      {kCmdBoxZoom, "~Box", kAddedMenu, true},
      {kCmdHelp, "~Help", 0},
  };
  EXPECT_EQ(rows(shown_menu_entries(table, true)),
            (std::vector<std::string>{"203 F~it in 0", "304 ~Fit in 203", "309 ~Status in 203 |",
                                      "209 ~Help in 0"}));
  EXPECT_EQ(rows(shown_menu_entries(table, false)), rows(table));
}

// Facts of a workspace with data, three parameters and a loaded plug-in.
MenuFacts loaded() {
  // This is the base that the table rows alter. Kind 1 together with plugin_loaded makes Fit
  // available, and fit_valid, undo_available and fit_running keep their defaults, so a row that
  // needs one of them has to set it.
  MenuFacts f;
  f.data_loaded = true;
  f.nparams = 3;
  f.fitfn_kind = 1;
  f.plugin_loaded = true;
  f.zoom_entries = 1;
  return f;
}

// One row of the table. facts edits a fresh copy of loaded(), and the id lists then say what must
// hold. An id that appears in no list is not checked for that row.
struct RuleCase {
  const char* name;
  std::function<void(MenuFacts&)> facts;
  std::vector<int> enabled;
  std::vector<int> disabled;
  // The empty defaults let a row end after its disabled list when it has nothing to say about
  // check marks.
  std::vector<int> checked = {};
  std::vector<int> unchecked = {};
};

TEST(MenuRules, Table) {
  const RuleCase cases[] = {
      {"nothing loaded",
       [](MenuFacts& f) { f = MenuFacts{}; },
       {kCmdNewDatafile, kCmdRestoreState, kCmdAddParam, kCmdGenTemplate, kCmdLoadSource,
        kCmdLoadDll, kCmdExcludeRegion, kCmdIncludeRegion, kCmdQuit, kCmdConfig},
       {kCmdSaveStateAs, kCmdFileParameters,   kCmdFileResults,
        kCmdGenArdex,    kCmdOutputList,       kCmdMark,
        kCmdEditParams,  kCmdDeleteParams,     kCmdCloneParams,
        kCmdFit,         kCmdShowCurrent,      kCmdAbortFit,
        kCmdStatus,      kCmdUndoFit,          kCmdRemoveLastRegion,
        kCmdShowRegions, kCmdRemoveAllRegions, kCmdEditSource,
        kCmdSaveSource,  kCmdDllInfo,          kCmdUndoZoom,
        kCmdStatistics},
       {kMenuCompiled, kCmdSumAbsDiff, kCmdAutoScaleY},
       {kMenuInterpret, kCmdSumSquareDiff, kCmdChiSquare}},
      {"data and a plug-in",
       [](MenuFacts&) {},
       {kCmdSaveStateAs, kCmdFileParameters, kCmdFit, kCmdShowCurrent, kCmdDllInfo, kCmdMark,
        kCmdEditParams, kCmdAddParam, kCmdDeleteParams, kCmdCloneParams},
       {kCmdFileResults, kCmdGenArdex, kCmdOutputList, kCmdUndoFit, kCmdAbortFit, kCmdStatus}},
      {"fit valid",
       [](MenuFacts& f) { f.fit_valid = true; },
       {kCmdFileResults, kCmdGenArdex, kCmdOutputList, kCmdStatistics},
       {}},
      {"undo available", [](MenuFacts& f) { f.undo_available = true; }, {kCmdUndoFit}, {}},
      {"a fit runs",
       [](MenuFacts& f) {
         f.fit_running = true;
         f.fit_valid = f.undo_available = f.regions_present = true;
       },
       {kCmdAbortFit, kCmdStatus, kCmdQuit, kCmdAutoScaleY, kCmdConfig, kCmdStatistics},
       {kCmdNewDatafile,
        kCmdRestoreState,
        kCmdSaveStateAs,
        kCmdFileResults,
        kCmdFileParameters,
        kCmdGenArdex,
        kCmdOutputList,
        kCmdShowCurrent,
        kCmdFit,
        kCmdUndoFit,
        kCmdExcludeRegion,
        kCmdIncludeRegion,
        kCmdRemoveLastRegion,
        kCmdShowRegions,
        kCmdRemoveAllRegions,
        kCmdMark,
        kCmdEditParams,
        kCmdAddParam,
        kCmdDeleteParams,
        kCmdCloneParams,
        kCmdLoadDll,
        kCmdGenTemplate,
        kCmdLoadSource,
        kCmdSumSquareDiff,
        kCmdSumAbsDiff,
        kCmdChiSquare}},
      {"no parameter: Add only",
       [](MenuFacts& f) { f.nparams = 0; },
       {kCmdAddParam},
       {kCmdMark, kCmdEditParams, kCmdDeleteParams, kCmdCloneParams, kCmdFileParameters}},
      {"one parameter",
       [](MenuFacts& f) { f.nparams = 1; },
       {kCmdAddParam, kCmdMark, kCmdEditParams, kCmdDeleteParams, kCmdCloneParams,
        kCmdFileParameters},
       {}},
      {"100 parameters",
       [](MenuFacts& f) { f.nparams = 100; },
       {kCmdMark, kCmdEditParams, kCmdDeleteParams, kCmdCloneParams},
       {kCmdAddParam}},
      {"plug-in selected but none loaded",
       [](MenuFacts& f) { f.plugin_loaded = false; },
       {kCmdLoadDll},
       {kCmdFit, kCmdShowCurrent, kCmdDllInfo}},
      {"interpreted with source",
       [](MenuFacts& f) {
         f.fitfn_kind = 0;
         f.source_present = true;
       },
       {kCmdFit, kCmdShowCurrent, kCmdEditSource, kCmdSaveSource, kCmdLoadSource, kCmdGenTemplate},
       {kCmdDllInfo, kCmdLastError, kCmdOutput},
       {kMenuInterpret},
       {kMenuCompiled}},
      {"interpreted without source: the plug-in stays loaded but is not selected",
       [](MenuFacts& f) { f.fitfn_kind = 0; },
       {kCmdGenTemplate, kCmdLoadSource, kCmdLoadDll},
       {kCmdFit, kCmdShowCurrent, kCmdEditSource, kCmdSaveSource, kCmdDllInfo}},
      {"error and output lists with messages",
       [](MenuFacts& f) {
         f.fitfn_kind = 0;
         f.source_present = true;
         f.error_lines = 9;
         f.error_message_count = 6;
         f.output_lines = 3;
         f.output_message_count = 2;
       },
       {kCmdLastError, kCmdOutput},
       {}},
      {"error list with lines but no message",
       [](MenuFacts& f) {
         f.source_present = true;
         f.error_lines = 2;
         f.error_message_count = 1;
       },
       {},
       {kCmdLastError}},
      {"regions",
       [](MenuFacts& f) { f.regions_present = true; },
       {kCmdRemoveLastRegion, kCmdRemoveAllRegions, kCmdShowRegions},
       {}},
      {"two zoom entries", [](MenuFacts& f) { f.zoom_entries = 2; }, {kCmdUndoZoom}, {}},
      {"one zoom entry", [](MenuFacts& f) { f.zoom_entries = 1; }, {}, {kCmdUndoZoom}},
      {"chi square kinds check ChiSquare",
       [](MenuFacts& f) { f.residual_type = 4; },
       {},
       {},
       {kCmdChiSquare},
       {kCmdSumSquareDiff, kCmdSumAbsDiff}},
      {"auto scale y off",
       [](MenuFacts& f) { f.auto_scale_y = false; },
       {},
       {},
       {},
       {kCmdAutoScaleY}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFacts f = loaded();
    c.facts(f);
    const MenuState s = menu_state(f);
    for (int id : c.enabled) EXPECT_TRUE(s.at(id).enabled) << id;
    for (int id : c.disabled) EXPECT_FALSE(s.at(id).enabled) << id;
    for (int id : c.checked) EXPECT_TRUE(s.at(id).checked) << id;
    for (int id : c.unchecked) EXPECT_FALSE(s.at(id).checked) << id;
  }
}

// Opening the Fit menu while a fit runs and again after it ends enables the
// region commands again.
TEST(MenuRules, IncludeRegionComesBackAfterTheFit) {
  // The same state s goes through both calls, since apply_menu_rules() updates it in place. A rule
  // that just disabled the region commands during a fit would leave them disabled in the second
  // call, so the rule has to write true as well as false.
  MenuFacts f = loaded();
  MenuState s = initial_menu_state();
  f.fit_running = true;
  apply_menu_rules(kMenuFit, f, s);
  EXPECT_FALSE(s.at(kCmdIncludeRegion).enabled);
  f.fit_running = false;
  apply_menu_rules(kMenuFit, f, s);
  EXPECT_TRUE(s.at(kCmdIncludeRegion).enabled);
  EXPECT_TRUE(s.at(kCmdExcludeRegion).enabled);
}

// Without source text Last Error and Output keep what they had.
TEST(MenuRules, LastErrorKeepsItsStateWithoutSource) {
  // The first call, with source present, sets a known state: 3 error messages enable Last Error,
  // and Output stays disabled because its facts are at their defaults.
  MenuFacts f = loaded();
  f.fitfn_kind = 0;
  f.source_present = true;
  f.error_lines = 5;
  f.error_message_count = 3;
  MenuState s = initial_menu_state();
  apply_menu_rules(kMenuInterpret, f, s);
  EXPECT_TRUE(s.at(kCmdLastError).enabled);
  EXPECT_FALSE(s.at(kCmdOutput).enabled);
  // Now the facts point the other way, with no error lines and 4 output messages. If the rules
  // still looked at them without source, Output would become enabled.
  f.source_present = false;
  f.error_lines = 0;
  f.output_lines = 4;
  f.output_message_count = 4;
  apply_menu_rules(kMenuInterpret, f, s);
  EXPECT_TRUE(s.at(kCmdLastError).enabled);
  EXPECT_FALSE(s.at(kCmdOutput).enabled);
}

// A menu's rules touch only its own items.
TEST(MenuRules, EachMenuChangesOnlyItsItems) {
  // With nothing loaded the rules have much to disable, so a rule that reached into another menu
  // would leave a visible change.
  MenuFacts f;  // nothing loaded: many items disabled
  for (const MenuEntry& menu : menu_entries()) {
    if (!is_menu(menu.id)) continue;
    SCOPED_TRACE(menu.text);
    // The state is rebuilt for each menu, otherwise changes made by an earlier menu would be
    // blamed on this one.
    MenuState s = initial_menu_state();
    apply_menu_rules(menu.id, f, s);
    for (const MenuEntry& e : menu_entries()) {
      // Comparing with ItemState{} relies on initial_menu_state() giving entries their default
      // state. Items of a nested menu have that menu as parent, so the rules of the outer menu
      // must leave them alone too.
      if (e.parent != menu.id) {
        EXPECT_EQ(s.at(e.id), ItemState{}) << e.text;
      }
    }
  }
}

}  // namespace
}  // namespace qvex
