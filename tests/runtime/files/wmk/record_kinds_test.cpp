// Record kinds, key value encoding, character tables, table definitions, memo chunks and
// file names.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/character_tables.h"
#include "runtime/files/wmk/file_name.h"
#include "runtime/files/wmk/key_encoding.h"
#include "runtime/files/wmk/memo_chunks.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/table_definition.h"
#include "runtime/platform/charset.h"
#include "runtime/values/field.h"

namespace mivo::wmk {
namespace {

// Built once on the first call and shared by every test below. The false argument selects the
// tables without the OEM flag; compare the `Default(true)` tables used later.
const CharacterTables& Ansi() {
  static const CharacterTables t = CharacterTables::Default(false);
  return t;
}

// Encodes one fixed-width component from the raw in-memory bytes of `value`, in host byte order,
// with `sizeof value` as the field size. The helper's parameters list `descending` before
// `noCase`, but the call passes them in the callee's order.
template <typename T>
std::string Encode(FieldType type, T value, bool descending = false, bool noCase = false) {
  std::string out;
  EncodeKeyComponent(uint8_t(type), reinterpret_cast<const uint8_t*>(&value), sizeof value, 1, noCase,
                     descending, Ansi(), &out);
  return out;
}

// `value` is taken by copy, so padding it does not touch the caller. STRING fields are padded with
// blanks and all other text types with NULs, which mimics a fixed-size field of `size` bytes.
std::string EncodeText(FieldType type, std::string value, size_t size, bool noCase, bool descending = false,
                       const CharacterTables& tables = Ansi()) {
  value.resize(size, type == FieldType::String ? ' ' : '\0');
  std::string out;
  EncodeKeyComponent(uint8_t(type), reinterpret_cast<const uint8_t*>(value.data()), size, 1, noCase,
                     descending, tables, &out);
  return out;
}

// Values listed in ascending order must give ascending encodings (and descending ones when
// the component is descending).
template <typename T>
void ExpectOrdered(FieldType type, std::initializer_list<T> values) {
  // `previous` and `previousDown` hold the encodings of the value before, and `first` skips the
  // comparison for the first value because nothing precedes it.
  std::string previous, previousDown;
  bool first = true;
  for (T v : values) {
    std::string up = Encode(type, v), down = Encode(type, v, true);
    // The encoding is exactly as wide as the value: there is no prefix or length byte.
    EXPECT_EQ(up.size(), sizeof(T));
    if (!first) {
      // The unary plus promotes `uint8_t` to `int`, so a failure prints the value as a number
      // rather than as a character.
      EXPECT_LT(previous, up) << +v;
      EXPECT_GT(previousDown, down) << +v;
    }
    previous = up;
    previousDown = down;
    first = false;
  }
}

// Each list is strictly ascending and crosses the points where a byte carries over, such as 255 to
// 256, and where the sign changes. An ordering error therefore shows up as an inverted pair.
TEST(KeyEncodingTest, NumbersSortByValue) {
  ExpectOrdered<int32_t>(FieldType::Long, {INT32_MIN, -256, -1, 0, 1, 255, 256, INT32_MAX});
  ExpectOrdered<int16_t>(FieldType::Short, {-32768, -1, 0, 1, 32767});
  ExpectOrdered<uint16_t>(FieldType::UShort, {0, 1, 255, 256, 65535});
  ExpectOrdered<uint32_t>(FieldType::ULong, {0, 255, 256, 0x01000000, 0xFFFFFFFF});
  ExpectOrdered<int32_t>(FieldType::Date, {4, 5, 300, 2994626});
  ExpectOrdered<double>(FieldType::Real, {-1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 1.0, 2.5, 1e300});
  ExpectOrdered<float>(FieldType::SReal, {-3.5f, -1.0f, 0.0f, 0.25f, 7.0f});
  ExpectOrdered<uint8_t>(FieldType::Byte, {0, 1, 200, 255});
  // The documented bytes of LONG 0 and 1.
  EXPECT_EQ(Encode(FieldType::Long, int32_t(0)), std::string("\x80\x00\x00\x00", 4));
  // Together with the line above, this shows the sign bit flipped and the bytes stored big-endian.
  // Byte order then matches numeric order: -1 gives `7F FF FF FF` and 0 gives `80 00 00 00`.
  EXPECT_EQ(Encode(FieldType::Long, int32_t(-1)), std::string("\x7F\xFF\xFF\xFF", 4));
}

TEST(KeyEncodingTest, DecimalSigns) {
  // DECIMAL(5,2) packed: sign nibble first (0 positive, nonzero negative), then digits.
  auto dec = [](uint8_t a, uint8_t b, uint8_t c) {
    std::string out;
    uint8_t v[3] = {a, b, c};
    EncodeKeyComponent(uint8_t(FieldType::Decimal), v, 3, 1, false, false, Ansi(), &out);
    return out;
  };
  // The 3 bytes hold a sign nibble and 5 digits. So `F9 99 99` is -999.99, `F0 01 00` is -1.00,
  // `00 01 00` is 1.00 and `09 99 99` is 999.99.
  std::string minus999 = dec(0xF9, 0x99, 0x99), minus1 = dec(0xF0, 0x01, 0x00),
              zero = dec(0x00, 0x00, 0x00), one = dec(0x00, 0x01, 0x00), big = dec(0x09, 0x99, 0x99);
  EXPECT_LT(minus999, minus1);
  EXPECT_LT(minus1, zero);
  EXPECT_LT(zero, one);
  EXPECT_LT(one, big);
  // Zero gains the top bit, as LONG does, so every positive value sorts above every negative one.
  EXPECT_EQ(zero, std::string("\x80\x00\x00", 3));
}

TEST(KeyEncodingTest, TextKeys) {
  // NOCASE: case is ignored; accented letters sort next to their base letter.
  EXPECT_EQ(EncodeText(FieldType::String, "acme", 10, true), EncodeText(FieldType::String, "ACME", 10, true));
  EXPECT_NE(EncodeText(FieldType::String, "acme", 10, false), EncodeText(FieldType::String, "ACME", 10, false));
  // The literals are split so that the hex escape does not absorb the following "c". Neighbours
  // that are equal under NOCASE ("Ecole" and its accented forms, "Z" and "z") force `EXPECT_LE`
  // rather than `EXPECT_LT`. Padding to 8 bytes turns "" into all blanks, and blanks sort before
  // letters, so "A" sorts before "AB".
  std::vector<std::string> ordered = {"", "A", "AB", "ABC", "B", "Ecole", "\xC9" "cole", "\xE9" "cole", "F", "Z", "z"};
  for (size_t i = 1; i < ordered.size(); ++i) {
    EXPECT_LE(EncodeText(FieldType::String, ordered[i - 1], 8, true),
              EncodeText(FieldType::String, ordered[i], 8, true))
        << ordered[i];
  }
  // Even without NOCASE, byte 0xE9 sorts between "e" and "f". The order comes from the weight
  // table, not from the raw byte codes.
  EXPECT_LT(EncodeText(FieldType::String, "e", 4, false), EncodeText(FieldType::String, "\xE9", 4, false));
  EXPECT_LT(EncodeText(FieldType::String, "\xE9", 4, false), EncodeText(FieldType::String, "f", 4, false));
  // CSTRING: up to the terminator, then zeros; PSTRING: counted characters, then zeros.
  std::string c = "AB\0junk";
  c.resize(7);
  std::string out;
  EncodeKeyComponent(uint8_t(FieldType::CString), reinterpret_cast<const uint8_t*>(c.data()), 7, 1, false, false,
                     Ansi(), &out);
  // The CSTRING component encodes the same as "AB" padded to 7 bytes with zeros.
  EXPECT_EQ(out, EncodeText(FieldType::CString, "AB", 7, false));
  // The literal is split so that `\x02` stays a single count byte. Only the 2 counted characters
  // matter, and the bytes after them are ignored.
  std::string p = "\x02" "ABjunk";
  out.clear();
  EncodeKeyComponent(uint8_t(FieldType::PString), reinterpret_cast<const uint8_t*>(p.data()), 7, 1, false, false,
                     Ansi(), &out);
  // The result keeps the full 7-byte field width, with the count byte's position included, and it
  // equals the CSTRING form of "AB".
  EXPECT_EQ(out.size(), 7u);
  EXPECT_EQ(out, EncodeText(FieldType::CString, "AB", 7, false));
  // Descending text reverses the order.
  EXPECT_GT(EncodeText(FieldType::String, "A", 4, true, true), EncodeText(FieldType::String, "B", 4, true, true));
  // With the OEM flag, text goes through the OEM set first: order stays the same.
  CharacterTables oem = CharacterTables::Default(true);
  EXPECT_LT(EncodeText(FieldType::String, "e", 4, false, false, oem),
            EncodeText(FieldType::String, "\xE9", 4, false, false, oem));
  EXPECT_LT(EncodeText(FieldType::String, "\xE9", 4, false, false, oem),
            EncodeText(FieldType::String, "f", 4, false, false, oem));
}

// A 14-byte record with a 10-byte NAME at offset 0 and a 4-byte LONG ID at offset 10. The key has
// NAME ascending and ID descending, with NOCASE and DUP set.
TEST(KeyEncodingTest, KeyValueFromRecordAndOemText) {
  TableDefinition d;
  d.recordSize = 14;
  d.fields.push_back({uint8_t(FieldType::String), 0, "PRE:NAME", 1, 10, 0, 1, 0, 0, 10, "@s10"});
  d.fields.push_back({uint8_t(FieldType::Long), 10, "PRE:ID", 1, 4, 0, 2, 0, 0, 0, std::nullopt});
  KeyDef k;
  k.attributes = kKeyNoCase | kKeyDup;
  k.components = {{0, 0}, {1, kComponentDescending}};
  uint8_t record[14];
  std::memcpy(record, "smith     ", 10);
  int32_t id = 5;
  std::memcpy(record + 10, &id, 4);
  std::string value;
  ASSERT_TRUE(EncodeKeyValue(d, k, record, 14, Ansi(), &value).ok());
  // The key value is the two components joined with no separator: 10 + 4 = 14 bytes.
  EXPECT_EQ(value.size(), 14u);
  // Under NOCASE, "smith" encodes exactly as "SMITH" does without NOCASE.
  EXPECT_EQ(value.substr(0, 10), EncodeText(FieldType::String, "SMITH", 10, false));
  EXPECT_EQ(value.substr(10), Encode(FieldType::Long, int32_t(5), true));
  // A record length of 12 ends before the ID field, which ends at byte 14, so the call fails with
  // `TooLarge`.
  EXPECT_EQ(EncodeKeyValue(d, k, record, 12, Ansi(), &value).kind, Status::Kind::TooLarge);

  // OEM conversion touches text fields only, and not those declared OVER another.
  std::memcpy(record, "\xE9t\xE9      ", 10);
  uint8_t copy[14];
  std::memcpy(copy, record, 14);
  // Converting to OEM changes only the text field: the first byte becomes the OEM form of 0xE9 and
  // the LONG bytes stay unchanged. Converting back with false restores the exact original bytes.
  ConvertRecordText(d, record, 14, true);
  EXPECT_EQ(record[0], platform::AnsiToOemChar(0xE9));
  EXPECT_EQ(std::memcmp(record + 10, copy + 10, 4), 0);
  ConvertRecordText(d, record, 14, false);
  EXPECT_EQ(std::memcmp(record, copy, 14), 0);
  // Once NAME carries `kFieldOver`, conversion skips it and the record stays byte-for-byte the
  // same.
  d.fields[0].flags = kFieldOver;
  ConvertRecordText(d, record, 14, true);
  EXPECT_EQ(std::memcmp(record, copy, 14), 0);
}

// In the default block, bytes 256–511 are sort weights, 512–767 map each character to its upper
// case, and 768 onwards hold class flags. The 256 distinct weights show the weights form a
// permutation.
TEST(CharacterTablesTest, DefaultBlockLayout) {
  const auto& b = Ansi().Block();
  std::set<uint8_t> weights(b.begin() + 256, b.begin() + 512);
  EXPECT_EQ(weights.size(), 256u);
  EXPECT_EQ(b[512 + 'a'], 'A');
  EXPECT_EQ(b[512 + 0xE9], 0xC9);
  EXPECT_EQ(b[512 + 'A'], 'A');
  EXPECT_TRUE(b[768 + 'q'] & kClassLower);
  EXPECT_FALSE(b[768 + 'Q'] & kClassLower);
  EXPECT_EQ(b[256 + 0], 0);            // zero padding sorts first
  EXPECT_LT(b[256 + ' '], b[256 + '0']);
  EXPECT_LT(b[256 + '9'], b[256 + 'A']);
  CharacterTables back;
  std::string block(reinterpret_cast<const char*>(b.data()), b.size());
  ASSERT_TRUE(CharacterTables::FromBlock(false, block, &back).ok());
  // Copying the weight of character 45 onto character 44 makes two weights equal, so `FromBlock`
  // rejects the block; it also rejects a block that is too short.
  block[300] = block[301];
  EXPECT_EQ(CharacterTables::FromBlock(false, block, &back).check, Check::CharacterTables);
  EXPECT_EQ(CharacterTables::FromBlock(false, "short", &back).check, Check::CharacterTables);
}

// `t` is the table number that every per-table record must parse back. The cases cover each record
// kind, and key entries appear both with and without the dup flag.
TEST(RecordKindsTest, KeysAndRoundTrips) {
  uint32_t t = 0x00000102;
  struct Case {
    std::string key, data;
    ParsedRecord::Kind kind;
    bool dup;
  } cases[] = {
      {TableNameKey("DATA"), TableNameData(t), ParsedRecord::Kind::TableName, false},
      {TransactionMarkerKey(), TransactionMarkerData(77, "C:\\x.TCF"), ParsedRecord::Kind::TransactionMarker, false},
      {DefinitionChunkKey(t, 1), "chunk", ParsedRecord::Kind::Definition, false},
      {DataRecordKey(t, 255), "rec", ParsedRecord::Kind::DataRecord, false},
      {KeyEntryKey(t, 3, "VAL", 9, true), BigEndian32(9), ParsedRecord::Kind::KeyEntry, true},
      {KeyEntryKey(t, 3, "VAL", 9, false), BigEndian32(9), ParsedRecord::Kind::KeyEntry, false},
      {MemoChunkKey(t, 9, 2, 258), "m", ParsedRecord::Kind::Memo, false},
      {StatisticsKey(t, kKindDataRecord), StatisticsData(12, 0), ParsedRecord::Kind::Statistics, false},
      {CharacterTablesKey(t), CharacterTablesData(true, std::string(kCharacterTablesSize, 'x')),
       ParsedRecord::Kind::CharacterTables, false},
  };
  for (const Case& c : cases) {
    ParsedRecord p;
    ASSERT_TRUE(ParseRecord(c.key, c.data, c.dup, &p).ok()) << int(c.kind);
    EXPECT_EQ(p.kind, c.kind);
    // A transaction marker belongs to no table, so its `table` field is not checked.
    if (c.kind != ParsedRecord::Kind::TransactionMarker) {
      EXPECT_EQ(p.table, t);
    }
  }
  ParsedRecord p;
  ASSERT_TRUE(ParseRecord(MemoChunkKey(t, 9, 2, 258), "m", false, &p).ok());
  EXPECT_EQ(p.record, 9u);
  EXPECT_EQ(p.number, 2);
  EXPECT_EQ(p.chunk, 258);
  // The string is kept in a named variable because a temporary would leave `p.name` pointing at
  // freed storage.
  std::string marker = TransactionMarkerData(77, "C:\\x.TCF");  // the result views into it
  ASSERT_TRUE(ParseRecord(TransactionMarkerKey(), marker, false, &p).ok());
  EXPECT_EQ(p.name, "C:\\x.TCF");
  EXPECT_EQ(p.transaction, 77u);
  // The documented byte layouts.
  EXPECT_EQ(DataRecordKey(1, 255), std::string("\0\0\0\x01\xF3\0\0\0\xFF", 9));
  EXPECT_EQ(DataRecordKey(1, 256), std::string("\0\0\0\x01\xF3\0\0\x01\0", 9));
  EXPECT_LT(DataRecordKey(1, 255), DataRecordKey(1, 256));
  // The chunk number 0x0102 is stored as `02 01`.
  EXPECT_EQ(DefinitionChunkKey(1, 0x0102), std::string("\0\0\0\x01\xFA\x02\x01", 7));
  // A memo key holds the table, the kind byte, the 4-byte record number, a 1-byte memo number and
  // a 2-byte big-endian chunk number.
  EXPECT_EQ(MemoChunkKey(1, 2, 3, 0x0102), std::string("\0\0\0\x01\xFC\0\0\0\x02\x03\x01\x02", 12));
  EXPECT_EQ(StatisticsData(0, 0), std::string(8, '\0'));
  // Malformed ones.
  EXPECT_FALSE(ParseRecord(DataRecordKey(1, 2) + "x", "", false, &p).ok());
  EXPECT_FALSE(ParseRecord(StatisticsKey(1, 1), "1234567", false, &p).ok());
  EXPECT_FALSE(ParseRecord(KeyEntryKey(1, 3, "V", 9, true), BigEndian32(8), true, &p).ok());
  EXPECT_FALSE(ParseRecord(std::string("\0\0", 2), "", false, &p).ok());
  EXPECT_FALSE(ParseRecord(TableNameKey("X"), "12", false, &p).ok());
}

// A 40-byte record whose third field has no label and is declared OVER another. It also has a memo
// and a key with missing or empty labels, so the stream must keep "missing" and "empty" apart, as
// checked below.
TableDefinition SampleDefinition() {
  TableDefinition d;
  d.recordSize = 40;
  d.fields.push_back({uint8_t(FieldType::String), 0, "DAT:COMPANY", 1, 20, 0, 1, 0, 0, 20, "@s20"});
  d.fields.push_back({uint8_t(FieldType::Decimal), 20, "DAT:RATE", 1, 4, 0, 2, 7, 2, 0, std::nullopt});
  d.fields.push_back({uint8_t(FieldType::Long), 24, std::nullopt, 4, 16, kFieldOver, 3, 0, 0, 0, std::nullopt});
  d.memos.push_back({"NOTES.MEM", "DAT:NOTES", 1000, 0});
  d.keys.push_back({std::nullopt, "DAT:KeyCompany", kKeyDup | kKeyNoCase, {{0, 0}}});
  d.keys.push_back({"KEY2", "", 0, {{1, kComponentDescending}, {0, 0}}});
  return d;
}

TEST(TableDefinitionTest, StreamRoundTripAndLayout) {
  TableDefinition d = SampleDefinition();
  std::string s = WriteDefinition(d);
  // The first word is the version, which is 1 here and becomes 2 once a BLOB memo is present. The
  // second word is the record size, 40.
  EXPECT_EQ(Get16LE(reinterpret_cast<const uint8_t*>(s.data())), 1);
  EXPECT_EQ(Get16LE(reinterpret_cast<const uint8_t*>(s.data()) + 2), 40);
  EXPECT_EQ(s[10], char(FieldType::String));
  // The first field's type sits at byte 10 and its label, NUL-terminated, starts at byte 13.
  EXPECT_EQ(s.substr(13, 12), std::string("DAT:COMPANY\0", 12));
  EXPECT_NE(s.find(std::string("\0\x01", 2)), std::string::npos);  // missing strings
  TableDefinition back;
  ASSERT_TRUE(ReadDefinition(s, &back).ok());
  EXPECT_EQ(back, d);
  EXPECT_FALSE(back.fields[2].label.has_value());
  EXPECT_EQ(back.keys[1].label, std::string());

  d.memos.push_back({std::nullopt, "DAT:PICTURE", 0, kMemoBlob});
  s = WriteDefinition(d);
  EXPECT_EQ(s[0], 2);
  ASSERT_TRUE(ReadDefinition(s, &back).ok());
  EXPECT_EQ(back, d);
  TableDefinition other = d;
  other.keys[0].attributes = kKeyNoCase;
  EXPECT_NE(other, d);

  // Every truncation and a trailing byte are refused; random damage never crashes.
  for (size_t n = 0; n < s.size(); ++n) EXPECT_FALSE(ReadDefinition(s.substr(0, n), &back).ok()) << n;
  EXPECT_FALSE(ReadDefinition(s + "x", &back).ok());
  std::string wrongVersion = s;
  wrongVersion[0] = 1;  // has a BLOB but says version 1
  EXPECT_FALSE(ReadDefinition(wrongVersion, &back).ok());
}

// A definition is split into chunks of 512 bytes, so 513 bytes give chunks of 512 and 1.
TEST(TableDefinitionTest, ChunksOf512) {
  EXPECT_EQ(DefinitionChunks(std::string(512, 'a')).size(), 1u);
  auto two = DefinitionChunks(std::string(513, 'a'));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].size(), 512u);
  EXPECT_EQ(two[1].size(), 1u);
}

