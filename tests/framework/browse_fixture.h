// Shared set-up of the browse tests: a headless engine on the test's thread, the error
// manager, hooks that keep the process alive when the program would end, a DATA file of n
// records with a browse over it in a window of its own, and a pump that hands the window's
// events to the browse as its window manager would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "framework/error_manager.h"
#include "framework/window_manager.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/key_codes.h"
#include "runtime/core/runtime_errors.h"
#include "tests/framework/browse_data.h"
#include "tests/support/temp_folder.h"

namespace mivo::testing {

using browse_window::Rows;

class BrowseTest : public ::testing::Test {
 protected:
  BrowseTest() : engine_(backend_, WindowEngine::Options{true, true}), main_(engine_) {
    SetTerminationHandler([](int) {});
    SetAssertionHook([](const std::string&, int, const std::string& message) { assertion() = message; });
    ClearError();
    errors_.Init();
  }
  ~BrowseTest() override {
    set_.reset();
    if (window_ != 0) engine_.Close(window_);
    errors_.Kill();
    SetTerminationHandler(nullptr);
    SetAssertionHook(nullptr);
  }
  static std::string& assertion() {
    static std::string text;
    return text;
  }

  // A file of n records and a browse over it, loaded on the company key.
  void OpenBrowse(int n, bool loadNow = true) {
    path_ = folder_.File("data.wmk");
    {
      std::string path = path_;
      files::FileDescriptor data = DeclareDataShape({.path = &path, .thread = false, .secretPassword = false});
      ASSERT_TRUE(BuildDataFile(data, n));
    }
    for (int i = 0; i < n; ++i) sorted_.push_back(CompanyName(i));
    std::sort(sorted_.begin(), sorted_.end(), [](const std::string& a, const std::string& b) {
      return Upper(a) < Upper(b);
    });
    window_ = engine_.Open(BrowseWindowSpec());
    ASSERT_NE(window_, 0u);
    set_ = std::make_unique<DataBrowse>(errors_, path_);
    ASSERT_TRUE(set_->Open());
    Browse().SetAlerts();
    if (loadNow) Load();
  }
  void Load() {
    Browse().SetSort(1, 1);
    Browse().UpdateWindow();
  }
  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  BrowseClass& Browse() { return set_->Browse(); }
  size_t BoxCount() const { return backend_.Boxes().size(); }
  MessageBoxRequest LastBox() const {
    const auto boxes = backend_.Boxes();
    return boxes.empty() ? MessageBoxRequest{} : boxes.back();
  }
  std::vector<std::string> Page() { return set_->Companies(); }
  std::vector<std::string> Expected(size_t first, size_t count) {
    const size_t end = std::min(sorted_.size(), first + count);
    return std::vector<std::string>(sorted_.begin() + static_cast<std::ptrdiff_t>(first),
                                    sorted_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  int64_t RecordsRead() {
    return std::stoll(files::GetProperty(set_->View(), views::kViewRecordsReadProperty));
  }
  ControlView List() { return backend_.Control(window_, browse_window::List); }

  // Hands the events now pending (and those they cause) to the browse, as its window would:
  // until two rounds in a row find none (input turns into events behind the round's marker).
  void Pump() {
    int quiet = 0;
    for (int rounds = 0; rounds < 50 && quiet < 2; ++rounds) {
      PostEvent(event::Notify);
      int handled = 0;
      while (AcceptNext(0)) {
        if (CurrentEvent() == event::Notify && CurrentField() == 0) break;
        Browse().TakeEvent();
        ++handled;
      }
      quiet = handled == 0 ? quiet + 1 : 0;
    }
  }
  void Scroll(int code) {
    PostEvent(code, browse_window::List);
    Pump();
  }
  void Drag(int32_t position) {
    backend_.DragThumb(window_, browse_window::List, {position});
    Pump();
  }

  HeadlessBackend backend_;
  WindowEngine engine_;
  WindowEngine::MainThread main_;
  ErrorClass errors_;
  TempFolder folder_{"mivo-browse"};
  std::string path_;
  WindowHandle window_ = 0;
  std::unique_ptr<DataBrowse> set_;
  std::vector<std::string> sorted_;
};

}  // namespace mivo::testing
