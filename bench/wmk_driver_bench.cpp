// The WMK driver against SQLite on the DATA table: six STRING fields (200-byte records) and six
// single-component NOCASE DUP keys, the same schema in SQLite with six indexes COLLATE NOCASE.
// Durability is matched: every WMK commit flushes to disk, SQLite runs with synchronous=FULL,
// once with journal_mode=WAL and once with journal_mode=DELETE.
//
//   BulkAdd         100,000 ADDs inside one LOGOUT/COMMIT (one INSERT transaction)
//   DurableAdd      1,000 ADDs, each committed on its own (autocommit INSERTs)
//   ScanKeyOrder    every record in the order of the first key (ORDER BY company NOCASE)
//   GetByKey        100,000 GETs by a key value (indexed equality lookups)
// Scan and lookups run over WMK_DRIVER_BENCH_RECORDS records (default 1,000,000); the file
// sizes of that table are reported as counters of the scan benchmarks.
// The files live in WMK_DRIVER_BENCH_DIR (default: the system's temporary folder).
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

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "runtime/files/transaction.h"
#include "runtime/files/wmk/wmk_driver.h"

namespace {

using namespace mivo::files;
namespace fs = std::filesystem;

// This is the same 200-byte layout as the record-file benchmark. kColumns lists the SQLite column
// names in field order.
constexpr int kFields = 6;
constexpr uint32_t kOffsets[kFields] = {0, 20, 40, 60, 80, 180};
constexpr uint32_t kSizes[kFields] = {20, 20, 20, 20, 100, 20};
constexpr const char* kColumns[kFields] = {"company", "rates",  "userid",
                                           "password", "refurl", "receivedcheck"};

size_t ScanRecords() {
  const char* env = std::getenv("WMK_DRIVER_BENCH_RECORDS");
  return env != nullptr ? std::strtoull(env, nullptr, 10) : 1000000;
}

// The directory is created on every call if it is absent. A failure throws, because the
// std::filesystem call is made without an error_code.
fs::path BenchDir() {
  const char* env = std::getenv("WMK_DRIVER_BENCH_DIR");
  fs::path dir = env != nullptr ? fs::path(env) : fs::temp_directory_path() / "wmk-driver-bench";
  fs::create_directories(dir);
  return dir;
}

struct Row {
  std::string fields[kFields];
};

// Plausible account rows: company names from a small vocabulary (many duplicates), rates,
// user ids, passwords, referral URLs and check notes.
class RowMaker {
 public:
  // Callers pass different seeds so that each benchmark group gets its own rows: the default for
  // bulk, 7 for durable, and 99 for the big table.
  explicit RowMaker(uint32_t seed = 20010401) : rng_(seed) {}
  Row Make() {
    static const char* words[] = {"Alpha", "Blue", "Cash", "Delta", "Easy", "First", "Gold",
                                  "Home", "Inbox", "Jet", "King", "Lucky", "Max", "Net", "Open",
                                  "Prime", "Quick", "Red", "Star", "Top", "Union", "Value",
                                  "Web", "Zen"};
    static const char* kinds[] = {"Rewards", "Surveys", "Mail", "Clicks", "Cash", "Points",
                                  "Offers"};
    Row r;
    r.fields[0] = std::string(words[rng_() % 24]) + words[rng_() % 24] + " " + kinds[rng_() % 7];
    r.fields[1] = std::to_string(rng_() % 5) + "." + std::to_string(rng_() % 10) + "c/click";
    // User ids span up to 10,000,000 values, so in the big table most lookup values match few
    // rows.
    r.fields[2] = "user" + std::to_string(rng_() % 10000000);
    r.fields[3] = Random(8 + rng_() % 6);
    // The host is six random characters, not the company prefix.
    r.fields[4] = "http://www." + Random(6) + ".com/ref.php?id=" + std::to_string(rng_() % 1000000);
    r.fields[5] = rng_() % 3 ? "" : "$" + std::to_string(rng_() % 100) + ".00 on 04/2001";
    return r;
  }

