// Reading the WMK driver's trace switches from the system profile.
#include "runtime/files/wmk/trace_settings.h"

#include <cctype>

#include "runtime/files/file_descriptor.h"
#include "runtime/platform/profile.h"

namespace mivo::wmk::trace {

namespace {

// Letters, digits and the underscore; any other character ends a word.
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

}  // namespace

bool AllowsDetails(std::string_view options) {
  static constexpr std::string_view kWord = "ALLOWDETAILS";
  if (options.size() < kWord.size()) return false;
  // Each start position is tried with a case-insensitive comparison, and a hit counts only when a
  // non-word character or an end of the string lies on both sides. "fast,AllowDetails" matches;
  // "NOALLOWDETAILS" does not.
  for (size_t at = 0; at + kWord.size() <= options.size(); ++at) {
    bool match = true;
    for (size_t i = 0; i < kWord.size() && match; ++i) {
      match = std::toupper(static_cast<unsigned char>(options[at + i])) == kWord[i];
    }
    if (!match) continue;
    const bool startsWord = at == 0 || !IsWordChar(options[at - 1]);
    const size_t end = at + kWord.size();
    const bool endsWord = end == options.size() || !IsWordChar(options[end]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

TraceSettings TraceSettings::Read(bool encrypted, std::string_view driverOptions) {
  TraceSettings settings;
  // Any nonzero "Profile" value turns tracing on.
  settings.on = platform::GetProfileInt(kSection, "Profile", 0) != 0;
  std::string name = platform::GetProfileString(kSection, "TraceFile", kDefaultFile);
  if (name.empty()) name = kDefaultFile;
  if (name.size() > kMaxFileName) name.resize(kMaxFileName);
  settings.fileName = std::move(name);
  // For an encrypted file without the word, details stays false whatever the profile says.
  if (!encrypted || AllowsDetails(driverOptions)) {
    settings.details = platform::GetProfileInt(kSection, "Details", 0) != 0;
  }
  return settings;
}

TraceSettings TraceSettings::ForFile(const files::FileDescriptor& file) {
  // The ENCRYPT attribute bit decides whether the file counts as encrypted.
  return Read((file.attributes & files::FileAttr::Encrypt) != 0, file.driverString);
}

}  // namespace mivo::wmk::trace
