// The JSON writer and base64.
#include "tools/wmk/json_writer.h"

#include <cstdio>

namespace wmk {

namespace {

// Windows-1252 0x80..0x9F as Unicode code points (0 where the code is unassigned).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes a code point as one to three UTF-8 bytes. Callers pass only table entries, bytes
// 0xA0..0xFF or 0xFFFD, so no four-byte form is needed. Example: 0xE9 gives 0xC0|3 = 0xC3, then
// 0x80|0x29 = 0xA9.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of a valid UTF-8 sequence starting at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto b = static_cast<uint8_t>(text[i]);
  // The lead byte sets the length. 0xC2..0xDF gives 2. Continuation bytes 0x80..0xBF and the leads
  // 0xC0/0xC1 give 0, so such a byte is never copied as the start of a sequence.
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the text counts as invalid, so its bytes are then taken one
  // by one as Windows-1252.
  if (n == 0 || i + n > text.size()) return 0;
  // Only the top two bits (10xxxxxx) of each following byte are checked.
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// The base64 alphabet: a 6-bit value 0..63 indexes its character, so index 62 is '+' and 63 is
// '/'.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Walks the text a byte or a sequence at a time. ASCII is escaped as JSON needs, a valid UTF-8
// sequence is copied unchanged, and any other high byte becomes the UTF-8 form of its Windows-1252
// character. Empty text gives the two quotes alone.
std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c >= 0x80) {
      if (size_t n = Utf8Length(text, i)) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
      // 0x80..0x9F go through the table. 0xA0..0xFF are used as their own code points. A table 0
      // (unassigned) becomes U+FFFD. Example: 0xE9 followed by 'x' fails Utf8Length (no
      // continuation byte), so 0xE9 is written as C3 A9.
      uint32_t cp = c < 0xA0 ? kCp1252High[c - 0x80] : c;
      AppendUtf8(&out, cp == 0 ? 0xFFFD : cp);
      ++i;
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out.append(buffer);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
  return out;
}

// Indents by the current depth. BeforeValue calls it with the container already pushed, so members
// sit one level in. The End methods call it after popping, so a closing bracket lines up with its
// opener.
void JsonWriter::NewLine() {
  if (!pretty_) return;
  out_.put('\n');
  for (size_t i = 0; i < levels_.size(); ++i) out_.write("  ", 2);
}

// Every key and value goes through here. A value right after Key gets no separator, because Key
// already wrote it after its own comma and line break. A top-level value gets none either.
// Otherwise a comma precedes all but the first member.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_.put(',');
  level.empty = false;
  NewLine();
}

// Writes the text unchanged, so callers must pass text that is already valid JSON.
void JsonWriter::Raw(std::string_view text) {
  BeforeValue();
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_.put('{');
  // A Level is {array, empty}: an object that has no members yet.
  levels_.push_back({false, true});
}

void JsonWriter::EndObject() {
  // Read before popping. An empty container closes on its own line as {} or [], and a non-empty
  // one breaks the line at the outer depth first. A matching Begin must be open.
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) NewLine();
  out_.put('}');
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_.put('[');
  levels_.push_back({true, true});
}

void JsonWriter::EndArray() {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) NewLine();
  out_.put(']');
}

// Keys take the member separator like values. afterKey_ then keeps the value that follows from
// adding a second one.
void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  const std::string quoted = JsonQuote(name);
  out_.write(quoted.data(), static_cast<std::streamsize>(quoted.size()));
  out_.write(pretty_ ? ": " : ":", pretty_ ? 2 : 1);
  afterKey_ = true;
}

void JsonWriter::String(std::string_view value) { Raw(JsonQuote(value)); }

void JsonWriter::Number(std::string_view text) { Raw(text); }

// Only adds the final line feed; it does not close open containers.
void JsonWriter::Finish() { out_.put('\n'); }

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Four characters per started group of three bytes, e.g. 5 bytes reserve (7/3)*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form one 24-bit value, read as four 6-bit indices from the top.
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                       uint8_t(bytes[i + 2]);
    out.push_back(kBase64[v >> 18]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(kBase64[(v >> 6) & 63]);
    out.push_back(kBase64[v & 63]);
  }
  // One leftover byte gives two characters and "==". Two give three characters and "=". Example:
  // "M" (0x4D) gives v = 0x4D0000, indices 19 and 16, so "TQ==".
  if (size_t rest = bytes.size() - i) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out.push_back(kBase64[v >> 18]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Clears the output first. On failure it still holds the bytes of the groups decoded before the
// bad one. Empty text decodes to no bytes and returns true.
bool Base64Decode(std::string_view text, std::string* bytes) {
  bytes->clear();
  if (text.size() % 4 != 0) return false;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<size_t>(k)];
      // '=' is accepted only in the last group and only at positions 2 and 3. Anywhere else it
      // reaches value() and fails with -1.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      // After padding has begun, any later data character fails, so "AB=C" is rejected.
      if (pad != 0) return false;
      v[k] = value(c);
      if (v[k] < 0) return false;
    }
    const uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) |
                       uint32_t(v[3]);
    bytes->push_back(static_cast<char>(n >> 16));
    // One '=' yields two bytes and two yield one. The bits under the padding are not checked.
    if (pad < 2) bytes->push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) bytes->push_back(static_cast<char>(n & 0xFF));
  }
  return true;
}

}  // namespace wmk
