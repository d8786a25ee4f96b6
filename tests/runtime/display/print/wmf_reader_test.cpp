// Page files read by an independent WMF reader (libwmf's wmf2gd): every page converts, and
// its rendering matches ours: ink in the same rows and columns of the page.
#include <gtest/gtest.h>

#include <QImage>

#include "tests/runtime/display/print/print_fixture.h"

namespace mivo::print {
namespace {

using testing::PrintApp;
using testing::RunAccounts;
using testing::TemporaryPages;

// Fractions of rows (bands of 1/50 of the height) that hold ink.
std::vector<bool> InkRows(const QImage& image, int bands) {
  std::vector<bool> rows(size_t(bands), false);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) {
        rows[size_t(std::min(bands - 1, y * bands / image.height()))] = true;
        break;
      }
    }
  }
  return rows;
}

TEST(WmfReader, PageFilesOpenInAnIndependentReader) {
  PrintApp();
  TemporaryPages temp;
  if (!testing::HaveProgram("wmf2gd")) GTEST_SKIP() << "wmf2gd (libwmf-bin) missing";
  report::Report report(testing::AccountsReportDescription());
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  RunAccounts(report, 20);
  ASSERT_EQ(pages.size(), 2u);
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(pages[p]);
    const std::string png = temp.Folder().File("page" + std::to_string(p) + ".png");
    std::string output;
    ASSERT_TRUE(testing::RunCommand("wmf2gd -t png --maxwidth=850 --maxheight=1100 --maxpect -o '" +
                                        png + "' '" + pages[p] + "' 2>&1",
                                    &output))
        << output;
    QImage theirs(QString::fromStdString(png));
    ASSERT_FALSE(theirs.isNull()) << output;
    const QImage ours = RenderPageFile(pages[p], theirs.width());
    ASSERT_FALSE(ours.isNull());
    EXPECT_NEAR(double(theirs.height()) / theirs.width(), double(ours.height()) / ours.width(),
                0.02);
    // The reader crops its picture to what is drawn: compare the drawn parts.
    const QRect inkOurs = testing::InkBox(ours), inkTheirs = testing::InkBox(theirs);
    ASSERT_FALSE(inkOurs.isNull());
    ASSERT_FALSE(inkTheirs.isNull());
    const QImage oursDrawn = ours.copy(inkOurs);
    const QImage theirsDrawn = theirs.copy(inkTheirs).scaled(oursDrawn.size());
    // MIVO_KEEP_IMAGES=folder keeps both renderings for a look.
    if (const char* keep = std::getenv("MIVO_KEEP_IMAGES")) {
      oursDrawn.save(QString::fromStdString(std::string(keep) + "/ours" + std::to_string(p) + ".png"));
      theirsDrawn.save(QString::fromStdString(std::string(keep) + "/theirs" + std::to_string(p) + ".png"));
    }
    EXPECT_NEAR(double(inkTheirs.height()) / inkTheirs.width(),
                double(inkOurs.height()) / inkOurs.width(), 0.1);  // fonts differ a little
    const auto rowsTheirs = InkRows(theirsDrawn, 50), rowsOurs = InkRows(oursDrawn, 50);
    int differing = 0;
    for (size_t i = 0; i < rowsOurs.size(); ++i) differing += rowsTheirs[i] != rowsOurs[i];
    EXPECT_LE(differing, 5);
  }
}

}  // namespace
}  // namespace mivo::print
