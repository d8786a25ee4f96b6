// Description resources: naming, the byte layout as written and read back, the module search
// of LoadStructure, and safe refusal of damaged descriptions.
#include <gtest/gtest.h>

#include <random>

#include "runtime/window/description.h"
#include "runtime/window/description_builder.h"
#include "runtime/window/description_layout.h"
#include "runtime/window/description_writer.h"
#include "runtime/window/resource_table.h"

namespace mivo::desc {
// Declared here and defined below, outside the anonymous namespace, so that the test in namespace
// mivo at the end of the file can reach the sample window.
StructureDesc SampleWindowForBuilder();
namespace {

// Reads four bytes at `at` as a little-endian signed 32-bit integer, so bytes 0x66 0x01 0x00 0x00
// give 358; `at + 3` must lie inside `b`.
int32_t IntAt(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                              uint32_t(b[at + 3]) << 24);
}

// A window whose fields cover what the layout and round-trip tests check: a menu with nested
// items, a queue-fed list, a sheet holding a tab holding an entry with its own value type and
// font, and a default button. x and y are never assigned, so the layout test can read the
// not-given marker.
StructureDesc SampleWindow() {
  StructureDesc s;
  s.name = "P1$QuickWindow";
  s.title = "Mivo Companies";
  s.attributes = window_attr::kMdi | window_attr::kImm;
  s.width = 358;
  s.height = 224;
  s.font = FontDesc{"MS Sans Serif", 8, -1, 400};
  s.statusZones = {-1, 120};
  s.timer = 500;
  MenuItemDesc file{MenuItemKind::Menu, 0, -1, "?FileMenu", "&File", "", 0, StandardAction::None, {}};
  // The Exit item's number -2 and its menu's -1 come back in the builder test as menu[1].number
  // and menu[1].parent.
  file.children.push_back({MenuItemKind::Item, 0, -2, "?Exit", "E&xit", "Exit", 0, StandardAction::Close, {}});
  file.children.push_back({MenuItemKind::Separator, 0, 0, "", "", "", 0, StandardAction::None, {}});
  s.menuBar.push_back(file);

  ControlDesc list;
  list.kind = ControlKind::List;
  list.number = 1;
  // The raw word is read back unchanged at list + 5 in the layout test, and the builder test
  // expects it as the Immediate, VScroll and HScroll flags.
  list.attributes = 2051;
  list.label = "?Browse:1";
  list.x = 8, list.y = 30, list.width = 342, list.height = 142;
  list.format = "61L(2)|M~Company~@s20@";
  list.tip = "The companies";
  list.message = "Browsing Records";
  // A control fed from a queue gets no value type, so the layout test finds 0 at list + 21.
  list.from = "Queue:Browse:1";
  s.controls.push_back(list);

  ControlDesc sheet;
  sheet.kind = ControlKind::Sheet;
  sheet.number = 2;
  sheet.label = "?CurrentTab";
  sheet.x = 4, sheet.y = 4, sheet.width = 350, sheet.height = 172;
  ControlDesc tab;
  tab.kind = ControlKind::Tab;
  tab.number = 3;
  tab.text = "General";
  ControlDesc entry;
  entry.kind = ControlKind::Entry;
  entry.number = 4;
  entry.label = "?DAT:COMPANY";
  entry.x = 68, entry.y = 20, entry.width = 90, entry.height = 10;
  entry.valueType = ValueTypeDesc{18, 20};
  // The layout test reads the stored picture as "s255", and the builder test expects the same.
  entry.picture = "@s255";
  entry.use = "DAT:COMPANY";
  entry.font = FontDesc{"Conga", 9, 255, 700};
  tab.children.push_back(entry);
  sheet.children.push_back(tab);
  s.controls.push_back(sheet);

  ControlDesc ok;
  ok.kind = ControlKind::Button;
  ok.number = 5;
  ok.label = "?OK";
  ok.text = "OK";
  ok.tip = "Save";
  ok.icon = "OK.ICO";
  // Written as the integer 1 at button + 89, and turned into control_attr::Default by the builder.
  ok.isDefault = true;
  ok.x = 70, ok.y = 108, ok.width = 45, ok.height = 14;
  s.controls.push_back(ok);
  return s;
}

// A report with a paper record and one detail band that holds a single string control with a
// picture and a text colour.
StructureDesc SampleReport() {
  StructureDesc r;
  r.kind = StructureKind::Report;
  r.name = "P1$Report";
  r.x = 1000, r.y = 1720, r.width = 6000, r.height = 7281;
  // The round trip reads back paperCode 1 and landscape true from this record.
  r.paper = PaperDesc{ReportUnit::ThousandthsOfInch, 1, 0, 0, true};
  ControlDesc detail;
  detail.kind = ControlKind::Detail;
  detail.number = 1;
  detail.label = "?Detail";
  detail.width = 6000;
  detail.height = 458;
  ControlDesc field;
  field.kind = ControlKind::String;
  field.number = 2;
  field.picture = "@pPage <<<#p";
  field.x = 10, field.y = 20, field.width = 900, field.height = 170;
  field.textColour = 0xFF;
  detail.children.push_back(field);
  r.controls.push_back(detail);
  return r;
}

// Compares two control trees field by field and recurses into children. A size mismatch ends only
// this call, because ASSERT returns from the function. The trace labels each failure with the
// control's label and number. Optional value types and fonts must agree on presence and are
// compared only when both are present.
void ExpectSameControls(const std::vector<ControlDesc>& a, const std::vector<ControlDesc>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].label + " #" + std::to_string(a[i].number));
    EXPECT_EQ(a[i].kind, b[i].kind);
    EXPECT_EQ(a[i].number, b[i].number);
    EXPECT_EQ(a[i].attributes, b[i].attributes);
    EXPECT_EQ(a[i].label, b[i].label);
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].y, b[i].y);
    EXPECT_EQ(a[i].width, b[i].width);
    EXPECT_EQ(a[i].height, b[i].height);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].tip, b[i].tip);
    EXPECT_EQ(a[i].picture, b[i].picture);
    EXPECT_EQ(a[i].format, b[i].format);
    EXPECT_EQ(a[i].icon, b[i].icon);
    EXPECT_EQ(a[i].use, b[i].use);
    EXPECT_EQ(a[i].from, b[i].from);
    EXPECT_EQ(a[i].message, b[i].message);
    EXPECT_EQ(a[i].isDefault, b[i].isDefault);
    EXPECT_EQ(a[i].textColour, b[i].textColour);
    EXPECT_EQ(a[i].valueType.has_value(), b[i].valueType.has_value());
    if (a[i].valueType && b[i].valueType) {
      EXPECT_EQ(a[i].valueType->typeCode, b[i].valueType->typeCode);
      EXPECT_EQ(a[i].valueType->size, b[i].valueType->size);
    }
    EXPECT_EQ(a[i].font.has_value(), b[i].font.has_value());
    if (a[i].font && b[i].font) {
      EXPECT_EQ(a[i].font->typeface, b[i].font->typeface);
      EXPECT_EQ(a[i].font->size, b[i].font->size);
      EXPECT_EQ(a[i].font->colour, b[i].font->colour);
      EXPECT_EQ(a[i].font->weight, b[i].font->weight);
    }
    ExpectSameControls(a[i].children, b[i].children);
  }
}

}  // namespace

