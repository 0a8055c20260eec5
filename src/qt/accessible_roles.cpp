// An accessibility factory for the view's top-level windows.
#include "qt/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "qt/widgets.h"

namespace orn::qt {

namespace {

// Gives Qt the accessibility interface of a DialogWindow, with its role chosen by isSheet; for any
// other object it returns null, which leaves the choice to Qt.
QAccessibleInterface* TopLevelInterface(const QString& /*className*/, QObject* object) {
  auto* window = qobject_cast<QWidget*>(object);
  auto* frame = dynamic_cast<detail::DialogWindow*>(window);
  if (frame == nullptr) {
    return nullptr;
  }
  return new QAccessibleWidget(frame, frame->isSheet ? QAccessible::Window : QAccessible::Dialog);
}

}  // namespace

void InstallAccessibleRoles() {
  // The static's initializer runs on the first call only, so the factory is not registered twice.
  static const bool installed = [] {
    QAccessible::installFactory(TopLevelInterface);
    return true;
  }();
  (void)installed;
}

}  // namespace orn::qt
