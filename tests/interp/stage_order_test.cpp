// The order of the interpreter's stages: every include inside src/interp
// points down the table of layers below or stays in its layer, and modules
// include each other in a loop only within the one layer that allows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qvex::interp {
namespace {

// A module: the files (by stem: name.h and name.cpp) that form one unit.
struct Module {
  // Serves as the key of the layer lookup, so it must be unique in the whole table: a second
  // module of the same name would overwrite the layer of the first.
  std::string name;
  // Each stem belongs to one module. The reverse lookup keeps one module per stem, so a stem
  // listed twice would count for the later entry alone.
  std::vector<std::string> stems;
};

// A layer's rank is its position in the table, index 0 being the lowest. An include is in order
// when the index of its target is not greater than that of the including file.
struct Layer {
  std::string name;
  std::vector<Module> modules;
  bool loop_allowed = false;  // its modules may include each other in a loop
};

// Bottom first. The error table lies below every stage, since each raises
// through it.
const std::vector<Layer>& interp_layers() {
  // Adding a source file to the folder means adding its stem here, and deleting one means removing
  // it, because the check reports a mismatch in either direction.
  static const std::vector<Layer> layers = {
      {"errors", {{"errors", {"errors"}}}},
      {"values",
       {{"values", {"values"}},
        {"cell_arith", {"cell_arith"}},
        {"math_functions", {"math_functions"}}}},
      {"storage", {{"storage", {"storage"}}}},
      {"name table",
       {{"name_code", {"name_code"}},
        {"keywords", {"keywords"}},
        {"name_table", {"name_table"}},
        {"fixed_names", {"fixed_names"}}}},
      {"tokens and token lines",
       {{"tokens", {"token_codes", "token_state", "token_line", "tokens"}}}},
      {"preprocessor and scanner",
       {{"scanner", {"scanner"}},
        {"token_encoder", {"token_encoder"}},
        {"macro_fold", {"macro_fold"}},
        {"preprocessor", {"preprocessor"}}}},
      {"runtime", {{"runtime", {"runtime"}}}},
      {"built-ins",
       {{"format", {"format"}},
        {"builtin_args", {"builtin_args"}},
        {"binding", {"binding"}},
        {"builtins", {"builtins"}}}},
      {"expressions, statements and local declarations",
       {{"expressions", {"expressions"}},
        {"builtin_call", {"builtin_call"}},
        {"statements", {"statements"}},
        {"local_declarations", {"local_declarations"}}},
       true},
      {"global declarations and the prescan", {{"declarations", {"declarations"}}}},
      {"vector loops",
       {{"vector_kernels", {"vector_kernels"}},
        {"vector_plan", {"vector_plan"}},
        {"vector_dependence", {"vector_dependence"}},
        {"vector_loop", {"vector_loop"}}}},
      {"driver", {{"driver", {"driver"}}, {"template_gen", {"template_gen"}}}},
  };
  // The table is built on the first call and lives until the program ends, so callers may hold the
  // reference.
  return layers;
}

// The sources of a folder: file name -> the interp/ headers it includes.
using Includes = std::map<std::string, std::vector<std::string>>;

// Looks at the folder itself and not at its subfolders. Keys are bare file names and the listed
// headers have lost their "interp/" prefix, so a header can be looked up directly as a key of the
// same map.
Includes read_includes(const std::filesystem::path& dir) {
  // Group 1 is the path behind "interp/". System headers and headers of other folders do not
  // match, nor does an include that is commented out with slashes, since just white space may
  // stand before the hash.
  static const std::regex include_line(R"re(^\s*#\s*include\s*"interp/([^"]+)")re");
  Includes out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    // The subscript creates the entry even when no include follows. A header without includes must
    // still be a key, or every file that includes it would be told that it does not exist.
    std::vector<std::string>& list = out[entry.path().filename().string()];
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, include_line)) list.push_back(m[1].str());
  }
  return out;
}

// Both "scanner.h" and "scanner.cpp" give "scanner", which is how the two halves of a unit meet in
// one module.
std::string stem_of(const std::string& file) {
  return std::filesystem::path(file).stem().string();
}

