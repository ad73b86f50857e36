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
    if (e.parent == kMenuFile) file.push_back(std::string(e.text) + (e.separator_after ? " |" : ""));
  }
  EXPECT_EQ(bar, (std::vector<std::string>{"~File", "F~it", "F~unction", "~Object", "~Param",
                                           "~Scale", "~Help"}));
  EXPECT_EQ(file, (std::vector<std::string>{
                      "~New Datafile...", "~Quit |", "~File Results as...",
                      "F~ile Parameters as...", "~Gen Ardex File...", "~Output List |",
                      "~Restore Saved State...", "~Save State as... |", "~Config... |"}));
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

// Facts of a workspace with data, three parameters and a loaded plug-in.
MenuFacts loaded() {
  MenuFacts f;
  f.data_loaded = true;
  f.nparams = 3;
  f.fitfn_kind = 1;
  f.plugin_loaded = true;
  f.zoom_entries = 1;
  return f;
}

struct RuleCase {
  const char* name;
  std::function<void(MenuFacts&)> facts;
  std::vector<int> enabled;
  std::vector<int> disabled;
  std::vector<int> checked = {};
  std::vector<int> unchecked = {};
};

TEST(MenuRules, Table) {
  const RuleCase cases[] = {
      {"nothing loaded", [](MenuFacts& f) { f = MenuFacts{}; },
       {kCmdNewDatafile, kCmdRestoreState, kCmdAddParam, kCmdGenTemplate, kCmdLoadSource,
        kCmdLoadDll, kCmdExcludeRegion, kCmdIncludeRegion, kCmdQuit, kCmdConfig},
       {kCmdSaveStateAs, kCmdFileParameters, kCmdFileResults, kCmdGenArdex, kCmdOutputList,
        kCmdMark, kCmdEditParams, kCmdDeleteParams, kCmdCloneParams, kCmdFit, kCmdShowCurrent,
        kCmdAbortFit, kCmdStatus, kCmdUndoFit, kCmdRemoveLastRegion, kCmdShowRegions,
        kCmdRemoveAllRegions, kCmdEditSource, kCmdSaveSource, kCmdDllInfo, kCmdUndoZoom,
        kCmdStatistics},
       {kMenuCompiled, kCmdSumAbsDiff, kCmdAutoScaleY},
       {kMenuInterpret, kCmdSumSquareDiff, kCmdChiSquare}},
      {"data and a plug-in", [](MenuFacts&) {},
       {kCmdSaveStateAs, kCmdFileParameters, kCmdFit, kCmdShowCurrent, kCmdDllInfo, kCmdMark,
        kCmdEditParams, kCmdAddParam, kCmdDeleteParams, kCmdCloneParams},
       {kCmdFileResults, kCmdGenArdex, kCmdOutputList, kCmdUndoFit, kCmdAbortFit, kCmdStatus}},
      {"fit valid", [](MenuFacts& f) { f.fit_valid = true; },
       {kCmdFileResults, kCmdGenArdex, kCmdOutputList, kCmdStatistics}, {}},
      {"undo available", [](MenuFacts& f) { f.undo_available = true; }, {kCmdUndoFit}, {}},
      {"a fit runs",
       [](MenuFacts& f) {
         f.fit_running = true;
         f.fit_valid = f.undo_available = f.regions_present = true;
       },
       {kCmdAbortFit, kCmdStatus, kCmdQuit, kCmdAutoScaleY, kCmdConfig, kCmdStatistics},
       {kCmdNewDatafile, kCmdRestoreState, kCmdSaveStateAs, kCmdFileResults, kCmdFileParameters,
        kCmdGenArdex, kCmdOutputList, kCmdShowCurrent, kCmdFit, kCmdUndoFit, kCmdExcludeRegion,
        kCmdIncludeRegion, kCmdRemoveLastRegion, kCmdShowRegions, kCmdRemoveAllRegions, kCmdMark,
        kCmdEditParams, kCmdAddParam, kCmdDeleteParams, kCmdCloneParams, kCmdLoadDll,
        kCmdGenTemplate, kCmdLoadSource, kCmdSumSquareDiff, kCmdSumAbsDiff, kCmdChiSquare}},
      {"no parameter: Add only", [](MenuFacts& f) { f.nparams = 0; }, {kCmdAddParam},
       {kCmdMark, kCmdEditParams, kCmdDeleteParams, kCmdCloneParams, kCmdFileParameters}},
      {"one parameter", [](MenuFacts& f) { f.nparams = 1; },
       {kCmdAddParam, kCmdMark, kCmdEditParams, kCmdDeleteParams, kCmdCloneParams,
        kCmdFileParameters},
       {}},
      {"100 parameters", [](MenuFacts& f) { f.nparams = 100; },
       {kCmdMark, kCmdEditParams, kCmdDeleteParams, kCmdCloneParams}, {kCmdAddParam}},
      {"plug-in selected but none loaded", [](MenuFacts& f) { f.plugin_loaded = false; },
       {kCmdLoadDll}, {kCmdFit, kCmdShowCurrent, kCmdDllInfo}},
      {"interpreted with source",
       [](MenuFacts& f) {
         f.fitfn_kind = 0;
         f.source_present = true;
       },
       {kCmdFit, kCmdShowCurrent, kCmdEditSource, kCmdSaveSource, kCmdLoadSource, kCmdGenTemplate},
       {kCmdDllInfo, kCmdLastError, kCmdOutput}, {kMenuInterpret}, {kMenuCompiled}},
      {"interpreted without source: the plug-in stays loaded but is not selected",
       [](MenuFacts& f) { f.fitfn_kind = 0; }, {kCmdGenTemplate, kCmdLoadSource, kCmdLoadDll},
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
       {kCmdLastError, kCmdOutput}, {}},
      {"error list with lines but no message",
       [](MenuFacts& f) {
         f.source_present = true;
         f.error_lines = 2;
         f.error_message_count = 1;
       },
       {}, {kCmdLastError}},
      {"regions", [](MenuFacts& f) { f.regions_present = true; },
       {kCmdRemoveLastRegion, kCmdRemoveAllRegions, kCmdShowRegions}, {}},
      {"two zoom entries", [](MenuFacts& f) { f.zoom_entries = 2; }, {kCmdUndoZoom}, {}},
      {"one zoom entry", [](MenuFacts& f) { f.zoom_entries = 1; }, {}, {kCmdUndoZoom}},
      {"chi square kinds check ChiSquare", [](MenuFacts& f) { f.residual_type = 4; }, {}, {},
       {kCmdChiSquare}, {kCmdSumSquareDiff, kCmdSumAbsDiff}},
      {"auto scale y off", [](MenuFacts& f) { f.auto_scale_y = false; }, {}, {}, {},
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
  MenuFacts f = loaded();
  f.fitfn_kind = 0;
  f.source_present = true;
  f.error_lines = 5;
  f.error_message_count = 3;
  MenuState s = initial_menu_state();
  apply_menu_rules(kMenuInterpret, f, s);
  EXPECT_TRUE(s.at(kCmdLastError).enabled);
  EXPECT_FALSE(s.at(kCmdOutput).enabled);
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
  MenuFacts f;  // nothing loaded: many items disabled
  for (const MenuEntry& menu : menu_entries()) {
    if (!is_menu(menu.id)) continue;
    SCOPED_TRACE(menu.text);
    MenuState s = initial_menu_state();
    apply_menu_rules(menu.id, f, s);
    for (const MenuEntry& e : menu_entries()) {
      if (e.parent != menu.id) {
        EXPECT_EQ(s.at(e.id), ItemState{}) << e.text;
      }
    }
  }
}

}  // namespace
}  // namespace qvex
