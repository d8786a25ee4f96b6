// The INI manager: entries, comma fields, stored lists, window placement and sectors.
#include "framework/ini_file.h"

#include <cstring>
#include <limits>
#include <optional>

#include "framework/ini_placement.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/platform/profile.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abutil";
// The platform never stores a line break in a value, so this default marks a missing entry.
const std::string kMissing = "\n";

std::string Cut(std::string_view text, size_t width) {
  return std::string(text.substr(0, std::min(text.size(), width)));
}

// A stored number: blanks, an optional sign and digits; anything else ends it. No digits
// gives 0; the value saturates at the limits of a LONG.
int32_t ParseNumber(std::string_view text) {
  // Parsing examples: "  -42abc" gives -42, "x" gives 0, and "99999999999" gives 2147483647.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The loop stops once the value passes the LONG maximum plus one. This keeps the 64-bit value
    // from overflowing on long digit strings, and still lets "-2147483648" reach the minimum
    // exactly.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The field-th (1-based) comma-separated part of `value`; nullopt when there are too few.
std::optional<std::string> CommaField(std::string_view value, int field) {
  size_t start = 0;
  // Skips field-1 commas. For "a,b,c", field 2 gives "b" and field 4 gives nullopt; field 0 or 1
  // gives "a".
  for (int skip = 1; skip < field; ++skip) {
    const size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) return std::nullopt;
    start = comma + 1;
  }
  const size_t end = value.find(',', start);
  return std::string(value.substr(start, end == std::string_view::npos ? value.npos : end - start));
}

// A field's value as stored in a list entry: fixed-width text without its padding.
std::string StoredText(const FieldRef& field) {
  std::string text = FieldToText(field);
  if (field.type == FieldType::String) {
    // Only String fields lose trailing blanks; a field of blanks alone becomes empty text.
    const size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
  }
  return text;
}

std::string RowName(std::string_view name, uint32_t row) {
  // For example, "Recent" and row 3 give "Recent_3".
  return std::string(name) + "_" + std::to_string(row);
}

void CopyPart(char (&to)[100], std::string_view from) {
  // At most 99 characters are kept and the rest of the array is zeroed, so each part stays
  // terminated for strcmp.
  const size_t n = std::min(from.size(), sizeof to - 1);
  std::memcpy(to, from.data(), n);
  std::memset(to + n, 0, sizeof to - n);
}

}  // namespace

// --- SectorQueue -----------------------------------------------------------------------

SectorQueue::SectorQueue()
    : Rows(&Record, sizeof Record,
           {{FieldType::CString, Record.Family, sizeof Record.Family},
            {FieldType::CString, Record.Item, sizeof Record.Item},
            {FieldType::CString, Record.Type, sizeof Record.Type}}) {
  Rows.Sort(KeyList{1, 2, 3});  // every row added from now on goes to its key position
}

bool SectorQueue::Add(std::string_view family, std::string_view item, std::string_view type) {
  CopyPart(Record.Family, family);
  CopyPart(Record.Item, item);
  CopyPart(Record.Type, type);
  return Rows.Add();
}

bool SectorQueue::Contains(std::string_view family, std::string_view item,
                           std::string_view type) {
  SectorRecord wanted{};
  // The wanted parts are cut the same way as stored rows, so a name longer than 99 characters
  // matches its stored, cut form.
  CopyPart(wanted.Family, family);
  CopyPart(wanted.Item, item);
  CopyPart(wanted.Type, type);
  for (uint32_t row = 1; row <= Rows.Records(); ++row) {
    // Get loads each row into Record, which is why the buffer ends at an unknown row.
    if (!Rows.Get(row)) break;
    if (std::strcmp(Record.Family, wanted.Family) == 0 &&
        std::strcmp(Record.Item, wanted.Item) == 0 && std::strcmp(Record.Type, wanted.Type) == 0) {
      return true;
    }
  }
  return false;
}

// --- INIClass: life cycle ----------------------------------------------------------------

INIClass::INIClass() = default;
INIClass::~INIClass() = default;

void INIClass::Init(std::string_view fileName) {
  FileName = Cut(fileName, kFileNameWidth);
  // The register must exist before loading; its field references point into the register's own
  // Record buffer.
  Sectors = std::make_unique<SectorQueue>();
  Fetch();
  FieldRef family = Sectors->Family(), item = Sectors->Item(), type = Sectors->Type();
  // The rows are appended to the register in key order, because the register's queue is sorted
  // from construction.
  FetchQueue(kSectorSection, kSectorName, Sectors->Rows, family, &item, &type);
}

