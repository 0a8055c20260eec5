// The dispatcher on Qt's event loop: our queue delivered by queued calls,
// timers woken by one QTimer (or moved by a virtual clock), nested event
// loops for modal runs.
#include "qt/qt_dispatcher.h"

#include <algorithm>
#include <cstdio>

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

constexpr uint32_t kMinimumPeriodMs = 10;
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
    : clock_(clock), waker_(std::make_unique<Waker>()) {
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

uint64_t QtDispatcher::NowUs() const {
  if (clock_ != nullptr) {
    return clock_->NowMicroseconds();
  }
  platform::Clock& clock = platform::GetClock();
  auto counter = static_cast<uint64_t>(clock.PerformanceCounter());
  auto frequency = static_cast<uint64_t>(clock.PerformanceFrequency());
  if (frequency == 0) {
    return 0;
  }
  return counter / frequency * 1'000'000 + counter % frequency * 1'000'000 / frequency;
}

// --- Posted messages -----------------------------------------------------------

void QtDispatcher::Post(ui::Window& target, const ui::Message& message) {
  queue_.push_back(Pending{&target, message});
  ScheduleDelivery();
}

bool QtDispatcher::RemovePendingMessage(ui::Window& target, ui::MessageId id) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Pending& pending) {
    return pending.target == &target && pending.message.id == id;
  });
  if (it == queue_.end()) {
    return false;
  }
  queue_.erase(it);
  return true;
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
  int limit = all ? kMaxDeliveries : kDeliveryBatch;
  int delivered = 0;
  while (!queue_.empty()) {
    if (++delivered > limit) {
      if (all) {
        std::fprintf(stderr, "ui: posted messages never stop: a handler keeps posting\n");
      }
      ScheduleDelivery();
      return;
    }
    Pending pending = queue_.front();
    queue_.pop_front();
    ++busy_;
    pending.target->Send(pending.message.id, pending.message.wParam, pending.message.lParam);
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
  uint64_t periodUs = uint64_t{std::max(periodMilliseconds, kMinimumPeriodMs)} * 1000;
  uint64_t dueUs = NowUs() + periodUs;
  if (Timer* timer = FindTimer(window, timerId)) {
    // A restart is a new timer: it may fire even while the old one's handler
    // is still running.
    timer->periodUs = periodUs;
    timer->dueUs = dueUs;
    timer->serial = ++timerSerial_;
    timer->running = false;
  } else {
    timers_.push_back(Timer{&window, timerId, periodUs, dueUs, ++timerSerial_, false});
  }
  ArmWake();
}

bool QtDispatcher::KillTimer(ui::Window& window, int timerId) {
  auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
    return timer.window == &window && timer.id == timerId;
  });
  if (it == timers_.end()) {
    return false;
  }
  timers_.erase(it);
  ArmWake();
  return true;
}

QtDispatcher::Timer* QtDispatcher::FindTimer(const ui::Window& window, int timerId) {
  for (Timer& timer : timers_) {
    if (timer.window == &window && timer.id == timerId) {
      return &timer;
    }
  }
  return nullptr;
}

const QtDispatcher::Timer* QtDispatcher::FindTimer(const ui::Window& window, int timerId) const {
  for (const Timer& timer : timers_) {
    if (timer.window == &window && timer.id == timerId) {
      return &timer;
    }
  }
  return nullptr;
}

bool QtDispatcher::HasTimer(const ui::Window& window, int timerId) const {
  return FindTimer(window, timerId) != nullptr;
}

QtDispatcher::Timer* QtDispatcher::NextDue(uint64_t limitUs) {
  Timer* next = nullptr;
  for (Timer& timer : timers_) {
    if (timer.running || timer.dueUs > limitUs) {
      continue;
    }
    if (next == nullptr || timer.dueUs < next->dueUs ||
        (timer.dueUs == next->dueUs && timer.serial < next->serial)) {
      next = &timer;
    }
  }
  return next;
}

void QtDispatcher::Fire(Timer& timer, uint64_t nextDueUs) {
  ui::Window* window = timer.window;
  int id = timer.id;
  uint64_t serial = timer.serial;
  timer.dueUs = nextDueUs;
  timer.running = true;
  ++busy_;
  window->Send(ui::kWmTimer, static_cast<ui::WParam>(id));
  EndHandler();
  // The handler may have killed or restarted its timer, or ended its window.
  Timer* after = FindTimer(*window, id);
  if (after != nullptr && after->serial == serial) {
    after->running = false;
  }
}

void QtDispatcher::FireDueOnce() {
  uint64_t now = NowUs();
  int fired = 0;
  while (Timer* timer = NextDue(now)) {
    if (++fired > kMaxDeliveries) {
      std::fprintf(stderr, "ui: timers never stop falling due\n");
      return;
    }
    // Late wake-ups do not make the timer drift, but a period that passed
    // unserved is not made up for either.
    uint64_t next = timer->dueUs + timer->periodUs;
    if (next <= now) {
      next = now + timer->periodUs;
    }
    Fire(*timer, next);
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
  int fired = 0;
  while (Timer* timer = NextDue(nowUs)) {
    if (++fired > kMaxDeliveries) {
      std::fprintf(stderr, "ui: timers never stop falling due\n");
      break;
    }
    Fire(*timer, timer->dueUs + timer->periodUs);
    ++busy_;
    DeliverPosted(true);
    --busy_;
  }
  ++busy_;
  PaintInvalidated();
  --busy_;
}

void QtDispatcher::ArmWake() {
  if (clock_ != nullptr) {
    return;  // virtual time moves only when a test moves it
  }
  const Timer* earliest = nullptr;
  for (const Timer& timer : timers_) {
    if (!timer.running && (earliest == nullptr || timer.dueUs < earliest->dueUs)) {
      earliest = &timer;
    }
  }
  if (earliest == nullptr) {
    waker_->timer.stop();
    return;
  }
  uint64_t now = NowUs();
  uint64_t waitUs = earliest->dueUs > now ? earliest->dueUs - now : 0;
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

void QtDispatcher::NoteKey(ui::KeyCode key, bool down) {
  if (down) {
    keysDown_.insert(key);
  } else {
    keysDown_.erase(key);
  }
}

void QtDispatcher::Beep() {
  QApplication::beep();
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
  std::erase_if(queue_, [&window](const Pending& pending) { return pending.target == &window; });
  std::erase_if(timers_, [&window](const Timer& timer) { return timer.window == &window; });
  ArmWake();
}

}  // namespace orn::qt
