// The diagnostics page.
#include "diagnostics/diagnostics_page.h"

namespace orn {

CDiagnostics::CDiagnostics() : ui::PropertyPage(kCaption) {}

}  // namespace orn
