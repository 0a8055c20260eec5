// The binders of the control kinds: edit, the three buttons, combo box,
// list box, static text (help labels included), picture, group box, and a
// plain window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QStringList>

#include "qt/binder.h"

namespace orn::qt::detail {
class LineEditWidget;
class ByteGridWidget;
}  // namespace orn::qt::detail

namespace orn::qt {

// A single-line edit is a line edit, a multi-line one a plain text edit; a
// combo box's edit part is the combo box's own line edit.
class EditBinder final : public ControlBinder {
 public:
  EditBinder(ui::Window& window, BinderHost& host, QWidget* partOf = nullptr);
  QWidget* Create(QWidget* parent) override;
  void Apply(ui::Change what) override;
  Qt::FocusPolicy FocusPolicy(bool tabStop) const override;
  bool IsFeeding() const override { return feeding_; }

 private:
  void ApplyText();
  void ApplyStyle();
  void ApplySelection();
  void OnEdited();
  void OnCaretMoved();
  // A single-line widget under `parent`, its edits and caret going to the
  // model.
  detail::LineEditWidget* MakeLine(QWidget* parent);
  QWidget* partOf_;  // the combo box whose line edit this is, or null
  bool feeding_ = false;
};

// Check box, radio button and push button: never toggled by Qt; press,
// click and release go to the model, its state comes back.
class ButtonBinder final : public ControlBinder {
 public:
  using ControlBinder::ControlBinder;
  QWidget* Create(QWidget* parent) override;
  void Apply(ui::Change what) override;
  Qt::FocusPolicy FocusPolicy(bool tabStop) const override;
  // The caption's character that Alt with it presses the button (-1: none);
  // the caption itself stays as the model has it.
  void SetMnemonic(int position);

 private:
  void ApplyText();
  int mnemonic_ = -1;
  void OnPressed();
  void OnClicked();
  void OnReleased();
  // Hands a press (down) or a release to the model's button or check box,
  // then the changes it made back to the widget, unless it ended the control.
  void Feed(bool down);
};

// What the combo box and the list box share: their focus, and the model's
// items and selection shown again when they change. An insertion or removal
// changes only those rows, and the widest item is kept as items come, so a
// line added costs the same whatever the list holds.
class ListControlBinder : public ControlBinder {
 public:
  using ControlBinder::ControlBinder;
  void Apply(ui::Change what) final;
  void ApplyItemsChange(const ui::ItemsChange& change) final;
  Qt::FocusPolicy FocusPolicy(bool tabStop) const final;

 protected:
  const std::vector<std::string>& Items() const;
  // Every item again, the widest measured over all of them.
  void ApplyItems();
  virtual void ApplySelection() = 0;
  // The kind's own parts of the above.
  virtual void ShowItems(const QStringList& texts) = 0;
  virtual int RowCount() const = 0;
  virtual void InsertRows(int index, const QStringList& texts) = 0;
  virtual void RemoveRows(int index, int count) = 0;
  // The widest item's text width is now `widest`: the widget makes room.
  virtual void Fit(int widest) = 0;

 private:
  int widest_ = 0;
};

class ComboBinder final : public ListControlBinder {
 public:
  using ListControlBinder::ListControlBinder;
  QWidget* Create(QWidget* parent) override;

 private:
  void ApplySelection() override;
  void ShowItems(const QStringList& texts) override;
  int RowCount() const override;
  void InsertRows(int index, const QStringList& texts) override;
  void RemoveRows(int index, int count) override;
  void Fit(int widest) override;
  void OnChosen(int index);
};

class ListBinder final : public ListControlBinder {
 public:
  using ListControlBinder::ListControlBinder;
  QWidget* Create(QWidget* parent) override;

 private:
  void ApplySelection() override;
  void ShowItems(const QStringList& texts) override;
  int RowCount() const override;
  void InsertRows(int index, const QStringList& texts) override;
  void RemoveRows(int index, int count) override;
  void Fit(int widest) override;
  void OnChosen(int index);
};

// Static text: clicks, double clicks and moves in its own coordinates; its
// look (colours) and pointer as the model says, so a help label lights up.
class StaticBinder final : public ControlBinder {
 public:
  using ControlBinder::ControlBinder;
  QWidget* Create(QWidget* parent) override;
  void Apply(ui::Change what) override;

 private:
  void ApplyLook();
};

// Whether a static text goes on to the next line when its room ends: not a
// label (the label of a control, or a caption ending in a colon), which
// always reads on one line.
bool WrapsText(const ui::Window& label);

// A picture: the image at its own size, the transparent colour letting the
// dialog show through.
class PictureBinder final : public ControlBinder {
 public:
  using ControlBinder::ControlBinder;
  QWidget* Create(QWidget* parent) override;
  void Apply(ui::Change what) override;
};

// A byte grid: the bytes painted sixteen to a row, scrolled when they are
// many; the pointer and clicks go to the model.
class ByteGridBinder final : public ControlBinder {
 public:
  using ControlBinder::ControlBinder;
  QWidget* Create(QWidget* parent) override;
  void Apply(ui::Change what) override;

 private:
  detail::ByteGridWidget* grid_ = nullptr;
};

class GroupBoxBinder final : public ControlBinder {
 public:
  using ControlBinder::ControlBinder;
  QWidget* Create(QWidget* parent) override;
  void Apply(ui::Change what) override;
};

// A window of no known kind: room the page draws nothing into.
class PlainBinder final : public ControlBinder {
 public:
  using ControlBinder::ControlBinder;
  QWidget* Create(QWidget* parent) override;
};

}  // namespace orn::qt
