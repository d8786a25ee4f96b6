// The print preview: the window "Report Preview" that shows the page files of a report, one
// page at a zoom or several pages side by side, lets the person page through them, choose the
// pages to print, and print them or save them as a PDF file. PageManagerClass shows one page:
// its image and the box behind it; the pages on show form a chain.
//
// Zoom values: a percentage, zoom::PageWidth (the page as wide as the window) or
// zoom::TilePages (PagesAcross by PagesDown thumbnails). The presets come from a packed table
// read with ConstantClass into ZoomQueue.
//
// Life: Init(pages) once -> Display(...) shows the window and returns 1 when the person chose
// to print (the page list is then reduced to the pages chosen) -> Kill.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/window_manager.h"
#include "runtime/window/display_backend.h"

namespace mivo {

class INIClass;
class PopupClass;
class PrintPreviewClass;

namespace zoom {
constexpr int16_t PageWidth = -1;
constexpr int16_t TilePages = -2;
}  // namespace zoom

// One zoom preset (a row of ZoomQueue).
struct ZoomRow {
  static constexpr size_t kTextWidth = 63;
  int16_t Zoom = 0;
  std::string MenuText;
  std::string StatusText;
};

// The packed preset table: a BYTE count, then per row the menu text and the status text
// (each a length byte and its characters) and the zoom as a little-endian SHORT.
std::string_view ZoomPresetTable();

// "1-3,5": the pages a pages-to-print text selects (see PrintPreviewClass::InPageList).
bool PageListSelects(std::string_view pagesToPrint, int32_t page);

class PageManagerClass {
 public:
  // Dialog units per inch of a page at 100 %.
  static constexpr int32_t kUnitsPerInchX = 64;
  static constexpr int32_t kUnitsPerInchY = 59;

  // Page `pageNo` of the preview's page list: reads the page file's natural size.
  void Init(PrintPreviewClass& pp, int32_t pageNo);
  // Places the page (dialog units of the window) and draws it; `shownWidth` and
  // `shownHeight` are the page's drawn size when it is larger than its place (it scrolls).
  void Draw(int32_t x, int32_t y, int32_t width, int32_t height, int32_t shownWidth = 0,
            int32_t shownHeight = 0);
  // The border and fill of the page's box for its current state.
  void Colour();
  // Removes the page's controls.
  void Kill();
  ~PageManagerClass();

  PrintPreviewClass* PP = nullptr;
  double AspectRatio = 1.0;  // width / height
  uint16_t ImageFeq = 0;
  uint16_t BorderFeq = 0;
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  int16_t XPos = 0;
  int16_t YPos = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  const std::string* FileName = nullptr;
  uint8_t CentreOnX = 0;
  uint8_t CentreOnY = 0;
  std::unique_ptr<PageManagerClass> Neighbour;
  int32_t PageNo = 0;
  int16_t ZoomState = 0;
};

class PrintPreviewClass : public WindowManager {
 public:
  static constexpr size_t kPagesToPrintWidth = 255;
  static constexpr size_t kZoomListWidth = 16;
  static constexpr int32_t kCurrentBorder = 0x0000FF;  // colours as 0xBBGGRR
  static constexpr int32_t kOtherBorder = 0x000000;
  static constexpr int32_t kSelectedFill = 0xFFFFFF;
  static constexpr int32_t kUnselectedFill = 0x808080;
  static constexpr int32_t kThumbnailGap = 3;
  static constexpr char kZoomItemName[] = "ZoomItem";  // + the preset's row number
  static constexpr char kPlacementSection[] = "_PreviewWindow_";
  static constexpr char kAskPagesPlacementSection[] = "_PreviewAskPagesWindow_";

  PrintPreviewClass();
  ~PrintPreviewClass() override;

  // The list of page files to show (an assertion without one).
  void Init(std::vector<std::string>& imageQueue);
  using WindowManager::Init;
  uint8_t Kill() override;

  // Shows the pages; 1 when the person chose to print (or to save as PDF: PdfFile).
  uint8_t Display(int16_t initZoom = zoom::PageWidth, int32_t initPage = 1,
                  uint16_t pagesAcross = 1, uint16_t pagesDown = 1);
  void SetDefaultPages();
  uint8_t InPageList(int32_t page) const;
  uint8_t AskPage();
  void AskThumbnails();
  uint8_t AskPrintPages();
  // Asks for the PDF file to save the pages in; 1 when given.
  uint8_t AskPdfFile();
  void NewZoom();
  void ResetUserZoom();
  uint8_t Percentile2Idx(int16_t zoom) const;
  int16_t Idx2Percentile(uint8_t index) const;
  // Shows the pages for the current zoom, page and thumbnail counts.
  void DrawPage();
  int32_t PageCount() const;

  void Open() override;
  uint8_t TakeAccepted() override;
  uint8_t TakeCloseEvent() override;
  uint8_t TakeFieldEvent() override;
  uint8_t TakeNewSelection() override;
  uint8_t TakeWindowEvent() override;

  // Fields, in declaration order.
  uint8_t AllowUserZoom = 0;
  uint8_t ConfirmPages = 0;
  int32_t CurrentPage = 1;
  int32_t FirstPage = 1;
  std::vector<std::string>* ImageQueue = nullptr;
  INIClass* INIMgr = nullptr;
  int16_t InitZoom = zoom::PageWidth;
  uint8_t Maximize = 0;
  std::unique_ptr<PageManagerClass> PageManager;
  uint16_t PagesAcross = 1;
  uint16_t PagesDown = 1;
  std::string PagesToPrint;
  std::unique_ptr<PopupClass> Popup;
  WindowHandle PreviewWindow = 0;
  uint8_t PrintOK = 0;
  struct SavedSize {
    uint8_t Set = 0;
    int16_t X = 0, Y = 0, Width = 0, Height = 0;
  } Saved;
  uint16_t ThumbnailsPresent = 0;
  uint16_t UserPercentile = 100;
  uint8_t WindowPosSet = 0;
  uint8_t WindowSizeSet = 0;
  int16_t WinHeight = 0;
  int16_t WinWidth = 0;
  int16_t WinXPos = 0;
  int16_t WinYPos = 0;
  std::unique_ptr<std::vector<ZoomRow>> ZoomQueue;
  uint8_t ZoomIndex = 0;
  std::string ZoomList;
  // Beyond the print: the PDF file the person chose to save the pages in (empty = print),
  // and the name offered first.
  std::string PdfFile;
  std::string DefaultPdfFile;
  // A remark on the pages the window's title carries ("Report Preview - remark"); empty = none.
  std::string Note;


 private:
  int16_t CurrentZoom() const;
  // The page manager of `page`, made when there is none; null outside the pages.
  PageManagerClass* Manager(int32_t page);
  void DropManagersOutside(int32_t first, int32_t last);
  void DropAllManagers();
  void Move(int32_t pages);
  void GoToPage(int32_t page);
  void UpdateNavigation();
  void UpdateStatus();
  void TakePageClick(int32_t control);
  void TakeZoomBox();
  void ReduceToPagesToPrint();
  void SavePlacement();
  int32_t TopOfPages() const;
};

}  // namespace mivo
