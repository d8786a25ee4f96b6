// Checker and parser of list box format strings.
#include "runtime/window/listbox_format.h"

#include "runtime/core/ascii_text.h"

#include <limits>

namespace mivo {

namespace {

using ascii::Upper;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }


bool IsAlignment(char c) {
  c = Upper(c);
  return c == 'L' || c == 'R' || c == 'C' || c == 'D';
}

// Returns 0 for any character that is not a flag, so the modifier loops go on to their other
// checks. Inside a group, "/" and "?" also give 0 and end the group's modifiers. Run then fails at
// that character because it is neither "[" nor a digit.
uint32_t FlagOf(char c, bool inGroup) {
  switch (Upper(c)) {
    case '*': return kListFlagColoursFromQueue;
    case 'F': return kListFlagFixed;
    case 'I': return kListFlagIcon;
    case 'J': return kListFlagTransparentIcon;
    case 'M': return kListFlagResizable;
    case 'P': return kListFlagTipFromQueue;
    case 'Y': return kListFlagStyleFromQueue;
    case '_': return kListFlagUnderline;
    case '|': return kListFlagRightBorder;
    case '/': return inGroup ? 0u : uint32_t{kListFlagLastOnLine};
    case '?': return inGroup ? 0u : uint32_t{kListFlagEditable};
    default: return 0;
  }
}

// Walks the string; `pos` is 0-based and the failure position reported is pos + 1.
class FormatParser {
 public:
  FormatParser(std::string_view text, ListFormat* out) : text_(text), out_(out) {}

