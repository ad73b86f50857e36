#include "plugins/plugin_provider.h"

#include <utility>

#include "plugins/plugin_search.h"

namespace qvex {

PluginProvider::PluginProvider(std::string program_dir) : program_dir_(std::move(program_dir)) {}

PluginProvider::PluginProvider() : PluginProvider(program_directory()) {}

namespace {

// The interpreted function is gone once a plug-in takes its place.
void discard_interpreted_source(Workspace& ws) {
  RingItem& exec = ws.named_lists.exec();
  exec.lines.clear();
  exec.changed = 0;
  exec.run_state = 0;
}

std::string load_failure_text(std::string name) {
  if (name.size() > kMaxModuleNameLength) name.resize(kMaxModuleNameLength);
  return "cannot load dll " + name;
}

}  // namespace

Status PluginProvider::load(Workspace& ws, const std::string& name) {
  discard_interpreted_source(ws);
  library_.reset();
  // Whatever was initialised before, the new module has not been.
  ws.provider_init.init_pending = true;

  const std::string path = find_plugin(name, program_dir_);
  Status status;
  library_ = PluginLibrary::open(path, status, &loader_error_);
  if (status.ok()) return status;
  // A bare name found nowhere is reported as the user wrote it, not as the
  // "./name" that kept the loader from searching its own library path.
  if (path != name && failing_module_name(loader_error_, path) == path)
    status.message = load_failure_text(name);
  return status;
}

bool PluginProvider::available(const Workspace&) const {
  return library_.loaded();
}

int initialise_plugin(const PluginLibrary& library, const ProviderInit& init) {
  const qvex_init_dll_globals_fn initialise = library.init_entry();
  // A module without fitfunc cannot evaluate: it is as good as not loaded.
  if (!initialise || !library.fitfunc_entry()) return QVEX_INIT_NOT_LOADED;
  // Only a mask computation captures the arguments; without one there is no
  // data matrix to hand over.
  if (!init.values || !init.value_ref) return QVEX_INIT_NOT_LOADED;
  // The result is one byte, read as signed.
  const signed char result =
      initialise(init.npoints, init.ncols, init.nparams, init.values, init.value_ref);
  return result;
}

std::string init_failure_message(int result) {
  switch (result) {
    case QVEX_INIT_NOT_LOADED:
      return "DLL not properly loaded";
    case QVEX_INIT_WRONG_PARAMS:
      return "Wrong number of parameters";
    case QVEX_INIT_WRONG_COLUMNS:
      return "Wrong number of data Columns";
    default:
      return {};
  }
}

bool PluginProvider::ready(Workspace& ws) {
  ProviderInit& init = ws.provider_init;
  if (init.init_pending || !library_.fitfunc_entry()) {
    const std::string failure = init_failure_message(initialise_plugin(library_, init));
    if (!failure.empty()) {
      ws.frontend().show_message(failure);
      signal_provider_failure(ws.fit);
      return false;
    }
    init.init_pending = false;
  }
  return true;
}

void PluginProvider::evaluate(Workspace& ws) {
  if (ready(ws)) library_.fitfunc_entry()();
}

bool PluginProvider::has_jacobian(const Workspace&) const {
  return library_.jacobian_entry() != nullptr;
}

// The array is as long as the parameter count the plug-in was initialised with
// (the workspace's nparams, which an accepted initialise checked).
bool PluginProvider::evaluate_jacobian(Workspace& ws, double* jacobian) {
  if (!library_.jacobian_entry()) return false;
  if (ready(ws)) library_.jacobian_entry()(jacobian);
  return true;
}

Status load_plugin_function(Workspace& ws, PluginProvider& provider, const std::string& path) {
  ws.settings.function_file_name = path;
  ws.settings.last_plugin_pattern = path;
  Status status = provider.load(ws, path);
  if (status.ok()) ws.settings.fitfn_kind = FITFN_PLUGIN;
  return status;
}

std::optional<TextList> dll_info_lines(const Workspace& ws, const PluginProvider& provider,
                                       Status& status) {
  status = Status::success();
  const qvex_get_dll_info_fn describe = provider.library().info_entry();
  if (ws.settings.fitfn_kind != FITFN_PLUGIN || !describe) return std::nullopt;
  TextList lines;
  const char* const* line = describe();
  for (; line && *line; ++line)
    if (!lines.append(*line, &status)) break;
  return lines;
}

}  // namespace qvex
