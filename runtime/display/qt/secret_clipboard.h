// Secrets on the clipboard: an entry the program marks secret (a password) puts what the
// person copies or cuts from it on the clipboard marked so that clipboard managers do not
// keep it (x-kde-passwordManagerHint = "secret"), and takes it off again after 30 seconds
// when it is still there.
#pragma once

#include <QString>

class QLineEdit;

namespace mivo::qt {

constexpr int kSecretClipboardMilliseconds = 30000;
// The mime type and value clipboard managers look for.
constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
constexpr const char* kSecretHintValue = "secret";

// Puts `text` on the clipboard as a secret. GUI thread.
void CopySecretText(const QString& text, int clearAfterMilliseconds = kSecretClipboardMilliseconds);

// Makes copy and cut of the entry (keys, context menu, Edit menu) go through CopySecretText
// while `secret` is set. GUI thread; may be called again to switch it off.
void SetSecretEntry(QLineEdit* edit, bool secret);
bool IsSecretEntry(const QLineEdit* edit);

// Copies or cuts the selection of a secret entry; false when the entry is not secret.
bool CopySecretSelection(QLineEdit* edit, bool cut);

}  // namespace mivo::qt
