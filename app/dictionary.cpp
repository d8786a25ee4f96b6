// The data dictionary: the declaration of DATA, its two managers and DctInit/FilesInit/DctKill.
#include "app/dictionary.h"

#include "runtime/files/file_declaration.h"
#include "runtime/files/wmk/wmk_driver.h"

namespace mivo::app {
namespace {

// Every key of DATA takes both attributes, joined into one flag word.
constexpr uint16_t kDupNoCase = files::KeyAttr::Dup | files::KeyAttr::NoCase;  // word 5

// The disk name the driver derives the file from; set before DATA is declared.
std::string& DataPath() {
  // A function-local static, so the string exists when DATA's namespace-scope initialiser below
  // takes its address.
  static std::string path = "data";
  return path;
}

// Fields are declared in the order of DataRecord (20+20+20+20+100+20 = 200 bytes), and keys in the
// order that gives DAT_KeyCompany number 1 through DAT_KeyReceivedCheck number 6.
files::FileDescriptor DeclareData() {
  return files::FileDeclaration("DATA")
      .Prefix("DAT").Driver("WMK").Create().Thread()
      .NameVariable(&DataPath())
      .String("COMPANY", 20, "@s20")
      .String("RATES", 20, "@s20")
      .String("USERID", 20, "@s20")
      .String("PASSWORD", 20, "@s20").MarkSecret()
      .String("REFURL", 100, "@s100")
      .String("RECEIVEDCHECK", 20, "@s20")
      .Key("KeyCompany", {"COMPANY"}, kDupNoCase)
      .Key("KeyRates", {"RATES"}, kDupNoCase)
      .Key("KeyUserId", {"USERID"}, kDupNoCase)
      .Key("KeyPassword", {"PASSWORD"}, kDupNoCase)
      .Key("KeyRefUrl", {"REFURL"}, kDupNoCase)
      .Key("KeyReceivedCheck", {"RECEIVEDCHECK"}, kDupNoCase)
      .Build();
}

}  // namespace

files::FileDescriptor DATA = DeclareData();
HideAccessDATA Hide_Access_DATA;
HideRelateDATA Hide_Relate_DATA;
FileManager* Access_DATA = nullptr;
RelationManager* Relate_DATA = nullptr;

// Reads the record bytes through DataRecord, which holds only while the declared field order and
// sizes match it.
DataRecord& DAT_Record() { return *reinterpret_cast<DataRecord*>(DATA.Record()); }

files::KeyDescriptor& DAT_KeyCompany() { return DATA.Key(1); }
files::KeyDescriptor& DAT_KeyRates() { return DATA.Key(2); }
files::KeyDescriptor& DAT_KeyUserId() { return DATA.Key(3); }
files::KeyDescriptor& DAT_KeyPassword() { return DATA.Key(4); }
files::KeyDescriptor& DAT_KeyRefUrl() { return DATA.Key(5); }
files::KeyDescriptor& DAT_KeyReceivedCheck() { return DATA.Key(6); }

// Trailing slashes go but a lone "/" stays: "/srv/m//" gives "/srv/m/data", and an empty folder
// gives "data".
void SetDataFolder(std::string_view folder) {
  std::string path(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  DataPath() = path.empty() ? "data" : path + "/data";
}

const std::string& DataFileName() { return DataPath(); }

void HideAccessDATA::Init() {
  wmk::InstallWmkDriver();
  FileManager::Init(DATA, GlobalErrors);
  FileNameValue = "data";
  Buffer = {DATA.record, DATA.recordSize};
  Create = 1;
  LockRecover = 10;
  AddKey(DAT_KeyCompany(), "DAT:KeyCompany", 0);
  AddKey(DAT_KeyRates(), "DAT:KeyRates", 0);
  AddKey(DAT_KeyUserId(), "DAT:KeyUserId", 0);
  AddKey(DAT_KeyPassword(), "DAT:KeyPassword", 0);
  AddKey(DAT_KeyRefUrl(), "DAT:KeyRefUrl", 0);
  AddKey(DAT_KeyReceivedCheck(), "DAT:KeyReceivedCheck", 0);
  // Published only after the keys are added; until then Access_DATA stays null.
  Access_DATA = this;
}

void HideAccessDATA::Kill() {
  FileManager::Kill();
  Access_DATA = nullptr;
}

void HideRelateDATA::Init() {
  // The file manager comes first because RelationManager::Init takes *Access_DATA, which is null
  // before it.
  Hide_Access_DATA.Init();
  RelationManager::Init(*Access_DATA, 1);
}

void HideRelateDATA::Kill() {
  // Torn down in the reverse order of Init, with Relate_DATA cleared last.
  Hide_Access_DATA.Kill();
  RelationManager::Kill();
  Relate_DATA = nullptr;
}

void DctInit() {
  Relate_DATA = &Hide_Relate_DATA;
  FilesInit();
}

void FilesInit() { Hide_Relate_DATA.Init(); }

void DctKill() {
  RelationManager& relate = Hide_Relate_DATA;
  relate.Kill();  // through the virtual slot
}

}  // namespace mivo::app
