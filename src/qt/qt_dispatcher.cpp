// The dispatcher on Qt's event loop: our queue delivered by queued calls,
// timers woken by one QTimer (or moved by a virtual clock), nested event
// loops for modal runs.
#include "qt/qt_dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include "ui/dialog.h"
#include "ui/window.h"

namespace orn::qt {

namespace {

// Deliveries from the loop in one go before input gets a turn again.
constexpr int kDeliveryBatch = 1000;
// A pump that never settles is a fault of the code above; say so rather
// than hang the program.
constexpr int kMaxDeliveries = 1'000'000;

}  // namespace

// The Qt objects the dispatcher needs: a context for queued calls and the
// single-shot wake-up for the earliest timer.
class QtDispatcher::Waker {
 public:
  Waker() {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
  }
  QObject context;
  QTimer timer;
};

struct QtDispatcher::Loop {
  explicit Loop(ui::Dialog* modal) : dialog(modal) {}
  ui::Dialog* dialog;
  QEventLoop loop;
};

QtDispatcher::QtDispatcher(platform::VirtualClock* clock)
    : clock_(clock),
      waker_(std::make_unique<Waker>()),
      timers_([this](ui::Window& window, int timerId) {
        ++busy_;
        window.Send(ui::kWmTimer, static_cast<ui::WParam>(timerId));
        EndHandler();
      }) {
  QObject::connect(&waker_->timer, &QTimer::timeout, &waker_->context, [this] {
    FireDueOnce();
    ArmWake();
  });
  if (clock_ != nullptr) {
    observerId_ = clock_->AddObserver([this](uint64_t nowUs) { OnClockMoved(nowUs); });
  }
}

QtDispatcher::~QtDispatcher() {
  if (clock_ != nullptr) {
    clock_->RemoveObserver(observerId_);
  }
  if (WaitCursorDepth() > 0) {
    QApplication::restoreOverrideCursor();
  }
}

// --- Posted messages -----------------------------------------------------------

void QtDispatcher::Post(ui::Window& target, const ui::Message& message) {
  queue_.Push(target, message);
  ScheduleDelivery();
}

bool QtDispatcher::RemovePendingMessage(ui::Window& target, ui::MessageId id) {
  return queue_.Remove(target, id);
}

void QtDispatcher::ScheduleDelivery() {
  if (deliveryScheduled_) {
    return;
  }
  deliveryScheduled_ = true;
  QMetaObject::invokeMethod(
      &waker_->context,
      [this] {
        deliveryScheduled_ = false;
        DeliverPosted(false);
      },
      Qt::QueuedConnection);
}

void QtDispatcher::DeliverPosted(bool all) {
  if (waiting_ > 0) {
    return;  // once the wait has ended
  }
  int limit = all ? kMaxDeliveries : kDeliveryBatch;
  int delivered = 0;
  while (!queue_.Empty()) {
    if (++delivered > limit) {
      if (all) {
        std::fprintf(stderr, "ui: posted messages never stop: a handler keeps posting\n");
      }
      ScheduleDelivery();
      return;
    }
    ++busy_;
    queue_.DeliverOldest();
    EndHandler();
  }
}

void QtDispatcher::PumpMessages() {
  DeliverPosted(true);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  FireDueOnce();
  DeliverPosted(true);
  PaintInvalidated();
  ArmWake();
}

// --- Timers ----------------------------------------------------------------------

void QtDispatcher::SetTimer(ui::Window& window, int timerId, uint32_t periodMilliseconds) {
  timers_.Set(window, timerId, periodMilliseconds, NowUs());
  ArmWake();
}

bool QtDispatcher::KillTimer(ui::Window& window, int timerId) {
  if (!timers_.Kill(window, timerId)) {
    return false;
  }
  ArmWake();
  return true;
}

bool QtDispatcher::HasTimer(const ui::Window& window, int timerId) const {
  return timers_.Has(window, timerId);
}

void QtDispatcher::FireDueOnce() {
  if (waiting_ > 0) {
    return;
  }
  uint64_t now = NowUs();
  // Late wake-ups do not make the timers drift, but a period that passed
  // unserved is not made up for either.
  if (!timers_.FireAllDue(now, ui::TimerTable::Reckoning::kKeepPhase, [now] { return now; })) {
    std::fprintf(stderr, "ui: %s\n", ui::TimerTable::kRunawayMessage);
  }
}

void QtDispatcher::OnClockMoved(uint64_t nowUs) {
  if (busy_ != 0) {
    ScheduleIdle();  // a handler sleeps: the timers fire when the loop runs again
    return;
  }
  ++busy_;
  DeliverPosted(true);
  --busy_;
  // Idle time: every period that passed fires, in time order.
  if (!timers_.FireAllDue(
          nowUs, ui::TimerTable::Reckoning::kEveryPeriod, [nowUs] { return nowUs; },
          [this] {
            ++busy_;
            DeliverPosted(true);
            --busy_;
          })) {
    std::fprintf(stderr, "ui: %s\n", ui::TimerTable::kRunawayMessage);
  }
  ++busy_;
  PaintInvalidated();
  --busy_;
}

void QtDispatcher::ArmWake() {
  if (clock_ != nullptr) {
    return;  // virtual time moves only when a test moves it
  }
  std::optional<uint64_t> earliest = timers_.EarliestDue();
  if (!earliest) {
    waker_->timer.stop();
    return;
  }
  uint64_t now = NowUs();
  uint64_t waitUs = *earliest > now ? *earliest - now : 0;
  waker_->timer.start(static_cast<int>(std::min<uint64_t>((waitUs + 999) / 1000, 0x7fffffff)));
}

// --- Idle work ---------------------------------------------------------------------

void QtDispatcher::EndHandler() {
  if (--busy_ == 0) {
    ScheduleIdle();
  }
}

void QtDispatcher::ScheduleIdle() {
  if (idleScheduled_) {
    return;
  }
  idleScheduled_ = true;
  QMetaObject::invokeMethod(
      &waker_->context, [this] { OnIdle(); }, Qt::QueuedConnection);
}

void QtDispatcher::OnIdle() {
  idleScheduled_ = false;
  DeliverPosted(false);
  FireDueOnce();
  PaintInvalidated();
  ArmWake();
}

// --- Modal runs --------------------------------------------------------------------

void QtDispatcher::RunModal(ui::Dialog& dialog) {
  // The nested loop waits for input: inside it the loop is idle, whatever
  // handler started the run.
  int saved = busy_;
  busy_ = 0;
  Loop frame(&dialog);
  loops_.push_back(&frame);
  QTimer::singleShot(0, &frame.loop, [this, &dialog] {
    if (!dialog.HasEnded()) {
      RunModalStep(dialog);
    }
  });
  ScheduleIdle();
  while (!dialog.HasEnded()) {
    frame.loop.exec();
    if (!dialog.HasEnded()) {
      // Someone told every loop to end (the application quits): the dialog
      // ends as if cancelled, so its caller unwinds normally.
      dialog.EndDialog(ui::kIdCancel);
    }
  }
  std::erase(loops_, &frame);
  busy_ = saved;
}

void QtDispatcher::EndModal(ui::Dialog& dialog) {
  for (Loop* frame : loops_) {
    if (frame->dialog == &dialog) {
      frame->loop.exit(0);
    }
  }
}

// --- Input and feedback --------------------------------------------------------------

void QtDispatcher::Input(const std::function<void()>& act) {
  ++busy_;
  act();
  EndHandler();
}

bool QtDispatcher::IsKeyDown(ui::KeyCode key) const {
  Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
  switch (key) {
    case ui::kKeyShift:
      return modifiers.testFlag(Qt::ShiftModifier);
    case ui::kKeyControl:
      return modifiers.testFlag(Qt::ControlModifier);
    case 0x12:  // Alt, the menu key
      return modifiers.testFlag(Qt::AltModifier);
    default:
      return keysDown_.count(key) != 0;
  }
}

void QtDispatcher::SetKeyDown(ui::KeyCode key, bool down) {
  if (down) {
    keysDown_.insert(key);
  } else {
    keysDown_.erase(key);
  }
}

void QtDispatcher::Beep() {
  QApplication::beep();
}

void QtDispatcher::WaitBegins(const std::string& what) {
  (void)what;  // the cursor says it; the page's own lines say what
  ++waiting_;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  StillWaiting();
}

void QtDispatcher::StillWaiting() {
  if (waiting_ > 0) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

void QtDispatcher::WaitEnds() {
  if (waiting_ == 0) {
    return;
  }
  --waiting_;
  QApplication::restoreOverrideCursor();
  if (waiting_ == 0) {
    // What came in meanwhile runs now, in order.
    ScheduleDelivery();
    ScheduleIdle();
    ArmWake();
  }
}

void QtDispatcher::OnWaitCursor(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtDispatcher::Forget(ui::Window& window) {
  Dispatcher::Forget(window);
  queue_.Forget(window);
  timers_.Forget(window);
  ArmWake();
}

}  // namespace orn::qt
