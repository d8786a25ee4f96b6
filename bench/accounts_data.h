// The accounts of the report benchmarks: a WMK DATA file of sample accounts built once in a
// temporary folder, and the record count an environment variable may set.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/runtime/views/view_test_files.h"

namespace mivo::bench {

// The count in the environment variable `name`, else `fallback`.
inline int RecordCount(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

// `n` sample accounts in a DATA file, left open.
struct AccountsDataSet {
  views::testing::ViewTempDir dir;
  std::string path;
  files::FileDescriptor data = views::testing::DeclareData(&path);
  int size = 0;

  explicit AccountsDataSet(int n) : size(n) {
    path = dir.File("data.wmk");
    if (!views::testing::CreateAndOpen(data)) std::abort();
    const bool ok = views::testing::BulkAdd(data, n, [&](int i) {
      data.ClearRecord();
      const auto values = mivo::testing::SampleAccount(i);
      for (int f = 0; f < 6; ++f) FieldFromText(data.Field(f + 1), values[size_t(f)]);
    }, 20000);
    if (!ok) std::abort();
  }
};

}  // namespace mivo::bench
