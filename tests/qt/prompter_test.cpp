// The Qt prompter's save dialog and its name filters, and the file opener's
// URLs.
#include <string>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "qt/qt_prompter.h"
#include "qt_harness.h"
#include "ui/prompts.h"

namespace orn::qt {
namespace {

// Each row gives a description and a semicolon-separated pattern list, and the one Qt filter
// string they must become.
TEST(NameFilterTest, DescriptionAndPatternPairsBecomeQtFiltersThatMatchOnThisSystem) {
  struct Case {
    const char* row;
    const char* description;
    const char* patterns;
    const char* expected;
  };
  for (const Case& c : {
           // A description that already ends in its pattern is not given a second one. Otherwise
           // the patterns are appended in brackets with spaces for semicolons, and both "*.*" and
           // an empty list turn into "*", which also matches names without a dot.
           Case{"plain", "Binary Files (*.bin)", "*.bin", "Binary Files (*.bin)"},
           Case{"all files", "All Files (*.*)", "*.*", "All Files (*)"},
           Case{"several patterns", "Images", "*.bin;*.eep", "Images (*.bin *.eep)"},
           Case{"no pattern", "Anything", "", "Anything (*)"},
       }) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(NameFilter(c.description, c.patterns), c.expected);
  }
}

// A question whose Yes loses data comes up with No focused, titled with the
// program's name, and a MAC address in it never breaks across lines.
TEST(QtMessageBoxTest, ADestructiveQuestionFocusesNoAndKeepsItsMacAddressWhole) {
  testing::QtHarness ui;
  QtPrompter prompter;
  QString title;
  QString text;
  bool noIsDefault = false;
  bool noHasFocus = false;
  // Set up before the question is asked, because MessageBox does not return until it is answered.
  // The zero timer fires inside the box's own loop, and the values are copied out since they are
  // checked after the call.
  testing::WhenModalUp<QMessageBox>([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    noIsDefault = box.defaultButton() == box.button(QMessageBox::No);
    noHasFocus = box.focusWidget() == box.button(QMessageBox::No);
    // This click is what ends the modal run. Without it the call below would wait on.
    box.button(QMessageBox::No)->click();
  });
  const platform::Answer answer =
      prompter.MessageBox("Erase the MAC address 02:1a:2b:00:00:42?", {},
                          platform::Buttons::kYesNoDefaultNo, platform::Icon::kWarning);
  EXPECT_EQ(answer, platform::Answer::kNo);
  EXPECT_EQ(title, QString(kProgramDisplayName));
  EXPECT_TRUE(noIsDefault);
  EXPECT_TRUE(noHasFocus);
  // A word joiner after each colon inside the address: no line breaks there.
  EXPECT_TRUE(text.contains(QString("02:") + QChar(0x2060) + "1a:" + QChar(0x2060) + "2b"));
  // The joiners belong between the parts of the address. The space before it stays a place where
  // the line may break.
  EXPECT_FALSE(text.contains(QString("address ") + QChar(0x2060)));
}

class SaveDialogTest : public ::testing::Test {
 protected:
  // ui::SaveFileDialog takes no prompter, so it is reached through the process-wide one. The
  // destructor takes it out before the member it points to is destroyed.
  SaveDialogTest() { platform::SetPrompter(&prompter); }
  ~SaveDialogTest() override { platform::SetPrompter(nullptr); }

  // Runs `act` with the save dialog once it is up.
  void WithDialog(std::function<void(QFileDialog&)> act) {
    testing::WhenModalUp<QFileDialog>(std::move(act));
  }

  testing::QtHarness ui;
  QtPrompter prompter;
  QTemporaryDir folder;
};

TEST_F(SaveDialogTest, TheChosenNameGetsTheDefaultExtensionAndTheFiltersAreOffered) {
  ASSERT_TRUE(folder.isValid());
  QStringList offered;
  // Typed without an extension, so that ".bin" in the result can come from the default extension
  // alone.
  std::string typed = QDir(folder.path()).filePath("image").toStdString();
  WithDialog([&](QFileDialog& dialog) {
    offered = dialog.nameFilters();
    dialog.selectFile(QString::fromStdString(typed));
    // QFileDialog makes accept protected while QDialog has it public. The call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog&>(dialog).accept();  // what the Save button does
  });
  // The filter text is a run of description and pattern pairs parted by single bars and closed by
  // a double one, here two pairs.
  std::string chosen =
      ui::SaveFileDialog("bin", "", "Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||");
  EXPECT_EQ(chosen, typed + ".bin");
  EXPECT_EQ(offered, (QStringList{"Binary Files (*.bin)", "All Files (*)"}));
}

TEST_F(SaveDialogTest, ACancelledDialogChoosesNothing) {
  WithDialog([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(ui::SaveFileDialog("bin", "", "Binary Files (*.bin)|*.bin||"), "");
}

// Receives what QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  // A slot, because QDesktopServices calls its handler by the name given to setUrlHandler.
  void open(const QUrl& url) { urls.push_back(url); }
};

TEST(QtFileOpenerTest, APathReachesTheDesktopAsTheAbsoluteLocalFileItNames) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
  QtFileOpener opener;
  // A relative name with a leading dash and a space, which a command line could take for options.
  // As an absolute file URL it can be read as a path alone.
  EXPECT_TRUE(opener.Open("-rf ORN6200Logs.txt"));
  EXPECT_TRUE(opener.Open("/tmp/station/6224eep.ini"));
  // The empty path is turned down before any URL goes out, which is why two and not three URLs are
  // expected below.
  EXPECT_FALSE(opener.Open(""));
  // The handler is registered for the whole process and points at a local object, so it is taken
  // out before the test ends.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 2);
  EXPECT_TRUE(catcher.urls[0].isLocalFile());
  EXPECT_EQ(catcher.urls[0].toLocalFile(), QDir::current().absoluteFilePath("-rf ORN6200Logs.txt"));
  EXPECT_EQ(catcher.urls[1].toLocalFile(), "/tmp/station/6224eep.ini");
}

TEST(QtFileOpenerTest, WithoutAProgramForItTheFileShowsInAReadOnlyWindowOfItsOwn) {
  testing::QtHarness ui;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = QDir(folder.path()).filePath("ORN6200Logs.txt");
  {
    // The inner block closes the file, so its bytes are written out before the opener reads them.
    // It is opened without the text flag, which leaves the line ends as given.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Write EEPROM\r\nMAC Address:\t\t02:4f:52:50:00:01\r\n");
  }
  QtFileOpener opener;
  opener.launch = [](const QUrl&) { return false; };  // no program for text files
  EXPECT_TRUE(opener.Open(path.toStdString()));
  QPlainTextEdit* viewer = nullptr;
  // The opener hands back no pointer to its window, so it is found by its title, the path. Windows
  // with other titles keep the earlier hit.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    viewer = window->windowTitle() == path ? qobject_cast<QPlainTextEdit*>(window) : viewer;
  }
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->isReadOnly());
  EXPECT_TRUE(QFontInfo(viewer->font()).fixedPitch());
  // The "\r\n" pairs in the file come out as single line breaks, and the tabs are kept.
  EXPECT_EQ(viewer->toPlainText(), "Write EEPROM\nMAC Address:\t\t02:4f:52:50:00:01\n");
  // Deleted here so that it does not stay among the top-level widgets of the tests that follow.
  delete viewer;
  // A file that cannot be read either is for the page to say.
  EXPECT_FALSE(opener.Open(QDir(folder.path()).filePath("missing.txt").toStdString()));
}

}  // namespace
}  // namespace orn::qt

#include "prompter_test.moc"
