// A browse over a real DATA file, for the browse tests and the browse benchmark: the file
// filled with names spread over the alphabet, its file and relation managers, a window with
// an IMM list of ten rows and the buttons around it, the list's queue and a BrowseClass with
// a sort order per key (a thumb step and a step locator on the company key).
//
// Everything runs on the calling thread, which must be the engine's main thread; the window
// engine and the error manager are the caller's.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/browse_manager.h"
#include "framework/file_manager.h"
#include "framework/relation_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/views/view.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "tests/support/data_shape.h"

namespace mivo::testing {

// Control numbers of the browse window.
namespace browse_window {
constexpr int32_t List = 1;
constexpr int32_t Insert = 2;
constexpr int32_t Change = 3;
constexpr int32_t Delete = 4;
constexpr int32_t Locator = 5;
constexpr int32_t Rows = 10;  // the list shows ten rows
}  // namespace browse_window

// The company name of record i of n: four letters spread over the alphabet, unique for
// n up to 456,976, then the number.
inline std::string CompanyName(int i) {
  const int64_t code = (static_cast<int64_t>(i) * 7919) % 456976;
  char text[24];
  std::snprintf(text, sizeof text, "%c%c%c%c %07d", 'A' + static_cast<int>(code / 17576),
                'A' + static_cast<int>(code / 676 % 26), 'a' + static_cast<int>(code / 26 % 26),
                'a' + static_cast<int>(code % 26), i);
  return text;
}

// Creates `path` and adds n DATA records, committing in batches.
inline bool BuildDataFile(files::FileDescriptor& data, int n) {
  files::Create(data);
  if (ERRORCODE() != 0) return false;
  files::Open(data, 0x42);
  if (ERRORCODE() != 0) return false;
  constexpr int kBatch = 20000;
  for (int i = 0; i < n; ++i) {
    if (i % kBatch == 0) {
      if (i != 0) files::Flush(data);
      files::Stream(data);
    }
    data.ClearRecord();
    FieldFromText(data.Field(1), CompanyName(i));
    FieldFromText(data.Field(2), std::to_string(i % 1000) + "%");
    FieldFromText(data.Field(3), "user" + std::to_string(i));
    FieldFromText(data.Field(4), "pw" + std::to_string(i % 977));
    FieldFromText(data.Field(5), "https://example.invalid/ref/" + std::to_string(i));
    FieldFromText(data.Field(6), i % 3 == 0 ? "yes" : "no");
    files::Add(data);
    if (ERRORCODE() != 0) return false;
  }
  files::Flush(data);
  const bool ok = ERRORCODE() == 0;
  files::Close(data);
  return ok;
}

// The browse window: an IMM list with a vertical scroll bar, ten rows high, the Insert,
// Change and Delete buttons and a locator entry.
inline WindowSpec BrowseWindowSpec() {
  WindowSpec spec;
  spec.name = "BrowseData";
  spec.title = "Browse the DATA file";
  spec.attributes = window_attr::Resizable;
  spec.rect = {0, 0, 400, 200};
  ControlSpec list;
  list.kind = ControlKind::List;
  list.number = browse_window::List;
  list.label = "?Browse:1";
  list.attributes = control_attr::Immediate | control_attr::VScroll;
  list.rect = {4, 4, 380, 2 + 10 + 10 * browse_window::Rows};
  list.format = "80L(2)|M~Company~@s20@80L(2)|M~Rates~@s20@80L(2)|M~User Id~@s20@";
  spec.controls.push_back(list);
  int32_t x = 4;
  for (auto [number, text] : {std::pair{browse_window::Insert, "&Insert"},
                              std::pair{browse_window::Change, "&Change"},
                              std::pair{browse_window::Delete, "&Delete"}}) {
    ControlSpec button;
    button.kind = ControlKind::Button;
    button.number = number;
    button.text = text;
    button.rect = {x, 130, 45, 14};
    spec.controls.push_back(button);
    x += 50;
  }
  ControlSpec locator;
  locator.kind = ControlKind::Entry;
  locator.number = browse_window::Locator;
  locator.rect = {200, 130, 80, 10};
  locator.picture = "s20";
  spec.controls.push_back(locator);
  return spec;
}

// One row of the list's queue: company, rates, user id, then the view position.
struct BrowseRow {
  char company[20];
  char rates[20];
  char userId[20];
  char position[1024];
};

// The DATA file with its managers, a view and the browse over it.
class DataBrowse {
 public:
  DataBrowse(ErrorClass& errors, std::string path)
      : path_(std::move(path)),
        data_(DeclareDataShape({.path = &path_, .thread = false, .secretPassword = false})) {
    wmk::InstallWmkDriver();
    access_.Init(data_, errors);
    for (int key = 1; key <= 6; ++key) access_.AddKey(data_.Key(key), data_.Key(key).label);
    relate_.Init(access_, 0);
  }
  ~DataBrowse() {
    if (browse_) browse_->Kill();
    view_.reset();
    relate_.Close();
    relate_.Kill();
    access_.Kill();
  }

