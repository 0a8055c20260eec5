/*
 * Keeps two process-wide pointers that one page sets and others read; both start null, and nothing
 * here owns or frees what they point to.
 */
#include "ethernet/programmer_registry.h"

namespace orn {
namespace {

ui::PropertySheet* g_programmerSheet = nullptr;
const EepromImage* g_programmerImage = nullptr;

}  // namespace

ui::PropertySheet* ProgrammerSheet() {
  return g_programmerSheet;
}

void SetProgrammerSheet(ui::PropertySheet* sheet) {
  g_programmerSheet = sheet;
}

const EepromImage* ProgrammerImage() {
  return g_programmerImage;
}

void SetProgrammerImage(const EepromImage* image) {
  g_programmerImage = image;
}

}  // namespace orn
