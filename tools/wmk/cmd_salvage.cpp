// wmk salvage: copies every record of a damaged file that can still be read (with its memos)
// into a fresh file with the same declaration, through the driver, so that every key is
// built anew; then tells what it copied and what it could not read.
#include <algorithm>
#include <iostream>
#include <optional>
#include <set>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/transaction.h"
#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/key_encoding.h"
#include "runtime/files/wmk/memo_chunks.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/table_definition.h"
#include "runtime/platform/file.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/declaration_parser.h"
#include "tools/wmk/open_table.h"
#include "tools/wmk/progress_bar.h"
#include "tools/wmk/salvage_scan.h"
#include "tools/wmk/store_reader.h"
#include "tools/wmk/table_layout.h"
#include "tools/wmk/target_file.h"

namespace wmk {

namespace {

namespace fmt = mivo::wmk;
using fmt::ParsedRecord;

// The number of successful additions in each transaction of the copy.
constexpr uint64_t kRecordsPerCommit = 1000;
constexpr size_t kNumbersListed = 10;  // record numbers and pages named in the report

// What became of the records.
struct Outcome {
  uint64_t copied = 0;
  std::vector<uint32_t> refused;        // duplicates in a unique key
  std::vector<uint32_t> malformed;      // a data record of the wrong size
  std::vector<uint32_t> damagedMemos;   // copied, but a memo could not be read whole
  uint64_t lost = 0;                    // known to exist but on no readable page
  // False when there was neither a key list nor a record count to compare against, so the number
  // lost is not known.
  bool lostKnown = false;
};

// At most kNumbersListed numbers, comma-separated, with ", ..." added when more exist. For
// example, 12 numbers give the first 10 and then ", ...".
std::string Listed(const std::vector<uint32_t>& numbers) {
  std::string out;
  for (size_t i = 0; i < numbers.size() && i < kNumbersListed; ++i) {
    out += (i == 0 ? "" : ", ") + std::to_string(numbers[i]);
  }
  if (numbers.size() > kNumbersListed) out += ", ...";
  return out;
}

// True only when the path opens read-only as an existing file. Any failure to open counts as
// absent.
bool Exists(const std::string& path) {
  std::unique_ptr<mivo::platform::File> probe;
  return mivo::platform::CurrentFileSystem().Open(path, mivo::platform::OpenMode::ReadOnly,
                                                  mivo::platform::CreateMode::OpenExisting,
                                                  &probe) == 0;
}

// The tables named in the scan, and the table numbers that hold records.
struct FoundTables {
  std::vector<StoredTable> named;
  std::set<uint32_t> numbers;
};

// Records that do not parse are skipped. Name records give the named tables, and every other kind
// except transaction markers adds its table number to the set.
FoundTables TablesOf(const SalvageScan& scan) {
  FoundTables found;
  for (const auto& [key, data] : scan.records) {
    ParsedRecord parsed;
    if (!fmt::ParseRecord(key, data, false, &parsed).ok()) continue;
    if (parsed.kind == ParsedRecord::Kind::TableName) {
      found.named.push_back({std::string(parsed.name), parsed.table});
    } else if (parsed.kind != ParsedRecord::Kind::TransactionMarker) {
      found.numbers.insert(parsed.table);
    }
  }
  return found;
}

// The table to copy: by its name record, else (the name record lost) the only table number
// that holds records. False with `*error`.
bool ChooseSalvagedTable(const FoundTables& found, const TargetFile& target, StoredTable* table,
                         std::string* error) {
  // If the name records do not settle the choice, the fallback needs exactly one table number with
  // no name record, and either no names at all or a table given by the user. For example, named
  // {A:1}, numbers {1, 2} and --table B pick number 2 as B. On false, `*error` keeps ChooseTable's
  // message.
  if (ChooseTable(found.named, target, table, error)) return true;
  std::set<uint32_t> unnamed = found.numbers;
  for (const StoredTable& t : found.named) unnamed.erase(t.number);
  if (unnamed.size() == 1 && (found.named.empty() || !target.table.empty())) {
    table->number = *unnamed.begin();
    table->name = target.table.empty() ? "UNNAMED" : target.table;
    return true;
  }
  return false;
}

// The stored definition of `table` from its chunks; false when a chunk is missing or the
// stream does not read.
bool StoredDefinition(const SalvageScan& scan, uint32_t table, fmt::TableDefinition* definition) {
  std::string stream;
  // Chunks are joined from 0 upward until the first chunk number that is missing.
  for (uint16_t chunk = 0;; ++chunk) {
    auto it = scan.records.find(fmt::DefinitionChunkKey(table, chunk));
    if (it == scan.records.end()) break;
    stream += it->second;
  }
  // A chunk after a missing one means the stream is incomplete.
  const std::string prefix = fmt::TablePrefix(table) + char(fmt::kKindDefinition);
  // All definition records of the table are counted, and the count must match the chunks a stream
  // of this length takes at 512 bytes each. For example, with chunks 0, 1 and 3 found and a
  // 1024-byte stream from 0 and 1, 3 records against (1024+511)/512 = 2 fails.
  size_t chunks = 0;
  for (auto it = scan.records.lower_bound(prefix); it != scan.records.end() && it->first.starts_with(prefix); ++it) {
    ++chunks;
  }
  if (stream.empty() || chunks != (stream.size() + 511) / 512) return false;
  return fmt::ReadDefinition(stream, definition).ok();
}

// The memos of `record` from the chunks found; `*whole` false when one could not be read
// whole (a chunk missing): what was found in order up to the gap is kept.
std::vector<std::string> MemosOf(const SalvageScan& scan, const fmt::TableDefinition& definition,
                                 uint32_t table, uint32_t record, bool* whole) {
  *whole = true;
  // A memo's chunks are collected in key order. Once a chunk number differs from the count
  // gathered so far, whether missing or repeated, the memo is marked as having a gap and nothing
  // more is added to it.
  std::vector<std::vector<std::string>> chunks(definition.memos.size());
  std::vector<bool> gap(definition.memos.size(), false);
  const std::string prefix = fmt::MemoPrefix(table, record);
  for (auto it = scan.records.lower_bound(prefix); it != scan.records.end() && it->first.starts_with(prefix); ++it) {
    ParsedRecord parsed;
    if (!fmt::ParseRecord(it->first, it->second, false, &parsed).ok()) continue;
    // Memo numbers start at kFirstMemoNumber. Numbers outside the definition's memos are skipped;
    // a smaller number wraps to a huge size_t and is skipped the same way.
    const size_t m = size_t(parsed.number) - fmt::kFirstMemoNumber;
    if (m >= chunks.size()) continue;
    if (parsed.chunk != chunks[m].size()) gap[m] = true;
    if (!gap[m]) chunks[m].emplace_back(parsed.value);
  }
  std::vector<std::string> memos(definition.memos.size());
  for (size_t m = 0; m < memos.size(); ++m) {
    const fmt::MemoDef& def = definition.memos[m];
    if (!gap[m] && fmt::MemoFromChunks(chunks[m], def.IsBlob(), def.size, &memos[m]).ok()) continue;
    *whole = false;
    // What there is: the chunks in order (a BLOB without its length, which no longer holds).
    std::string value;
    for (const std::string& c : chunks[m]) value += c;
    if (def.IsBlob()) value.erase(0, std::min<size_t>(4, value.size()));
    // A MEMO with a declared size is padded with spaces, or cut, to exactly that size.
    if (!def.IsBlob() && def.size != 0) value.resize(def.size, ' ');
    memos[m] = std::move(value);
  }
  return memos;
}

// The definition of the new table as the driver stored it.
bool CreatedDefinition(const TargetFile& out, const std::string& password, const std::string& tableName,
                       fmt::TableDefinition* definition) {
  // The new file is opened again through StoreReader so that the definition returned is the one
  // the driver wrote. RunSalvage uses it for the copy and for the comparison with the stored one.
  StoreReader store;
  if (StoreError e = store.Open(out.diskPath, password); !e.ok()) {
    ReportError(out, e);
    return false;
  }
  std::vector<StoredTable> tables;
  StoredTable table;
  std::string error;
  fmt::Status st = store.Tables(&tables);
  TargetFile named = out;
  // A copy of the target names the new table, so ChooseTable finds it among the new file's tables.
  named.table = tableName;
  if (st.ok() && !ChooseTable(tables, named, &table, &error)) {
    ReportError(out, error);
    return false;
  }
  if (st.ok()) st = store.ReadDefinition(table.number, definition);
  if (!st.ok()) {
    ReportError(out, ErrorFromStatus(st));
    return false;
  }
  return true;
}

// Copies the table's data records in record order into the open file `file`, in
// transactions. False (reported) when the new file fails for another reason than a refused
// duplicate.
bool CopyRecords(const SalvageScan& scan, uint32_t table, const fmt::TableDefinition& definition,
                 bool oem, mivo::files::FileDescriptor& file, const TargetFile& out,
                 Outcome* outcome) {
  const std::string prefix = fmt::TablePrefix(table) + char(fmt::kKindDataRecord);
  uint64_t total = 0;
  // The first pass only counts the table's data records, as the progress bar's total.
  for (auto it = scan.records.lower_bound(prefix); it != scan.records.end() && it->first.starts_with(prefix); ++it) {
    ++total;
  }
  ProgressBar bar("Copying records", total);
  uint64_t done = 0, pending = 0;
  mivo::files::Logout(0, {&file});
  if (ReportPostedError(out, "starting a transaction")) return false;
  for (auto it = scan.records.lower_bound(prefix); it != scan.records.end() && it->first.starts_with(prefix); ++it) {
    bar.Update(++done);
    ParsedRecord parsed;
    if (!fmt::ParseRecord(it->first, it->second, false, &parsed).ok()) continue;
    // A record whose stored size differs from the new table's record size is listed as malformed
    // and is not added.
    if (it->second.size() != file.recordSize) {
      outcome->malformed.push_back(parsed.record);
      continue;
    }
    std::string image = it->second;
    if (oem) {
      fmt::ConvertRecordText(definition, reinterpret_cast<uint8_t*>(image.data()), image.size(), false);
    }
    std::copy(image.begin(), image.end(), file.record);
    bool whole = true;
    const std::vector<std::string> memos = MemosOf(scan, definition, table, parsed.record, &whole);
    // Memo buffers are numbered from 1. Memos beyond the new table's memo count are dropped.
    for (size_t m = 0; m < memos.size() && m < size_t(file.memoCount); ++m) {
      file.MemoBuffer(int(m) + 1).assign(memos[m].begin(), memos[m].end());
    }
    mivo::files::Add(file);
    const int code = mivo::ERRORCODE();
    // A duplicate is refused only for that record: the transaction goes on and the record does not
    // count toward the batch.
    if (code == mivo::errors::DuplicateKey) {
      outcome->refused.push_back(parsed.record);
      continue;
    }
    if (code != 0) {
      ReportPostedError(out, "adding record " + std::to_string(parsed.record));
      // Only the open transaction is rolled back. Batches committed earlier stay in the new file.
      mivo::files::Rollback();
      return false;
    }
    ++outcome->copied;
    if (!whole) outcome->damagedMemos.push_back(parsed.record);
    if (++pending >= kRecordsPerCommit) {
      mivo::files::Commit();
      if (ReportPostedError(out, "committing")) return false;
      pending = 0;
      mivo::files::Logout(0, {&file});
      if (ReportPostedError(out, "starting a transaction")) return false;
    }
  }
  // The last, partial batch is committed before the bar finishes. A failed commit here is reported
  // and returns false.
  mivo::files::Commit();
  bar.Finish();
  return !ReportPostedError(out, "committing");
}

// Records that are known to exist (named by a key entry, or counted by the file) but were
// not found.
void CountLost(const SalvageScan& scan, uint32_t table, uint64_t found,
               const std::set<uint32_t>& foundNumbers, Outcome* outcome) {
  // Two sources feed this. Records named by key entries are checked against those found, and the
  // file's stored count is compared with the number found. The larger shortfall wins: 100 named
  // with 95 found gives 5, a stored count of 103 gives 8, so lost is 8.
  uint64_t lost = 0;
  if (auto it = scan.namedByKeys.find(table); it != scan.namedByKeys.end()) {
    outcome->lostKnown = true;
    for (uint32_t record : it->second) {
      if (!foundNumbers.count(record)) ++lost;
    }
  }
  if (auto it = scan.records.find(fmt::StatisticsKey(table, fmt::kKindDataRecord)); it != scan.records.end()) {
    ParsedRecord parsed;
    if (fmt::ParseRecord(it->first, it->second, false, &parsed).ok()) {
      outcome->lostKnown = true;
      // The comparison keeps the unsigned subtraction from going below zero when more records were
      // found than counted.
      if (parsed.count > found) lost = std::max<uint64_t>(lost, parsed.count - found);
    }
  }
  outcome->lost = lost;
}

}  // namespace

int RunSalvage(const CommandLine& line) {
  const std::string* outName = line.Value("out");
  if (outName == nullptr) return UsageError(line, "salvage needs --out NEW");
  TargetFile target;
  std::string error;
  if (!ResolveTarget(line, &target, &error)) return UsageError(line, error);
  // The output is resolved from the same options with --out as the file and no table, so the
  // source's --table does not carry over.
  CommandLine outLine = line;
  outLine.file = *outName;
  outLine.table.reset();
  TargetFile out;
  if (!ResolveTarget(outLine, &out, &error)) return UsageError(line, error);
  // Salvage never writes into an existing file, whatever it holds.
  if (Exists(out.diskPath)) {
    ReportError(out, "exists already; salvage writes only a new file");
    return kExitFailure;
  }

  // A declaration given replaces the stored one (needed when that one cannot be read).
  std::optional<TableLayout> declared;
  if (const std::string* path = line.Value("declare")) {
    declared.emplace();
    if (!LoadDeclaration(*path, &*declared)) return kExitFailure;
  }

  StoreReader store;
  bool headerUsable = false;
  // The file is opened even with a damaged header. headerUsable reports whether the header could
  // be used for the scan.
  if (StoreError e = store.OpenDamaged(target.diskPath, target.password, &headerUsable); !e.ok()) {
    ReportError(target, e);
    return kExitFailure;
  }
  const bool encrypted = store.Encrypted();
  SalvageScan scan;
  {
    ProgressBar bar("Reading pages", store.FileSize());
    // The bar is passed as the callback's context pointer, and the lambda casts it back to update
    // the bytes read.
    ScanForSalvage(store, headerUsable, &scan,
                   [](void* b, uint64_t n) { static_cast<ProgressBar*>(b)->Update(n); }, &bar);
    bar.Finish();
  }
  // PendingCommit is asked only when the header is usable. The store is then closed before the new
  // file is created.
  const bool pendingCommit = headerUsable && store.PendingCommit();
  store.Close();

  StoredTable table;
  if (!ChooseSalvagedTable(TablesOf(scan), target, &table, &error)) {
    ReportError(target, error.empty() ? "no table could be found" : error);
    return kExitFailure;
  }
  fmt::TableDefinition stored;
  const bool haveStored = StoredDefinition(scan, table.number, &stored);
  if (!declared && !haveStored) {
    ReportError(target, "the definition of table " + table.name +
                            " could not be read; give the declaration with --declare PATH "
                            "(in the form 'wmk dump' prints)");
    return kExitFailure;
  }
  bool oem = false;
  // The source table's character-tables record decides whether record text is converted as OEM
  // text and whether the new table gets the Oem attribute.
  if (auto it = scan.records.find(fmt::CharacterTablesKey(table.number)); it != scan.records.end()) {
    ParsedRecord parsed;
    if (fmt::ParseRecord(it->first, it->second, false, &parsed).ok()) oem = parsed.oem;
  }

  // The new file, created through the driver.
  std::unique_ptr<BuiltFile> built;
  try {
    // The declared layout wins over the stored definition. LayoutFromDefinition and BuildFile may
    // throw invalid_argument as well, and that is reported the same way.
    TableLayout layout = declared ? *declared : LayoutFromDefinition(stored, table.name);
    if (oem) layout.attributes |= mivo::files::FileAttr::Oem;
    // The new file uses the source's password only when the source was encrypted.
    built = BuildFile(layout, out.DriverName(table.name), encrypted ? target.password : std::string());
  } catch (const std::invalid_argument& e) {
    ReportError(target, std::string("the declaration cannot be used: ") + e.what());
    return kExitFailure;
  }
  UseWmkDriver();
  mivo::files::FileDescriptor& file = built->file;
  mivo::files::Create(file);
  if (ReportPostedError(out, "creating table " + table.name)) return kExitFailure;
  fmt::TableDefinition definition;
  if (!CreatedDefinition(out, encrypted ? target.password : std::string(), table.name, &definition)) {
    return kExitFailure;
  }
  // The new table is opened for exclusive read-write use after its definition has been read back.
  mivo::files::Open(file, mivo::files::AccessMode::ReadWrite | mivo::files::AccessMode::DenyAll);
  if (ReportPostedError(out, "opening")) return kExitFailure;

  Outcome outcome;
  const bool copiedAll = CopyRecords(scan, table.number, definition, oem, file, out, &outcome);
  mivo::files::Close(file);
  // Every data record of the table that parses counts as found, including malformed and refused
  // ones, so lost counts only records that were never seen.
  std::set<uint32_t> foundNumbers;
  const std::string prefix = fmt::TablePrefix(table.number) + char(fmt::kKindDataRecord);
  for (auto it = scan.records.lower_bound(prefix); it != scan.records.end() && it->first.starts_with(prefix); ++it) {
    ParsedRecord parsed;
    if (fmt::ParseRecord(it->first, it->second, false, &parsed).ok()) foundNumbers.insert(parsed.record);
  }
  CountLost(scan, table.number, foundNumbers.size(), foundNumbers, &outcome);

  std::cout << "Salvaged table " << table.name << " of " << target.diskPath << " into "
            << out.diskPath << "\n";
  if (!headerUsable) {
    std::cout << "the file header is damaged: pages were searched by their own offsets\n";
  }
  if (pendingCommit) std::cout << "an unfinished commit was left out (the file as last committed)\n";
  // Mentioned only when both a declaration and a readable stored definition exist and the new
  // file's definition differs from the stored one.
  if (declared && haveStored && !(definition == stored)) {
    std::cout << "the declaration given differs from the one stored; the one given was used\n";
  }
  std::cout << "pages read: " << scan.pagesRead << ", unreadable: " << scan.unreadablePages.size();
  if (!scan.unreadablePages.empty()) std::cout << " (page " << Listed(scan.unreadablePages) << ")";
  std::cout << "\nrecords copied: " << outcome.copied << "\n";
  if (!outcome.refused.empty()) {
    std::cout << "records refused as duplicates in a unique key: " << outcome.refused.size() << " (record "
              << Listed(outcome.refused) << ")\n";
  }
  if (!outcome.malformed.empty()) {
    std::cout << "records of the wrong size, not copied: " << outcome.malformed.size() << " (record "
              << Listed(outcome.malformed) << ")\n";
  }
  if (!outcome.damagedMemos.empty()) {
    std::cout << "records copied with a memo that could not be read whole: " << outcome.damagedMemos.size()
              << " (record " << Listed(outcome.damagedMemos) << ")\n";
  }
  if (scan.duplicateCopies != 0) {
    std::cout << "records found on more than one page (the first copy was kept): " << scan.duplicateCopies << "\n";
  }
  if (outcome.lostKnown) {
    std::cout << "records lost on unreadable pages: " << outcome.lost << "\n";
  } else if (!scan.unreadablePages.empty() || !headerUsable) {
    std::cout << "records lost on unreadable pages: unknown\n";
  }
  // An early stop fails the command even though the batches committed so far are kept in the new
  // file.
  if (!copiedAll) {
    std::cout << "the copy stopped early; " << out.diskPath << " holds what was committed\n";
    return kExitFailure;
  }
  // The copy counts as complete only when nothing was skipped, damaged, lost or pending. Any
  // shortfall exits with kExitIncomplete, even though the new file is usable.
  const bool complete = headerUsable && !pendingCommit && scan.unreadablePages.empty() &&
                        outcome.refused.empty() && outcome.malformed.empty() &&
                        outcome.damagedMemos.empty() && outcome.lost == 0 && scan.duplicateCopies == 0;
  return complete ? kExitOk : kExitIncomplete;
}

}  // namespace wmk