  // An empty string is valid and returns 0. After each column or group, the next character must
  // start another one ("[" or a digit). For example, "20L" returns 0, while "20X" stops at the "X"
  // and returns 3.
  int Run() {
    while (!AtEnd()) {
      bool ok = Peek() == '[' ? Group() : Column(-1);
      if (!ok) return static_cast<int>(pos_) + 1;
      if (!AtEnd() && Peek() != '[' && !IsDigit(Peek())) return static_cast<int>(pos_) + 1;
    }
    return 0;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  // number: one or more digits; values beyond 32 bits saturate.
  bool Number(uint32_t* value) {
    // Saturates at 4294967295 instead of wrapping, so a long digit run is still a valid number.
    if (!IsDigit(Peek())) return false;
    uint64_t v = 0;
    while (IsDigit(Peek())) {
      v = v * 10 + static_cast<uint64_t>(text_[pos_] - '0');
      if (v > std::numeric_limits<uint32_t>::max()) v = std::numeric_limits<uint32_t>::max();
      ++pos_;
    }
    *value = static_cast<uint32_t>(v);
    return true;
  }

  // "(" number ")"
  bool ParenNumber(uint32_t* value) {
    if (Peek() != '(') return false;
    ++pos_;
    if (!Number(value)) return false;
    if (Peek() != ')') return false;
    ++pos_;
    return true;
  }

  // Text up to the closing delimiter, which is consumed. Stops at the end on a missing one.
  bool Delimited(char close, std::string* text) {
    // When the closing character is missing, pos_ moves to the end. The failure is then reported
    // at the string's length plus 1.
    size_t end = text_.find(close, pos_);
    if (end == std::string_view::npos) {
      pos_ = text_.size();
      return false;
    }
    text->assign(text_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return true;
  }

  bool Header(ListHeader* header) {
    ++pos_;  // "~"
    header->given = true;
    if (!Delimited('~', &header->text)) return false;
    // An alignment letter is read only right after the closing "~", and an offset only after that
    // letter.
    if (IsAlignment(Peek())) {
      header->alignment = Upper(Peek());
      ++pos_;
      if (Peek() == '(') {
        header->hasOffset = true;
        if (!ParenNumber(&header->offset)) return false;
      }
    }
    return true;
  }

  bool Numbered(ListNumberedFlag* flag) {
    ++pos_;  // "H" or "S"
    flag->given = true;
    if (Peek() == '(') {
      flag->hasValue = true;
      return ParenNumber(&flag->value);
    }
    return true;
  }

  bool Tree(ListTree* tree) {
    ++pos_;  // "T"
    tree->given = true;
    if (Peek() != '(') return true;
    ++pos_;
    // Reaching the end without ")" fails, as does any letter outside 1, B, I, L, R.
    while (!AtEnd() && Peek() != ')') {
      char c = Upper(Peek());
      if (c != '1' && c != 'B' && c != 'I' && c != 'L' && c != 'R') return false;
      tree->letters.push_back(c);
      ++pos_;
    }
    if (Peek() != ')') return false;
    ++pos_;
    return true;
  }

  // "E(" up to four numbers, each may be left out, separated by ","
  bool Colours(ListColumn* column) {
    // Each comma opens a new item, which stays an empty string when no digits follow. For example,
    // "E(1,,3)" gives {"1", "", "3"}, and "E()" gives one empty item. A comma after the fourth
    // item fails.
    pos_ += 2;  // "E("
    column->colours.emplace_back();
    for (;;) {
      if (IsDigit(Peek())) {
        uint32_t value = 0;
        Number(&value);
        column->colours.back() = std::to_string(value);
      }
      if (Peek() == ')') {
        ++pos_;
        return true;
      }
      if (Peek() != ',' || column->colours.size() == 4) return false;
      ++pos_;
      column->colours.emplace_back();
    }
  }

  // "Q" followed by a quoted text: 'text', a doubled quote stands for one.
  bool QText(std::string* text) {
    ++pos_;  // "Q"
    if (Peek() != '\'') return false;
    ++pos_;
    for (;;) {
      if (AtEnd()) return false;
      // A doubled quote adds one quote and reading goes on. For example, 'it''s' gives it's. A
      // single quote ends the text.
      char c = text_[pos_++];
      if (c == '\'') {
        if (Peek() != '\'') return true;
        ++pos_;
      }
      text->push_back(c);
    }
  }

  // width, alignment, optional offset, then modifiers.
  bool Column(int group) {
    ListColumn column;
    column.group = group;
    if (!Number(&column.width)) return false;
    if (!IsAlignment(Peek())) return false;
    column.alignment = Upper(Peek());
    ++pos_;
    if (Peek() == '(') {
      column.hasOffset = true;
      if (!ParenNumber(&column.offset)) return false;
    }
    for (;;) {
      char c = Peek();
      char u = Upper(c);
      if (AtEnd()) break;
      if (uint32_t flag = FlagOf(c, false)) {
        column.flags |= flag;
        ++pos_;
      } else if (c == '#') {
        ++pos_;
        if (!Number(&column.fieldNumber) || Peek() != '#') return false;
        ++pos_;
      } else if (c == '@') {
        // start points at the opening "@" and pos_ ends just past the closing one. The stored
        // picture therefore keeps the leading "@" but not the closing one: "@s20@" gives "@s20".
        size_t start = pos_;
        ++pos_;
        std::string body;
        if (!Delimited('@', &body)) return false;
        column.picture.assign(text_.substr(start, pos_ - start - 1));
      } else if (c == '~') {
        if (!Header(&column.header)) return false;
      } else if (u == 'E' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '(') {
        // "E(", "Z" and "Q" may each appear once per column; a second one fails. "~", "H", "S" and
        // "T" are not checked for repeats.
        if (column.hasColours) return false;
        column.hasColours = true;
        if (!Colours(&column)) return false;
      } else if (u == 'Z') {
        if (column.hasStyle) return false;
        column.hasStyle = true;
        ++pos_;
        if (!ParenNumber(&column.style)) return false;
      } else if (u == 'Q') {
        if (column.hasQ) return false;
        column.hasQ = true;
        if (!QText(&column.q)) return false;
      } else if (u == 'H') {
        if (!Numbered(&column.h)) return false;
      } else if (u == 'S') {
        if (!Numbered(&column.s)) return false;
      } else if (u == 'T') {
        if (!Tree(&column.tree)) return false;
      } else {
        break;
      }
    }
    // When out_ is null (CheckFormat), the column is only checked, never stored.
    if (out_) out_->columns.push_back(std::move(column));
    return true;
  }

  bool Group() {
    ++pos_;  // "["
    ListGroup group;
    // The group's index and first column come from what has been stored so far. In check mode both
    // are 0, since nothing is stored.
    int index = out_ ? static_cast<int>(out_->groups.size()) : 0;
    group.firstColumn = out_ ? out_->columns.size() : 0;
    size_t count = 0;
    // At the end of the string Peek gives '\0', so Column fails on its number. An unclosed group
    // is therefore an error.
    while (Peek() != ']') {
      if (!Column(index)) return false;
      ++count;
    }
    // "[]" fails with pos_ still on "]". The reported position is that bracket's 1-based place,
    // for example 2.
    if (count == 0) return false;
    ++pos_;  // "]"
    group.columnCount = count;
    if (Peek() == '(') {
      group.hasWidth = true;
      if (!ParenNumber(&group.width)) return false;
    }
    for (;;) {
      char c = Peek();
      char u = Upper(c);
      if (AtEnd()) break;
      if (uint32_t flag = FlagOf(c, true)) {
        group.flags |= flag;
        ++pos_;
      } else if (c == '~') {
        if (!Header(&group.header)) return false;
      } else if (u == 'H') {
        if (!Numbered(&group.h)) return false;
      } else if (u == 'S') {
        if (!Numbered(&group.s)) return false;
      } else if (u == 'T') {
        if (!Tree(&group.tree)) return false;
      } else {
        break;
      }
    }
    if (out_) out_->groups.push_back(std::move(group));
    return true;
  }

  std::string_view text_;
  ListFormat* out_;
  size_t pos_ = 0;
};

}  // namespace

int CheckFormat(std::string_view format) { return FormatParser(format, nullptr).Run(); }

// Parses into a local model, so `out` is never left half-filled. On failure it is replaced by an
// empty ListFormat.
int ParseListFormat(std::string_view format, ListFormat* out) {
  ListFormat parsed;
  int result = FormatParser(format, &parsed).Run();
  if (out) *out = result == 0 ? std::move(parsed) : ListFormat{};
  return result;
}

}  // namespace mivo
