// Support of the campaigns that run the wmk tool as real processes over DATA-shaped files:
// the CSV rows of one importer, what a file holds of each importer (read through the driver),
// the progress an importer reported, and the campaign's sizes from the environment.
//
// Every importer has a tag; its rows carry USERIDs "<tag>-0000000", "<tag>-0000001", ... in
// the order of its CSV, so that the rows a file holds of it must be exactly its first N.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace wmk_test {

// The declaration of the DATA table as `wmk dump` prints it.
std::string DataDeclaration();

// Writes the CSV (header row first) of `count` rows of importer `tag`.
void WriteDataRows(const std::string& path, const std::string& tag, int count, uint64_t seed);

// What a file holds, read through the driver with one access mode.
struct Holding {
  int error = 0;          // the error of the open or of a read (0: none)
  std::string problem;    // rows of a tag out of sequence, counts that disagree
  int records = 0;        // RECORDS of the file
  std::map<std::string, int> rows;  // per tag: how many of its first rows the file holds
  int Rows(const std::string& tag) const {
    auto it = rows.find(tag);
    return it == rows.end() ? 0 : it->second;
  }
};
// Reads every record in the order of the USERID key. `write` opens for writing (which
// recovers an unfinished commit), else read-only; both deny nothing to others.
Holding ReadHolding(const std::string& path, bool write);

// What a file holds, counted instead of read, at a cost of a few reads whatever the size of the
// file: RECORDS of the file and of every key must agree; `counted` gets RECORDS less the rows
// of `known` (tag -> rows), and a GET in the USERID key must find the first and the last row
// of every tag and not the row after its last. Wrong counts or rows go to `problem`.
Holding CountHolding(const std::string& path, bool write, const std::string& counted,
                     const std::map<std::string, int>& known);

// True when the header of the file names no unfinished commit (its two lengths agree).
bool HeaderSettled(const std::string& path);

// The number of rows the last "committed N" line of a progress log reports (0: none).
int ReportedCommitted(const std::string& logPath);

// Campaign sizes: a number from the environment variable `name`, else `fallback`.
long EnvNumber(const char* name, long fallback);
// A folder for scratch files: MIVO_STRESS_DIR, else /dev/shm when it exists, else the
// temporary folder. Removed with its contents at the end.
class CampaignFolder {
 public:
  explicit CampaignFolder(const std::string& prefix);
  ~CampaignFolder();
  CampaignFolder(const CampaignFolder&) = delete;
  CampaignFolder& operator=(const CampaignFolder&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace wmk_test
