// CInfoStatic: a field label that is also a help link. Hovering lights it
// and shows the help pointer; a click shows the help text behind it.
#pragma once

#include <string>

#include "ui/hover_label.h"

namespace orn {

// The help texts the labels show, by their string-table number.
inline constexpr int kHelpMacAddress = 20001;
inline constexpr int kHelpVendorProductId = 20002;
inline constexpr int kHelpSerialNumber = 20003;

// The text of a help number; empty for a number without text.
const std::string& HelpText(int helpTextId);

class CInfoStatic : public ui::HoverLabel {
 public:
  CInfoStatic(ui::Window* parent, int helpTextId, std::string caption);

  int HelpTextId() const { return helpTextId_; }
  bool IsHovered() const { return IsLit(); }

 protected:
  void OnActivated() override;

 private:
  int helpTextId_;
};

}  // namespace orn
