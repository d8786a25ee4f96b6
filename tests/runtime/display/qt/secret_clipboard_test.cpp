// Secrets on the clipboard: marked for clipboard managers, taken off after their time unless
// something else was copied meanwhile, and copied from secret entries by every route.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "runtime/display/qt/secret_clipboard.h"

namespace mivo::qt {
namespace {

QApplication& App() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "secret_clipboard_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void Pump(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString ClipboardText() { return QApplication::clipboard()->text(QClipboard::Clipboard); }

TEST(SecretClipboard, MarkedForManagersAndClearedAfterItsTime) {
  App();
  CopySecretText("hunter2", 150);
  const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "hunter2");
  EXPECT_EQ(data->data(kPasswordManagerHint), QByteArray("secret"));
  Pump(50);
  EXPECT_EQ(ClipboardText(), "hunter2");  // still there before its time
  Pump(300);
  EXPECT_EQ(ClipboardText(), "");

  // Something the person copied meanwhile stays.
  CopySecretText("hunter2", 100);
  QApplication::clipboard()->setText("a note", QClipboard::Clipboard);
  Pump(300);
  EXPECT_EQ(ClipboardText(), "a note");
}

TEST(SecretClipboard, SecretEntriesCopyAndCutAsSecrets) {
  App();
  QLineEdit edit;
  edit.setText("s3cret");
  edit.show();
  // An ordinary entry copies as usual.
  edit.selectAll();
  QTest::keySequence(&edit, QKeySequence::Copy);
  EXPECT_EQ(ClipboardText(), "s3cret");
  EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(kPasswordManagerHint));

  SetSecretEntry(&edit, true);
  EXPECT_TRUE(IsSecretEntry(&edit));
  QApplication::clipboard()->clear();
  edit.selectAll();
  QTest::keySequence(&edit, QKeySequence::Copy);
  EXPECT_EQ(ClipboardText(), "s3cret");
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kPasswordManagerHint));
  // Cut takes the text out of the entry too; the Edit menu's route does the same.
  edit.setSelection(0, 2);
  QTest::keySequence(&edit, QKeySequence::Cut);
  EXPECT_EQ(ClipboardText(), "s3");
  EXPECT_EQ(edit.text(), "cret");
  edit.selectAll();
  EXPECT_TRUE(CopySecretSelection(&edit, false));
  EXPECT_EQ(ClipboardText(), "cret");
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kPasswordManagerHint));

  SetSecretEntry(&edit, false);
  EXPECT_FALSE(CopySecretSelection(&edit, false));
}

}  // namespace
}  // namespace mivo::qt
