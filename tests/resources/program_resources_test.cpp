// The program's generated resources: its descriptions load by module and structure name and
// carry what the procedures expect, and the message table feeds the runtime's error texts.
#include <gtest/gtest.h>

#include <functional>

#include "resources/resources.h"
#include "runtime/core/error_state.h"
#include "runtime/window/description.h"

namespace mivo {
namespace {

// Fixture for the description tests: it registers the program's resources before each test, so
// every LoadStructure call in a TEST_F below runs after registration.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override { resources::RegisterProgramResources(); }
};

TEST_F(ProgramResources, BrowseWindow) {
  // A structure is looked up by module name and structure name together; the result is tested for
  // truth, so a failed lookup comes back as something false (see the last check of
  // UpdateFormAndFrame).
  auto browse = LoadStructure("mivo$mivo003", "P1$QuickWindow");
  ASSERT_TRUE(browse);
  const desc::StructureDesc& s = browse->structure;
  EXPECT_EQ(s.title, "Mivo Companies");
  EXPECT_EQ(s.width, 358);
  EXPECT_EQ(s.height, 224);
  ASSERT_TRUE(s.font);
  EXPECT_EQ(s.font->typeface, "MS Sans Serif");
  EXPECT_EQ(s.font->size, 8);
  // Stops the test before controls[0] is read when the list is empty.
  ASSERT_GE(s.controls.size(), 1u);
  const desc::ControlDesc& list = s.controls[0];
  EXPECT_EQ(list.kind, desc::ControlKind::List);
  EXPECT_EQ(list.number, 1);
  EXPECT_EQ(list.label, "?Browse:1");
  EXPECT_EQ(list.attributes, 2051u);
  EXPECT_EQ(list.message, "Browsing Records");
  EXPECT_EQ(list.format,
            "61L(2)|M~Company~@s20@42L(2)|M~Rates~@s20@48L(2)|M~User Id~@s20@55L(2)|M~Password~@s20@"
            "61L(2)|M~Received Check~@s20@75L(2)|M~Ref Url~@s20@");
  // Numbers by label, in declaration order with the tab nested under the sheet.
  std::vector<std::pair<std::string, int>> numbers;
  // Declared as std::function so the lambda can call itself; it visits depth first, parent before
  // children, so a nested control lands right after the control that holds it.
  std::function<void(const std::vector<desc::ControlDesc>&)> walk = [&](const auto& controls) {
    for (const auto& c : controls) {
      numbers.emplace_back(c.label, c.number);
      walk(c.children);
    }
  };
  walk(s.controls);
  // The numbers run 1 to 12 with no gap; the last three belong to controls added after the nine of
  // the list window itself.
  EXPECT_EQ(numbers, (std::vector<std::pair<std::string, int>>{
                         {"?Browse:1", 1}, {"?Insert:2", 2}, {"?Change:2", 3}, {"?Delete:2", 4},
                         {"?CurrentTab", 5}, {"?Tab:2", 6}, {"?Close", 7}, {"?Help", 8}, {"?Image1", 9},
                         // added after the list window's own
                         {"?Query", 10}, {"?QuickFind:Prompt", 11}, {"?QuickFind", 12}}));
}

TEST_F(ProgramResources, UpdateFormAndFrame) {
  auto form = LoadStructure("mivo$mivo004", "P1$QuickWindow");
  ASSERT_TRUE(form);
  // The tab is the first child of the form's first control, the sheet.
  const auto& tab = form->structure.controls[0].children[0];
  EXPECT_EQ(tab.label, "?Tab:1");
  // The exact count keeps children[9] and children[11] below in range.
  ASSERT_EQ(tab.children.size(), 12u);
  EXPECT_EQ(tab.children[1].label, "?DAT:COMPANY");
  EXPECT_EQ(tab.children[1].number, 4);
  EXPECT_EQ(tab.children[9].picture, "@s100");
  EXPECT_EQ(tab.children[11].number, 14);
  EXPECT_EQ(form->structure.controls[2].label, "?OK");
  EXPECT_EQ(form->structure.controls[2].number, 16);
  EXPECT_TRUE(form->structure.controls[2].isDefault);
  EXPECT_EQ(form->structure.controls[3].number, 17);
  EXPECT_EQ(form->structure.controls[4].label, "?ShowPassword");  // added after the form's own
  EXPECT_EQ(form->structure.controls[4].number, 18);
  EXPECT_EQ(form->structure.controls[5].label, "?GeneratePassword");
  EXPECT_EQ(form->structure.controls[5].number, 19);
  EXPECT_EQ(form->structure.controls[6].number, 20);

  auto frame = LoadStructure("mivo$mivo001", "P1$AppFrame");
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->structure.IsApplication());
  std::vector<std::pair<std::string, int>> menu;
  // Flattens one level: each top menu, then its items; separators are left out.
  for (const auto& top : frame->structure.menuBar) {
    menu.emplace_back(top.label, top.number);
    for (const auto& item : top.children) {
      if (item.kind != desc::MenuItemKind::Separator) menu.emplace_back(item.label, item.number);
    }
  }
  // The frame's own fourteen entries keep their numbers; the added Options and Help menus
  // come after them.
  ASSERT_EQ(menu.size(), 18u);
  // Top menus and items share one sequence of negative numbers in walk order: entry 0 expects -1
  // and entry 17 expects -18; the label is printed on failure.
  for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i].second, -static_cast<int>(i) - 1) << menu[i].first;
  EXPECT_EQ(menu[1].first, "?BrowseData");
  EXPECT_EQ(menu[3].first, "?PrintDAT:KeyCompany");
  EXPECT_EQ(menu[13].first, "?About");
  EXPECT_EQ(menu[15].first, "?HidePasswords");
  EXPECT_EQ(menu[17].first, "?HelpContents");

  // Equal structure names in two modules stay apart.
  EXPECT_EQ(LoadStructure("mivo$mivo003", "P1$QuickWindow")->structure.title, "Mivo Companies");
  // The form from mivo$mivo004 has its own title, though its structure has the same name as the
  // browse window in mivo$mivo003.
  EXPECT_EQ(form->structure.title, "Adding Main Record");
  // mivo$mivo001 has no P1$QuickWindow, and the lookup fails rather than finding the one in
  // another module.
  EXPECT_FALSE(LoadStructure("mivo$mivo001", "P1$QuickWindow"));
}

