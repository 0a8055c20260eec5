// MacAddressField: an Ethernet address as "xx:xx:xx:xx:xx:xx" text and as a
// 48-bit number, with its own check and the rewrite to the canonical form.
#pragma once

#include <string>

#include "fields/numeric_fields.h"

namespace orn {

inline constexpr int kMacTextLength = 17;

class MacAddressField : public HexNumberField {
 public:
  // The groups build both MAC fields with maxLength 17.
  MacAddressField(ui::Window* control, int maxLength, const char* name);

  // The whole check of a text. A valid text of another length than the
  // canonical one is rewritten in place to two upper-case digits per byte.
  int32_t Validate(std::string& s) override;
  void ReportError(int32_t status) override;
  // The text without its colons, read as hexadecimal.
  void ParseValue(int row) override;
};

}  // namespace orn
