// The third page of the top-level sheet, "Device Diagnostics".
#pragma once

#include "ui/property_sheet.h"

namespace orn {

class CDiagnostics : public ui::PropertyPage {
 public:
  static constexpr const char* kCaption = "Device Diagnostics";

  CDiagnostics();
};

}  // namespace orn
