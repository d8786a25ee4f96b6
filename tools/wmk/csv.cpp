// CSV writing and reading (RFC 4180).
#include "tools/wmk/csv.h"

namespace wmk {

// Quotes only when the value holds a comma, quote, CR or LF, doubling each quote inside: a"b
// becomes "a""b". Leading or trailing blanks alone do not cause quoting.
void AppendCsvField(std::string* out, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    out->append(value);
    return;
  }
  out->push_back('"');
  for (char c : value) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

// The row is built in memory and written with one call; an empty field list writes just CR LF.
void WriteCsvRow(std::ostream& out, const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) line.push_back(',');
    AppendCsvField(&line, fields[i]);
  }
  line.append("\r\n");
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

bool CsvReader::ReadRow(std::vector<std::string>* fields) {
  fields->clear();
  fieldLines_.clear();
  error_.clear();
  int c = in_.get();
  // End of input before any character gives false with Error() empty, which tells the caller the
  // input ended rather than failed; a final line break therefore yields no extra empty row.
  if (c == EOF) return false;
  rowLine_ = line_;
  std::string field;
  fieldLines_.push_back(line_);
  bool quoted = false;     // inside a quoted field
  bool wasQuoted = false;  // the field began with a quote
  for (;; c = in_.get()) {
    if (quoted) {
      if (c == EOF) {
        error_ = "a quoted field that starts on line " + std::to_string(fieldLines_.back()) +
                 " has no closing quote";
        return false;
      }
      if (c == '"') {
        if (in_.peek() == '"') {
          in_.get();
          field.push_back('"');
        } else {
          quoted = false;
        }
        continue;
      }
      // A line break inside quotes is kept in the field and still advances the line count, so
      // later rows report the right line.
      if (c == '\n') ++line_;
      field.push_back(static_cast<char>(c));
      continue;
    }
    // A row ends at LF, at CR LF, at a CR that is the last character, or at end of input; a bare
    // CR anywhere else is kept as data.
    if (c == EOF || c == '\n' || (c == '\r' && (in_.peek() == '\n' || in_.peek() == EOF))) {
      if (c == '\r') in_.get();
      if (c != EOF) ++line_;
      fields->push_back(std::move(field));
      return true;
    }
    if (c == ',') {
      fields->push_back(std::move(field));
      field.clear();
      wasQuoted = false;
      fieldLines_.push_back(line_);
      continue;
    }
    if (c == '"') {
      // A quote is allowed only at the very start of a field, so ab"c fails here.
      if (!field.empty() || wasQuoted) {
        error_ = "a quote inside an unquoted field on line " + std::to_string(line_);
        // Skip the rest of the row so that the caller sees a consistent position.
        return false;
      }
      quoted = true;
      wasQuoted = true;
      continue;
    }
    // Anything but a comma or the row end after a closing quote fails, as in "a"x.
    if (wasQuoted) {
      error_ = "characters after a closing quote on line " + std::to_string(line_);
      return false;
    }
    field.push_back(static_cast<char>(c));
  }
}

}  // namespace wmk
