// The DATA-shaped test declaration.
#include "tests/support/data_shape.h"

#include <cstdio>

namespace mivo::testing {

files::FileDescriptor DeclareDataShape(const DataShapeOptions& options) {
  // Every one of the six keys below gets these same attributes: duplicate values are allowed and
  // comparison ignores case.
  const uint16_t dupNoCase = files::KeyAttr::Dup | files::KeyAttr::NoCase;
  files::FileDeclaration data("DATA");
  data.Prefix("DAT").Driver("WMK").Create();
  if (options.thread) data.Thread();
  if (options.path != nullptr) data.NameVariable(options.path);
  data.String("COMPANY", 20, "@s20")
      .String("RATES", 20, "@s20")
      .String("USERID", 20, "@s20")
      .String("PASSWORD", 20, "@s20");
  // This call sits after PASSWORD and before REFURL, and the option decides whether the
  // declaration marks PASSWORD secret.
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

std::array<std::string, 6> SampleAccount(int i) {
  char company[24];
  // Multiplying by 7919 in 64-bit arithmetic and taking the remainder by 100000000 spreads the
  // companies over the key without overflow. For example, i=1 gives "Company 00007919" and i=2
  // gives "Company 00015838", 16 characters that fit the 24-byte buffer.
  std::snprintf(company, sizeof company, "Company %08d", static_cast<int>((i * 7919LL) % 100000000));
  // Rates repeat every 1000 accounts, passwords every 977 and checks every 3 ("yes" when i divides
  // by 3). User ids and URLs differ for every i.
  return {company, std::to_string(i % 1000) + "%", "user" + std::to_string(i),
          "pw" + std::to_string(i % 977), "https://example.invalid/ref/" + std::to_string(i),
          i % 3 == 0 ? "yes" : "no"};
}

}  // namespace mivo::testing
