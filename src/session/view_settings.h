// Per-user view preferences: "view.ini" in the user's configuration folder.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace qvex {

inline constexpr const char* kViewSettingsFile = "view.ini";
// The one key every window addition obeys: true turns them all off.
inline constexpr const char* kViewClassic = "classic";
// The window's additions, each shown unless its key is false.
inline constexpr const char* kViewAxes = "axes";  // a frame with ticks, labels and titles
// Off unless its key is true.
inline constexpr const char* kViewGrid = "grid";  // grid lines at the labelled ticks

// The settings the window's View menu turns on and off, in menu order: the
// key, the item's text ("~" before its mnemonic) and the key's default.
struct ViewToggle {
  const char* key;
  const char* menu_text;
  bool default_on;
};
std::span<const ViewToggle> view_toggles();

// A file of the user's configuration folder: $XDG_CONFIG_HOME/quorvex/`name`,
// else $HOME/.config/quorvex/`name` (a relative XDG_CONFIG_HOME counts as
// unset, as the XDG rules say); "" when neither gives an absolute folder.
std::string user_config_path(const char* xdg_config_home, const char* home, const char* name);
// The view settings file for the environment of the process.
std::string view_settings_path();

// The window's own preferences, which the workspace and its state file know
// nothing of. The file is "key=value" lines, as Qt's INI form reads them:
// blanks around keys and values are dropped, lines starting with ';' or '#'
// are comments, a "[General]" header (what QSettings writes) leaves the keys
// at the top, and a key under any other "[group]" header is named
// "group/key". Flags read true, false, 1, 0, yes, no, on or off in any case.
//
// A missing, unreadable or broken file, or a value that is not a flag, gives
// the defaults: preferences never stop the program or cost the user a message.
//
// With classic=true every addition of the window is off whatever its own key
// says, and the window is the one the program has always shown.
class ViewSettings {
 public:
  ViewSettings() = default;
  // The file at `path` ("" or a missing file: the defaults). Files larger
  // than kMaxBytes are not read.
  static ViewSettings load(const std::string& path);
  // The settings of the file's text.
  static ViewSettings parse(std::string_view text);
  // The settings of view_settings_path().
  static ViewSettings load_user();

  static constexpr size_t kMaxBytes = 64 * 1024;

  // classic=true: the window shows none of its additions.
  bool classic() const { return flag(kViewClassic, false); }
  // Whether the window addition named `key` is shown: never with classic,
  // else the key's flag, `default_on` when it is missing or not a flag.
  bool shows(std::string_view key, bool default_on = true) const {
    return !classic() && flag(key, default_on);
  }
  // The key's flag, `fallback` when it is missing or not a flag.
  bool flag(std::string_view key, bool fallback) const;
  // The key's value as written (unquoted), none when the key is missing.
  std::optional<std::string> value(std::string_view key) const;

  // Sets a key (a top-level one, or "group/key"); the file keeps its other
  // lines, comments and order when saved.
  void set(std::string_view key, std::string_view value);
  void set_flag(std::string_view key, bool on) { set(key, on ? "true" : "false"); }

  // The text save() writes.
  std::string text() const;
  // Writes text() to `path`, creating the folder; the file is replaced as a
  // whole, so a failed write leaves the old one. "unable to write to " + path.
  Status save(const std::string& path) const;

 private:
  struct Line {
    std::string text;   // as read, or as set() made it
    std::string key;    // "" for comments, blank lines and headers
    std::string value;  // unquoted
  };
  const Line* find(std::string_view key) const;
  Line* find(std::string_view key);

  std::vector<Line> lines_;
};

}  // namespace qvex
