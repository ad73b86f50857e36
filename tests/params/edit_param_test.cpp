/*
 * Checks parameter editing at two levels. The plain tests call the functions that show, store,
 * restore and place directly, while the fixture tests send updates and cancels through an
 * EditEvaluator, which stores, evaluates and redraws on its own thread. Wherever a cancel is
 * checked, begin_edit has run first, because it takes the values that the cancel writes back. The
 * line model can be made to spin or to run slowly, which holds an evaluation open long enough to
 * look at locks, refusals and painting from the test's thread.
 */
#include "params/edit_param.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "params/param_ops.h"
#include "plot/draw_plan.h"
#include "plot/view_commands.h"
#include "session_test_support.h"

namespace qvex {
namespace {

using testing_support::add_params;
using testing_support::line_texts;

TEST(EditParam, CancelAfterTwoUpdatesRestoresTheValuesFromBeforeOpening) {
  Workspace ws;
  // Parameter k gets the value 10k, the increment k and the limits -k and 100k, so "b" starts as
  // 20, 2, -2, 200.
  add_params(ws, {"a", "b"});
  EditParamState state;
  state.edit_index = 2;
  begin_edit(ws, state);
  store_edit_fields(ws, 2, {"5", "0.5", "-9", "9"});
  EXPECT_EQ(line_texts(ws)[1], "5                 //b");
  store_edit_fields(ws, 2, {"6", "0.25", "-8", "8"});
  // Parameter 1 was not the one opened, yet it also returns to 10 below: the backup covers the
  // values of the whole table. The second update must not renew the backup either, or "b" would
  // come back as 5.
  store_edit_fields(ws, 1, {"7", "1", "-1", "100"});
  restore_edit_backup(ws);
  EXPECT_EQ(ws.params.value[1], 10);
  EXPECT_EQ(ws.params.value[2], 20);
  EXPECT_EQ(line_texts(ws)[1], "20                //b");
  // increments and limits stay as the updates left them
  EXPECT_EQ(ws.params.increment[2], 0.25);
  EXPECT_EQ(ws.params.lower_limit[2], -8);
  EXPECT_EQ(ws.params.upper_limit[2], 8);
}

TEST(EditParam, FieldsShowTheParameterAndReadBackWithTheStandardConversion) {
  Workspace ws;
  add_params(ws, {"a", "b"});
  const EditFields f = edit_fields(ws, 2);
  EXPECT_EQ(f.value, "20");
  EXPECT_EQ(f.increment, "2");
  EXPECT_EQ(f.lower, "-2");
  EXPECT_EQ(f.upper, "200");
  // Conversion takes the leading part that reads as a number: "1e3x" gives 1000, and "abc", which
  // has none, stores 0 instead of leaving the old 10.
  store_edit_fields(ws, 1, {"abc", "1e3x", std::string(64, ' ') + "5", "-1e+307"});
  EXPECT_EQ(ws.params.value[1], 0.0);
  EXPECT_EQ(ws.params.increment[1], 1000);
  EXPECT_EQ(ws.params.lower_limit[1], 0.0);  // only 64 characters are read
  EXPECT_EQ(ws.params.upper_limit[1], -1e307);
  store_edit_fields(ws, 3, {"1", "1", "1", "1"});  // no parameter 3: nothing
  EXPECT_EQ(ws.params.value[3], 0.0);
}

TEST(EditParam, OpeningBringsTheIndexIntoTheTable) {
  Workspace ws;
  add_params(ws, {"a", "b"});
  EditParamState state;
  // With two parameters, index 7 is brought down to the last one, 2.
  state.edit_index = 7;
  begin_edit(ws, state);
  EXPECT_EQ(state.edit_index, 2);
}

TEST(EditWindowMoved, TheMoveOfItsOwnPlacingDoesNotCount) {
  WindowPlacement placement;
  EditParamState state;  // ignore_next_move starts set
  edit_window_moved(state, placement, 30, 40);
  EXPECT_EQ(placement.param_win_x, 0);
  EXPECT_TRUE(placement.placement_unchanged);
  EXPECT_FALSE(state.ignore_next_move);
  edit_window_moved(state, placement, 0, 0);  // where it is already
  EXPECT_TRUE(placement.placement_unchanged);
  edit_window_moved(state, placement, 30, 40);
  EXPECT_EQ(placement.param_win_x, 30);
  EXPECT_EQ(placement.param_win_y, 40);
  EXPECT_FALSE(placement.placement_unchanged);
  // Positions are held at the ends of the signed 16-bit range rather than wrapped: 99999 cut to 16
  // bits would come out as -31073.
  edit_window_moved(state, placement, 99999, -99999);
  EXPECT_EQ(placement.param_win_x, 32767);
  EXPECT_EQ(placement.param_win_y, -32768);
}

TEST(EditWindowPlace, SettingsCountUpwardsFromTheBottomOfTheScreen) {
  // a 200 high window whose lower edge is 100 above the bottom of a 768 screen
  EXPECT_EQ(edit_window_top(100, 200, 768), 468);
  EXPECT_EQ(edit_window_settings_y(468, 200, 768), 100);
  // The two functions undo each other, also for a negative setting: the top is 1080 - 150 + 5 =
  // 935, and 1080 - 150 - 935 gives -5 again.
  EXPECT_EQ(edit_window_settings_y(edit_window_top(-5, 150, 1080), 150, 1080), -5);
}

// A workspace with data and the line model, evaluating through a recorder.
class EditEvaluatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.set_frontend(&frontend);
    ws.fit_providers[FITFN_PLUGIN] = &model;
    ws.objectives[OBJ_SUM_ABS_DIFF] = testing_support::sum_abs_diff;
    testing_support::load_line_data(ws);
    add_params(ws, {"a", "b"});
    // With a = 1 and b = 2 the model meets the line data exactly, so the error is 0 until a test
    // changes a parameter.
    ws.params.value[1] = 1;
    ws.params.value[2] = 2;
    // Must follow the two assignments, or a cancel would bring back 10 and 20.
    begin_edit(ws, state);
  }
  void wait_until(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Members are destroyed in reverse order, so ws, which holds pointers to the frontend and the
  // model, has to be declared after both.
  testing_support::RecordingFrontend frontend;
  testing_support::LineModel model;
  Workspace ws;
  EditParamState state;
};

TEST_F(EditEvaluatorTest, AnUpdateIsStoredEvaluatedAndRedrawnOnTheWorker) {
  EditEvaluator worker(ws);
  std::atomic<int> done{0};
  // The test does not count on this callback having run when wait_idle returns, so it waits for
  // the counter separately.
  worker.set_done([&] { done.fetch_add(1); });
  ASSERT_TRUE(worker.request_update(2, {"3", "1", "-10", "10"}));
  worker.wait_idle();
  EXPECT_FALSE(worker.busy());
  EXPECT_EQ(ws.params.value[2], 3);
  EXPECT_TRUE(ws.fit.fit_valid);
  EXPECT_DOUBLE_EQ(ws.fit.error_value, 0 + 1 + 2);  // 1 + 3x against 1 + 2x
  EXPECT_EQ(frontend.redraws.load(), 1);
  EXPECT_EQ(frontend.rescales.load(), 1);
  while (done.load() == 0) std::this_thread::yield();

  // Without automatic scaling the cancel still redraws but does not rescale, so only the redraw
  // count goes up.
  ws.fit.auto_scale_y = false;
  ASSERT_TRUE(worker.request_cancel());
  worker.wait_idle();
  EXPECT_EQ(ws.params.value[2], 2);
  EXPECT_DOUBLE_EQ(ws.fit.error_value, 0.0);
  EXPECT_EQ(frontend.redraws.load(), 2);
  EXPECT_EQ(frontend.rescales.load(), 1);
}

TEST_F(EditEvaluatorTest, ASlowEvaluationKeepsTheCallerFreeAndHoldsTheFitLock) {
  EditEvaluator worker(ws);
  model.spin = true;
  ASSERT_TRUE(worker.request_update(1, {"4", "1", "-10", "10"}));
  EXPECT_TRUE(worker.busy());  // at once, before the worker has begun
  wait_until(model.spinning);
  EXPECT_TRUE(ws.fit.fit_lock.held());
  // The request is refused, not queued: parameter 1 still holds 4 once the worker is idle.
  EXPECT_FALSE(worker.request_cancel());  // one at a time
  // what the window does meanwhile: it only asks
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(worker.busy());
  // Ends only the evaluation. The new value was stored before the model ran and stays.
  ws.fit.abort_flag.store(true);  // "Abort Fit"
  worker.wait_idle();
  EXPECT_FALSE(ws.fit.fit_lock.held());
  EXPECT_EQ(ws.params.value[1], 4);
  // The cancel evaluates too, so with spin still set wait_idle would not return.
  model.spin = false;
  ASSERT_TRUE(worker.request_cancel());
  worker.wait_idle();
  EXPECT_EQ(ws.params.value[1], 1);
}

// What the window's painting does while the worker evaluates: the plan reads
// the mask and shown-fit columns (under shown_fit_lock) and fit_valid.
TEST_F(EditEvaluatorTest, PaintingWhileTheWorkerEvaluatesReadsNothingUnguarded) {
  PlotTransform t;
  ASSERT_TRUE(auto_scale_at_load(ws, t).ok());
  ws.view.region_ring.ring_add_item("0.5 -100 1.5 100");  // an exclude region: a mask to compute
  // Stretches each evaluation so that the painting loop overlaps it; the count of more than five
  // plans for five updates relies on this.
  model.delay_ms = 2;
  EditEvaluator worker(ws);
  int plans = 0;
  for (int k = 1; k <= 5; ++k) {
    ASSERT_TRUE(worker.request_update(1, {std::to_string(k), "1", "-10", "10"}));
    while (worker.busy()) {
      DrawPlan plan;
      std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);
      ASSERT_TRUE(build_paint_plan(ws.data.get(), ws.settings.options, ws.fit, t, plan).ok());
      ++plans;
    }
  }
  EXPECT_GT(plans, 5);
  EXPECT_EQ(ws.params.value[1], 5);
  // The region runs from 0.5 to 1.5 in x and so takes in the middle one of the points at x = 0, 1
  // and 2.
  EXPECT_EQ(ws.data->column(ws.data->mask_col())[1], 1.0);
}