void INIClass::Kill() {
  // Sectors is null after Kill, so a second call, or a call without Init, does nothing.
  if (!Sectors) return;
  FieldRef family = Sectors->Family(), item = Sectors->Item(), type = Sectors->Type();
  Update(kSectorSection, kSectorName, Sectors->Rows, family, &item, &type);
  Sectors.reset();
}

void INIClass::Fetch() {}
void INIClass::Update() {}

// --- entries -----------------------------------------------------------------------------

namespace {
std::optional<std::string> Read(std::string_view sector, std::string_view name,
                                const std::string& file) {
  std::string value =
      platform::GetPrivateProfileString(std::string(sector), std::string(name), kMissing, file);
  if (value == kMissing) return std::nullopt;
  if (value.size() > INIClass::kValueWidth) value.resize(INIClass::kValueWidth);
  return value;
}
}  // namespace

std::string INIClass::Fetch(std::string_view sector, std::string_view name) {
  // The two Fetch variants differ only in what a missing entry gives back.
  return Read(sector, name, FileName).value_or(kUnknown);
}

std::string INIClass::TryFetch(std::string_view sector, std::string_view name) {
  return Read(sector, name, FileName).value_or(std::string());
}

bool INIClass::Update(std::string_view sector, std::string_view name, std::string_view value) {
  return platform::WritePrivateProfileString(std::string(sector), std::string(name),
                                             std::string(value), FileName);
}

std::string INIClass::FetchField(std::string_view sector, std::string_view name, uint8_t field) {
  // A missing entry comes back as "---Unknown---", which has one field: field 1 returns that text,
  // and higher fields assert.
  const std::optional<std::string> part = CommaField(Fetch(sector, name), field);
  MIVO_ASSERT(kModule, part.has_value(), "INI entry has fewer fields than asked for.");
  return *part;
}

// --- lists -------------------------------------------------------------------------------

void INIClass::FetchQueue(std::string_view sector, std::string_view name, Queue& queue,
                          const FieldRef& f1, const FieldRef* f2, const FieldRef* f3) {
  // A missing count reads as "---Unknown---", which ParseNumber turns into 0, so nothing is
  // loaded.
  const int32_t rows = ParseNumber(Fetch(sector, name));
  for (int32_t row = 1; row <= rows; ++row) {
    // Rows are always written 1..n: a missing one means the file was changed by hand, and
    // nothing after it was written by us.
    const std::optional<std::string> value = Read(sector, RowName(name, row), FileName);
    if (!value) break;
    // A row with too few fields (edited by hand) gives empty parts rather than stopping the
    // program while it loads its settings.
    FieldFromText(f1, CommaField(*value, 1).value_or(std::string()));
    if (f2 != nullptr) FieldFromText(*f2, CommaField(*value, 2).value_or(std::string()));
    if (f3 != nullptr) FieldFromText(*f3, CommaField(*value, 3).value_or(std::string()));
    // Loading stops at the first row the queue refuses.
    if (!queue.Add()) break;
  }
}

bool INIClass::Update(std::string_view sector, std::string_view name, Queue& queue,
                      const FieldRef& f1, const FieldRef* f2, const FieldRef* f3) {
  const uint32_t rows = queue.Records();
  // The count is written first. Rows left from an earlier, longer list stay in the file, but
  // FetchQueue never reads past the count.
  bool written = Update(sector, name, std::to_string(rows));
  for (uint32_t row = 1; row <= rows; ++row) {
    // A row the queue cannot supply ends the write at once; the count already written still claims
    // every row.
    if (!queue.Get(row)) return false;
    std::string value = StoredText(f1);
    if (f2 != nullptr) value += "," + StoredText(*f2);
    if (f3 != nullptr) value += "," + StoredText(*f3);
    if (value.size() > kValueWidth) value.resize(kValueWidth);
    // A failed row write makes the result false but does not stop the remaining rows.
    written = Update(sector, RowName(name, row), value) && written;
  }
  return written;
}

// --- window placement --------------------------------------------------------------------