 private:
  std::string Random(size_t n) {
    std::string s(n, ' ');
    for (char& c : s) c = "abcdefghijkmnpqrstuvwxyz23456789"[rng_() % 32];
    return s;
  }
  std::mt19937 rng_;
};

// --- WMK ------------------------------------------------------------------------------------

struct WmkTable {
  // path is declared before file, so it is constructed before file is initialized from its address
  // in the member initializer list.
  std::string path;
  FileDescriptor file;

  explicit WmkTable(std::string at) : path(std::move(at)), file(Declare(&path)) {}

  // Keys are referred to later by position: Key(1) is used for the company scan and Key(3) for the
  // user id lookup. Reordering the .Key calls changes which index those benchmarks use.
  static FileDescriptor Declare(const std::string* path) {
    const uint16_t dupNoCase = KeyAttr::Dup | KeyAttr::NoCase;
    return FileDeclaration("DATA")
        .Prefix("DAT").Driver("WMK").Create().NameVariable(path)
        .String("COMPANY", 20, "@s20").String("RATES", 20, "@s20")
        .String("USERID", 20, "@s20").String("PASSWORD", 20, "@s20")
        .String("REFURL", 100, "@s100").String("RECEIVEDCHECK", 20, "@s20")
        .Key("KeyCompany", {"COMPANY"}, dupNoCase).Key("KeyRates", {"RATES"}, dupNoCase)
        .Key("KeyUserId", {"USERID"}, dupNoCase).Key("KeyPassword", {"PASSWORD"}, dupNoCase)
        .Key("KeyRefUrl", {"REFURL"}, dupNoCase)
        .Key("KeyReceivedCheck", {"RECEIVEDCHECK"}, dupNoCase)
        .Build();
  }

  // Errors are reported through mivo::ERRORCODE() after each call, not through return values. A
  // failed Create stops the method before Open is tried. The remove ignores a missing file.
  bool Fresh() {
    std::error_code ec;
    fs::remove(path, ec);
    Create(file);
    if (mivo::ERRORCODE() != 0) return false;
    Open(file, AccessMode::ReadWrite | AccessMode::DenyNone);
    return mivo::ERRORCODE() == 0;
  }
  bool OpenExisting() {
    Open(file, AccessMode::ReadWrite | AccessMode::DenyNone);
    return mivo::ERRORCODE() == 0;
  }
  // Each field is space-filled to its width before the text is copied in. For example, "user42" in
  // the 20-byte USERID field becomes 6 characters followed by 14 spaces.
  void Fill(const Row& row) {
    uint8_t* record = file.Record();
    for (int f = 0; f < kFields; ++f) {
      std::memset(record + kOffsets[f], ' ', kSizes[f]);
      std::memcpy(record + kOffsets[f], row.fields[f].data(),
                  std::min<size_t>(row.fields[f].size(), kSizes[f]));
    }
  }
  ~WmkTable() { Close(file); }
};

// --- SQLite ---------------------------------------------------------------------------------

struct SqliteTable {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;

  ~SqliteTable() { Reset(); }
  // Statements are finalized before the connection is closed; sqlite3_close refuses a connection
  // that still has unfinalized statements. Both pointers are cleared, so a second Reset does
  // nothing and Open can reuse the object.
  void Reset() {
    if (insert != nullptr) sqlite3_finalize(insert);
    if (db != nullptr) sqlite3_close(db);
    insert = nullptr;
    db = nullptr;
  }
  // Any SQL error prints SQLite's message and aborts, so the benchmarks never measure a half-built
  // schema.
  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
      sqlite3_free(message);
      std::abort();
    }
  }
  void Open(const std::string& path, const char* journal, bool fresh) {
    Reset();
    if (fresh) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
    }
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    Exec(std::string("PRAGMA journal_mode=") + journal);
    Exec("PRAGMA synchronous=FULL");
    if (fresh) {
      std::string create = "CREATE TABLE data(";
      for (int f = 0; f < kFields; ++f) create += std::string(f ? "," : "") + kColumns[f] + " TEXT";
      Exec(create + ")");
      for (int f = 0; f < kFields; ++f) {
        Exec(std::string("CREATE INDEX key_") + kColumns[f] + " ON data(" + kColumns[f] +
             " COLLATE NOCASE)");
      }
    }
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
  }
  // SQLITE_STATIC is used without copying, so the row's strings must stay alive until sqlite3_step
  // finishes. Any result other than SQLITE_DONE aborts.
  void Insert(const Row& row) {
    for (int f = 0; f < kFields; ++f) {
      sqlite3_bind_text(insert, f + 1, row.fields[f].data(), static_cast<int>(row.fields[f].size()),
                        SQLITE_STATIC);
    }
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
};

