// INI manager over real INI files in a temporary folder: entries and comma fields, stored
// lists, the sector register and window placement.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ini_file.h"
#include "framework/ini_placement.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/platform/profile.h"
#include "tests/support/temp_folder.h"

namespace mivo {
namespace {

// Filled by the assertion hook that the fixture installs, so a test can tell which module raised
// an assertion. The members are static and shared by every test, so a test clears `module` before
// the call it checks.
struct Stops {
  static inline std::string module;
  static inline std::string message;
};

class IniTest : public ::testing::Test {
 protected:
  // Each test gets its own INI file in a fresh temporary folder. The termination handler is
  // replaced by one that does nothing, and the assertion hook copies the module and message into
  // Stops so they can be read after an EXPECT_THROW.
  IniTest() {
    file_ = folder_.File("mivo.INI");
    SetTerminationHandler([](int) {});
    SetAssertionHook([](const std::string& module, int, const std::string& message) {
      Stops::module = module;
      Stops::message = message;
    });
  }
  // Both handlers are set back to nullptr, so a later test does not keep writing into Stops
  // through this fixture's lambda.
  ~IniTest() override {
    SetTerminationHandler(nullptr);
    SetAssertionHook(nullptr);
  }

  // Reads the whole file as text. Tests use it to check the exact layout written, or that an
  // update left the file byte for byte as it was.
  std::string FileText() const {
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteFile(const std::string& text) const { std::ofstream(file_) << text; }
  std::string Raw(const std::string& section, const std::string& key) const {
    return platform::GetPrivateProfileString(section, key, "<none>", file_);
  }

  mivo::testing::TempFolder folder_{"mivo-ini"};
  std::string file_;
};

// A missing entry gives "---Unknown---" from Fetch and an empty string from TryFetch.
TEST_F(IniTest, EntriesAndTheirAbsence) {
  INIClass ini;
  ini.Init(file_);
  EXPECT_EQ(ini.Fetch("Options", "Colour"), "---Unknown---");
  EXPECT_EQ(ini.TryFetch("Options", "Colour"), "");
  EXPECT_TRUE(ini.Update("Options", "Colour", "Blue"));
  EXPECT_EQ(ini.Fetch("OPTIONS", "colour"), "Blue");  // names compare without case
  EXPECT_TRUE(ini.Update("options", "COLOUR", "Red"));
  EXPECT_EQ(ini.TryFetch("Options", "Colour"), "Red");
  // The key keeps the case it was first written with ("Colour"), even though the second Update
  // spelled it "COLOUR".
  EXPECT_NE(FileText().find("[Options]\nColour=Red\n"), std::string::npos) << FileText();
  ini.Kill();
  ini.Kill();  // a second Kill does nothing

  // The name is kept cut to 259 characters.
  INIClass longName;
  longName.Init(std::string(300, 'x'));
  EXPECT_EQ(longName.FileName.size(), INIClass::kFileNameWidth);
  longName.Sectors.reset();  // nothing to write
}

// Field numbers count from 1. An empty field between two commas ("a,,c", field 2) comes back as
// "". A missing entry gives "---Unknown---" for any field.
TEST_F(IniTest, CommaFields) {
  INIClass ini;
  ini.Init(file_);
  ini.Update("Query", "Row", "COMPANY,>,A%");
  ini.Update("Query", "Gap", "a,,c");
  const struct {
    const char* name;
    uint8_t field;
    const char* value;
  } cases[] = {{"Row", 1, "COMPANY"}, {"Row", 2, ">"}, {"Row", 3, "A%"},
               {"Gap", 2, ""},        {"Gap", 3, "c"}, {"Missing", 1, "---Unknown---"}};
  for (const auto& c : cases) EXPECT_EQ(ini.FetchField("Query", c.name, c.field), c.value);

  // Cleared first, so the check below proves that this call set the module.
  Stops::module.clear();
  // "COMPANY,>,A%" has three fields, so asking for field 4 raises an assertion in "abutil".
  EXPECT_THROW(ini.FetchField("Query", "Row", 4), ProgramTerminated);
  EXPECT_EQ(Stops::module, "abutil");
  ini.Kill();
}

// A list queue of two text fields and a number.
struct Row {
  char name[20];
  char code[8];  // STRING: blank padded
  int32_t count;
};

// The queue is bound to the `row` buffer with three fields in the order name, code, count.
// Clearing `code` at construction makes an unset STRING show as eight blanks, for example "Alpha|
// |0".
struct RowQueue {
  RowQueue() : queue(&row, sizeof row, {name(), code(), count()}) { ClearField(code()); }
  FieldRef name() { return {FieldType::CString, row.name, sizeof row.name}; }
  FieldRef code() { return {FieldType::String, row.code, sizeof row.code}; }
  FieldRef count() { return {FieldType::Long, &row.count, sizeof row.count}; }
  // Fills the buffer, then queue.Add stores it as a new record. ASSERT_TRUE inside a void helper
  // can only return from the helper, not from the test.
  void Add(const char* n, const char* c, int32_t k) {
    FieldFromText(name(), n);
    FieldFromText(code(), c);
    row.count = k;
    ASSERT_TRUE(queue.Add());
  }
  // Records are numbered from 1. Get(i) loads record i into `row`, so the STRING field comes back
  // with its padding ("A1" as "A1" plus six spaces, eight characters).
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (uint32_t i = 1; i <= queue.Records(); ++i) {
      queue.Get(i);
      rows.push_back(FieldToText(name()) + "|" + FieldToText(code()) + "|" +
                     std::to_string(row.count));
    }
    return rows;
  }
  Row row{};
  Queue queue;
};

TEST_F(IniTest, QueueThatShrinksFromThreeToTwoRows) {
  INIClass ini;
  ini.Init(file_);
  RowQueue saved;
  saved.Add("Alpha", "A1", 1);
  saved.Add("Beta", "B2", -2);
  saved.Add("Gamma", "G3", 3);
  // The first field is passed by value and the rest by pointer, so they need named FieldRef
  // objects.
  FieldRef code = saved.code(), count = saved.count();
  EXPECT_TRUE(ini.Update("QBE", "Fields", saved.queue, saved.name(), &code, &count));
  // The bare key holds the row count, and the rows follow as key_1, key_2 and so on, each with its
  // fields joined by commas.
  EXPECT_EQ(Raw("QBE", "Fields"), "3");
  EXPECT_EQ(Raw("QBE", "Fields_1"), "Alpha,A1,1");  // the STRING without its padding
  EXPECT_EQ(Raw("QBE", "Fields_2"), "Beta,B2,-2");

  // Get(3) makes Gamma the current record, and Delete removes that one.
  saved.queue.Get(3);
  ASSERT_TRUE(saved.queue.Delete());
  EXPECT_TRUE(ini.Update("QBE", "Fields", saved.queue, saved.name(), &code, &count));
  EXPECT_EQ(Raw("QBE", "Fields"), "2");
  EXPECT_EQ(Raw("QBE", "Fields_3"), "Gamma,G3,3");  // left from the longer list

  RowQueue loaded;
  FieldRef loadedCode = loaded.code(), loadedCount = loaded.count();
  // Reads the count from "Fields", then Fields_1 and Fields_2 into the bound fields in order. The
  // stale Fields_3 is not read because the count is now 2.
  ini.FetchQueue("QBE", "Fields", loaded.queue, loaded.name(), &loadedCode, &loadedCount);
  EXPECT_EQ(loaded.Rows(), (std::vector<std::string>{"Alpha|A1      |1", "Beta|B2      |-2"}));

  // One field only, and a list that was never stored.
  RowQueue names;
  // Only the name is bound, so code keeps its cleared blanks and count keeps the 0 from `row{}`.
  ini.FetchQueue("QBE", "Fields", names.queue, names.name());
  EXPECT_EQ(names.Rows(), (std::vector<std::string>{"Alpha|        |0", "Beta|        |0"}));
  RowQueue none;
  ini.FetchQueue("QBE", "Nothing", none.queue, none.name());
  EXPECT_EQ(none.queue.Records(), 0u);
  ini.Kill();
}

// The stored count is far above the two rows that exist, and Fields_1 has only one field. The
// register claims 2 rows but has one, with only the family.
TEST_F(IniTest, HandEditedListsLoadWhatIsThere) {
  WriteFile(
      "[QBE]\nFields=999999999\nFields_1=Alpha\nFields_2=Beta,B2,7\n"
      "[Sectors]\n__Dont_Touch_Me__=2\n__Dont_Touch_Me___1=Query\n");
  INIClass ini;
  ini.Init(file_);  // a register row with too few fields does not stop the program
  // The short register row still loads, with the missing fields left empty.
  ASSERT_EQ(ini.Sectors->Rows.Records(), 1u);
  ini.Sectors->Rows.Get(1);
  EXPECT_STREQ(ini.Sectors->Record.Family, "Query");
  EXPECT_STREQ(ini.Sectors->Record.Item, "");

  RowQueue loaded;
  FieldRef code = loaded.code(), count = loaded.count();
  ini.FetchQueue("QBE", "Fields", loaded.queue, loaded.name(), &code, &count);
  // Alpha's missing fields stay blank and 0; Beta's three fields all load.
  EXPECT_EQ(loaded.Rows(), (std::vector<std::string>{"Alpha|        |0", "Beta|B2      |7"}));
  ini.Sectors.reset();
}

// GetSector puts "$" after the family and "$$" before the type. GetFamily takes the family up to
// the first "$", the item up to the first "$$" after it, and the rest as the type. For example,
// "Q$It$em$$T$$x" gives "Q", "It$em" and "T$$x". An empty family, an item that is missing or has
// no separator, or no "$$" at all raises an assertion.
TEST_F(IniTest, SectorNamesSplitAndJoin) {
  EXPECT_EQ(INIClass::GetSector("A", "B", "C"), "A$B$$C");
  const struct {
    const char* sector;
    const char* family;
    const char* item;
    const char* type;
  } good[] = {{"A$B$$C", "A", "B", "C"},
              {"Browse$DATA$$", "Browse", "DATA", ""},
              {"Q$It$em$$T$$x", "Q", "It$em", "T$$x"}};
  for (const auto& c : good) {
    std::string family, item, type;
    INIClass::GetFamily(c.sector, &family, &item, &type);
    EXPECT_EQ(family, c.family) << c.sector;
    EXPECT_EQ(item, c.item) << c.sector;
    EXPECT_EQ(type, c.type) << c.sector;
  }
  for (const char* bad : {"$B$$C", "A$$C", "ABC", "A$B", ""}) {
    Stops::module.clear();
    std::string family;
    EXPECT_THROW(INIClass::GetFamily(bad, &family, nullptr, nullptr), ProgramTerminated) << bad;
    EXPECT_EQ(Stops::module, "abutil") << bad;
  }
}

// The register holds no duplicates and keeps its rows in sorted order. An empty or blank filter
// value matches any family, item or type, and a family that is not known gives an empty list.
TEST_F(IniTest, SectorRegisterIsSortedUniqueAndKept) {
  {
    INIClass ini;
    ini.Init(file_);
    for (const char* s : {"Query$DATA$$Saved", "Browse$DATA$$Order", "Query$DATA$$Saved",
                          "Query$ARCHIVE$$Saved", "Query$DATA$$Last"}) {
      ini.AddSector(s);
    }
    SectorQueue found;
    // A row added beforehand shows that GetSectors empties the queue before filling it.
    found.Add("stale", "row", "");
    const struct {
      const char* family;
      const char* item;
      const char* type;
      std::vector<std::string> sectors;
    } cases[] = {
        {"", "", "", {"Browse$DATA$$Order", "Query$ARCHIVE$$Saved", "Query$DATA$$Last",
                      "Query$DATA$$Saved"}},
        {"Query", " ", "", {"Query$ARCHIVE$$Saved", "Query$DATA$$Last", "Query$DATA$$Saved"}},
        {"", "DATA", "", {"Browse$DATA$$Order", "Query$DATA$$Last", "Query$DATA$$Saved"}},
        {"Query", "DATA", "Saved", {"Query$DATA$$Saved"}},
        {"Report", "", "", {}},
    };
    for (const auto& c : cases) {
      ini.GetSectors(c.family, c.item, c.type, found);
      std::vector<std::string> sectors;
      for (uint32_t i = 1; i <= found.Rows.Records(); ++i) {
        found.Rows.Get(i);
        sectors.push_back(
            INIClass::GetSector(found.Record.Family, found.Record.Item, found.Record.Type));
      }
      EXPECT_EQ(sectors, c.sectors) << c.family << "/" << c.item << "/" << c.type;
    }
    ini.Kill();
  }
  // Kill writes the register as a count and rows "family,item,type". The lookups in other cases
  // show that section and key names match without regard to case.
  EXPECT_EQ(Raw("Sectors", "__Dont_Touch_Me__"), "4");
  EXPECT_EQ(Raw("sectors", "__DONT_TOUCH_ME___1"), "Browse,DATA,Order");
  EXPECT_EQ(Raw("Sectors", "__Dont_Touch_Me___4"), "Query,DATA,Saved");

  INIClass again;
  again.Init(file_);
  // Init reads the register back. Row 2 in sorted order is Query,ARCHIVE,Saved.
  ASSERT_EQ(again.Sectors->Rows.Records(), 4u);
  again.Sectors->Rows.Get(2);
  EXPECT_STREQ(again.Sectors->Record.Item, "ARCHIVE");
  // A sector that is already known adds no row, so the count stays at 4.
  again.AddSector("Browse$DATA$$Order");  // already known
  EXPECT_EQ(again.Sectors->Rows.Records(), 4u);
  again.Kill();
}

// Init calls the virtual Fetch, so a derived class loads its settings there. Update is called
// through a base reference to reach the override, and the stored value is checked after Kill.
TEST_F(IniTest, DerivedSettingsAreFetchedAtInit) {
  // The using declarations keep the base overloads callable, because the parameterless overrides
  // would otherwise hide them.
  struct Settings : INIClass {
    using INIClass::Fetch;
    using INIClass::Update;
    void Fetch() override { colour = TryFetch("Options", "Colour"); }
    void Update() override { INIClass::Update("Options", "Colour", colour); }
    std::string colour;
  };
  WriteFile("[Options]\nColour=Green\n");
  Settings settings;
  settings.Init(file_);
  EXPECT_EQ(settings.colour, "Green");
  settings.colour = "Grey";
  static_cast<INIClass&>(settings).Update();
  settings.Kill();
  EXPECT_EQ(Raw("Options", "Colour"), "Grey");
}

// A window as the INI manager sees it.
struct TestWindow : WindowPlacement {
  bool IsMinimized() const override { return minimized; }
  bool IsMaximized() const override { return maximized; }
  bool IsResizable() const override { return resizable; }
  int32_t X() const override { return x; }
  int32_t Y() const override { return y; }
  int32_t Width() const override { return width; }
  int32_t Height() const override { return height; }
  // Fails the test if the window is placed while maximised, so a test can check that Fetch clears
  // the maximised state before it sets the position.
  void SetPosition(int32_t newX, int32_t newY) override {
    ASSERT_FALSE(maximized) << "placed while maximised";
    x = newX;
    y = newY;
  }
  void SetSize(int32_t w, int32_t h) override {
    width = w;
    height = h;
  }
  void SetMaximized(bool m) override { maximized = m; }

