// Outcome of a record-file format operation, with the check number of a failed
// consistency check so that a corrupt file can be reported by the site that found it.
#pragma once

#include <cstdint>

namespace mivo::wmk {

// One number per consistency check. The numbers are reported to users ("Possible data
// corruption in file" and the number), so they never change once given.
enum class Check : uint16_t {
  None = 0,
  // Pages.
  PageShortRead = 101,        // fewer bytes than the page's slot could be read
  PageOffsetMismatch = 102,   // the page's own offset field names another page
  PageStoredSize = 103,       // stored size does not round up to the slot size
  PageSizes = 104,            // uncompressed size below header/children or above the limit
  PageLevel = 105,            // an index page without records or a level out of range
  PageExpandOverrun = 106,    // a compressed count runs past the uncompressed size
  PageExpandShort = 107,      // the compressed stream ends before the page is complete
  PageExpandTrailing = 108,   // bytes after the complete page in the compressed stream
  PageRecordTruncated = 109,  // a record's flags, lengths or bytes run past the page
  PageRecordShared = 110,     // shared prefix longer than the previous record or the record
  PageRecordKeyLength = 111,  // key length larger than the record
  PageRecordTooLong = 112,    // record over 15094 bytes
  PageRecordCount = 113,      // parse does not end exactly at the uncompressed size
  PageSizeBound = 114,        // stored size bound differs from the records
  PageOrder = 115,            // records not in ascending key order
  PageNotInBlock = 116,       // a page reference outside every block or not on a page start
  PageWriteTooLarge = 117,    // a page to write exceeds 59 units
  // Tree.
  TreeChildLevel = 201,       // a child's level is not one below its parent's
  TreeParentMissing = 202,    // no parent found for a page while relocating it
  TreeDepth = 203,            // descent deeper than any possible tree (a cycle)
  TreeEmptyPage = 204,        // a non-root page without records
  TreeRootRef = 205,          // the root reference names no page
  // Header and allocation.
  HeaderBlocks = 301,         // block references out of order
  NumberExhausted = 302,      // the number counter would reach 0xFE in its top byte
  AllocationFailed = 303,     // no room could be made for a page
  // Records.
  RecordKind = 401,           // a record of a known kind with a malformed key or data
  DefinitionMalformed = 402,  // a table definition stream that does not parse
  DefinitionChunks = 403,     // missing or misnumbered definition chunks
  MemoChunks = 404,           // missing or oversized memo chunks
  CharacterTables = 405,      // character-table record of the wrong size
};

struct Status {
  enum class Kind : uint8_t {
    Ok,
    Corrupt,      // a failed consistency check; `check` tells which
    Io,           // the operating system refused; `osError` is its error number
    InvalidFile,  // not a record file at all (error 36)
    NotFound,     // no such record
    Duplicate,    // a record with this key exists already
    TooLarge,     // a record or key above the format's limits
  };
  Kind kind = Kind::Ok;
  Check check = Check::None;
  int osError = 0;

  bool ok() const { return kind == Kind::Ok; }
  static Status Ok() { return {}; }
  static Status Corrupt(Check c) { return {Kind::Corrupt, c, 0}; }
  static Status Io(int err) { return {Kind::Io, Check::None, err}; }
  static Status Of(Kind k) { return {k, Check::None, 0}; }
};

}  // namespace mivo::wmk
