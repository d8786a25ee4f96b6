// The text of an INI file: lookup and line-preserving edits.
#include "runtime/platform/ini_text.h"

#include <algorithm>

namespace mivo::platform {
namespace {

constexpr std::string_view kBlanks = " \t";
// Kept apart from the lines in bom_, so Text() can put it back in front.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(kBlanks);
  return text.substr(begin, end - begin + 1);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsQuoted(std::string_view value) {
  return value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back();
}

}  // namespace

// Splits on '\n' and keeps each line's own ending ("\r\n", "\n", or "" for a last line without
// one), so Text() gives back the input byte for byte. For example, "a\n" gives one line, and empty
// text gives none.
IniText::IniText(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bom_ = kByteOrderMark;
    text.remove_prefix(kByteOrderMark.size());
  }
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      lines_.push_back(Parse(std::string(text), ""));
      break;
    }
    std::string_view body = text.substr(0, newline);
    const bool crlf = !body.empty() && body.back() == '\r';
    if (crlf) body.remove_suffix(1);
    lines_.push_back(Parse(std::string(body), crlf ? "\r\n" : "\n"));
    text.remove_prefix(newline + 1);
  }
}

// The checks run in this order: blank, ';' comment, '[' header, then any '=' makes an entry. Other
// text keeps the kind of a default Line. "[ Main ] x" gives the name "Main", and a header without
// ']' takes the rest of the line. An entry's name is the trimmed text before its first '=', so
// "=x" has an empty name.
IniText::Line IniText::Parse(std::string body, std::string eol) {
  Line line;
  const std::string_view trimmed = Trim(body);
  if (trimmed.empty()) {
    line.kind = Kind::Blank;
  } else if (trimmed.front() == ';') {
    line.kind = Kind::Comment;
  } else if (trimmed.front() == '[') {
    line.kind = Kind::Section;
    std::string_view name = trimmed.substr(1);
    name = name.substr(0, name.find(']'));
    line.name = std::string(Trim(name));
  } else if (const size_t equals = body.find('='); equals != std::string::npos) {
    line.kind = Kind::Entry;
    line.name = std::string(Trim(std::string_view(body).substr(0, equals)));
  }
  line.body = std::move(body);
  line.eol = std::move(eol);
  return line;
}

// Marks each line with whether it lies under a header of that name, compared case-insensitively.
// Lines before the first header are never inside any section. Repeated headers of one name all
// count.
std::vector<bool> IniText::InSection(std::string_view section) const {
  section = Trim(section);
  std::vector<bool> inside(lines_.size(), false);
  bool current = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::Section) current = SameName(lines_[i].name, section);
    inside[i] = current;
  }
  return inside;
}

// Used for lines this class adds, so new lines match the file's style.
std::string IniText::LineBreak() const {
  for (const Line& line : lines_) {
    if (!line.eol.empty()) return line.eol;
  }
  return "\n";
}

