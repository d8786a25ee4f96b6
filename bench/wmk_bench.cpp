// Builds the DATA table (six 20/100-character STRING fields, six single-component NOCASE DUP
// keys) through the record-file format layer and reports pages written, file size, bytes per
// record and the page compression ratio; builds the same rows with the same six indexes
// (COLLATE NOCASE) in SQLite and reports its file size in the same run.
// WMK_BENCH_RECORDS overrides the record count (default 1,000,000), WMK_BENCH_COMMIT the
// records per commit (default 100,000), for both stores.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/character_tables.h"
#include "runtime/files/wmk/key_encoding.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/record_tree.h"
#include "runtime/files/wmk/table_definition.h"
#include "runtime/platform/file.h"
#include "runtime/values/field.h"

namespace {

using namespace mivo::wmk;

// The record count comes from WMK_BENCH_RECORDS, parsed as base 10. When the variable is unset,
// the count falls back to 1,000,000. Both benchmarks in this file read it, so they build the same
// number of rows.
size_t RecordCount() {
  const char* env = std::getenv("WMK_BENCH_RECORDS");
  return env ? std::strtoull(env, nullptr, 10) : 1000000;
}

// This value is the divisor of the commit modulus in both insert loops. A parsed zero therefore
// falls back to 100,000: "0", "abc" and an unset variable all give 100,000.
size_t RecordsPerCommit() {
  const char* env = std::getenv("WMK_BENCH_COMMIT");
  size_t n = env ? std::strtoull(env, nullptr, 10) : 100000;
  return n ? n : 100000;
}

// Holds one generated row, with its six strings in field order. The strings are cut to their field
// widths only when they are packed or bound.
struct Row {
  std::string fields[6];
};

// Each offset is the previous offset plus the previous width: 80 + 100 = 180, and 180 + 20 = 200.
// The six fields therefore tile the 200-byte record exactly, with no gaps.
constexpr uint16_t kOffsets[6] = {0, 20, 40, 60, 80, 180};
constexpr uint16_t kSizes[6] = {20, 20, 20, 20, 100, 20};

// Plausible account rows: company names from a small vocabulary (many duplicates), rates,
// ids, passwords, referral URLs and check notes.
class RowMaker {
 public:
  // Every value is drawn from rng_. Adding or removing a draw shifts all later rows. The company
  // is two of 24 words plus one of 7 kinds, so there are at most 24 * 24 * 7 = 4,032 distinct
  // names, and the company key holds many duplicates.
  Row Make() {
    static const char* words[] = {"Alpha", "Blue", "Cash", "Delta", "Easy", "First", "Gold", "Home",
                                  "Inbox", "Jet",   "King", "Lucky", "Max",  "Net",   "Open", "Prime",
                                  "Quick", "Red",   "Star", "Top",   "Union", "Value", "Web", "Zen"};
    static const char* kinds[] = {"Rewards", "Surveys", "Mail", "Clicks", "Cash", "Points", "Offers"};
    Row r;
    std::string company = std::string(words[rng_() % 24]) + words[rng_() % 24] + " " + kinds[rng_() % 7];
    r.fields[0] = company;
    // Rates look like "3.7c/click". There are only 5 * 10 = 50 distinct values.
    r.fields[1] = std::to_string(rng_() % 5) + "." + std::to_string(rng_() % 10) + "c/click";
    r.fields[2] = "user" + std::to_string(rng_() % 100000);
    r.fields[3] = Random(8 + rng_() % 6);
    // The host is the company text before its first space, lowercased. For example, "AlphaBlue
    // Rewards" gives "alphablue", so the URL repeats the company's prefix.
    std::string host = company.substr(0, company.find(' '));
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    r.fields[4] = "http://www." + host + ".com/ref.php?id=" + std::to_string(rng_() % 1000000);
    // A nonzero remainder, which occurs two times in three, leaves the note empty. In that case
    // the packed field is all spaces.
    r.fields[5] = rng_() % 3 ? "" : "$" + std::to_string(rng_() % 100) + ".00 on 0" + std::to_string(1 + rng_() % 9) + "/2001";
    return r;
  }

