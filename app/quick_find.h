// The quick filter above a list of accounts: what the user types narrows the list to the
// accounts whose company, user id or referral URL contains the text, ignoring case. The list
// follows a short pause after the last key (or at once on Enter); Escape empties the filter.
// Paging, the thumb and the locators work on the narrowed list (the text is a filter of the
// browse's view, on every sort order). A search index over the three fields names the
// records that can match, so the view reads those only; the index follows every change of
// the file (by any station) and the filter still decides which records are shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mivo {
class BrowseClass;
class WindowManager;
}  // namespace mivo
namespace mivo::views {
class ContainsIndex;
}  // namespace mivo::views

namespace mivo::app {

// The filter expression for a text: the text upper-cased and quoted, so that whatever is
// typed is only ever searched for. Blank for a blank text.
std::string QuickFindFilter(std::string_view text);

class QuickFind {
 public:
  // Ticks of the window's timer (hundredths of a second) and the pause after the last change.
  static constexpr int32_t kTick = 5;
  static constexpr int64_t kPause = 20;

  QuickFind(int32_t entry, BrowseClass& browse, WindowManager& window);
  ~QuickFind();
  QuickFind(const QuickFind&) = delete;
  QuickFind& operator=(const QuickFind&) = delete;
  // On the opened window: Escape on the entry and the timer.
  void Init();
  // Call for every event of the window; true when the event was the quick filter's.
  bool TakeEvent();

 private:
  void Apply(const std::string& text);

  int32_t entry_;
  BrowseClass& browse_;
  WindowManager& window_;
  std::unique_ptr<views::ContainsIndex> index_;  // made on the first text
  std::string applied_;
  std::string seen_;
  int64_t seenAt_ = 0;
};

}  // namespace mivo::app