// The first matching entry wins. The value is trimmed and loses one pair of matching quotes: `k =
// "a b"` gives `a b`.
std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const {
  key = Trim(key);
  if (key.empty()) return std::nullopt;
  const std::vector<bool> inside = InSection(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (!inside[i] || line.kind != Kind::Entry || !SameName(line.name, key)) continue;
    std::string_view value = Trim(std::string_view(line.body).substr(line.body.find('=') + 1));
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

// Duplicates that differ only in case are listed once, with the spelling of their first
// occurrence.
std::vector<std::string> IniText::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  const std::vector<bool> inside = InSection(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (!inside[i] || line.kind != Kind::Entry || line.name.empty()) continue;
    const bool seen = std::any_of(keys.begin(), keys.end(),
                                  [&](const std::string& k) { return SameName(k, line.name); });
    if (!seen) keys.push_back(line.name);
  }
  return keys;
}

// Only the first matching entry in the section is changed. Returns false when the text would come
// out unchanged.
bool IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  const std::string encoded = EncodeValue(value);
  const std::vector<bool> inside = InSection(section);

  // An existing entry: keep everything up to the value (spelling, blanks), replace the value.
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (!inside[i] || line.kind != Kind::Entry || !SameName(line.name, key)) continue;
    size_t valueStart = line.body.find('=') + 1;
    const size_t first = line.body.find_first_not_of(kBlanks, valueStart);
    // Blanks after '=' are kept: "Key = old" becomes "Key = new".
    if (first != std::string::npos) valueStart = first;
    std::string body = line.body.substr(0, valueStart) + encoded;
    if (body == line.body) return false;
    line.body = std::move(body);
    return true;
  }

  const std::string eol = LineBreak();
  Line entry = Parse(std::string(key) + "=" + encoded, eol);

  // The section exists: the entry goes after its last entry (or its header).
  const auto header = std::find_if(lines_.begin(), lines_.end(), [&](const Line& line) {
    return line.kind == Kind::Section && SameName(line.name, section);
  });
  // The entry is inserted after the last entry or Other line of the first header with that name.
  // Blank and comment lines trailing the section therefore stay below the new entry. A last line
  // without a line break gets one first.
  if (header != lines_.end()) {
    auto after = header;
    for (auto it = header + 1; it != lines_.end() && it->kind != Kind::Section; ++it) {
      if (it->kind == Kind::Entry || it->kind == Kind::Other) after = it;
    }
    if (after->eol.empty()) after->eol = eol;
    lines_.insert(after + 1, std::move(entry));
    return true;
  }

  // A new section at the end, set off by a blank line.
  if (!lines_.empty()) {
    if (lines_.back().eol.empty()) lines_.back().eol = eol;
    if (lines_.back().kind != Kind::Blank) lines_.push_back(Parse("", eol));
  }
  std::string headerText;
  headerText.append("[").append(section).append("]");
  lines_.push_back(Parse(std::move(headerText), eol));
  lines_.push_back(std::move(entry));
  return true;
}

// Removes every matching entry in every section of that name, not just the first.
bool IniText::RemoveKey(std::string_view section, std::string_view key) {
  key = Trim(key);
  const std::vector<bool> inside = InSection(section);
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (inside[i] && lines_[i].kind == Kind::Entry && SameName(lines_[i].name, key)) continue;
    kept.push_back(std::move(lines_[i]));
  }
  const bool changed = kept.size() != lines_.size();
  lines_ = std::move(kept);
  return changed;
}

// Removes each header of that name together with every line under it, comments and blanks
// included, up to the next other header.
bool IniText::RemoveSection(std::string_view section) {
  const std::vector<bool> inside = InSection(section);
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!inside[i]) kept.push_back(std::move(lines_[i]));
  }
  const bool changed = kept.size() != lines_.size();
  lines_ = std::move(kept);
  return changed;
}

std::string IniText::Text() const {
  std::string text = bom_;
  for (const Line& line : lines_) {
    text += line.body;
    text += line.eol;
  }
  return text;
}

bool IniText::IsValidSectionName(std::string_view name) {
  // The four-character view puts '\0' into the forbidden set. A ']' would end the name early when
  // the text is parsed again.
  return !Trim(name).empty() && name.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool IniText::IsValidKeyName(std::string_view name) {
  const std::string_view trimmed = Trim(name);
  // A name starting with ';' or '[' would be read back as a comment or a header, and an '=' would
  // cut the name short.
  return !trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '[' &&
         name.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

// Line breaks and NULs become spaces so the value stays on one line. The value is quoted when Find
// would otherwise change it: when a blank at either end would be trimmed, or when a quote pair
// would be stripped. For example, "'a'" is stored as "\"'a'\"", and Find returns 'a' again.
std::string IniText::EncodeValue(std::string_view value) {
  std::string encoded(value);
  std::replace_if(encoded.begin(), encoded.end(),
                  [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
  if (encoded.empty()) return encoded;
  const bool blankAtEnd = kBlanks.find(encoded.front()) != std::string_view::npos ||
                            kBlanks.find(encoded.back()) != std::string_view::npos;
  if (blankAtEnd || IsQuoted(encoded)) encoded = "\"" + encoded + "\"";
  return encoded;
}

}  // namespace mivo::platform
