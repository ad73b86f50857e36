#include "session/menu_rules.h"

#include <algorithm>
#include <array>

namespace qvex {
namespace {

// Parent value of the entries on the bar itself; it cannot clash with a menu id, since those start
// at 201.
constexpr int kBar = 0;

// A window addition: an entry the classic view leaves out.
constexpr MenuEntry added(MenuEntry e) {
  e.addition = true;
  return e;
}

// ORDER: the menu bar, each menu followed by its items.
//
// The rows without added() are the program's own menu, which the classic view
// shows exactly: never change their texts, order or separators. A new command
// or menu of the window goes in wrapped in added(), e.g.
//     added(MenuEntry{kCmdExportPlot, "E~xport Plot...", kMenuFile}),
// and the classic view then drops it (a menu with all its items). Its help
// item and its rules go in as for any other entry.
constexpr std::array kEntries = {
    MenuEntry{kMenuFile, "~File", kBar},
    MenuEntry{kCmdNewDatafile, "~New Datafile...", kMenuFile},
    MenuEntry{kCmdQuit, "~Quit", kMenuFile, true},
    MenuEntry{kCmdFileResults, "~File Results as...", kMenuFile},
    MenuEntry{kCmdFileParameters, "F~ile Parameters as...", kMenuFile},
    MenuEntry{kCmdGenArdex, "~Gen Ardex File...", kMenuFile},
    MenuEntry{kCmdOutputList, "~Output List", kMenuFile, true},
    MenuEntry{kCmdRestoreState, "~Restore Saved State...", kMenuFile},
    MenuEntry{kCmdSaveStateAs, "~Save State as...", kMenuFile, true},
    MenuEntry{kCmdConfig, "~Config...", kMenuFile, true},
    MenuEntry{kMenuFit, "F~it", kBar},
    MenuEntry{kCmdShowCurrent, "Show ~Current", kMenuFit, true},
    MenuEntry{kCmdFit, "~Fit", kMenuFit},
    MenuEntry{kCmdAbortFit, "~Abort Fit", kMenuFit},
    MenuEntry{kCmdUndoFit, "~Undo Fit", kMenuFit},
    MenuEntry{kCmdStatus, "~Status", kMenuFit},
    added(MenuEntry{kCmdStatistics, "Statis~tics...", kMenuFit}),
    added(MenuEntry{kCmdProfile, "~Profile...", kMenuFit}),
    MenuEntry{kCmdAutoScaleY, "A~uto Scale Y Axis", kMenuFit, true},
    MenuEntry{kCmdExcludeRegion, "~Exclude Region", kMenuFit},
    MenuEntry{kCmdIncludeRegion, "~Include Region", kMenuFit},
    MenuEntry{kCmdRemoveLastRegion, "Remove ~Last Region", kMenuFit},
    MenuEntry{kCmdRemoveAllRegions, "~Remove All Regions", kMenuFit},
    MenuEntry{kCmdShowRegions, "S~how Regions", kMenuFit},
    MenuEntry{kMenuFunction, "F~unction", kBar},
    MenuEntry{kMenuInterpret, "~Interpret...", kMenuFunction},
    MenuEntry{kCmdLoadSource, "~Load Function...", kMenuInterpret},
    MenuEntry{kCmdSaveSource, "~Save Function...", kMenuInterpret},
    MenuEntry{kCmdGenTemplate, "~Gen template", kMenuInterpret},
    MenuEntry{kCmdEditSource, "~Edit...", kMenuInterpret},
    MenuEntry{kCmdLastError, "Las~t Error...", kMenuInterpret},
    MenuEntry{kCmdOutput, "~Output...", kMenuInterpret},
    MenuEntry{kMenuCompiled, "~Compiled...", kMenuFunction},
    MenuEntry{kCmdLoadDll, "~Load DLL", kMenuCompiled},
    MenuEntry{kCmdDllInfo, "~DLL Info", kMenuCompiled},
    MenuEntry{kMenuObject, "~Object", kBar},
    MenuEntry{kCmdSumSquareDiff, "~Sum Square Diff", kMenuObject},
    MenuEntry{kCmdSumAbsDiff, "S~um Abs Diff", kMenuObject},
    MenuEntry{kCmdChiSquare, "~ChiSquare...", kMenuObject},
    MenuEntry{kMenuParam, "~Param", kBar},
    MenuEntry{kCmdMark, "~Mark", kMenuParam},
    MenuEntry{kCmdEditParams, "~Edit", kMenuParam},
    MenuEntry{kCmdAddParam, "~Add", kMenuParam},
    MenuEntry{kCmdDeleteParams, "~Delete", kMenuParam},
    MenuEntry{kCmdCloneParams, "~Clone", kMenuParam},
    MenuEntry{kMenuScale, "~Scale", kBar},
    MenuEntry{kCmdBoxZoom, "~Box Zoom", kMenuScale},
    MenuEntry{kCmdUndoZoom, "~Undo Zoom", kMenuScale},
    MenuEntry{kCmdEnterLimits, "~Enter Limits...", kMenuScale},
    MenuEntry{kCmdAutoScale, "~Auto Scale", kMenuScale},
    MenuEntry{kCmdHelp, "~Help", kBar},
};

// Add is offered below this count: enabled at 99 parameters, disabled at 100. It has to agree with
// the limit at which insert_param refuses.
constexpr int kParamsMax = 100;
// The two fitfn_kind values the rules know. With another value function_available is false and
// neither Function submenu is checked.
constexpr int16_t kPluginKind = 1;
constexpr int16_t kInterpretedKind = 0;

void set_enabled(MenuState& s, int id, bool enabled) {
  s[id].enabled = enabled;
}
void set_checked(MenuState& s, int id, bool checked) {
  s[id].checked = checked;
}

// A loaded plug-in, or source text, for the selected kind.
bool function_available(const MenuFacts& f) {
  // Only the selected kind counts: a loaded plug-in does not help while the interpreted kind is
  // selected, nor source text while the plug-in kind is.
  if (f.fitfn_kind == kPluginKind) return f.plugin_loaded;
  return f.fitfn_kind == kInterpretedKind && f.source_present;
}

// The reports and the state are written from the values a running fit keeps
// changing, so they wait for its end (the same for the Output List).
void file_rules(const MenuFacts& f, MenuState& s) {
  const bool idle = !f.fit_running;
  set_enabled(s, kCmdFileParameters, idle && f.nparams >= 1);
  set_enabled(s, kCmdSaveStateAs, idle && f.data_loaded);
  for (int id : {kCmdFileResults, kCmdGenArdex, kCmdOutputList})
    set_enabled(s, id, idle && f.fit_valid);
  // An open Edit Parameter window holds back a restore but not New Datafile. Quit and Config have
  // no rule and keep what the state holds.
  set_enabled(s, kCmdNewDatafile, idle);
  set_enabled(s, kCmdRestoreState, idle && !f.edit_window_open);
}

void param_rules(const MenuFacts& f, MenuState& s) {
  // All five go off first, so the early return below leaves the whole menu disabled.
  for (int id : {kCmdMark, kCmdEditParams, kCmdAddParam, kCmdDeleteParams, kCmdCloneParams})
    set_enabled(s, id, false);
  if (f.fit_running || f.edit_window_open) return;
  // With no parameters Add is the only item on. In a full table Add is off but Clone stays on, and
  // clone_command shows a message when there is no room.
  set_enabled(s, kCmdAddParam, f.nparams < kParamsMax);
  for (int id : {kCmdMark, kCmdEditParams, kCmdDeleteParams, kCmdCloneParams})
    set_enabled(s, id, f.nparams > 0);
}

void fit_rules(const MenuFacts& f, MenuState& s) {
  set_checked(s, kCmdAutoScaleY, f.auto_scale_y);
  const bool running = f.fit_running;
  for (int id : {kCmdShowCurrent, kCmdFit, kCmdUndoFit, kCmdExcludeRegion, kCmdIncludeRegion,
                 kCmdRemoveLastRegion, kCmdShowRegions, kCmdRemoveAllRegions})
    set_enabled(s, id, !running);
  set_enabled(s, kCmdStatus, running);
  set_enabled(s, kCmdAbortFit, running);
  // it only shows what the last fit left: harmless beside a running fit
  set_enabled(s, kCmdStatistics, f.fit_valid);
  // it refits: never beside a running fit
  set_enabled(s, kCmdProfile, f.fit_valid && !running);
  if (running) return;
  set_enabled(s, kCmdShowCurrent, function_available(f));
  set_enabled(s, kCmdFit, function_available(f) && !f.edit_window_open);
  set_enabled(s, kCmdUndoFit, f.undo_available);
  for (int id : {kCmdRemoveLastRegion, kCmdRemoveAllRegions, kCmdShowRegions})
    set_enabled(s, id, f.regions_present);
}

void function_rules(const MenuFacts& f, MenuState& s) {
  // At most one of the two is checked. Their enabled flags are not touched, so the kind in use
  // does not close either submenu.
  set_checked(s, kMenuInterpret, f.fitfn_kind == kInterpretedKind);
  set_checked(s, kMenuCompiled, f.fitfn_kind == kPluginKind);
}

// Gen template replaces the source and selects it: never while a fit runs,
// whatever the source holds.
void interpret_rules(const MenuFacts& f, MenuState& s) {
  const bool running = f.fit_running;
  if (f.source_present) {
    for (int id : {kCmdEditSource, kCmdSaveSource, kCmdLoadSource, kCmdGenTemplate})
      set_enabled(s, id, !running);
    // Both counts must pass: 3 error lines with a message count of 1 still leave Last Error
    // disabled.
    set_enabled(s, kCmdLastError, !running && f.error_lines > 0 && f.error_message_count > 1);
    set_enabled(s, kCmdOutput, !running && f.output_lines > 0 && f.output_message_count > 1);
    return;
  }
  // Last Error and Output are not set on this path, so menu_state needs the real previous state to
  // carry them over. Loading and generating stay possible because they are how source text comes
  // in.
  set_enabled(s, kCmdEditSource, false);
  set_enabled(s, kCmdSaveSource, false);
  set_enabled(s, kCmdGenTemplate, !running);
  set_enabled(s, kCmdLoadSource, !running);
}

void compiled_rules(const MenuFacts& f, MenuState& s) {
  // A running fit does not disable DLL Info; it blocks only the loading.
  set_enabled(s, kCmdDllInfo, f.fitfn_kind == kPluginKind && f.plugin_loaded);
  set_enabled(s, kCmdLoadDll, !f.fit_running);
}

// A running fit has read its objective: the choice waits for its end.
void object_rules(const MenuFacts& f, MenuState& s) {
  set_checked(s, kCmdSumSquareDiff, f.residual_type == 0);
  set_checked(s, kCmdSumAbsDiff, f.residual_type == 1);
  // Types 2 to 4 share one check mark; a type outside 0..4 leaves all three items unchecked.
  set_checked(s, kCmdChiSquare, f.residual_type >= 2 && f.residual_type <= 4);
  for (int id : {kCmdSumSquareDiff, kCmdSumAbsDiff, kCmdChiSquare})
    set_enabled(s, id, !f.fit_running);
}

void scale_rules(const MenuFacts& f, MenuState& s) {
  // One zoom entry is not enough to undo: 0 or 1 gives disabled, 2 gives enabled.
  set_enabled(s, kCmdUndoZoom, f.zoom_entries > 1);
}

}  // namespace

std::span<const MenuEntry> menu_entries() {
  return kEntries;
}

std::vector<MenuEntry> shown_menu_entries(std::span<const MenuEntry> entries, bool classic) {
  std::vector<MenuEntry> shown;
  std::vector<int> dropped;  // additions left out, whose items go with them
  for (const MenuEntry& e : entries) {
    const bool inside_dropped =
        std::find(dropped.begin(), dropped.end(), e.parent) != dropped.end();
    if (classic && (e.addition || inside_dropped)) {
      dropped.push_back(e.id);
      continue;
    }
    shown.push_back(e);
  }
  return shown;
}

std::vector<MenuEntry> shown_menu_entries(bool classic) {
  return shown_menu_entries(kEntries, classic);
}

// Linear search; the pointer leads into the constant table, so it stays valid for the whole run.
const MenuEntry* find_menu_entry(int id) {
  for (const MenuEntry& e : kEntries)
    if (e.id == id) return &e;
  return nullptr;
}

bool is_menu(int id) {
  return id >= kMenuFile && id <= kMenuScale;
}

MenuState initial_menu_state() {
  MenuState s;
  for (const MenuEntry& e : kEntries) s[e.id] = ItemState{};
  return s;
}

bool fit_function_available(const MenuFacts& facts) {
  return function_available(facts);
}

// An id that is not a menu changes nothing.
void apply_menu_rules(int menu, const MenuFacts& facts, MenuState& state) {
  switch (menu) {
    case kMenuFile:
      return file_rules(facts, state);
    case kMenuParam:
      return param_rules(facts, state);
    case kMenuFit:
      return fit_rules(facts, state);
    case kMenuFunction:
      return function_rules(facts, state);
    case kMenuObject:
      return object_rules(facts, state);
    case kMenuInterpret:
      return interpret_rules(facts, state);
    case kMenuCompiled:
      return compiled_rules(facts, state);
    case kMenuScale:
      return scale_rules(facts, state);
    default:
      return;
  }
}

// Works on a copy, so the caller's previous state stays as it was.
MenuState menu_state(const MenuFacts& facts, const MenuState& previous) {
  MenuState s = previous;
  for (int menu : {kMenuFile, kMenuParam, kMenuFit, kMenuFunction, kMenuObject, kMenuInterpret,
                   kMenuCompiled, kMenuScale})
    apply_menu_rules(menu, facts, s);
  return s;
}

}  // namespace qvex
