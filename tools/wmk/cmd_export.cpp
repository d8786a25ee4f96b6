// wmk export: the records of a table as CSV or JSON, in record order, key order or the order
// of expressions, optionally filtered by an expression.
//
// Without --filter and --order the records are read through the driver (SET/NEXT). With
// either, they are read through a view over the table: the view walks a key when the order
// (or, with --key, the key's own order) matches one and narrows it by the filter's ranges,
// else sorts through its ordered buffer in bounded memory. Field names may be given with or
// without the table's prefix. With --filter alone the records come in record order, or in
// the order of a key the filter narrows.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/views/view.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/csv.h"
#include "tools/wmk/field_text.h"
#include "tools/wmk/json_writer.h"
#include "tools/wmk/open_table.h"
#include "tools/wmk/progress_bar.h"

namespace wmk {

namespace {

using mivo::files::FileDescriptor;

// The order text that walks `key`: its components, NOCASE texts in UPPER(...).
std::string KeyOrderText(FileDescriptor& file, const mivo::files::KeyDescriptor& key) {
  // Each key component is a field number whose sign gives the direction, so the field is looked up
  // by its absolute value and a negative component gets a leading "-". For example, with
  // components {2, -3} on a NOCASE key, where field 2 is a String labelled X:NAME and field 3 a
  // Long labelled X:ID, the text is "UPPER(X:NAME),-X:ID".
  std::string text;
  for (const int32_t component : key.components) {
    const mivo::files::FieldDescriptor& field = file.FieldAt(component < 0 ? -component : component);
    const bool isText = field.type == mivo::FieldType::String ||
                        field.type == mivo::FieldType::CString ||
                        field.type == mivo::FieldType::PString;
    if (!text.empty()) text += ",";
    if (component < 0) text += "-";
    // The && binds before ?:, so only text fields of a NOCASE key are wrapped in UPPER(...). Other
    // field types keep their bare label, even in a NOCASE key.
    text += key.Has(mivo::files::KeyAttr::NoCase) && isText ? "UPPER(" + field.label + ")"
                                                               : field.label;
  }
  return text;
}

// True for an empty string and for one made only of spaces and tabs. Line feeds and other white
// space count as content.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

// Writes either CSV, with one header row of column names, or a JSON array of objects keyed by
// column name. Begin must come before any Write and End after the last one. The column list is
// held by value, and every cell list given to Write is read by the same index.
class Output {
 public:
  Output(bool json, std::ostream& out, std::vector<Column> columns)
      : json_(json), out_(out), writer_(out), columns_(std::move(columns)) {}

  void Begin() {
    if (json_) {
      writer_.BeginArray();
    } else {
      std::vector<std::string> header;
      for (const Column& c : columns_) header.push_back(c.name);
      WriteCsvRow(out_, header);
    }
  }
  // In JSON mode `cells` needs at least as many entries as there are columns. A numeric column
  // with empty text is written as an empty JSON string, not a number. Every other cell is written
  // as a string.
  void Write(const std::vector<std::string>& cells) {
    if (!json_) {
      WriteCsvRow(out_, cells);
      return;
    }
    writer_.BeginObject();
    for (size_t i = 0; i < columns_.size(); ++i) {
      writer_.Key(columns_[i].name);
      if (columns_[i].numeric && !cells[i].empty()) {
        writer_.Number(cells[i]);
      } else {
        writer_.String(cells[i]);
      }
    }
    writer_.EndObject();
  }
  // The flush makes a failed write show in the stream's state, which RunExport checks after End.
  void End() {
    if (json_) {
      writer_.EndArray();
      writer_.Finish();
    }
    out_.flush();
  }

