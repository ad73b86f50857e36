/*
 * Converts byte strings to widget text and back, with the caller carrying the `utf8` choice from
 * one direction to the other.
 */
#include "ui/text_codec.h"

#include <QByteArray>

namespace qvex::ui {

bool is_utf8(const std::string& bytes) {
  const QByteArray raw = QByteArray::fromStdString(bytes);
  // Invalid bytes decode to U+FFFD, which encodes differently.
  return QString::fromUtf8(raw).toUtf8() == raw;
}

QString to_widget_text(const std::string& bytes, bool utf8) {
  const QByteArray raw = QByteArray::fromStdString(bytes);
  return utf8 ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
}

std::string from_widget_text(const QString& text, bool utf8) {
  return (utf8 ? text.toUtf8() : text.toLatin1()).toStdString();
}

}  // namespace qvex::ui
