// Test helpers: a data matrix and parameter table laid out as the host lays them out.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/plugin_abi.h"
#include "plugins/plugin_library.h"

namespace qvex::testing {

inline std::string delivered_plugin_path(const std::string& name) {
  return std::string(QVEX_PLUGIN_DIR) + "/" + name + QVEX_PLUGIN_SUFFIX;
}

inline std::string test_module_path(const std::string& name) {
  return std::string(QVEX_TEST_MODULE_DIR) + "/" + name + QVEX_PLUGIN_SUFFIX;
}

// Same value, or both not a number.
inline bool same_double(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

// A column-major matrix of npoints x ncols with guard cells on both sides, and
// a 101-entry parameter pointer table whose entries point into `param`.
class PluginFrame {
 public:
  static constexpr int kGuard = 8;
  static constexpr double kSentinel = -12345.678;

  PluginFrame(int32_t npoints, int32_t nadd, int32_t nparams)
      : npoints_(npoints), ncols_(nadd + 5), nparams_(nparams) {
    storage_.assign(static_cast<size_t>(npoints_) * ncols_ + 2 * kGuard, kSentinel);
    for (int i = 1; i < QVEX_PARAM_SLOTS; ++i) ref_[i] = &param[i];
  }

  int32_t npoints() const { return npoints_; }
  int32_t ncols() const { return ncols_; }
  int32_t nparams() const { return nparams_; }
  double* values() { return storage_.data() + kGuard; }
  double* column(int c) { return values() + static_cast<size_t>(c) * npoints_; }
  double* fit() { return column(ncols_ - 3); }
  double* const* value_ref() { return ref_.data(); }
  std::array<double*, QVEX_PARAM_SLOTS>& refs() { return ref_; }
  const std::vector<double>& storage() const { return storage_; }
  size_t fit_offset() const { return kGuard + static_cast<size_t>(ncols_ - 3) * npoints_; }

  void set_column(int c, const std::vector<double>& v) {
    for (int i = 0; i < npoints_ && i < static_cast<int>(v.size()); ++i) column(c)[i] = v[i];
  }
  void set_params(const std::vector<double>& p) {  // p[0] is P1
    for (size_t i = 0; i < p.size() && i + 1 < param.size(); ++i) param[i + 1] = p[i];
  }

  std::array<double, QVEX_PARAM_SLOTS> param{};

 private:
  int32_t npoints_, ncols_, nparams_;
  std::vector<double> storage_;
  std::array<double*, QVEX_PARAM_SLOTS> ref_{};
};

// A plug-in opened through the loader, with its entries asserted present.
struct OpenedPlugin {
  PluginLibrary library;
  Status status;

  explicit OpenedPlugin(const std::string& path) { library = PluginLibrary::open(path, status); }
  bool ok() const {
    return library.loaded() && library.init_entry() && library.fitfunc_entry() &&
           library.info_entry();
  }
  int init(PluginFrame& f) { return init_with(f, f.ncols(), f.nparams()); }
  int init_with(PluginFrame& f, int32_t ncols, int32_t nparams) {
    return library.init_entry()(f.npoints(), ncols, nparams, f.values(), f.value_ref());
  }
  void fitfunc() { library.fitfunc_entry()(); }
  std::vector<std::string> info() const {
    std::vector<std::string> lines;
    for (const char* const* line = library.info_entry()(); *line; ++line) lines.emplace_back(*line);
    return lines;
  }
};

}  // namespace qvex::testing
