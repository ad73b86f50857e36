// The main window's menu: its items in order, and the rules that enable and check them.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace qvex {

// Command and menu identifiers of the main window.
enum MenuId : int {
  kMenuFile = 201,
  kMenuParam = 202,
  kMenuFit = 203,
  kMenuFunction = 204,
  kMenuObject = 205,
  kMenuInterpret = 206,
  kMenuCompiled = 207,
  kMenuScale = 208,
  kCmdHelp = 209,
  kCmdQuit = 301,
  kCmdRestoreState = 302,
  kCmdSaveStateAs = 303,
  kCmdFit = 304,
  kCmdConfig = 305,
  kCmdMark = 306,
  kCmdEditParams = 307,
  kCmdUndoFit = 308,
  kCmdStatus = 309,
  kCmdDllInfo = 310,
  kCmdGenTemplate = 312,
  kCmdEditSource = 313,
  kCmdLastError = 314,
  kCmdOutput = 315,
  kCmdSaveSource = 316,
  kCmdLoadSource = 317,
  kCmdSumSquareDiff = 318,
  kCmdAbortFit = 319,
  kCmdAddParam = 320,
  kCmdDeleteParams = 321,
  kCmdExcludeRegion = 322,
  kCmdRemoveLastRegion = 323,
  kCmdNewDatafile = 324,
  kCmdFileResults = 325,
  kCmdGenArdex = 327,
  kCmdSumAbsDiff = 328,
  kCmdChiSquare = 329,
  kCmdShowCurrent = 330,
  kCmdLoadDll = 332,
  kCmdAutoScale = 333,
  kCmdBoxZoom = 334,
  kCmdUndoZoom = 335,
  kCmdEnterLimits = 336,
  kCmdOutputList = 337,
  kCmdIncludeRegion = 338,
  kCmdShowRegions = 339,
  kCmdRemoveAllRegions = 340,
  kCmdAutoScaleY = 341,
  kCmdCloneParams = 342,
  kCmdFileParameters = 343,
  kCmdStatistics = 344,  // the fit statistics of the last fit, in the Information window
  kCmdProfile = 345,     // the profile-likelihood intervals of the last fit (not when classic)
};

// The key that gives kCmdQuit (the one accelerator).
inline constexpr const char* kQuitShortcut = "F3";

// One entry of the menu, in menu bar order. `parent` is the menu it is in
// (0: the menu bar itself). A menu (File, ..., Interpret) is an entry whose
// id is a kMenu* id; its items follow it. `text` marks its mnemonic with "~".
// A separator follows the entry when `separator_after` is set. An `addition`
// is a window addition: the classic view leaves it out (with its separator,
// and with the items of a menu that is one).
struct MenuEntry {
  int id;
  const char* text;
  int parent;
  bool separator_after = false;
  bool addition = false;
};

// Every entry, menus before their items, items in display order; Help is a
// command on the menu bar.
std::span<const MenuEntry> menu_entries();
// The entries of `entries` the window shows: all of them, or with `classic`
// those that are no addition (nor inside one), in the same order.
std::vector<MenuEntry> shown_menu_entries(std::span<const MenuEntry> entries, bool classic);
// The same for menu_entries().
std::vector<MenuEntry> shown_menu_entries(bool classic);
// The entry of `id`, or null.
const MenuEntry* find_menu_entry(int id);
// Whether `id` opens a menu rather than running a command.
bool is_menu(int id);

// What the enabling rules look at.
struct MenuFacts {
  bool fit_running = false;       // fit_lock is held by the fit worker
  bool edit_window_open = false;  // the Edit Parameter window is open
  bool data_loaded = false;
  bool fit_valid = false;
  bool undo_available = false;
  int nparams = 0;
  int16_t fitfn_kind = 1;  // FitFnKind
  bool plugin_loaded = false;
  bool source_present = false;  // the exec list holds source text
  int error_lines = 0;          // lines of the error list
  int error_message_count = 0;
  int output_lines = 0;
  int output_message_count = 0;
  bool regions_present = false;
  int zoom_entries = 0;
  bool auto_scale_y = true;
  int16_t residual_type = 1;
};

struct ItemState {
  bool enabled = true;
  bool checked = false;
  bool operator==(const ItemState&) const = default;
};

// Enabled and checked per entry id. A fresh state has every item enabled and
// unchecked, as the menu starts.
using MenuState = std::map<int, ItemState>;
MenuState initial_menu_state();

// Applies the rules of one menu (a kMenu* id) to its items in `state`, as the
// window does each time the menu is about to open. Items that a rule leaves
// alone keep what `state` holds ("Last Error" and "Output" without source text).
void apply_menu_rules(int menu, const MenuFacts& facts, MenuState& state);
// "The function is available": a loaded plug-in with FITFN_PLUGIN selected,
// or source text with FITFN_INTERPRETED.
bool fit_function_available(const MenuFacts& facts);
// Every menu's rules, starting from `previous`.
MenuState menu_state(const MenuFacts& facts, const MenuState& previous = initial_menu_state());

}  // namespace qvex