// Defined in mivo::desc to match the declaration at the top of the namespace.
StructureDesc SampleWindowForBuilder() { return SampleWindow(); }

namespace {

// The resource name is the upper-cased module name with everything up to the first '$' dropped,
// plus "_RSC". "a$b$c" gives "B$C_RSC", so only the first '$' splits. Names without '$' are kept
// whole.
TEST(DescriptionNames, ResourceNameRules) {
  EXPECT_EQ(DescriptionResourceName("mivo$mivo003"), "MIVO003_RSC");
  EXPECT_EQ(DescriptionResourceName("abreport"), "ABREPORT_RSC");
  EXPECT_EQ(DescriptionResourceName("abeip"), "ABEIP_RSC");
  EXPECT_EQ(DescriptionResourceName("a$b$c"), "B$C_RSC");
}

TEST(DescriptionLayout, FixedPositionsAsWritten) {
  std::vector<unsigned char> bytes = WriteDescription("mivo$mivo003", {SampleWindow()});
  // The module name, then the body; offset 2 is the first byte after the NUL.
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "mivo$mivo003");
  // The module name "mivo$mivo003" and its NUL take 13 bytes. Offsets stored in the body count as
  // if the body began at 2, so the body is copied behind two zero bytes and each stored offset
  // then indexes `laid` directly.
  std::vector<unsigned char> laid(2, 0);
  laid.insert(laid.end(), bytes.begin() + 13, bytes.end());
  // The first integer of the body is the offset of the first structure record.
  int32_t structure = IntAt(laid, 2);
  // The record opens with a one-byte kind. After it come fixed positions: x at +13, width at +21,
  // first control at +29, name at +33 and font at +37.
  EXPECT_EQ(laid[structure], 25);
  EXPECT_EQ(IntAt(laid, structure + 13), kDescNotGiven);  // x not given
  EXPECT_EQ(IntAt(laid, structure + 21), 358);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[IntAt(laid, structure + 33)])), "P1$QuickWindow");
  // The font record's first integer points at the typeface, which follows the 16-byte record. The
  // size is at +4.
  int32_t font = IntAt(laid, structure + 37);
  EXPECT_EQ(IntAt(laid, font), font + 16);  // the typeface follows the font record
  EXPECT_EQ(IntAt(laid, font + 4), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[font + 16])), "MS Sans Serif");

  // Control records share this frame: kind byte, next sibling at +1, attributes +5, number +13,
  // label +17, value type +21, format +25, x +29, height +41 and tip +45.
  int32_t list = IntAt(laid, structure + 29);
  EXPECT_EQ(laid[list], 14);
  EXPECT_EQ(IntAt(laid, list + 5), 2051);
  EXPECT_EQ(IntAt(laid, list + 13), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[IntAt(laid, list + 17)])), "?Browse:1");
  EXPECT_EQ(IntAt(laid, list + 21), 0);  // fed from a queue: no value type
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[IntAt(laid, list + 25)])), "61L(2)|M~Company~@s20@");
  EXPECT_EQ(IntAt(laid, list + 29), 8);
  EXPECT_EQ(IntAt(laid, list + 41), 142);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[IntAt(laid, list + 45)])), "The companies");

  // Siblings chain through +1: list, then sheet, then button. The first child sits at a position
  // that depends on the kind, +77 for a sheet and +25 for a tab.
  int32_t sheet = IntAt(laid, list + 1);
  EXPECT_EQ(laid[sheet], 37);
  int32_t tab = IntAt(laid, sheet + 77);
  EXPECT_EQ(laid[tab], 38);
  int32_t entry = IntAt(laid, tab + 25);
  EXPECT_EQ(laid[entry], 8);
  int32_t valueType = IntAt(laid, entry + 21);
  EXPECT_EQ(laid[valueType], 18);
  // A value type is a type byte followed by a 16-bit little-endian size, so 20 is 0x14 0x00.
  EXPECT_EQ(laid[valueType + 1] | laid[valueType + 2] << 8, 20);
  EXPECT_EQ(IntAt(laid, entry + 25), 68);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[IntAt(laid, entry + 73)])), "s255");

  int32_t button = IntAt(laid, sheet + 1);
  EXPECT_EQ(laid[button], 9);
  EXPECT_EQ(IntAt(laid, button + 21), 70);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[IntAt(laid, button + 37)])), "Save");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[IntAt(laid, button + 69)])), "OK");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&laid[IntAt(laid, button + 73)])), "OK.ICO");
  EXPECT_EQ(IntAt(laid, button + 89), 1);
  // A zero next offset ends the sibling chain.
  EXPECT_EQ(IntAt(laid, button + 1), 0);  // the last control
}

