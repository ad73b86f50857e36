// The Qt frontend: a worker's calls reach the GUI thread; questions block the
// worker until answered, redraws never do; the closing state answers at once.
#include "ui/qt_frontend.h"

#include <QMenu>

#include <atomic>
#include <chrono>
#include <thread>

#include "fit/simplex.h"
#include "ui_fixture.h"

namespace qvex {
namespace {

using testing::pump_until;
using testing::WindowTest;

TEST_F(WindowTest, AWorkersMessageWaitsUntilTheGuiHasShownIt) {
  std::atomic<bool> returned{false};
  std::atomic<bool> returned_while_shown{true};
  frontend->handlers().message = [&](const std::string& text) {
    record("message: " + text);
    returned_while_shown = returned.load();
  };
  std::thread worker([&] {
    frontend->show_message("from the worker");
    returned = true;
  });
  ASSERT_TRUE(pump_until([&] { return returned.load(); }));
  worker.join();
  EXPECT_FALSE(returned_while_shown.load());
  EXPECT_EQ(said(), std::vector<std::string>{"message: from the worker"});
}

TEST_F(WindowTest, AWorkersQuestionGetsTheGuiAnswer) {
  answers = {false, true};
  std::atomic<int> got{-1};
  std::thread worker([&] {
    const bool first = frontend->confirm("first?");
    const bool second = frontend->confirm("second?");
    got = (first ? 1 : 0) * 10 + (second ? 1 : 0);
  });
  ASSERT_TRUE(pump_until([&] { return got.load() >= 0; }));
  worker.join();
  EXPECT_EQ(got.load(), 1);  // No, then Yes
  EXPECT_EQ(said(), (std::vector<std::string>{"confirm: first?", "confirm: second?"}));
}

TEST_F(WindowTest, RedrawsFromAWorkerAreCoalescedAndNeverBlock) {
  int redraws = 0;
  bool titled = false;
  double error = 0;
  frontend->handlers().redraw = [&](bool with_title, double e) {
    ++redraws;
    titled = with_title;
    error = e;
  };
  session->workspace().fit.error_value = 0.125;
  std::thread worker([&] {
    for (int i = 0; i < 500; ++i) frontend->redraw(i == 7);
    frontend->rescale_y();
  });
  worker.join();  // returned without the GUI thread serving anything
  EXPECT_EQ(redraws, 0);
  pump_until([&] { return redraws > 0; }, 2000);
  QApplication::processEvents();
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(titled);
  EXPECT_EQ(error, 0.125);
}

TEST_F(WindowTest, ClosingAnswersAWaitingWorkerAtOnce) {
  std::atomic<bool> answer{true};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    answer = frontend->confirm("still there?");
    frontend->show_message("after closing");
    returned = true;
  });
  // the GUI thread does not serve the question: it is busy closing
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  frontend->set_closing();
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(answer.load());
  QApplication::processEvents();
  EXPECT_TRUE(said().empty());  // nothing is shown any more
}

// A real fit on the worker: progress redraws and "fit done" reach the GUI
// thread while the worker holds fit_lock; the menus work meanwhile.
TEST_F(WindowTest, FitDoneIsShownOnTheGuiThreadWhileTheWorkerWaits) {
  open_decay();
  std::atomic<bool> lock_held_at_message{false};
  std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> on_gui{false};
  frontend->handlers().message = [&](const std::string& text) {
    record("message: " + text);
    on_gui = std::this_thread::get_id() == gui;
    lock_held_at_message = session->fit_running();
    // the window stays usable while the worker waits: a menu opens
    emit window->menu(kMenuFit)->aboutToShow();
  };
  ASSERT_TRUE(session->workspace().params.marks.toggle(2).ok());
  ASSERT_TRUE(session->workspace().params.marks.toggle(3).ok());
  window->action(kCmdFit)->trigger();
  ASSERT_TRUE(pump_until([&] { return !said().empty(); }));
  session->wait_for_fit();
  // how it ended on a second line, unless the view is the classic one
  const std::string done = session->view().classic() ? "fit done" : "fit done\nconverged";
  EXPECT_EQ(said(), std::vector<std::string>{"message: " + done});
  EXPECT_TRUE(on_gui.load());
  EXPECT_TRUE(lock_held_at_message.load());
  EXPECT_TRUE(window->menu_state().at(kCmdAbortFit).enabled);  // opened during the fit
  QApplication::processEvents();
  EXPECT_EQ(window->windowTitle().toStdString(),
            window_title(session->workspace().fit.error_value));
}

// Abort Fit ends a fit that would not end by itself; closing during a fit
// aborts it and waits for the worker before the state is written.
TEST_F(WindowTest, AbortAndCloseEndARunningFit) {
  copy_example("decay", "decay.dat");
  std::filesystem::copy_file(QVEX_TEST_DATA "/app/slow_fitfunc.c", dir_ / "slow.c");
  write("qvex.ini",
        "data file name  decay.dat\ninterp function file name  slow.c\nfit tolerance  1e-300\n"
        "graph update  1\nparameter 1  1\nincrement 1  0.5\n");
  ASSERT_TRUE(session->open_workspace("qvex.ini"));
  int redraws = 0;
  frontend->handlers().redraw = [&](bool, double) { ++redraws; };

  ASSERT_TRUE(session->workspace().params.marks.toggle(1).ok());
  window->action(kCmdFit)->trigger();
  ASSERT_TRUE(pump_until([&] { return redraws >= 3; }));  // the plot redraws as it goes
  EXPECT_TRUE(session->fit_running());
  window->action(kCmdAbortFit)->trigger();
  ASSERT_TRUE(pump_until([&] { return !said().empty(); }));
  session->wait_for_fit();
  const std::string done = session->view().classic() ? "fit done" : "fit done\nfit aborted";
  EXPECT_EQ(said(), std::vector<std::string>{"message: " + done});
  FitOutcome outcome;
  ASSERT_TRUE(session->last_fit_outcome(outcome));
  EXPECT_EQ(outcome, FitOutcome::kAborted);

  // again, and close the window while it runs: nothing more is shown
  clear_said();
  ASSERT_TRUE(session->workspace().params.marks.toggle(1).ok());
  window->action(kCmdFit)->trigger();
  ASSERT_TRUE(pump_until([&] { return session->fit_running(); }));
  window->show();
  window->close();
  EXPECT_TRUE(frontend->closing());
  ASSERT_TRUE(session->shutdown().ok());
  EXPECT_FALSE(session->fit_running());
  EXPECT_TRUE(said().empty());
  EXPECT_NE(read("qvex.ini").find("parameter 1  "), std::string::npos);
}

}  // namespace
}  // namespace qvex
