// What each field's file row held when a page last showed it on the screen,
// to tell the keys changed behind the page (a burn's count-up, Save EEPROM
// To Ini) from the user's own edits, which only the screen row holds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fields/field.h"

namespace orn {

class ShownFileRows {
 public:
  void Clear() { texts_.clear(); }
  void Record(const Field& field) {
    for (auto& [shown, text] : texts_) {
      if (shown == &field) {
        text = field.FileText();
        return;
      }
    }
    texts_.emplace_back(&field, field.FileText());
  }
  // True for a field never recorded.
  bool ChangedSince(const Field& field) const {
    for (const auto& [shown, text] : texts_) {
      if (shown == &field) {
        return text != field.FileText();
      }
    }
    return true;
  }

 private:
  std::vector<std::pair<const Field*, std::string>> texts_;
};

}  // namespace orn
