// Page files: made exclusively and privately in the temporary folder, never through a link,
// read back with their header checked, and deleted when discarded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "runtime/platform/private_file.h"
#include "runtime/report/metafile_recorder.h"
#include "runtime/report/page_files.h"
#include "tests/runtime/report/report_fixture.h"

namespace mivo::report {
namespace {

using testing::TemporaryPages;

// Records a single text, "hello", so a read-back can be checked by playing the metafile and
// comparing the texts it draws.
std::vector<uint8_t> TinyMetafile() {
  MetafileRecorder r;
  r.Text(1, 2, "hello", 0, MetaRect{});
  return r.Finish();
}

TEST(PageFiles, TemporaryFilesArePrivateAndDistinct) {
  TemporaryPages temp;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    std::unique_ptr<platform::File> file;
    // Each of the 20 creations must return a fresh name in the folder that TemporaryPages points
    // TMPDIR at, and each file is tracked, which the size check against TemporaryPageFiles after
    // the loop relies on.
    ASSERT_EQ(CreateTemporaryPageFile(&name, &file), 0);
    ASSERT_EQ(WritePageFile(*file, PageFileHeader(StandardPage()), TinyMetafile()), 0);
    names.push_back(name);
    struct stat st {};
    // lstat, not stat, so a symbolic link left at the name would be seen as a link and fail
    // S_ISREG.
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(name.rfind(temp.Folder().Path() + "/QVN", 0), 0u) << name;
  }
  auto sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(TemporaryPageFiles().size(), names.size());

  PageFileContents contents;
  ASSERT_EQ(ReadPageFile(names[0], &contents), 0);
  EXPECT_EQ(contents.header, PageFileHeader(StandardPage()));
  testing::DrawingLog log;
  ASSERT_TRUE(PlayMetafile(contents.Metafile(), log));
  EXPECT_EQ(log.Texts(), "hello");

  // Only the two named files go: names[2] still exists and the tracked count drops by exactly two.
  DiscardPageFiles({names[0], names[1]});
  EXPECT_NE(::access(names[0].c_str(), F_OK), 0);
  EXPECT_EQ(::access(names[2].c_str(), F_OK), 0);
  EXPECT_EQ(TemporaryPageFiles().size(), names.size() - 2);
  // What is left is deleted at the program's end (here: when the test's folder goes).
  DiscardAllTemporaryPageFiles();
  // After discarding all, not one of the 20 names exists, including the 18 left by the partial
  // discard.
  for (const auto& name : names) EXPECT_NE(::access(name.c_str(), F_OK), 0);
}

TEST(PageFiles, PrivateCreationNeverFollowsALink) {
  TemporaryPages temp;
  const std::string target = temp.Folder().File("target");
  const std::string link = temp.Folder().File("QVNLINK.TMP");
  // The link dangles because target was never made, so a creation that followed it would bring
  // target into existence, which is what the last check looks for.
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(platform::CreatePrivateFile(link), 80);
  EXPECT_NE(::access(target.c_str(), F_OK), 0) << "nothing was created through the link";
}

TEST(PageFiles, ReadingRefusesWhatIsNoPageFile) {
  TemporaryPages temp;
  const std::string path = temp.Folder().File("bad.wmf");
  {
    std::ofstream out(path, std::ios::binary);
    out << "not a page file at all, just some text";
  }
  PageFileContents contents;
  EXPECT_EQ(ReadPageFile(path, &contents), kNotAPageFile);
  // A missing file gives a code different from kNotAPageFile, so a caller can tell a wrong file
  // from an absent one.
  EXPECT_EQ(ReadPageFile(temp.Folder().File("missing.wmf"), &contents), 2);
}

}  // namespace
}  // namespace mivo::report
