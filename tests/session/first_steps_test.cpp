// The empty plot's first steps: what is asked for depends on what is missing.
#include "session/first_steps.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qvex {
namespace {

bool mentions(const std::vector<std::string>& lines, const std::string& words) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(words) != std::string::npos; });
}

TEST(FirstSteps, AskForWhatIsMissingUntilDataIsLoaded) {
  struct Case {
    bool data, plugin, source;
    int16_t kind;
    int nparams;
    bool asks_model, asks_params;
  } cases[] = {
      {false, false, false, 1, 0, true, true},   // nothing at all
      {false, true, false, 1, 3, false, false},  // a plug-in and its parameters
      {false, true, false, 0, 3, true, false},   // a plug-in, but the source kind selected
      {false, false, true, 0, 0, false, true},   // a source without parameters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.plugin << c.source << c.kind << c.nparams);
    MenuFacts f;
    f.data_loaded = c.data;
    f.plugin_loaded = c.plugin;
    f.source_present = c.source;
    f.fitfn_kind = c.kind;
    f.nparams = c.nparams;
    const std::vector<std::string> lines = first_steps(f);
    EXPECT_TRUE(mentions(lines, "1. Load data: File > New Datafile..."));
    EXPECT_EQ(mentions(lines, "Load a model: Function > Compiled... > Load DLL"), c.asks_model);
    EXPECT_EQ(mentions(lines, "Param > Add"), c.asks_params);
    EXPECT_TRUE(mentions(lines, "Fit > Fit"));
  }
  MenuFacts loaded;
  loaded.data_loaded = true;
  EXPECT_TRUE(first_steps(loaded).empty());
}

}  // namespace
}  // namespace qvex
