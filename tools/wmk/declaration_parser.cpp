// The declaration reader: a small line parser over the dump's declaration form.
#include "tools/wmk/declaration_parser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "runtime/core/ascii_text.h"
#include "runtime/values/picture.h"

namespace wmk {

using mivo::FieldType;
using mivo::files::FileAttr;
using mivo::files::KeyAttr;

namespace {

using mivo::ascii::Upper;

// ':' counts as a label character, so a prefixed label such as X:Name reads as one word.
bool IsLabelChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}

// Maps a type word to its field type and its fixed byte size.
struct TypeInfo {
  const char* name;
  FieldType type;
  uint32_t size;  // 0: given in parentheses
};

// Searched by exact upper-case name in FieldLine; a type missing here cannot appear inside RECORD.
const TypeInfo kTypes[] = {
    {"BYTE", FieldType::Byte, 1},     {"SHORT", FieldType::Short, 2},
    {"USHORT", FieldType::UShort, 2}, {"DATE", FieldType::Date, 4},
    {"TIME", FieldType::Time, 4},     {"LONG", FieldType::Long, 4},
    {"ULONG", FieldType::ULong, 4},   {"SREAL", FieldType::SReal, 4},
    {"REAL", FieldType::Real, 8},     {"DECIMAL", FieldType::Decimal, 0},
    {"PDECIMAL", FieldType::PDecimal, 0}, {"STRING", FieldType::String, 0},
    {"CSTRING", FieldType::CString, 0},   {"PSTRING", FieldType::PString, 0},
    {"GROUP", FieldType::Group, 0},
};

// The words a line's label is followed by.
const char* const kWords[] = {"FILE", "KEY", "INDEX", "MEMO", "BLOB", "BYTE", "SHORT",
                              "USHORT", "DATE", "TIME", "LONG", "ULONG", "SREAL", "REAL",
                              "DECIMAL", "PDECIMAL", "STRING", "CSTRING", "PSTRING", "GROUP"};

// A cursor over one line.
class LineReader {
 public:
  // Holds only a view, so the line's text must outlive the reader; pos_ only ever moves forward.
  explicit LineReader(std::string_view line) : line_(line) {}

  void SkipBlanks() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  }
  // Blanks are skipped first, so a line of only blanks or tabs counts as at its end.
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= line_.size();
  }
  // Consumes c only on a match, but the blanks before it are consumed either way.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < line_.size() && line_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // May return an empty string when the next character is not a label character; callers check for
  // that.
  std::string Word() {
    SkipBlanks();
    size_t start = pos_;
    while (pos_ < line_.size() && IsLabelChar(line_[pos_])) ++pos_;
    return std::string(line_.substr(start, pos_ - start));
  }
  // Text up to the next unnested ")" (pictures may hold parentheses).
  std::string UntilClose() {
    // No blanks are skipped and the closing ')' is left unread for the caller's Take; each '('
    // raises the depth and each ')' lowers it, so "@P(###)P)" returns "@P(###)P". Without any
    // closing ')' the rest of the line is returned.
    size_t start = pos_;
    int depth = 0;
    while (pos_ < line_.size()) {
      if (line_[pos_] == '(') ++depth;
      if (line_[pos_] == ')' && depth-- == 0) break;
      ++pos_;
    }
    return std::string(line_.substr(start, pos_ - start));
  }
  // A quoted text 'x' (a doubled quote stands for one).
  bool Quoted(std::string* out) {
    // False both when no opening quote follows and when the line ends before the closing one, in
    // which case out holds the partial text. Example: 'it''s' gives it's.
    if (!Take('\'')) return false;
    out->clear();
    while (pos_ < line_.size()) {
      if (line_[pos_] == '\'') {
        if (pos_ + 1 < line_.size() && line_[pos_ + 1] == '\'') {
          out->push_back('\'');
          pos_ += 2;
          continue;
        }
        ++pos_;
        return true;
      }
      out->push_back(line_[pos_++]);
    }
    return false;
  }
  // Fails when no digit follows or when the value passes UINT32_MAX, so 4294967296 is refused;
  // *out is 0 when there is no digit.
  bool Number(uint32_t* out) {
    SkipBlanks();
    size_t start = pos_;
    uint64_t n = 0;
    while (pos_ < line_.size() && std::isdigit(static_cast<unsigned char>(line_[pos_]))) {
      n = n * 10 + static_cast<uint64_t>(line_[pos_++] - '0');
      if (n > UINT32_MAX) return false;
    }
    *out = static_cast<uint32_t>(n);
    return pos_ > start;
  }
  // No blanks are skipped, so the view may begin with blanks or tabs.
  std::string_view Rest() const { return line_.substr(pos_); }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

