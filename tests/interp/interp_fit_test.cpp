// A whole fit through the interpreted provider, against the same model as a plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fit/fit_run.h"
#include "fit/objectives.h"
#include "fit/simplex.h"
#include "interp/driver.h"
#include "plugins/plugin_provider.h"
#include "workspace/data_file.h"

namespace qvex::interp {
namespace {

// The same decay data is fitted twice, once with the model as a plug-in and once as interpreted
// source, and the two results must agree. Each fit has its own frontend and Workspace, prepared
// identically before its model is loaded and run_fit is called.
const std::string kExample = std::string(QVEX_SOURCE_DIR) + "/examples/decay";

// Keeps the messages of a fit so that a failed assertion can print them.
class QuietFrontend : public SilentFrontend {
 public:
  void show_message(const std::string& text) override { messages += text + "\n"; }
  std::string messages;
};

// The decay example: P1 fixed at 0, P2 and P3 varied from a poor start.
void set_up_decay(Workspace& ws) {
  ASSERT_TRUE(load_data_file(ws, kExample + "/decay.dat").ok());
  install_objectives(ws);
  ws.settings.options.residual_type = OBJ_SUM_SQUARE_DIFF;
  ws.settings.options.fit_tolerance = 1e-10;
  ws.settings.options.max_no_iterations = 20000;
  ws.settings.options.graph_update = 1000000;
  ws.settings.options.param_update = 1000000;
  const double start[] = {0, 6, 1};
  const double inc[] = {0.1, 1, 0.5};
  for (int i = 0; i < 3; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%-15g   //p%d", start[i], i + 1);
    // The first parameter starts at 0, below the limit of 0.01 given to the others, so it takes
    // the default lower limit.
    ASSERT_TRUE(append_param(ws.params, start[i], inc[i], i == 0 ? kDefaultLowerLimit : 0.01, 100,
                             std::string("//p") + std::to_string(i + 1), text));
  }
  // Marks count from 1, so these are P2 and P3.
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  ASSERT_TRUE(ws.params.marks.toggle(3).ok());
}

TEST(InterpretedFit, ReachesTheParametersOfThePlugin) {
  QuietFrontend plugin_frontend;
  Workspace plugin_ws(&plugin_frontend);
  set_up_decay(plugin_ws);
  PluginProvider plugins;
  plugin_ws.fit_providers[FITFN_PLUGIN] = &plugins;
  Status loaded = load_plugin_function(plugin_ws, plugins,
                                       std::string(QVEX_PLUGIN_DIR) + "/decay1" QVEX_PLUGIN_SUFFIX);
  ASSERT_TRUE(loaded.ok()) << loaded.message;
  ASSERT_EQ(run_fit(plugin_ws), FitOutcome::kConverged) << plugin_frontend.messages;

  QuietFrontend interp_frontend;
  Workspace ws(&interp_frontend);
  set_up_decay(ws);
  Interpreter interp;
  install_interpreted_provider(ws, interp);
  ASSERT_TRUE(load_source(ws, kExample + "/fitfunc.c").ok());
  ws.settings.fitfn_kind = FITFN_INTERPRETED;
  ASSERT_EQ(run_fit(ws), FitOutcome::kConverged) << interp_frontend.messages;

  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    // The absolute term matters for P1, whose value of 0 reduces the relative term to nothing.
    EXPECT_NEAR(ws.params.value[i], plugin_ws.params.value[i],
                1e-9 * std::fabs(plugin_ws.params.value[i]) + 1e-12);
  }
  // Agreement alone would also hold if both fits stopped at the same wrong point, so the
  // interpreted one is checked against known values too.
  EXPECT_NEAR(ws.params.value[2], 10.0, 0.2);
  EXPECT_NEAR(ws.params.value[3], 2.5, 0.2);
  EXPECT_NEAR(ws.fit.error_value, plugin_ws.fit.error_value,
              1e-12 + 1e-9 * plugin_ws.fit.error_value);
}

}  // namespace
}  // namespace qvex::interp
