// The WMK driver's descriptor data: names, supported operation codes and field types, each in
// the order the driver keeps them.
#include "runtime/files/driver_registry.h"

namespace mivo::files {

// Hands out the driver's one descriptor by reference. The function-local static is built on the
// first call, only once even if first calls race. Every later call gets the same object, so
// changes made through the reference reach every caller.
DriverDescriptor& WmkDriverDescriptor() {
  using O = OpCode;
  using T = FieldType;
  // Make receives the register name, a display name and the short name, then the operation codes
  // and the field types the descriptor lists as supported.
  static DriverDescriptor descriptor = DriverDescriptor::Make(
      "WENDMARK", "Wendmark (WMK)", "WMK",
      {O::ADD,           O::APPEND,        O::BOF,            O::BUILDdyn,
       O::BUILDfile,     O::BUILDkey,      O::BYTES,          O::EOF_,
       O::CLOSE,         O::COMMIT,        O::COPY,           O::CREATE,
       O::DELETE,        O::DUPLICATE,     O::DUPLICATEkey,   O::EMPTY,
       O::FLUSH,         O::GETfilekey,    O::GETfileptr,     O::GETkeyptr,
       O::GET_PROPERTY,  O::GETPROPERTYkey, O::HOLDfile,      O::HOLDfilesec,
       O::LOCKfile,      O::LOCKfilesec,   O::LOGOUT,         O::NAME,
       O::NEXT,          O::NOMEMO,        O::OPEN,           O::PACK,
       O::POINTERfile,   O::POINTERkey,    O::POSITIONfile,   O::POSITIONkey,
       O::PREVIOUS,      O::PUT,           O::PUTfileptr,     O::RECORDSfile,
       O::RECORDSkey,    O::REGETfile,     O::REGETkey,       O::RELEASE,
       O::REMOVE,        O::RENAME,        O::RESETfile,      O::RESETkey,
       O::ROLLBACK,      O::SEND,          O::SETfile,        O::SETfilekey,
       O::SETfileptr,    O::SETkey,        O::SETkeykeyptr,   O::SETkeykey,
       O::SETkeyptr,     O::SET_PROPERTY,  O::SETPROPERTYkey, O::SHARE,
       O::SKIP,          O::STREAM,        O::UNLOCK,         O::WATCH,
       O::BUILDdynfilter, O::BLOB_YIELD,   O::BLOB_TAKE,      O::BLOB_SIZE,
       O::BLOB_GET_PROP, O::BLOB_SET_PROP},
      {T::Byte, T::Short, T::UShort, T::Date, T::Time, T::Long, T::ULong, T::SReal, T::Real,
       T::Decimal, T::String, T::CString, T::PString, T::Memo, T::Blob, T::Group, T::Array});
  return descriptor;
}

}  // namespace mivo::files