  // These values are the window's designed placement: 5,6 and 100 by 50, which a Fetch with
  // nothing stored must leave unchanged.
  bool minimized = false, maximized = false, resizable = true;
  int32_t x = 5, y = 6, width = 100, height = 50;
};

TEST_F(IniTest, WindowWithoutSectionKeepsItsDesign) {
  INIClass ini;
  ini.Init(file_);
  TestWindow window;
  ini.Fetch("UpdateData", window);
  EXPECT_EQ(window.x, 5);
  EXPECT_EQ(window.width, 100);
  EXPECT_FALSE(window.maximized);
  ini.Sectors.reset();
}

// A negative position is stored as is ("-10"), and a normal window is stored as Maximize=No.
TEST_F(IniTest, WindowPlacementIsSavedAndRestored) {
  INIClass ini;
  ini.Init(file_);
  TestWindow window;
  window.x = -10;
  window.y = 20;
  window.width = 300;
  window.height = 200;
  ini.Update("PrintPreview", window);
  EXPECT_EQ(Raw("PrintPreview", "Maximize"), "No");
  EXPECT_EQ(Raw("PrintPreview", "XPos"), "-10");
  EXPECT_EQ(Raw("PrintPreview", "Height"), "200");

  // Closed maximised later: only the state changes, the position stays the last normal one.
  window.maximized = true;
  // The new x of 0 is not stored while the window is maximised, so XPos stays "-10".
  window.x = 0;
  ini.Update("PrintPreview", window);
  EXPECT_EQ(Raw("PrintPreview", "Maximize"), "Yes");
  EXPECT_EQ(Raw("PrintPreview", "XPos"), "-10");

  TestWindow reopened;
  // A lowercase section name finds the same section.
  ini.Fetch("printpreview", reopened);
  EXPECT_TRUE(reopened.maximized);
  EXPECT_EQ(reopened.x, -10);
  EXPECT_EQ(reopened.y, 20);
  EXPECT_EQ(reopened.width, 300);
  EXPECT_EQ(reopened.height, 200);

  // Stored "No" un-maximises a window that opens maximised before placing it.
  window.maximized = false;
  ini.Update("PrintPreview", window);
  TestWindow openedMaximized;
  openedMaximized.maximized = true;
  // The update just before wrote the normal state with x 0, so the window is un-maximised and
  // placed at 0.
  ini.Fetch("PrintPreview", openedMaximized);
  EXPECT_FALSE(openedMaximized.maximized);
  EXPECT_EQ(openedMaximized.x, 0);

  // A minimised window leaves its section as it was.
  const std::string before = FileText();
  // Even a changed x of 999 is not written while the window is minimised.
  window.minimized = true;
  window.x = 999;
  ini.Update("PrintPreview", window);
  EXPECT_EQ(FileText(), before);
  ini.Sectors.reset();
}

TEST_F(IniTest, FixedSizeWindowNeverGetsASize) {
  INIClass ini;
  ini.Init(file_);
  TestWindow fixed;
  fixed.resizable = false;
  fixed.x = 40;
  // A window that cannot be resized stores only its position: Width and Height are never written.
  ini.Update("Splash", fixed);
  EXPECT_EQ(Raw("Splash", "XPos"), "40");
  EXPECT_EQ(Raw("Splash", "Width"), "<none>");
  EXPECT_EQ(Raw("Splash", "Height"), "<none>");

  // The window has become resizable since: no stored size, so it keeps its designed one.
  TestWindow resizable;
  // The stored x of 40 is applied, but with no stored size the window keeps its designed 100 by
  // 50.
  ini.Fetch("Splash", resizable);
  EXPECT_EQ(resizable.x, 40);
  EXPECT_EQ(resizable.width, 100);
  EXPECT_EQ(resizable.height, 50);
  ini.Sectors.reset();
}

}  // namespace
}  // namespace mivo
