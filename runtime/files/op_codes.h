// The operation codes of the driver interface and what the common path needs to know of each.
//
// The code space runs from 0 to 95; the names are those the driver trace prints. Two names
// collide with C macros and carry a trailing underscore here (EOF_, NULL_); the trace keeps
// "EOF" and "NULL".
#pragma once

#include <cstdint>

namespace mivo::files {

enum class OpCode : int32_t {
  Unused0 = 0,
  ADD = 1,
  BOF = 2,
  BUILDfile = 3,
  APPEND = 4,
  BUILDdyn = 5,
  BUILDkey = 6,
  CLOSE = 7,
  COMMIT = 8,
  COPY = 9,
  CREATE = 10,
  DELETE = 11,
  DUPLICATE = 12,
  EMPTY = 13,
  EOF_ = 14,
  GETfilekey = 15,
  GETfileptr = 16,
  GETkeyptr = 17,
  HOLDfile = 18,
  HOLDfilesec = 19,
  LOCKfile = 20,
  LOCKfilesec = 21,
  LOGOUT = 22,
  NAME = 23,
  NEXT = 24,
  OPEN = 25,
  PACK = 26,
  POINTERfile = 27,
  POINTERkey = 28,
  FLUSH = 29,
  PUT = 30,
  PREVIOUS = 31,
  RECORDSfile = 32,
  RECORDSkey = 33,
  BUILDdynfilter = 34,
  Unused35 = 35,
  RELEASE = 36,
  REMOVE = 37,
  RENAME = 38,
  Unused39 = 39,
  ROLLBACK = 40,
  SETfile = 41,
  SETfilekey = 42,
  SETfileptr = 43,
  SETkey = 44,
  SETkeykey = 45,
  SETkeyptr = 46,
  SETkeykeyptr = 47,
  SHARE = 48,
  SKIP = 49,
  UNLOCK = 50,
  ADDfilelen = 51,
  BYTES = 52,
  GETfileptrlen = 53,
  PUTfileptr = 54,
  PUTfileptrlen = 55,
  STREAM = 56,
  DUPLICATEkey = 57,
  WATCH = 58,
  APPENDlen = 59,
  SEND = 60,
  POSITIONfile = 61,
  POSITIONkey = 62,
  RESETfile = 63,
  RESETkey = 64,
  NOMEMO = 65,
  REGETfile = 66,
  REGETkey = 67,
  NULL_ = 68,
  SETNULL = 69,
  SETNONULL = 70,
  SET_PROPERTY = 71,
  GET_PROPERTY = 72,
  QUERY_KEY = 73,
  QUERY_VIEW = 74,
  BLOB_YIELD = 75,
  BLOB_TAKE = 76,
  BLOB_SIZE = 77,
  BLOB_GET_PROP = 78,
  BLOB_SET_PROP = 79,
  BUFFER = 80,
  SETview = 81,
  CLEAR = 82,
  RESETviewfile = 83,
  BUILDevent = 84,
  SETPROPERTYkey = 85,
  GETPROPERTYkey = 86,
  Internal87 = 87,
  DO_PROPERTY = 88,
  DOPROPERTYkey = 89,
  DOPROPERTYblob = 90,
  Internal91 = 91,
  INVIEW = 92,
  ENDVIEW = 93,
  Internal94 = 94,
  COUNTRECORDS = 95,
};

constexpr int32_t kOpCodeCount = 96;

// The trace name of a code: "ADD", "EOF", "(0)", "(35)", "(39)", "Internal" for 87, 91 and 94,
// "(n)" for a code outside 0..95.
const char* OpCodeName(int32_t code);
inline const char* OpCodeName(OpCode code) { return OpCodeName(static_cast<int32_t>(code)); }

// Operations that work from the declaration rather than from an open file: a driver instance
// that is not open is discarded before they run.
bool WorksFromDeclaration(OpCode code);
// Operations whose first argument is a key.
bool TakesKeyFirst(OpCode code);
// Operations that hand a text to the caller.
bool ReturnsText(OpCode code);

}  // namespace mivo::files
