// wmk export: the records of a table as CSV or JSON, in record order, key order or the order
// of an expression, optionally filtered by an expression.
//
// Filters and orders are compiled with the runtime's expression language over the record's
// fields; the records are read through the driver (SET/NEXT) and, for --order, sorted in
// memory. (Once views are available the tool can hand filter and order to a view instead.)
#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/views/expression.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/csv.h"
#include "tools/wmk/field_text.h"
#include "tools/wmk/json_writer.h"
#include "tools/wmk/open_table.h"
#include "tools/wmk/progress_bar.h"

namespace wmk {

namespace {

using mivo::files::FileDescriptor;

// One sort value of a record, owning its text.
struct SortValue {
  mivo::ExprValue value;
  std::string text;
};

struct Row {
  std::vector<std::string> cells;
  std::vector<SortValue> order;
};

void BindFields(FileDescriptor& file, mivo::ExpressionBindings* bindings) {
  const auto& fields = file.recordType->fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type == mivo::FieldType::Group) continue;
    const mivo::FieldRef ref = file.Field(static_cast<int>(i + 1));
    const std::string& label = fields[i].label;
    bindings->Bind(label, ref);
    const size_t colon = label.find(':');
    if (colon != std::string::npos) bindings->Bind(label.substr(colon + 1), ref);
  }
}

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

int RunExport(const CommandLine& line) {
  const std::string* formatOption = line.Value("format");
  const std::string format = formatOption ? *formatOption : "csv";
  if (format != "csv" && format != "json") return UsageError(line, "--format is csv or json");
  const bool json = format == "json";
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
  if (!json && !line.Flag("blobs")) {
    columns.erase(std::remove_if(columns.begin(), columns.end(), [](const Column& c) { return c.binary; }),
                  columns.end());
  }

  mivo::ExpressionBindings bindings;
  BindFields(file, &bindings);
  mivo::Expression filter;
  if (const std::string* text = line.Value("filter")) {
    if (!filter.Compile(*text, bindings)) return UsageError(line, "--filter: " + filter.ErrorMessage());
  }
  std::vector<mivo::OrderItem> order;
  if (const std::string* text = line.Value("order")) {
    order = mivo::ParseOrderText(*text, bindings, &error);
    if (!error.empty()) return UsageError(line, "--order: " + error);
    if (order.empty()) return UsageError(line, "--order is empty");
  }
  mivo::files::KeyDescriptor* key = nullptr;
  if (const std::string* label = line.Value("key")) {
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
    outFile.open(*path, std::ios::binary | std::ios::trunc);
    if (!outFile) {
      ReportError(table.target, "cannot write " + *path);
      return kExitFailure;
    }
  }
  std::ostream& out = outFile.is_open() ? static_cast<std::ostream&>(outFile) : std::cout;
  Output output(json, out, columns);

  const int32_t total = mivo::files::Records(file);
  ProgressBar bar("Exporting", total > 0 ? static_cast<uint64_t>(total) : 0);
  if (key != nullptr) {
    mivo::files::Set(*key);
  } else {
    mivo::files::Set(file);
  }
  if (!order.empty()) {
    // Sorted output: every selected row is kept until the end.
    std::vector<Row> rows;
    uint64_t read = 0;
    for (;;) {
      mivo::files::Next(file);
      if (mivo::ERRORCODE() == mivo::errors::RecordNotAvailable) break;
      if (ReportPostedError(table.target, "reading")) return kExitFailure;
      bar.Update(++read);
      if (filter.IsCompiled() && !filter.IsTrue()) continue;
      Row row;
      for (const Column& c : columns) row.cells.push_back(ColumnText(file, c));
      for (mivo::OrderItem& item : order) {
        SortValue v;
        v.value = item.expression.Evaluate();
        if (v.value.IsText()) {
          v.text.assign(v.value.text());
          v.value.data = nullptr;
        }
        row.order.push_back(std::move(v));
      }
      rows.push_back(std::move(row));
    }
    auto valueOf = [](const SortValue& v) {
      mivo::ExprValue value = v.value;
      if (value.IsText()) {
        value.data = v.text.data();
        value.size = v.text.size();
      }
      return value;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      for (size_t i = 0; i < order.size(); ++i) {
        int c = mivo::CompareExprValues(valueOf(a.order[i]), valueOf(b.order[i]));
        if (order[i].descending) c = -c;
        if (c != 0) return c < 0;
      }
      return false;
    });
    bar.Finish();
    output.Begin();
    for (const Row& row : rows) output.Write(row.cells);
  } else {
    output.Begin();
    uint64_t read = 0;
    std::vector<std::string> cells;
    for (;;) {
      mivo::files::Next(file);
      if (mivo::ERRORCODE() == mivo::errors::RecordNotAvailable) break;
      if (ReportPostedError(table.target, "reading")) return kExitFailure;
      bar.Update(++read);
      if (filter.IsCompiled() && !filter.IsTrue()) continue;
      cells.clear();
      for (const Column& c : columns) cells.push_back(ColumnText(file, c));
      output.Write(cells);
    }
    bar.Finish();
  }
  output.End();
  if (!out) {
    ReportError(table.target, "writing the output failed");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace wmk
