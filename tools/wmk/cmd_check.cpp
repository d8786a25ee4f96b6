// wmk check: a full read-only integrity check of a record file under the reader lock: the
// page graph and the size blocks, the order of records, every record's kind, each table's
// definition, data records, key entries (exactly one per data record and key), statistics
// counts and memo chunks.
#include <iostream>
#include <map>
#include <set>
#include <unordered_map>

#include "runtime/files/wmk/character_tables.h"
#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/key_encoding.h"
#include "runtime/files/wmk/memo_chunks.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/record_tree.h"
#include "runtime/files/wmk/table_definition.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/definition_text.h"
#include "tools/wmk/json_writer.h"
#include "tools/wmk/open_store.h"
#include "tools/wmk/page_walk.h"
#include "tools/wmk/progress_bar.h"
#include "tools/wmk/store_reader.h"
#include "tools/wmk/target_file.h"

namespace wmk {

namespace {

namespace fmt = mivo::wmk;
using fmt::ParsedRecord;
using fmt::Status;

// Caps the problems collected: scan callbacks return false, stopping the scan, once this many are
// recorded. The text report prints at most this many.
constexpr size_t kMaxProblemsListed = 50;

std::string Number(uint64_t n) { return std::to_string(n); }

// Collects problems, which make the check fail, and notes, which are informational. The checks
// assume each earlier stage passed, so later stages are skipped when an earlier one fails.
class Checker {
 public:
  explicit Checker(StoreReader& store) : store_(store) {}

  // CheckRecordKinds fills tableNames_ and tableNumbers_, which the per-table checks and the
  // orphan check below rely on. Each stage needs the previous one to have found the file readable.
  void Run() {
    // A pending commit is only a note, so on its own it does not make the file unsound.
    if (store_.PendingCommit()) notes_.push_back("an unfinished commit awaits recovery");
    if (!CheckPages()) return;
    if (!CheckRecordKinds()) return;
    for (const auto& [number, name] : tableNames_) CheckTable(number, name);
    // A table number seen on records but never on a name record is a problem.
    for (uint32_t number : tableNumbers_) {
      if (!tableNames_.count(number)) {
        Problem("records of table number " + Number(number) + ", which has no name record");
      }
    }
  }

  const std::vector<std::string>& Problems() const { return problems_; }
  const std::vector<std::string>& Notes() const { return notes_; }
  size_t Tables() const { return tableNames_.size(); }
  uint64_t DataRecords() const { return dataRecords_; }
  uint64_t Pages() const { return census_.pages; }

 private:
  void Problem(std::string text) { problems_.push_back(std::move(text)); }
  // Returns false when the status is ok. Otherwise it records a problem such as "reading the
  // records: <text> (<code>): <detail>" and returns true, so callers can write "if (Failed(...))
  // return".
  bool Failed(const Status& st, const std::string& what) {
    if (st.ok()) return false;
    StoreError e = ErrorFromStatus(st);
    Problem(what + ": " + e.text + " (" + Number(static_cast<uint64_t>(e.code)) + ")" +
            (e.detail.empty() ? "" : ": " + e.detail));
    return true;
  }

  // Pages: every page reachable, well formed, each block dense with reachable pages.
  bool CheckPages() {
    std::string problem;
    ProgressBar bar("Checking pages", 0);
    // The callback gets the progress bar back through the void* context argument, because
    // WalkPages takes a plain function pointer.
    Status st = WalkPages(store_, &census_, &problem,
                          [](void* b, uint64_t n) { static_cast<ProgressBar*>(b)->Update(n); }, &bar);
    bar.Finish();
    if (Failed(st, "reading the pages")) return false;
    if (!problem.empty()) {
      Problem(problem);
      return false;
    }
    const fmt::FileHeader& header = store_.Pages().Header();
    // Block n is measured in units of n pages. For example, start 10 and end 19 in block 3 give 9
    // / 3 = 3 slots, which must equal the number of pages of that block reached from the root. A
    // span of 10 in block 3 is not whole.
    for (uint32_t n = 1; n < fmt::kBlockCount; ++n) {
      const uint32_t start = header.blockStart[n], end = header.blockEnd[n];
      const uint64_t slots = end > start ? (end - start) / n : 0;
      if (end > start && (end - start) % n != 0) {
        Problem("block " + Number(n) + " is not a whole number of pages");
      } else if (slots != census_.reachedPerBlock[n]) {
        Problem("block " + Number(n) + " holds " + Number(slots) + " pages, of which " +
                Number(census_.reachedPerBlock[n]) + " are reachable from the root");
      }
    }
    size_t records = 0;
    if (Failed(store_.Tree().Verify(&records), "checking the order of records")) return false;
    // Returns false if any problem was recorded so far, including the block mismatches above.
    return problems_.empty();
  }

