// The binder of one model control: it makes the control's widget, copies
// the model's changes onto it and hands what the user does to the model.
// One class per control kind; the view keeps what all kinds share (placing,
// enabled, visible, size, focus).
#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui/view.h"

namespace orn::ui {
class Edit;
class Window;
}  // namespace orn::ui

namespace orn::qt {

class ControlBinder;

// What a binder reaches of the view it belongs to.
class BinderHost {
 public:
  virtual ~BinderHost() = default;
  // The binder of another model window (a combo box's edit part, the combo
  // box of an edit part), or null once that one ended.
  virtual ControlBinder* BinderOf(const ui::Window& window) = 0;
  // A part a control's widget made along (a combo box's line edit): bound
  // as a control of its own, owned by the control's widget.
  virtual void BindPart(ui::Window& part, std::unique_ptr<ControlBinder> binder) = 0;
  // Gives the model's focus to `window` (its kill-focus handling first);
  // true when it holds it afterwards.
  virtual bool GiveModelFocus(ui::Window& window) = 0;
  // A user's act went to the model: the widgets' focus follows the model's
  // once the loop runs.
  virtual void InputDone() = 0;
  // The widget no longer suits the model (an edit that became multi-line):
  // the view makes it again at the next layout.
  virtual void Remake(ui::Window& window) = 0;
};

class ControlBinder {
 public:
  ControlBinder(ui::Window& window, BinderHost& host) : window_(window), host_(host) {}
  virtual ~ControlBinder() = default;
  ControlBinder(const ControlBinder&) = delete;
  ControlBinder& operator=(const ControlBinder&) = delete;

  ui::Window& Window() const { return window_; }
  QWidget* Widget() const { return widget_; }

  // Makes the widget under `parent` with its input connected.
  virtual QWidget* Create(QWidget* parent) = 0;
  // Copies one kind of change of the model onto the widget: text, style,
  // check, items, selection, capture, repaint. Others are the view's.
  virtual void Apply(ui::Change /*what*/) {}
  // The items of a list control changed as `change` says; a binder that
  // shows them all again each time needs no more than kItems.
  virtual void ApplyItemsChange(const ui::ItemsChange& /*change*/) { Apply(ui::Change::kItems); }
  // Everything, for a widget just made.
  void ApplyAll();
  // How the widget takes the focus when the model gives it a tab stop or not.
  virtual Qt::FocusPolicy FocusPolicy(bool /*tabStop*/) const { return Qt::NoFocus; }
  // True while the user's own change is going to the model: the model's echo
  // must not move the widget's text or caret under the user.
  virtual bool IsFeeding() const { return false; }

 protected:
  BinderHost& Host() const { return host_; }
  void SetWidget(QWidget* widget) { widget_ = widget; }
  // The receiver of the widget's signals: connections end with the binder,
  // though a widget can outlive it a little (it is deleted later).
  QObject* Context() { return &context_; }
  // Ends when the binder does. A model call can end the control and with it
  // its binder; whoever made the call looks here before going on.
  std::weak_ptr<int> Life() const { return life_; }

 private:
  ui::Window& window_;
  BinderHost& host_;
  QPointer<QWidget> widget_;
  QObject context_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The binder for a control of the model; null for dialogs, pages and sheets
// (the view keeps those).
std::unique_ptr<ControlBinder> MakeBinder(ui::Window& window, BinderHost& host);

}  // namespace orn::qt
