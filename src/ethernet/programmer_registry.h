// What the contents page reads of the Programmer page without reaching for
// it: the programmer sheet it asks for the hub block, and the EEPROM image
// the Programmer page last read. The Programmer page sets both.
#pragma once

#include "ui/property_sheet.h"

namespace orn {

class EepromImage;

// The programmer sheet while its page exists as a window, else null.
ui::PropertySheet* ProgrammerSheet();
void SetProgrammerSheet(ui::PropertySheet* sheet);

// The Programmer page's image (the EEPROM as last read) while the page
// exists, else null.
const EepromImage* ProgrammerImage();
void SetProgrammerImage(const EepromImage* image);

}  // namespace orn
