// The quick filter: the filter text, the pause, Enter and Escape.
#include "app/quick_find.h"

#include <iterator>

#include "framework/browse_manager.h"
#include "framework/query_by_example.h"
#include "framework/window_manager.h"
#include "runtime/views/contains_index.h"
#include "runtime/views/view.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"

namespace mivo::app {
namespace {

constexpr const char* kFilterId = "8 - Find";
constexpr int kEscapeAlertSlot = 1;
constexpr const char* kSearchedFields[] = {"DAT:COMPANY", "DAT:USERID", "DAT:REFURL"};
constexpr int kStatusZone = 1;
constexpr const char* kIndexingText = "Preparing the quick filter: ";

// Only spaces are removed: "  ab " gives "ab", while tabs stay.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string QuickFindFilter(std::string_view text) {
  return QueryClass::AnyFieldContains(
      text, {std::begin(kSearchedFields), std::end(kSearchedFields)});
}

void QuickFind::Init() {
  WindowEngine& engine = *WindowEngine::Current();
  // Escape raises an alert only while the filter's entry has focus.
  engine.SetAlert(entry_, kEscapeAlertSlot, key::Escape);
  // A tick every kTick, 5 hundredths of a second, drives the pause check below.
  engine.SetTimer(kTick);
}

bool QuickFind::TakeEvent() {
  WindowEngine& engine = *WindowEngine::Current();
  const int code = engine.CurrentEvent();
  const int field = engine.CurrentField();
  if (code == event::AlertKey && field == entry_ && engine.CurrentKeycode() == key::Escape) {
    engine.SetText(entry_, "");
    seen_.clear();
    Apply("");
    return true;
  }
  if (code == event::Accepted && field == entry_) {
    // seen_ takes the text too, so the next tick does not count it as a new change.
    seen_ = Trimmed(engine.Text(entry_));
    Apply(seen_);
    return true;
  }
  if (code == event::Timer && field == 0) {
    // The entry's text as typed so far; it is applied once it has not changed for a pause.
    const std::string text = Trimmed(engine.Text(entry_));
    const int64_t now = engine.Now();
    // Say "ab" is first seen at Now 100: seenAt_ becomes 100, the ticks at 105 to 115 find it
    // unchanged but younger than kPause, and the tick at 120 applies it.
    if (text != seen_) {
      seen_ = text;
      seenAt_ = now;
    } else if (text != applied_ && now - seenAt_ >= kPause) {
      Apply(text);
    }
    // Returns false so the window's other handlers still get the timer.
    return false;
  }
  return false;
}

QuickFind::QuickFind(int32_t entry, BrowseClass& browse, WindowManager& window)
    : entry_(entry), browse_(browse), window_(window) {}

QuickFind::~QuickFind() {
  // The view is detached only when it still reads this object's index, before the index is
  // destroyed along with the object.
  if (browse_.View != nullptr && browse_.View->Candidates() == index_.get()) {
    browse_.View->SetCandidateSource(nullptr);
  }
}

void QuickFind::Apply(const std::string& text) {
  // An unchanged text neither touches the view nor resets the window.
  if (text == applied_) return;
  applied_ = text;
  if (browse_.View != nullptr) {
    // The index is built on the first non-empty text and kept for later texts.
    if (!text.empty() && !index_) {
      index_ = std::make_unique<views::ContainsIndex>(
          browse_.View->Primary(),
          std::vector<std::string>(std::begin(kSearchedFields), std::end(kSearchedFields)));
      // Building reads the whole file (on the first text and after changes): the status bar
      // tells how far it has got.
      index_->SetProgress([](int64_t done, int64_t total) {
        WindowEngine& engine = *WindowEngine::Current();
        // 250 done of 1000 shows 25%; the zone is cleared once done reaches total, so done 0 of
        // total 0 clears it rather than dividing by zero.
        engine.SetStatusText(kStatusZone, done >= total ? std::string()
                                                        : std::string(kIndexingText) +
                                                              std::to_string(done * 100 / total) + "%");
      });
    }
    if (index_) index_->SetText(text);
    // An empty text detaches the index, so the view reads every record again.
    browse_.View->SetCandidateSource(text.empty() ? nullptr : index_.get());
  }
  // The filter goes on every sort order under one id; a blank text gives a blank filter.
  browse_.SetFilterForAllOrders(QuickFindFilter(text), kFilterId);
  window_.Reset(1);
}

}  // namespace mivo::app
