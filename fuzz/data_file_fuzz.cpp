// Fuzz target: the data file reader on arbitrary bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "workspace/data_file.h"
#include "workspace/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qvex_fuzz_data_" + std::to_string(getpid()) + ".dat";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  qvex::Status status;
  auto d = qvex::read_data_file(path, status);
  if (d) {
    // every cell is defined: reading them all must be clean under the sanitizers
    double sum = 0;
    for (double v : d->values) sum += v;
    if (d->npoints < 2 || d->ncols < 5) __builtin_trap();
    if (d->values.size() != static_cast<size_t>(d->npoints) * static_cast<size_t>(d->ncols) ||
        d->values.size() > qvex::kMaxDataCells)
      __builtin_trap();
    (void)sum;
  } else if (status.message.empty()) {
    __builtin_trap();
  }
  return 0;
}