// Splits a line's first token into the label and the word that follows it. The dump pads
// labels with blanks, but a label longer than its column runs straight into the word.
bool SplitLabel(LineReader& reader, std::string* label, std::string* word) {
  // The label keeps its case as written; only the word is upper-cased.
  std::string first = reader.Word();
  if (first.empty()) return false;
  reader.SkipBlanks();
  const std::string upper = Upper(first);
  // Separated by blanks: the next token is the word.
  if (!reader.Rest().empty() && IsLabelChar(reader.Rest().front())) {
    *label = first;
    *word = Upper(reader.Word());
    return true;
  }
  // Run together: the longest known word at the end of the token.
  size_t best = 0;
  // Only suffixes shorter than the token count, so at least one character is left for the label.
  // Example: ABCSTRING matches both STRING and CSTRING, the longer wins, giving label AB and word
  // CSTRING; NameSTRING(20) gives Name and STRING.
  for (const char* w : kWords) {
    const size_t n = std::char_traits<char>::length(w);
    if (n < upper.size() && n > best && upper.compare(upper.size() - n, n, w) == 0) best = n;
  }
  // A token that ends in no known word, or is only a word, is not a declaration line.
  if (best == 0) return false;
  *label = first.substr(0, first.size() - best);
  *word = upper.substr(upper.size() - best);
  return true;
}

// Consumes the declaration line by line, moving from Start to Header after FILE, to Record after
// RECORD, to AfterRecord after the END that closes the record, and to Done after the final END;
// each kind of line is accepted only in its state.
class Parser {
 public:
  explicit Parser(TableLayout* layout) : layout_(layout) {}

  // Blank lines and lines whose first non-blank character is '!' are skipped, and once Done every
  // later line is ignored.
  bool Line(std::string_view line, std::string* error) {
    LineReader reader(line);
    if (state_ == State::Done || reader.AtEnd()) return true;
    if (reader.Rest().front() == '!') return true;
    // What follows the declaration (the records of a dump) is not read.
    if (state_ == State::Done) return true;
    // END and RECORD stand alone.
    {
      // A separate reader looks at the first word, so reader stays at the line's start for
      // SplitLabel.
      LineReader probe(line);
      const std::string word = Upper(probe.Word());
      // END or RECORD must be the whole line; with a label before it the line is treated as an
      // ordinary declaration and fails there.
      if ((word == "END" || word == "RECORD") && probe.AtEnd()) return Keyword(word, error);
    }
    std::string label, word;
    if (!SplitLabel(reader, &label, &word)) return Fail("a label and a declaration expected", error);
    if (word == "FILE") return FileLine(label, reader, error);
    // Only a FILE line is accepted while in Start, so any other line before it fails here.
    if (state_ == State::Start) return Fail("the FILE line must come first", error);
    if (word == "KEY" || word == "INDEX") return KeyLine(label, word == "INDEX", reader, error);
    if (word == "MEMO" || word == "BLOB") return MemoLine(label, word == "BLOB", reader, error);
    // Keys and memos check for Header in their own handlers; every other word must be a field
    // inside RECORD.
    if (state_ != State::Record) return Fail("field " + label + " before RECORD", error);
    return FieldLine(label, word, reader, error);
  }

  // Called after the last line; any state other than Done means the text stopped early, and the
  // message tells whether FILE or the closing END was missing.
  bool Finish(std::string* error) {
    if (state_ != State::Done) {
      line_ = 0;
      *error = state_ == State::Start ? "no FILE line found" : "the declaration has no final END";
      return false;
    }
    return true;
  }