// Structure names are listed in writing order. Lookup by name ignores case, since "p1$quickwindow"
// finds "P1$QuickWindow", and an unknown name makes ParseDescription return false.
TEST(DescriptionLayout, RoundTripOfWindowAndReport) {
  std::vector<StructureDesc> written = {SampleWindow(), SampleReport()};
  std::vector<unsigned char> bytes = WriteDescription("mivo$mivo003", written);
  std::vector<std::string> names;
  ASSERT_TRUE(ListDescriptionStructures(bytes, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"P1$QuickWindow", "P1$Report"}));

  StructureDesc window;
  std::string error;
  ASSERT_TRUE(ParseDescription(bytes, "p1$quickwindow", &window, &error)) << error;
  const StructureDesc& w = written[0];
  EXPECT_EQ(window.kind, StructureKind::Window);
  EXPECT_EQ(window.attributes, w.attributes);
  EXPECT_EQ(window.title, w.title);
  EXPECT_EQ(window.x, kDescNotGiven);
  EXPECT_EQ(window.width, 358);
  ASSERT_TRUE(window.font);
  EXPECT_EQ(window.font->typeface, "MS Sans Serif");
  EXPECT_EQ(window.statusZones, w.statusZones);
  EXPECT_EQ(window.timer, 500);
  ASSERT_EQ(window.menuBar.size(), 1u);
  EXPECT_EQ(window.menuBar[0].number, -1);
  ASSERT_EQ(window.menuBar[0].children.size(), 2u);
  EXPECT_EQ(window.menuBar[0].children[0].standardAction, StandardAction::Close);
  EXPECT_EQ(window.menuBar[0].children[1].kind, MenuItemKind::Separator);
  ExpectSameControls(window.controls, w.controls);

  StructureDesc report;
  ASSERT_TRUE(ParseDescription(bytes, "P1$Report", &report, &error)) << error;
  EXPECT_TRUE(report.IsReport());
  ASSERT_TRUE(report.paper);
  EXPECT_TRUE(report.paper->landscape);
  EXPECT_EQ(report.paper->paperCode, 1);
  ExpectSameControls(report.controls, written[1].controls);

  EXPECT_FALSE(ParseDescription(bytes, "P2$Report", &report, &error));
}

