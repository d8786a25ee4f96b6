// A small streaming JSON writer: objects, arrays, strings (escaped, bytes that are not valid
// UTF-8 taken as Windows-1252 characters, as record texts are), numbers written as given,
// booleans and null. Indents with two blanks when asked to.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace wmk {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out, bool pretty = true) : out_(out), pretty_(pretty) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the open object.
  void Key(std::string_view name);
  void String(std::string_view value);
  // A number already in JSON form ("12", "-3.5").
  void Number(std::string_view text);
  void Integer(int64_t value) { Number(std::to_string(value)); }
  void Bool(bool value) { Raw(value ? "true" : "false"); }
  void Null() { Raw("null"); }
  // Ends the document with a line feed.
  void Finish();

 private:
  void BeforeValue();
  void Raw(std::string_view text);
  void NewLine();

  std::ostream& out_;
  bool pretty_;
  struct Level {
    bool array;
    bool empty;
  };
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

// A text as a JSON string literal (with its quotes).
std::string JsonQuote(std::string_view text);

// Base64 (RFC 4648, with padding) of bytes, and back; Decode returns false on bad input.
std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string* bytes);

}  // namespace wmk
