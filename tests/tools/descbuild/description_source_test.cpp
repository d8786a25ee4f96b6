// Description sources: what a source turns into, its numbering, its error messages, the
// round trip through the byte layout, and the message table source.
#include <gtest/gtest.h>

#include "runtime/window/description_writer.h"
#include "tools/descbuild/description_source.h"
#include "tools/descbuild/message_source.h"

namespace mivo::descbuild {
namespace {

using desc::ControlKind;

// The source nests a menu in the menu bar, a tool bar, a sheet with two tabs, a group inside a
// tab, and a report with detail and footer bands. The backslash continues the list line onto the
// next. In the window, "at * *" leaves x and y unset.
constexpr char kForm[] = R"(# An update form with a menu, a tool bar and nested tabs.
module "mivo$mivo009"

window "P1$Form" "Adding" at * * 239 126 font "MS Sans Serif" 8 bold
  system gray resizable imm
  timer 500 status -1 80
  menubar
    menu ?FileMenu "&File"
      item ?Save "&Save" msg "Save it" key 0x253
      separator
      item ?Exit "E&xit" std close
    end
    item ?About "About"
  end
  toolbar at 0 0 239 16
    button ?TbSave "S" at 2 2 14 12 icon "SAVE.ICO" tip "Save"
  end
  sheet ?CurrentTab at 4 4 160 100
    tab ?Tab:1 "General"
      prompt ?Name:Prompt "&Name:" at 8 20 56 10
      entry ?Name at 68 20 90 10 picture @s20 use DAT:NAME type string 20 required
      group ?Box "Box" at 8 40 100 40
        check ?Flag "Flag" at 10 50 40 10 use LOC:FLAG
      end
    end
    tab ?Tab:2 "More"
      list ?List at 8 20 140 70 imm vscroll hscroll from Queue:List \
          format "20L(2)|M~A~@s20@"
    end
  end
  button ?OK "OK" at 70 108 45 14 default
end

report "P2$Report" at 1000 1720 6000 7281 font "Arial" 10 paper a4 landscape
  detail ?Detail at * * 6000 458
    string ?DAT:NAME at 50 50 950 170 picture @s20 use DAT:NAME
  end
  footer at 1000 9000 6000 250
    string ?PageCount at 4800 40 1150 170 picture "@pPage <<<#p" pageno right
  end
end
)";

TEST(DescriptionSource, ParsesStructuresWithNumbering) {
  DescriptionModule module;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseDescriptionSource(kForm, "form.desc", &module, &errors))
      << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(module.moduleName, "mivo$mivo009");
  ASSERT_EQ(module.structures.size(), 2u);

  const desc::StructureDesc& w = module.structures[0];
  EXPECT_EQ(w.name, "P1$Form");
  EXPECT_EQ(w.title, "Adding");
  // The "*" for x is stored as kDescNotGiven, while the width 239 is kept as written.
  EXPECT_EQ(w.x, desc::kDescNotGiven);
  EXPECT_EQ(w.width, 239);
  // The "bold" keyword sets the font weight to 700.
  EXPECT_EQ(w.font->weight, 700);
  EXPECT_EQ(w.attributes, desc::window_attr::kSystemMenu | desc::window_attr::kGray |
                              desc::window_attr::kResizable | desc::window_attr::kImm);
  EXPECT_EQ(w.timer, 500);
  // The "status -1 80" clause becomes two zones in the order given.
  EXPECT_EQ(w.statusZones, (std::vector<int32_t>{-1, 80}));

  // Menu entries: -1, -2 ... in declaration order; separators carry no number.
  ASSERT_EQ(w.menuBar.size(), 2u);
  // Menu numbers run down one negative count across the whole bar, depth first: File -1, Save -2,
  // the separator none, Exit -3, About -4.
  EXPECT_EQ(w.menuBar[0].number, -1);
  EXPECT_EQ(w.menuBar[0].children[0].number, -2);
  EXPECT_EQ(w.menuBar[0].children[0].key, 0x253);
  EXPECT_EQ(w.menuBar[0].children[1].kind, desc::MenuItemKind::Separator);
  EXPECT_EQ(w.menuBar[0].children[2].number, -3);
  EXPECT_EQ(w.menuBar[0].children[2].standardAction, desc::StandardAction::Close);
  EXPECT_EQ(w.menuBar[1].number, -4);
  // The label holds the "?About" name, question mark included, and not the shown text "About".
  EXPECT_EQ(w.menuBar[1].label, "?About");