// Sums the main file and its -wal file; a file that is missing adds 0 through the error_code. In
// WAL mode, committed pages can still sit in the -wal file, so it is counted too.
uint64_t FileBytes(const std::string& path) {
  std::error_code ec;
  uint64_t total = 0;
  for (const char* suffix : {"", "-wal"}) {
    const auto size = fs::file_size(path + suffix, ec);
    if (!ec) total += size;
  }
  return total;
}

// Generating the rows up front keeps row creation out of every timed region.
std::vector<Row> MakeRows(size_t count, uint32_t seed = 20010401) {
  RowMaker maker(seed);
  std::vector<Row> rows(count);
  for (Row& row : rows) row = maker.Make();
  return rows;
}

// --- Writing ----------------------------------------------------------------------------------

constexpr int kBulk = 100000;
constexpr int kDurable = 1000;

// The fresh file is set up while timing is paused. Logout(0, {&table.file}) then opens one
// transaction over the file, so all 100,000 ADDs are committed by the single Commit call.
void BM_WmkBulkAdd(benchmark::State& state) {
  const std::vector<Row> rows = MakeRows(kBulk);
  WmkTable table((BenchDir() / "bulk.wmk").string());
  for (auto _ : state) {
    state.PauseTiming();
    Close(table.file);
    if (!table.Fresh()) return state.SkipWithError("cannot create the WMK file");
    state.ResumeTiming();
    Logout(0, {&table.file});
    for (const Row& row : rows) {
      table.Fill(row);
      Add(table.file);
    }
    Commit();
    if (mivo::ERRORCODE() != 0) return state.SkipWithError(mivo::ERROR().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kBulk);
  // Measured closed: until then the file also holds the last commit's pending area.
  Close(table.file);
  state.counters["file_bytes"] = static_cast<double>(FileBytes(table.path));
}

// The journal mode comes from BENCHMARK_CAPTURE. Each iteration reopens a fresh database with
// timing paused, and times one explicit transaction. The connection stays open when file_bytes is
// read, so the -wal file counts.
void BM_SqliteBulkAdd(benchmark::State& state, const char* journal) {
  const std::vector<Row> rows = MakeRows(kBulk);
  SqliteTable table;
  const std::string path = (BenchDir() / "bulk.sqlite").string();
  for (auto _ : state) {
    state.PauseTiming();
    table.Open(path, journal, true);
    state.ResumeTiming();
    table.Exec("BEGIN");
    for (const Row& row : rows) table.Insert(row);
    table.Exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kBulk);
  state.counters["file_bytes"] = static_cast<double>(FileBytes(path));
}

// Uses seed 7. No Logout is issued, so each ADD runs as its own committed operation, matching
// SQLite's autocommit run.
void BM_WmkDurableAdd(benchmark::State& state) {
  const std::vector<Row> rows = MakeRows(kDurable, 7);
  WmkTable table((BenchDir() / "durable.wmk").string());
  for (auto _ : state) {
    state.PauseTiming();
    Close(table.file);
    if (!table.Fresh()) return state.SkipWithError("cannot create the WMK file");
    state.ResumeTiming();
    for (const Row& row : rows) {
      table.Fill(row);
      Add(table.file);  // outside a transaction every ADD commits and flushes by itself
    }
    if (mivo::ERRORCODE() != 0) return state.SkipWithError(mivo::ERROR().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kDurable);
}

// Without BEGIN, every Insert is its own transaction, synced under synchronous=FULL.
void BM_SqliteDurableAdd(benchmark::State& state, const char* journal) {
  const std::vector<Row> rows = MakeRows(kDurable, 7);
  SqliteTable table;
  const std::string path = (BenchDir() / "durable.sqlite").string();
  for (auto _ : state) {
    state.PauseTiming();
    table.Open(path, journal, true);
    state.ResumeTiming();
    for (const Row& row : rows) table.Insert(row);  // autocommit: one durable commit each
  }
  state.SetItemsProcessed(state.iterations() * kDurable);
}

// --- Reading ----------------------------------------------------------------------------------

// The big table of both engines, built once per run (outside every timing).
struct ReadTables {
  std::string wmkPath, sqlitePath;
  std::vector<std::string> userIds;  // lookup values, in random order
  // Stays false unless both engines' tables were built, and every read benchmark skips when it is
  // false.
  bool ok = false;
};

// The function-local static runs the builder lambda once, on first use, so the scan and lookup
// benchmarks share one build. File names include the record count, so runs with different sizes
// never reuse each other's files.
const ReadTables& BigTables() {
  static ReadTables tables = [] {
    ReadTables t;
    const size_t count = ScanRecords();
    t.wmkPath = (BenchDir() / ("scan-" + std::to_string(count) + ".wmk")).string();
    t.sqlitePath = (BenchDir() / ("scan-" + std::to_string(count) + ".sqlite")).string();
    const std::vector<Row> rows = MakeRows(count, 99);
    {
      WmkTable table(t.wmkPath);
      if (!table.Fresh()) return t;
      // WMK rows go in transactions of 50,000. For example, 1,000,000 rows make 20 transactions;
      // std::min cuts the last batch short when the count is not a multiple. Leaving the inner
      // scope closes the WMK file before SQLite is built.
      constexpr size_t kBatch = 50000;
      for (size_t at = 0; at < rows.size(); at += kBatch) {
        Logout(0, {&table.file});
        for (size_t i = at; i < std::min(rows.size(), at + kBatch); ++i) {
          table.Fill(rows[i]);
          Add(table.file);
        }
        Commit();
        if (mivo::ERRORCODE() != 0) return t;
      }
    }
    {
      SqliteTable table;
      table.Open(t.sqlitePath, "DELETE", true);
      table.Exec("BEGIN");
      for (const Row& row : rows) table.Insert(row);
      table.Exec("COMMIT");
    }
    // 1,000 lookup ids are sampled from the generated rows with seed 5, so each one exists in both
    // tables.
    std::mt19937 rng(5);
    for (int i = 0; i < 1000; ++i) t.userIds.push_back(rows[rng() % rows.size()].fields[2]);
    t.ok = true;
    return t;
  }();
  return tables;
}

void BM_WmkScanKeyOrder(benchmark::State& state) {
  const ReadTables& big = BigTables();
  if (!big.ok) return state.SkipWithError("cannot build the WMK table");
  WmkTable table(big.wmkPath);
  if (!table.OpenExisting()) return state.SkipWithError("cannot open the WMK table");
  size_t seen = 0;
  for (auto _ : state) {
    seen = 0;
    // Set positions the file at the start of the first key's order. Next is called before each
    // test through the comma operator, and any nonzero ERRORCODE ends the pass, including at end
    // of file.
    Set(table.file.Key(1));
    while (Next(table.file), mivo::ERRORCODE() == 0) {
      benchmark::DoNotOptimize(table.file.Record()[0]);
      ++seen;
    }
  }
  // seen holds the count from the last pass. A count that differs from the number of records
  // written turns the result into an error.
  if (seen != ScanRecords()) return state.SkipWithError("the scan missed records");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * seen));
  state.counters["file_bytes"] = static_cast<double>(FileBytes(big.wmkPath));
  state.counters["bytes_per_record"] = static_cast<double>(FileBytes(big.wmkPath)) / seen;
}

