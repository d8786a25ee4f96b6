// The print dialog on the offscreen platform, answered by a timer as a person would: the
// runtime lock is free while it is up, the chosen copies come back, and ticking print to file
// asks for the file in the "Print To File..." dialog, whose cancel clears the choice.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <functional>

#include "runtime/window/engine.h"
#include "runtime/window/headless_backend.h"
#include "tests/runtime/display/print/print_fixture.h"

namespace mivo::print {
namespace {

// Answers the modal dialogs that come up, one by one, with `answer`.
void AnswerDialogs(std::function<bool(QWidget* dialog)> answer) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !answer(modal)) timer->deleteLater();
  });
  timer->start(20);
}

struct Seen {
  bool lockFree = false;
  QString fileDialogTitle;
  QStringList filters;
};

TEST(PrintDialog, PrintToFileAsksForTheFile) {
  testing::PrintApp();
  testing::TemporaryPages temp;
  HeadlessBackend backend;
  WindowEngine engine(backend, WindowEngine::Options{true, true});
  WindowEngine::MainThread main(engine);
  ASSERT_TRUE(engine.Lock().HeldByCurrentThread());

  const std::string chosen = temp.Folder().File("out.pdf");
  Seen seen;
  AnswerDialogs([&](QWidget* dialog) {
    if (auto* print = qobject_cast<QPrintDialog*>(dialog)) {
      seen.lockFree = !engine.Lock().HeldByCurrentThread();
      print->printer()->setOutputFileName(QString::fromStdString(temp.Folder().File("x.pdf")));
      print->accept();
      return true;
    }
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
      seen.fileDialogTitle = files->windowTitle();
      seen.filters = files->nameFilters();
      files->selectFile(QString::fromStdString(chosen));
      QMetaObject::invokeMethod(files, "accept");
      return false;
    }
    return true;
  });
  report::PrintDialogRequest request;
  request.printer = "PDF,PDF,FILE:";
  request.copies = 3;  // carried into the dialog and back
  request.fromPage = 1;
  request.toPage = report::PrintDialogRequest::kUnlimited;
  request.maxPage = 9;
  ASSERT_TRUE(report::PrintDialog(request));
  EXPECT_TRUE(engine.Lock().HeldByCurrentThread()) << "the lock is taken back";
  EXPECT_TRUE(seen.lockFree) << "the runtime lock is released while the dialog is up";
  EXPECT_EQ(request.copies, 3);
  EXPECT_TRUE(request.printToFile);
  EXPECT_EQ(request.outputFile, chosen);
  EXPECT_EQ(seen.fileDialogTitle, "Print To File...");
  EXPECT_EQ(seen.filters, QStringList{"All files (*.*)"});
  EXPECT_EQ(request.toPage, report::PrintDialogRequest::kUnlimited);
}

TEST(PrintDialog, CancellingTheFileDialogClearsPrintToFile) {
  testing::PrintApp();
  testing::TemporaryPages temp;
  AnswerDialogs([&](QWidget* dialog) {
    if (auto* print = qobject_cast<QPrintDialog*>(dialog)) {
      print->printer()->setOutputFileName(QString::fromStdString(temp.Folder().File("x.pdf")));
      print->accept();
      return true;
    }
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
      files->reject();
      return false;
    }
    return true;
  });
  report::PrintDialogRequest request;
  request.printer = "PDF,PDF,FILE:";
  ASSERT_TRUE(report::PrintDialog(request));
  EXPECT_FALSE(request.printToFile);
  EXPECT_TRUE(request.outputFile.empty());
}

TEST(PrintDialog, CancelledDialog) {
  testing::PrintApp();
  AnswerDialogs([](QWidget* dialog) {
    if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
    return false;
  });
  report::PrintDialogRequest request;
  request.printer = "PDF,PDF,FILE:";
  request.setup = true;
  EXPECT_FALSE(report::PrintDialog(request));
}

}  // namespace
}  // namespace mivo::print