  // Controls: 1, 2, 3 ... in declaration order, nested ones right after their container.
  ASSERT_TRUE(w.toolBar);
  // The tool bar button takes number 1 before any window control, so the tool bar is numbered
  // first.
  EXPECT_EQ(w.toolBar->controls[0].number, 1);
  ASSERT_EQ(w.controls.size(), 2u);
  const desc::ControlDesc& sheet = w.controls[0];
  // Traced in declaration order, the controls number TbSave 1, sheet 2, Tab:1 3, Name:Prompt 4,
  // Name 5, Box 6, Flag 7, Tab:2 8, List 9 and OK 10.
  EXPECT_EQ(sheet.number, 2);
  ASSERT_EQ(sheet.children.size(), 2u);
  const desc::ControlDesc& tab1 = sheet.children[0];
  EXPECT_EQ(tab1.number, 3);
  EXPECT_EQ(tab1.text, "General");
  ASSERT_EQ(tab1.children.size(), 3u);
  EXPECT_EQ(tab1.children[0].number, 4);
  const desc::ControlDesc& entry = tab1.children[1];
  EXPECT_EQ(entry.number, 5);
  EXPECT_EQ(entry.picture, "@s20");
  EXPECT_EQ(entry.use, "DAT:NAME");
  // The test expects "type string 20" to give type code 18 with size 20.
  EXPECT_EQ(entry.valueType->typeCode, 18);
  EXPECT_EQ(entry.valueType->size, 20);
  EXPECT_EQ(entry.attributes, desc::control_attr::kRequired);
  EXPECT_EQ(tab1.children[2].number, 6);
  EXPECT_EQ(tab1.children[2].children[0].number, 7);
  EXPECT_EQ(sheet.children[1].number, 8);
  const desc::ControlDesc& list = sheet.children[1].children[0];
  EXPECT_EQ(list.number, 9);
  // This is the attribute word the test expects for imm, vscroll and hscroll together.
  EXPECT_EQ(list.attributes, 2051u);
  EXPECT_EQ(list.format, "20L(2)|M~A~@s20@");
  EXPECT_EQ(w.controls[1].number, 10);
  EXPECT_TRUE(w.controls[1].isDefault);

  const desc::StructureDesc& r = module.structures[1];
  EXPECT_TRUE(r.IsReport());
  // The test expects "paper a4" to give paper code 9.
  EXPECT_EQ(r.paper->paperCode, 9);
  EXPECT_TRUE(r.paper->landscape);
  EXPECT_EQ(r.controls[0].kind, ControlKind::Detail);
  EXPECT_EQ(r.controls[0].number, 1);
  EXPECT_EQ(r.controls[1].children[0].picture, "@pPage <<<#p");
  // The "pageno" keyword on the footer string sets kPageNumber.
  EXPECT_TRUE(r.controls[1].children[0].attributes & desc::control_attr::kPageNumber);
}

// Writes both structures into one byte layout and reads each back by name. It checks what the
// first test left out: the item message, the icon, the tip and the list source.
TEST(DescriptionSource, RoundTripThroughTheByteLayout) {
  DescriptionModule module;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseDescriptionSource(kForm, "form.desc", &module, &errors));
  std::vector<unsigned char> bytes = desc::WriteDescription(module.moduleName, module.structures);
  desc::StructureDesc read;
  std::string error;
  ASSERT_TRUE(desc::ParseDescription(bytes, "P1$Form", &read, &error)) << error;
  EXPECT_EQ(read.menuBar[0].children[0].message, "Save it");
  EXPECT_EQ(read.toolBar->controls[0].icon, "SAVE.ICO");
  EXPECT_EQ(read.toolBar->controls[0].tip, "Save");
  // The path runs from the sheet to Tab:1, then to its third child Box, then to Flag. Its number 7
  // survives the round trip.
  const desc::ControlDesc& check = read.controls[0].children[0].children[2].children[0];
  EXPECT_EQ(check.kind, ControlKind::Check);
  EXPECT_EQ(check.text, "Flag");
  EXPECT_EQ(check.use, "LOC:FLAG");
  EXPECT_EQ(check.number, 7);
  EXPECT_EQ(read.controls[0].children[1].children[0].from, "Queue:List");
  ASSERT_TRUE(desc::ParseDescription(bytes, "P2$Report", &read, &error)) << error;
  EXPECT_EQ(read.controls[1].children[0].picture, "@pPage <<<#p");
}

