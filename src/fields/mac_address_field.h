// MacAddressField: an Ethernet address as "xx:xx:xx:xx:xx:xx" text and as a
// MacAddress, with the rules of a station's address and the rewrite to the
// canonical form.
#pragma once

#include <string>

#include "fields/numeric_fields.h"
#include "session/mac_address.h"

namespace orn {

inline constexpr int kMacTextLength = static_cast<int>(MacAddress::kTextLength);

class MacAddressField : public HexNumberField {
 public:
  // The groups build both MAC fields with maxLength 17.
  MacAddressField(ui::Window* control, int maxLength, const char* name);

  // The whole check of a text. A valid text of another length than the
  // canonical one is rewritten in place to two upper-case digits per byte.
  int32_t Validate(std::string& s) override;
  void ReportError(int32_t status) override;
  // The row's address as a number; 0 for a text that is no address.
  void ParseValue(int row) override;
  // The row's address (00:00:00:00:00:00 for a text that is no address).
  MacAddress Address(int row) const;
};

}  // namespace orn
