// A text that must never reach a log, a trace, a dump or the screen: a file's owner password.
//
// The holder prints nothing of its contents (there is no stream operator and no implicit
// conversion); the one way to the bytes is Reveal(), which the driver calls where it derives
// its cipher key. The memory is wiped when the text is replaced or the holder goes away.
#pragma once

#include <string>
#include <string_view>

namespace mivo::files {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) { Set(text); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { Wipe(); }

  void Set(std::string_view text);
  void Clear() { Wipe(); }
  bool Empty() const { return text_.empty(); }
  // The text itself, for the one place that needs it (deriving a key). Never log it.
  std::string_view Reveal() const { return text_; }
  // What dumps and traces show in its place.
  static constexpr std::string_view kMask = "******";

 private:
  void Wipe();
  std::string text_;
};

}  // namespace mivo::files
