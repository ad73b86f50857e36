// Runs a fuzz target once over every file of the directories (or files) given.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int run_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // an empty input still points at a buffer, as libFuzzer's do (the targets
  // hand it to fwrite and memcpy, which take no null pointer)
  static const char kNoBytes[1] = {};
  const char* data = bytes.empty() ? kNoBytes : bytes.data();
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(p))
        if (entry.is_regular_file()) runs += run_file(entry.path());
    } else {
      runs += run_file(p);
    }
  }
  std::printf("%d inputs ran\n", runs);
  return 0;
}