// Each hand-made damage must make ParseDescription return false. Random mutations follow, where
// only the absence of crashes and out-of-bounds reads matters.
TEST(DescriptionLayout, DamagedDescriptionsAreRefused) {
  std::vector<unsigned char> good = WriteDescription("m", {SampleWindow(), SampleReport()});
  const size_t body = 2;  // "m" and its NUL
  struct Damage {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* structure = "P1$QuickWindow";
  };
  std::vector<Damage> damages;
  damages.push_back({"no terminated module name", {'m', 'o'}});
  damages.push_back({"empty body", {'m', 0}});
  // Writes `value` little-endian over four bytes at `resourceAt` in a copy of the good resource.
  auto withInt = [&](size_t resourceAt, int32_t value) {
    std::vector<unsigned char> b = good;
    for (int i = 0; i < 4; ++i) b[resourceAt + i] = static_cast<unsigned char>(uint32_t(value) >> (8 * i));
    return b;
  };
  damages.push_back({"first structure beyond the end", withInt(body, 1 << 30)});
  // Offset 1 points before 2, where stored offsets begin, so it lands outside the body.
  damages.push_back({"first structure at offset 1", withInt(body, 1)});
  damages.push_back({"negative offset", withInt(body, -8)});
  // Turns the stored offset into an index into `good`: subtract the 2 that offsets count from,
  // then add where the body starts. Both are 2 here, so the index equals the stored offset.
  int32_t structure = IntAt(good, body) - 2 + static_cast<int32_t>(body);
  // Points the first structure's link at +1 back at itself, so a reader following the chain to
  // reach "P1$Report" would loop forever unless it refuses.
  damages.push_back({"structure chained to itself", withInt(structure + 1, IntAt(good, body)), "P1$Report"});
  damages.push_back({"name offset beyond the end", withInt(structure + 33, 1 << 20)});
  // Cuts the resource 20 bytes into the first structure record, before the width at +21.
  std::vector<unsigned char> truncated(good.begin(), good.begin() + structure + 20);
  damages.push_back({"truncated structure record", truncated});
  for (const Damage& d : damages) {
    StructureDesc out;
    std::string error;
    EXPECT_FALSE(ParseDescription(d.bytes, d.structure, &out, &error)) << d.what;
  }

  // Random damage must never crash or read outside the resource (checked under ASan).
  std::mt19937 random(1234);
  // The fixed seed makes each run's 3000 rounds the same. Every round makes 1 to 6 changes:
  // overwrite a byte, flip one bit, or truncate at `at`. The loop stops when the bytes are empty,
  // because `random() % bytes.size()` would then divide by zero. Results are ignored.
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned char> bytes = good;
    int changes = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i) {
      size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0: bytes[at] = static_cast<unsigned char>(random()); break;
        case 1: bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break;
        case 2: bytes.resize(at); break;
      }
      if (bytes.empty()) break;
    }
    StructureDesc out;
    ParseDescription(bytes, "P1$QuickWindow", &out);
    ParseDescription(bytes, "P1$Report", &out);
    std::vector<std::string> names;
    ListDescriptionStructures(bytes, &names);
  }
}

