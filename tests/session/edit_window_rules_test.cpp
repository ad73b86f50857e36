// The menu rules and the session while the Edit Parameter window is open.
#include <gtest/gtest.h>

#include <thread>

#include "session/menu_rules.h"
#include "session/session.h"
#include "session_test_support.h"

namespace qvex {
namespace {

TEST(EditWindowRules, WhileTheWindowIsOpenNoFitParameterDialogOrRestoreIsOffered) {
  MenuFacts f;
  f.nparams = 3;
  f.plugin_loaded = true;
  f.data_loaded = true;
  // Plug-in, data and three parameters are all present, so the open window is the only fact set
  // here that speaks against the commands below.
  f.edit_window_open = true;
  const MenuState s = menu_state(f);
  for (int id : {kCmdFit, kCmdMark, kCmdEditParams, kCmdAddParam, kCmdDeleteParams, kCmdCloneParams,
                 kCmdRestoreState}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(s.at(id).enabled);
  }
  // the rest of the window stays usable
  for (int id : {kCmdShowCurrent, kCmdNewDatafile, kCmdSaveStateAs, kCmdExcludeRegion}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(s.at(id).enabled);
  }
  // Only the window fact changes, so Fit coming back pins its refusal above on edit_window_open.
  f.edit_window_open = false;
  EXPECT_TRUE(menu_state(f).at(kCmdFit).enabled);
}

TEST(EditWindowRules, AnEvaluationOfTheWindowCountsAsARunningFit) {
  Session session(nullptr, ".");
  Workspace& ws = session.workspace();
  testing_support::LineModel model;
  ws.fit_providers[FITFN_PLUGIN] = &model;
  testing_support::load_line_data(ws);
  testing_support::add_params(ws, {"a", "b"});
  // Set before the request, so that the evaluation stays in progress until it is aborted and
  // cannot end during the checks below.
  model.spin = true;
  ASSERT_TRUE(session.edit_evaluator().request_update(1, {"2", "1", "-9", "9"}));
  EXPECT_TRUE(session.fit_running());  // at once, before the worker has begun
  EXPECT_TRUE(session.menu_facts().fit_running);
  EXPECT_FALSE(session.new_data_file(nullptr).ok());
  while (!model.spinning.load()) std::this_thread::yield();
  // The loop above makes the abort meet a model already spinning; wait_idle comes before the last
  // check because the evaluation ends on the worker.
  session.abort_fit();
  session.edit_evaluator().wait_idle();
  EXPECT_FALSE(session.fit_running());
}

}  // namespace
}  // namespace qvex
