// showwindow MODULE STRUCTURE: opens a window of the program's embedded descriptions on the
// window engine with the Qt backend ("showwindow mivo003 'P1$QuickWindow'"). An MDI window
// opens inside the application frame of mivo001. The window runs a plain ACCEPT loop:
// pressing a button shows a message box with the entries' texts; closing the window (or
// the frame) ends the tool.
//
// Options: --dump FILE writes the window's title and control texts after every accepted
// control; --screenshot FILE saves a picture of the window when it closes (of the frame,
// with the window inside it, for an MDI window).
#include <QApplication>
#include <QMetaObject>
#include <QPixmap>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "resources/resources.h"
#include "runtime/display/qt/gui_dispatcher.h"
#include "runtime/display/qt/qt_backend.h"
#include "runtime/display/qt/window_view.h"
#include "runtime/window/description.h"
#include "runtime/window/description_builder.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/message_box.h"

namespace {

struct Options {
  std::string module;
  std::string structure;
  std::string dumpFile;
  std::string screenshotFile;
};

bool ParseArguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--dump" || arg == "--screenshot") && i + 1 < argc) {
      (arg == "--dump" ? options->dumpFile : options->screenshotFile) = argv[++i];
    } else if (options->module.empty()) {
      options->module = arg;
    } else if (options->structure.empty()) {
      options->structure = arg;
    } else {
      return false;
    }
  }
  return !options->module.empty() && !options->structure.empty();
}

std::string ModuleResourceName(const std::string& module) {
  return module.find('$') == std::string::npos ? "mivo$" + module : module;
}

bool LoadSpec(const std::string& module, const std::string& structure, mivo::WindowSpec* spec) {
  auto loaded = mivo::LoadStructure(ModuleResourceName(module), structure);
  if (!loaded) return false;
  *spec = mivo::BuildWindowSpec(loaded->structure);
  return true;
}

// Writes the window's title and each control's text as "number<TAB>text" lines.
void Dump(mivo::WindowEngine& engine, const std::string& file, const std::string& title,
          const mivo::WindowSpec& spec) {
  if (file.empty()) return;
  std::ofstream out(file, std::ios::trunc);
  out << "title\t" << title << "\n";
  for (const mivo::ControlSpec& c : spec.controls) {
    if (engine.HasControl(c.number)) out << c.number << "\t" << engine.Text(c.number) << "\n";
  }
}

using Screenshot = std::function<void(mivo::WindowHandle)>;

// The shown window's ACCEPT loop. `closing` runs once, on the window's first CloseWindow,
// while the window is still on screen (null: nothing to do).
void RunWindow(mivo::WindowEngine& engine, const mivo::WindowSpec& spec, const Options& options,
               const Screenshot& closing) {
  const mivo::WindowHandle window = engine.Open(spec);
  if (window == 0) return;
  bool first = true;
  while (engine.AcceptNext(0)) {
    if (engine.CurrentEvent() == mivo::event::CloseWindow && first && closing) {
      first = false;
      engine.WithoutLock([&] { closing(window); });
    }
    if (engine.CurrentEvent() != mivo::event::Accepted) continue;
    const int control = engine.CurrentField();
    if (control <= 0 || engine.Kind(control) != mivo::ControlKind::Button) continue;
    engine.Update();
    Dump(engine, options.dumpFile, spec.title, spec);
    std::string text = "Pressed " + engine.Text(control);
    for (const mivo::ControlSpec& c : spec.controls) {
      if (c.kind == mivo::ControlKind::Entry) text += "|" + c.label + " = " + engine.Text(c.number);
    }
    mivo::MESSAGE(text, "showwindow", mivo::message_icon::Information,
                  mivo::button::Yes | mivo::button::No, mivo::button::Yes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, &options)) {
    std::fprintf(stderr, "usage: showwindow [--dump FILE] [--screenshot FILE] MODULE STRUCTURE\n");
    return 64;
  }
  QApplication app(argc, argv);
  mivo::resources::InstallMessageTable();
  mivo::WindowSpec spec;
  if (!LoadSpec(options.module, options.structure, &spec)) {
    std::fprintf(stderr, "showwindow: no structure %s in module %s\n", options.structure.c_str(),
                 options.module.c_str());
    return 1;
  }
  const bool mdi = (spec.attributes & mivo::window_attr::Mdi) != 0;
  mivo::WindowSpec frameSpec;
  if (mdi && !LoadSpec("mivo001", "P1$AppFrame", &frameSpec)) return 1;

  mivo::qt::QtBackend backend;
  mivo::WindowEngine engine(backend);
  mivo::qt::GuiDispatcher& gui = backend.Dispatcher();
  // Saves a picture of the window (on the GUI thread; the runtime lock is not held).
  Screenshot screenshot;
  if (!options.screenshotFile.empty()) {
    screenshot = [&backend, &options, &gui](mivo::WindowHandle window) {
      const bool saved = gui.Call<bool>([&backend, &options, window] {
        mivo::qt::WindowView* view = backend.View(window);
        if (view == nullptr) return false;
        QWidget* top = view->MainWindow() != nullptr ? view->MainWindow() : view->TopWidget();
        return top != nullptr && top->grab().save(QString::fromStdString(options.screenshotFile));
      }, false);
      if (!saved) std::fprintf(stderr, "showwindow: could not save %s\n", options.screenshotFile.c_str());
    };
  }

  std::thread program([&] {
    {
      mivo::WindowEngine::MainThread main(engine);
      if (mdi) {
        if (const mivo::WindowHandle frame = engine.Open(frameSpec); frame != 0) {
          engine.Start([&](const std::vector<std::string>&) {
            RunWindow(engine, spec, options, nullptr);
          });
          bool first = true;
          while (engine.AcceptNext(0)) {
            if (engine.CurrentEvent() == mivo::event::CloseWindow && first && screenshot) {
              first = false;
              engine.WithoutLock([&] { screenshot(frame); });
            }
          }
        }
      } else {
        RunWindow(engine, spec, options, screenshot);
      }
      engine.WaitForThreads();
    }
    QMetaObject::invokeMethod(&app, [] { QApplication::quit(); }, Qt::QueuedConnection);
  });
  const int status = app.exec();
  backend.Shutdown();
  program.join();
  return status;
}