TEST(MemoChunksTest, TextAndBlob) {
  std::string text = std::string(300, 'x') + "   ";
  // Trailing blanks are dropped before chunking, leaving 300 bytes: a full 256-byte chunk plus 44
  // bytes.
  auto chunks = MemoToChunks(text, false);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1].size(), 44u);
  std::string back;
  // On reading, text is padded with blanks up to the requested size of 400. With no chunks at all,
  // the result is simply 10 blanks.
  ASSERT_TRUE(MemoFromChunks(chunks, false, 400, &back).ok());
  EXPECT_EQ(back, std::string(300, 'x') + std::string(100, ' '));
  EXPECT_TRUE(MemoToChunks(std::string(50, ' '), false).empty());
  ASSERT_TRUE(MemoFromChunks({}, false, 10, &back).ok());
  EXPECT_EQ(back, std::string(10, ' '));

  // A BLOB keeps its trailing blank. Its first chunk starts with the 32-bit little-endian length,
  // and the 4 + 600 = 604 bytes fit in 3 chunks of at most 256 bytes.
  std::string blob(600, '\0');
  blob[599] = ' ';
  chunks = MemoToChunks(blob, true);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(Get32LE(reinterpret_cast<const uint8_t*>(chunks[0].data())), 600u);
  // A size of 0 is passed because a BLOB's length comes from its own prefix.
  ASSERT_TRUE(MemoFromChunks(chunks, true, 0, &back).ok());
  EXPECT_EQ(back, blob);
  // Setting the low byte turns the stored length from 0x258 (600) into 0x201 (513), which no
  // longer matches the bytes carried.
  chunks[0][0] = 1;  // length no longer adds up
  EXPECT_EQ(MemoFromChunks(chunks, true, 0, &back).check, Check::MemoChunks);
  // A 5-byte text chunk followed by another chunk is too short to be anything but the last chunk,
  // so the set is refused.
  EXPECT_EQ(MemoFromChunks({"short", "x"}, false, 0, &back).check, Check::MemoChunks);
}

