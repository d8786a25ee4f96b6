// Keys and data of the record kinds.
#include "runtime/files/wmk/record_kinds.h"

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/character_tables.h"

namespace mivo::wmk {

namespace {

// Reads the four bytes at `at` as a big-endian number. The caller must make sure that `at + 4` is
// within `s`.
uint32_t Be32(std::string_view s, size_t at) {
  return Get32BE(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

// Builds the five-byte start of every table-owned key: the table number, most significant byte
// first, then the kind byte. For example, table 7 with kind 0xF3 gives 00 00 00 07 F3.
std::string WithKind(uint32_t table, uint8_t kind) {
  std::string key = BigEndian32(table);
  key.push_back(char(kind));
  return key;
}

}  // namespace

// Writes the most significant byte first, so that comparing two of these four-byte strings byte by
// byte orders them by value.
std::string BigEndian32(uint32_t value) {
  uint8_t b[4];
  Put32BE(b, value);
  return std::string(reinterpret_cast<char*>(b), 4);
}

// The name is appended as given. Upper-casing it is the caller's job.
std::string TableNameKey(std::string_view upperName) {
  std::string key(1, char(kTableNamePrefix));
  key.append(upperName);
  return key;
}

std::string TableNameData(uint32_t table) { return BigEndian32(table); }

std::string TransactionMarkerKey() { return std::string(1, char(kTransactionMarker)); }

// For example, transaction 3 with control file "CTL" gives 00 00 00 03 'C' 'T' 'L' 00, eight
// bytes. ParseRecord needs at least five bytes and that final NUL.
std::string TransactionMarkerData(uint32_t transaction, std::string_view controlFile) {
  std::string data = BigEndian32(transaction);
  data.append(controlFile);
  data.push_back('\0');
  return data;
}

std::string TablePrefix(uint32_t table) { return BigEndian32(table); }

// The chunk number is stored low byte first, unlike memo chunks. Chunk 258 (0x0102) becomes 02 01,
// and ParseRecord reads it back with Get16LE.
std::string DefinitionChunkKey(uint32_t table, uint16_t chunk) {
  std::string key = WithKind(table, kKindDefinition);
  key.push_back(char(chunk & 0xFF));
  key.push_back(char(chunk >> 8));
  return key;
}

// Always nine bytes: table number, 0xF3, record number.
std::string DataRecordKey(uint32_t table, uint32_t record) {
  return WithKind(table, kKindDataRecord) + BigEndian32(record);
}

// The key number itself is the kind byte. Because it stays within 1..240 (0xF0), it never collides
// with the 0xF3..0xFC kinds.
std::string KeyEntryPrefix(uint32_t table, uint8_t keyNumber) { return WithKind(table, keyNumber); }

// With `dup`, the appended record number keeps equal values apart as distinct keys, ordered by
// record number. Without it, the value alone must be unique.
std::string KeyEntryKey(uint32_t table, uint8_t keyNumber, std::string_view value, uint32_t record,
                        bool dup) {
  std::string key = WithKind(table, keyNumber);
  key.append(value);
  if (dup) key += BigEndian32(record);
  return key;
}

std::string MemoPrefix(uint32_t table, uint32_t record) {
  return WithKind(table, kKindMemo) + BigEndian32(record);
}

// Twelve bytes in all. The chunk number is big-endian here, so a memo's chunks sort in number
// order. The seven bytes after the kind are what ParseRecord checks.
std::string MemoChunkKey(uint32_t table, uint32_t record, uint8_t memo, uint16_t chunk) {
  std::string key = MemoPrefix(table, record);
  key.push_back(char(memo));
  key.push_back(char(chunk >> 8));
  key.push_back(char(chunk & 0xFF));
  return key;
}

std::string StatisticsKey(uint32_t table, uint8_t kind) {
  std::string key = WithKind(table, kKindStatistics);
  key.push_back(char(kind));
  return key;
}

// Eight bytes, both fields little-endian, matching kStatisticsDataSize.
std::string StatisticsData(uint32_t count, uint32_t changes) {
  uint8_t b[8];
  Put32LE(b, count);
  Put32LE(b + 4, changes);
  return std::string(reinterpret_cast<char*>(b), 8);
}

// The fixed trailing byte 1 is required by ParseRecord.
std::string CharacterTablesKey(uint32_t table) {
  std::string key = WithKind(table, kKindCharacterTables);
  key.push_back('\x01');
  return key;
}

std::string CharacterTablesData(bool oem, std::string_view block) {
  std::string data(1, char(oem ? 1 : 0));
  data.append(block);
  return data;
}

// `out` is written only when parsing succeeds. The untabled records (0xFE, 0xFF) are tried first,
// and only then is the key read as a table number followed by a kind byte.
Status ParseRecord(std::string_view key, std::string_view data, bool dupKey, ParsedRecord* out) {
  const Status bad = Status::Corrupt(Check::RecordKind);
  ParsedRecord p;
  if (key.empty()) return bad;
  uint8_t first = uint8_t(key[0]);
  if (first == kTableNamePrefix) {
    if (data.size() != 4) return bad;
    p.kind = ParsedRecord::Kind::TableName;
    p.name = key.substr(1);
    p.table = Be32(data, 0);
    *out = p;
    return Status::Ok();
  }
  // Only a one-byte key is a marker. A longer key starting with 0xFF falls through and is read as
  // a table number.
  if (first == kTransactionMarker && key.size() == 1) {
    if (data.size() < 5 || data.back() != '\0') return bad;
    p.kind = ParsedRecord::Kind::TransactionMarker;
    p.transaction = Be32(data, 0);
    // The name excludes the trailing NUL.
    p.name = data.substr(4, data.size() - 5);
    *out = p;
    return Status::Ok();
  }
  // Four bytes of table number plus the kind byte are the least any table record can have.
  if (key.size() < 5) return bad;
  p.table = Be32(key, 0);
  uint8_t kind = uint8_t(key[4]);
  std::string_view rest = key.substr(5);
  switch (kind) {
    case kKindDataRecord:
      if (rest.size() != 4) return bad;
      p.kind = ParsedRecord::Kind::DataRecord;
      p.record = Be32(rest, 0);
      p.value = data;
      break;
    case kKindStatistics:
      if (rest.size() != 1 || data.size() != kStatisticsDataSize) return bad;
      p.kind = ParsedRecord::Kind::Statistics;
      p.number = uint8_t(rest[0]);
      p.count = Get32LE(reinterpret_cast<const uint8_t*>(data.data()));
      p.changes = Get32LE(reinterpret_cast<const uint8_t*>(data.data()) + 4);
      break;
    case kKindDefinition:
      if (rest.size() != 2 || data.size() > 512) return bad;
      p.kind = ParsedRecord::Kind::Definition;
      p.chunk = Get16LE(reinterpret_cast<const uint8_t*>(rest.data()));
      p.value = data;
      break;
    case kKindCharacterTables:
      if (rest.size() != 1 || rest[0] != 1 || data.size() != 1 + kCharacterTablesSize) return bad;
      p.kind = ParsedRecord::Kind::CharacterTables;
      p.oem = data[0] != 0;
      p.value = data.substr(1);
      break;
    case kKindMemo:
      if (rest.size() != 7 || data.size() > kMemoChunkSize) return bad;
      p.kind = ParsedRecord::Kind::Memo;
      p.record = Be32(rest, 0);
      p.number = uint8_t(rest[4]);
      p.chunk = Get16BE(reinterpret_cast<const uint8_t*>(rest.data()) + 5);
      p.value = data;
      break;
    default:
      // Any other kind byte is a key entry only if it is a key number from 1 to 240 and its data
      // is exactly a record number.
      if (kind < kFirstKeyNumber || kind > kMaxKeys || data.size() != 4) return bad;
      // For a DUP key, the record number at the end of the key must equal the one in the data.
      // `value` keeps those four bytes.
      if (dupKey && (rest.size() < 4 || Be32(rest, rest.size() - 4) != Be32(data, 0))) return bad;
      p.kind = ParsedRecord::Kind::KeyEntry;
      p.number = kind;
      p.record = Be32(data, 0);
      p.value = rest;
      break;
  }
  *out = p;
  return Status::Ok();
}

}  // namespace mivo::wmk
