// qvex_make_guide: writes the user guide generated from the help file.
//
//   qvex_make_guide HELPFILE GUIDE
//
// Run by "make guide" after the help file changed; a test checks that the
// committed guide is what this writes.
#include <cstdio>
#include <string>

#include "help/help_guide.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: qvex_make_guide HELPFILE GUIDE\n", stderr);
    return 2;
  }
  std::string guide;
  qvex::Status s = qvex::help_file_to_guide(argv[1], guide);
  if (!s.ok()) {
    std::fprintf(stderr, "qvex_make_guide: %s\n", s.message.c_str());
    return 1;
  }
  FILE* f = std::fopen(argv[2], "w");
  if (f == nullptr || std::fwrite(guide.data(), 1, guide.size(), f) != guide.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "qvex_make_guide: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
