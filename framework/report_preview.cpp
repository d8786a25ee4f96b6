// The print preview: its window, zoom presets, the page chain and the pages-to-print list.
#include "framework/report_preview.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "framework/error_manager.h"
#include "framework/report_preview_windows.h"
#include "framework/constant_table.h"
#include "framework/ini_file.h"
#include "framework/popup.h"
#include "framework/window_placement.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/report/page_files.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/message_box.h"

namespace mivo {

namespace {

// The module name passed to each MIVO_ASSERT in this file.
constexpr const char* kModule = "abreport";
// Alert slots for PageUp and PageDown, registered in Open so these keys reach TakeWindowEvent as
// AlertKey events.
constexpr int kPageUpAlertSlot = 1;
constexpr int kPageDownAlertSlot = 2;
constexpr int32_t kScrollBarWidth = 10;   // room a vertical scroll bar takes (dialog units)
// Upper bound both for a typed zoom and for an initial zoom that matches no preset.
constexpr int32_t kMostUserZoom = 999;    // percent
// The file name offered by AskPdfFile under the home directory when no other name is known.
constexpr char kDefaultPdfName[] = "report.pdf";
// A letter page, for a page file whose size cannot be read.
constexpr double kLetterWidthInches = 8.5;
constexpr double kLetterHeightInches = 11.0;

// One zoom preset: the text for the popup and the zoom box, the status-bar text, and the zoom
// value.
struct Preset {
  const char* menu;
  const char* status;
  int16_t zoom;
};
// The order here becomes the order of ZoomQueue, so a preset's 1-based position is its ZoomIndex
// and the number in its popup item name.
constexpr Preset kPresets[] = {
    {"Tile pages", "Zoom: Tile Pages", zoom::TilePages},
    {"Page Width", "Zoom: Page Width", zoom::PageWidth},
    {"50% Zoom", "Zoom: 50%", 50},
    {"75% Zoom", "Zoom: 75%", 75},
    {"100% Zoom", "Zoom: 100%", 100},
    {"200% Zoom", "Zoom: 200%", 200},
    {"300% Zoom", "Zoom: 300%", 300},
};

// The table is one count byte, then for each preset a length-prefixed menu text, a length-prefixed
// status text, and the zoom as two bytes, low byte first. "50% Zoom" becomes the byte 8 followed
// by its eight characters, and 300 becomes 0x2C, 0x01. PrintPreviewClass::Init reads the table
// back through a ConstantClass.
std::string BuildPresetTable() {
  std::string table(1, static_cast<char>(std::size(kPresets)));
  for (const Preset& p : kPresets) {
    for (const char* text : {p.menu, p.status}) {
      const std::string_view t(text);
      table += static_cast<char>(t.size());
      table += t;
    }
    // The cast to uint16_t keeps the bit pattern of a negative zoom value.
    const auto zoom = static_cast<uint16_t>(p.zoom);
    table += static_cast<char>(zoom & 0xFF);
    table += static_cast<char>(zoom >> 8);
  }
  return table;
}

WindowEngine& Engine() {
  WindowEngine* engine = WindowEngine::Current();
  // Raises a runtime error rather than returning a null engine.
  if (engine == nullptr) RaiseRuntimeError(runtime_error::AcceptNeedsWindow);
  return *engine;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A whole number made of digits only (surrounding blanks allowed); false otherwise.
bool ParseNumber(std::string_view text, int64_t* value) {
  text = Trim(text);
  // At most nine digits and no sign: "-5" and "1e3" fail, while " 12 " gives 12. Any accepted
  // value is below 10^9, so it fits int32_t before callers clamp it.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc();
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Compares byte by byte with ASCII case folding; strings of different lengths never match.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int32_t Clamp(int64_t value, int32_t low, int32_t high) {
  // When high is below low, the range collapses to low, so with no pages Clamp(page, 1, 0) gives
  // 1.
  return static_cast<int32_t>(std::clamp<int64_t>(value, low, std::max(low, high)));
}

}  // namespace

std::string_view ZoomPresetTable() {
  // Built once, on first use, and kept for the rest of the program.
  static const std::string table = BuildPresetTable();
  return table;
}

bool PageListSelects(std::string_view pagesToPrint, int32_t page) {
  // The list holds comma-separated items, each a page number or an a-b range with 1 <= a <= b.
  // "1-3,7" selects pages 1, 2, 3 and 7. An item that does not parse, such as "x" or "5-2",
  // selects nothing, and the rest of the list is still read; an empty list selects nothing.
  while (!pagesToPrint.empty()) {
    const size_t comma = pagesToPrint.find(',');
    const std::string_view item = pagesToPrint.substr(0, comma);
    // After the last comma the remainder becomes empty, which ends the loop.
    pagesToPrint = comma == std::string_view::npos ? std::string_view() : pagesToPrint.substr(comma + 1);
    const size_t dash = item.find('-');
    int64_t a = 0, b = 0;
    if (dash == std::string_view::npos) {
      if (ParseNumber(item, &a) && a == page) return true;
    } else if (ParseNumber(item.substr(0, dash), &a) && ParseNumber(item.substr(dash + 1), &b) &&
               a > 0 && b > 0 && a <= b && page >= a && page <= b) {
      return true;
    }
  }
  return false;
}

// --- PageManagerClass ------------------------------------------------------------------------

void PageManagerClass::Init(PrintPreviewClass& pp, int32_t pageNo) {
  PP = &pp;
  PageNo = pageNo;
  // FileName points into the preview's ImageQueue, so that vector must keep its elements in place
  // while this manager lives; page numbers are 1-based.
  FileName = &(*pp.ImageQueue)[static_cast<size_t>(pageNo - 1)];
  double widthInches = kLetterWidthInches, heightInches = kLetterHeightInches;
  report::PageFileContents contents;
  // The page size comes from the page file header's units. For example, right - left = 1700 at 200
  // units per inch gives 8.5 inches. A file that cannot be read, or that reports 0 units per inch,
  // is taken as a letter page.
  if (report::ReadPageFile(*FileName, &contents) == 0 && contents.header.unitsPerInch > 0) {
    const double inch = contents.header.unitsPerInch;
    widthInches = (contents.header.right - contents.header.left) / inch;
    heightInches = (contents.header.bottom - contents.header.top) / inch;
  }
  // Clamped into 1..60000 so the size fits uint16_t and the aspect ratio never divides by zero.
  ImageWidth = static_cast<uint16_t>(std::clamp(widthInches * kUnitsPerInchX, 1.0, 60000.0));
  ImageHeight = static_cast<uint16_t>(std::clamp(heightInches * kUnitsPerInchY, 1.0, 60000.0));
  AspectRatio = static_cast<double>(ImageWidth) / ImageHeight;
}

// Places the page in the width by height box at x, y. shownWidth and shownHeight give the zoomed
// image size: when either exceeds the box, the image gets that content size and scrolls, and
// otherwise 0 turns scrolling off.
void PageManagerClass::Draw(int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t shownWidth, int32_t shownHeight) {
  WindowEngine& engine = Engine();
  XPos = static_cast<int16_t>(x);
  YPos = static_cast<int16_t>(y);
  Width = static_cast<int16_t>(width);
  Height = static_cast<int16_t>(height);
  ZoomState = PP->Idx2Percentile(PP->ZoomIndex);
  // The border panel lies one unit outside the image on each side.
  const Rect box{x - 1, y - 1, width + 2, height + 2};
  const Rect image{x, y, width, height};
  // The first draw creates both controls, and later draws only move them. Kill zeroes the control
  // numbers, so the next draw creates new controls.
  if (ImageFeq == 0) {
    ControlSpec border;
    border.kind = ControlKind::Panel;
    border.rect = box;
    border.descriptionAttributes = 1u << 26;  // drawn as a box
    BorderFeq = static_cast<uint16_t>(engine.CreateControl(border));
    ControlSpec picture;
    picture.kind = ControlKind::Image;
    picture.rect = image;
    picture.text = *FileName;
    picture.tip = "Page " + std::to_string(PageNo);
    ImageFeq = static_cast<uint16_t>(engine.CreateControl(picture));
    // Mouse events on the image let TakeFieldEvent turn a click into TakePageClick.
    engine.SetMouseEvents(ImageFeq, true);
  } else {
    engine.PlaceControls({ControlPlace{BorderFeq, box}, ControlPlace{ImageFeq, image}});
  }
  const bool scrolls = shownWidth > width || shownHeight > height;
  engine.SetContentSize(ImageFeq, scrolls ? std::max(shownWidth, width) : 0,
                        scrolls ? std::max(shownHeight, height) : 0);
  Colour();
}

void PageManagerClass::Colour() {
  // The border marks whether this is the current page, and the fill whether the page is in the
  // pages-to-print list; nothing happens before the first Draw.
  if (BorderFeq == 0) return;
  const int32_t border = PageNo == PP->CurrentPage ? PrintPreviewClass::kCurrentBorder
                                                   : PrintPreviewClass::kOtherBorder;
  const int32_t fill = PP->InPageList(PageNo) ? PrintPreviewClass::kSelectedFill
                                              : PrintPreviewClass::kUnselectedFill;
  Engine().SetBoxColours(BorderFeq, fill, border);
}

void PageManagerClass::Kill() {
  WindowEngine* engine = WindowEngine::Current();
  // The controls live on the preview window: only while it is open and on top.
  if (engine != nullptr && PP != nullptr && PP->PreviewWindow != 0 &&
      engine->IsOpen(PP->PreviewWindow) && engine->TopWindow() == PP->PreviewWindow) {
    if (ImageFeq != 0) engine->DestroyControl(ImageFeq);
    if (BorderFeq != 0) engine->DestroyControl(BorderFeq);
  }
  // The numbers are cleared even when the controls were not destroyed, so a later Draw creates
  // fresh ones.
  ImageFeq = 0;
  BorderFeq = 0;
}

PageManagerClass::~PageManagerClass() {
  // A long chain is taken apart link by link, not by recursion.
  std::unique_ptr<PageManagerClass> next = std::move(Neighbour);
  while (next) next = std::move(next->Neighbour);
}

// --- PrintPreviewClass: set-up ---------------------------------------------------------------

PrintPreviewClass::PrintPreviewClass() = default;
PrintPreviewClass::~PrintPreviewClass() = default;

void PrintPreviewClass::Init(std::vector<std::string>& imageQueue) {
  // ImageQueue belongs to the caller; the preview reads it, and only ReduceToPagesToPrint rewrites
  // it.
  ImageQueue = &imageQueue;
  ZoomQueue = std::make_unique<std::vector<ZoomRow>>();
  Popup = std::make_unique<PopupClass>();
  Popup->Init();
  // Zero-filled fixed-width buffers that the constant reader fills for each row; TrimRight removes
  // the padding.
  char menu[ZoomRow::kTextWidth] = {}, status[ZoomRow::kTextWidth] = {};
  int16_t value = 0;
  ConstantClass presets;
  presets.Init(constant_end::ByteCount);
  presets.AddItem(constant_item::PString, FieldRef{FieldType::String, menu, sizeof menu});
  presets.AddItem(constant_item::PString, FieldRef{FieldType::String, status, sizeof status});
  presets.AddItem(constant_item::Short, FieldRef{FieldType::Short, &value, sizeof value});
  presets.Set(ZoomPresetTable());
  // Each row becomes a ZoomRow and a popup item named kZoomItemName plus its 1-based row number,
  // which TakeAccepted parses back into a ZoomIndex.
  while (presets.Next() == 0) {
    ZoomRow row;
    row.Zoom = value;
    row.MenuText = TrimRight(std::string(menu, sizeof menu));
    row.StatusText = TrimRight(std::string(status, sizeof status));
    ZoomQueue->push_back(std::move(row));
    Popup->AddItem(ZoomQueue->back().MenuText, kZoomItemName + std::to_string(ZoomQueue->size()));
  }
  presets.Kill();
}

uint8_t PrintPreviewClass::Kill() {
  // Page managers are dropped first, so their controls are destroyed. The page list is only
  // detached, since its owner frees it.
  DropAllManagers();
  if (Popup) {
    Popup->Kill();
    Popup.reset();
  }
  ZoomQueue.reset();
  ImageQueue = nullptr;
  return LevelBenign;
}

int32_t PrintPreviewClass::PageCount() const {
  return ImageQueue == nullptr ? 0 : static_cast<int32_t>(ImageQueue->size());
}

// "1-N" selects every page. With no pages it is "1-0", which selects nothing because a range needs
// a <= b.
void PrintPreviewClass::SetDefaultPages() { PagesToPrint = "1-" + std::to_string(PageCount()); }

uint8_t PrintPreviewClass::InPageList(int32_t page) const {
  return PageListSelects(PagesToPrint, page) ? 1 : 0;
}

uint8_t PrintPreviewClass::Percentile2Idx(int16_t zoomValue) const {
  // Returns the 1-based row holding zoomValue, or rows + 1 when no preset has that value; callers
  // test for a result above ZoomQueue->size().
  const size_t rows = ZoomQueue ? ZoomQueue->size() : 0;
  for (size_t i = 0; i < rows; ++i) {
    if ((*ZoomQueue)[i].Zoom == zoomValue) return static_cast<uint8_t>(i + 1);
  }
  return static_cast<uint8_t>(rows + 1);
}

int16_t PrintPreviewClass::Idx2Percentile(uint8_t index) const {
  const size_t rows = ZoomQueue ? ZoomQueue->size() : 0;
  MIVO_ASSERT(kModule, index <= rows, "Zoom index out of range");
  // Index 0 stands for the user zoom held in UserPercentile.
  if (index == 0) return static_cast<int16_t>(UserPercentile);
  return (*ZoomQueue)[index - 1].Zoom;
}

int16_t PrintPreviewClass::CurrentZoom() const { return Idx2Percentile(ZoomIndex); }

// --- Display ---------------------------------------------------------------------------------

uint8_t PrintPreviewClass::Display(int16_t initZoom, int32_t initPage, uint16_t pagesAcross,
                                   uint16_t pagesDown) {
  // Runs the preview as a modal window and returns PrintOK, which is 1 when the person chose Print
  // or Save as PDF. The per-display state is reset first, so a PDF name or print choice from an
  // earlier run has no effect.
  MIVO_ASSERT(kModule, ImageQueue != nullptr, "The preview has no page list");
  WindowEngine& engine = Engine();
  PrintOK = 0;
  PdfFile.clear();
  Dead = 0;
  Inited = 0;
  WindowManager::Init();
  const int32_t pages = PageCount();
  PreviewWindow = engine.Open(preview_window::Preview(pages, AllowUserZoom != 0));
  if (!Note.empty()) engine.SetTitle("Report Preview - " + Note);
  if (pages > 0) {
    // An initial zoom of 0 means page width, and the start page is clamped into range: initPage 9
    // with 5 pages starts on page 5.
    InitZoom = initZoom == 0 ? zoom::PageWidth : initZoom;
    FirstPage = CurrentPage = Clamp(initPage, 1, pages);
    PagesAcross = static_cast<uint16_t>(Clamp(pagesAcross, 1, preview_window::kMostThumbnails));
    PagesDown = static_cast<uint16_t>(Clamp(pagesDown, 1, preview_window::kMostThumbnails));
  }
  // Every display starts with all pages selected.
  SetDefaultPages();
  if (Maximize) {
    WindowPlacementView placement;
    placement.maximized = true;
    engine.SetPlacement(placement);
  }
  // Ask runs the event loop until close-window, and Open and the event handlers run inside it.
  Ask();
  if (engine.IsOpen(PreviewWindow)) {
    // The placement is saved only while the window is still open and on top.
    if (engine.TopWindow() == PreviewWindow) SavePlacement();
    engine.Close(PreviewWindow);
  }
  // Managers are dropped before ReduceToPagesToPrint rewrites the vector their FileName pointers
  // point into.
  DropAllManagers();
  PreviewWindow = 0;
  WindowManager::Kill();
  // Only a print or PDF choice cuts the queue down to the selected pages; Exit leaves every page
  // for the caller to discard.
  if (PrintOK) ReduceToPagesToPrint();
  return PrintOK;
}

void PrintPreviewClass::Open() {
  WindowManager::Open();
  WindowEngine& engine = Engine();
  const preview_window::Numbers& feq = preview_window::Controls();
  if (INIMgr != nullptr) {
    TopWindowPlacement placement;
    INIMgr->Fetch(kPlacementSection, placement);
  }
  // Any explicit position or size is applied after the INI placement is fetched.
  if (WindowPosSet || WindowSizeSet) {
    WindowPlacementView placement;
    if (WindowPosSet) placement.rect.x = WinXPos, placement.rect.y = WinYPos;
    if (WindowSizeSet) placement.rect.width = WinWidth, placement.rect.height = WinHeight;
    engine.SetPlacement(placement);
  }
  const int32_t pages = PageCount();
  MIVO_ASSERT(kModule, pages > 0, "No pages to preview");
  DropAllManagers();
  Manager(FirstPage);
  // With a single page, page navigation is disabled entirely.
  if (pages == 1) {
    for (int32_t control : {feq.Previous, feq.Next, feq.Page}) engine.Enable(control, false);
    for (int32_t item : {feq.MenuNext, feq.MenuPrevious, feq.MenuJump}) engine.SetMenuItem(item, false, false);
  }
  engine.SetTip(feq.Page, "Enter a page number from 1 to " + std::to_string(pages));
  engine.SetText(feq.Across, std::to_string(PagesAcross));
  engine.SetText(feq.Down, std::to_string(PagesDown));
  ZoomIndex = Percentile2Idx(InitZoom);
  // A zoom that matches no preset becomes the user zoom at index 0, clamped into 1..999: InitZoom
  // 120 gives UserPercentile 120, and 1500 gives 999.
  if (ZoomIndex > ZoomQueue->size()) {
    MIVO_ASSERT(kModule, AllowUserZoom, "The zoom is no preset and user zoom is not allowed");
    ZoomIndex = 0;
    UserPercentile = static_cast<uint16_t>(Clamp(InitZoom, 1, kMostUserZoom));
  }
  engine.SetAlert(0, kPageUpAlertSlot, key::PageUp);
  engine.SetAlert(0, kPageDownAlertSlot, key::PageDown);
  NewZoom();
}

void PrintPreviewClass::NewZoom() {
  // Every zoom change comes through here. It sets the zoom box text, redraws, and updates the
  // popup's check marks: only the item at ZoomIndex is checked, and none for the user zoom.
  ResetUserZoom();
  DrawPage();
  if (Popup && ZoomQueue) {
    for (size_t i = 1; i <= ZoomQueue->size(); ++i) {
      Popup->SetItemCheck(kZoomItemName + std::to_string(i), i == ZoomIndex);
    }
  }
}

void PrintPreviewClass::ResetUserZoom() {
  // A preset shows its menu text and the user zoom shows "N% Zoom", cut to kZoomListWidth
  // characters; TakeZoomBox also calls this to restore the box after bad input.
  ZoomList = ZoomIndex != 0 ? (*ZoomQueue)[ZoomIndex - 1].MenuText
                            : std::to_string(UserPercentile) + "% Zoom";
  if (ZoomList.size() > kZoomListWidth) ZoomList.resize(kZoomListWidth);
  Engine().SetText(preview_window::Controls().ZoomBox, ZoomList);
}

// --- Drawing ---------------------------------------------------------------------------------

int32_t PrintPreviewClass::TopOfPages() const { return preview_window::kToolRowHeight; }

PageManagerClass* PrintPreviewClass::Manager(int32_t page) {
  // Returns the manager for the page, appending a new one at the end of the chain when none
  // exists; Init then reads that page file's size. Pages outside 1..PageCount give null.
  if (page < 1 || page > PageCount()) return nullptr;
  std::unique_ptr<PageManagerClass>* link = &PageManager;
  while (*link) {
    if ((*link)->PageNo == page) return link->get();
    link = &(*link)->Neighbour;
  }
  *link = std::make_unique<PageManagerClass>();
  (*link)->Init(*this, page);
  return link->get();
}

void PrintPreviewClass::DropManagersOutside(int32_t first, int32_t last) {
  // Removes and kills every manager whose page lies outside first..last. After a removal the link
  // stays put, now holding the next manager, so adjacent removals are all checked: a chain 1, 2,
  // 3, 4 with range 3..4 keeps 3 and 4.
  std::unique_ptr<PageManagerClass>* link = &PageManager;
  while (*link) {
    if ((*link)->PageNo < first || (*link)->PageNo > last) {
      std::unique_ptr<PageManagerClass> gone = std::move(*link);
      *link = std::move(gone->Neighbour);
      gone->Kill();
    } else {
      link = &(*link)->Neighbour;
    }
  }
}

void PrintPreviewClass::DropAllManagers() {
  // Each manager's controls are destroyed before the chain is freed.
  for (PageManagerClass* m = PageManager.get(); m != nullptr; m = m->Neighbour.get()) m->Kill();
  PageManager.reset();
}

void PrintPreviewClass::DrawPage() {
  WindowEngine& engine = Engine();
  const int32_t pages = PageCount();
  // Drawing needs pages and the preview window open on top, because the controls are made on the
  // top window.
  if (pages == 0 || PreviewWindow == 0 || engine.TopWindow() != PreviewWindow) return;
  const Rect client = engine.ClientSize();
  const int32_t top = TopOfPages();
  const int32_t width = std::max(client.width, 1);
  const int32_t height = std::max(client.height - top, 1);
  constexpr int32_t gap = kThumbnailGap;
  if (CurrentZoom() == zoom::TilePages) {
    const int32_t across = PagesAcross, down = PagesDown;
    // The room left after across + 1 gaps is split evenly among the cells, each at least 1 unit.
    const int32_t cellWidth = std::max((width - (across + 1) * gap) / across, 1);
    const int32_t cellHeight = std::max((height - (down + 1) * gap) / down, 1);
    // The last page on screen: with FirstPage 5, a 2 x 2 grid and 7 pages, pages 5 to 7 are shown.
    const int32_t last = std::min(FirstPage + across * down - 1, pages);
    DropManagersOutside(FirstPage, last);
    int32_t page = FirstPage, y = gap;
    ThumbnailsPresent = 0;
    for (int32_t row = 0; row < down && page <= last; ++row) {
      int32_t x = gap, placedHeight = 0;
      for (int32_t column = 0; column < across && page <= last; ++column, ++page) {
        PageManagerClass* m = Manager(page);
        int32_t w = cellWidth, h = cellHeight;
        // Each thumbnail fits its cell and keeps the page's aspect ratio. A 100 x 150 cell with a
        // letter page (ratio about 0.77) gives 100 x 129, since the cell ratio 0.67 is narrower
        // than the page.
        if (static_cast<double>(cellWidth) / cellHeight < m->AspectRatio) {
          h = static_cast<int32_t>(w / m->AspectRatio);
        } else {
          w = static_cast<int32_t>(h * m->AspectRatio);
        }
        m->Draw(x, top + y, std::max(w, 1), std::max(h, 1));
        x += w + gap;
        // Each row advances by the height of the last thumbnail placed in it.
        placedHeight = h;
        ++ThumbnailsPresent;
      }
      y += placedHeight + gap;
    }
  } else {
    DropManagersOutside(CurrentPage, CurrentPage);
    PageManagerClass* m = Manager(CurrentPage);
    const int16_t zoomValue = CurrentZoom();
    // A percent zoom scales the image size directly; 200 gives a factor of 2.
    double factor = zoomValue / 100.0;
    if (zoomValue == zoom::PageWidth) {
      // Page width fits the page to the window: width 600 and ImageWidth 1200 give 0.5. If the
      // page is then taller than the area, the factor is recomputed on 590, leaving room for the
      // scroll bar.
      factor = static_cast<double>(width) / m->ImageWidth;
      // A page taller than the window leaves room for its scroll bar.
      if (static_cast<int32_t>(m->ImageHeight * factor) > height) {
        factor = static_cast<double>(std::max(width - kScrollBarWidth, 1)) / m->ImageWidth;
      }
    }
    const int32_t shownWidth = std::max(static_cast<int32_t>(m->ImageWidth * factor), 1);
    const int32_t shownHeight = std::max(static_cast<int32_t>(m->ImageHeight * factor), 1);
    // A page that scrolls one way takes the room of that scroll bar from the other.
    const int32_t w = std::min(shownWidth + (shownHeight > height ? kScrollBarWidth : 0), width);
    const int32_t h = std::min(shownHeight + (shownWidth > width ? kScrollBarWidth : 0), height);
    // The page is centred across the window and starts at the top of the page area.
    m->Draw((width - w) / 2, top, w, h, shownWidth, shownHeight);
    ThumbnailsPresent = 1;
  }
  // All remaining managers are recoloured, since the current page or the pages list may have
  // changed.
  for (PageManagerClass* m = PageManager.get(); m != nullptr; m = m->Neighbour.get()) m->Colour();
  UpdateNavigation();
  UpdateStatus();
}

void PrintPreviewClass::UpdateNavigation() {
  // Previous is enabled when pages lie before those shown, and Next when pages lie after them. On
  // a tiled screen the shown range is FirstPage through FirstPage + ThumbnailsPresent - 1.
  WindowEngine& engine = Engine();
  const preview_window::Numbers& feq = preview_window::Controls();
  const int32_t pages = PageCount();
  const bool tiled = CurrentZoom() == zoom::TilePages;
  const int32_t first = tiled ? FirstPage : CurrentPage;
  const int32_t last = tiled ? FirstPage + std::max<int32_t>(ThumbnailsPresent, 1) - 1 : CurrentPage;
  const bool previous = first > 1, next = last < pages;
  engine.Enable(feq.Previous, previous);
  engine.Enable(feq.Next, next);
  engine.SetMenuItem(feq.MenuPrevious, previous, false);
  engine.SetMenuItem(feq.MenuNext, next, false);
  engine.SetText(feq.Page, std::to_string(CurrentPage));
}

void PrintPreviewClass::UpdateStatus() {
  WindowEngine& engine = Engine();
  const std::string count = std::to_string(PageCount());
  // Status field 2 shows the page or page range on screen, and field 3 shows the zoom.
  if (CurrentZoom() == zoom::TilePages && ThumbnailsPresent > 1) {
    engine.SetStatusText(2, "Pages " + std::to_string(FirstPage) + "-" +
                                std::to_string(FirstPage + ThumbnailsPresent - 1) + " of " + count);
  } else {
    engine.SetStatusText(2, "Page " + std::to_string(CurrentPage) + " " + "of" + " " + count);
  }
  engine.SetStatusText(3, ZoomIndex != 0 ? (*ZoomQueue)[ZoomIndex - 1].StatusText
                                         : "Zoom: " + std::to_string(UserPercentile) + "%");
}

// --- Moving through the pages ----------------------------------------------------------------

void PrintPreviewClass::Move(int32_t direction) {
  const int32_t pages = PageCount();
  // On a tiled screen a move steps by a whole screen, otherwise by one page. With 2 x 2 tiles and
  // FirstPage 5, Next goes to page 9, clamped to PageCount.
  const int32_t step = CurrentZoom() == zoom::TilePages ? PagesAcross * PagesDown : 1;
  if (CurrentZoom() == zoom::TilePages) {
    FirstPage = Clamp(static_cast<int64_t>(FirstPage) + direction * step, 1, pages);
    CurrentPage = FirstPage;
  } else {
    CurrentPage = Clamp(static_cast<int64_t>(CurrentPage) + direction, 1, pages);
    FirstPage = CurrentPage;
  }
  DrawPage();
}

void PrintPreviewClass::GoToPage(int32_t page) {
  const int32_t pages = PageCount();
  CurrentPage = Clamp(page, 1, pages);
  const int32_t shown = PagesAcross * PagesDown;
  if (CurrentZoom() != zoom::TilePages) {
    FirstPage = CurrentPage;
  } else if (CurrentPage < FirstPage || CurrentPage >= FirstPage + shown) {
    // The screen is aligned to a multiple of the grid: with 4 tiles, page 7 gives FirstPage 7 - (6
    // % 4) = 5. A page already on screen keeps the current FirstPage.
    FirstPage = CurrentPage - (CurrentPage - 1) % shown;
  }
  DrawPage();
}

// A click on a thumbnail shows that page at page width, and a click on a single page returns to
// tiles with the screen that holds it. Clicks on anything other than a page image are ignored.
void PrintPreviewClass::TakePageClick(int32_t control) {
  PageManagerClass* clicked = nullptr;
  for (PageManagerClass* m = PageManager.get(); m != nullptr; m = m->Neighbour.get()) {
    if (m->ImageFeq == control) clicked = m;
  }
  if (clicked == nullptr) return;
  CurrentPage = clicked->PageNo;
  if (CurrentZoom() == zoom::TilePages) {
    ZoomIndex = Percentile2Idx(zoom::PageWidth);
    clicked->CentreOnX = 1;
    clicked->CentreOnY = 1;
    FirstPage = CurrentPage;
  } else {
    ZoomIndex = Percentile2Idx(zoom::TilePages);
    const int32_t shown = PagesAcross * PagesDown;
    FirstPage = CurrentPage - (CurrentPage - 1) % shown;
  }
  NewZoom();
}

void PrintPreviewClass::TakeZoomBox() {
  // Tries an exact, case-blind match with a preset's menu text first. Then, if user zoom is
  // allowed, it accepts a number in 1..999 written as "N", "N%" or "N% Zoom".
  const std::string text(Trim(Engine().Text(preview_window::Controls().ZoomBox)));
  for (size_t i = 0; i < ZoomQueue->size(); ++i) {
    if (EqualNoCase(text, (*ZoomQueue)[i].MenuText)) {
      ZoomIndex = static_cast<uint8_t>(i + 1);
      NewZoom();
      return;
    }
  }
  std::string_view number(text);
  if (number.size() >= 5 && EqualNoCase(number.substr(number.size() - 5), " Zoom")) number.remove_suffix(5);
  number = Trim(number);
  // For example, "150% zoom" loses " zoom" and "%", which gives 150.
  if (!number.empty() && number.back() == '%') number.remove_suffix(1);
  int64_t percent = 0;
  if (AllowUserZoom && ParseNumber(number, &percent) && percent >= 1 && percent <= kMostUserZoom) {
    const uint8_t preset = Percentile2Idx(static_cast<int16_t>(percent));
    // A typed number equal to a preset's zoom, such as 75, selects that preset.
    ZoomIndex = preset <= ZoomQueue->size() ? preset : 0;
    UserPercentile = static_cast<uint16_t>(percent);
    NewZoom();
    return;
  }
  // Any other text beeps and puts back the text of the zoom in force.
  Engine().Beep();
  ResetUserZoom();
}

// --- Events ----------------------------------------------------------------------------------

uint8_t PrintPreviewClass::TakeAccepted() {
  WindowEngine& engine = Engine();
  const preview_window::Numbers& feq = preview_window::Controls();
  const int32_t accepted = engine.CurrentField();
  if (accepted == feq.Print || accepted == feq.MenuPrint) {
    // Print always closes the window. With ConfirmPages, a cancelled pages dialog leaves PrintOK
    // at 0, so nothing is printed.
    PrintOK = ConfirmPages ? AskPrintPages() : 1;
    engine.PostEvent(event::CloseWindow);
  } else if (accepted == feq.MenuSavePdf) {
    // Save as PDF closes only when a file was chosen; PdfFile then leads the report manager to
    // print on the PDF device.
    if (AskPdfFile()) {
      PrintOK = 1;
      engine.PostEvent(event::CloseWindow);
    }
  } else if (accepted == feq.Exit || accepted == feq.MenuExit) {
    PrintOK = 0;
    engine.PostEvent(event::CloseWindow);
  } else if (accepted == feq.MenuPagesToPrint) {
    AskPrintPages();
    // Redrawn so the page fills show the new list.
    DrawPage();
  } else if (accepted == feq.Previous || accepted == feq.MenuPrevious) {
    Move(-1);
  } else if (accepted == feq.Next || accepted == feq.MenuNext) {
    Move(1);
  } else if (accepted == feq.MenuJump) {
    // GoToPage runs only when the dialog changed CurrentPage.
    if (AskPage()) GoToPage(CurrentPage);
  } else if (accepted == feq.MenuChangeDisplay) {
    AskThumbnails();
    NewZoom();
  } else if (accepted == feq.ZoomButton || accepted == feq.MenuZoom) {
    // The popup answers with the chosen item's name, and the row number after kZoomItemName must
    // name an existing preset.
    const std::string chosen = Popup->Ask();
    const std::string_view prefix(kZoomItemName);
    int64_t row = 0;
    if (chosen.rfind(prefix, 0) == 0 && ParseNumber(std::string_view(chosen).substr(prefix.size()), &row) &&
        row >= 1 && row <= static_cast<int64_t>(ZoomQueue->size())) {
      ZoomIndex = static_cast<uint8_t>(row);
      NewZoom();
    }
  } else if (accepted == feq.ZoomBox) {
    TakeZoomBox();
  } else if (accepted == feq.Page) {
    int64_t page = 0;
    if (ParseNumber(engine.Text(feq.Page), &page)) GoToPage(static_cast<int32_t>(std::min<int64_t>(page, INT32_MAX)));
  }
  return WindowManager::TakeAccepted();
}

uint8_t PrintPreviewClass::TakeNewSelection() {
  WindowEngine& engine = Engine();
  const preview_window::Numbers& feq = preview_window::Controls();
  const int32_t field = engine.CurrentField();
  int64_t value = 0;
  if (field == feq.Page) {
    // A typed page that differs from the current one moves there; GoToPage clamps it into
    // 1..PageCount.
    if (ParseNumber(engine.Text(feq.Page), &value) && value != CurrentPage) {
      GoToPage(static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX)));
    }
  } else if (field == feq.Across || field == feq.Down) {
    if (ParseNumber(engine.Text(field), &value)) {
      // Counts are clamped into 1..kMostThumbnails. A grid of more than one page switches to
      // tiles, while 1 x 1 keeps the current zoom.
      const auto count = static_cast<uint16_t>(Clamp(value, 1, preview_window::kMostThumbnails));
      (field == feq.Across ? PagesAcross : PagesDown) = count;
      if (PagesAcross * PagesDown > 1) ZoomIndex = Percentile2Idx(zoom::TilePages);
      NewZoom();
    }
  }
  return WindowManager::TakeNewSelection();
}

uint8_t PrintPreviewClass::TakeFieldEvent() {
  WindowEngine& engine = Engine();
  // A mouse-up on a page image, enabled in PageManagerClass::Draw, selects or zooms that page.
  if (engine.CurrentEvent() == event::MouseUp) TakePageClick(engine.CurrentField());
  return WindowManager::TakeFieldEvent();
}

uint8_t PrintPreviewClass::TakeWindowEvent() {
  WindowEngine& engine = Engine();
  switch (engine.CurrentEvent()) {
    case event::AlertKey: {
      const preview_window::Numbers& feq = preview_window::Controls();
      const int32_t keyCode = engine.CurrentKeycode();
      // The page keys follow the enabled state of the Previous and Next buttons, so they do
      // nothing where those buttons cannot be used.
      if (keyCode == key::PageUp && CurrentPage > 1 && engine.IsEnabled(feq.Previous)) Move(-1);
      if (keyCode == key::PageDown && CurrentPage < PageCount() && engine.IsEnabled(feq.Next)) Move(1);
      break;
    }
    case event::Sized: {
      const WindowPlacementView placement = engine.Placement();
      // The size and position are kept in Saved, and the pages are redrawn for the new size once
      // the window has been opened.
      Saved.Set = 1;
      Saved.X = static_cast<int16_t>(placement.rect.x);
      Saved.Y = static_cast<int16_t>(placement.rect.y);
      Saved.Width = static_cast<int16_t>(placement.rect.width);
      Saved.Height = static_cast<int16_t>(placement.rect.height);
      if (Inited & inited::Opened) DrawPage();
      break;
    }
    case event::Moved: {
      const WindowPlacementView placement = engine.Placement();
      Saved.X = static_cast<int16_t>(placement.rect.x);
      Saved.Y = static_cast<int16_t>(placement.rect.y);
      break;
    }
    default:
      break;
  }
  return WindowManager::TakeWindowEvent();
}

uint8_t PrintPreviewClass::TakeCloseEvent() {
  // Only a close-window event saves the placement.
  if (Engine().CurrentEvent() == event::CloseWindow) SavePlacement();
  return WindowManager::TakeCloseEvent();
}

void PrintPreviewClass::SavePlacement() {
  if (INIMgr == nullptr) return;
  TopWindowPlacement placement;
  INIMgr->Update(kPlacementSection, placement);
}

void PrintPreviewClass::ReduceToPagesToPrint() {
  // Keeps the selected page names in order and discards the files of the rest. Afterwards the
  // pages are numbered anew, so PagesToPrint no longer matches the list.
  std::vector<std::string> kept;
  for (int32_t page = 1; page <= PageCount(); ++page) {
    std::string& name = (*ImageQueue)[static_cast<size_t>(page - 1)];
    if (InPageList(page)) {
      kept.push_back(std::move(name));
    } else {
      report::DiscardPageFile(name);
    }
  }
  *ImageQueue = std::move(kept);
}

// --- Dialogs ---------------------------------------------------------------------------------

uint8_t PrintPreviewClass::AskPage() {
  WindowEngine& engine = Engine();
  const int32_t before = CurrentPage;
  // The handler returns true to end the dialog. OK accepts only a whole page in 1..PageCount;
  // anything else beeps and keeps the focus on the field. Cancel leaves CurrentPage unchanged, so
  // 1 is returned only when the page changed.
  RunDialog(
      preview_window::JumpToPage(PageCount()),
      [&] { engine.SetText(preview_window::kJumpPage, std::to_string(CurrentPage)); },
      [&](int32_t control) {
        if (control == preview_window::kJumpOk) {
          int64_t page = 0;
          if (!ParseNumber(engine.Text(preview_window::kJumpPage), &page) || page < 1 ||
              page > PageCount()) {
            engine.Beep();
            engine.Select(preview_window::kJumpPage);
            return false;
          }
          CurrentPage = static_cast<int32_t>(page);
          return true;
        }
        return control == preview_window::kJumpCancel;
      },
      {});
  return CurrentPage != before ? 1 : 0;
}

void PrintPreviewClass::AskThumbnails() {
  WindowEngine& engine = Engine();
  RunDialog(
      preview_window::ChangeDisplay(),
      [&] {
        engine.SetText(preview_window::kDisplayAcross, std::to_string(PagesAcross));
        engine.SetText(preview_window::kDisplayDown, std::to_string(PagesDown));
      },
      [&](int32_t control) {
        if (control == preview_window::kDisplayOk) {
          int64_t across = 0, down = 0;
          // A field that does not parse leaves 0, which the clamp turns into 1.
          ParseNumber(engine.Text(preview_window::kDisplayAcross), &across);
          ParseNumber(engine.Text(preview_window::kDisplayDown), &down);
          PagesAcross = static_cast<uint16_t>(Clamp(across, 1, preview_window::kMostThumbnails));
          PagesDown = static_cast<uint16_t>(Clamp(down, 1, preview_window::kMostThumbnails));
          if (PagesAcross * PagesDown > 1) ZoomIndex = Percentile2Idx(zoom::TilePages);
          return true;
        }
        return control == preview_window::kDisplayCancel;
      },
      {});
  WindowEngine& e = Engine();
  const preview_window::Numbers& feq = preview_window::Controls();
  // The toolbar fields are refreshed whether the dialog was accepted or cancelled.
  e.SetText(feq.Across, std::to_string(PagesAcross));
  e.SetText(feq.Down, std::to_string(PagesDown));
}

uint8_t PrintPreviewClass::AskPrintPages() {
  WindowEngine& engine = Engine();
  const std::string before = PagesToPrint;
  uint8_t result = 0;
  // Reset puts back all pages and keeps the dialog open. OK stores the trimmed text, cut to
  // kPagesToPrintWidth characters, and returns 1; Cancel restores the earlier list. The dialog's
  // placement uses its own INI section.
  RunDialog(
      preview_window::PagesToPrint(),
      [&] {
        if (INIMgr != nullptr) {
          TopWindowPlacement placement;
          INIMgr->Fetch(kAskPagesPlacementSection, placement);
        }
        engine.SetText(preview_window::kPagesText, PagesToPrint);
      },
      [&](int32_t control) {
        switch (control) {
          case preview_window::kPagesReset:
            SetDefaultPages();
            engine.SetText(preview_window::kPagesText, PagesToPrint);
            return false;
          case preview_window::kPagesOk: {
            std::string text(Trim(engine.Text(preview_window::kPagesText)));
            if (text.size() > kPagesToPrintWidth) text.resize(kPagesToPrintWidth);
            PagesToPrint = text;
            result = 1;
            return true;
          }
          case preview_window::kPagesCancel:
            return true;
          default:
            return false;
        }
      },
      [&] {
        if (INIMgr != nullptr) {
          TopWindowPlacement placement;
          INIMgr->Update(kAskPagesPlacementSection, placement);
        }
      });
  if (result == 0) PagesToPrint = before;
  return result;
}

uint8_t PrintPreviewClass::AskPdfFile() {
  WindowEngine& engine = Engine();
  // The name offered is the last one chosen, then DefaultPdfFile, then report.pdf in HOME, or in
  // the working directory when HOME is unset or empty.
  std::string offered = !PdfFile.empty() ? PdfFile : DefaultPdfFile;
  if (offered.empty()) {
    const char* home = std::getenv("HOME");
    offered = std::string(home != nullptr && *home != '\0' ? home : ".") + "/" + kDefaultPdfName;
  }
  uint8_t result = 0;
  RunDialog(
      preview_window::SaveAsPdf(), [&] { engine.SetText(preview_window::kPdfFile, offered); },
      [&](int32_t control) {
        if (control == preview_window::kPdfCancel) return true;
        if (control != preview_window::kPdfSave) return false;
        const std::string name(Trim(engine.Text(preview_window::kPdfFile)));
        // The error_code forms report failures instead of throwing, and a failed check counts as
        // false.
        std::error_code error;
        const std::filesystem::path path(name);
        // An empty name or a directory is refused, and the focus goes back to the file field.
        if (name.empty() || std::filesystem::is_directory(path, error)) {
          engine.Beep();
          engine.Select(preview_window::kPdfFile);
          return false;
        }
        // An existing file is replaced only after the person answers Yes; the default button is
        // No.
        if (std::filesystem::exists(path, error) &&
            MESSAGE("The file " + name + " exists already.|Replace it?", "Save as PDF",
                    message_icon::Exclamation, button::Yes | button::No, button::No) != button::Yes) {
          engine.Select(preview_window::kPdfFile);
          return false;
        }
        PdfFile = name;
        result = 1;
        return true;
      },
      {});
  return result;
}

}  // namespace mivo