void BM_SqliteScanKeyOrder(benchmark::State& state) {
  const ReadTables& big = BigTables();
  if (!big.ok) return state.SkipWithError("cannot build the tables");
  SqliteTable table;
  table.Open(big.sqlitePath, "DELETE", false);
  sqlite3_stmt* scan = nullptr;
  // The ORDER BY uses the same collation as key_company, which lets SQLite walk that index.
  sqlite3_prepare_v2(table.db, "SELECT * FROM data ORDER BY company COLLATE NOCASE", -1, &scan,
                     nullptr);
  size_t seen = 0;
  for (auto _ : state) {
    seen = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      for (int c = 0; c < kFields; ++c) benchmark::DoNotOptimize(sqlite3_column_text(scan, c));
      ++seen;
    }
    // The reset rewinds the drained statement, so the next iteration scans again from the first
    // row.
    sqlite3_reset(scan);
  }
  sqlite3_finalize(scan);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * seen));
  state.counters["file_bytes"] = static_cast<double>(FileBytes(big.sqlitePath));
  state.counters["bytes_per_record"] = static_cast<double>(FileBytes(big.sqlitePath)) / seen;
}

constexpr int kGets = 100000;

// Key(3) is the user id key. Each GET places the id into the USERID field of the record buffer,
// space-padded to 20 bytes, and looks it up through that key. The loop cycles through the 1,000
// ids, so 100,000 GETs use each one 100 times.
void BM_WmkGetByKey(benchmark::State& state) {
  const ReadTables& big = BigTables();
  if (!big.ok) return state.SkipWithError("cannot build the WMK table");
  WmkTable table(big.wmkPath);
  if (!table.OpenExisting()) return state.SkipWithError("cannot open the WMK table");
  KeyDescriptor& byUser = table.file.Key(3);
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (int i = 0; i < kGets; ++i) {
      const std::string& id = big.userIds[static_cast<size_t>(i) % big.userIds.size()];
      uint8_t* field = table.file.Record() + kOffsets[2];
      std::memset(field, ' ', kSizes[2]);
      std::memcpy(field, id.data(), id.size());
      Get(table.file, byUser);
      found += mivo::ERRORCODE() == 0;
    }
  }
  if (found != kGets) return state.SkipWithError("a GET missed its record");
  state.SetItemsProcessed(state.iterations() * kGets);
}

