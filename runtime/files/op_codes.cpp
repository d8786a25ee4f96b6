// Names and classification of the driver operation codes.
#include "runtime/files/op_codes.h"

#include <array>
#include <string>

namespace mivo::files {

namespace {

// The table is indexed by code value, so each name must sit at its code's position in the enum.
// There are 96 entries, matching kOpCodeCount. If an initialiser were dropped, std::array would
// fill the tail with nullptr rather than fail to compile. Code 14 prints as "EOF" and 68 as
// "NULL", though the enum spells them EOF_ and NULL_.
constexpr std::array<const char*, kOpCodeCount> kNames = {
    "(0)",           "ADD",           "BOF",           "BUILDfile",      "APPEND",
    "BUILDdyn",      "BUILDkey",      "CLOSE",         "COMMIT",         "COPY",
    "CREATE",        "DELETE",        "DUPLICATE",     "EMPTY",          "EOF",
    "GETfilekey",    "GETfileptr",    "GETkeyptr",     "HOLDfile",       "HOLDfilesec",
    "LOCKfile",      "LOCKfilesec",   "LOGOUT",        "NAME",           "NEXT",
    "OPEN",          "PACK",          "POINTERfile",   "POINTERkey",     "FLUSH",
    "PUT",           "PREVIOUS",      "RECORDSfile",   "RECORDSkey",     "BUILDdynfilter",
    "(35)",          "RELEASE",       "REMOVE",        "RENAME",         "(39)",
    "ROLLBACK",      "SETfile",       "SETfilekey",    "SETfileptr",     "SETkey",
    "SETkeykey",     "SETkeyptr",     "SETkeykeyptr",  "SHARE",          "SKIP",
    "UNLOCK",        "ADDfilelen",    "BYTES",         "GETfileptrlen",  "PUTfileptr",
    "PUTfileptrlen", "STREAM",        "DUPLICATEkey",  "WATCH",          "APPENDlen",
    "SEND",          "POSITIONfile",  "POSITIONkey",   "RESETfile",      "RESETkey",
    "NOMEMO",        "REGETfile",     "REGETkey",      "NULL",           "SETNULL",
    "SETNONULL",     "SET_PROPERTY",  "GET_PROPERTY",  "QUERY_KEY",      "QUERY_VIEW",
    "BLOB_YIELD",    "BLOB_TAKE",     "BLOB_SIZE",     "BLOB_GET_PROP",  "BLOB_SET_PROP",
    "BUFFER",        "SETview",       "CLEAR",         "RESETviewfile",  "BUILDevent",
    "SETPROPERTYkey", "GETPROPERTYkey", "Internal",    "DO_PROPERTY",    "DOPROPERTYkey",
    "DOPROPERTYblob", "Internal",     "INVIEW",        "ENDVIEW",        "Internal",
    "COUNTRECORDS",
};

}  // namespace

const char* OpCodeName(int32_t code) {
  // Codes 0..95 get a pointer into the static table, which stays valid for the program's life.
  if (code >= 0 && code < kOpCodeCount) return kNames[static_cast<size_t>(code)];
  // Outside the code space: "(n)", kept per thread so the pointer stays valid for a while.
  thread_local std::string outside;
  // The pointer stays valid only until the next out-of-range call on the same thread rewrites the
  // string; for example -3 yields "(-3)".
  outside = "(" + std::to_string(code) + ")";
  return outside.c_str();
}

// Only the seventeen codes listed answer true; every other value, including one outside the enum,
// falls to the default and answers false.
bool WorksFromDeclaration(OpCode code) {
  switch (code) {
    case OpCode::OPEN:
    case OpCode::SHARE:
    case OpCode::CLOSE:
    case OpCode::CREATE:
    case OpCode::BUILDfile:
    case OpCode::BUILDkey:
    case OpCode::COPY:
    case OpCode::RENAME:
    case OpCode::REMOVE:
    case OpCode::NAME:
    case OpCode::SEND:
    case OpCode::SET_PROPERTY:
    case OpCode::DO_PROPERTY:
    case OpCode::DOPROPERTYkey:
    case OpCode::DOPROPERTYblob:
    case OpCode::SETPROPERTYkey:
    case OpCode::BLOB_GET_PROP:
      return true;
    default:
      return false;
  }
}

// Nineteen codes answer true. Their statements put a key into args.key, most of them through
// RunKey, except GETfilekey and SETfilekey, which pass it as an argument to a file.
bool TakesKeyFirst(OpCode code) {
  switch (code) {
    case OpCode::BUILDdyn:
    case OpCode::BUILDdynfilter:
    case OpCode::BUILDkey:
    case OpCode::DUPLICATEkey:
    case OpCode::GETfilekey:
    case OpCode::GETkeyptr:
    case OpCode::POINTERkey:
    case OpCode::POSITIONkey:
    case OpCode::RECORDSkey:
    case OpCode::REGETkey:
    case OpCode::RESETkey:
    case OpCode::SETfilekey:
    case OpCode::SETkey:
    case OpCode::SETkeykey:
    case OpCode::SETkeyptr:
    case OpCode::SETkeykeyptr:
    case OpCode::SETPROPERTYkey:
    case OpCode::GETPROPERTYkey:
    case OpCode::DOPROPERTYkey:
      return true;
    default:
      return false;
  }
}

// These seven codes are exactly the ones whose statements return args.resultText: Name, Send, both
// Position, both GetProperty, and BlobSetProperty.
bool ReturnsText(OpCode code) {
  switch (code) {
    case OpCode::NAME:
    case OpCode::POSITIONfile:
    case OpCode::POSITIONkey:
    case OpCode::SEND:
    case OpCode::GET_PROPERTY:
    case OpCode::GETPROPERTYkey:
    case OpCode::BLOB_SET_PROP:
      return true;
    default:
      return false;
  }
}

}  // namespace mivo::files
