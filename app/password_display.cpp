// Passwords in the list and on the form, masked or not as the user chose.
#include "app/password_display.h"

#include "app/program_settings.h"
#include "runtime/window/engine.h"

namespace mivo::app {

// Read with an atomic load, since the frame's thread changes the flag while list and form threads
// read it.
bool PasswordsHidden() { return INIMgr.HidePasswords.load(); }

void ConcealListPasswords(int32_t list, int column) {
  WindowEngine::Current()->SetConcealed(list, PasswordsHidden(), column);
}

void PasswordEntry::Init() {
  WindowEngine& engine = *WindowEngine::Current();
  engine.SetSecret(entry_, true);
  const bool hidden = PasswordsHidden();
  // The reveal button is shown only while passwords are hidden; otherwise the entry starts
  // revealed.
  engine.Show(reveal_, hidden);
  revealed_ = !hidden;
  Show(revealed_);
}

bool PasswordEntry::TakeAccepted(int32_t accepted) {
  // Returns false for other controls, and for the button while passwords are shown, so the caller
  // handles the event.
  if (accepted != reveal_ || !PasswordsHidden()) return false;
  Show(!revealed_);
  return true;
}

void PasswordEntry::Show(bool revealed) {
  WindowEngine& engine = *WindowEngine::Current();
  revealed_ = revealed;
  engine.SetConcealed(entry_, !revealed);
  // The button reads Hid&e while the password is revealed and Sho&w while it is masked.
  if (PasswordsHidden()) engine.SetText(reveal_, revealed ? "Hid&e" : "Sho&w");
}

}  // namespace mivo::app
