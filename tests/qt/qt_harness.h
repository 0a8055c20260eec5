// The Qt test bench: a virtual clock, the Qt dispatcher and the real view
// installed process-wide for one test, a way to let Qt's loop settle, and
// a way to act in a modal widget once it is up.
#pragma once

#include <functional>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "qt/qt_dispatcher.h"
#include "qt/qt_view.h"
#include "ui/dispatcher.h"

namespace orn::qt::testing {

class QtHarness {
 public:
  QtHarness() : dispatcher(&clock) {
    platform::SetClock(&clock);
    dispatcher.SetView(&view);
    view.SetKeyState(&dispatcher);
    dispatcher.SetKeyFilter(ui::DiscardEnterAndEscape);
    ui::SetDispatcher(&dispatcher);
  }
  ~QtHarness() {
    Settle();
    ui::SetDispatcher(nullptr);
    dispatcher.SetView(nullptr);
    view.SetKeyState(nullptr);
    platform::SetClock(nullptr);
  }
  QtHarness(const QtHarness&) = delete;
  QtHarness& operator=(const QtHarness&) = delete;

  // Runs what Qt has queued (focus hand-overs, layouts, first showing) until
  // nothing is left; no time passes.
  void Settle() {
    for (int round = 0; round < 5; ++round) {
      QCoreApplication::processEvents();
      view.Flush();
    }
  }

  // The widget of a model window, as the given widget class.
  template <class T>
  T* Widget(const ui::Window& window) {
    return qobject_cast<T*>(view.WidgetFor(window));
  }

  // Makes the window of `window` the active one, as a user's click on it.
  void Activate(const ui::Window& window) {
    QWidget* widget = view.WidgetFor(window);
    if (widget != nullptr) {
      widget->window()->activateWindow();
    }
    Settle();
  }

  platform::VirtualClock clock;
  QtView view;
  QtDispatcher dispatcher;
};

// Runs `act` with the active modal widget (a message box, a file dialog) of
// class T once the modal run that is about to start has put it up.
template <class T>
void WhenModalUp(std::function<void(T&)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(widget, nullptr);
    act(*widget);
  });
}

}  // namespace orn::qt::testing
