// Helpers for report tests: a report built from description source text, run-time errors
// turned into exceptions, temporary page files kept in a test folder, and a page file's
// drawing read back through the player.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/report/metafile_player.h"
#include "runtime/report/page_files.h"
#include "runtime/report/report.h"
#include "runtime/core/runtime_errors.h"
#include "tests/runtime/report/drawing_log.h"
#include "tests/support/temp_folder.h"
#include "tools/descbuild/description_source.h"

namespace mivo::testing {

// Builds the first structure of a description source ("module ..." is added).
inline desc::StructureDesc StructureFromSource(const std::string& source) {
  descbuild::DescriptionModule module;
  std::vector<std::string> errors;
  const bool ok = descbuild::ParseDescriptionSource("module \"test$test\"\n" + source,
                                                    "test.desc", &module, &errors);
  EXPECT_TRUE(ok) << (errors.empty() ? "" : errors.front());
  if (module.structures.empty()) return {};
  return module.structures.front();
}

// A run-time error raised while this is alive throws ProgramTerminated carrying the code.
class RuntimeErrorCatcher {
 public:
  RuntimeErrorCatcher() {
    previousHook_ = SetRuntimeErrorHook([](int code, const std::string&) { LastCode() = code; });
    previousEnd_ = SetTerminationHandler([](int) {});
    LastCode() = 0;
  }
  ~RuntimeErrorCatcher() {
    SetRuntimeErrorHook(previousHook_);
    SetTerminationHandler(previousEnd_);
  }
  static int& LastCode() {
    static int code = 0;
    return code;
  }

 private:
  RuntimeErrorHook previousHook_;
  TerminationHandler previousEnd_;
};

// Temporary page files go to a test folder for the life of this object.
class TemporaryPages {
 public:
  TemporaryPages() : folder_("mivo-report") {
    const char* old = std::getenv("TMPDIR");
    if (old) old_ = old, hadOld_ = true;
    ::setenv("TMPDIR", folder_.Path().c_str(), 1);
  }
  ~TemporaryPages() {
    report::DiscardAllTemporaryPageFiles();
    if (hadOld_) ::setenv("TMPDIR", old_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::string old_;
  bool hadOld_ = false;
};

// What a page file draws, read back by our player.
inline DrawingLog ReadPage(const std::string& name) {
  DrawingLog log;
  report::PageFileContents contents;
  EXPECT_EQ(report::ReadPageFile(name, &contents), 0) << name;
  const auto played = report::PlayMetafile(contents.Metafile(), log);
  EXPECT_TRUE(played) << report::PlayStatusText(played.status);
  return log;
}

}  // namespace mivo::testing
