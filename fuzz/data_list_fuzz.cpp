// Fuzz target: a --data-list on arbitrary bytes, one name a line and (--null)
// each ended by a NUL byte. Every name read is a whole entry of the list,
// never empty, without the separator in it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/series_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qvex_fuzz_list_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  for (const bool null_separated : {false, true}) {
    const char separator = null_separated ? '\0' : '\n';
    std::string error;
    auto files = qvex::read_data_list(path, null_separated, error);
    if (!files) {
      if (error.empty()) __builtin_trap();
      continue;
    }
    const size_t entries = static_cast<size_t>(std::count(data, data + size, separator)) + 1;
    if (files->size() > entries) __builtin_trap();
    for (const std::string& name : *files)
      if (name.empty() || name.find(separator) != std::string::npos) __builtin_trap();
  }
  return 0;
}
