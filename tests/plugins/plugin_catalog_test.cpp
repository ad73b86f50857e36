// What the catalog says of a library: a plug-in exports one of the plug-in
// entries at least; any other shared library exports none.
#include "plugins/plugin_catalog.h"

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace qvex {
namespace {

using testing::delivered_plugin_path;
using testing::test_module_path;

TEST(PluginCatalog, ALibraryWithoutPluginEntriesIsNoPlugin) {
  struct Case {
    std::string path;
    bool has_entries;
  } cases[] = {
      {delivered_plugin_path("decay1"), true},
      {test_module_path("no_init"), true},     // fitfunc only
      {test_module_path("no_fitfunc"), true},  // init_dll_globals and get_dll_info
      {QVEX_NOT_A_PLUGIN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PluginSummary s = describe_plugin(c.path, "");
    EXPECT_EQ(s.load_error, "");
    EXPECT_EQ(s.has_entries, c.has_entries);
  }
}

}  // namespace
}  // namespace qvex
