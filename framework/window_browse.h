// What a window manager and a toolbar ask of the lists and other objects that live on a
// window. The browse manager derives from WindowBrowse; a drop list filled from a file would
// derive from WindowFileDrop; a translator of window texts from WindowTranslator. The window
// manager knows them only through these calls, so each plugs in without changing it.
#pragma once

#include <cstdint>

namespace mivo {

class WindowManager;

class WindowBrowse {
 public:
  virtual ~WindowBrowse() = default;

  // Re-applies the range limits; nonzero when they changed (the window is then reset).
  virtual uint8_t ApplyRange() = 0;
  virtual void Kill() = 0;
  // Chooses the sort order for the window's state; nonzero when it changed.
  virtual uint8_t ResetSort(uint8_t force) = 0;
  virtual void SetAlerts() = 0;
  // The browse's turn at every event of its window; its result is not the window's.
  virtual uint8_t TakeEvent() = 0;
  // Copies the highlighted row's record into the file's record buffer.
  virtual void UpdateViewRecord() = 0;
  virtual void UpdateWindow() = 0;
  // The list control the browse shows its rows in.
  virtual int32_t ListControl() const = 0;
  // The window was called to let the user pick a record (a SelectRecord request).
  virtual void SetSelecting(uint8_t selecting) = 0;
};

class WindowFileDrop {
 public:
  virtual ~WindowFileDrop() = default;
  virtual void Kill() = 0;
  virtual uint8_t TakeEvent() = 0;
  virtual void ResetQueue(uint8_t force) = 0;
};

class WindowTranslator {
 public:
  virtual ~WindowTranslator() = default;
  // Translates the texts of the calling thread's top window (captions, prompts, tips).
  virtual void TranslateWindow() = 0;
};

}  // namespace mivo
