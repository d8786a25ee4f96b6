// wmk stats: page and block statistics of a record file: the size blocks with their pages
// and the free space between them, pages per level and compression.
#include <iomanip>
#include <iostream>

#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/pager.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/json_writer.h"
#include "tools/wmk/open_store.h"
#include "tools/wmk/page_walk.h"
#include "tools/wmk/progress_bar.h"
#include "tools/wmk/store_reader.h"
#include "tools/wmk/target_file.h"

namespace wmk {

namespace {

// One row of the block table, built from the header's blockStart/blockEnd pair for one block
// index; every position and length in it is counted in units.
struct BlockRow {
  uint32_t units = 0;      // page size of the block
  uint32_t start = 0, end = 0;
  uint64_t pages = 0;      // slots in the block
  uint64_t reached = 0;    // pages of the tree found in it
  uint32_t freeBelow = 0;  // free units between the block below and this one
};

}  // namespace

int RunStats(const CommandLine& line) {
  TargetFile target;
  StoreReader store;
  // A nonzero status from OpenTargetStore is passed back unchanged as the exit status, and nothing
  // more is done here in that case.
  if (int status = OpenTargetStore(line, &target, &store); status != 0) return status;
  const mivo::wmk::FileHeader& header = store.Pages().Header();
  PageCensus census;
  std::string problem;
  // The bar starts with a total of 0 and is moved only by the walk's callback, which passes the
  // count of pages read so far through the void pointer.
  ProgressBar bar("Reading pages", 0);
  // A failing status stops the command with exit 1 before any statistics are written, while a text
  // left in problem is only reported after them, so a file with a problem still shows its numbers.
  mivo::wmk::Status st = WalkPages(store, &census, &problem,
                                   [](void* bar, uint64_t n) { static_cast<ProgressBar*>(bar)->Update(n); },
                                   &bar);
  // Finish runs before any report or error is written.
  bar.Finish();
  if (!st.ok()) {
    ReportError(target, ErrorFromStatus(st));
    return kExitFailure;
  }

  std::vector<BlockRow> rows;
  uint64_t freeUnits = 0, usedUnits = 0;
  // End of the last block kept so far; it starts at 0, so the first listed block's freeBelow
  // counts every unit before its start.
  uint32_t lowerEnd = 0;
  // The block index n is also the page size in units, so a block spanning end - start units holds
  // (end - start) / n slots; index 0 is never read. Example: n = 4, start 100, end 140, after a
  // kept block ending at 90, gives 10 pages and 10 free units below.
  for (uint32_t n = 1; n < mivo::wmk::kBlockCount; ++n) {
    const uint32_t start = header.blockStart[n], end = header.blockEnd[n];
    // Empty or inverted blocks are left out and do not move lowerEnd, so the next gap is measured
    // from the last block that was kept.
    if (end <= start) continue;
    BlockRow row{n, start, end, (end - start) / n, census.reachedPerBlock[n],
                 start > lowerEnd ? start - lowerEnd : 0};
    freeUnits += row.freeBelow;
    usedUnits += end - start;
    lowerEnd = end;
    rows.push_back(row);
  }

  // Both outputs report the same totals; JSON writes each count as a 64-bit signed integer.
  if (line.Flag("json")) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("size");
    json.Integer(static_cast<int64_t>(store.FileSize()));
    json.Key("changeCounter");
    json.Integer(header.changeCounter);
    json.Key("lastNumber");
    json.Integer(header.lastNumber);
    json.Key("usedUnits");
    json.Integer(static_cast<int64_t>(usedUnits));
    json.Key("freeUnits");
    json.Integer(static_cast<int64_t>(freeUnits));
    json.Key("pages");
    json.Integer(static_cast<int64_t>(census.pages));
    json.Key("pagesPerLevel");
    json.BeginArray();
    for (uint64_t n : census.pagesPerLevel) json.Integer(static_cast<int64_t>(n));
    json.EndArray();
    json.Key("compressedPages");
    json.Integer(static_cast<int64_t>(census.compressed));
    json.Key("storedBytes");
    json.Integer(static_cast<int64_t>(census.storedBytes));
    json.Key("uncompressedBytes");
    json.Integer(static_cast<int64_t>(census.uncompressedBytes));
    json.Key("records");
    json.Integer(static_cast<int64_t>(census.records));
    json.Key("blocks");
    json.BeginArray();
    for (const BlockRow& row : rows) {
      json.BeginObject();
      json.Key("units");
      json.Integer(row.units);
      json.Key("start");
      json.Integer(row.start);
      json.Key("end");
      json.Integer(row.end);
      json.Key("pages");
      json.Integer(static_cast<int64_t>(row.pages));
      json.Key("freeBelow");
      json.Integer(row.freeBelow);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
  } else {
    std::ostream& out = std::cout;
    out << "File size:          " << store.FileSize() << " bytes\n";
    out << "Change counter:     " << header.changeCounter << "\n";
    out << "Last number issued: " << header.lastNumber << "\n";
    out << "Page space:         " << usedUnits << " units in use, " << freeUnits
        << " units free between blocks (256 bytes a unit)\n";
    out << "Pages:              " << census.pages << " holding " << census.records << " records\n";
    // One line per level, numbered from 0 in the census's own order.
    for (size_t level = 0; level < census.pagesPerLevel.size(); ++level) {
      out << "  level " << level << ":          " << census.pagesPerLevel[level] << "\n";
    }
    out << "Compressed pages:   " << census.compressed << " (" << census.storedBytes
        << " bytes stored for " << census.uncompressedBytes << ")\n";
    if (!rows.empty()) {
      // std::left stays set on the stream, so every padded column after the headings is
      // left-aligned too; setw applies only to the next value, hence one before each column.
      out << "Blocks:\n  " << std::left << std::setw(8) << "UNITS" << std::setw(10) << "START"
          << std::setw(10) << "END" << std::setw(8) << "PAGES" << "FREE BELOW\n";
      for (const BlockRow& row : rows) {
        out << "  " << std::setw(8) << row.units << std::setw(10) << row.start << std::setw(10)
            << row.end << std::setw(8) << row.pages << row.freeBelow << "\n";
      }
    }
  }
  // A problem noted by the walk turns an otherwise complete report into exit 1, with a hint to run
  // the check command.
  if (!problem.empty()) {
    ReportError(target, problem + " (run wmk check)");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace wmk
