// The program's update form of DATA as the tests run it: the window from the program's
// compiled description (module "mivo$mivo004"), entries bound to the DAT fields, the toolbar,
// the resizer, ditto fields with key 734, and the window's placement kept in an INI file when
// one is given.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "app/dictionary.h"
#include "framework/error_manager.h"
#include "framework/ini_file.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "framework/window_placement.h"
#include "framework/window_resize.h"
#include "runtime/files/statements.h"
#include "runtime/window/description.h"
#include "runtime/window/description_builder.h"
#include "runtime/window/engine.h"

namespace mivo::app::form_testing {

// Control numbers of the form's description.
constexpr int32_t kCompany = 4;
constexpr int32_t kRates = 6;
constexpr int32_t kUserId = 8;
constexpr int32_t kOk = 16;
constexpr int32_t kCancel = 17;
constexpr int32_t kHistoryKey = 734;

// Waits (a few seconds at most) until the program has done what `done` looks for.
inline bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline std::string Trimmed(const char* text, size_t size) {
  std::string s(text, size);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The "ditto" copy of DAT:Record, kept from one run of the form to the next.
inline DataRecord g_history;

// The form: as the program's update procedure sets it up.
class UpdateForm : public WindowManager {
 public:
  explicit UpdateForm(uint8_t request) : request_(request) {}

  uint8_t Init() override {
    GlobalErrors.SetProcedureName("Updatedata");
    Request = request_;
    if (const uint8_t result = WindowManager::Init(); result != LevelBenign) return result;
    FirstField = kCompany;
    VCRRequest = &vcrRequest;
    Errors = &GlobalErrors;
    AddItem(toolbar);
    AddUpdateFile(*Access_DATA);
    HistoryKey = kHistoryKey;
    AddHistoryFile(reinterpret_cast<uint8_t*>(&DAT_Record()),
                   reinterpret_cast<uint8_t*>(&g_history), *DATA.recordType);
    for (int field = 1; field <= 6; ++field) AddHistoryField(2 + 2 * field, field);
    AddItem(kCancel, RequestCancelled);
    if (Relate_DATA->Open() != LevelBenign) return LevelNotify;
    filesOpened_ = true;
    Primary = Relate_DATA;
    OKControl = kOk;
    if (adjust) adjust(*this);
    if (PrimeUpdate() != LevelBenign) return LevelNotify;
    OpenWindow();
    Opened = 1;
    if (ini != nullptr) ini->Fetch("UpdateData", placement_);
    resizer.Init(2, 1, 0);
    AddItem(resizer);
    AddItem(toolbarForm);
    SetAlerts();
    return LevelBenign;
  }

  uint8_t TakeCloseEvent() override {
    const uint8_t result = WindowManager::TakeCloseEvent();
    if (result == LevelBenign && ini != nullptr) ini->Update("UpdateData", placement_);
    return result;
  }

  uint8_t Kill() override {
    if (const uint8_t result = WindowManager::Kill(); result != LevelBenign) return result;
    if (filesOpened_) Relate_DATA->Close();
    filesOpened_ = false;
    GlobalErrors.SetProcedureName();
    return LevelBenign;
  }

  void Reset(uint8_t force) override {
    ++resets;
    WindowManager::Reset(force);
  }

  void PrimeFields() override {
    WindowManager::PrimeFields();
    ++primed;
  }

  std::function<void(UpdateForm&)> adjust;  // changes to the defaults, after the base Init
  INIClass* ini = nullptr;                  // where the window's placement is kept
  int32_t vcrRequest = 0;
  int resets = 0;
  std::atomic<int> primed{0};  // records primed: one at the start, one after each batch insert
  ToolbarClass toolbar;
  ToolbarUpdateClass toolbarForm;
  WindowResizeClass resizer;

 private:
  void OpenWindow() {
    auto loaded = LoadStructure("mivo$mivo004", "P1$QuickWindow");
    ASSERT_NE(loaded, nullptr);
    WindowEngine& engine = *WindowEngine::Current();
    engine.Open(BuildWindowSpec(loaded->structure));
    // Each entry shows the DAT field its label names.
    for (const ControlSpec& c : engine.Controls()) {
      if (c.kind != ControlKind::Entry) continue;
      const int field = DATA.FieldNumber(c.label.substr(1));
      ASSERT_GT(field, 0) << c.label;
      engine.Bind(c.number,
                  {[field] {
                     std::string text = FieldToText(DATA.Current().Field(field));
                     while (!text.empty() && text.back() == ' ') text.pop_back();
                     return text;
                   },
                   [field](const std::string& text) {
                     FieldFromText(DATA.Current().Field(field), text);
                   }});
    }
  }

  uint8_t request_;
  bool filesOpened_ = false;
  TopWindowPlacement placement_;
};

}  // namespace mivo::app::form_testing
