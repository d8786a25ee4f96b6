// Choosing printers by name or number, printer descriptions, and the page-range rules of the
// print dialog.
#include <gtest/gtest.h>

#include "runtime/report/print_system.h"

namespace mivo::report {
namespace {

TEST(PrintSystem, ChoosingAPrinterByNameOrNumber) {
  // Matching ignores case, as "office laser" shows, and digits pick by 1-based position: "1" is
  // the first entry and "4" the last of four, while "0", "5" and "-1" pick none.
  const std::vector<DeviceEntry> devices = {
      {"Office Laser", "CUPS,Office_Laser"},
      {"Office", "CUPS,Office"},
      {"Label Writer", "CUPS,Label"},
      {"PDF", "PDF,FILE:"},
  };
  struct Case {
    const char* ask;
    const char* chosen;  // nullptr = none
  };
  const Case cases[] = {
      {"Office", "Office"},          // exact match wins over an earlier prefix match
      {"office laser", "Office Laser"},
      {"Off", "Office Laser"},       // first entry that begins with it
      {"Label", "Label Writer"},
      {"1", "Office Laser"},
      {"4", "PDF"},
      {"0", nullptr},
      {"5", nullptr},
      {"-1", nullptr},
      {"", nullptr},
      {"Plotter", nullptr},
  };
  for (const auto& c : cases) {
    const auto chosen = ChoosePrinter(devices, c.ask);
    if (c.chosen) {
      ASSERT_TRUE(chosen) << c.ask;
      EXPECT_EQ(chosen->name, c.chosen) << c.ask;
    } else {
      EXPECT_FALSE(chosen) << c.ask;
    }
  }
  // The description is the name, a comma, then the value as it stands, so the value may carry
  // commas of its own.
  EXPECT_EQ(DescribePrinter(devices[0]), "Office Laser,CUPS,Office_Laser");
  DeviceEntry back;
  // Parsing splits at the first comma only, giving back "Office Laser" and "CUPS,Office_Laser", so
  // it inverts DescribePrinter.
  ASSERT_TRUE(ParsePrinterDescription("Office Laser,CUPS,Office_Laser", &back));
  EXPECT_EQ(back.name, "Office Laser");
  EXPECT_EQ(back.value, "CUPS,Office_Laser");
  EXPECT_FALSE(ParsePrinterDescription("no comma", &back));
}

TEST(PrintSystem, PageRangeFieldsOfTheDialog) {
  using R = PrintDialogRequest;
  struct Case {
    uint16_t from, to, max;
    bool enabled, unlimited;
    uint16_t shownTo;
    uint16_t chosenTo, handedBack;
  };
  // If either end is kNotGiven, the fields are off and the choice is ignored: the request's own
  // toPage (5, or kNotGiven) comes back instead of 3. With kUnlimited the dialog shows maxPage,
  // 30; picking 30 hands back kUnlimited, while picking 12 hands back 12.
  const Case cases[] = {
      {R::kNotGiven, 5, 9, false, false, 0, 3, 5},          // no range: fields off
      {1, R::kNotGiven, 9, false, false, 0, 3, R::kNotGiven},
      {2, 7, 9, true, false, 7, 4, 4},
      {1, R::kUnlimited, 30, true, true, 30, 30, R::kUnlimited},  // left at its maximum
      {1, R::kUnlimited, 30, true, true, 30, 12, 12},             // narrowed by the person
  };
  for (const auto& c : cases) {
    R request;
    request.fromPage = c.from;
    request.toPage = c.to;
    request.maxPage = c.max;
    const PageRangeFields f = PageRangeForDialog(request);
    EXPECT_EQ(f.enabled, c.enabled) << c.from << "-" << c.to;
    EXPECT_EQ(f.unlimited, c.unlimited) << c.from << "-" << c.to;
    // Only an enabled field shows a last page, so shownTo is checked only then.
    if (f.enabled) {
      EXPECT_EQ(f.to, c.shownTo);
    }
    EXPECT_EQ(PageRangeFromDialog(request, c.chosenTo), c.handedBack) << c.from << "-" << c.to;
  }
  EXPECT_STREQ(kPrintToFileTitle, "Print To File...");
  EXPECT_STREQ(kPrintToFileFilter, "All files (*.*)|*.*");
}

}  // namespace
}  // namespace mivo::report
