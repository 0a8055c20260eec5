// The Qt tests' own main: one QApplication for the whole run, offscreen
// unless the caller chose a platform.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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
#ifdef ORN_OFFSCREEN_SCREEN
  // A screen of a given size (WIDTH,HEIGHT) instead of the offscreen
  // platform's own 800x600, for tests that measure windows against it.
  const std::string config = std::filesystem::temp_directory_path() /
                             ("orn-offscreen-" + std::to_string(getpid()) + ".json");
  {
    int width = 0;
    int height = 0;
    std::sscanf(ORN_OFFSCREEN_SCREEN, "%d,%d", &width, &height);
    std::ofstream(config) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, "
                          << "\"width\": " << width << ", \"height\": " << height
                          << ", \"logicalDpi\": 96, \"dpr\": 1}]}";
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || std::string(platform) == "offscreen") {
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
#else
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  qInstallMessageHandler(QuietOffscreen);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const int result = RUN_ALL_TESTS();
#ifdef ORN_OFFSCREEN_SCREEN
  std::filesystem::remove(config);
#endif
  return result;
}
