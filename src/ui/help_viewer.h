// The "Select Help Item" chooser of the Help command, and the command itself.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qvex {

class HelpSession;
class TextList;

// Two list boxes: the topics ("Help Item") and the sub-topics of the selected
// topic ("Help Sub Item"). Choosing a sub-topic loads it and closes the dialog
// with Accepted; a line that names no item closes it with Rejected, without a
// message; Cancel closes it with Rejected.
class HelpChooser : public QDialog {
  Q_OBJECT

 public:
  explicit HelpChooser(HelpSession& session, QWidget* parent = nullptr);

  QListWidget* topic_list() const { return topics_; }
  QListWidget* sub_topic_list() const { return sub_topics_; }
  QPushButton* cancel_button() const { return cancel_; }

 private:
  void show_sub_topics(int topic);
  void choose_sub_topic(QListWidgetItem* item);

  HelpSession& session_;
  QListWidget* topics_ = nullptr;
  QListWidget* sub_topics_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool closing_ = false;
};

// The "~Help" command: the help file is looked for in `folders`; messages go to
// `show_message`, the chosen sub-topic's text to `show_text` (the Information
// window).
void run_help_viewer(QWidget* parent, const std::vector<std::string>& folders,
                     const std::function<void(const std::string&)>& show_message,
                     const std::function<void(const TextList&)>& show_text);

}  // namespace qvex
