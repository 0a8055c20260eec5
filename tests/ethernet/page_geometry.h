// What the Qt view tests of the Ethernet pages measure on a page: where a
// control stands in it, and a screenshot of its window when one is asked for
// (ORN_SCREENSHOT_DIR names the folder).
#pragma once

#include <cstdlib>
#include <string>

#include <QRect>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include "../qt/qt_harness.h"
#include "ui/window.h"

namespace orn::testsupport {

// The control's rectangle in the page's coordinates; it must be shown.
inline QRect RectInPage(qt::testing::QtHarness& ui, ui::Window& window, const QWidget* page) {
  QWidget* widget = ui.view.WidgetFor(window);
  EXPECT_TRUE(widget != nullptr && widget->isVisible());
  return widget == nullptr ? QRect() : QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
}

// Saves the window of `widget` as NAME_CODE.png (the code in hexadecimal).
inline void ScreenshotOnRequest(QWidget* widget, const std::string& name, int32_t code) {
  if (const char* folder = std::getenv("ORN_SCREENSHOT_DIR"); folder != nullptr) {
    widget->window()->grab().save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) +
                                  QString("_%1.png").arg(code, 0, 16));
  }
}

}  // namespace orn::testsupport