TEST_F(EditEvaluatorTest, ClosingStopsALoopingEvaluationAndRefusesMore) {
  EditEvaluator worker(ws);
  model.spin = true;
  ASSERT_TRUE(worker.request_update(1, {"4", "1", "-10", "10"}));
  // Nothing here sets the abort flag, so close itself has to stop the spinning model and wait
  // until it has left.
  worker.close();
  EXPECT_FALSE(model.spinning.load());
  EXPECT_FALSE(worker.request_update(1, {"5", "1", "-10", "10"}));
  EXPECT_EQ(frontend.redraws.load(), 0);  // nothing reaches a closing window
}

TEST_F(EditEvaluatorTest, TheWorkerRunsOnALargeStack) {
  EditEvaluator worker(ws);
  std::atomic<size_t> stack{0};
  class StackProbe : public FitProvider {
   public:
    explicit StackProbe(std::atomic<size_t>& out) : out_(out) {}
    // Runs on the worker, so pthread_self names the worker's thread and not the test's.
    void evaluate(Workspace&) override {
      pthread_attr_t attr;
      pthread_getattr_np(pthread_self(), &attr);
      size_t size = 0;
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
      out_.store(size);
    }
    bool available(const Workspace&) const override { return true; }
    std::atomic<size_t>& out_;
  } probe(stack);
  ws.fit_providers[FITFN_PLUGIN] = &probe;
  // A cancel is enough to get an evaluation. The wait after it is needed because the worker writes
  // through probe and stack, which are locals of this test.
  ASSERT_TRUE(worker.request_cancel());
  worker.wait_idle();
  EXPECT_GE(stack.load(), size_t{8} * 1024 * 1024);
}

}  // namespace
}  // namespace qvex
