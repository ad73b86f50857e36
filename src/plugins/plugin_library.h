// Plug-in library: one loaded fit-function module and its three entries.
#pragma once

#include <string>

#include "plugins/plugin_abi.h"
#include "text/status.h"

namespace qvex {

// The dynamic loader, in three calls. open_module loads the module at `path`
// exactly as given, resolving every symbol at once, and on failure returns null
// with the loader's own text in `error`; a path that names something other than
// a regular file (a pipe, a device) is refused without asking the loader, with
// `path` + ": not a regular file". find_export returns null for a name the
// module does not export. close_module releases what open_module returned.
void* open_module(const std::string& path, std::string& error);
void* find_export(void* module, const char* name);
void close_module(void* module);

// Longest module name a load failure reports.
inline constexpr size_t kMaxModuleNameLength = 128;

// The module a loader error is about: `path` when the text names it, otherwise
// the name before the first ": " (a dependency that could not be found).
std::string failing_module_name(const std::string& loader_error, const std::string& path);

// Owns the handle of one loaded module (move-only); empty when nothing is loaded.
// An entry the module does not export stays null, and the load still succeeds.
class PluginLibrary {
 public:
  PluginLibrary() = default;
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  PluginLibrary(PluginLibrary&& other) noexcept;
  PluginLibrary& operator=(PluginLibrary&& other) noexcept;
  ~PluginLibrary();

  // Loads the module at `path` as given. On failure the library is empty and the
  // status is "cannot load dll " followed by the failing module's name (the
  // path, or a module the plug-in needs), cut to kMaxModuleNameLength
  // characters; `loader_error` then holds the loader's full text.
  static PluginLibrary open(const std::string& path, Status& status,
                            std::string* loader_error = nullptr);

  bool loaded() const { return module_ != nullptr; }
  qvex_init_dll_globals_fn init_entry() const { return init_; }
  qvex_fitfunc_fn fitfunc_entry() const { return fitfunc_; }
  qvex_get_dll_info_fn info_entry() const { return info_; }
  // The optional derivative entry (null when the module has none).
  qvex_fitfunc_jacobian_fn jacobian_entry() const { return jacobian_; }
  // The module's description text, or null when it exports none.
  const char* module_description() const { return description_; }
  // Looks up any other export (for tests and diagnostics); null if absent.
  void* symbol(const char* name) const;

  // Releases the module and clears the entries.
  void reset();

 private:
  void* module_ = nullptr;
  qvex_init_dll_globals_fn init_ = nullptr;
  qvex_fitfunc_fn fitfunc_ = nullptr;
  qvex_get_dll_info_fn info_ = nullptr;
  qvex_fitfunc_jacobian_fn jacobian_ = nullptr;
  const char* description_ = nullptr;
};

}  // namespace qvex
