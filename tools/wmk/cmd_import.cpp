// wmk import: adds the rows of a CSV file (first row: field labels) to a table, in
// transactions of N rows. The first bad row ends the import: its transaction is rolled back,
// earlier ones stay, and the error names the line and column. A progress log may follow the
// commits.
#include <fstream>
#include <iostream>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/transaction.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/csv.h"
#include "tools/wmk/field_text.h"
#include "tools/wmk/open_table.h"
#include "tools/wmk/progress_bar.h"

namespace wmk {

namespace {

using mivo::files::FileDescriptor;

// The number of rows in each transaction when --commit-every is not given.
constexpr long kDefaultCommitEvery = 1000;

// "wmk: data.csv: line 4, column 2 (DAT:AMOUNT): ..." and the outcome of the import.
void ReportRowError(const std::string& csvPath, size_t line, size_t column,
                    const std::string& columnName, const std::string& message,
                    uint64_t committed) {
  std::cerr << "wmk: " << csvPath << ": line " << line;
  // A column of 0 means the error belongs to the whole row, so no column is named.
  if (column != 0) std::cerr << ", column " << column << " (" << columnName << ")";
  std::cerr << ": " << message << "\n";
  std::cerr << "wmk: " << committed << " row(s) committed before it; the rows of the failed "
            << "transaction were rolled back\n";
}

// The column of the first component of the first unique key whose value the record
// duplicates, or -1.
int DuplicateColumn(FileDescriptor& file, const std::vector<int>& columnOfField,
                    std::string* keyLabel) {
  // Keys that allow duplicates are skipped. For each unique key, Duplicate is asked whether the
  // record now in the buffer clashes. The first one that does gives the label and the 0-based CSV
  // column of its first component's field. For example, components {-3, 1} with field 3 in CSV
  // column 1 (0-based) give 1.
  for (int k = 1; k <= file.keyCount; ++k) {
    mivo::files::KeyDescriptor& key = file.Key(k);
    if (key.Has(mivo::files::KeyAttr::Dup)) continue;
    if (!mivo::files::Duplicate(key)) continue;
    *keyLabel = key.label;
    const int field = key.components.empty() ? 0 : std::abs(key.components.front());
    // -1 when the key has no components, or when its first field has no CSV column.
    return field > 0 && static_cast<size_t>(field) < columnOfField.size() ? columnOfField[field] : -1;
  }
  return -1;
}

}  // namespace

int RunImport(const CommandLine& line) {
  const std::string* csvPath = line.Value("csv");
  if (csvPath == nullptr) return UsageError(line, "import needs --csv PATH");
  long commitEvery = kDefaultCommitEvery;
  if (const std::string* n = line.Value("commit-every")) {
    char* end = nullptr;
    commitEvery = std::strtol(n->c_str(), &end, 10);
    // "", "12x", "0" and "-5" are all refused. *end must be the terminator, so trailing text is
    // not allowed.
    if (n->empty() || *end != '\0' || commitEvery < 1) {
      return UsageError(line, "--commit-every needs a positive number");
    }
  }
  PictureOverrides pictures;
  std::string error;
  if (!ParsePictureOverrides(line.pictures, &pictures, &error)) return UsageError(line, error);

  // The progress log: one line after every commit, so that an import stopped on the way
  // (killed, a power cut) tells how many of its first rows are in the file.
  std::ofstream progressLog;
  if (const std::string* logPath = line.Value("progress-log")) {
    // The log is opened for appending, so each run adds its lines after those of earlier runs.
    progressLog.open(*logPath, std::ios::binary | std::ios::app);
    if (!progressLog) {
      std::cerr << "wmk: " << *logPath << ": cannot be written\n";
      return kExitFailure;
    }
  }

  std::ifstream csv(*csvPath, std::ios::binary);
  if (!csv) {
    std::cerr << "wmk: " << *csvPath << ": cannot be read\n";
    return kExitFailure;
  }
  csv.seekg(0, std::ios::end);
  // The size is only a total for the progress bar. A failed tellg (-1) is clamped to 0.
  const auto csvSize = static_cast<uint64_t>(std::max<std::streamoff>(0, csv.tellg()));
  csv.seekg(0);

  OpenedTable table;
  if (int status = OpenTable(line, mivo::files::AccessMode::ShareDefault, &table)) return status;
  FileDescriptor& file = table.File();
  std::vector<Column> all;
  if (!TableColumns(file, line.Flag("raw"), pictures, &all, &error)) return UsageError(line, error);

  // The header: each name must name a column.
  CsvReader reader(csv);
  std::vector<std::string> cells;
  // ReadRow failing with no error of its own means the CSV file is empty.
  if (!reader.ReadRow(&cells)) {
    std::cerr << "wmk: " << *csvPath << ": "
              << (reader.Error().empty() ? "no header row" : reader.Error()) << "\n";
    return kExitFailure;
  }
  std::vector<const Column*> columns;
  // Indexed by field number, 1..number of fields, with slot 0 unused. -1 means no CSV column holds
  // that field.
  std::vector<int> columnOfField(static_cast<size_t>(file.recordType->fields.size()) + 1, -1);
  for (size_t i = 0; i < cells.size(); ++i) {
    const Column* found = nullptr;
    // The loop does not stop at a match, so if several columns fit the name, the last one wins.
    for (const Column& c : all) {
      if (NamesLabel(cells[i], c.name)) found = &c;
    }
    if (found == nullptr) {
      std::cerr << "wmk: " << *csvPath << ": line " << reader.Line() << ", column " << i + 1
                << ": unknown column '" << cells[i] << "'\n";
      return kExitFailure;
    }
    // Columns are compared by address, so two header names that resolve to the same column are
    // refused, even when they are spelled differently.
    for (const Column* earlier : columns) {
      if (earlier == found) {
        std::cerr << "wmk: " << *csvPath << ": line " << reader.Line() << ", column " << i + 1
                  << ": column '" << cells[i] << "' given twice\n";
        return kExitFailure;
      }
    }
    columns.push_back(found);
    // Only the first element of a field with a non-zero field number is mapped. A duplicate-key
    // report for other columns names no column.
    if (found->field != 0 && found->element == 1) columnOfField[static_cast<size_t>(found->field)] = static_cast<int>(i);
  }

  ProgressBar bar("Importing", csvSize);
  uint64_t committed = 0, pending = 0;
  // Logout(0, {&file}) starts a transaction over this one file. The lambda returns false once the
  // error has been reported.
  auto begin = [&] {
    mivo::files::Logout(0, {&file});
    return !ReportPostedError(table.target, "starting a transaction");
  };
  auto commit = [&] {
    // A failed commit is rolled back, so its pending rows are not counted. On success the pending
    // rows move to the committed total. std::endl flushes each log line to the file as it is
    // written.
    mivo::files::Commit();
    if (ReportPostedError(table.target, "committing")) {
      mivo::files::Rollback();
      return false;
    }
    committed += pending;
    pending = 0;
    if (progressLog.is_open()) progressLog << "committed " << committed << std::endl;
    return true;
  };
  if (!begin()) return kExitFailure;
  for (;;) {
    // A read that fails with an error rolls back the open transaction. A clean end of input leaves
    // the loop to commit the last batch.
    if (!reader.ReadRow(&cells)) {
      if (!reader.Error().empty()) {
        mivo::files::Rollback();
        ReportRowError(*csvPath, reader.Line(), 0, {}, reader.Error(), committed);
        return kExitFailure;
      }
      break;
    }
    bar.Update(static_cast<uint64_t>(std::max<std::streamoff>(0, csv.tellg())));
    // A blank line reads as one empty cell. It is skipped unless the header has exactly one
    // column, in which case it is a row whose value is empty.
    if (cells.size() == 1 && cells[0].empty() && columns.size() != 1) continue;  // an empty line
    if (cells.size() != columns.size()) {
      mivo::files::Rollback();
      ReportRowError(*csvPath, reader.Line(), 0, {},
                     "the row has " + std::to_string(cells.size()) + " fields, the header " +
                         std::to_string(columns.size()),
                     committed);
      return kExitFailure;
    }
    // Clearing the buffer keeps the previous row's values out of fields this CSV does not set.
    file.ClearRecord();
    for (size_t i = 0; i < cells.size(); ++i) {
      if (!ColumnFromText(file, *columns[i], cells[i], &error)) {
        mivo::files::Rollback();
        // The error names the line that the reader gives for cell i, and the column is 1-based.
        ReportRowError(*csvPath, reader.LineOf(i), i + 1, columns[i]->name,
                       "'" + cells[i] + "' " + error, committed);
        return kExitFailure;
      }
    }
    mivo::files::Add(file);
    if (const int code = mivo::ERRORCODE()) {
      std::string message = mivo::ERROR() + " (" + std::to_string(code) + ")";
      int column = -1;
      std::string keyLabel;
      if (code == mivo::errors::DuplicateKey) {
        column = DuplicateColumn(file, columnOfField, &keyLabel);
        if (!keyLabel.empty()) message += " in key " + keyLabel;
      }
      mivo::files::Rollback();
      // A column of -1 becomes 0 (no column), otherwise it is made 1-based, and the name is taken
      // from the header column.
      ReportRowError(*csvPath, reader.Line(), column < 0 ? 0 : static_cast<size_t>(column) + 1,
                     column < 0 ? std::string() : columns[static_cast<size_t>(column)]->name,
                     message, committed);
      return kExitFailure;
    }
    // With --commit-every 1000 and 2500 rows, commits happen after rows 1000 and 2000, and the
    // final commit takes the last 500. After each batch commit a new transaction is begun.
    if (++pending >= static_cast<uint64_t>(commitEvery)) {
      if (!commit() || !begin()) return kExitFailure;
    }
  }
  // This runs even when no rows are pending, for example an empty CSV or an exact multiple of the
  // batch size.
  if (!commit()) return kExitFailure;
  bar.Finish();
  return kExitOk;
}

}  // namespace wmk
