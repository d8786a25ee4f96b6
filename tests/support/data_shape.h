// The DATA file as the application declares it, for tests that need a file of that shape
// without depending on the application: six STRING fields, six DUP NOCASE keys.
#pragma once

#include <array>
#include <string>

#include "runtime/files/file_declaration.h"

namespace mivo::testing {

struct DataShapeOptions {
  // The NAME variable; none leaves the file named by its label.
  const std::string* path = nullptr;
  // THREAD, as the application declares it.
  bool thread = true;
  // PASSWORD marked secret in the declaration (the application marks it so).
  bool secretPassword = true;
};

// DATA, prefix DAT, driver WMK, CREATE: COMPANY, RATES, USERID, PASSWORD (STRING 20),
// REFURL (STRING 100), RECEIVEDCHECK (STRING 20), each with a DUP NOCASE key of its own
// (KeyCompany ... KeyReceivedCheck, in that order).
files::FileDescriptor DeclareDataShape(const DataShapeOptions& options = {});

// The six field values of the i-th made-up account, for files of many records (benchmarks):
// companies "Company %08d" scattered over the key, rates, user ids, passwords, URLs and checks
// that repeat with different periods.
std::array<std::string, 6> SampleAccount(int i);

}  // namespace mivo::testing
