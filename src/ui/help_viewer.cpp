/*
 * Lets the user pick a help topic in one list and a line of that topic in the other. The chooser
 * gets the contents of both lists from the HelpSession and hands the chosen line back to it; the
 * session's answer decides whether the dialog ends accepted or rejected. run_help_viewer()
 * supplies the chooser and the two display functions as callbacks and leaves the course of the
 * command to run_help_command().
 */
#include "ui/help_viewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "help/help.h"

namespace qvex {
namespace {

QWidget* labelled(const char* label, QListWidget* list, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QString::fromUtf8(label), box);
  title->setBuddy(list);
  layout->addWidget(title);
  // Adding the list to this layout makes box its parent in place of the dialog it was created
  // with.
  layout->addWidget(list);
  return box;
}

}  // namespace

HelpChooser::HelpChooser(HelpSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setWindowTitle(QStringLiteral("Select Help Item"));
  topics_ = new QListWidget(this);
  topics_->setObjectName(QStringLiteral("helpItem"));
  sub_topics_ = new QListWidget(this);
  sub_topics_->setObjectName(QStringLiteral("helpSubItem"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);

  auto* lists = new QHBoxLayout;
  lists->addWidget(labelled("Help Item", topics_, this));
  lists->addWidget(labelled("Help Sub Item", sub_topics_, this), 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists);
  layout->addLayout(buttons);
  resize(560, 360);

  for (const std::string& name : session_.topic_names())
    topics_->addItem(QString::fromStdString(name));
  // The row signal is connected only further down, so the first topic's lines are loaded by a
  // direct call. This happens even with no topics, so sub_items() is then asked for topic 0 too.
  show_sub_topics(0);
  if (topics_->count() > 0) {
    const QSignalBlocker quiet(topics_);
    topics_->setCurrentRow(0);
  }

  connect(topics_, &QListWidget::currentRowChanged, this, &HelpChooser::show_sub_topics);
  // A click chooses a line; so does Enter on the current line.
  connect(sub_topics_, &QListWidget::itemClicked, this, &HelpChooser::choose_sub_topic);
  connect(sub_topics_, &QListWidget::itemActivated, this, &HelpChooser::choose_sub_topic);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void HelpChooser::show_sub_topics(int topic) {
  sub_topics_->clear();
  for (const std::string& line : session_.sub_items(topic))
    sub_topics_->addItem(QString::fromStdString(line));
}

void HelpChooser::choose_sub_topic(QListWidgetItem* item) {
  // A click may also report the line as activated: act on the first only.
  if (item == nullptr || closing_) return;
  // Set before choose(), so a second report of the same click is dropped even if it arrives while
  // choose() is running.
  closing_ = true;
  // The session gets the line's text and not its row, so the list must show the lines exactly as
  // sub_items() gave them.
  if (session_.choose(item->text().toStdString()))
    accept();
  else
    reject();
}

void run_help_viewer(QWidget* parent, const std::vector<std::string>& folders,
                     const std::function<void(const std::string&)>& show_message,
                     const std::function<void(const TextList&)>& show_text) {
  HelpCommandUi ui;
  ui.show_message = show_message;
  ui.show_text = show_text;
  // Each call shows a new chooser and waits for it. Cancel, Escape and a line the session turns
  // down all give false.
  ui.choose = [parent](HelpSession& session) {
    HelpChooser chooser(session, parent);
    return chooser.exec() == QDialog::Accepted;
  };
  run_help_command(folders, ui);
}

}  // namespace qvex
