// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace mivo::testing {

class TempFolder {
 public:
  // Creates <temp>/<prefix>-XXXXXX; throws std::runtime_error when it cannot.
  explicit TempFolder(const std::string& prefix = "mivo-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mivo::testing