// Every break of the order in `files`, one line each; empty when it holds.
std::vector<std::string> order_problems(const Includes& files, const std::vector<Layer>& layers) {
  // Filled in a fixed order: table stems without a file, then the files by name, then the loops.
  // The checker's own test compares whole lists and relies on this order.
  std::vector<std::string> problems;
  std::map<std::string, size_t> layer_of;        // module -> layer index
  std::map<std::string, std::string> module_of;  // stem -> module
  for (size_t l = 0; l < layers.size(); ++l) {
    for (const Module& m : layers[l].modules) {
      layer_of[m.name] = l;
      for (const std::string& s : m.stems) module_of[s] = m.name;
    }
  }
  std::set<std::string> stems;
  for (const auto& [file, includes] : files) stems.insert(stem_of(file));
  for (const auto& [stem, module] : module_of)
    if (stems.count(stem) == 0) problems.push_back(stem + " is in the table but has no file");

  std::map<std::string, std::set<std::string>> edges;  // module -> modules it includes
  for (const auto& [file, includes] : files) {
    auto from = module_of.find(stem_of(file));
    if (from == module_of.end()) {
      problems.push_back(file + " belongs to no layer");
      continue;
    }
    for (const std::string& header : includes) {
      if (files.count(header) == 0) {
        problems.push_back(file + " includes interp/" + header + ", which does not exist");
        continue;
      }
      auto to = module_of.find(stem_of(header));
      // A header outside the table is reported when the outer loop reaches it as a file, so it is
      // skipped here. Includes within one module make no edge, otherwise a source including its
      // own header would look like a loop.
      if (to == module_of.end() || to->second == from->second) continue;
      const size_t lf = layer_of[from->second];
      const size_t lt = layer_of[to->second];
      // An upward include is reported here and left out of the edges, so that it does not show up
      // again as part of a loop. The edges that remain go down or stay level, hence any loop lies
      // within a single layer.
      if (lt > lf) {
        problems.push_back(file + " includes interp/" + header + ": \"" + layers[lt].name +
                           "\" lies above \"" + layers[lf].name + "\"");
        continue;
      }
      edges[from->second].insert(to->second);
    }
  }

  // Loops between modules: each strongly connected set of more than one
  // module, unless all of it lies in a layer that allows one (Tarjan).
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  int next = 0;
  // index numbers the modules in the order they are reached; low is the smallest index found to be
  // reachable among those still on the stack. For a and b including each other, a gets 0 and b
  // gets 1, b sees a on the stack and lowers its low to 0, and back in a low equals index, so both
  // are popped as one component.
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    // The subscript may add an empty set for a module without includes, also during the recursion.
    // That is harmless to this loop because inserting into a std::map leaves references to its
    // other elements valid.
    for (const std::string& w : edges[v]) {
      if (index.count(w) == 0) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack.count(w) != 0) {
        // A module already taken off the stack belongs to a finished component and must not lower
        // the value, or separate components would be merged.
        low[v] = std::min(low[v], index[w]);
      }
    }
    // Not the first module reached of its component: it stays on the stack until that first one
    // collects it.
    if (low[v] != index[v]) return;
    std::vector<std::string> component;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      component.push_back(w);
    } while (w != v);
    // A module alone is no loop, and it cannot have an edge to itself.
    if (component.size() < 2) return;
    const size_t l = layer_of[component.front()];
    const bool allowed = layers[l].loop_allowed &&
                         std::all_of(component.begin(), component.end(),
                                     [&](const std::string& m) { return layer_of[m] == l; });
    if (allowed) return;
    // Popping order depends on where the walk began; sorting gives a stable message such as "a b".
    std::sort(component.begin(), component.end());
    std::ostringstream text;
    text << "modules include each other in a loop:";
    for (const std::string& m : component) text << ' ' << m;
    problems.push_back(text.str());
  };
  for (const auto& [module, layer] : layer_of)
    if (index.count(module) == 0) visit(module);
  return problems;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(StageOrder, EveryIncludeOfTheInterpreterFollowsTheLayers) {
  const Includes files = read_includes(QVEX_INTERP_SOURCE_DIR);
  // A wrong folder stops here with its path instead of producing a long list of stems without
  // files.
  ASSERT_GT(files.size(), 20u) << "no sources found in " << QVEX_INTERP_SOURCE_DIR;
  const std::vector<std::string> problems = order_problems(files, interp_layers());
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

// The checker itself, on a small tree of three layers.
TEST(StageOrder, TheCheckerFindsEachKindOfBreak) {
  // Just the middle layer allows loops, so the same mutual include can be tried where it is
  // accepted (c and d) and where it is refused (a and b).
  const std::vector<Layer> layers = {
      {"low", {{"a", {"a"}}, {"b", {"b"}}}},
      {"middle", {{"c", {"c"}}, {"d", {"d"}}}, true},
      {"high", {{"e", {"e"}}}},
  };
  struct Case {
    const char* name;
    Includes files;
    std::vector<std::string> problems;
  };
  // Each case lists all five modules unless the absence is the point, as a module without files
  // adds a problem of its own. In the last case the missing e comes first because the table is
  // checked before the files, and a.h precedes f.cpp by name.
  const Case cases[] = {
      {"down, within a module and a loop where allowed",
       {{"a.h", {}},
        {"a.cpp", {"a.h"}},
        {"b.h", {"a.h"}},
        {"b.cpp", {"b.h"}},
        {"c.h", {"b.h"}},
        {"c.cpp", {"c.h", "d.h"}},
        {"d.h", {}},
        {"d.cpp", {"d.h", "c.h"}},
        {"e.h", {"c.h"}},
        {"e.cpp", {"e.h", "a.h"}}},
       {}},
      {"an include pointing up",
       {{"a.h", {}}, {"a.cpp", {"a.h", "c.h"}}, {"b.h", {}}, {"c.h", {}}, {"d.h", {}}, {"e.h", {}}},
       {"a.cpp includes interp/c.h: \"middle\" lies above \"low\""}},
      {"a loop in a layer that allows none",
       {{"a.h", {}},
        {"a.cpp", {"b.h"}},
        {"b.h", {}},
        {"b.cpp", {"a.h"}},
        {"c.h", {}},
        {"d.h", {}},
        {"e.h", {}}},
       {"modules include each other in a loop: a b"}},
      {"a file outside the table, a missing header and a listed module without files",
       {{"a.h", {"z.h"}}, {"b.h", {}}, {"c.h", {}}, {"d.h", {}}, {"f.cpp", {}}},
       {"e is in the table but has no file", "a.h includes interp/z.h, which does not exist",
        "f.cpp belongs to no layer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the full lists makes a surplus, missing or reordered message fail as well.
    EXPECT_EQ(order_problems(c.files, layers), c.problems);
  }
}

}  // namespace
}  // namespace qvex::interp