// Two modules both hold a "ONE_RSC". The program's copy is written under the module name
// "else$one", while the library's copy carries "test$one". The program also holds "TWO_RSC" with a
// second P37$WINDOW and a P5$WINDOW. Titles show which copy was loaded.
class LoadStructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StructureDesc first = SampleWindow();
    first.name = "P37$WINDOW";
    first.title = "From module one";
    StructureDesc second = SampleWindow();
    second.name = "P37$WINDOW";
    second.title = "From module two";
    StructureDesc other = SampleWindow();
    other.name = "P5$WINDOW";
    one_ = WriteDescription("test$one", {first});
    two_ = WriteDescription("test$two", {second, other});
    // A resource named like module one's but carrying another module's name.
    impostor_ = WriteDescription("else$one", {first});
    // The entries point into the member vectors, which must stay unchanged while the modules are
    // registered.
    programEntries_[0] = {"DABDUMP", "ONE_RSC", 1033, impostor_.data(), impostor_.size()};
    programEntries_[1] = {"DABDUMP", "TWO_RSC", 1033, two_.data(), two_.size()};
    libraryEntries_[0] = {"DABDUMP", "ONE_RSC", 1033, one_.data(), one_.size()};
    program_ = {"program", programEntries_, 2};
    library_ = {"library", libraryEntries_, 1};
    RegisterResourceModule(&library_);
    RegisterResourceModule(&program_, true);
  }
  // Unregisters before the fixture's vectors, which the entries point into, are destroyed.
  void TearDown() override {
    UnregisterResourceModule(&program_);
    UnregisterResourceModule(&library_);
  }

  std::vector<unsigned char> one_, two_, impostor_;
  ResourceEntry programEntries_[2];
  ResourceEntry libraryEntries_[1];
  ResourceModule program_{};
  ResourceModule library_{};
};

// A resource is found by the module's resource name but accepted only if the module name written
// inside it matches. So test$one skips the program's impostor and comes from the library. Module
// and structure names match regardless of case. The loaded body starts with the two zero bytes
// that offsets count from.
TEST_F(LoadStructureTest, EachModuleIsSearchedForItsOwnStructures) {
  auto fromOne = LoadStructure("test$one", "P37$WINDOW");
  ASSERT_TRUE(fromOne);
  EXPECT_EQ(fromOne->structure.title, "From module one");
  EXPECT_EQ(fromOne->module, &library_);  // the program's resource named another module
  EXPECT_EQ(fromOne->moduleName, "test$one");
  ASSERT_TRUE(fromOne->body);
  EXPECT_EQ((*fromOne->body)[0], 0);
  EXPECT_EQ((*fromOne->body)[1], 0);

  auto fromTwo = LoadStructure("TEST$TWO", "p37$window");
  ASSERT_TRUE(fromTwo);
  EXPECT_EQ(fromTwo->structure.title, "From module two");
  EXPECT_EQ(fromTwo->module, &program_);

  EXPECT_TRUE(LoadStructure("test$two", "P5$WINDOW"));
  EXPECT_FALSE(LoadStructure("test$one", "P5$WINDOW"));
  EXPECT_FALSE(LoadStructure("test$three", "P37$WINDOW"));
}