 private:
  bool json_;
  std::ostream& out_;
  JsonWriter writer_;
  std::vector<Column> columns_;
};

}  // namespace

// With --filter or --order the records are read through a view, otherwise straight from the
// driver. Both paths fill the cells with ColumnText from the table's record buffer and write them
// through the same Output.
int RunExport(const CommandLine& line) {
  const std::string* formatOption = line.Value("format");
  const std::string format = formatOption ? *formatOption : "csv";
  if (format != "csv" && format != "json") return UsageError(line, "--format is csv or json");
  const bool json = format == "json";
  // --key already picks the order, so a second order from --order is refused before the table is
  // opened.
  if (line.Value("key") && line.Value("order")) return UsageError(line, "give --key or --order, not both");
  PictureOverrides pictures;
  std::string error;
  if (!ParsePictureOverrides(line.pictures, &pictures, &error)) return UsageError(line, error);

  OpenedTable table;
  if (int status = OpenTable(line, mivo::files::AccessMode::ReadOnly | mivo::files::AccessMode::DenyNone, &table)) {
    return status;
  }
  FileDescriptor& file = table.File();
  std::vector<Column> columns;
  if (!TableColumns(file, line.Flag("raw"), pictures, &columns, &error)) return UsageError(line, error);
  // In CSV, binary columns are dropped unless --blobs is given. JSON keeps them.
  if (!json && !line.Flag("blobs")) {
    columns.erase(std::remove_if(columns.begin(), columns.end(), [](const Column& c) { return c.binary; }),
                  columns.end());
  }

  const std::string* filterText = line.Value("filter");
  const std::string* orderText = line.Value("order");
  // A blank --order is refused here because an empty order text below means record order.
  if (orderText != nullptr && IsBlank(*orderText)) return UsageError(line, "--order is empty");
  mivo::files::KeyDescriptor* key = nullptr;
  if (const std::string* label = line.Value("key")) {
    // Keys are numbered from 1, and the first key whose label matches is used.
    for (int k = 1; k <= file.keyCount && key == nullptr; ++k) {
      if (NamesLabel(*label, file.Key(k).label)) key = &file.Key(k);
    }
    if (key == nullptr) {
      ReportError(table.target, "no key " + *label + " in table " + table.tableName);
      return kExitFailure;
    }
  }

  std::ofstream outFile;
  if (const std::string* path = line.Value("out")) {
    // An existing file is truncated. Binary mode stops the stream from translating the CSV line
    // ends.
    outFile.open(*path, std::ios::binary | std::ios::trunc);
    if (!outFile) {
      ReportError(table.target, "cannot write " + *path);
      return kExitFailure;
    }
  }
  std::ostream& out = outFile.is_open() ? static_cast<std::ostream&>(outFile) : std::cout;
  Output output(json, out, columns);

  const int32_t total = mivo::files::Records(file);
  // A zero or negative count from Records gives the bar a total of 0.
  ProgressBar bar("Exporting", total > 0 ? static_cast<uint64_t>(total) : 0);
  if (key != nullptr) {
    mivo::files::Set(*key);
  } else {
    mivo::files::Set(file);
  }
  if (filterText != nullptr || orderText != nullptr) {
    mivo::views::ViewDeclaration declaration(file);
    // Field numbers are 1-based, and every field is projected, so the view's records carry all the
    // columns.
    for (size_t f = 1; f <= file.recordType->fields.size(); ++f) declaration.Project(static_cast<int>(f));
    mivo::views::View view(std::move(declaration));
    mivo::files::Open(view);
    if (ReportPostedError(table.target, "opening the view")) return kExitFailure;
    // The order is --order if given, else the text that walks --key, else empty. An empty order
    // leaves the view in record order, or in the order of a key the filter narrows.
    const std::string order = orderText != nullptr ? *orderText
                              : key != nullptr     ? KeyOrderText(file, *key)
                                                   : std::string();
    if (!order.empty()) {
      mivo::files::SetProperty(view, mivo::views::kViewOrderProperty, order);
      // ERRORCODE is read right after each SetProperty, so a bad expression becomes a usage error
      // carrying the driver's message.
      if (mivo::ERRORCODE() != 0) return UsageError(line, "--order: " + mivo::FILEERROR());
    }
    if (filterText != nullptr) {
      mivo::files::SetProperty(view, mivo::views::kViewFilterProperty, *filterText);
      if (mivo::ERRORCODE() != 0) return UsageError(line, "--filter: " + mivo::FILEERROR());
    }
    // Both properties are set before SetView, so the first Next already sees the order and the
    // filter.
    mivo::views::SetView(view);
    output.Begin();
    uint64_t delivered = 0;
    std::vector<std::string> cells;
    for (;;) {
      mivo::files::Next(view);
      // RecordNotAvailable is the normal end of the records. Any other posted error stops the
      // export with a failure.
      if (mivo::ERRORCODE() == mivo::errors::RecordNotAvailable) break;
      if (ReportPostedError(table.target, "reading")) return kExitFailure;
      bar.Update(++delivered);
      cells.clear();
      for (const Column& c : columns) cells.push_back(ColumnText(file, c));
      output.Write(cells);
    }
    bar.Finish();
    mivo::files::Close(view);
  } else {
    output.Begin();
    uint64_t read = 0;
    std::vector<std::string> cells;
    for (;;) {
      mivo::files::Next(file);
      if (mivo::ERRORCODE() == mivo::errors::RecordNotAvailable) break;
      if (ReportPostedError(table.target, "reading")) return kExitFailure;
      bar.Update(++read);
      cells.clear();
      for (const Column& c : columns) cells.push_back(ColumnText(file, c));
      output.Write(cells);
    }
    bar.Finish();
  }
  output.End();
  // This catches write failures that showed up through End's flush, such as a full disk, whether
  // the output is a file or stdout.
  if (!out) {
    ReportError(table.target, "writing the output failed");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace wmk
