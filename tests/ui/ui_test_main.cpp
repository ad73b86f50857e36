// The widget tests run on Qt's offscreen platform, under one QApplication, unless a display is
// asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdio>

namespace {

// The offscreen platform warns about window features it lacks; nothing else is dropped.
void quiet_offscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith("This plugin does not support")) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer's defaults for this program: the Qt, font and display
// libraries' caches that live as long as the process (LSAN_OPTIONS, when set,
// is read after these).
extern "C" const char* __lsan_default_options() {
  return "suppressions=" QVEX_LSAN_QT_SUPP ":print_suppressions=0";
}
#endif

int main(int argc, char** argv) {
  qInstallMessageHandler(quiet_offscreen);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
