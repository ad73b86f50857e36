#include "ui/dialogs/edit_parameter_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "session_test_support.h"
#include "ui/plot_view.h"

namespace qvex {
namespace {

using testing_support::add_params;

// The window over a workspace with data and a line model that can be made slow.
class EditParameterDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.fit_providers[FITFN_PLUGIN] = &model;
    ws.objectives[OBJ_SUM_ABS_DIFF] = testing_support::sum_abs_diff;
    testing_support::load_line_data(ws);
    add_params(ws, {"a", "b"});
    ws.params.value[1] = 1;
    ws.params.value[2] = 2;
    ws.settings.placement.param_win_x = 40;
    ws.settings.placement.param_win_y = 50;
    dialog = std::make_unique<EditParameterDialog>(session, &main_window);
  }
  void TearDown() override { dialog.reset(); }

  // Lets the window's event loop run until the evaluation has been handed back.
  void wait_for_evaluation() {
    // Both conditions are needed: the worker may be done before the window has taken the result
    // and enabled its buttons. The loop gives up after 2000 passes without failing, so a hang
    // shows up in the checks that follow.
    for (int i = 0; i < 2000 && (dialog->evaluating() || !dialog->update_button()->isEnabled());
         ++i)
      QTest::qWait(1);
  }
  void set_value(const QString& text) {
    // Selecting everything first makes the typed text replace the old value instead of adding to
    // it.
    dialog->value()->selectAll();
    QTest::keyClicks(dialog->value(), text);
  }

  // The order of these members matters: the session takes the frontend's address, and ws and state
  // refer into the session. Members are destroyed in reverse, so the window goes before what it
  // uses.
  testing_support::RecordingFrontend frontend;
  testing_support::LineModel model;
  Session session{&frontend, "."};
  Workspace& ws = session.workspace();
  EditParamState& state = session.edit_state();
  QWidget main_window;
  std::unique_ptr<EditParameterDialog> dialog;
};

TEST_F(EditParameterDialogTest, OpensModelessOnTheParameterAtItsStoredPlace) {
  state.edit_index = 2;
  ASSERT_TRUE(dialog->open_editor());
  EXPECT_EQ(dialog->windowTitle(), "Edit Parameter");
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->labels()->count(), 2);
  EXPECT_EQ(dialog->labels()->currentText(), "//b");
  EXPECT_EQ(dialog->value()->text(), "2");
  EXPECT_EQ(dialog->increment()->text(), "2");
  EXPECT_EQ(dialog->lower()->text(), "-2");
  EXPECT_EQ(dialog->upper()->text(), "200");
  // The stored y counts from the bottom of the screen to the lower edge of the window, so the top
  // is the screen height less 50 less the window's own height.
  const int screen = dialog->screen()->geometry().height();
  EXPECT_EQ(dialog->geometry().topLeft(), QPoint(40, screen - 50 - dialog->geometry().height()));
  EXPECT_TRUE(ws.settings.placement.placement_unchanged);
  EXPECT_TRUE(session.edit_window_open());

  // Setting the index from code does not emit activated, which Qt sends only for a user's choice,
  // so the test emits it itself. Row 0 of the box is parameter 1.
  dialog->labels()->setCurrentIndex(0);
  emit dialog->labels()->activated(0);
  EXPECT_EQ(state.edit_index, 1);
  EXPECT_EQ(dialog->value()->text(), "1");
}

TEST_F(EditParameterDialogTest, EnterInTheValueFieldAppliesAndRedrawsAtOnce) {
  ASSERT_TRUE(dialog->open_editor());
  set_value("4");
  QTest::keyClick(dialog->value(), Qt::Key_Return);
  wait_for_evaluation();
  EXPECT_EQ(ws.params.value[1], 4);
  EXPECT_TRUE(dialog->isVisible());         // Update keeps the window open
  EXPECT_DOUBLE_EQ(ws.fit.error_value, 9);  // (4 + 2x) against (1 + 2x) at three points
  EXPECT_EQ(frontend.redraws.load(), 1);
  EXPECT_EQ(ws.params.param_list.head()->text.substr(0, 3), "4  ");
}

