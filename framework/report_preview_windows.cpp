// The print preview's windows, described in code (they belong to the framework, not to a
// program's resources), and the loop of a small dialog.
#include "framework/report_preview_windows.h"

#include <initializer_list>
#include <string>

#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"

namespace mivo {

namespace preview_window {
namespace {

constexpr int32_t kButtonHeight = 14;
constexpr int32_t kBoxHeight = 12;

// Appends controls and menu items to the WindowSpec it holds by reference. A control's number is
// its 1-based position in spec.controls, so the order of Add calls fixes the numbers that the
// header's kJump*, kDisplay*, kPages* and kPdf* constants use. For example, JumpToPage adds the
// prompt (1), the spin (2), OK (3) and Cancel (4), matching kJumpPage = 2, kJumpOk = 3 and
// kJumpCancel = 4.
class Builder {
 public:
  explicit Builder(WindowSpec& spec) : spec_(spec) {}

  int32_t Add(ControlKind kind, std::string label, std::string text, Rect rect,
              uint32_t attributes = 0) {
    ControlSpec c;
    c.kind = kind;
    // The number is the size before the push plus one, so the first control gets 1.
    c.number = static_cast<int32_t>(spec_.controls.size()) + 1;
    c.label = std::move(label);
    c.text = std::move(text);
    c.rect = rect;
    c.attributes = attributes;
    spec_.controls.push_back(std::move(c));
    return spec_.controls.back().number;
  }
  // The last control added; call Add first, and set its fields before the next Add, because
  // push_back can reallocate the vector and leave an older reference dangling.
  ControlSpec& Last() { return spec_.controls.back(); }
  // A spin box for 1 .. high.
  int32_t Spin(std::string label, Rect rect, int32_t high) {
    // The spin starts at "1". A high below 1 is raised to 1 so the range is never empty:
    // Preview(0, ...) gets a page spin of 1..1.
    const int32_t number = Add(ControlKind::Spin, std::move(label), "1", rect);
    Last().rangeLow = 1;
    Last().rangeHigh = high < 1 ? 1 : high;
    return number;
  }

  int32_t Menu(int32_t parent, std::string text, std::string message = {}) {
    MenuItemSpec item;
    // Menu numbers count down from -1 (-1, -2, ...), so they never meet the control numbers, which
    // count up from 1. Separator takes no number from lastMenu_.
    item.number = --lastMenu_;
    item.parent = parent;
    item.text = std::move(text);
    item.message = std::move(message);
    spec_.menu.push_back(std::move(item));
    return spec_.menu.back().number;
  }
  void Separator(int32_t parent) {
    MenuItemSpec item;
    item.parent = parent;
    item.separator = true;
    spec_.menu.push_back(std::move(item));
  }

