// The kinds of record a record file holds, told apart by the bytes after the table number:
// builders of their keys and data, and a parser that names a record's kind and checks it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files/wmk/status.h"

namespace mivo::wmk {

// Kind bytes after the table number.
constexpr uint8_t kKindDataRecord = 0xF3;
constexpr uint8_t kKindStatistics = 0xF6;
constexpr uint8_t kKindDefinition = 0xFA;
constexpr uint8_t kKindCharacterTables = 0xFB;
constexpr uint8_t kKindMemo = 0xFC;
// Leading bytes of the records that belong to no table.
constexpr uint8_t kTableNamePrefix = 0xFE;
constexpr uint8_t kTransactionMarker = 0xFF;
// Key numbers (1..240) and memo numbers (1..255) count from 1.
constexpr uint8_t kFirstKeyNumber = 1;
constexpr uint8_t kMaxKeys = 240;
constexpr uint8_t kFirstMemoNumber = 1;

constexpr size_t kStatisticsDataSize = 8;
constexpr size_t kMemoChunkSize = 256;

std::string BigEndian32(uint32_t value);

// 0xFE + table name (upper case) -> table number (4 bytes, big-endian).
std::string TableNameKey(std::string_view upperName);
std::string TableNameData(uint32_t table);
// 0xFF -> transaction number (big-endian) + control file name + NUL.
std::string TransactionMarkerKey();
std::string TransactionMarkerData(uint32_t transaction, std::string_view controlFile);
// Table prefix for range scans: every record of the table starts with it.
std::string TablePrefix(uint32_t table);
std::string DefinitionChunkKey(uint32_t table, uint16_t chunk);
std::string DataRecordKey(uint32_t table, uint32_t record);
// A key entry: the record number is part of the key for a DUP key only; the data is always
// the record number.
std::string KeyEntryKey(uint32_t table, uint8_t keyNumber, std::string_view value, uint32_t record,
                        bool dup);
std::string KeyEntryPrefix(uint32_t table, uint8_t keyNumber);
std::string MemoChunkKey(uint32_t table, uint32_t record, uint8_t memo, uint16_t chunk);
std::string MemoPrefix(uint32_t table, uint32_t record);
// Statistics of the data records (kind 0xF3) or of key `n` (kind n).
std::string StatisticsKey(uint32_t table, uint8_t kind);
// 32-bit count (little-endian), then 32-bit change count (little-endian, wrapping).
std::string StatisticsData(uint32_t count, uint32_t changes);
std::string CharacterTablesKey(uint32_t table);
std::string CharacterTablesData(bool oem, std::string_view block);

// What a record is, from its key and data.
struct ParsedRecord {
  enum class Kind : uint8_t {
    TableName,
    TransactionMarker,
    Definition,
    DataRecord,
    KeyEntry,
    Memo,
    Statistics,
    CharacterTables,
  };
  Kind kind = Kind::DataRecord;
  uint32_t table = 0;        // table number (or, for a name record, the number it names)
  uint32_t record = 0;       // data, memo and key-entry records
  uint32_t transaction = 0;  // transaction marker
  uint16_t chunk = 0;        // definition and memo chunks
  uint8_t number = 0;        // key number, memo number, statistics kind
  std::string_view name;     // table name or control file name
  std::string_view value;    // key value (with the record number for DUP keys) or payload
  uint32_t count = 0;        // statistics
  uint32_t changes = 0;
  bool oem = false;          // character tables
};

// Parses `key` and `data` (which must stay alive while the result is used). `dupKey`
// tells whether a key-entry's key number belongs to a DUP key (its last 4 key bytes then
// hold the record number).
Status ParseRecord(std::string_view key, std::string_view data, bool dupKey, ParsedRecord* out);

}  // namespace mivo::wmk
