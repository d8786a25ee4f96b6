// Hex dump lines for memos and key values in the driver trace.
#include "runtime/files/wmk/dump_hex.h"

#include <cstdint>

namespace mivo::wmk {

void AppendHexDump(std::string* out, const void* data, size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  static constexpr size_t kPerLine = 16;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Each line takes 16 × 3 hex columns, " | ", up to 16 characters and CR LF (69 bytes), so 70
  // bytes a line are reserved.
  out->reserve(out->size() + (length + kPerLine - 1) / kPerLine * 70);
  for (size_t line = 0; line < length; line += kPerLine) {
    for (size_t i = line; i < line + kPerLine; ++i) {
      if (i < length) {
        out->push_back(kDigits[bytes[i] >> 4]);
        out->push_back(kDigits[bytes[i] & 0x0F]);
        out->push_back(' ');
      } else {
        out->append("   ");
      }
    }
    out->append(" | ");
    for (size_t i = line; i < line + kPerLine && i < length; ++i) {
      const uint8_t c = bytes[i];
      out->push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '.');
    }
    out->append("\r\n");
  }
}

}  // namespace mivo::wmk
