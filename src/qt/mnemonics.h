// Alt letters of the buttons and check boxes on a sheet's pages: a word's
// first letter where one is free, none repeated on a page.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include <QString>

namespace orn::qt {

// The position in `caption` of the letter or digit it takes: a word's first
// one not `taken`, else any one not taken, else -1. The one chosen is added
// to `taken` (in lower case).
int ChooseMnemonic(const std::string& caption, std::unordered_set<char>& taken);

// The position of the letter a button shown on every page takes: of the
// letters not `reserved`, the one the fewest pages have `used`, a word's
// first letter before the others; -1 when none is left.
int SharedMnemonic(const std::string& caption, const std::unordered_set<char>& reserved,
                   const std::vector<std::unordered_set<char>>& used);

// The caption as a Qt button shows it, with the mnemonic mark before the
// character at `at` (-1: none); its own ampersands show as one.
QString WithMnemonic(const std::string& caption, int at);

}  // namespace orn::qt
