// Campaign support over DATA-shaped files.
#include "data_campaign.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/values/field.h"
#include "tests/support/data_shape.h"

namespace wmk_test {

using namespace mivo::files;

std::string DataDeclaration() {
  return "DATA              FILE,DRIVER('WENDMARK'),CREATE,THREAD\n"
         "DAT:KeyCompany      KEY(+DAT:COMPANY),DUP,NOCASE\n"
         "DAT:KeyRates        KEY(+DAT:RATES),DUP,NOCASE\n"
         "DAT:KeyUserId       KEY(+DAT:USERID),DUP,NOCASE\n"
         "DAT:KeyPassword     KEY(+DAT:PASSWORD),DUP,NOCASE\n"
         "DAT:KeyRefUrl       KEY(+DAT:REFURL),DUP,NOCASE\n"
         "DAT:KeyReceivedCheck KEY(+DAT:RECEIVEDCHECK),DUP,NOCASE\n"
         "                    RECORD\n"
         "DAT:COMPANY         STRING(@s20)\n"
         "DAT:RATES           STRING(@s20)\n"
         "DAT:USERID          STRING(@s20)\n"
         "DAT:PASSWORD        STRING(@s20)\n"
         "DAT:REFURL          STRING(@s100)\n"
         "DAT:RECEIVEDCHECK   STRING(@s20)\n"
         "                    END\n"
         "                  END\n";
}

void WriteDataRows(const std::string& path, const std::string& tag, int count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string text = "COMPANY,RATES,USERID,PASSWORD,REFURL,RECEIVEDCHECK\n";
  char id[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(id, sizeof id, "%07d", i);
    text += "Company " + std::to_string(rng() % 5000) + "," + std::to_string(rng() % 10000) + ".25," +
            tag + "-" + id + ",pw" + std::to_string(rng() % 100000000) + ",https://example.com/" + tag +
            "/" + std::to_string(rng() % 1000000000) + "/" + id + ",C" + std::to_string(rng() % 100000) +
            "\n";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

Holding ReadHolding(const std::string& path, bool write) {
  mivo::wmk::InstallWmkDriver();
  std::string name = path;
  FileDescriptor data = mivo::testing::DeclareDataShape({.path = &name, .thread = false});
  Holding held;
  Open(data, (write ? AccessMode::ReadWrite : AccessMode::ReadOnly) | AccessMode::DenyNone);
  if ((held.error = mivo::ERRORCODE()) != 0) return held;
  held.records = Records(data);
  std::string lastTag;
  int next = 0, seen = 0;
  Set(data.Key(3));
  for (Next(data); mivo::ERRORCODE() == 0; Next(data)) {
    ++seen;
    std::string id = FieldToText(data.Field(3));
    while (!id.empty() && id.back() == ' ') id.pop_back();
    const size_t dash = id.rfind('-');
    const std::string tag = dash == std::string::npos ? std::string() : id.substr(0, dash);
    if (tag != lastTag) {
      if (held.rows.count(tag) && held.problem.empty()) held.problem = "rows of " + tag + " apart";
      lastTag = tag;
      next = 0;
    }
    const std::string want = [&] {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%07d", next);
      return tag + "-" + digits;
    }();
    if (id != want && held.problem.empty()) held.problem = "found " + id + " where " + want + " belongs";
    held.rows[tag] = ++next;
  }
  if (mivo::ERRORCODE() != mivo::errors::RecordNotAvailable) held.error = mivo::ERRORCODE();
  if (held.error == 0 && seen != held.records && held.problem.empty()) {
    held.problem = "RECORDS gives " + std::to_string(held.records) + ", the key " + std::to_string(seen);
  }
  Close(data);
  return held;
}

bool HeaderSettled(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[14] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  if (!in) return false;
  for (int i = 0; i < 4; ++i) {
    if (header[6 + i] != header[10 + i]) return false;
  }
  return true;
}

int ReportedCommitted(const std::string& logPath) {
  std::ifstream in(logPath);
  std::string word;
  int count = 0, value = 0;
  while (in >> word >> value) {
    if (word == "committed") count = value;
  }
  return count;
}

long EnvNumber(const char* name, long fallback) {
  const char* value = getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return *end == '\0' && n > 0 ? n : fallback;
}

CampaignFolder::CampaignFolder(const std::string& prefix) {
  std::string root;
  if (const char* dir = getenv("MIVO_STRESS_DIR"); dir != nullptr && *dir != '\0') {
    root = dir;
  } else if (std::filesystem::is_directory("/dev/shm")) {
    root = "/dev/shm";
  } else {
    root = std::filesystem::temp_directory_path().string();
  }
  std::string pattern = root + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + root);
  path_ = pattern;
}

CampaignFolder::~CampaignFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace wmk_test