  // Set by ParseDeclaration before each line so that Fail prefixes its message with that line
  // number, counted from 1.
  void SetLine(size_t line) { line_ = line; }

 private:
  enum class State { Start, Header, Record, AfterRecord, Done };

  bool Fail(const std::string& message, std::string* error) {
    *error = "line " + std::to_string(line_) + ": " + message;
    return false;
  }

  // With GROUPs open, END closes the innermost one by adding a groupEnd entry with its label; only
  // when none is open does it close the record. Example: RECORD, GROUP G, a field, END, END, END
  // closes G, then the record, then the file.
  bool Keyword(const std::string& word, std::string* error) {
    if (word == "RECORD") {
      if (state_ != State::Header) return Fail("RECORD out of place", error);
      state_ = State::Record;
      return true;
    }
    switch (state_) {
      case State::Record:
        if (openGroups_.empty()) {
          state_ = State::AfterRecord;
          return true;
        }
        {
          LayoutField end;
          end.groupEnd = true;
          end.label = openGroups_.back();
          openGroups_.pop_back();
          layout_->fields.push_back(std::move(end));
        }
        return true;
      case State::AfterRecord: state_ = State::Done; return true;
      default: return Fail("END out of place", error);
    }
  }

  // Reads the comma-separated attributes after FILE, and the line's label becomes the layout's
  // label; OWNER and ENCRYPT both set Encrypt, and NAME is checked but dropped.
  bool FileLine(const std::string& label, LineReader& reader, std::string* error) {
    if (state_ != State::Start) return Fail("a second FILE line", error);
    layout_->label = label;
    state_ = State::Header;
    while (reader.Take(',')) {
      const std::string attribute = Upper(reader.Word());
      if (attribute == "DRIVER") {
        if (!reader.Take('(')) return Fail("DRIVER( expected", error);
        std::string driver;
        if (!reader.Quoted(&driver)) return Fail("DRIVER needs a quoted name", error);
        const std::string upper = Upper(driver);
        // The driver name is compared without regard to case; an optional quoted driver string
        // after it is read and dropped.
        if (upper != "WENDMARK" && upper != "WMK") return Fail("driver '" + driver + "' is not the WMK driver", error);
        std::string options;
        if (reader.Take(',') && !reader.Quoted(&options)) return Fail("a quoted driver string expected", error);
        if (!reader.Take(')')) return Fail("')' expected after DRIVER", error);
      } else if (attribute == "OWNER") {
        // The dump never shows the password; it is given with --password-file.
        if (!reader.Take('(')) return Fail("OWNER( expected", error);
        // The owner text is skipped unread up to its closing ')'.
        reader.UntilClose();
        if (!reader.Take(')')) return Fail("')' expected after OWNER", error);
        layout_->attributes |= FileAttr::Encrypt;
      } else if (attribute == "NAME") {
        std::string ignored;  // the file named on the command line is the one created
        if (!reader.Take('(') || !reader.Quoted(&ignored) || !reader.Take(')')) {
          return Fail("NAME('...') expected", error);
        }
      } else if (attribute == "CREATE") {
        layout_->attributes |= FileAttr::Create;
      } else if (attribute == "ENCRYPT") {
        layout_->attributes |= FileAttr::Encrypt;
      } else if (attribute == "RECLAIM") {
        layout_->attributes |= FileAttr::Reclaim;
      } else if (attribute == "THREAD") {
        layout_->attributes |= FileAttr::Thread;
      } else if (attribute == "OEM") {
        layout_->attributes |= FileAttr::Oem;
      } else {
        return Fail("unknown FILE attribute '" + attribute + "'", error);
      }
    }
    // Text left after the attributes, such as a word without its comma, is refused rather than
    // ignored.
    if (!reader.AtEnd()) return Fail("unexpected text '" + std::string(reader.Rest()) + "'", error);
    return true;
  }

