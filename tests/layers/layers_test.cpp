// The layers of src/: which folder may include which, read from the includes
// of every source file. The table is the one CONTRIBUTING.md shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each folder of src/ and the folders its files may include besides its own.
// Arrows point down only; a folder that is not in this table is refused.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"text", {}},
    {"workspace", {"text"}},
    {"fit", {"text", "workspace"}},
    {"persist", {"text", "workspace"}},
    {"plugins", {"text", "workspace"}},
    {"interp", {"text", "workspace"}},
    {"params", {"text", "workspace", "fit"}},
    {"plot", {"text", "workspace"}},
    {"help", {"text"}},
    {"session",
     {"text", "workspace", "fit", "persist", "plugins", "interp", "params", "plot", "help"}},
    {"cli",
     {"text", "workspace", "fit", "persist", "plugins", "interp", "params", "plot", "help",
      "session"}},
    {"ui",
     {"text", "workspace", "fit", "persist", "plugins", "interp", "params", "plot", "help",
      "session"}},
    {"app",
     {"text", "workspace", "fit", "persist", "plugins", "interp", "params", "plot", "help",
      "session", "cli", "ui"}},
};

// Only the window's folders may include Qt.
const std::set<std::string> kQtFolders = {"ui", "app"};

// A plug-in (a folder under src/plugins/) links nothing of the program: it sees
// the calling contract and the header-only helper for writing one.
const std::set<std::string> kPluginMayInclude = {"plugins/plugin_abi.h",
                                                 "plugins/plugin_template.h"};

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".c" || ext == ".cpp";
}

// The text between the quotes or angle brackets of an #include line, with
// the bracket that opened it; empty when the line is no include.
bool parse_include(const std::string& line, std::string& target, char& open) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
  open = line[i];
  const size_t end = line.find(open == '"' ? '"' : '>', i + 1);
  if (end == std::string::npos) return false;
  target = line.substr(i + 1, end - i - 1);
  return true;
}

bool is_qt_header(const std::string& target) {
  return target.size() > 1 && target[0] == 'Q' &&
         std::isupper(static_cast<unsigned char>(target[1]));
}

// Every include of the files under `src` that breaks the table, as
// "src/<file>:<line>: <include>: <why>".
std::vector<std::string> layer_violations(const fs::path& src) {
  std::vector<std::string> out;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(src))
    if (e.is_regular_file() && is_source(e.path())) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const fs::path rel = fs::relative(file, src);
    const std::string where = "src/" + rel.generic_string();
    auto part = rel.begin();
    const std::string folder = part->string();
    if (std::next(part) == rel.end()) {
      out.push_back(where + ": a source file belongs in one of the layer folders");
      continue;
    }
    const auto row = kMayInclude.find(folder);
    if (row == kMayInclude.end()) {
      out.push_back(where + ": folder src/" + folder + " has no row in the layer table");
      continue;
    }
    // src/plugins/<name>/... is a plug-in, not the host.
    const bool plugin = folder == "plugins" && std::distance(rel.begin(), rel.end()) > 2;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::string target;
      char open = 0;
      if (!parse_include(line, target, open)) continue;
      const std::string at = where + ":" + std::to_string(n) + ": " +
                             line.substr(0, line.find_last_not_of(" \t\r") + 1) + ": ";
      if (open == '<') {
        if (is_qt_header(target) && !kQtFolders.count(folder))
          out.push_back(at + "Qt is used only in src/ui and src/app");
        continue;
      }
      if (plugin) {
        if (!kPluginMayInclude.count(target))
          out.push_back(
              at + "a plug-in includes only plugins/plugin_abi.h and plugins/plugin_template.h");
        continue;
      }
      const size_t slash = target.find('/');
      if (slash == std::string::npos) {
        out.push_back(at + "name the folder of the header (\"" + folder + "/...\")");
        continue;
      }
      const std::string to = target.substr(0, slash);
      if (to == folder || row->second.count(to)) continue;
      std::string allowed;
      for (const std::string& f : row->second) allowed += (allowed.empty() ? "" : ", ") + f;
      out.push_back(at + folder + " may include only its own folder" +
                    (allowed.empty() ? std::string() : " and " + allowed));
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(Layers, EveryIncludeUnderSrcFollowsTheTable) {
  const std::vector<std::string> bad = layer_violations(fs::path(QVEX_SOURCE_DIR) / "src");
  EXPECT_TRUE(bad.empty()) << joined(bad);
}