 private:
  WindowSpec& spec_;
  int32_t lastMenu_ = 0;
};

// Every small dialog is modal, uses the default position and the same font, and is named "$" plus
// its title.
WindowSpec Dialog(std::string title, int32_t width, int32_t height) {
  WindowSpec spec;
  spec.name = "$" + title;
  spec.title = std::move(title);
  spec.attributes = window_attr::Modal;
  spec.rect = Rect{DefaultCoordinate, DefaultCoordinate, width, height};
  spec.font = FontSpec{"MS Sans Serif", 8, -1, -1};
  return spec;
}

// Looks up each control by its label and each menu item by its text in a one-page preview;
// anything not found gives 0. Preview adds the same controls and items in the same order for any
// page count and zoom setting, so these numbers hold for every preview window.
Numbers BuildNumbers() {
  WindowSpec spec = Preview(1, true);
  Numbers n{};
  auto find = [&](const char* label) {
    for (const ControlSpec& c : spec.controls) {
      if (c.label == label) return c.number;
    }
    return 0;
  };
  auto menu = [&](const char* text) {
    for (const MenuItemSpec& m : spec.menu) {
      if (m.text == text) return m.number;
    }
    return 0;
  };
  n.Print = find("?Print");
  n.Exit = find("?Exit");
  n.ZoomButton = find("?ZoomButton");
  n.Previous = find("?Previous");
  n.Next = find("?Next");
  n.PagePrompt = find("?PagePrompt");
  n.Page = find("?Page");
  n.AcrossPrompt = find("?AcrossPrompt");
  n.Across = find("?Across");
  n.DownPrompt = find("?DownPrompt");
  n.Down = find("?Down");
  n.ZoomPrompt = find("?ZoomPrompt");
  n.ZoomBox = find("?ZoomList");
  n.MenuPagesToPrint = menu("Pa&ges to Print...");
  n.MenuPrint = menu("&Print");
  n.MenuSavePdf = menu("Save as P&DF...");
  n.MenuExit = menu("E&xit");
  n.MenuNext = menu("&Next Page(s)");
  n.MenuPrevious = menu("&Previous Page(s)");
  n.MenuJump = menu("&Jump to a page");
  n.MenuChangeDisplay = menu("&Change Display");
  n.MenuZoom = menu("&Zoom");
  return n;
}

}  // namespace

const Numbers& Controls() {
  // Built once, on the first call; a function-local static is initialised only once, even across
  // threads.
  static const Numbers numbers = BuildNumbers();
  return numbers;
}

WindowSpec Preview(int32_t pages, bool userZoom) {
  WindowSpec spec;
  spec.name = "$PreviewWindow";
  spec.title = "Report Preview";
  spec.attributes = window_attr::Resizable;
  spec.descriptionAttributes = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4);  // system, resizable, max and min box
  spec.rect = Rect{DefaultCoordinate, DefaultCoordinate, 440, 320};
  spec.font = FontSpec{"MS Sans Serif", 8, -1, -1};
  spec.statusZones = {-1, 90, 90};
  Builder b(spec);
  // Buttons start at y 2, boxes at 3 and prompts at 5, so their texts line up inside the
  // kToolRowHeight row; a 14-high button ends at 16.
  const int32_t y = 2, boxY = 3, promptY = 5;
  b.Add(ControlKind::Button, "?Print", "Print", Rect{2, y, 34, kButtonHeight});
  b.Last().tip = "Print the pages to print";
  b.Add(ControlKind::Button, "?Exit", "Exit", Rect{38, y, 34, kButtonHeight});
  b.Last().tip = "Leave the preview without printing";
  b.Add(ControlKind::Button, "?ZoomButton", "Zoom", Rect{74, y, 34, kButtonHeight});
  b.Last().tip = "Choose a zoom";
  b.Add(ControlKind::Button, "?Previous", "<", Rect{112, y, 16, kButtonHeight});
  b.Last().tip = "Previous page(s)";
  b.Add(ControlKind::Button, "?Next", ">", Rect{130, y, 16, kButtonHeight});
  b.Last().tip = "Next page(s)";
  b.Add(ControlKind::Prompt, "?PagePrompt", "&Page:", Rect{152, promptY, 22, 10});
  // The page spin runs from 1 to `pages`, and its tip quotes the same count.
  b.Spin("?Page", Rect{174, boxY, 38, kBoxHeight}, pages);
  b.Last().tip = "Enter a page number from 1 to " + std::to_string(pages);
  b.Add(ControlKind::Prompt, "?AcrossPrompt", "&Across:", Rect{216, promptY, 28, 10});
  b.Spin("?Across", Rect{244, boxY, 28, kBoxHeight}, kMostThumbnails);
  b.Add(ControlKind::Prompt, "?DownPrompt", "&Down:", Rect{276, promptY, 24, 10});
  b.Spin("?Down", Rect{300, boxY, 28, kBoxHeight}, kMostThumbnails);
  b.Add(ControlKind::Prompt, "?ZoomPrompt", "Z&oom:", Rect{332, promptY, 24, 10});
  // With userZoom false the zoom box is read-only, so only the presets apply. Its "s16" picture
  // gives the same width as PrintPreviewClass::kZoomListWidth.
  b.Add(ControlKind::Entry, "?ZoomList", "", Rect{356, boxY, 80, kBoxHeight},
        userZoom ? 0u : control_attr::ReadOnly);
  b.Last().picture = "s16";
  b.Last().tip = "A zoom preset, or a percentage";