  // Every record parses as its kind; collects table names and numbers.
  bool CheckRecordKinds() {
    ProgressBar bar("Checking records", census_.records);
    uint64_t seen = 0;
    // An empty prefix scans every record in key order. The callback's return value decides whether
    // the scan continues.
    Status st = store_.Scan({}, [&](std::string_view key, std::string_view data) {
      bar.Update(++seen);
      ParsedRecord parsed;
      if (!fmt::ParseRecord(key, data, false, &parsed).ok()) {
        Problem("a record of unknown kind or malformed (" + Describe(key) + ")");
        return problems_.size() < kMaxProblemsListed;
      }
      switch (parsed.kind) {
        case ParsedRecord::Kind::TableName:
          // emplace fails when the table number already has a name, so a second name record is
          // reported.
          if (!tableNames_.emplace(parsed.table, std::string(parsed.name)).second) {
            Problem("two table names for table number " + Number(parsed.table));
          }
          break;
        case ParsedRecord::Kind::TransactionMarker:
          notes_.push_back("a transaction marker of transaction " + Number(parsed.transaction) +
                           " (control file " + std::string(parsed.name) + ")");
          break;
        // Every other record kind counts as belonging to its table number.
        default: tableNumbers_.insert(parsed.table); break;
      }
      return true;
    });
    bar.Finish();
    if (Failed(st, "reading the records")) return false;
    return problems_.empty();
  }

  // Shows up to the first 12 key bytes as hex pairs, for example bytes 0x0A 0xFF give "key 0A FF".
  // Longer keys end with " ...".
  static std::string Describe(std::string_view key) {
    std::string out = "key";
    static const char* hex = "0123456789ABCDEF";
    for (size_t i = 0; i < key.size() && i < 12; ++i) {
      out += ' ';
      out += hex[uint8_t(key[i]) >> 4];
      out += hex[uint8_t(key[i]) & 15];
    }
    if (key.size() > 12) out += " ...";
    return out;
  }

  void CheckTable(uint32_t table, const std::string& name) {
    const std::string where = "table " + name;
    fmt::TableDefinition definition;
    if (Failed(store_.ReadDefinition(table, &definition), where + ": its definition")) return;

    // Character tables.
    fmt::CharacterTables tables = fmt::CharacterTables::Default(false);
    {
      fmt::TreeCursor cursor;
      Status st = store_.Tree().Get(fmt::CharacterTablesKey(table), &cursor);
      ParsedRecord parsed;
      // A missing character tables record is a problem only when the table has keys. Otherwise the
      // default tables stand.
      if (st.kind == Status::Kind::NotFound) {
        if (!definition.keys.empty()) Problem(where + ": no character tables (0xFB record)");
      } else if (Failed(st, where + ": its character tables")) {
        return;
      } else if (!fmt::ParseRecord(cursor.Key(), cursor.Data(), false, &parsed).ok() ||
                 !fmt::CharacterTables::FromBlock(parsed.oem, parsed.value, &tables).ok()) {
        Problem(where + ": its character tables are malformed");
        return;
      }
    }

    // Data records.
    std::set<uint32_t> records;
    std::string prefix = fmt::TablePrefix(table);
    Status st = store_.Scan(prefix + char(fmt::kKindDataRecord), [&](std::string_view key, std::string_view data) {
      ParsedRecord parsed;
      // The parse status is not checked here. The record number comes from the key, and the record
      // kinds stage has already parsed every record.
      fmt::ParseRecord(key, data, false, &parsed);
      if (data.size() != definition.recordSize) {
        Problem(where + ": record " + Number(parsed.record) + " holds " + Number(data.size()) +
                " bytes, not " + Number(definition.recordSize));
      }
      records.insert(parsed.record);
      return problems_.size() < kMaxProblemsListed;
    });
    if (Failed(st, where + ": reading its records")) return;
    // Counts distinct record numbers; it is also the value compared with the statistics count.
    dataRecords_ += records.size();
    CheckCount(table, fmt::kKindDataRecord, records.size(), where + ": the record count");

    // Key k is stored under number k + kFirstKeyNumber. Each key is checked against the same data
    // records.
    for (size_t k = 0; k < definition.keys.size(); ++k) CheckKey(table, definition, tables, k, where);
    CheckMemos(table, definition, records, where);
  }

