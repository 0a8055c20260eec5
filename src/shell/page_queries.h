// The sibling queries the pages send one another through their sheets, and
// the question the editors share. A query's wParam is one of these codes;
// what lParam carries is told beside each.
#pragma once

#include "ui/messages.h"

namespace orn {

// lParam: the EepromImage to receive the hub block; nonzero answer: it could
// not be encoded.
inline constexpr ui::WParam kQueryBuildHubBlock = 2;
// The contents page is being left; nonzero keeps it.
inline constexpr ui::WParam kQueryLeaving = 3;
// The programmer page became active: the file views refresh.
inline constexpr ui::WParam kQueryProgrammerActivated = 4;
// After Save EEPROM To Ini: the hub editor applies the new power mode.
inline constexpr ui::WParam kQueryApplyPowerMode = 6;
// Before a binary image is written: unsaved edits are offered for saving;
// the answer 2 stops the image.
inline constexpr ui::WParam kQuerySaveBeforeBinary = 7;
// lParam nonzero: the device is connected; the pages show it.
inline constexpr ui::WParam kQueryDriverVersion = 8;
// The session is ending: a page with unsaved or invalid edits asks the user
// and answers nonzero to stay.
inline constexpr ui::WParam kQueryClosing = 9;
// lParam: a burned image; the hub programmer shows it if it shows EEPROM
// contents already (10) or always (11, during auto-burn).
inline constexpr ui::WParam kQueryBurnedImage = 10;
inline constexpr ui::WParam kQueryBurnedImageAutoBurn = 11;

inline constexpr const char* kSaveChangesQuestion = "Do you want to save changes?";
// The captions of the programmer pages' two views: the configuration that
// will be burned, and what an EEPROM holds.
inline constexpr const char* kFileContentsView = "File Contents";
inline constexpr const char* kEepromContentsView = "EEPROM Contents";

// Above the errors that stop a save of the editors to the configuration file.
inline constexpr const char* kSaveErrorsHeading =
    "The following errors must be corrected before saving to ini:\n";
// Put in place of %s by the refusals to write a device or a binary file.
inline constexpr const char* kIniContainsErrorsText = "Ini file contains errors.";

}  // namespace orn