TEST(FileNameTest, SplitsPathAndTable) {
  // Only these two paths count as folders.
  auto isDir = [](const std::string& p) { return p == "C:\\DATA" || p == "C:\\DATA\\!X"; };
  struct Case {
    const char* name;
    const char* file;
    const char* table;
  } cases[] = {
      {"data", "data.WMK", "UNNAMED"},
      {"data.dat", "data.dat", "UNNAMED"},
      {"C:\\files\\data\\!people", "C:\\files\\data.WMK", "PEOPLE"},
      {"C:\\DATA\\!Y\\!orders", "C:\\DATA\\!Y.WMK", "ORDERS"},  // "C:\DATA" is a folder
      {"C:\\DATA\\!X\\!orders", "C:\\DATA\\!X\\!orders.WMK", "UNNAMED"},  // both are
      {"C:\\DATA\\!X\\!Y\\!z", "C:\\DATA\\!X\\!Y.WMK", "Z"},     // "C:\DATA\!X" too
      {"my.dir\\file\\!t", "my.dir\\file.WMK", "T"},
      {"f\\!caf\xE9", "f.WMK", "CAF\xC9"},
      {"f\\!", "f.WMK", "UNNAMED"},
  };
  // With no "!" segment, the whole name is the file, ".WMK" is added when there is no extension
  // and the table is UNNAMED. A final "!" segment names the table in upper case, and the part
  // before it becomes the file, unless that part is a folder; a dot inside a folder name is not an
  // extension.
  for (const Case& c : cases) {
    SplitName s = SplitTableName(c.name, isDir);
    EXPECT_EQ(s.diskFile, c.file) << c.name;
    EXPECT_EQ(s.table, c.table) << c.name;
  }
}

}  // namespace
}  // namespace mivo::wmk