void INIClass::Fetch(std::string_view procedure, WindowPlacement& window) {
  const std::string maximize = TryFetch(procedure, "Maximize");
  // Any other value, including a missing entry, leaves the designed placement untouched.
  if (maximize != "Yes" && maximize != "No") return;  // never saved: keep the design
  const bool maximized = maximize == "Yes";
  // The window is un-maximised first, so the saved position and size apply to its normal
  // placement.
  if (!maximized && window.IsMaximized()) window.SetMaximized(false);
  if (const auto x = Read(procedure, "XPos", FileName)) {
    const auto y = Read(procedure, "YPos", FileName);
    // A missing YPos keeps the window's current Y; a missing XPos skips position and size
    // altogether.
    window.SetPosition(ParseNumber(*x), y ? ParseNumber(*y) : window.Y());
    if (window.IsResizable()) {
      const auto width = Read(procedure, "Width", FileName);
      const auto height = Read(procedure, "Height", FileName);
      // A size saved while the window was of fixed size does not exist: keep the design.
      if (width && height) window.SetSize(ParseNumber(*width), ParseNumber(*height));
    }
  }
  // The saved state is applied last, after position and size, and only when it differs from the
  // window's current state.
  if (window.IsMaximized() != maximized) window.SetMaximized(maximized);
}

void INIClass::Update(std::string_view procedure, WindowPlacement& window) {
  // A minimised window saves nothing, so the last saved placement stays in the file.
  if (window.IsMinimized()) return;
  const bool maximized = window.IsMaximized();
  Update(procedure, "Maximize", maximized ? "Yes" : "No");
  // A maximised window writes only its state; the earlier XPos, YPos, Width and Height entries
  // stay as they were.
  if (maximized) return;
  Update(procedure, "XPos", std::to_string(window.X()));
  Update(procedure, "YPos", std::to_string(window.Y()));
  if (window.IsResizable()) {
    Update(procedure, "Height", std::to_string(window.Height()));
    Update(procedure, "Width", std::to_string(window.Width()));
  }
}

// --- sectors -----------------------------------------------------------------------------

std::string INIClass::GetSector(std::string_view family, std::string_view item,
                                std::string_view type) {
  // For example, ("Browse", "Customers", "List") gives "Browse$Customers$$List".
  std::string sector(family);
  sector += '$';
  sector += item;
  sector += "$$";
  sector += type;
  return sector;
}

void INIClass::GetFamily(std::string_view sector, std::string* family, std::string* item,
                         std::string* type) {
  // Both searches find the first occurrence, so "A$B$$C" gives A, B and C. "A$$$C" fails the
  // check, because the first "$$" starts at the first "$", which leaves the item empty.
  const size_t dollar = sector.find('$');
  const size_t doubleDollar = sector.find("$$");
  MIVO_ASSERT(kModule,
              dollar != std::string_view::npos && dollar >= 1 &&
                  doubleDollar != std::string_view::npos && doubleDollar >= dollar + 2,
              "Sector name is not Family$Item$$Type.");
  if (family != nullptr) *family = std::string(sector.substr(0, dollar));
  if (item != nullptr) *item = std::string(sector.substr(dollar + 1, doubleDollar - dollar - 1));
  if (type != nullptr) *type = std::string(sector.substr(doubleDollar + 2));
}

void INIClass::AddSector(std::string_view sector) {
  MIVO_ASSERT(kModule, Sectors != nullptr, "INIClass not initialized.");
  std::string family, item, type;
  GetFamily(sector, &family, &item, &type);
  // A sector that is already registered is not added again, so the register never holds
  // duplicates.
  if (!Sectors->Contains(family, item, type)) Sectors->Add(family, item, type);
}

void INIClass::GetSectors(std::string_view family, std::string_view item, std::string_view type,
                          SectorQueue& result) {
  MIVO_ASSERT(kModule, Sectors != nullptr, "INIClass not initialized.");
  // Filling the register into itself would empty it with Free before any row was read.
  MIVO_ASSERT(kModule, &result != Sectors.get(), "GetSectors into the register itself.");
  auto blank = [](std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
  };
  auto matches = [&](std::string_view wanted, const char* part) {
    // A blank or empty argument matches every value, so GetSectors("Browse", "", "", q) copies
    // every sector of the family Browse.
    return blank(wanted) || wanted == std::string_view(part);
  };
  result.Rows.Free();
  // Sorting is set again after Free, so the copied rows keep the register's key order.
  result.Rows.Sort(KeyList{1, 2, 3});
  Queue& rows = Sectors->Rows;
  for (uint32_t row = 1; row <= rows.Records(); ++row) {
    if (!rows.Get(row)) break;
    const SectorRecord& r = Sectors->Record;
    if (matches(family, r.Family) && matches(item, r.Item) && matches(type, r.Type)) {
      // r refers to the register's buffer, while Add fills the result's own buffer, so the copy
      // does not disturb the row being read.
      result.Add(r.Family, r.Item, r.Type);
    }
  }
}

}  // namespace mivo