  // Only Header accepts keys. Components are stored with their sign in front, '+' when none is
  // given: "(-Date,Name)" gives "-Date" and "+Name".
  bool KeyLine(const std::string& label, bool index, LineReader& reader, std::string* error) {
    if (state_ != State::Header) return Fail("keys belong before RECORD", error);
    LayoutKey key;
    key.label = label;
    if (index) key.attributes |= KeyAttr::Index;
    if (!reader.Take('(')) return Fail("'(' expected after KEY", error);
    do {
      char sign = '+';
      if (reader.Take('-')) {
        sign = '-';
      } else {
        reader.Take('+');
      }
      const std::string field = reader.Word();
      if (field.empty()) return Fail("a key component expected", error);
      key.components.push_back(sign + field);
    } while (reader.Take(','));
    if (!reader.Take(')')) return Fail("')' expected after the key components", error);
    while (reader.Take(',')) {
      const std::string attribute = Upper(reader.Word());
      if (attribute == "DUP") {
        key.attributes |= KeyAttr::Dup;
      } else if (attribute == "OPT") {
        key.attributes |= KeyAttr::Opt;
      } else if (attribute == "NOCASE") {
        key.attributes |= KeyAttr::NoCase;
      } else if (attribute == "PRIMARY") {
        key.attributes |= KeyAttr::Primary;
      } else if (attribute == "NAME") {
        if (!reader.Take('(') || !reader.Quoted(&key.externalName) || !reader.Take(')')) {
          return Fail("NAME('...') expected", error);
        }
      } else {
        return Fail("unknown key attribute '" + attribute + "'", error);
      }
    }
    if (!reader.AtEnd()) return Fail("unexpected text '" + std::string(reader.Rest()) + "'", error);
    layout_->keys.push_back(std::move(key));
    return true;
  }

  bool MemoLine(const std::string& label, bool blob, LineReader& reader, std::string* error) {
    if (state_ != State::Header) return Fail("memos belong before RECORD", error);
    LayoutMemo memo;
    memo.label = label;
    memo.blob = blob;
    // MEMO needs a positive size in parentheses; BLOB takes none and keeps LayoutMemo's default
    // size.
    if (!blob) {
      if (!reader.Take('(') || !reader.Number(&memo.size) || memo.size == 0 || !reader.Take(')')) {
        return Fail("MEMO(size) expected", error);
      }
    }
    while (reader.Take(',')) {
      const std::string attribute = Upper(reader.Word());
      if (attribute == "BINARY") {
        memo.binary = true;
      } else if (attribute == "NAME") {
        if (!reader.Take('(') || !reader.Quoted(&memo.externalName) || !reader.Take(')')) {
          return Fail("NAME('...') expected", error);
        }
      } else {
        return Fail("unknown memo attribute '" + attribute + "'", error);
      }
    }
    if (!reader.AtEnd()) return Fail("unexpected text '" + std::string(reader.Rest()) + "'", error);
    layout_->memos.push_back(std::move(memo));
    return true;
  }