// Type and name match regardless of case and must match whole ("LOG" finds nothing). The exact
// language wins. Otherwise the language-0 entry is used. A request for 1031 still finds OTHER,
// whose only entry is 1033.
TEST(ResourceTable, FindsByTypeNameAndLanguage) {
  static const unsigned char kA[] = {1}, kB[] = {2}, kC[] = {3};
  const ResourceEntry entries[] = {
      {"IMAGE", "LOGO", 1031, kA, 1},
      {"IMAGE", "LOGO", 0, kB, 1},
      {"IMAGE", "OTHER", 1033, kC, 1},
  };
  ResourceModule module{"m", entries, 3};
  EXPECT_EQ(FindResourceEntry(module, "image", "logo", 1031)->data, kA);
  EXPECT_EQ(FindResourceEntry(module, "IMAGE", "LOGO", 1033)->data, kB);  // neutral fallback
  EXPECT_EQ(FindResourceEntry(module, "IMAGE", "OTHER", 1031)->data, kC);
  EXPECT_EQ(FindResourceEntry(module, "ICON", "LOGO", 1033), nullptr);
  EXPECT_EQ(FindResourceEntry(module, "IMAGE", "LOG", 1033), nullptr);
}

}  // namespace
}  // namespace mivo::desc


namespace mivo {
namespace {

// The builder flattens nesting depth-first: list, sheet, tab, entry, button at indexes 0 to 4.
// `parent` holds the enclosing control's number, so the tab's is 2 and the entry's is 3. The menu
// flattens the same way into File, Exit and the separator. An x that was not given becomes
// DefaultCoordinate.
TEST(DescriptionBuilder, WindowSpecKeepsNumbersNestingAndFlags) {
  desc::StructureDesc s = desc::SampleWindowForBuilder();
  WindowSpec spec = BuildWindowSpec(s);
  EXPECT_EQ(spec.name, "P1$QuickWindow");
  EXPECT_EQ(spec.attributes, window_attr::Mdi | window_attr::Immediate);
  EXPECT_EQ(spec.font.typeface, "MS Sans Serif");
  EXPECT_EQ(spec.rect.x, DefaultCoordinate);
  ASSERT_EQ(spec.controls.size(), 5u);
  EXPECT_EQ(spec.controls[0].kind, ControlKind::List);
  EXPECT_EQ(spec.controls[0].attributes,
            control_attr::Immediate | control_attr::VScroll | control_attr::HScroll);
  EXPECT_EQ(spec.controls[0].format, "61L(2)|M~Company~@s20@");
  EXPECT_EQ(spec.controls[2].kind, ControlKind::Tab);
  EXPECT_EQ(spec.controls[2].parent, 2);
  EXPECT_EQ(spec.controls[3].number, 4);
  EXPECT_EQ(spec.controls[3].parent, 3);
  EXPECT_EQ(spec.controls[3].picture, "s255");
  EXPECT_EQ(spec.controls[3].valueType.size, 20);
  EXPECT_EQ(spec.controls[4].attributes, control_attr::Default);
  ASSERT_EQ(spec.menu.size(), 3u);
  EXPECT_EQ(spec.menu[1].number, -2);
  EXPECT_EQ(spec.menu[1].parent, -1);
  EXPECT_TRUE(spec.menu[2].separator);
}

}  // namespace
}  // namespace mivo
