/*
 * Shows the settings of a ConfigForm on three tabs and collects them again into a copy. The
 * constructor has one builder per page; each creates its input widgets, stores them in members and
 * fills them from the form. form() reads these members, whichever tab is showing. The method
 * choice and the log note are optional, and their pointers stay null when left out.
 */
#include "ui/dialogs/configuration_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "session/statistics_lines.h"
#include "ui/dialogs/colour_spin_box.h"
#include "ui/dialogs/dialog_buttons.h"

namespace qvex {
namespace {

// The four numeric settings travel as text and aren't parsed here; only their length is limited.
QLineEdit* count_field(const std::string& text, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  edit->setMaxLength(static_cast<int>(kCountFieldChars));
  return edit;
}

// A page: its controls above, its status line at the bottom.
QWidget* page(QLayout* controls, const char* status) {
  // Created without a parent; the tab widget takes ownership when the page is added.
  auto* w = new QWidget;
  auto* layout = new QVBoxLayout(w);
  layout->addLayout(controls);
  // The stretch takes up the spare height and so keeps the status line at the bottom.
  layout->addStretch();
  auto* line = new QLabel(status, w);
  line->setObjectName("status line");
  line->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(line);
  return w;
}

}  // namespace

ConfigurationDialog::ConfigurationDialog(const ConfigForm& form, QWidget* parent, bool notes,
                                         bool method)
    : QDialog(parent), form_(form), tabs_(new QTabWidget(this)) {
  setWindowTitle("Configuration");
  // The page builders must run before the focus calls at the end, which use a field created by
  // fit_page.
  tabs_->addTab(fit_page(form, method), "Fit");
  tabs_->addTab(display_page(form, notes), "Display");
  tabs_->addTab(colours_page(form), "Colours");

  auto* buttons = ui::ok_cancel_buttons(this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  // the first field takes what is typed, as in every form
  status_update_->setFocus();
  // With the text selected, the first key typed replaces the old value.
  status_update_->selectAll();
}

QWidget* ConfigurationDialog::fit_page(const ConfigForm& form, bool method) {
  // Created as children of the dialog; they move to the page widget once their layout is installed
  // there.
  status_update_ = count_field(form.status_update, this);
  graph_update_ = count_field(form.graph_update, this);
  max_iterations_ = count_field(form.max_iterations, this);
  tolerance_ = count_field(form.tolerance, this);
  auto* fields = new QFormLayout;
  fields->addRow("Status Update", status_update_);
  fields->addRow("Graph Update", graph_update_);
  fields->addRow("Max no Iterations", max_iterations_);
  fields->addRow("Tolerance", tolerance_);
  if (method) {
    method_ = new QComboBox(this);
    // Entries are added in the order of kFitMethodNames, so the form's fit_method is an index into
    // that table.
    for (const char* name : kFitMethodNames) method_->addItem(name);
    method_->setCurrentIndex(form.fit_method);
    fields->addRow("Method", method_);
  }
  return page(fields, "Fit Control");
}

QWidget* ConfigurationDialog::display_page(const ConfigForm& form, bool notes) {
  x_axis_log_ = new QCheckBox("X axis log", this);
  y_axis_log_ = new QCheckBox("Y axis log", this);
  data_connect_ = new QCheckBox("Connect Data Points", this);
  fit_connect_ = new QCheckBox("Connect Fit Points", this);
  x_axis_log_->setChecked(form.x_axis_log);
  y_axis_log_->setChecked(form.y_axis_log);
  data_connect_->setChecked(form.data_connect_points);
  fit_connect_->setChecked(form.fit_connect_points);
  auto* boxes = new QVBoxLayout;
  // This order fixes the positions that the insertion of the note relies on.
  for (QCheckBox* b : {x_axis_log_, y_axis_log_, data_connect_, fit_connect_}) boxes->addWidget(b);
  if (notes) {
    log_note_ = new QLabel(kLogObjectiveNote, this);
    log_note_->setWordWrap(true);
    // Index 2 is the place after the two axis boxes (0 and 1), so the note sits right below "Y
    // axis log" and before "Connect Data Points".
    boxes->insertWidget(2, log_note_);
  }
  return page(boxes, "Display Options");
}

QWidget* ConfigurationDialog::colours_page(const ConfigForm& form) {
  data_colour_ = new ColourSpinBox(this);
  fit_include_colour_ = new ColourSpinBox(this);
  fit_exclude_colour_ = new ColourSpinBox(this);
  // The value is a colour index; ColourSpinBox shows it as a name.
  data_colour_->setValue(form.data_colour);
  fit_include_colour_->setValue(form.fit_include_colour);
  fit_exclude_colour_->setValue(form.fit_exclude_colour);
  auto* fields = new QFormLayout;
  fields->addRow("Data", data_colour_);
  fields->addRow("Fit Include", fit_include_colour_);
  fields->addRow("Fit Exclude", fit_exclude_colour_);
  return page(fields, "Colours");
}

ConfigForm ConfigurationDialog::form() const {
  // Starts from the form given at construction, so whatever has no widget comes back unchanged.
  ConfigForm f = form_;
  f.status_update = status_update_->text().toStdString();
  f.graph_update = graph_update_->text().toStdString();
  f.max_iterations = max_iterations_->text().toStdString();
  f.tolerance = tolerance_->text().toStdString();
  // Without the method choice there is no combo box to read, and fit_method keeps its initial
  // value.
  if (method_ != nullptr) f.fit_method = method_->currentIndex();
  f.x_axis_log = x_axis_log_->isChecked();
  f.y_axis_log = y_axis_log_->isChecked();
  f.data_connect_points = data_connect_->isChecked();
  f.fit_connect_points = fit_connect_->isChecked();
  f.data_colour = data_colour_->value();
  f.fit_include_colour = fit_include_colour_->value();
  f.fit_exclude_colour = fit_exclude_colour_->value();
  return f;
}

}  // namespace qvex