TEST_F(ProgramResources, Report) {
  auto report = LoadStructure("mivo$mivo005", "P1$Report");
  ASSERT_TRUE(report);
  const desc::StructureDesc& r = report->structure;
  EXPECT_TRUE(r.IsReport());
  EXPECT_EQ(r.x, 1000);
  EXPECT_EQ(r.height, 7281);
  const desc::ControlDesc& detail = r.controls[0];
  EXPECT_EQ(detail.kind, desc::ControlKind::Detail);
  EXPECT_EQ(detail.number, 1);
  ASSERT_EQ(detail.children.size(), 6u);
  EXPECT_EQ(detail.children[4].use, "DAT:REFURL");
  EXPECT_EQ(detail.children[4].picture, "@s20");
  // A second structure in the same module loads by its own name.
  EXPECT_TRUE(LoadStructure("mivo$mivo005", "P1$ProgressWindow"));
}

// A plain TEST without the fixture, so these message lookups run without RegisterProgramResources.
TEST(ProgramMessages, ErrorTextsComeFromTheResource) {
  std::string text;
  // The text comes back through the pointer, and the return value tells whether the code is in the
  // table; 999 is not, so that call returns false.
  ASSERT_TRUE(resources::ProgramMessageText(2, &text));
  EXPECT_EQ(text, "File Not Found");
  ASSERT_TRUE(resources::ProgramMessageText(78, &text));
  EXPECT_EQ(text, "Invalid Number Of Parameters ");
  ASSERT_TRUE(resources::ProgramMessageText(391, &text));
  EXPECT_EQ(text, "Unknown Error");
  EXPECT_FALSE(resources::ProgramMessageText(999, &text));

  // After installation, ErrorText reads the program's table; a code missing from it gives "Unknown
  // Error Posted". Passing nullptr at the end restores the built-in texts for later tests.
  resources::InstallMessageTable();
  EXPECT_EQ(ErrorText(90), "File System Error");
  EXPECT_EQ(ErrorText(999), "Unknown Error Posted");
  SetMessageTextSource(nullptr);

  std::map<int, std::string> decoded;
  const unsigned char damaged[] = {2, 0, 0, 0, 9, 0, 'F'};
  // Only the false result is checked, not what was left in `decoded`.
  EXPECT_FALSE(resources::DecodeMessageTable(damaged, &decoded));
}

}  // namespace
}  // namespace mivo
