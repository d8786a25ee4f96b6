// Locators: key presses in a browse list turned into a new starting value for the sort
// order's free element (the first key component a range leaves free), on which the browse
// then repositions its page.
//
//  - StepLocatorClass: typing a letter jumps to the first record at or after it; typing the
//    same letter again steps to the next record.
//  - IncrementalLocatorClass: the typed characters build up a search text (Backspace takes
//    the last one back) and the page follows it; moving in the list starts a new text.
//  - FilterLocatorClass: as the incremental locator, and the list shows only the records
//    whose free element begins with the search text.
//
// A locator is attached to one sort order (BrowseClass::AddLocator); the browse offers it
// the keys the list alerts and, after a key it took, repositions with
// Reset(GetFreeElementPosition()) and ResetQueue(2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/values/field.h"

namespace mivo {

class BrowseClass;

class LocatorClass {
 public:
  LocatorClass() = default;
  virtual ~LocatorClass() = default;
  LocatorClass(const LocatorClass&) = delete;
  LocatorClass& operator=(const LocatorClass&) = delete;

  // `control`: the locator's entry control, 0 = none.
  void Init(int32_t control, const FieldRef& freeElement, uint8_t noCase, BrowseClass& browse);
  // Disables the entry control when `enable` is false, enables it otherwise.
  void SetEnabled(bool enable);

  // --- Virtual methods, in slot order ---------------------------------------------------------
  virtual void Destruct();
  virtual void Reset() {}
  virtual void Set() {}
  virtual void SetAlerts(int32_t listControl) { (void)listControl; }
  virtual uint8_t TakeAccepted() { return 0; }
  virtual uint8_t TakeKey() { return 0; }
  virtual void UpdateWindow() { Set(); }

  // Whether the record now in the buffer belongs in the list (the browse's reads ask this):
  // 0 yes, 1 no and none after it in this direction. Only a filtering locator says no.
  virtual uint8_t ValidateRecord() { return 0; }
  // A locator that limits the list: the free element set to the first (`first`) or the last
  // value that can belong to it, so the view can be positioned at the limit. False for a
  // locator that does not limit the list.
  virtual bool SetLimitValue(bool first) {
    (void)first;
    return false;
  }

  // The character of a key code: letters (lower case unless Shift is down), digits, the
  // space and the punctuation of the main keyboard; 0 for a key without one.
  static char KeyCharacter(int32_t keyCode);

  // Fields, in order.
  BrowseClass* ViewManager = nullptr;
  int32_t Control = 0;
  FieldRef FreeElement;
  uint8_t NoCase = 0;
};

class StepLocatorClass : public LocatorClass {
 public:
  uint8_t TakeKey() override;
};

class IncrementalLocatorClass : public LocatorClass {
 public:
  static constexpr size_t kShadowWidth = 255;

  // A key with a character adds it to the search text, Backspace removes the last; the free
  // element takes the text. Any other key is not taken.
  uint8_t TakeKey() override;
  // The search text starts afresh (the person moved in the list).
  void Set() override;
  // The search text shown in the entry control, when there is one.
  void UpdateWindow() override;
  // The entry control was typed into: its text becomes the search text.
  uint8_t TakeAccepted() override;
  void Reset() override { Set(); }

  std::string Shadow;  // the search text
};

class FilterLocatorClass : public IncrementalLocatorClass {
 public:
  // The search text is kept while the person moves within the filtered list; Backspace
  // takes it back character by character.
  void Set() override {}
  void Reset() override {}
  uint8_t ValidateRecord() override;
  bool SetLimitValue(bool first) override;

 private:
  bool Matches(std::string_view value) const;
};

}  // namespace mivo