  bool FieldLine(const std::string& label, const std::string& word, LineReader& reader,
                 std::string* error) {
    // The word was already upper-cased by SplitLabel, so the match against kTypes is exact.
    const TypeInfo* info = nullptr;
    for (const TypeInfo& t : kTypes) {
      if (word == t.name) info = &t;
    }
    if (info == nullptr) return Fail("type " + word + " cannot be stored in a WMK file", error);
    LayoutField field;
    field.type = info->type;
    field.label = label;
    // Fixed-size types keep their size from kTypes; DECIMAL, PDECIMAL and GROUP start from 0, and
    // only the string types replace it below.
    field.size = info->size;
    if (info->type == FieldType::Decimal || info->type == FieldType::PDecimal) {
      uint32_t digits = 0, places = 0;
      // Digits run from 1 to 31 and places may not exceed digits: DECIMAL(7,2) is accepted,
      // DECIMAL(2,3) and DECIMAL(0,0) are not.
      if (!reader.Take('(') || !reader.Number(&digits) || !reader.Take(',') ||
          !reader.Number(&places) || !reader.Take(')') || digits == 0 || digits > 31 ||
          places > digits) {
        return Fail(word + "(digits,places) expected", error);
      }
      field.digits = static_cast<uint8_t>(digits);
      field.places = static_cast<uint8_t>(places);
    } else if (info->type == FieldType::String || info->type == FieldType::CString ||
               info->type == FieldType::PString) {
      // (size), (@picture) or (size,@picture).
      if (!reader.Take('(')) return Fail(word + "(size) or " + word + "(@picture) expected", error);
      uint32_t size = 0;
      // A size alone skips the picture; after a size a comma must lead to a picture, and without a
      // size the picture comes first. Example: STRING(20,@s10) keeps size 20 and picture @s10,
      // while STRING(@s10) takes its size from the compiled picture's width.
      const bool sized = reader.Number(&size);
      if (!sized || reader.Take(',')) {
        reader.SkipBlanks();
        field.picture = reader.UntilClose();
        while (!field.picture.empty() && field.picture.back() == ' ') field.picture.pop_back();
        const mivo::Picture picture = mivo::CompilePicture(field.picture);
        // A picture must start with '@' and compile to a non-empty picture.
        if (field.picture.empty() || field.picture[0] != '@' || picture.IsEmpty()) {
          return Fail("invalid picture '" + field.picture + "'", error);
        }
        if (!sized) size = picture.width;
      }
      // Also refuses a size of 0, including one taken from a picture of width 0.
      if (!reader.Take(')') || size == 0) return Fail(word + "(size) expected", error);
      field.size = size;
    }
    while (reader.Take(',')) {
      const std::string attribute = Upper(reader.Word());
      // Each DIM dimension must be positive, and several are separated by commas, as in DIM(3,4).
      if (attribute == "DIM") {
        if (!reader.Take('(')) return Fail("DIM( expected", error);
        do {
          uint32_t d = 0;
          if (!reader.Number(&d) || d == 0) return Fail("DIM needs positive dimensions", error);
          field.dims.push_back(d);
        } while (reader.Take(','));
        if (!reader.Take(')')) return Fail("')' expected after DIM", error);
      } else if (attribute == "OVER") {
        if (!reader.Take('(')) return Fail("OVER( expected", error);
        field.over = reader.Word();
        if (field.over.empty() || !reader.Take(')')) return Fail("OVER(label) expected", error);
      } else if (attribute == "NAME") {
        if (!reader.Take('(') || !reader.Quoted(&field.externalName) || !reader.Take(')')) {
          return Fail("NAME('...') expected", error);
        }
      } else {
        return Fail("unknown field attribute '" + attribute + "'", error);
      }
    }
    if (!reader.AtEnd()) return Fail("unexpected text '" + std::string(reader.Rest()) + "'", error);
    // A GROUP is opened only once its whole line has been accepted, so a failed line leaves no
    // group for END to close.
    if (info->type == FieldType::Group) openGroups_.push_back(field.label);
    layout_->fields.push_back(std::move(field));
    return true;
  }

  TableLayout* layout_;
  State state_ = State::Start;
  std::vector<std::string> openGroups_;
  size_t line_ = 0;
};

}  // namespace

// Resets the layout, splits the text at LF, strips one trailing CR per line and numbers lines from
// 1; the first failing line stops parsing with its message in error.
bool ParseDeclaration(std::string_view text, TableLayout* layout, std::string* error) {
  *layout = TableLayout();
  Parser parser(layout);
  size_t lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final line without LF is still parsed, while a trailing LF leaves nothing behind and adds
    // no empty line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parser.SetLine(++lineNumber);
    if (!parser.Line(line, error)) return false;
  }
  if (!parser.Finish(error)) return false;
  // A declaration that is complete but whose RECORD holds no entries is still refused.
  if (layout->fields.empty()) {
    *error = "the record has no fields";
    return false;
  }
  return true;
}

// Reads the whole file in binary mode, so CR LF endings reach ParseDeclaration intact and are
// stripped there; any failure is printed on standard error with the path and gives false.
bool LoadDeclaration(const std::string& path, TableLayout* layout) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "wmk: " << path << ": cannot be read\n";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!ParseDeclaration(text.str(), layout, &error)) {
    std::cerr << "wmk: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace wmk