  void CheckCount(uint32_t table, uint8_t kind, uint64_t actual, const std::string& what) {
    uint32_t count = 0;
    bool present = false;
    // The statistics record for a kind may be absent, which is reported separately from a wrong
    // count.
    if (Failed(store_.ReadCount(table, kind, &count, &present), what)) return;
    if (!present) {
      Problem(what + " is missing (statistics record)");
    } else if (count != actual) {
      Problem(what + " says " + Number(count) + ", but " + Number(actual) + " are stored");
    }
  }

  // Works in two passes. The first builds every entry key the data records call for. The second
  // scans the stored entries and crosses each off. Leftovers are missing entries; stored entries
  // that are not expected are strays.
  void CheckKey(uint32_t table, const fmt::TableDefinition& definition,
                const fmt::CharacterTables& tables, size_t k, const std::string& where) {
    const fmt::KeyDef& key = definition.keys[k];
    const uint8_t number = static_cast<uint8_t>(k + fmt::kFirstKeyNumber);
    const std::string what = where + ": key " + Text(key.label);
    // The entries the data records call for.
    std::unordered_map<std::string, uint32_t> expected;
    bool stop = false;
    Status st = store_.Scan(fmt::TablePrefix(table) + char(fmt::kKindDataRecord),
                            [&](std::string_view rkey, std::string_view data) {
      ParsedRecord parsed;
      fmt::ParseRecord(rkey, data, false, &parsed);
      // Records of the wrong size were already reported by CheckTable and cannot be encoded.
      if (data.size() != definition.recordSize) return true;  // reported already
      std::string value;
      if (!fmt::EncodeKeyValue(definition, key, reinterpret_cast<const uint8_t*>(data.data()),
                               data.size(), tables, &value).ok()) {
        Problem(what + ": its components lie outside the record");
        stop = true;
        return false;
      }
      std::string entry = fmt::KeyEntryKey(table, number, value, parsed.record, key.Dup());
      // A failed emplace means two data records produce the same entry key. The message reports
      // this as a duplicate in a unique key.
      auto [it, inserted] = expected.emplace(std::move(entry), parsed.record);
      if (!inserted) {
        Problem(what + ": records " + Number(it->second) + " and " + Number(parsed.record) +
                " have the same value in this unique key");
      }
      return problems_.size() < kMaxProblemsListed;
    });
    // When encoding failed, the expected set is incomplete, so comparing stored entries against it
    // would give false reports.
    if (Failed(st, what) || stop) return;
    // The entries stored.
    uint64_t entries = 0;
    st = store_.Scan(fmt::KeyEntryPrefix(table, number), [&](std::string_view ekey, std::string_view data) {
      ++entries;
      ParsedRecord parsed;
      if (!fmt::ParseRecord(ekey, data, key.Dup(), &parsed).ok()) {
        Problem(what + ": a malformed entry (" + Describe(ekey) + ")");
        return problems_.size() < kMaxProblemsListed;
      }
      auto it = expected.find(std::string(ekey));
      if (it == expected.end()) {
        Problem(what + ": an entry for record " + Number(parsed.record) +
                " that matches no data record");
      } else if (it->second != parsed.record) {
        Problem(what + ": the entry of record " + Number(it->second) + " names record " +
                Number(parsed.record));
        expected.erase(it);
      } else {
        expected.erase(it);
      }
      return problems_.size() < kMaxProblemsListed;
    });
    if (Failed(st, what)) return;
    if (!expected.empty()) {
      std::set<uint32_t> missing;
      // The set orders the leftover record numbers, so the smallest is named first.
      for (const auto& e : expected) missing.insert(e.second);
      Problem(what + ": no entry for " + Number(missing.size()) + " record(s), the first " +
              Number(*missing.begin()));
    }
    // The entry count's statistics record uses the key number as its kind.
    CheckCount(table, number, entries, what + ": the entry count");
  }

