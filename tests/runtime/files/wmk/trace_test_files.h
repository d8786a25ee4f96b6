// Declarations shared by the trace tests: the application's DATA file and a file with a field
// of every type the dumps know, plus helpers to read a trace file back.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "runtime/files/file_declaration.h"

namespace mivo::wmk::testing {

inline files::FileDescriptor DeclareData() {
  using files::KeyAttr;
  const uint16_t dupNoCase = KeyAttr::Dup | KeyAttr::NoCase;
  return files::FileDeclaration("DATA")
      .Prefix("DAT").Driver("WMK").Create().Thread()
      .String("COMPANY", 20, "@s20")
      .String("RATES", 20, "@s20")
      .String("USERID", 20, "@s20")
      .String("PASSWORD", 20, "@s20").MarkSecret()
      .String("REFURL", 100, "@s100")
      .String("RECEIVEDCHECK", 20, "@s20")
      .Key("KeyCompany", {"COMPANY"}, dupNoCase)
      .Key("KeyRates", {"RATES"}, dupNoCase)
      .Key("KeyUserId", {"USERID"}, dupNoCase)
      .Key("KeyPassword", {"PASSWORD"}, dupNoCase)
      .Key("KeyRefUrl", {"REFURL"}, dupNoCase)
      .Key("KeyReceivedCheck", {"RECEIVEDCHECK"}, dupNoCase)
      .Build();
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace mivo::wmk::testing