TEST(Layers, TheTableHasNoLoopAndNamesOnlyItsOwnFolders) {
  // A depth-first walk: a folder met again while it is still open closes a loop.
  std::map<std::string, int> state;  // 0 unseen, 1 open, 2 done
  std::vector<std::string> loops;
  std::function<void(const std::string&)> visit = [&](const std::string& f) {
    state[f] = 1;
    for (const std::string& to : kMayInclude.at(f)) {
      ASSERT_TRUE(kMayInclude.count(to)) << f << " names " << to << ", which has no row";
      if (state[to] == 1) loops.push_back(f + " -> " + to);
      if (state[to] == 0) visit(to);
    }
    state[f] = 2;
  };
  for (const auto& [f, _] : kMayInclude)
    if (state[f] == 0) visit(f);
  EXPECT_TRUE(loops.empty()) << joined(loops);
}

// The checker itself, on a small tree with one file per case.
class LayerCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // a private folder: another checkout may run the same test at the same time
    root_ =
        fs::path(::testing::TempDir()) /
        ("layers_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "_" + std::to_string(getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  fs::path root_;
};

TEST_F(LayerCheckerTest, NamesTheFileTheLineAndTheRuleOfEachBadInclude) {
  struct Case {
    const char* file;
    const char* text;
    const char* expected;  // empty: no complaint
  };
  const Case cases[] = {
      {"fit/down.cpp",
       "#include \"fit/down.h\"\n#include \"workspace/workspace.h\"\n#include <vector>\n", ""},
      {"fit/up.cpp", "// a fit module\n#include \"session/session.h\"\n",
       "src/fit/up.cpp:2: #include \"session/session.h\": fit may include only its own folder and "
       "text, workspace"},
      {"plot/sibling.h", "  #  include \"persist/reports.h\"\n",
       "src/plot/sibling.h:1:   #  include \"persist/reports.h\": plot may include only its own "
       "folder and text, workspace"},
      {"text/bottom.cpp", "#include \"workspace/workspace.h\"\n",
       "src/text/bottom.cpp:1: #include \"workspace/workspace.h\": text may include only its own "
       "folder"},
      {"session/qt.cpp", "#include <QString>\n",
       "src/session/qt.cpp:1: #include <QString>: Qt is used only in src/ui and src/app"},
      {"ui/qt.cpp", "#include <QString>\n#include \"session/session.h\"\n", ""},
      {"help/bare.cpp", "#include \"help.h\"\n",
       "src/help/bare.cpp:1: #include \"help.h\": name the folder of the header (\"help/...\")"},
      {"plugins/peak/peak.c",
       "#include \"plugins/plugin_template.h\"\n#include \"plugins/plugin_provider.h\"\n",
       "src/plugins/peak/peak.c:2: #include \"plugins/plugin_provider.h\": a plug-in includes only "
       "plugins/plugin_abi.h and plugins/plugin_template.h"},
      {"plugins/plugin_host.cpp",
       "#include \"plugins/plugin_provider.h\"\n#include \"workspace/workspace.h\"\n", ""},
      {"attic/old.cpp", "#include \"text/status.h\"\n",
       "src/attic/old.cpp: folder src/attic has no row in the layer table"},
      {"loose.cpp", "\n", "src/loose.cpp: a source file belongs in one of the layer folders"},
      {"fit/notes.txt", "#include \"session/session.h\"\n", ""},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    write(c.file, c.text);
    if (*c.expected) expected.push_back(c.expected);
  }
  std::vector<std::string> got = layer_violations(root_);
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
