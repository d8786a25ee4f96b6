// The DATA-shaped test declaration.
#include "tests/support/data_shape.h"

namespace mivo::testing {

files::FileDescriptor DeclareDataShape(const DataShapeOptions& options) {
  const uint16_t dupNoCase = files::KeyAttr::Dup | files::KeyAttr::NoCase;
  files::FileDeclaration data("DATA");
  data.Prefix("DAT").Driver("WMK").Create();
  if (options.thread) data.Thread();
  if (options.path != nullptr) data.NameVariable(options.path);
  data.String("COMPANY", 20, "@s20")
      .String("RATES", 20, "@s20")
      .String("USERID", 20, "@s20")
      .String("PASSWORD", 20, "@s20");
  if (options.secretPassword) data.MarkSecret();
  return data.String("REFURL", 100, "@s100")
      .String("RECEIVEDCHECK", 20, "@s20")
      .Key("KeyCompany", {"COMPANY"}, dupNoCase)
      .Key("KeyRates", {"RATES"}, dupNoCase)
      .Key("KeyUserId", {"USERID"}, dupNoCase)
      .Key("KeyPassword", {"PASSWORD"}, dupNoCase)
      .Key("KeyRefUrl", {"REFURL"}, dupNoCase)
      .Key("KeyReceivedCheck", {"RECEIVEDCHECK"}, dupNoCase)
      .Build();
}

}  // namespace mivo::testing