  files::FileDescriptor& Data() { return data_; }
  FileManager& Access() { return access_; }
  RelationManager& Relate() { return relate_; }
  Queue& ListQueue() { return *queue_; }
  views::View& View() { return *view_; }
  BrowseClass& Browse() { return *browse_; }

  // Opens the file and sets the browse up (the window must be open); `window` may be null.
  bool Open(WindowManager* window = nullptr, BrowseClass* browse = nullptr) {
    if (relate_.Open() != 0) return false;
    views::ViewDeclaration declaration(data_);
    view_ = std::make_unique<views::View>(std::move(declaration));
    std::memset(&row_, ' ', sizeof row_);
    queue_ = std::make_unique<Queue>(&row_, sizeof row_,
                                     std::vector<FieldRef>{Text(row_.company), Text(row_.rates),
                                                           Text(row_.userId), Text(row_.position)});
    if (browse == nullptr) {
      ownBrowse_ = std::make_unique<BrowseClass>();
      browse = ownBrowse_.get();
    }
    browse_ = browse;
    browse_->Init(browse_window::List, Text(row_.position), *view_, *queue_, relate_, window);
    for (int key = 1; key <= 6; ++key) {
      steps_[key - 1].Init(step_control::Alpha, step_lookup::Runtime);
      browse_->AddSortOrder(&steps_[key - 1], &data_.Key(key));
      if (key == 1) {
        locator_.Init(0, data_.Field(1), 1, *browse_);
        browse_->AddLocator(&locator_);
      }
    }
    browse_->AddField(data_.Field(1), Text(row_.company));
    browse_->AddField(data_.Field(2), Text(row_.rates));
    browse_->AddField(data_.Field(3), Text(row_.userId));
    browse_->InsertControl = browse_window::Insert;
    browse_->ChangeControl = browse_window::Change;
    browse_->DeleteControl = browse_window::Delete;
    return true;
  }

  // The company names of the page, as the list shows them.
  std::vector<std::string> Companies() {
    std::vector<std::string> names;
    for (const std::string& row : browse_->RowTexts()) names.push_back(row.substr(0, row.find('\t')));
    return names;
  }
  std::string Company() { return Trimmed(data_.Field(1)); }

  static std::string Trimmed(const FieldRef& field) {
    std::string text = FieldToText(field);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  StepLocatorClass& Locator() { return locator_; }

 private:
  template <size_t N>
  static FieldRef Text(char (&text)[N]) {
    return FieldRef{FieldType::String, text, static_cast<uint32_t>(N)};
  }

  std::string path_;
  files::FileDescriptor data_;
  FileManager access_;
  RelationManager relate_;
  std::unique_ptr<views::View> view_;
  BrowseRow row_{};
  std::unique_ptr<Queue> queue_;
  std::unique_ptr<BrowseClass> ownBrowse_;
  BrowseClass* browse_ = nullptr;
  StepStringClass steps_[6];
  StepLocatorClass locator_;
};

}  // namespace mivo::testing