// Each source breaks one rule. Only the first error is compared, and it must carry the file name
// and the line, counted from 1.
TEST(DescriptionSource, ErrorsNameFileAndLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  // Labels and structure names are compared without case, as "?A"/"?a" and "P1$W"/"p1$w" clash. An
  // unclosed block is reported at the line that opened it.
  const Case cases[] = {
      {"window \"P1$W\"\nend\n", "x.desc:1: the module must be named before its structures"},
      {"module \"m\"\nwindow \"P1$W\"\n  button ?A at 1 2 3 4\n  button ?a at 1 2 3 4\nend\n",
       "x.desc:4: the label ?a is used twice in this structure"},
      {"module \"m\"\nwindow \"P1$W\"\n  list ?L format \"61(2)L\"\nend\n",
       "x.desc:3: format string is invalid at position 3: \"61(2)L\""},
      {"module \"m\"\nwindow \"P1$W\"\n  entry ?E picture s20\nend\n",
       "x.desc:3: a picture begins with \"@\": \"s20\""},
      {"module \"m\"\nwindow \"P1$W\"\n  tab \"T\"\n  end\nend\n", "x.desc:3: a tab belongs directly to a sheet"},
      {"module \"m\"\nwindow \"P1$W\"\n  sheet\n    button\n  end\nend\n", "x.desc:4: a sheet holds only tabs"},
      {"module \"m\"\nwindow \"P1$W\"\n  detail\n  end\nend\n", "x.desc:3: a band belongs directly to a report"},
      {"module \"m\"\nreport \"P1$R\"\n  string \"x\"\nend\n",
       "x.desc:3: the controls of a report belong in its bands"},
      {"module \"m\"\nwindow \"P1$W\"\n  group ?G\n", "x.desc:3: \"group\" is not closed by \"end\""},
      {"module \"m\"\nwindow \"P1$W\"\n  button ?B bogus\nend\n",
       "x.desc:3: unknown control property \"bogus\""},
      {"module \"m\"\nwindow \"P1$W\"\n  button ?B at 1 x\nend\n", "x.desc:3: at: \"x\" is not a number"},
      {"module \"m\"\nwindow \"P1$W\"\n  prompt type string 20\nend\n",
       "x.desc:3: this kind of control shows no typed value"},
      {"module \"m\"\nwindow \"P1$W\" title \"open\nend\n", "x.desc:2: text is not closed by \""},
      {"module \"m\"\nwindow \"W\"\nend\n",
       "x.desc:2: a structure name has a prefix that ends in \"$\" (\"P1$WINDOW\", \"$MULTIWINDOW\")"},
      {"module \"m\"\nwindow \"P1$W\"\nend\nwindow \"p1$w\"\nend\n", "x.desc:4: the structure p1$w is declared twice"},
      {"module \"m\"\nend\n", "x.desc:2: \"end\" without an open block"},
      {"# nothing\n", "x.desc:1: the source names no module"},
  };
  for (const Case& c : cases) {
    DescriptionModule module;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseDescriptionSource(c.source, "x.desc", &module, &errors)) << c.source;
    ASSERT_FALSE(errors.empty()) << c.source;
    EXPECT_EQ(errors[0], c.error) << c.source;
  }
}

// A message line is a code, spaces, then text. The spaces after the code and the "\r" are dropped,
// but the text's own trailing space is kept, as message 78 shows. Comment and blank lines are
// skipped.
TEST(MessageSource, ParsesAndCompiles) {
  std::map<int, std::string> messages;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseMessageSource("# texts\n2    File Not Found\n\n78   Invalid Number Of Parameters \r\n",
                                 "m.txt", &messages, &errors));
  EXPECT_EQ(messages.at(2), "File Not Found");
  EXPECT_EQ(messages.at(78), "Invalid Number Of Parameters ");
  std::vector<unsigned char> table = CompileMessageTable(messages);
  // Each entry takes 6 bytes plus its text. "File Not Found" has 14 characters and message 78 has
  // 29, so the table is 6+14+6+29=55 bytes. The first entry starts with code 2, and its length 14
  // sits at byte 4.
  EXPECT_EQ(table.size(), 6u + 14u + 6u + 29u);
  EXPECT_EQ(table[0], 2);
  EXPECT_EQ(table[4], 14);

  errors.clear();
  messages.clear();
  // Parsing goes on after an error, so all three are reported in line order. The bare "5" has a
  // code but no space, so it is rejected like "x C".
  EXPECT_FALSE(ParseMessageSource("2 A\n2 B\nx C\n5\n", "m.txt", &messages, &errors));
  EXPECT_EQ(errors, (std::vector<std::string>{"m.txt:2: message 2 is given twice",
                                              "m.txt:3: a message line begins with its code and a space",
                                              "m.txt:4: a message line begins with its code and a space"}));
}

}  // namespace
}  // namespace mivo::descbuild
