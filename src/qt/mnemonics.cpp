// Choosing Alt letters for captions and showing them the way Qt marks them.
#include "qt/mnemonics.h"

#include <algorithm>
#include <cctype>

#include "qt/text_codec.h"

namespace orn::qt {

namespace {

char Lower(char c) {
  // The cast matters: tolower is undefined for a negative char other than EOF, which a non-ASCII
  // byte can be.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool Eligible(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool WordStart(const std::string& caption, size_t at) {
  // Only a space opens a word, so the W of "Read/Write" does not count as a start.
  return at == 0 || caption[at - 1] == ' ';
}

}  // namespace

int ChooseMnemonic(const std::string& caption, std::unordered_set<char>& taken) {
  // The first pass accepts word starts only, the second any letter or digit. With s taken, "Save
  // Set" fails the first pass and gets the a at 1 in the second.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < caption.size(); ++k) {
      if (Eligible(caption[k]) && (pass == 1 || WordStart(caption, k)) &&
          taken.count(Lower(caption[k])) == 0) {
        taken.insert(Lower(caption[k]));
        return static_cast<int>(k);
      }
    }
  }
  return -1;
}

int SharedMnemonic(const std::string& caption, const std::unordered_set<char>& reserved,
                   const std::vector<std::unordered_set<char>>& used) {
  int best = -1;
  size_t bestPages = 0;
  bool bestStart = false;
  for (size_t k = 0; k < caption.size(); ++k) {
    const char letter = Lower(caption[k]);
    if (!Eligible(caption[k]) || reserved.count(letter) != 0) {
      continue;
    }
    const auto pages = static_cast<size_t>(std::count_if(
        used.begin(), used.end(), [letter](const auto& page) { return page.count(letter) != 0; }));
    const bool start = WordStart(caption, k);
    // Page count outweighs word start, which only breaks ties; full ties keep the leftmost. For
    // "Apply" with a used on two pages, p on one, l and y on none, the result is 3.
    if (best < 0 || pages < bestPages || (pages == bestPages && start && !bestStart)) {
      best = static_cast<int>(k);
      bestPages = pages;
      bestStart = start;
    }
  }
  // Both sets are left unchanged, so recording the chosen letter is up to the caller.
  return best;
}

QString WithMnemonic(const std::string& caption, int at) {
  const QString text = ToDisplay(caption, true);
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (i == at) {
      shown += QLatin1Char('&');
    }
    shown += text[i];
    // Qt shows a doubled ampersand as one, so the text "R&D" marked at 0 becomes "&R&&D".
    if (text[i] == QLatin1Char('&')) {
      shown += QLatin1Char('&');
    }
  }
  return shown;
}

}  // namespace orn::qt
