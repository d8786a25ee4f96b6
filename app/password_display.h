// How the accounts' passwords are shown. As stored, unless the user chose "Hide passwords"
// ([Options] HidePasswords=1 in mivo.INI, or the frame's Options menu): then the list shows
// a fixed mask for every password that is set, and the form shows its password entry masked
// with a button beside it that reveals it. Sorting and locating by the password key work on the stored values
// either way. A password copied from the form is marked secret for clipboard managers and
// removed from the clipboard 30 seconds later if it is still there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivo::app {

// Whether passwords are hidden now.
bool PasswordsHidden();

// Shows the password column of a list of the calling thread's top window masked or not, as
// the user chose. The list's rows keep the stored values.
void ConcealListPasswords(int32_t list, int column);

// The password entry of a form and its reveal button.
class PasswordEntry {
 public:
  PasswordEntry(int32_t entry, int32_t revealButton) : entry_(entry), reveal_(revealButton) {}
  // On the calling thread's opened form.
  void Init();
  // True when the accepted control was the reveal button (the event is then handled).
  bool TakeAccepted(int32_t accepted);

 private:
  void Show(bool revealed);

  int32_t entry_;
  int32_t reveal_;
  bool revealed_ = false;
};

}  // namespace mivo::app
