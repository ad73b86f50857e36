/*
 * Opens the configuration, chi square and fitting status dialogs and checks which edits reach the
 * workspace's options and which are refused or dropped. For the first two, a callback is queued
 * with when_modal, then the run function blocks in the dialog while the callback edits and closes
 * it; the returned bool tells OK from Cancel. A workspace lives through several openings in a
 * test, so later checks rely on what the earlier OK stored.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "session/view_settings.h"
#include "ui/dialogs/chi_square_dialog.h"
#include "ui/dialogs/colour_spin_box.h"
#include "ui/dialogs/configuration_dialog.h"
#include "ui/dialogs/fitting_status_dialog.h"
#include "ui/dialogs/qt_param_dialogs.h"
#include "ui_test_support.h"

namespace qvex {
namespace {

using testing_support::button;
using testing_support::when_modal;

// Each field is judged by itself: "abc", 0 and -1 are refused and leave 100, 500 and 1e-6 in
// place, while the valid entries of the same form are stored and OK still returns true.
TEST(ConfigurationDialog, HasThreePagesAndOkStoresWhatTheRulesAllow) {
  Workspace ws;
  // The log switch is also copied to the loaded data, which the y_log check below needs a data set
  // to see.
  ws.data = std::make_unique<DataSet>();
  ws.settings.options.max_no_iterations = 500;
  QWidget main_window;
  when_modal([](QWidget* w) {
    auto* d = qobject_cast<ConfigurationDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Configuration");
    ASSERT_EQ(d->tabs()->count(), 3);
    EXPECT_EQ(d->tabs()->tabText(0), "Fit");
    EXPECT_EQ(d->tabs()->tabText(1), "Display");
    EXPECT_EQ(d->tabs()->tabText(2), "Colours");
    QStringList status;
    // The label is looked up inside each page, since the pages carry status lines of the same
    // object name.
    for (int i = 0; i < 3; ++i)
      status << d->tabs()->widget(i)->findChild<QLabel*>("status line")->text();
    EXPECT_EQ(status, (QStringList{"Fit Control", "Display Options", "Colours"}));
    EXPECT_EQ(d->max_iterations()->text(), "500");
    EXPECT_EQ(d->tolerance()->text(), "1e-06");
    EXPECT_EQ(d->data_colour()->text(), "Black");
    EXPECT_EQ(d->focusWidget(), d->status_update());
    QTest::keyClicks(d->status_update(), "5");  // the first field has the focus, all selected
    d->graph_update()->setText("abc");
    d->max_iterations()->setText("0");
    d->tolerance()->setText("-1");
    EXPECT_EQ(d->method()->currentText(), "Simplex");
    ASSERT_EQ(d->method()->count(), 3);
    // Index 2 is the last of the three methods and comes back as FIT_METHOD_SIMPLEX_LM.
    d->method()->setCurrentIndex(2);
    d->tabs()->setCurrentIndex(1);
    d->y_axis_log()->click();
    d->fit_connect()->setChecked(false);
    d->tabs()->setCurrentIndex(2);
    d->fit_include_colour()->setFocus();
    QTest::keyClick(d->fit_include_colour(), Qt::Key_Up);  // Green -> Cyan
    EXPECT_EQ(d->fit_include_colour()->text(), "Cyan");
    button(d, "OK")->click();
  });
  EXPECT_TRUE(run_configuration(&main_window, ws));
  EXPECT_EQ(ws.settings.options.param_update, 5);
  EXPECT_EQ(ws.settings.options.graph_update, 100);
  EXPECT_EQ(ws.settings.options.max_no_iterations, 500);
  EXPECT_EQ(ws.settings.options.fit_tolerance, 1e-6);
  EXPECT_EQ(ws.settings.options.y_axis_log, 1);
  EXPECT_TRUE(ws.data->y_log);
  EXPECT_EQ(ws.settings.options.fit_connect_points, 0);
  // The options hold the colour's index: Green is 2, and one step up gives Cyan, 3.
  EXPECT_EQ(ws.settings.options.fit_include_colour, 3);
  EXPECT_EQ(ws.settings.options.fit_method, FIT_METHOD_SIMPLEX_LM);

  // Escape counts as Cancel, so the typed 77 is lost and the 5 from the first opening stays.
  when_modal([](QWidget* w) {
    static_cast<ConfigurationDialog*>(w)->status_update()->setText("77");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_FALSE(run_configuration(&main_window, ws));
  EXPECT_EQ(ws.settings.options.param_update, 5);
}

TEST(ColourSpinBox, NamesTheEightColours) {
  ColourSpinBox spin(nullptr);
  QStringList names;
  for (int i = 0; i < 8; ++i) {
    spin.setValue(i);
    names << spin.text();
  }
  EXPECT_EQ(names,
            (QStringList{"Black", "Blue", "Green", "Cyan", "Red", "Pink", "Brown", "White"}));
  // With the old text selected, the typed name replaces "White" instead of being added to it.
  spin.selectAll();
  QTest::keyClicks(&spin, "red");
  // Turns the typed text into a value at once, without Enter or a change of focus. Lower case
  // "red" still matches Red, index 4.
  spin.interpretText();
  EXPECT_EQ(spin.value(), 4);
}

// The spin starts at the current column (at 1 in the classic view, which
// then stores 1 on OK).
TEST(ChiSquareDialog, OpensOnTheButtonOfTheResidualTypeAndOkStoresTheChoice) {
  // The expected start follows the user's own view settings, so the test holds with either view.
  const bool classic = ViewSettings::load_user().classic();
  const int start = classic ? 1 : 3;
  Workspace ws;  // residual type 1
  ws.data = std::make_unique<DataSet>();
  // The column spin stops two below the column count: 7 columns give a maximum of 5.
  ws.data->ncols = 7;
  ws.settings.options.std_dev_column = 3;
  QWidget main_window;
  when_modal([start](QWidget* w) {
    auto* d = qobject_cast<ChiSquareDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Chi Square Options");
    EXPECT_TRUE(d->sqrt_y()->isChecked());
    EXPECT_EQ(d->standard_deviation()->text(), "1");
    EXPECT_EQ(d->column()->value(), start);
    EXPECT_EQ(d->column()->maximum(), 5);
    // Return presses the default button, so the form is accepted with nothing changed.
    QTest::keyClick(w, Qt::Key_Return);
  });
  EXPECT_TRUE(run_chi_square_options(&main_window, ws, classic));
  EXPECT_EQ(ws.settings.options.residual_type, OBJ_CHI_SQRT_Y);

  when_modal([](QWidget* w) {
    auto* d = static_cast<ChiSquareDialog*>(w);
    d->sd_column()->click();
    button(d, "OK")->click();
  });
  EXPECT_TRUE(run_chi_square_options(&main_window, ws, classic));
  EXPECT_EQ(ws.settings.options.residual_type, OBJ_CHI_SD_COLUMN);
  // The spin was not touched, so OK stores the value it opened with: 3, or 1 in the classic view
  // even though the option held 3.
  EXPECT_EQ(ws.settings.options.std_dev_column, start);

  // This opening starts on the button stored last time. Both the type and the deviation are then
  // changed, so the checks after Cancel would catch either one leaking through.
  when_modal([](QWidget* w) {
    auto* d = static_cast<ChiSquareDialog*>(w);
    EXPECT_TRUE(d->sd_column()->isChecked());
    d->fixed_sd()->setChecked(true);
    d->standard_deviation()->setText("0.5");
    button(d, "Cancel")->click();
  });
  EXPECT_FALSE(run_chi_square_options(&main_window, ws));
  EXPECT_EQ(ws.settings.options.residual_type, OBJ_CHI_SD_COLUMN);
  EXPECT_EQ(ws.settings.options.standard_deviation, 1);
}

TEST(FittingStatusDialog, ShowsWhatTheFitSendsAndCancelOnlyCloses) {
  QWidget main_window;
  // Declared after its parent, so it is destroyed first; the parent would otherwise delete a child
  // that lives on the stack.
  FittingStatusDialog d("", &main_window);
  EXPECT_EQ(d.windowTitle(), "Fitting Status");
  EXPECT_EQ(d.iterations()->text(), "unknown");
  EXPECT_EQ(d.best()->text(), "unknown");
  EXPECT_EQ(d.worst()->text(), "unknown");
  EXPECT_TRUE(d.params()->isReadOnly());
  // open() returns at once, unlike exec(), so the test can feed and close the dialog directly
  // without a queued callback.
  d.open();
  d.show_status(40, 0.125, 3e10, "1.5               //a\n");
  EXPECT_EQ(d.iterations()->text(), "40");
  EXPECT_EQ(d.best()->text(), "0.125");
  // Numbers are shown in short form, so 3e10 reads "3e+10".
  EXPECT_EQ(d.worst()->text(), "3e+10");
  EXPECT_EQ(d.params()->toPlainText(), "1.5               //a\n");
  button(&d, "Cancel")->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);

  // A message given at construction takes the place of "unknown" in the iterations field.
  FittingStatusDialog with_message("fit done", &main_window);
  EXPECT_EQ(with_message.iterations()->text(), "fit done");
}

}  // namespace
}  // namespace qvex
