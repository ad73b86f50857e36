/*
 * Loads a shared library through dlopen and hands out its entries as typed function pointers.
 * PluginLibrary::open gets the handle from open_module, then looks up the contract's exports once
 * and stores them, so a caller only tests a pointer for null. Those pointers lead into the module
 * and are good only while its handle is open, which is why reset() drops them together.
 */
#include "plugins/plugin_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

namespace qvex {

void* open_module(const std::string& path, std::string& error) {
  // The loader would wait on a pipe for ever and read a device without end.
  struct stat info;
  // Only a path with a slash is checked, because dlopen looks a bare name up in its library search
  // path. When stat fails the path still goes to dlopen, which supplies the error text.
  if (path.find('/') != std::string::npos && ::stat(path.c_str(), &info) == 0 &&
      !S_ISREG(info.st_mode)) {
    error = path + ": not a regular file";
    return nullptr;
  }
  dlerror();  // forget an older error
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a fit; RTLD_LOCAL keeps
  // the equally named exports of several plug-ins out of each other's symbol lookup.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module) return module;
  const char* text = dlerror();
  error = text ? text : path;
  return nullptr;
}

// A null handle must not reach dlsym: glibc reads it as RTLD_DEFAULT and would search the whole
// program.
void* find_export(void* module, const char* name) {
  return module ? dlsym(module, name) : nullptr;
}

void close_module(void* module) {
  if (module) dlclose(module);
}

std::string failing_module_name(const std::string& loader_error, const std::string& path) {
  // The path must be followed by a colon or the end: for "/p/a.so" the text "/p/a.so.1: ..."
  // yields "/p/a.so.1".
  if (loader_error.compare(0, path.size(), path) == 0 &&
      (loader_error.size() == path.size() || loader_error[path.size()] == ':'))
    return path;
  const size_t colon = loader_error.find(": ");
  return colon == std::string::npos ? loader_error : loader_error.substr(0, colon);
}

namespace {

// The loader hands back every export as a data address; the contract fixes the
// type of each entry, so this is the one place that turns one into the other.
template <typename Fn>
Fn entry_as(void* address) {
  return reinterpret_cast<Fn>(address);
}

}  // namespace

PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      init_(std::exchange(other.init_, nullptr)),
      fitfunc_(std::exchange(other.fitfunc_, nullptr)),
      info_(std::exchange(other.info_, nullptr)),
      description_(std::exchange(other.description_, nullptr)) {}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
  if (this != &other) {
    reset();
    module_ = std::exchange(other.module_, nullptr);
    init_ = std::exchange(other.init_, nullptr);
    fitfunc_ = std::exchange(other.fitfunc_, nullptr);
    info_ = std::exchange(other.info_, nullptr);
    jacobian_ = std::exchange(other.jacobian_, nullptr);
    description_ = std::exchange(other.description_, nullptr);
  }
  return *this;
}

PluginLibrary::~PluginLibrary() {
  reset();
}

PluginLibrary PluginLibrary::open(const std::string& path, Status& status,
                                  std::string* loader_error) {
  PluginLibrary library;
  std::string error;
  library.module_ = open_module(path, error);
  if (!library.module_) {
    std::string name = failing_module_name(error, path);
    if (name.size() > kMaxModuleNameLength) name.resize(kMaxModuleNameLength);
    status = Status::failure("cannot load dll " + name);
    if (loader_error) *loader_error = error;
    return library;
  }
  library.init_ =
      entry_as<qvex_init_dll_globals_fn>(find_export(library.module_, QVEX_INIT_EXPORT));
  library.fitfunc_ = entry_as<qvex_fitfunc_fn>(find_export(library.module_, QVEX_FITFUNC_EXPORT));
  library.info_ = entry_as<qvex_get_dll_info_fn>(find_export(library.module_, QVEX_INFO_EXPORT));
  library.jacobian_ =
      entry_as<qvex_fitfunc_jacobian_fn>(find_export(library.module_, QVEX_JACOBIAN_EXPORT));
  library.description_ =
      static_cast<const char*>(find_export(library.module_, QVEX_DESCRIPTION_EXPORT));
  status = Status::success();
  if (loader_error) loader_error->clear();
  return library;
}

void* PluginLibrary::symbol(const char* name) const {
  return find_export(module_, name);
}

void PluginLibrary::reset() {
  // The handle is nulled as it is closed, so a second reset, or the destructor after one, closes
  // nothing.
  close_module(std::exchange(module_, nullptr));
  init_ = nullptr;
  fitfunc_ = nullptr;
  info_ = nullptr;
  jacobian_ = nullptr;
  description_ = nullptr;
}

}  // namespace qvex
