// The trace's detail dumps: declarations (the DATA file, a file with every type, the owner
// never shown), record dumps with memo hex lines and masked secret fields, field values of
// every type, hex lines and key values.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/files/wmk/dump_declaration.h"
#include "runtime/files/wmk/dump_hex.h"
#include "runtime/files/wmk/dump_record.h"
#include "runtime/values/calendar.h"
#include "runtime/values/decimal.h"
#include "tests/runtime/files/wmk/trace_test_files.h"

namespace mivo::wmk {
namespace {

using files::FieldDescriptor;
using files::FileDeclaration;
using files::FileDescriptor;
using files::KeyAttr;
using testing::DeclareData;

// Pads `text` with blanks on the right to `width`; longer text is left as it is. For example,
// Col("ALL", 18) is "ALL" followed by 15 blanks.
std::string Col(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// The blanks the dump puts before RECORD and before the record's END.
const std::string kIndent(20, ' ');

// One field of each type, plus a group, an array, OVER, NAME, ANY, a memo, a blob, a key and an
// index. Also THREAD, RECLAIM, ENCRYPT and CREATE, so that each of them shows in the dump.
FileDescriptor DeclareEveryType() {
  return FileDeclaration("ALL")
      .Prefix("ALL").Driver("WMK", "/ALLOWDETAILS").Name("all.wmk")
      .Thread().Reclaim().Encrypt().Create()
      .Byte("B").Short("S").UShort("U").Date("D", "@d6").Time("T", "@t4")
      .Long("L").ULong("UL").SReal("SR").Real("R")
      .Decimal("DEC", 7, 2).PDecimal("PDEC", 5, 1)
      .String("STR", 10).CString("CSTR", 8, "@s7").PString("PSTR", 6)
      .Group("GRP").Long("GA").Short("GB").Dim({2}).EndGroup()
      .Long("ARR").Dim({3, 2})
      .String("OVR", 4).Over("STR")
      .Long("NAMED").Named("ExtName")
      .Field(FieldType::Any, "ODD", 2)
      .Memo("NOTES", 40).Named("notes.txt")
      .Blob("PIC").Binary()
      .Key("K1", {"L", "-S"}, KeyAttr::Primary)
      .Index("I1", {"STR"}, KeyAttr::Opt | KeyAttr::NoCase).Named("IDX1")
      .Build();
}

// Expects one KEY line per field, labelled DAT:Key<Field> and ending in DUP,NOCASE. The RECORD
// fields follow, and each line ends in CRLF.
TEST(TraceDump, DeclarationOfTheDataFile) {
  FileDescriptor data = DeclareData();
  std::string out;
  AppendDeclarationDump(&out, data, "WENDMARK");
  std::string want = "DATA              FILE,DRIVER('WENDMARK'),CREATE,THREAD\r\n";
  for (const char* key : {"Company", "Rates", "UserId", "Password", "RefUrl", "ReceivedCheck"}) {
    std::string field = std::string("DAT:") + key;
    // Only the key's component is uppercased: "DAT:UserId" becomes "DAT:USERID", while the key
    // label keeps its mixed case.
    for (char& c : field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    want += Col(std::string("DAT:Key") + key, 20) + "KEY(+" + field + "),DUP,NOCASE\r\n";
  }
  want += kIndent + "RECORD\r\n";
  for (const char* field : {"COMPANY", "RATES", "USERID", "PASSWORD"}) {
    want += Col(std::string("DAT:") + field, 20) + "STRING(@s20)\r\n";
  }
  want += "DAT:REFURL          STRING(@s100)\r\n";
  want += "DAT:RECEIVEDCHECK   STRING(@s20)\r\n";
  want += kIndent + "END\r\n" + "                  END\r\n\r\n";
  EXPECT_EQ(out, want);
}

TEST(TraceDump, DeclarationWithEveryKindOfItemAndTheOwnerMasked) {
  FileDescriptor all = DeclareEveryType();
  all.SetOwner("hunter2");
  std::string out;
  AppendDeclarationDump(&out, all, "WENDMARK");
  // The header's attributes come in a fixed order (DRIVER, OWNER, NAME, CREATE, ENCRYPT, RECLAIM,
  // THREAD), not the order they were declared in. Keys, memos and blobs come before RECORD.
  const std::string want =
      Col("ALL", 18) + "FILE,DRIVER('WENDMARK','/ALLOWDETAILS'),OWNER(******),NAME('all.wmk')"
      ",CREATE,ENCRYPT,RECLAIM,THREAD\r\n" +
      Col("ALL:K1", 20) + "KEY(+ALL:L,-ALL:S),PRIMARY\r\n" +
      Col("ALL:I1", 20) + "INDEX(+ALL:STR),OPT,NOCASE,NAME('IDX1')\r\n" +
      Col("ALL:NOTES", 20) + "MEMO(40),NAME('notes.txt')\r\n" +
      Col("ALL:PIC", 20) + "BLOB,BINARY\r\n" +
      kIndent + "RECORD\r\n" +
      Col("ALL:B", 20) + "BYTE\r\n" +
      Col("ALL:S", 20) + "SHORT\r\n" +
      Col("ALL:U", 20) + "USHORT\r\n" +
      Col("ALL:D", 20) + "DATE\r\n" +
      Col("ALL:T", 20) + "TIME\r\n" +
      Col("ALL:L", 20) + "LONG\r\n" +
      Col("ALL:UL", 20) + "ULONG\r\n" +
      Col("ALL:SR", 20) + "SREAL\r\n" +
      Col("ALL:R", 20) + "REAL\r\n" +
      Col("ALL:DEC", 20) + "DECIMAL(7,2)\r\n" +
      Col("ALL:PDEC", 20) + "PDECIMAL(5,1)\r\n" +
      Col("ALL:STR", 20) + "STRING(10)\r\n" +
      Col("ALL:CSTR", 20) + "CSTRING(@s7)\r\n" +
      Col("ALL:PSTR", 20) + "PSTRING(6)\r\n" +
      Col("ALL:GRP", 20) + "GROUP\r\n" +
      Col("ALL:GA", 20) + "LONG\r\n" +
      Col("ALL:GB", 20) + "SHORT, DIM(2)\r\n" +
      kIndent + "END\r\n" +
      Col("ALL:ARR", 20) + "LONG, DIM(3,2)\r\n" +
      Col("ALL:OVR", 20) + "STRING(4), OVER(ALL:STR)\r\n" +
      Col("ALL:NAMED", 20) + "LONG,NAME('ExtName')\r\n" +
      Col("ALL:ODD", 20) + "ANY\r\n" +
      kIndent + "END\r\n" + "                  END\r\n\r\n";
  EXPECT_EQ(out, want);
  // The owner's own text must appear nowhere; OWNER shows only the six-asterisk mask.
  EXPECT_EQ(out.find("hunter2"), std::string::npos);
}

TEST(TraceDump, TypeNamesOutsideTheTable) {
  // Pins the three forms a type code can take: a name, the number in parentheses, or UNKNOWN.
  EXPECT_EQ(DumpTypeName(18), "STRING");
  EXPECT_EQ(DumpTypeName(17), "(17)");
  EXPECT_EQ(DumpTypeName(31), "UNKNOWN");
  EXPECT_EQ(DumpTypeName(255), "UNKNOWN");
}

TEST(TraceDump, HexLines) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  const std::string gap(3, ' ');
  // Each line holds 16 bytes as "XX " and then " | " with the bytes as text, where unprintable
  // bytes show as '.'. A short line gets three blanks per missing byte so the bar lines up. Empty
  // input gives no line at all.
  const Case cases[] = {
      {"", ""},
      {"A", "41 " + std::string(15 * 3, ' ') + " | A\r\n"},
      {"0123456789ABCDEF",
       "30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  | 0123456789ABCDEF\r\n"},
      // Twenty bytes: the second line holds four bytes and twelve gaps.
      {std::string("Hello, world\r\n\x7f\x80\x00 xyz", 20),
       "48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 0D 0A 7F 80  | Hello, world....\r\n"
       "00 20 78 79 " + std::string(12 * 3, ' ') + " | . xy\r\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendHexDump(&out, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(out, c.want) << c.bytes;
  }
}

void Store(void* to, const void* from, size_t n) { std::memcpy(to, from, n); }

TEST(TraceDump, FieldValuesOfEveryType) {
  FileDescriptor all = DeclareEveryType();
  // Copies the value into a zero-filled buffer of the field's size. A shorter value leaves zeros
  // behind it, and a longer one is cut.
  auto text = [&](const char* name, const void* value, size_t size) {
    const FieldDescriptor& field = all.FieldAt(all.FieldNumber(std::string("ALL:") + name));
    std::vector<uint8_t> bytes(field.size, 0);
    Store(bytes.data(), value, std::min<size_t>(size, bytes.size()));
    return FieldDumpText(field, bytes.data());
  };
  const uint8_t byte = 0x1F;
  const int16_t shortValue = -5;
  const uint16_t ushortValue = 65535;
  // Zero and out-of-range dates and times print as "Invalid date" or "Invalid time", with the
  // stored number.
  const int32_t date = StandardDate(2001, 4, 1), noDate = 0, badDate = -7;
  const int32_t time = StandardTime(13, 5, 7, 9), noTime = 0, lateTime = 8640001;
  const int32_t longValue = -123;
  const uint32_t ulongValue = 4000000000u;
  const float sreal = 1.5f;
  const double real = -2.25;
  uint8_t decimal[4], pdecimal[3];
  PackDecimal(DecimalFromInt(-125), decimal, 4, 7, 2, false);  // -125 → stored as -125.00
  DecimalNumber threeAndAHalf;
  ParseDecimal("3.5", &threeAndAHalf);
  PackDecimal(threeAndAHalf, pdecimal, 3, 5, 1, true);
  const int32_t array[6] = {1, 2, 3, 4, 5, -6};
  // The leading byte gives the length, so "xyz" is shown and the trailing "!!" is not. In the
  // too-long case the length byte 200 exceeds the 5 data bytes, and all five are shown.
  const uint8_t pstring[6] = {3, 'x', 'y', 'z', '!', '!'};
  const uint8_t pstringTooLong[6] = {200, 'a', 'b', 'c', 'd', 'e'};

  struct Case {
    std::string got, want;
  };
  // Bytes and ANY fields print as hex with an H suffix. STRING shows CR and LF as '.' and stops at
  // a NUL. CSTRING without a NUL shows all 8 bytes. GB reads "\x01\x00" as 1 and "\xff\xff" as -1.
  const Case cases[] = {
      {text("B", &byte, 1), "1FH"},
      {text("S", &shortValue, 2), "-5"},
      {text("U", &ushortValue, 2), "65535"},
      {text("D", &date, 4), "01 Apr 2001 (" + std::to_string(date) + ")"},
      {text("D", &noDate, 4), "Invalid date (0)"},
      {text("D", &badDate, 4), "Invalid date (-7)"},
      {text("T", &time, 4), "13:05:07.09 (" + std::to_string(time) + ")"},
      {text("T", &noTime, 4), "Invalid time (0)"},
      {text("T", &lateTime, 4), "Invalid time (8640001)"},
      {text("L", &longValue, 4), "-123"},
      {text("UL", &ulongValue, 4), "4000000000"},
      {text("SR", &sreal, 4), "1.500000"},
      {text("R", &real, 8), "-2.250000"},
      {text("DEC", decimal, 4), "-125.00"},
      {text("PDEC", pdecimal, 3), "3.5"},
      {text("STR", "ab\r\ncd    ", 10), "'ab..cd    '"},
      {text("STR", "ab\0zzzzzzz", 10), "'ab'"},
      {text("CSTR", "hi\0junk", 8), "'hi'"},
      {text("CSTR", "12345678", 8), "'12345678'"},
      {text("PSTR", pstring, 6), "'xyz'"},
      {text("PSTR", pstringTooLong, 6), "'abcde'"},
      {text("GB", "\x01\x00\xff\xff", 4), "1, -1"},
      {text("ARR", array, sizeof array), "1, 2, 3, 4, 5, -6"},
      {text("ODD", "\xab\x01", 2), "AB01H"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(TraceDump, OldBinaryFloats) {
  FieldDescriptor field;
  field.type = FieldType::BFloat8;
  field.size = field.elementSize = 8;
  // 10.0: mantissa 1.25 × 2^3, exponent byte 129 + 3.
  const uint8_t ten[8] = {0, 0, 0, 0, 0, 0, 0x20, 0x84};
  EXPECT_EQ(FieldDumpText(field, ten), "10");
  const uint8_t minusHalf[8] = {0, 0, 0, 0, 0, 0, 0x80, 0x80};
  EXPECT_EQ(FieldDumpText(field, minusHalf), "-0.5");
  // Eight zero bytes print as a plain 0, and whole values such as 10 print without a fraction.
  const uint8_t zero[8] = {};
  EXPECT_EQ(FieldDumpText(field, zero), "0");
}

TEST(TraceDump, RecordWithMemosAndTheSecretMasked) {
  FileDescriptor data = DeclareData();
  data.ClearRecord();
  // The fields are 20 bytes each, so offsets 0, 40 and 60 are COMPANY, USERID and PASSWORD.
  std::memcpy(data.record + 0, "Acme Rewards", 12);
  std::memcpy(data.record + 40, "jdoe", 4);
  std::memcpy(data.record + 60, "s3cret-pass", 11);
  std::string out;
  AppendRecordDump(&out, data);
  const std::string blank20(20, ' ');
  const std::string want =
      "  DAT:COMPANY       : 'Acme Rewards        '\r\n"
      "  DAT:RATES         : '" + blank20 + "'\r\n" +
      "  DAT:USERID        : 'jdoe                '\r\n"
      "  DAT:PASSWORD      : '******'\r\n"
      "  DAT:REFURL        : '" + std::string(100, ' ') + "'\r\n" +
      "  DAT:RECEIVEDCHECK : '" + blank20 + "'\r\n" + "\r\n";
  // Strings print at full width, padded with blanks, but PASSWORD prints only the mask, whatever
  // its length.
  EXPECT_EQ(out, want);
  EXPECT_EQ(out.find("s3cret"), std::string::npos);
}

TEST(TraceDump, MemosUpToTheirLastByteThatIsNotFill) {
  FileDescriptor all = DeclareEveryType();
  all.ClearRecord();
  std::string out;
  AppendRecordDump(&out, all);
  // Only fill bytes: the labels alone.
  EXPECT_EQ(out.rfind(Col("ALL:NOTES", 18) + "\r\n" + Col("ALL:PIC", 18) + "\r\n  ALL:B ", 0), 0u)
      << out;

  all.MemoBuffer(1)[0] = 'H';  // only the first byte differs from the blanks
  // The trailing zeros are trimmed, but the two leading zeros stay because a byte after them, the
  // 7, is not fill.
  all.MemoBuffer(2).assign({0, 0, 7, 0, 0});
  out.clear();
  AppendRecordDump(&out, all);
  const std::string want = Col("ALL:NOTES", 18) + "48 " + std::string(45, ' ') + " | H\r\n" +
                           Col("ALL:PIC", 18) + "00 00 07 " + std::string(39, ' ') +
                           " | ...\r\n" + "  ALL:B ";
  EXPECT_EQ(out.rfind(want, 0), 0u) << out;
}

TEST(TraceDump, FieldsOverASecretAreMaskedToo) {
  FileDescriptor file = FileDeclaration("LOGIN")
                            .Prefix("LOG").Driver("WMK")
                            .String("USER", 8)
                            .String("PASS", 8).MarkSecret()
                            .String("PASSHEAD", 2).Over("PASS")
                            .Group("BOTH").String("A", 4).String("B", 4).EndGroup().Over("USER")
                            .Long("COUNT")
                            .Key("KeyPass", {"PASS"})
                            .Key("KeyUser", {"USER"})
                            .Build();
  file.ClearRecord();
  // USER gets "alice   " and PASS gets "topsecr" followed by the cleared byte.
  std::memcpy(file.record, "alice   topsecr", 15);
  std::string out;
  AppendRecordDump(&out, file);
  EXPECT_NE(out.find("  LOG:PASS          : '******'\r\n"), std::string::npos) << out;
  // PASSHEAD lies OVER the secret PASS and is masked as well. A lies OVER USER, which is not
  // secret, so it shows 'alic'.
  EXPECT_NE(out.find("  LOG:PASSHEAD      : '******'\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  LOG:USER          : 'alice   '\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  LOG:A             : 'alic'\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("tops"), std::string::npos) << out;

  // Key values: the bytes as hex lines, a key over the secret only as the mask.
  out.clear();
  // Key 2, over USER, dumps the given bytes as a hex line. Key 1, over PASS, shows six '*'
  // although seven bytes are passed.
  AppendKeyDump(&out, file, file.Key(2), "ALICE", 5);
  EXPECT_EQ(out, "41 4C 49 43 45 " + std::string(33, ' ') + " | ALICE\r\n\r\n");
  out.clear();
  AppendKeyDump(&out, file, file.Key(1), "TOPSECR", 7);
  EXPECT_EQ(out, "2A 2A 2A 2A 2A 2A " + std::string(30, ' ') + " | ******\r\n\r\n");
}

}  // namespace
}  // namespace mivo::wmk
