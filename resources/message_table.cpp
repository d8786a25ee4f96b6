// The message string table resource as the source of the runtime's error texts.
#include "resources/resources.h"
#include "runtime/core/error_state.h"

namespace mivo::resources {

namespace {

// Decoded once, on first use, from the English (US) MESSAGES entry. Without that entry the table
// stays empty and every lookup fails, so the built-in texts are kept. Because the decode result is
// ignored, a malformed table still keeps the entries decoded before the fault.
const std::map<int, std::string>& LoadedMessages() {
  static const std::map<int, std::string> messages = [] {
    std::map<int, std::string> table;
    if (const ResourceEntry* entry =
            FindResourceEntry(ProgramResourceModule(), "MESSAGES", "MESSAGES", kLanguageEnglishUs)) {
      DecodeMessageTable(ResourceBytes(*entry), &table);
    }
    return table;
  }();
  return messages;
}

}  // namespace

bool ProgramMessageText(int code, std::string* text) {
  const auto& messages = LoadedMessages();
  auto found = messages.find(code);
  if (found == messages.end()) return false;
  *text = found->second;
  return true;
}

// Each entry is a 4-byte little-endian code, a 2-byte little-endian length, then that many text
// bytes: 01 00 00 00 02 00 'o' 'k' gives code 1 with text "ok". A repeated code keeps the later
// text.
bool DecodeMessageTable(std::span<const unsigned char> data, std::map<int, std::string>* messages) {
  size_t at = 0;
  while (at < data.size()) {
    // Fewer than six bytes left for a header means the table is malformed. An empty span decodes
    // to nothing and succeeds.
    if (data.size() - at < 6) return false;
    int32_t code = static_cast<int32_t>(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                                        uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24);
    size_t length = size_t(data[at + 4]) | size_t(data[at + 5]) << 8;
    at += 6;
    // A length that runs past the end is malformed as well.
    if (data.size() - at < length) return false;
    (*messages)[code].assign(reinterpret_cast<const char*>(data.data() + at), length);
    at += length;
  }
  return true;
}

void RegisterProgramResources() { RegisterResourceModule(&ProgramResourceModule(), true); }

void InstallMessageTable() {
  RegisterProgramResources();
  SetMessageTextSource(&ProgramMessageText);
}

}  // namespace mivo::resources
