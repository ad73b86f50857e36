// Program text to Qt strings and back: UTF-8 when valid, else byte for byte as Latin-1.
#pragma once

#include <QString>

#include <string>

namespace qvex::ui {

// Whether `bytes` is valid UTF-8 (read back unchanged).
bool is_utf8(const std::string& bytes);

// The text for a widget: as UTF-8 when it is valid UTF-8, else as Latin-1, so
// that from_widget_text with the same choice gives back the same bytes.
QString to_widget_text(const std::string& bytes, bool utf8);
std::string from_widget_text(const QString& text, bool utf8);

}  // namespace qvex::ui