  // Numbered in call order: File -1, Pages to Print -2, Print -3, Save as PDF -4, Exit -5 (the
  // separator takes none), View -6, Next -7, Previous -8, Jump -9, Change Display -10, Zoom -11.
  const int32_t file = b.Menu(0, "&File");
  b.Menu(file, "Pa&ges to Print...", "Choose the pages to print");
  b.Menu(file, "&Print", "Print the pages to print");
  b.Menu(file, "Save as P&DF...", "Save the pages to print as a PDF file");
  b.Separator(file);
  b.Menu(file, "E&xit", "Leave the preview without printing");
  const int32_t view = b.Menu(0, "&View");
  b.Menu(view, "&Next Page(s)", "Show the next page(s)");
  b.Menu(view, "&Previous Page(s)", "Show the previous page(s)");
  b.Menu(view, "&Jump to a page", "Show a page by its number");
  b.Menu(view, "&Change Display", "Show several pages side by side");
  b.Menu(view, "&Zoom", "Choose a zoom");
  return spec;
}

WindowSpec JumpToPage(int32_t pages) {
  WindowSpec spec = Dialog("Jump to a Report Page", 130, 50);
  Builder b(spec);
  b.Add(ControlKind::Prompt, "?PagePrompt", "&Page:", Rect{10, 12, 30, 10});
  b.Spin("?Page", Rect{44, 10, 70, kBoxHeight}, pages);
  b.Last().tip = "Enter a page number from 1 to " + std::to_string(pages);
  // Marked as default, so Enter presses OK.
  b.Add(ControlKind::Button, "?OK", "OK", Rect{20, 30, 42, kButtonHeight}, control_attr::Default);
  b.Add(ControlKind::Button, "?Cancel", "Cancel", Rect{68, 30, 42, kButtonHeight});
  return spec;
}

WindowSpec ChangeDisplay() {
  WindowSpec spec = Dialog("Change the Report Display", 140, 66);
  Builder b(spec);
  // Controls: prompt 1, across spin 2, prompt 3, down spin 4, OK 5, Cancel 6, as the kDisplay*
  // constants expect.
  b.Add(ControlKind::Prompt, "?AcrossPrompt", "&Across:", Rect{10, 12, 40, 10});
  b.Spin("?Across", Rect{54, 10, 40, kBoxHeight}, kMostThumbnails);
  b.Add(ControlKind::Prompt, "?DownPrompt", "&Down:", Rect{10, 28, 40, 10});
  b.Spin("?Down", Rect{54, 26, 40, kBoxHeight}, kMostThumbnails);
  b.Add(ControlKind::Button, "?OK", "OK", Rect{24, 46, 42, kButtonHeight}, control_attr::Default);
  b.Add(ControlKind::Button, "?Cancel", "Cancel", Rect{72, 46, 42, kButtonHeight});
  return spec;
}

// A dialog of one text entry under its prompt and a row of buttons below it (the button
// marked as default is pressed by Enter).
struct DialogButton {
  const char* label;
  const char* text;
  int32_t x;
  bool isDefault = false;
};
// Numbers the prompt 1, the entry 2 and then the buttons from 3 in list order. The entry starts 2
// units after the prompt and stops 8 units from the right edge. For PagesToPrint (width 200,
// prompt 30), entryX is 40 and the entry is 152 wide.
WindowSpec EntryDialog(std::string title, int32_t width, const char* prompt, int32_t promptWidth,
                       const char* entryLabel, const char* picture, const char* tip,
                       std::initializer_list<DialogButton> buttons) {
  WindowSpec spec = Dialog(std::move(title), width, 52);
  Builder b(spec);
  // The prompt's label is the entry's label plus "Prompt".
  b.Add(ControlKind::Prompt, std::string(entryLabel) + "Prompt", prompt, Rect{8, 12, promptWidth, 10});
  const int32_t entryX = 10 + promptWidth;
  b.Add(ControlKind::Entry, entryLabel, "", Rect{entryX, 10, width - 8 - entryX, kBoxHeight});
  b.Last().picture = picture;
  b.Last().tip = tip;
  for (const DialogButton& button : buttons) {
    b.Add(ControlKind::Button, button.label, button.text, Rect{button.x, 32, 50, kButtonHeight},
          button.isDefault ? control_attr::Default : 0u);
  }
  return spec;
}

WindowSpec PagesToPrint() {
  // The buttons become Reset 3, Ok 4 and Cancel 5. The "s255" picture matches
  // PrintPreviewClass::kPagesToPrintWidth.
  return EntryDialog("Pages to Print", 200, "&Pages:", 30, "?PagesToPrint", "s255",
                     "Pages and ranges separated by commas, for example 1-3,5",
                     {{"?Reset", "&Reset", 8}, {"?Ok", "&Ok", 88, true}, {"?Cancel", "&Cancel", 142}});
}

WindowSpec SaveAsPdf() {
  // Here entryX is 34 and the entry is 198 wide. Save becomes 3 and Cancel 4; Cancel at x 182 ends
  // at 232, inside the 240-wide window.
  return EntryDialog("Save as PDF", 240, "&File:", 24, "?PdfFile", "s1024",
                     "The PDF file to write the pages to print into",
                     {{"?Save", "&Save", 128, true}, {"?Cancel", "&Cancel", 182}});
}

}  // namespace preview_window

void RunDialog(const WindowSpec& spec, const std::function<void()>& opened,
               const std::function<bool(int32_t control)>& accepted,
               const std::function<void()>& closing) {
  WindowEngine& engine = *WindowEngine::Current();
  const WindowHandle window = engine.Open(spec);
  bool closed = false;
  // Runs until the engine's AcceptNext returns false.
  while (engine.AcceptNext(0)) {
    switch (engine.CurrentEvent()) {
      case event::OpenWindow:
        if (opened) opened();
        break;
      case event::Accepted:
        // A true result does not close the window at once: it posts CloseWindow, so `closing`
        // still runs through the CloseWindow case below.
        if (accepted && accepted(engine.CurrentField())) engine.PostEvent(event::CloseWindow);
        break;
      case event::CloseWindow:
        // The `closed` flag makes `closing` run at most once, even when several CloseWindow events
        // arrive.
        if (!closed && closing) closing();
        closed = true;
        break;
      default:
        break;
    }
  }
  // The window may already be closed when the loop ends, so it is closed only if still open.
  if (engine.IsOpen(window)) engine.Close(window);
}

}  // namespace mivo
