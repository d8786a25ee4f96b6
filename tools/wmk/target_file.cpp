// Resolving the FILE argument, the password and the table.
#include "tools/wmk/target_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "runtime/core/ascii_text.h"
#include "runtime/files/wmk/file_name.h"
#include "tools/wmk/store_reader.h"

namespace wmk {

namespace {

using mivo::ascii::Upper;

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  // The error_code overload turns a path that cannot be examined into false instead of an
  // exception.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string TargetFile::DriverName(const std::string& tableName) const {
  // Appends the table after a backslash and an exclamation mark: "DATA.WMK" and "CUSTOMER" give
  // "DATA.WMK\!CUSTOMER".
  return diskPath + "\\!" + tableName;
}

bool ResolveTarget(const CommandLine& line, TargetFile* target, std::string* error) {
  *target = TargetFile();
  target->given = line.file;
  const mivo::wmk::SplitName split = mivo::wmk::SplitTableName(line.file, IsDirectory);
  target->diskPath = split.diskFile;
  // The split's table is used only when FILE itself names one with "\!"; --table, upper-cased,
  // replaces it when given.
  if (line.file.find("\\!") != std::string::npos) target->table = split.table;
  if (line.table) target->table = Upper(*line.table);

  // The first source present wins: --password, then the first line of --password-file, then
  // WMK_PASSWORD. With none of them, the password stays empty.
  if (const std::string* password = line.Value("password")) {
    target->password = *password;
  } else if (const std::string* path = line.Value("password-file")) {
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
      *error = "cannot read the password file " + *path;
      return false;
    }
    std::getline(in, target->password);
    // A CR left by a CRLF line end is dropped so that it does not become part of the password.
    if (!target->password.empty() && target->password.back() == '\r') target->password.pop_back();
  } else if (const char* env = std::getenv("WMK_PASSWORD")) {
    target->password = env;
  }
  return true;
}

bool ChooseTable(const std::vector<StoredTable>& tables, const TargetFile& target,
                 StoredTable* chosen, std::string* error) {
  std::string names;
  // The names, joined with commas, are used only in the error texts.
  for (const StoredTable& t : tables) names += (names.empty() ? "" : ", ") + t.name;
  if (!target.table.empty()) {
    for (const StoredTable& t : tables) {
      // A named table must match a stored name exactly; there is no fallback when it is absent.
      if (t.name == target.table) {
        *chosen = t;
        return true;
      }
    }
    *error = "no table " + target.table + " in the file" +
             (names.empty() ? std::string(" (it holds none)") : " (tables: " + names + ")");
    return false;
  }
  if (tables.empty()) {
    *error = "the file holds no table";
    return false;
  }
  if (tables.size() == 1) {
    *chosen = tables.front();
    return true;
  }
  // With several tables and none named, a table called UNNAMED is chosen; without one the choice
  // is left to the user.
  for (const StoredTable& t : tables) {
    if (t.name == "UNNAMED") {
      *chosen = t;
      return true;
    }
  }
  *error = "the file holds several tables; name one with --table (tables: " + names + ")";
  return false;
}

void ReportError(const TargetFile& target, const std::string& text) {
  std::cerr << "wmk: " << target.given << ": " << text << "\n";
}

void ReportError(const TargetFile& target, const std::string& text, int code) {
  std::cerr << "wmk: " << target.given << ": " << text << " (" << code << ")\n";
}

}  // namespace wmk

namespace wmk {

void ReportError(const TargetFile& target, const StoreError& error) {
  std::cerr << "wmk: " << target.given << ": " << error.text << " (" << error.code << ")";
  if (!error.detail.empty()) std::cerr << ": " << error.detail;
  std::cerr << "\n";
}

}  // namespace wmk
