// The quick filter above a list of accounts: what the user types narrows the list to the
// accounts whose company, user id or referral URL contains the text, ignoring case. The list
// follows a short pause after the last key (or at once on Enter); Escape empties the filter.
// Paging, the thumb and the locators work on the narrowed list (the text is a filter of the
// browse's view, on every sort order).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivo {
class BrowseClass;
class WindowManager;
}  // namespace mivo

namespace mivo::app {

// The filter expression for a text: the text upper-cased and quoted, so that whatever is
// typed is only ever searched for. Blank for a blank text.
std::string QuickFindFilter(std::string_view text);

class QuickFind {
 public:
  // Ticks of the window's timer (hundredths of a second) and the pause after the last change.
  static constexpr int32_t kTick = 5;
  static constexpr int64_t kPause = 20;

  QuickFind(int32_t entry, BrowseClass& browse, WindowManager& window)
      : entry_(entry), browse_(browse), window_(window) {}
  // On the opened window: Escape on the entry and the timer.
  void Init();
  // Call for every event of the window; true when the event was the quick filter's.
  bool TakeEvent();

 private:
  void Apply(const std::string& text);

  int32_t entry_;
  BrowseClass& browse_;
  WindowManager& window_;
  std::string applied_;
  std::string seen_;
  int64_t seenAt_ = 0;
};

}  // namespace mivo::app
