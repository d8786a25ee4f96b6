// Lexer and parser of description sources.
#include "tools/descbuild/description_source.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "runtime/core/ascii_text.h"
#include "runtime/window/listbox_format.h"

namespace mivo::descbuild {

namespace {

using ascii::Lower;

using desc::ControlDesc;
using desc::ControlKind;
using desc::MenuItemDesc;
using desc::StructureDesc;

// Words hold keywords, property names, numbers and bare names. Strings are the decoded contents of
// double-quoted text. Labels are words that begin with "?".
enum class TokenKind { Word, String, Label };

struct Token {
  TokenKind kind;
  std::string text;
};

// One statement: the tokens of one source line, or of several lines joined by continuations.
struct Line {
  int number = 0;  // the line the statement starts on
  std::vector<Token> tokens;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits the text into statements: one per line, a trailing "\" joins the next line,
// "#" at the start of a token begins a comment.
bool Lex(std::string_view text, const std::string& file, std::vector<Line>* lines,
         std::vector<std::string>* errors) {
  // Starts at 1 and rises at every newline, so error messages and Line::number give 1-based line
  // numbers.
  int lineNumber = 1;
  size_t i = 0;
  Line current;
  // Set by a trailing "\" until the next newline is reached; while set, that newline neither ends
  // nor resets the current statement.
  bool continued = false;
  bool ok = true;
  auto error = [&](const std::string& message) {
    errors->push_back(file + ":" + std::to_string(lineNumber) + ": " + message);
    ok = false;
  };
  while (i <= text.size()) {
    if (i == text.size() || text[i] == '\n') {
      // A statement is emitted only at a newline not preceded by a continuation, and only if it
      // has tokens. Blank and comment-only lines produce nothing, so every stored Line has at
      // least one token, which is what lets the parser call Peek after a failed NextWord.
      if (!continued && !current.tokens.empty()) lines->push_back(std::move(current));
      if (!continued) current = Line{};
      continued = false;
      ++lineNumber;
      ++i;
      continue;
    }
    char c = text[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (current.tokens.empty() && !continued) current.number = lineNumber;
    // Only reached at the start of a token; a "#" inside a word belongs to the word, because the
    // word scan below stops only at blanks, newlines and quotes.
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    // A backslash continues the statement only when nothing but blanks, or blanks and a "#"
    // comment, follow it on its line. Otherwise it falls through and starts an ordinary word.
    if (c == '\\') {
      size_t j = i + 1;
      while (j < text.size() && IsSpace(text[j])) ++j;
      if (j == text.size() || text[j] == '\n' || text[j] == '#') {
        continued = true;
        i = j;
        while (i < text.size() && text[i] != '\n') ++i;
        continue;
      }
    }
    // Quoted text ends at the next unescaped quote or at the end of the line; it never spans
    // lines, even after a continuation.
    if (c == '"') {
      std::string value;
      ++i;
      bool closed = false;
      while (i < text.size() && text[i] != '\n') {
        char d = text[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // A backslash that is the last character before a newline is kept literally, and the text
        // is then reported as not closed.
        if (d == '\\' && i < text.size() && text[i] != '\n') {
          char e = text[i++];
          switch (e) {
            case 'n': value.push_back('\n'); break;
            case 't': value.push_back('\t'); break;
            case '"': value.push_back('"'); break;
            case '\\': value.push_back('\\'); break;
            // Reads at most two hex digits and stops at the first non-hex character, so "\x7g"
            // yields one byte of value 7 followed by "g".
            case 'x': {
              int digits = 0;
              int code = 0;
              while (digits < 2 && i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
                code = code * 16 + (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
                ++i;
                ++digits;
              }
              if (digits == 0 || code == 0) error("\\x needs one or two hex digits and no NUL");
              value.push_back(static_cast<char>(code));
              break;
            }
            default: error(std::string("unknown escape \\") + e); break;
          }
          continue;
        }
        value.push_back(d);
      }
      // The token is kept even after an error, so parsing of the statement can go on and report
      // further problems in the same pass.
      if (!closed) error("text is not closed by \"");
      current.tokens.push_back({TokenKind::String, std::move(value)});
      continue;
    }
    // A bare word runs until a blank, a newline or a quote, so `abc"def"` gives the word abc and
    // then the text def.
    size_t start = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '\n' && text[i] != '"') ++i;
    std::string word(text.substr(start, i - start));
    // The word cannot be empty: the character at i is not a blank, a newline, a quote or a handled
    // "#", so word[0] always exists.
    current.tokens.push_back({word[0] == '?' ? TokenKind::Label : TokenKind::Word, std::move(word)});
  }
  if (continued) error("the last line ends with a continuation");
  return ok;
}

// Maps a property word to one attribute bit. `second` chooses which of the two attribute words
// receives the bit.
struct Flag {
  const char* name;
  uint32_t bit;
  bool second;  // in the second attribute word
};

namespace ca = desc::control_attr;
namespace wa = desc::window_attr;

// Control flag words, matched without regard to case by ApplyFlag after every named control
// property has been tried.
constexpr Flag kControlFlags[] = {
    {"vscroll", ca::kVScroll, false},     {"hscroll", ca::kHScroll, false},
    {"disabled", ca::kDisabled, false},   {"hidden", ca::kHidden, false},
    {"readonly", ca::kReadOnly, false},   {"required", ca::kRequired, false},
    {"skip", ca::kSkip, false},           {"transparent", ca::kTransparent, false},
    {"full", ca::kFull, false},           {"flat", ca::kFlat, false},
    {"boxed", ca::kBoxed, false},         {"imm", ca::kImm, false},
    {"right", ca::kAlignRight, false},    {"center", ca::kAlignCenter, false},
    {"decimal", ca::kAlignDecimal, false}, {"upper", ca::kUpper, false},
    {"password", ca::kPassword, false},   {"across", ca::kPrintAcross, false},
    {"together", ca::kTogether, false},   {"pagebefore", ca::kPageBefore, false},
    {"pageafter", ca::kPageAfter, false}, {"absolute", ca::kAbsolute, false},
    {"multi", ca::kMultiSelect, false},   {"drop", ca::kDrop, false},
    {"wizard", ca::kWizard, false},       {"spread", ca::kSpread, false},
    {"checked", ca::kChecked, false},     {"pageno", ca::kPageNumber, false},
};

// Window flag words for structure lines. "preview" is the only entry that sets a bit in the second
// attribute word. "center" here is a window bit, unrelated to the control alignment flag of the
// same name.
constexpr Flag kWindowFlags[] = {
    {"system", wa::kSystemMenu, false},  {"gray", wa::kGray, false},
    {"resizable", wa::kResizable, false}, {"maxbox", wa::kMaximizeBox, false},
    {"minbox", wa::kMinimizeBox, false}, {"mdi", wa::kMdi, false},
    {"modal", wa::kModal, false},        {"center", wa::kCenter, false},
    {"double", wa::kDoubleFrame, false}, {"noframe", wa::kNoFrame, false},
    {"maximized", wa::kMaximized, false}, {"imm", wa::kImm, false},
    {"hidden", wa::kHidden, false},      {"minimized", wa::kMinimized, false},
    {"tiled", wa::kTiledWallpaper, false}, {"preview", desc::report_attr::kPreview, true},
};

struct KindWord {
  const char* word;
  ControlKind kind;
  uint32_t extraBits;
};

// Statement keywords that open a control. "box" and "line" both make a Panel and differ only in
// the attribute bit they start with.
constexpr KindWord kKinds[] = {
    {"string", ControlKind::String, 0},     {"image", ControlKind::Image, 0},
    {"check", ControlKind::Check, 0},       {"radio", ControlKind::Radio, 0},
    {"option", ControlKind::Option, 0},     {"combo", ControlKind::Combo, 0},
    {"entry", ControlKind::Entry, 0},       {"button", ControlKind::Button, 0},
    {"prompt", ControlKind::Prompt, 0},     {"droplist", ControlKind::DropList, 0},
    {"group", ControlKind::Group, 0},       {"list", ControlKind::List, 0},
    {"spin", ControlKind::Spin, 0},         {"text", ControlKind::Text, 0},
    {"header", ControlKind::PageHeader, 0}, {"footer", ControlKind::PageFooter, 0},
    {"form", ControlKind::Form, 0},         {"detail", ControlKind::Detail, 0},
    {"progress", ControlKind::Progress, 0}, {"sheet", ControlKind::Sheet, 0},
    {"tab", ControlKind::Tab, 0},           {"panel", ControlKind::Panel, 0},
    {"box", ControlKind::Panel, ca::kBox},  {"line", ControlKind::Panel, ca::kLine},
};

struct NamedValue {
  const char* name;
  int32_t value;
};

// Names accepted after "type". Any other value must be a plain number in 0..255.
constexpr NamedValue kTypes[] = {
    {"byte", 1},  {"short", 2},   {"ushort", 3},    {"date", 4},     {"time", 5},
    {"long", 6},  {"ulong", 7},   {"sreal", 8},     {"real", 9},     {"decimal", 10},
    {"pdecimal", 11}, {"string", 18}, {"cstring", 19}, {"pstring", 20},
};

// Names for "std" on controls and menu items; the numbers are stored as desc::StandardAction
// values.
constexpr NamedValue kActions[] = {
    {"close", 1}, {"printsetup", 2}, {"cut", 3},      {"copy", 4},
    {"paste", 5}, {"clear", 6},      {"undo", 7},     {"tile", 8},
    {"cascade", 9}, {"arrange", 10}, {"help", 11},
};

// Predefined paper names for "paper", and the measurement units accepted by "unit" on reports.
constexpr NamedValue kPapers[] = {{"letter", 1}, {"legal", 5}, {"a4", 9}};
constexpr NamedValue kUnits[] = {{"thousandths", 0}, {"tenthmm", 1}, {"points", 2}};

// Case-insensitive lookup. It returns a pointer into the static table, or nullptr when nothing
// matches.
template <size_t N>
const NamedValue* FindNamed(const NamedValue (&table)[N], std::string_view word) {
  std::string lower = Lower(word);
  for (const NamedValue& entry : table) {
    if (lower == entry.name) return &entry;
  }
  return nullptr;
}

// Container kinds push a block frame, so the statements that follow, up to the matching "end",
// become the control's children. Panels, and so box and line, take no "end".
bool IsContainer(ControlKind kind) {
  return kind == ControlKind::Option || kind == ControlKind::Group || kind == ControlKind::Sheet ||
         kind == ControlKind::Tab || desc::IsReportBand(kind);
}

// Only these kinds accept a "type" property; on any other kind it is reported as an error.
bool HasValueTypeSlot(ControlKind kind) {
  switch (kind) {
    case ControlKind::Combo: case ControlKind::Entry: case ControlKind::DropList:
    case ControlKind::List: case ControlKind::Spin: case ControlKind::Text: case ControlKind::Sheet:
      return true;
    default:
      return false;
  }
}

// Walks the lexed statements once. A stack of open blocks (structure, menu bar, menu, tool bar,
// container control) decides where each new control or menu entry is appended. An error stops only
// the rest of its own statement, so one run reports problems from many lines.
class Parser {
 public:
  Parser(const std::string& file, std::vector<std::string>* errors) : file_(file), errors_(errors) {}

  // SetStart must be called first; otherwise errors already present in the vector make Run fail.
  bool Run(const std::vector<Line>& lines, DescriptionModule* out) {
    for (const Line& line : lines) {
      line_ = &line;
      pos_ = 0;
      Statement(out);
    }
    // Only the innermost unclosed block is named, at the line where it was opened.
    if (!stack_.empty()) {
      ErrorAt(stack_.back().line, "\"" + stack_.back().what + "\" is not closed by \"end\"");
    }
    // Missing-module is reported only when the run added no other error, so a source broken
    // elsewhere does not also get this message.
    if (out->moduleName.empty() && errors_->size() == errorsAtStart_) {
      errors_->push_back(file_ + ":1: the source names no module");
    }
    return errors_->size() == errorsAtStart_;
  }

  void SetStart() { errorsAtStart_ = errors_->size(); }

 private:
  // Menu scopes accept only menu, item and separator statements. Every other scope accepts
  // controls, and a Structure scope also accepts window properties.
  enum class Scope { Structure, MenuBar, Menu, ToolBar, Control };
  struct Frame {
    Scope scope;
    std::string what;
    int line;
    // These point into vectors inside the module being built. They stay valid because the vector
    // holding a container only grows after that container's frame has been popped.
    std::vector<ControlDesc>* controls = nullptr;   // where nested controls go
    std::vector<MenuItemDesc>* items = nullptr;      // where menu entries go
    ControlKind kind = ControlKind::String;          // of a control frame
  };

  void ErrorAt(int line, const std::string& message) {
    errors_->push_back(file_ + ":" + std::to_string(line) + ": " + message);
  }
  void Error(const std::string& message) { ErrorAt(line_->number, message); }

  // pos_ is the index of the next unread token of the current statement.
  bool More() const { return pos_ < line_->tokens.size(); }
  const Token& Peek() const { return line_->tokens[pos_]; }

  // Consumes a token only when it is a bare word; quoted text and labels are left in place.
  bool NextWord(std::string* word) {
    if (!More() || Peek().kind != TokenKind::Word) return false;
    *word = line_->tokens[pos_++].text;
    return true;
  }

  // Base 0 accepts decimal, "0x" hex and leading-zero octal ("010" is 8). Values from INT32_MIN up
  // to UINT32_MAX are taken, and those above INT32_MAX wrap, so "0xFFFFFFFF" is stored as -1.
  bool ParseNumber(const std::string& text, int32_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX) return false;
    *value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }

  // Looks ahead without consuming anything, so optional numeric arguments can be detected. It
  // accepts "*", a leading digit, or "-" followed by a digit; "-" alone or "+5" do not count as
  // numbers here.
  bool PeekNumber() const {
    if (!More() || Peek().kind != TokenKind::Word) return false;
    const std::string& t = Peek().text;
    if (t == "*") return true;
    char c = t[0] == '-' && t.size() > 1 ? t[1] : t[0];
    return c >= '0' && c <= '9';
  }

  // Raw attribute bits ("bits N", "bits2 N"), added to those already set.
  bool Bits(const char* what, uint32_t* attributes) {
    // A failed read leaves v at 0, so the OR changes nothing; the caller only has to look at the
    // result.
    int32_t v = 0;
    const bool ok = Number(what, &v);
    *attributes |= static_cast<uint32_t>(v);
    return ok;
  }

  // With allowDefault, "*" stores desc::kDescNotGiven, letting one position be skipped, as in "at
  // 10 20 * 40".
  bool Number(const char* what, int32_t* value, bool allowDefault = false) {
    std::string word;
    if (!NextWord(&word)) {
      Error(std::string(what) + " needs a number");
      return false;
    }
    if (allowDefault && word == "*") {
      *value = desc::kDescNotGiven;
      return true;
    }
    if (!ParseNumber(word, value)) {
      Error(std::string(what) + ": \"" + word + "\" is not a number");
      return false;
    }
    return true;
  }

  bool Text(const char* what, std::string* value) {
    if (!More() || Peek().kind != TokenKind::String) {
      Error(std::string(what) + " needs a text in double quotes");
      return false;
    }
    *value = line_->tokens[pos_++].text;
    return true;
  }

  // A bare word or a quoted text.
  bool Name(const char* what, std::string* value) {
    if (!More() || Peek().kind == TokenKind::Label) {
      Error(std::string(what) + " needs a name");
      return false;
    }
    *value = line_->tokens[pos_++].text;
    return true;
  }

  // x and y are required. The size is read only when a number follows, and then both width and
  // height are needed. "at 10 20 text ..." leaves the width and height as they were.
  bool Rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    if (!Number("at", x, true) || !Number("at", y, true)) return false;
    if (!PeekNumber()) return true;
    return Number("at", w, true) && Number("at", h, true);
  }

  // Order: quoted typeface, size, optional weight ("bold" is 700, "normal" is 400, or a number),
  // optional colour. A colour is only read when a number follows the weight position.
  bool Font(std::optional<desc::FontDesc>* font) {
    desc::FontDesc f;
    if (!Text("font", &f.typeface) || !Number("font size", &f.size)) return false;
    if (More() && Peek().kind == TokenKind::Word && (Lower(Peek().text) == "bold" || Lower(Peek().text) == "normal")) {
      f.weight = Lower(Peek().text) == "bold" ? 700 : 400;
      ++pos_;
    } else if (PeekNumber() && !Number("font weight", &f.weight)) {
      return false;
    }
    if (PeekNumber() && !Number("font colour", &f.colour)) return false;
    *font = f;
    return true;
  }

  // Accepts a bare word or quoted text, but it must start with "@" and have at least one character
  // after it.
  bool Picture(std::string* picture) {
    std::string value;
    if (!Name("picture", &value)) return false;
    if (value.size() < 2 || value[0] != '@') {
      Error("a picture begins with \"@\": \"" + value + "\"");
      return false;
    }
    *picture = value;
    return true;
  }

  bool Action(desc::StandardAction* action) {
    std::string word;
    const NamedValue* named = nullptr;
    if (!NextWord(&word) || !(named = FindNamed(kActions, word))) {
      Error("std needs one of close, printsetup, cut, copy, paste, clear, undo, tile, cascade, arrange, help");
      return false;
    }
    *action = static_cast<desc::StandardAction>(named->value);
    return true;
  }

  // Sets the bit in the first or second attribute word depending on the entry. It returns false
  // when the word is not in the table, so the caller can report an unknown property.
  template <size_t N>
  bool ApplyFlag(const Flag (&table)[N], const std::string& word, uint32_t* a1, uint32_t* a2) {
    std::string lower = Lower(word);
    for (const Flag& flag : table) {
      if (lower == flag.name) {
        *(flag.second ? a2 : a1) |= flag.bit;
        return true;
      }
    }
    return false;
  }

  // Optional "?label" and "text" after the keyword.
  void LabelAndText(std::string* label, std::string* text) {
    if (More() && Peek().kind == TokenKind::Label) {
      *label = line_->tokens[pos_++].text;
      if (label->size() < 2) Error("a label needs a name after \"?\"");
    }
    if (More() && Peek().kind == TokenKind::String) *text = line_->tokens[pos_++].text;
  }

  // Reads property after property until the end of the statement. The first failing property ends
  // the statement, so later properties on that line are not applied. A property given twice keeps
  // its last value.
  void ControlProperties(ControlDesc* c) {
    while (More()) {
      if (Peek().kind != TokenKind::Word) {
        Error("expected a property, found \"" + Peek().text + "\"");
        return;
      }
      std::string word = line_->tokens[pos_++].text;
      std::string key = Lower(word);
      bool ok = true;
      if (key == "at") ok = Rect(&c->x, &c->y, &c->width, &c->height);
      else if (key == "text") ok = Text("text", &c->text);
      else if (key == "tip") ok = Text("tip", &c->tip);
      else if (key == "msg") ok = Text("msg", &c->message);
      else if (key == "use") ok = Name("use", &c->use);
      else if (key == "from") ok = Name("from", &c->from);
      else if (key == "value") ok = Text("value", &c->value);
      else if (key == "icon") ok = Name("icon", &c->icon);
      else if (key == "image") ok = Name("image", &c->image);
      else if (key == "picture") ok = Picture(&c->picture);
      else if (key == "format") {
        ok = Text("format", &c->format);
        if (ok) {
          // A bad format is reported, but ok stays true and the remaining properties are still
          // parsed.
          if (int at = CheckFormat(c->format)) {
            Error("format string is invalid at position " + std::to_string(at) + ": \"" + c->format + "\"");
          }
        }
      } else if (key == "type") {
        std::string type;
        int32_t code = 0;
        int32_t size = 0;
        if (!NextWord(&type)) {
          Error("type needs a type name and a size");
          return;
        }
        // The named type is looked up first, so "long" means code 6 and "6" is parsed as a number.
        if (const NamedValue* named = FindNamed(kTypes, type)) {
          code = named->value;
        } else if (!ParseNumber(type, &code) || code < 0 || code > 255) {
          Error("unknown value type \"" + type + "\"");
          return;
        }
        if (!Number("type size", &size)) return;
        if (size < 0 || size > 65535) {
          Error("type size must lie in 0..65535");
          return;
        }
        // The kind is checked only after the type and size have been read, so a well-formed "type"
        // on the wrong control gets this specific error.
        if (!HasValueTypeSlot(c->kind)) {
          Error("this kind of control shows no typed value");
          return;
        }
        c->valueType = desc::ValueTypeDesc{static_cast<uint8_t>(code), static_cast<uint16_t>(size)};
      } else if (key == "font") ok = Font(&c->font);
      else if (key == "colour" || key == "color") ok = Number("colour", &c->textColour);
      else if (key == "background") ok = Number("background", &c->backgroundColour);
      else if (key == "range") ok = Number("range", &c->rangeLow) && Number("range", &c->rangeHigh);
      else if (key == "step") ok = Number("step", &c->step);
      else if (key == "key") ok = Number("key", &c->key);
      else if (key == "std") ok = Action(&c->standardAction);
      else if (key == "bits") ok = Bits("bits", &c->attributes);
      else if (key == "bits2") ok = Bits("bits2", &c->attributes2);
      else if (key == "default") {
        if (c->kind != ControlKind::Button) {
          Error("only a button can be the default");
          return;
        }
        c->isDefault = true;
      } else if (!ApplyFlag(kControlFlags, word, &c->attributes, &c->attributes2)) {
        Error("unknown control property \"" + word + "\"");
        return;
      }
      if (!ok) return;
    }
  }

  // Used both for the remainder of a structure's opening line and for bare property lines inside
  // its block (see Statement), so properties build up over several lines.
  void StructureProperties(StructureDesc* s) {
    while (More()) {
      if (Peek().kind != TokenKind::Word) {
        Error("expected a property, found \"" + Peek().text + "\"");
        return;
      }
      std::string word = line_->tokens[pos_++].text;
      std::string key = Lower(word);
      bool ok = true;
      if (key == "title") ok = Text("title", &s->title);
      else if (key == "at") ok = Rect(&s->x, &s->y, &s->width, &s->height);
      else if (key == "font") ok = Font(&s->font);
      else if (key == "icon") ok = Name("icon", &s->icon);
      else if (key == "timer") ok = Number("timer", &s->timer);
      else if (key == "colour" || key == "color") ok = Number("colour", &s->textColour);
      else if (key == "background") ok = Number("background", &s->backgroundColour);
      else if (key == "status") {
        // Each "status" replaces the earlier zones with one or more widths. Past 32 zones an error
        // is reported, but the widths are kept.
        s->statusZones.clear();
        do {
          int32_t width = 0;
          if (!Number("status", &width)) return;
          s->statusZones.push_back(width);
        } while (PeekNumber());
        if (s->statusZones.size() > 32) Error("a status bar has at most 32 zones");
      } else if (key == "paper" || key == "unit" || key == "landscape") {
        if (!s->IsReport()) {
          Error("\"" + word + "\" belongs to reports");
          return;
        }
        // The first paper, unit or landscape word creates the paper settings; later ones change
        // fields of the same PaperDesc.
        if (!s->paper) s->paper = desc::PaperDesc{};
        if (key == "landscape") {
          s->paper->landscape = true;
        } else if (key == "unit") {
          std::string unit;
          const NamedValue* named = nullptr;
          if (!NextWord(&unit) || !(named = FindNamed(kUnits, unit))) {
            Error("unit needs one of thousandths, tenthmm, points");
            return;
          }
          s->paper->unit = static_cast<desc::ReportUnit>(named->value);
        } else if (PeekNumber()) {
          s->paper->paperCode = 0;
          ok = Number("paper width", &s->paper->width) && Number("paper height", &s->paper->height);
        } else {
          std::string paper;
          const NamedValue* named = nullptr;
          if (!NextWord(&paper) || !(named = FindNamed(kPapers, paper))) {
            Error("paper needs letter, legal, a4 or a width and a height");
            return;
          }
          s->paper->paperCode = named->value;
        }
      } else if (key == "bits") ok = Bits("bits", &s->attributes);
      else if (key == "bits2") ok = Bits("bits2", &s->attributes2);
      else if (!ApplyFlag(kWindowFlags, word, &s->attributes, &s->attributes2)) {
        Error("unknown window property \"" + word + "\"");
        return;
      }
      if (!ok) return;
    }
  }

  // Menu entries accept only these words; flag words from kControlFlags do not apply here.
  void MenuProperties(MenuItemDesc* item) {
    while (More()) {
      std::string word;
      if (!NextWord(&word)) {
        Error("expected a menu property, found \"" + Peek().text + "\"");
        return;
      }
      std::string key = Lower(word);
      bool ok = true;
      if (key == "msg") ok = Text("msg", &item->message);
      else if (key == "text") ok = Text("text", &item->text);
      else if (key == "key") ok = Number("key", &item->key);
      else if (key == "std") ok = Action(&item->standardAction);
      else if (key == "disabled") item->attributes |= ca::kDisabled;
      else if (key == "hidden") item->attributes |= ca::kHidden;
      else if (key == "checked") item->attributes |= ca::kChecked;
      else {
        Error("unknown menu property \"" + word + "\"");
        return;
      }
      if (!ok) return;
    }
  }

  // Labels must be unique without regard to case across the controls and menu entries of one
  // structure; TopLevel clears the set for each new structure.
  void CheckLabel(const std::string& label) {
    if (label.empty()) return;
    if (!labels_.insert(Lower(label)).second) Error("the label " + label + " is used twice in this structure");
  }

  void Statement(DescriptionModule* out) {
    std::string keyword;
    // Safe to Peek here: Lex never emits a statement without tokens.
    if (!NextWord(&keyword)) {
      Error("a statement begins with a keyword, found \"" + Peek().text + "\"");
      return;
    }
    std::string key = Lower(keyword);

    // "end" closes the innermost block of any kind; the frame's controls and items simply stop
    // being targets.
    if (key == "end") {
      if (stack_.empty()) {
        Error("\"end\" without an open block");
      } else {
        stack_.pop_back();
      }
      if (More()) Error("nothing may follow \"end\"");
      return;
    }

    if (stack_.empty()) {
      TopLevel(key, keyword, out);
      return;
    }

    // A non-empty stack always has a structure at its bottom, pushed right after its StructureDesc
    // was appended, so back() is the structure being built.
    Frame& frame = stack_.back();
    StructureDesc& s = out->structures.back();
    if (frame.scope == Scope::MenuBar || frame.scope == Scope::Menu) {
      MenuStatement(key, keyword);
      return;
    }
    if (key == "menubar") {
      if (frame.scope != Scope::Structure || s.IsReport()) {
        Error("a menu bar belongs directly to a window");
        return;
      }
      if (More()) Error("nothing may follow \"menubar\"");
      // A second "menubar" in the same window appends to the same menu bar list.
      stack_.push_back({Scope::MenuBar, "menubar", line_->number, nullptr, &s.menuBar});
      return;
    }
    if (key == "toolbar") {
      if (frame.scope != Scope::Structure || s.IsReport() || s.toolBar) {
        Error("one tool bar belongs directly to a window");
        return;
      }
      s.toolBar = desc::ToolBarDesc{};
      // Each "at" reads a rectangle; a repeated "at" overwrites the earlier one.
      while (More()) {
        std::string word;
        if (!NextWord(&word) || Lower(word) != "at") {
          Error("a tool bar takes only \"at\"");
          return;
        }
        if (!Rect(&s.toolBar->x, &s.toolBar->y, &s.toolBar->width, &s.toolBar->height)) return;
      }
      stack_.push_back({Scope::ToolBar, "toolbar", line_->number, &s.toolBar->controls, nullptr});
      return;
    }
    // Keywords are lowercased, so they are matched against kKinds without regard to case.
    for (const KindWord& kind : kKinds) {
      if (key == kind.word) {
        ControlStatement(kind, s);
        return;
      }
    }
    if (frame.scope != Scope::Structure) {
      Error("unknown control kind \"" + keyword + "\"");
      return;
    }
    // The keyword is put back so StructureProperties reads it as a property name. A line like
    // `title "Main"` inside a window block therefore adds to the window, while inside a control or
    // tool bar the same line is an error.
    --pos_;
    StructureProperties(&s);
  }

  // Handles statements outside any block: naming the module, or opening a window, application or
  // report block.
  void TopLevel(const std::string& key, const std::string& keyword, DescriptionModule* out) {
    if (key == "module") {
      if (!out->moduleName.empty()) {
        Error("the module is named twice");
        return;
      }
      if (!Text("module", &out->moduleName)) return;
      if (out->moduleName.empty()) Error("the module name is empty");
      if (More()) Error("nothing may follow the module name");
      return;
    }
    if (key != "window" && key != "application" && key != "report") {
      Error("expected module, window, application or report, found \"" + keyword + "\"");
      return;
    }
    // Reported, but the structure is still added, so its contents are checked too.
    if (out->moduleName.empty()) Error("the module must be named before its structures");
    StructureDesc s;
    s.kind = key == "report" ? desc::StructureKind::Report : desc::StructureKind::Window;
    if (key == "application") s.attributes |= wa::kApplication;
    if (!Name("a structure", &s.name)) return;
    if (s.name.find('$') == std::string::npos) {
      Error("a structure name has a prefix that ends in \"$\" (\"P1$WINDOW\", \"$MULTIWINDOW\")");
    }
    // A duplicate name is reported and the structure is still appended, so parsing goes on.
    for (const StructureDesc& other : out->structures) {
      if (Lower(other.name) == Lower(s.name)) Error("the structure " + s.name + " is declared twice");
    }
    if (More() && Peek().kind == TokenKind::String) s.title = line_->tokens[pos_++].text;
    out->structures.push_back(std::move(s));
    // Control numbers count 1, 2, 3 and menu numbers -1, -2, -3 in source order, restarting with
    // each structure.
    nextControl_ = 1;
    nextMenu_ = -1;
    labels_.clear();
    StructureProperties(&out->structures.back());
    stack_.push_back({Scope::Structure, keyword, line_->number, &out->structures.back().controls, nullptr});
  }

  void MenuStatement(const std::string& key, const std::string& keyword) {
    MenuItemDesc item;
    if (key == "menu") {
      item.kind = desc::MenuItemKind::Menu;
    } else if (key == "item") {
      item.kind = desc::MenuItemKind::Item;
    } else if (key == "separator") {
      item.kind = desc::MenuItemKind::Separator;
      if (More()) Error("nothing may follow \"separator\"");
      stack_.back().items->push_back(item);
      return;
    } else {
      Error("a menu holds menu, item and separator, found \"" + keyword + "\"");
      return;
    }
    item.number = nextMenu_--;
    LabelAndText(&item.label, &item.text);
    CheckLabel(item.label);
    MenuProperties(&item);
    std::vector<MenuItemDesc>* items = stack_.back().items;
    items->push_back(std::move(item));
    // Only "menu" opens a block; its entries go into the children of the entry just appended.
    if (key == "menu") stack_.push_back({Scope::Menu, "menu", line_->number, nullptr, &items->back().children});
  }

  // Checks where the control may stand, builds it from the rest of the statement, and appends it
  // to the current block.
  void ControlStatement(const KindWord& kind, StructureDesc& s) {
    Frame& frame = stack_.back();
    bool band = desc::IsReportBand(kind.kind);
    bool inSheet = frame.scope == Scope::Control && frame.kind == ControlKind::Sheet;
    if (kind.kind == ControlKind::Tab && !inSheet) {
      Error("a tab belongs directly to a sheet");
      return;
    }
    // Inside a sheet only tab is allowed, and a tab is allowed only directly inside a sheet.
    if (inSheet && kind.kind != ControlKind::Tab) {
      Error("a sheet holds only tabs");
      return;
    }
    // Bands may stand only at report level, and a report's direct children may only be bands, so
    // every other report control must sit inside a band.
    if (band && (!s.IsReport() || frame.scope != Scope::Structure)) {
      Error("a band belongs directly to a report");
      return;
    }
    if (s.IsReport() && !band && frame.scope == Scope::Structure) {
      Error("the controls of a report belong in its bands");
      return;
    }
    ControlDesc c;
    c.kind = kind.kind;
    c.attributes = kind.extraBits;
    // Numbering runs across the whole structure, including nested controls and tool bar controls.
    c.number = nextControl_++;
    LabelAndText(&c.label, &c.text);
    CheckLabel(c.label);
    ControlProperties(&c);
    std::vector<ControlDesc>* controls = frame.controls;
    controls->push_back(std::move(c));
    // Container frames also record the kind, which is what lets the sheet-and-tab check above
    // recognise a sheet.
    if (IsContainer(kind.kind)) {
      ControlDesc& added = controls->back();
      stack_.push_back({Scope::Control, kind.word, line_->number, &added.children, nullptr, kind.kind});
    }
  }

  std::string file_;
  std::vector<std::string>* errors_;
  // Size of the error list at SetStart; Run measures success against it.
  size_t errorsAtStart_ = 0;
  const Line* line_ = nullptr;
  size_t pos_ = 0;
  std::vector<Frame> stack_;
  // Next number for a control in the current structure; reset to 1 by TopLevel.
  int32_t nextControl_ = 1;
  // Next number for a menu entry; it counts down from -1 and is reset by TopLevel.
  int32_t nextMenu_ = -1;
  std::set<std::string> labels_;
};

}  // namespace

// Returns true only when neither the lexer nor the parser added an error. On false, out may be
// partly filled.
bool ParseDescriptionSource(std::string_view text, const std::string& fileName,
                            DescriptionModule* out, std::vector<std::string>* errors) {
  size_t before = errors->size();
  std::vector<Line> lines;
  // Lexing errors do not stop parsing: every statement is still parsed, so one call reports both
  // kinds of problem.
  Lex(text, fileName, &lines, errors);
  Parser parser(fileName, errors);
  // Set after lexing, so the "no module" check in Run ignores lexer errors and looks only at
  // parser errors.
  parser.SetStart();
  parser.Run(lines, out);
  return errors->size() == before;
}

}  // namespace mivo::descbuild