// The NOCASE equality matches key_userid's collation, so the index can serve it. LIMIT 1 stops at
// the first match, like a single GET. Binding with SQLITE_STATIC relies on the ids living in the
// static table.
void BM_SqliteGetByKey(benchmark::State& state) {
  const ReadTables& big = BigTables();
  if (!big.ok) return state.SkipWithError("cannot build the tables");
  SqliteTable table;
  table.Open(big.sqlitePath, "DELETE", false);
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(table.db, "SELECT * FROM data WHERE userid = ? COLLATE NOCASE LIMIT 1", -1,
                     &get, nullptr);
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (int i = 0; i < kGets; ++i) {
      const std::string& id = big.userIds[static_cast<size_t>(i) % big.userIds.size()];
      sqlite3_bind_text(get, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      if (sqlite3_step(get) == SQLITE_ROW) {
        for (int c = 0; c < kFields; ++c) benchmark::DoNotOptimize(sqlite3_column_text(get, c));
        ++found;
      }
      sqlite3_reset(get);
    }
  }
  sqlite3_finalize(get);
  if (found != kGets) return state.SkipWithError("a lookup missed its row");
  state.SetItemsProcessed(state.iterations() * kGets);
}

// This global object's constructor runs before main. The WMK driver is therefore installed before
// any benchmark declares a file with Driver("WMK").
struct Installer {
  Installer() { mivo::wmk::InstallWmkDriver(); }
} installer;

}  // namespace

// Iteration counts are fixed because each iteration rebuilds files. Real time is used because disk
// writes and flushes do not show in CPU time. BENCHMARK_CAPTURE names each SQLite variant and
// passes its journal mode.
BENCHMARK(BM_WmkBulkAdd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_SqliteBulkAdd, wal, "WAL")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_SqliteBulkAdd, delete, "DELETE")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WmkDurableAdd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_SqliteDurableAdd, wal, "WAL")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_SqliteDurableAdd, delete, "DELETE")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WmkScanKeyOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SqliteScanKeyOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WmkGetByKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SqliteGetByKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
