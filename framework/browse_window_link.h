// How a browse list meets its window manager and toolbar: the calls of WindowBrowse
// forwarded to the BrowseClass.
#pragma once

#include "framework/browse_manager.h"
#include "framework/window_browse.h"

namespace mivo {

class BrowseClass::WindowLink final : public WindowBrowse {
 public:
  explicit WindowLink(BrowseClass& browse) : browse_(browse) {}

  uint8_t ApplyRange() override { return browse_.ApplyRange(); }
  void Kill() override { browse_.Kill(); }
  uint8_t ResetSort(uint8_t force) override { return browse_.ResetSort(force); }
  void SetAlerts() override { browse_.SetAlerts(); }
  uint8_t TakeEvent() override { return browse_.TakeEvent(); }
  void UpdateViewRecord() override { browse_.UpdateViewRecord(); }
  void UpdateWindow() override { browse_.UpdateWindow(); }
  int32_t ListControl() const override { return browse_.ListControl; }
  void SetSelecting(uint8_t selecting) override { browse_.Selecting = selecting; }

 private:
  BrowseClass& browse_;
};

}  // namespace mivo
