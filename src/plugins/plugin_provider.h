// Plug-in provider: the workspace's plug-in slot, loading and releasing it, evaluating through it.
#pragma once

#include <optional>
#include <string>

#include "plugins/plugin_library.h"
#include "text/status.h"
#include "text/text_list.h"
#include "workspace/workspace.h"

namespace qvex {

// The FITFN_PLUGIN entry of fit_providers. It owns the one loaded plug-in.
// Initialisation follows the init-pending flag that every mask computation
// sets: before the first call after one, the plug-in is given the captured
// point, column and parameter counts and the addresses of the data matrix and
// of value_ref; a refused initialise shows its message, signals a provider
// failure (signal_provider_failure) and leaves the init-pending flag set, so
// the next evaluation tries again.
class PluginProvider : public FitProvider {
 public:
  // `program_dir` is where the plug-in folders are looked for (plugin_search.h).
  explicit PluginProvider(std::string program_dir);
  PluginProvider();  // for the running program's own directory

  // Load plug-in: discards the interpreted source (exec list lines, its
  // unsaved-changes mark and its run state), releases the loaded module, then
  // loads `name` (found as find_plugin says). On failure the slot stays empty
  // and the status is "cannot load dll " with the failing module's name.
  Status load(Workspace& ws, const std::string& name);

  void evaluate(Workspace& ws) override;
  bool available(const Workspace& ws) const override;
  void release() override { library_.reset(); }
  // A loaded plug-in that exports fitfunc_jacobian.
  bool has_jacobian(const Workspace& ws) const override;
  bool evaluate_jacobian(Workspace& ws, double* jacobian) override;

  const PluginLibrary& library() const { return library_; }
  const std::string& program_dir() const { return program_dir_; }
  // The loader's full text for the last failed load ("" after a success).
  const std::string& loader_error() const { return loader_error_; }

 private:
  PluginLibrary library_;
  std::string program_dir_;
  std::string loader_error_;

  // Initialises when pending; false (with the failure shown and signalled) when
  // the plug-in refuses.
  bool ready(Workspace& ws);
};

// The initialise step of the provider: the result of calling the plug-in's
// initialise entry with the captured arguments, or QVEX_INIT_NOT_LOADED when
// there is no module, no initialise or no evaluate entry, or nothing captured.
int initialise_plugin(const PluginLibrary& library, const ProviderInit& init);

// The message a refused initialise shows; empty for an accepted result.
std::string init_failure_message(int result);

// The "on OK" part of the Load DLL command: stores `path` in function_file_name
// and last_plugin_pattern, loads it, and selects FITFN_PLUGIN on success; on
// failure fitfn_kind stays as it was and the status carries the message.
Status load_plugin_function(Workspace& ws, PluginProvider& provider, const std::string& path);

// The "~DLL Info" lines: with FITFN_PLUGIN selected and a describe entry
// present, a fresh list of the plug-in's description lines, in order; else
// nothing. When an append fails, `status` carries its message and the list
// holds the lines appended before it.
std::optional<TextList> dll_info_lines(const Workspace& ws, const PluginProvider& provider,
                                       Status& status);

}  // namespace qvex