 private:
  // Builds n characters, each picked by rng_() % 32 from the 32-character alphabet string.
  std::string Random(size_t n) {
    std::string s(n, ' ');
    for (char& c : s) c = "abcdefghijkmnpqrstuvwxyz23456789"[rng_() % 32];
    return s;
  }
  // The fixed seed makes every run of the same build generate the same rows.
  std::mt19937 rng_{20010401};
};

// Builds the schema for 200-byte records. Field i gets index i + 1, the offset and width from
// kOffsets and kSizes, and its own key. Each key has one component that names field i (0-based)
// and carries the kKeyDup and kKeyNoCase attributes. Key k therefore encodes exactly field k.
TableDefinition DataDefinition() {
  TableDefinition d;
  d.recordSize = 200;
  const char* labels[6] = {"DAT:COMPANY", "DAT:RATES", "DAT:USERID", "DAT:PASSWORD", "DAT:REFURL", "DAT:RECEIVEDCHECK"};
  const char* keys[6] = {"DAT:KeyCompany", "DAT:KeyRates", "DAT:KeyUserId", "DAT:KeyPassword", "DAT:KeyRefUrl",
                         "DAT:KeyReceivedCheck"};
  for (uint16_t i = 0; i < 6; ++i) {
    FieldDef f;
    f.type = uint8_t(mivo::FieldType::String);
    f.offset = kOffsets[i];
    f.label = labels[i];
    f.size = f.stringSize = kSizes[i];
    f.index = uint16_t(i + 1);
    f.picture = "@s20";
    d.fields.push_back(f);
    KeyDef k;
    k.label = keys[i];
    k.attributes = kKeyDup | kKeyNoCase;
    k.components = {{i, 0}};
    d.keys.push_back(k);
  }
  return d;
}

// Sums gathered by MeasurePages over every page it could read.
struct FileFigures {
  uint64_t pages = 0, storedBytes = 0, expandedBytes = 0, slotBytes = 0;
};

// Walks each block size class n from 1 up to kBlockCount - 1. Within a class, refs run from the
// header's blockStart[n] to blockEnd[n] in steps of n, so each page of class n spans n units. The
// walk reads only the first 64 bytes of each page and skips pages whose read fails without
// counting them. It adds the 16-bit little-endian values at bytes 4 and 6 to storedBytes and
// expandedBytes. For example, a class-3 page adds 3 * kUnitSize to slotBytes.
FileFigures MeasurePages(Pager& pager) {
  FileFigures f;
  const FileHeader& h = pager.Header();
  uint8_t head[64];
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    for (uint32_t ref = h.blockStart[n]; ref < h.blockEnd[n]; ref += n) {
      if (!pager.ReadBlocks(PageOffset(ref), head, sizeof head).ok()) continue;
      ++f.pages;
      f.storedBytes += Get16LE(head + 4);
      f.expandedBytes += Get16LE(head + 6);
      f.slotBytes += uint64_t(n) * kUnitSize;
    }
  }
  return f;
}

