// The windows of the print preview: "Report Preview" and its three small dialogs, built as
// window descriptions, and a loop that runs a dialog until it closes.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/window/window_model.h"

namespace mivo {

namespace preview_window {

// Height of the row of buttons and boxes above the pages (dialog units).
constexpr int32_t kToolRowHeight = 18;
constexpr int32_t kMostThumbnails = 10;  // across or down

// The preview window's controls and menu items, as Preview numbers them.
struct Numbers {
  int32_t Print, Exit, ZoomButton, Previous, Next;
  int32_t PagePrompt, Page, AcrossPrompt, Across, DownPrompt, Down, ZoomPrompt, ZoomBox;
  int32_t MenuPagesToPrint, MenuPrint, MenuSavePdf, MenuExit;
  int32_t MenuNext, MenuPrevious, MenuJump, MenuChangeDisplay, MenuZoom;
};
const Numbers& Controls();

// "Report Preview" for `pages` pages; the zoom box is read-only unless `userZoom`.
WindowSpec Preview(int32_t pages, bool userZoom);

// "Jump to a Report Page": 1 page spin (1..pages), 2 OK, 3 Cancel.
constexpr int32_t kJumpPage = 2, kJumpOk = 3, kJumpCancel = 4;
WindowSpec JumpToPage(int32_t pages);

// "Change the Report Display": the across and down spins, OK, Cancel.
constexpr int32_t kDisplayAcross = 2, kDisplayDown = 4, kDisplayOk = 5, kDisplayCancel = 6;
WindowSpec ChangeDisplay();

// "Pages to Print": the text, Reset, Ok, Cancel.
constexpr int32_t kPagesText = 2, kPagesReset = 3, kPagesOk = 4, kPagesCancel = 5;
WindowSpec PagesToPrint();

// "Save as PDF": the file name, Save, Cancel.
constexpr int32_t kPdfFile = 2, kPdfSave = 3, kPdfCancel = 4;
WindowSpec SaveAsPdf();

}  // namespace preview_window

// Opens `spec` on the calling thread and runs its events until it closes: `opened` runs once
// the window is open, `accepted` for each accepted control (true: close the window), `closing`
// before it closes.
void RunDialog(const WindowSpec& spec, const std::function<void()>& opened,
               const std::function<bool(int32_t control)>& accepted,
               const std::function<void()>& closing);

}  // namespace mivo
