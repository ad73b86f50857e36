/*
 * Finds plug-in modules in folders and reports what each one needs by loading it and calling into
 * it. A listing gathers the file names of a folder, opens every name not met before, copies its
 * description lines, probes the counts its initialise accepts and unloads it. A summary holds only
 * plain strings and numbers, so it stays valid after its module is gone.
 */
#include "plugins/plugin_catalog.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <set>

#include "plugins/plugin_abi.h"
#include "plugins/plugin_search.h"

namespace qvex {
namespace {

constexpr const char* kModuleSuffix = ".so";
// The widest data set a plug-in is offered while its column count is probed.
constexpr int kMaxProbedAdditionalColumns = 64;

bool has_suffix(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> module_files(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (has_suffix(name, kModuleSuffix)) names.push_back(name);
  }
  closedir(dir);
  return names;
}

PluginSummary summarize(const std::string& name, const std::string& path) {
  PluginSummary s;
  s.name = name;
  s.path = path;
  Status status;
  std::string loader_error;
  PluginLibrary library = PluginLibrary::open(path, status, &loader_error);
  if (!library.loaded()) {
    s.load_error = status.message;
    if (!loader_error.empty()) s.load_error += "\n" + loader_error;
    return s;
  }
  s.has_entries = library.init_entry() != nullptr || library.fitfunc_entry() != nullptr ||
                  library.info_entry() != nullptr;
  // The lines belong to the plug-in and vanish when `library` unloads at the end of this function,
  // so they are copied.
  if (auto info = library.info_entry()) {
    if (const char* const* lines = info())
      for (; *lines != nullptr; ++lines) s.description.emplace_back(*lines);
  }
  probe_counts(library, s.nparams, s.nadd);
  return s;
}

}  // namespace

void probe_counts(const PluginLibrary& library, std::optional<int>& nparams,
                  std::optional<int>& nadd) {
  nparams.reset();
  nadd.reset();
  qvex_init_dll_globals_fn init = library.init_entry();
  if (init == nullptr) return;
  // No point at all: a plug-in that keeps the addresses can never write through them.
  std::array<double, 8> values{};
  std::array<double, QVEX_PARAM_SLOTS> cells{};
  std::array<double*, QVEX_PARAM_SLOTS> refs{};
  for (int i = 0; i < QVEX_PARAM_SLOTS; ++i) refs[i] = &cells[i];
  refs[0] = nullptr;
  // Five columns are always there: x, y, the fit, the shown fit and the mask. A plug-in that takes
  // exactly 2 additional columns and 6 parameters first accepts at add 2, n 6, which is 7 columns;
  // it then refuses n 7 and 8 columns, so both counts are set.
  for (int add = 0; add <= kMaxProbedAdditionalColumns && !nadd; ++add) {
    for (int n = 1; n < QVEX_PARAM_SLOTS; ++n) {
      if (init(0, 5 + add, n, values.data(), refs.data()) != QVEX_INIT_ACCEPTED) continue;
      // Accepting two different counts means it accepts any: say nothing.
      bool any_params = n + 1 < QVEX_PARAM_SLOTS &&
                        init(0, 5 + add, n + 1, values.data(), refs.data()) == QVEX_INIT_ACCEPTED;
      bool any_columns = init(0, 6 + add, n, values.data(), refs.data()) == QVEX_INIT_ACCEPTED;
      if (!any_params) nparams = n;
      if (!any_columns) nadd = add;
      // Without a fixed column count the search ends here; otherwise nadd is set and ends the
      // outer loop.
      if (!nadd) return;
      break;
    }
  }
}

std::vector<PluginSummary> list_plugins(const std::string& program_dir) {
  std::vector<PluginSummary> out;
  std::set<std::string> seen;
  for (const std::string& folder : plugin_folders(program_dir)) {
    std::vector<std::string> names = module_files(folder);
    std::sort(names.begin(), names.end());
    // The name is recorded before loading, so a copy in a later folder is skipped without running
    // its code, even if the first one fails to load.
    for (const std::string& name : names)
      if (seen.insert(name).second) out.push_back(summarize(name, folder + "/" + name));
  }
  std::sort(out.begin(), out.end(),
            [](const PluginSummary& a, const PluginSummary& b) { return a.name < b.name; });
  return out;
}

PluginSummary describe_plugin(const std::string& name, const std::string& program_dir) {
  return summarize(name, find_plugin(name, program_dir));
}

}  // namespace qvex