  // Memo chunk records arrive grouped by record and memo number, with chunks in order. Consecutive
  // chunks of one memo are gathered, and finish() validates each group once it ends.
  void CheckMemos(uint32_t table, const fmt::TableDefinition& definition,
                  const std::set<uint32_t>& records, const std::string& where) {
    // Chunks of one memo of one record, in order.
    uint32_t record = 0;
    uint8_t memo = 0;
    std::vector<std::string> chunks;
    bool open = false;
    auto finish = [&] {
      if (!open) return;
      open = false;
      const std::string what = where + ": memo " + Number(memo) + " of record " + Number(record);
      if (!records.count(record)) {
        Problem(what + " belongs to no data record");
        return;
      }
      // The memo number minus kFirstMemoNumber indexes definition.memos; numbers outside that
      // range are undeclared.
      if (memo < fmt::kFirstMemoNumber || size_t(memo - fmt::kFirstMemoNumber) >= definition.memos.size()) {
        Problem(what + ": the table declares no such memo");
        return;
      }
      const fmt::MemoDef& def = definition.memos[memo - fmt::kFirstMemoNumber];
      std::string value;
      if (!fmt::MemoFromChunks(chunks, def.IsBlob(), def.size, &value).ok()) {
        Problem(what + ": its chunks are incomplete");
      } else if (!def.IsBlob() && def.size != 0 && value.size() > def.size) {
        Problem(what + " is longer than its declared size");
      }
    };
    std::string prefix = fmt::TablePrefix(table) + char(fmt::kKindMemo);
    Status st = store_.Scan(prefix, [&](std::string_view key, std::string_view data) {
      ParsedRecord parsed;
      fmt::ParseRecord(key, data, false, &parsed);
      // A change of record or memo number closes the previous group and starts a new one.
      if (!open || parsed.record != record || parsed.number != memo) {
        finish();
        open = true;
        record = parsed.record;
        memo = parsed.number;
        chunks.clear();
      }
      // Chunk numbers must run 0, 1, 2 and so on. Seeing chunk 2 after only chunk 0 reports "lacks
      // chunk 1".
      if (parsed.chunk != chunks.size()) {
        Problem(where + ": memo " + Number(memo) + " of record " + Number(record) +
                " lacks chunk " + Number(chunks.size()));
        // Closing the group keeps finish() from validating an incomplete memo.
        open = false;
        return problems_.size() < kMaxProblemsListed;
      }
      chunks.emplace_back(parsed.value);
      return problems_.size() < kMaxProblemsListed;
    });
    // The last group has no following chunk to close it, so it is finished here.
    finish();
    Failed(st, where + ": reading its memos");
  }

  StoreReader& store_;
  PageCensus census_;
  std::vector<std::string> problems_;
  std::vector<std::string> notes_;
  // Table names are ordered by number, so tables are checked in number order.
  std::map<uint32_t, std::string> tableNames_;
  std::set<uint32_t> tableNumbers_;
  uint64_t dataRecords_ = 0;
};

}  // namespace

// Opens the store read-only, runs every check, and reports as JSON or text. The exit status
// reflects whether any problem was found.
int RunCheck(const CommandLine& line) {
  TargetFile target;
  StoreReader store;
  if (int status = OpenTargetStore(line, &target, &store); status != 0) return status;
  Checker checker(store);
  checker.Run();
  const auto& problems = checker.Problems();
  if (line.Flag("json")) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("file");
    json.String(target.diskPath);
    json.Key("sound");
    json.Bool(problems.empty());
    json.Key("tables");
    json.Integer(static_cast<int64_t>(checker.Tables()));
    json.Key("records");
    json.Integer(static_cast<int64_t>(checker.DataRecords()));
    json.Key("pages");
    json.Integer(static_cast<int64_t>(checker.Pages()));
    json.Key("notes");
    json.BeginArray();
    for (const std::string& note : checker.Notes()) json.String(note);
    json.EndArray();
    json.Key("problems");
    json.BeginArray();
    for (const std::string& problem : problems) json.String(problem);
    json.EndArray();
    json.EndObject();
    json.Finish();
  } else {
    std::cout << target.diskPath << ": " << checker.Tables() << " table(s), "
              << checker.DataRecords() << " record(s), " << checker.Pages() << " page(s)\n";
    for (const std::string& note : checker.Notes()) std::cout << "note: " << note << "\n";
    if (problems.empty()) {
      std::cout << "sound\n";
    } else {
      // Lists the problems after the first, up to the cap. The first problem is printed last, as
      // the FAILED line.
      for (size_t i = 1; i < problems.size() && i < kMaxProblemsListed; ++i) {
        std::cout << "problem: " << problems[i] << "\n";
      }
      std::cout << "FAILED: " << problems.front() << "\n";
    }
  }
  return problems.empty() ? kExitOk : kExitFailure;
}

}  // namespace wmk
