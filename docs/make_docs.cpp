// qvex_make_docs: writes the manual pages and the bash completions of the
// programs, generated from their option tables, so they never disagree with
// --help or with what the programs accept.
//
//   qvex_make_docs OUTDIR VERSION DATE
//
// writes OUTDIR/man1/<program>.1 for qvex, qvex-fit and qvex-interp, and
// OUTDIR/completions/<program> for the two command-line tools.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/program_usage.h"

namespace {

bool write_file(const std::filesystem::path& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: qvex_make_docs OUTDIR VERSION DATE\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out / "man1", ec);
  std::filesystem::create_directories(out / "completions", ec);
  for (const qvex::ProgramPage& page : qvex::program_pages()) {
    if (!write_file(out / "man1" / (page.name + ".1"), qvex::man_page(page, argv[2], argv[3]))) {
      std::fprintf(stderr, "qvex_make_docs: cannot write the page of %s\n", page.name.c_str());
      return 1;
    }
    if (page.name == "qvex") continue;  // the window takes only a state file
    if (!write_file(out / "completions" / page.name, qvex::bash_completion(page))) {
      std::fprintf(stderr, "qvex_make_docs: cannot write the completion of %s\n",
                   page.name.c_str());
      return 1;
    }
  }
  return 0;
}
