// mivo: the desktop program. Reads the command line, shows the windows through the Qt display
// and runs the program's entry on the program's first thread under the window engine.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMetaObject>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/batch_display.h"
#include "app/command_line.h"
#include "app/program.h"
#include "runtime/display/print/qt_print_system.h"
#include "runtime/display/qt/gui_dispatcher.h"
#include "runtime/display/qt/image_resources.h"
#include "runtime/display/qt/qt_backend.h"
#include "runtime/display/qt/screen_dump.h"
#include "runtime/window/engine.h"
#include "resources/resources.h"

namespace {

constexpr int kExitCannotStart = 1;
// With MIVO_SCREEN_DUMP=FILE the program keeps FILE describing what its windows show
// (for end-to-end tests and bug reports), rewritten this often.
constexpr int kScreenDumpMilliseconds = 200;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether there is anything to show windows on; the toolkit would end the process without a
// word a user understands.
bool HasDisplay() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

// mivo --print-pdf FILE: the program without its windows. The pages are drawn off screen,
// every message goes to standard error, and the settings are left as they were.
int PrintWithoutWindows(int argc, char** argv, const mivo::app::CommandLine& line) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName("mivo");
  mivo::resources::RegisterProgramResources();
  mivo::print::InstallQtPrintSystem();
  mivo::app::BatchDisplay display;
  mivo::WindowEngine engine(display);
  mivo::WindowEngine::MainThread main(engine);
  const int status = mivo::app::ProgramEntry(line);
  engine.WaitForThreads();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const mivo::app::CommandLine line = mivo::app::ParseCommandLine(arguments);
  if (!line.error.empty()) {
    std::fprintf(stderr, "mivo: %s\nTry 'mivo --help' for more information.\n", line.error.c_str());
    return kExitCannotStart;
  }
  if (line.help) {
    std::fputs(mivo::app::HelpText().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::fputs(mivo::app::VersionText().c_str(), stdout);
    return 0;
  }
  if (!line.printPdf.empty()) return PrintWithoutWindows(argc, argv, line);
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "mivo: no display to show the windows on (neither DISPLAY nor WAYLAND_DISPLAY "
                 "is set).\nStart it from a desktop session, or over ssh with 'ssh -X'.\n");
    return kExitCannotStart;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("mivo");
  QApplication::setDesktopFileName("mivo");
  mivo::resources::RegisterProgramResources();
  mivo::print::InstallQtPrintSystem();
  if (const QPixmap icon = mivo::qt::ResourcePixmap("MIVO"); !icon.isNull()) {
    QApplication::setWindowIcon(QIcon(icon));
  }

  // With MIVO_SCREENSHOT_DIR=DIR, a file named "request" put into DIR makes the program save
  // a picture of each of its windows there and remove the request.
  QTimer screenDump;
  const QString dumpFile = QString::fromLocal8Bit(qgetenv("MIVO_SCREEN_DUMP"));
  const QString pictureFolder = QString::fromLocal8Bit(qgetenv("MIVO_SCREENSHOT_DIR"));
  if (!dumpFile.isEmpty() || !pictureFolder.isEmpty()) {
    QObject::connect(&screenDump, &QTimer::timeout, [dumpFile, pictureFolder] {
      if (!dumpFile.isEmpty()) mivo::qt::WriteScreenDescription(dumpFile);
      if (!pictureFolder.isEmpty() && QFile::exists(pictureFolder + "/request")) {
        mivo::qt::SaveWindowPictures(pictureFolder);
        QFile::remove(pictureFolder + "/request");
      }
    });
    screenDump.start(kScreenDumpMilliseconds);
  }

  mivo::qt::QtBackend backend;
  mivo::WindowEngine engine(backend);
  int status = 0;
  std::thread program([&] {
    {
      mivo::WindowEngine::MainThread main(engine);
      status = mivo::app::ProgramEntry(line);
      engine.WaitForThreads();
    }
    QMetaObject::invokeMethod(&app, [] { QApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  backend.Shutdown();
  program.join();
  return status;
}