// Cancel goes back to the value at opening, 1, not to the 4 of the first update. The increment is
// not restored and stays 0.5. The error of 0 shows that the restored values were evaluated again.
TEST_F(EditParameterDialogTest, CancelAfterTwoUpdatesRestoresTheValuesFromBeforeOpening) {
  ASSERT_TRUE(dialog->open_editor());
  set_value("4");
  dialog->update_button()->click();
  wait_for_evaluation();
  set_value("6");
  dialog->increment()->setText("0.5");
  dialog->update_button()->click();
  wait_for_evaluation();
  EXPECT_EQ(ws.params.value[1], 6);
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  wait_for_evaluation();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(session.edit_window_open());
  EXPECT_EQ(ws.params.value[1], 1);
  EXPECT_EQ(ws.params.increment[1], 0.5);
  EXPECT_DOUBLE_EQ(ws.fit.error_value, 0);
  EXPECT_TRUE(state.ignore_next_move);
}

TEST_F(EditParameterDialogTest, AcceptStoresAndCloses) {
  ASSERT_TRUE(dialog->open_editor());
  set_value("3");
  dialog->accept_button()->click();
  // The window closes at once, while the evaluation it started may still be running.
  EXPECT_FALSE(dialog->isVisible());
  wait_for_evaluation();
  EXPECT_EQ(ws.params.value[1], 3);
}

TEST_F(EditParameterDialogTest, ASlowEvaluationLeavesTheWindowResponsiveUntilAborted) {
  ASSERT_TRUE(dialog->open_editor());
  model.spin = true;
  set_value("5");
  dialog->update_button()->click();
  // the window's event loop keeps running while the fit function does
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  // A 5 ms timer could tick about twelve times in 60 ms; asking for two leaves room for a slow
  // machine.
  QTest::qWait(60);
  EXPECT_GE(ticks, 2);
  EXPECT_TRUE(dialog->evaluating());
  EXPECT_FALSE(dialog->update_button()->isEnabled());
  EXPECT_FALSE(dialog->labels()->isEnabled());
  QTest::keyClick(dialog.get(), Qt::Key_Escape);  // waits like the buttons
  EXPECT_TRUE(dialog->isVisible());
  while (!model.spinning.load()) QTest::qWait(1);
  // The loop above makes sure the model is already running, so the flag interrupts an evaluation
  // in progress.
  ws.fit.abort_flag.store(true);  // "Abort Fit"
  // Cancel below evaluates again, and a model still set to spin would loop once more.
  model.spin = false;
  wait_for_evaluation();
  EXPECT_FALSE(dialog->evaluating());
  EXPECT_TRUE(dialog->cancel_button()->isEnabled());
  // Aborting stops the evaluation but keeps the value already stored; only Cancel brings back the
  // 1.
  EXPECT_EQ(ws.params.value[1], 5);
  dialog->cancel_button()->click();
  wait_for_evaluation();
  EXPECT_EQ(ws.params.value[1], 1);
}

// Painting reads the mask and shown-fit columns that each evaluation rewrites.
TEST_F(EditParameterDialogTest, ThePlotPaintsWhileTheWorkerEvaluates) {
  PlotView plot(session);
  plot.resize(120, 90);  // small: Qt paints larger images on a thread pool of its own
  plot.show();
  plot.data_loaded();
  ASSERT_TRUE(dialog->open_editor());
  // The delay keeps each evaluation going long enough for paints to overlap it.
  model.delay_ms = 3;
  for (int k = 1; k <= 10; ++k) {
    set_value(QString::number(k));
    dialog->update_button()->click();
    while (dialog->evaluating()) {
      plot.redraw(false);
      // repaint() paints at once, whereas update() would only queue a paint for the event loop.
      plot.viewport()->repaint();
    }
    wait_for_evaluation();
  }
  EXPECT_EQ(ws.params.value[1], 10);
  EXPECT_TRUE(ws.fit.fit_valid);
  EXPECT_GT(plot.render_count(), 10);  // it did paint meanwhile
}

TEST_F(EditParameterDialogTest, ClosingTheProgramDuringALoopingEvaluationEndsIt) {
  ASSERT_TRUE(dialog->open_editor());
  model.spin = true;
  dialog->update_button()->click();
  while (!model.spinning.load()) QTest::qWait(1);
  // The window goes first, while the model still loops, so close() has to end the evaluation
  // without its help.
  dialog.reset();
  session.edit_evaluator().close();  // as at exit: stops the evaluation, joins the worker
  EXPECT_FALSE(model.spinning.load());
}

}  // namespace
}  // namespace qvex
