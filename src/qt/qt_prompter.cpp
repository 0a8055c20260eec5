// Message boxes, the save-file dialog and the file opener on Qt.
#include "qt/qt_prompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include "ui/dispatcher.h"

namespace orn::qt {

namespace {

QString FromBytes(const std::string& text) {
  // UTF-8, as every model text and every file name of the station is.
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// A MAC address stays on one line: no break after the colons between its
// pairs of hex digits.
QString Unbroken(QString text) {
  static const QRegularExpression pair(QStringLiteral("([0-9A-Fa-f]{2}):(?=[0-9A-Fa-f]{2})"));
  return text.replace(pair, QStringLiteral("\\1:") + QChar(0x2060));
}

QMessageBox::Icon BoxIcon(platform::Icon icon) {
  switch (icon) {
    case platform::Icon::kInformation:
      return QMessageBox::Information;
    case platform::Icon::kWarning:
      return QMessageBox::Warning;
    case platform::Icon::kError:
      return QMessageBox::Critical;
    case platform::Icon::kQuestion:
      return QMessageBox::Question;
    case platform::Icon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(platform::Buttons buttons) {
  switch (buttons) {
    case platform::Buttons::kOk:
      return QMessageBox::Ok;
    case platform::Buttons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case platform::Buttons::kYesNo:
    case platform::Buttons::kYesNoDefaultNo:
      return QMessageBox::Yes | QMessageBox::No;
    case platform::Buttons::kYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

}  // namespace

QWidget* QuestionOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return modal;
  }
  if (QWidget* active = QApplication::activeWindow()) {
    return active;
  }
  // No window is active (a Wayland compositor gives activation to whom it
  // likes, or to none): the innermost shown window of a modal run, so a box
  // never comes up without a parent, a title bar or a place.
  QWidget* owner = nullptr;
  int deepest = -1;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || widget->windowModality() == Qt::NonModal ||
        widget->windowHandle() == nullptr) {
      continue;
    }
    int depth = 0;
    for (QWindow* w = widget->windowHandle()->transientParent(); w != nullptr;
         w = w->transientParent()) {
      ++depth;
    }
    if (depth > deepest) {
      deepest = depth;
      owner = widget;
    }
  }
  return owner;
}

platform::Answer QtPrompter::MessageBox(const std::string& text, const std::string& caption,
                                        platform::Buttons buttons, platform::Icon icon) {
  QWidget* owner = QuestionOwner();
  // Titled as the program calls itself, not by its executable's name.
  QString title = caption.empty() ? QString::fromLatin1(kProgramDisplayName) : FromBytes(caption);
  // On the heap: if its owner goes while it is open, Qt deletes it with it.
  QPointer<QMessageBox> box =
      new QMessageBox(BoxIcon(icon), title, Unbroken(FromBytes(text)), BoxButtons(buttons), owner);
  box->setTextFormat(Qt::PlainText);
  if (buttons == platform::Buttons::kYesNoDefaultNo) {
    // Focused: the answer that loses nothing.
    box->setDefaultButton(QMessageBox::No);
    box->button(QMessageBox::No)->setFocus();
  }
  box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box->exec();
  if (box == nullptr) {
    return platform::SafeAnswer(buttons);
  }
  QMessageBox::StandardButton clicked = box->standardButton(box->clickedButton());
  delete box.data();
  switch (clicked) {
    case QMessageBox::Ok:
      return platform::Answer::kOk;
    case QMessageBox::Cancel:
      return platform::Answer::kCancel;
    case QMessageBox::Yes:
      return platform::Answer::kYes;
    case QMessageBox::No:
      return platform::Answer::kNo;
    default:
      return platform::SafeAnswer(buttons);
  }
}

std::string NameFilter(const std::string& description, const std::string& patterns) {
  // Qt reads the patterns from the description's parentheses, separated by
  // spaces; "*.*" would miss every file without a dot on this system.
  std::string label = description;
  // "All Files (*.*)" is cut at the last parenthesis to "All Files ", and the loop below drops the
  // trailing space.
  if (size_t open = label.rfind('('); open != std::string::npos && label.back() == ')') {
    label.erase(open);
  }
  while (!label.empty() && label.back() == ' ') {
    label.pop_back();
  }
  std::string list;
  size_t start = 0;
  // The bound includes the size itself, so an empty string or a trailing semicolon yields one last
  // empty piece, which is skipped. "*.log;*.*" becomes "*.log *".
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    std::string pattern =
        patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (pattern == "*.*") {
      pattern = "*";
    }
    if (!pattern.empty()) {
      list += (list.empty() ? "" : " ") + pattern;
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  // Without a usable pattern the filter falls back to "*" and matches every file.
  return label + " (" + (list.empty() ? "*" : list) + ")";
}

std::optional<std::string> QtPrompter::SaveFile(const platform::SaveFileRequest& request) {
  QWidget* owner = QuestionOwner();
  QPointer<QFileDialog> dialog = new QFileDialog(owner, FromBytes(request.title));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  if (!request.defaultExtension.empty()) {
    // Qt appends this suffix when the chosen name has none.
    dialog->setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  }
  QStringList filters;
  for (const auto& [description, patterns] : request.filters) {
    filters.push_back(QString::fromStdString(NameFilter(description, patterns)));
  }
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
  }
  if (!request.initialName.empty()) {
    dialog->selectFile(QFile::decodeName(request.initialName.c_str()));
  }
  int result = dialog->exec();
  if (dialog == nullptr) {
    return std::nullopt;
  }
  QStringList chosen = dialog->selectedFiles();
  delete dialog.data();
  // Cancelling and accepting without a name look the same to the caller.
  if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) {
    return std::nullopt;
  }
  // This reverses the decodeName used for the initial name, so the caller gets the path in the
  // file system's byte form.
  QByteArray path = QFile::encodeName(chosen.front());
  return std::string(path.constData(), static_cast<size_t>(path.size()));
}

bool QtFileOpener::Open(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  QString absolute = QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath();
  const QUrl url = QUrl::fromLocalFile(absolute);
  if (launch ? launch(url) : QDesktopServices::openUrl(url)) {
    return true;
  }
  return ShowFileInViewer(absolute) != nullptr;
}

QWidget* ShowFileInViewer(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return nullptr;
  }
  // Bytes as Latin-1, one byte one character, as the pages show texts.
  const QByteArray bytes = file.readAll();
  auto* viewer = new QPlainTextEdit();
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->setReadOnly(true);
  viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
  viewer->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  viewer->setPlainText(QString::fromLatin1(bytes).replace(QStringLiteral("\r\n"), "\n"));
  viewer->setWindowTitle(path);
  const QFontMetrics metrics(viewer->font());
  QSize size(84 * metrics.horizontalAdvance(QLatin1Char('x')), 32 * metrics.lineSpacing());
  if (const QScreen* screen = QApplication::primaryScreen(); screen != nullptr) {
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  viewer->resize(size);
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return viewer;
}

}  // namespace orn::qt
