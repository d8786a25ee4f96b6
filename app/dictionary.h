// The program's data dictionary: the file DATA (one record per company at which the user
// holds an account), its keys, its file and relation managers and the dictionary's start-up
// and shut-down.
#pragma once

#include <string>
#include <string_view>

#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "framework/relation_manager.h"
#include "runtime/files/file_descriptor.h"

namespace mivo::app {

// The program's error manager (created by the entry, used by every manager).
extern ErrorClass GlobalErrors;

// DATA: the record file (WMK driver, CREATE and THREAD), prefix DAT, 200-byte record.
extern files::FileDescriptor DATA;

// The fields of DAT:Record by number.
enum DataField : int {
  DAT_COMPANY = 1,
  DAT_RATES = 2,
  DAT_USERID = 3,
  DAT_PASSWORD = 4,
  DAT_REFURL = 5,
  DAT_RECEIVEDCHECK = 6,
};

// DAT:Record laid out as the driver stores it: space-padded fixed-length texts.
struct DataRecord {
  char COMPANY[20];
  char RATES[20];
  char USERID[20];
  char PASSWORD[20];
  char REFURL[100];
  char RECEIVEDCHECK[20];
};
static_assert(sizeof(DataRecord) == 200, "DAT:Record is 200 bytes");

// The running thread's DAT:Record (DATA is a THREAD file).
DataRecord& DAT_Record();

// The keys, in key-number order.
files::KeyDescriptor& DAT_KeyCompany();
files::KeyDescriptor& DAT_KeyRates();
files::KeyDescriptor& DAT_KeyUserId();
files::KeyDescriptor& DAT_KeyPassword();
files::KeyDescriptor& DAT_KeyRefUrl();
files::KeyDescriptor& DAT_KeyReceivedCheck();

// Pictures of the list and the report; the form shows DAT:REFURL whole.
constexpr std::string_view kListPicture = "@s20";
constexpr std::string_view kRefUrlFormPicture = "@s100";

// The file manager of DATA.
class HideAccessDATA : public FileManager {
 public:
  void Init();
  void Kill();
};

// The relation manager of DATA (DATA has no related files).
class HideRelateDATA : public RelationManager {
 public:
  void Init();
  void Kill() override;
};

extern HideAccessDATA Hide_Access_DATA;
extern HideRelateDATA Hide_Relate_DATA;
// Null until the dictionary is set up and after it is killed.
extern FileManager* Access_DATA;
extern RelationManager* Relate_DATA;

void DctInit();
void FilesInit();
void DctKill();

// The folder DATA's disk file ("data.WMK") lives in; empty (the default) for the current
// folder. Takes effect at the next open.
void SetDataFolder(std::string_view folder);
// The name the driver opens: "data", or folder + "/data" (the driver adds ".WMK").
const std::string& DataFileName();

}  // namespace mivo::app
