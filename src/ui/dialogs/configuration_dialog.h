// Configuration: the notebook of fit, display and colour settings.
#pragma once

#include <QDialog>

#include "params/dialog_rules.h"

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace qvex {

class ColourSpinBox;

// Three pages, Fit, Display and Colours, each with its status line; OK and Cancel.
// form() gives the fields as they stand; storing them is the caller's (store_config).
class ConfigurationDialog : public QDialog {
  Q_OBJECT
 public:
  // `notes`: a line under "Y axis log" saying what it does to the objective.
  // `method`: the Fit page's "Method" choice of the fit method; without it the
  // form keeps the method it was given. Both are window additions, off in the
  // classic view.
  ConfigurationDialog(const ConfigForm& form, QWidget* parent, bool notes = false,
                      bool method = true);
  ConfigForm form() const;

  QTabWidget* tabs() const { return tabs_; }
  QLineEdit* status_update() const { return status_update_; }
  QLineEdit* graph_update() const { return graph_update_; }
  QLineEdit* max_iterations() const { return max_iterations_; }
  QLineEdit* tolerance() const { return tolerance_; }
  QComboBox* method() const { return method_; }  // null without the method choice
  QCheckBox* x_axis_log() const { return x_axis_log_; }
  QCheckBox* y_axis_log() const { return y_axis_log_; }
  QCheckBox* data_connect() const { return data_connect_; }
  QCheckBox* fit_connect() const { return fit_connect_; }
  QLabel* log_note() const { return log_note_; }  // null without notes
  ColourSpinBox* data_colour() const { return data_colour_; }
  ColourSpinBox* fit_include_colour() const { return fit_include_colour_; }
  ColourSpinBox* fit_exclude_colour() const { return fit_exclude_colour_; }

 private:
  QWidget* fit_page(const ConfigForm& form, bool method);
  QWidget* display_page(const ConfigForm& form, bool notes);
  QWidget* colours_page(const ConfigForm& form);

  ConfigForm form_;
  QTabWidget* tabs_;
  QLineEdit* status_update_ = nullptr;
  QLineEdit* graph_update_ = nullptr;
  QLineEdit* max_iterations_ = nullptr;
  QLineEdit* tolerance_ = nullptr;
  QComboBox* method_ = nullptr;
  QCheckBox* x_axis_log_ = nullptr;
  QCheckBox* y_axis_log_ = nullptr;
  QCheckBox* data_connect_ = nullptr;
  QLabel* log_note_ = nullptr;
  QCheckBox* fit_connect_ = nullptr;
  ColourSpinBox* data_colour_ = nullptr;
  ColourSpinBox* fit_include_colour_ = nullptr;
  ColourSpinBox* fit_exclude_colour_ = nullptr;
};

}  // namespace qvex
