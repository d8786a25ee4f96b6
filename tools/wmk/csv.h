// CSV as RFC 4180 has it: fields separated by commas, rows ended by CR LF, a field quoted
// when it holds a comma, a quote, CR or LF (quotes doubled inside). The reader also takes
// rows ended by a bare LF and reports where a malformed row starts.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace wmk {

// Appends one field, quoted when needed.
void AppendCsvField(std::string* out, std::string_view value);
// Writes one row (CR LF at the end).
void WriteCsvRow(std::ostream& out, const std::vector<std::string>& fields);

class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}

  // Reads the next row. Returns false at the end of the input, or on a malformed row (then
  // Error() is set). Line() is the line on which the row started (from 1).
  bool ReadRow(std::vector<std::string>* fields);
  const std::string& Error() const { return error_; }
  size_t Line() const { return rowLine_; }
  // The column (from 1) of each field of the last row within its line, for messages.
  size_t LineOf(size_t field) const { return field < fieldLines_.size() ? fieldLines_[field] : rowLine_; }

 private:
  std::istream& in_;
  size_t line_ = 1;      // the line the reader stands on
  size_t rowLine_ = 0;
  std::vector<size_t> fieldLines_;
  std::string error_;
};

}  // namespace wmk
