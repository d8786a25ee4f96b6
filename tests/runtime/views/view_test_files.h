// Files shared by the view tests and benchmarks: an account table with keys of every kind a
// view must match (NOCASE text, numeric, two components with one descending), a group table
// to join, real WMK files in a fresh temporary folder, and bulk loading.
#pragma once

#include <string>

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "tests/support/data_shape.h"
#include "tests/support/temp_folder.h"

namespace mivo::views::testing {

// A fresh temporary folder, removed afterwards.
class ViewTempDir : public mivo::testing::TempFolder {
 public:
  ViewTempDir() : TempFolder("view-test") {}
};

// ACCT: COMPANY (STRING 20), RATES (STRING 20), AMOUNT (LONG), GROUPID (LONG).
// Keys: 1 KeyCompany (COMPANY, DUP NOCASE), 2 KeyAmount (AMOUNT, DUP),
//       3 KeyGroupAmount (GROUPID, -AMOUNT, DUP).
inline files::FileDescriptor DeclareAccounts(const std::string* path) {
  wmk::InstallWmkDriver();
  return files::FileDeclaration("ACCT")
      .Prefix("ACC").Driver("WMK").NameVariable(path).Create()
      .String("COMPANY", 20, "@s20")
      .String("RATES", 20, "@s20")
      .Long("AMOUNT")
      .Long("GROUPID")
      .Key("KeyCompany", {"COMPANY"}, files::KeyAttr::Dup | files::KeyAttr::NoCase)
      .Key("KeyAmount", {"AMOUNT"}, files::KeyAttr::Dup)
      .Key("KeyGroupAmount", {"GROUPID", "-AMOUNT"}, files::KeyAttr::Dup)
      .Build();
}

// GRP: ID (LONG, unique key 1), NAME (STRING 20).
inline files::FileDescriptor DeclareGroups(const std::string* path) {
  wmk::InstallWmkDriver();
  return files::FileDeclaration("GRP")
      .Prefix("GRP").Driver("WMK").NameVariable(path).Create()
      .Long("ID")
      .String("NAME", 20, "@s20")
      .Key("KeyId", {"ID"}, 0)
      .Build();
}

// DATA as the application declares it (without THREAD or the secret mark).
inline files::FileDescriptor DeclareData(const std::string* path) {
  wmk::InstallWmkDriver();
  return mivo::testing::DeclareDataShape({.path = path, .thread = false, .secretPassword = false});
}

inline std::string Trimmed(const FieldRef& field) {
  std::string text = FieldToText(field);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Creates and opens a file (read and write, others denied nothing); false with the error.
inline bool CreateAndOpen(files::FileDescriptor& file) {
  files::Create(file);
  if (ERRORCODE() != 0) return false;
  files::Open(file, files::AccessMode::ReadWrite | files::AccessMode::DenyNone);
  return ERRORCODE() == 0;
}

// Adds `count` records filled by `fill(i)`, committing in batches of `batch`.
template <typename Fill>
bool BulkAdd(files::FileDescriptor& file, int count, Fill fill, int batch = 5000) {
  for (int i = 0; i < count; ++i) {
    if (i % batch == 0) {
      if (i != 0) files::Flush(file);
      files::Stream(file);
    }
    fill(i);
    files::Add(file);
    if (ERRORCODE() != 0) return false;
  }
  files::Flush(file);
  return ERRORCODE() == 0;
}

}  // namespace mivo::views::testing
