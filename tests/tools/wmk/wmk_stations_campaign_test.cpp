// Stations at scale: four wmk importers (processes) add to one shared file at once, two in
// bulk transactions and two committing every row alone, while readers export the file in key
// order and check it over and over. No station may meet a false corruption or give up, every
// export and check must succeed and show whole commits only (of each importer the rows a
// reader sees are its first N, N a whole number of its transactions), and at the end the file
// holds every row of every importer and is sound.
//
// MIVO_STATION_RUNS sets the runs (default 1), MIVO_STATION_ROWS the rows of a bulk importer
// (default 2,000, in transactions of 100 and of 40; the single-row importers add a tenth of
// it each), MIVO_STATION_PREFILL the rows the file holds before (default 20,000, so that every
// export and check reads tens of thousands of records while the stations commit). Every
// station waits for its turn at most as long as the driver's update-lock wait (30 s), so a bulk
// transaction must take well under that; a `wmk check` copies the file under its reader slot
// and lets the slot go, so however long it reads, no commit waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "data_campaign.h"
#include "wmk_process.h"

namespace wmk_test {
namespace {

namespace fs = std::filesystem;

struct Importer {
  std::string tag;
  int rows = 0;
  int unit = 1;  // rows per transaction
};

// Per tag, the USERIDs an export lists (third column), in order.
std::map<std::string, std::vector<std::string>> ExportedIds(const std::string& csv) {
  std::map<std::string, std::vector<std::string>> ids;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t first = line.find(',');
    const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    const size_t third = second == std::string::npos ? second : line.find(',', second + 1);
    if (third == std::string::npos) {
      ids[""].push_back(line);
      continue;
    }
    const std::string id = line.substr(second + 1, third - second - 1);
    ids[id.substr(0, id.rfind('-'))].push_back(id);
  }
  return ids;
}

// Empty when every importer's rows in an export are its first N, in order, N whole commits.
std::string WholeCommitsProblem(const std::string& csv, const std::vector<Importer>& importers, int prefill) {
  const auto ids = ExportedIds(csv);
  if (ids.count("")) return "a malformed line: " + ids.at("").front();
  auto rowsOf = [&](const std::string& tag) { return ids.count(tag) ? ids.at(tag).size() : size_t{0}; };
  if (rowsOf("pre") != size_t(prefill)) return "prefilled rows: " + std::to_string(rowsOf("pre"));
  for (const Importer& imp : importers) {
    if (!ids.count(imp.tag)) continue;
    const auto& list = ids.at(imp.tag);
    for (size_t i = 0; i < list.size(); ++i) {
      char want[32];
      std::snprintf(want, sizeof want, "%s-%07zu", imp.tag.c_str(), i);
      if (list[i] != want) return "found " + list[i] + " where " + want + " belongs";
    }
    if (list.size() % size_t(imp.unit) != 0 && list.size() != size_t(imp.rows)) {
      return std::to_string(list.size()) + " rows of " + imp.tag + ": no whole transactions of " +
             std::to_string(imp.unit);
    }
  }
  return {};
}

TEST(StationsCampaign, FourImportersWhileReadersExportInKeyOrder) {
  const long runs = EnvNumber("MIVO_STATION_RUNS", 1);
  const int bulk = int(EnvNumber("MIVO_STATION_ROWS", 2000));
  const std::vector<Importer> importers = {
      {"bulk1", bulk, 100}, {"bulk2", bulk, 40}, {"single1", bulk / 10, 1}, {"single2", bulk / 10, 1}};
  const int prefill = int(EnvNumber("MIVO_STATION_PREFILL", 20000));
  CampaignFolder folder("wmk-stations");
  std::ofstream(folder.File("data.decl")) << DataDeclaration();
  WriteDataRows(folder.File("prefill.csv"), "pre", prefill, 3);
  for (size_t i = 0; i < importers.size(); ++i) {
    WriteDataRows(folder.File(importers[i].tag + ".csv"), importers[i].tag, importers[i].rows, 100 + i);
  }
  long exports = 0, checks = 0, totalRows = 0, fileRecords = 0;
  for (long run = 1; run <= runs && !::testing::Test::HasFailure(); ++run) {
    const std::string path = folder.File("shared.wmk");
    fs::remove(path);
    ASSERT_EQ(RunWmk({"create", path, "--declare", folder.File("data.decl")}).status, 0);
    ASSERT_EQ(RunWmk({"import", path, "--csv", folder.File("prefill.csv")}).status, 0);
    std::vector<pid_t> pids;
    for (const Importer& imp : importers) {
      fs::remove(folder.File(imp.tag + ".log"));
      pids.push_back(StartWmk({"import", path, "--csv", folder.File(imp.tag + ".csv"), "--commit-every",
                               std::to_string(imp.unit), "--progress-log", folder.File(imp.tag + ".log")},
                              folder.File(imp.tag + ".out")));
    }
    // Readers until every importer is done: exports in key order, and checks.
    std::atomic<bool> importing{true};
    std::mutex failures;
    std::vector<std::string> problems;
    std::atomic<long> exported{0}, checked{0};
    auto reader = [&](int number) {
      const std::string out = folder.File("reader" + std::to_string(number) + ".csv");
      for (long round = 0; importing; ++round) {
        // Readers that never pause could keep a committing station from ever finding every
        // reader slot free (it waits 30 s at most): a reader at a desk pauses.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (number == 2 && round % 2 == 1) {
          Result check = RunWmk({"check", path});
          ++checked;
          if (check.status != 0 || LastLine(check.out) != "sound") {
            std::lock_guard<std::mutex> guard(failures);
            problems.push_back("check: " + check.out + check.err);
          }
          continue;
        }
        Result r = RunWmk({"export", path, "--key", "DAT:KeyUserId", "--out", out});
        ++exported;
        std::string problem = r.status == 0 ? WholeCommitsProblem(ReadAll(out), importers, prefill)
                                            : "export failed: " + r.err;
        if (!problem.empty()) {
          std::lock_guard<std::mutex> guard(failures);
          problems.push_back(problem);
        }
      }
    };
    std::thread first(reader, 1), second(reader, 2);
    std::vector<int> statuses;
    for (pid_t pid : pids) statuses.push_back(WaitWmk(pid));
    importing = false;
    first.join();
    second.join();
    exports += exported;
    checks += checked;
    for (size_t i = 0; i < importers.size(); ++i) {
      const Importer& imp = importers[i];
      EXPECT_EQ(statuses[i], 0) << "run " << run << ", " << imp.tag << ": "
                                << ReadAll(folder.File(imp.tag + ".out"));
      EXPECT_EQ(ReportedCommitted(folder.File(imp.tag + ".log")), imp.rows) << "run " << run << ", " << imp.tag;
    }
    for (const std::string& p : problems) ADD_FAILURE() << "run " << run << ": " << p;
    EXPECT_GT(exported, 0);
    // Nothing lost: every row of every importer, and a sound file.
    const Holding held = ReadHolding(path, false);
    EXPECT_EQ(held.error, 0);
    EXPECT_EQ(held.problem, "");
    EXPECT_EQ(held.Rows("pre"), prefill);
    fileRecords = held.records;
    for (const Importer& imp : importers) {
      EXPECT_EQ(held.Rows(imp.tag), imp.rows) << "run " << run << ", " << imp.tag;
      totalRows += imp.rows;
    }
    Result check = RunWmk({"check", path});
    EXPECT_EQ(LastLine(check.out), "sound") << check.out;
  }
  std::cout << "[ stations ] " << runs << " run(s) of " << importers.size() << " importers, " << totalRows
            << " rows imported into a file of " << prefill << " (" << fileRecords << " records at the end), "
            << exports << " exports in key order and " << checks << " checks while they ran\n";
}

}  // namespace
}  // namespace wmk_test
