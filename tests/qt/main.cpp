// The Qt tests' own main: one QApplication for the whole run, offscreen
// unless the caller chose a platform.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The offscreen platform says which window calls it ignores, and a test
// machine has no runtime folder; neither is news.
void QuietOffscreen(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(QStringLiteral("This plugin does not support")) ||
      message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
    return;
  }
  std::fprintf(stderr, "qt%s: %s\n", type == QtWarningMsg ? " warning" : "",
               message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qInstallMessageHandler(QuietOffscreen);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