void BM_BuildDataTable(benchmark::State& state) {
  size_t count = RecordCount(), perCommit = RecordsPerCommit();
  std::string path = (std::filesystem::temp_directory_path() / "wmk_bench_data.wmk").string();
  for (auto _ : state) {
    // Each iteration starts from an empty file, so figures never include pages from an earlier
    // build.
    std::filesystem::remove(path);
    std::unique_ptr<mivo::platform::File> file;
    // A nonzero return from Open is treated as failure.
    if (mivo::platform::DiskFileSystem().Open(path, mivo::platform::OpenMode::ReadWrite,
                                              mivo::platform::CreateMode::CreateAlways, &file)) {
      state.SkipWithError("cannot create the file");
      return;
    }
    // The cache capacity is raised to 1 << 20 = 1,048,576 after Load.
    Pager pager(file.get(), nullptr);
    pager.Load();
    pager.SetCacheCapacity(1 << 20);
    RecordTree tree(&pager);
    TableDefinition def = DataDefinition();
    CharacterTables tables = CharacterTables::Default(false);
    uint32_t table;
    // The table number is drawn from the same NextNumber counter as the record numbers below.
    pager.NextNumber(&table);
    // The catalog is written before any data: the table name pointing at the number, the
    // definition split into numbered chunks, and the character tables block.
    tree.Insert(TableNameKey("UNNAMED"), TableNameData(table));
    auto chunks = DefinitionChunks(WriteDefinition(def));
    for (size_t i = 0; i < chunks.size(); ++i) tree.Insert(DefinitionChunkKey(table, uint16_t(i)), chunks[i]);
    std::string block(reinterpret_cast<const char*>(tables.Block().data()), kCharacterTablesSize);
    tree.Insert(CharacterTablesKey(table), CharacterTablesData(false, block));
    RowMaker maker;
    uint8_t buffer[200];
    std::string value;
    for (size_t i = 0; i < count; ++i) {
      Row row = maker.Make();
      // The buffer is space-filled before packing, so a field shorter than its width ends in
      // spaces. Longer text is cut to kSizes[f].
      std::memset(buffer, ' ', sizeof buffer);
      for (int f = 0; f < 6; ++f) {
        std::memcpy(buffer + kOffsets[f], row.fields[f].data(), std::min<size_t>(row.fields[f].size(), kSizes[f]));
      }
      uint32_t number;
      pager.NextNumber(&number);
      // Each row is stored under its new record number. Six key entries then follow, each from
      // EncodeKeyValue over the packed buffer. The value of a key entry is the record number in
      // big-endian form, and the loop stops at the first failing insert.
      Status st = tree.Insert(DataRecordKey(table, number), std::string_view(reinterpret_cast<char*>(buffer), 200));
      for (uint8_t k = 0; k < 6 && st.ok(); ++k) {
        EncodeKeyValue(def, def.keys[k], buffer, 200, tables, &value);
        st = tree.Insert(KeyEntryKey(table, uint8_t(kFirstKeyNumber + k), value, number, true), BigEndian32(number));
      }
      // With 1,000,000 records and 100,000 per commit, commits happen after i = 99,999, 199,999
      // and so on up to 999,999. That gives ten commits, plus the final one after the statistics.
      if (st.ok() && (i + 1) % perCommit == 0) st = pager.CommitInPlace();
      if (!st.ok()) {
        state.SkipWithError("insert failed");
        return;
      }
    }
    // Statistics records for the data kind and each of the six keys carry the full count.
    tree.Insert(StatisticsKey(table, kKindDataRecord), StatisticsData(uint32_t(count), 0));
    for (uint8_t k = 0; k < 6; ++k) {
      tree.Insert(StatisticsKey(table, uint8_t(kFirstKeyNumber + k)), StatisticsData(uint32_t(count), 0));
    }
    pager.CommitInPlace();
    FileFigures figures = MeasurePages(pager);
    uint64_t size = std::filesystem::file_size(path);
    state.counters["records"] = double(count);
    state.counters["pages_written"] = double(pager.PagesWritten());
    state.counters["pages_moved"] = double(pager.PagesMoved());
    state.counters["moves_per_record"] = double(pager.PagesMoved()) / double(count);
    state.counters["pages_in_file"] = double(figures.pages);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["bytes_per_record"] = double(size) / double(count);
    // The ratio divides the summed expanded sizes by the stored sizes from the page heads.
    // slot_fill compares the stored bytes with the space their size classes reserve.
    state.counters["compression_ratio"] = double(figures.expandedBytes) / double(figures.storedBytes);
    state.counters["slot_fill"] = double(figures.storedBytes) / double(figures.slotBytes);
  }
  std::filesystem::remove(path);
}

// Journaling and syncing are off, and everything runs in one exec that ends with BEGIN, so a
// transaction is open. Every perCommit rows, "COMMIT; BEGIN;" closes it and opens the next, and
// the final COMMIT closes the last one.
void BM_SqliteDataTable(benchmark::State& state) {
  size_t count = RecordCount(), perCommit = RecordsPerCommit();
  std::string path = (std::filesystem::temp_directory_path() / "wmk_bench_data.sqlite").string();
  for (auto _ : state) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                 "CREATE TABLE data(company TEXT, rates TEXT, userid TEXT, password TEXT, refurl TEXT,"
                 " receivedcheck TEXT);"
                 "CREATE INDEX k1 ON data(company COLLATE NOCASE);"
                 "CREATE INDEX k2 ON data(rates COLLATE NOCASE);"
                 "CREATE INDEX k3 ON data(userid COLLATE NOCASE);"
                 "CREATE INDEX k4 ON data(password COLLATE NOCASE);"
                 "CREATE INDEX k5 ON data(refurl COLLATE NOCASE);"
                 "CREATE INDEX k6 ON data(receivedcheck COLLATE NOCASE);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
    RowMaker maker;
    for (size_t i = 0; i < count; ++i) {
      Row row = maker.Make();
      for (int f = 0; f < 6; ++f) {
        // Each value is cut to the same width as the WMK field. Unlike the packed record, the
        // value carries no trailing spaces.
        std::string v = row.fields[f].substr(0, kSizes[f]);
        // SQLITE_TRANSIENT makes SQLite copy the text, because v is destroyed at the end of each
        // field iteration, before sqlite3_step runs.
        sqlite3_bind_text(insert, f + 1, v.data(), int(v.size()), SQLITE_TRANSIENT);
      }
      sqlite3_step(insert);
      sqlite3_reset(insert);
      if ((i + 1) % perCommit == 0) sqlite3_exec(db, "COMMIT; BEGIN;", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    uint64_t size = std::filesystem::file_size(path);
    state.counters["records"] = double(count);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["bytes_per_record"] = double(size) / double(count);
  }
  std::filesystem::remove(path);
}

// Each benchmark runs once, since one iteration already builds the whole table, and time is
// reported in seconds.
BENCHMARK(BM_BuildDataTable)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SqliteDataTable)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
