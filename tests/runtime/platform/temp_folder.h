// A fresh temporary folder for one test, removed with everything in it afterwards; the
// platform tests name files in it as `dir / "name"`.
#pragma once

#include <string>

#include "tests/support/temp_folder.h"

namespace mivo::platform::testing {

class TempFolder : public mivo::testing::TempFolder {
 public:
  TempFolder() : mivo::testing::TempFolder("mivo-platform") {}

  const std::string& path() const { return Path(); }
  std::string operator/(const std::string& name) const { return File(name); }
};

}  // namespace mivo::platform::testing
