// wmk on a file whose writer died right after a commit: the header names the commit's pending
// area while its pages already stand in place over the state before. Every command must read
// the state recovery leads to (the commit's), and the next writer recovers it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/transaction.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "tests/support/data_shape.h"
#include "wmk_process.h"

namespace wmk_test {
namespace {

using namespace mivo::files;

constexpr int kCommits = 8;
constexpr int kRowsPerCommit = 60;

// In a child: DATA-shaped rows in transactions of kRowsPerCommit, then the process ends at
// once after its last commit (no close, so nothing settles the file).
void ImportAndDie(const std::string& path) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    mivo::wmk::InstallWmkDriver();
    std::string name = path;
    FileDescriptor data = mivo::testing::DeclareDataShape({.path = &name, .thread = false});
    Create(data);
    Open(data, AccessMode::ReadWrite | AccessMode::DenyNone);
    int id = 0;
    for (int c = 0; c < kCommits; ++c) {
      Logout(0, {&data});
      for (int r = 0; r < kRowsPerCommit; ++r, ++id) {
        uint8_t* rec = data.Record();
        std::memset(rec, ' ', 200);
        auto put = [&](size_t at, const std::string& text) { std::memcpy(rec + at, text.data(), text.size()); };
        put(0, "Co" + std::to_string(id * 7919 % 100003));
        put(20, std::to_string(id % 997) + ".5");
        put(40, "user" + std::to_string(id));
        put(60, "pw" + std::to_string(id * 31 % 65536));
        put(80, "https://example.com/" + std::to_string(id) + "/" + std::to_string(id * 104729 % 999983));
        put(180, "C" + std::to_string(id % 4099));
        Add(data);
        if (mivo::ERRORCODE() != 0) _exit(2);
      }
      Commit();
      if (mivo::ERRORCODE() != 0) _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(WmkUnfinishedCommit, EveryCommandReadsTheCommittedStateAndAWriterRecoversIt) {
  TempFolder dir("wmk-test");
  const std::string file = dir.File("data.wmk");
  ImportAndDie(file);
  const std::string rows = std::to_string(kCommits * kRowsPerCommit) + " record(s)";
  // Read-only commands: nothing they do may settle or change the file.
  const std::string before = ReadAll(file);
  {
    Result info = RunWmk({"info", file});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("an unfinished commit awaits recovery"), std::string::npos) << info.out;
    Result check = RunWmk({"check", file});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(LastLine(check.out), "sound") << check.out;
    EXPECT_NE(check.out.find(rows), std::string::npos) << check.out;
    Result exported = RunWmk({"export", file, "--key", "DAT:KeyUserId"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    size_t lines = 0;
    for (char c : exported.out) lines += c == '\n';
    EXPECT_EQ(lines, size_t(kCommits * kRowsPerCommit) + 1);
  }
  EXPECT_EQ(ReadAll(file), before);
  // The next writer recovers: the file is settled and holds every row once more.
  WriteText(dir.File("more.csv"), "COMPANY,USERID\nlast,user-last\n");
  Result imported = RunWmk({"import", file, "--csv", dir.File("more.csv")});
  EXPECT_EQ(imported.status, 0) << imported.err;
  Result check = RunWmk({"check", file});
  EXPECT_EQ(LastLine(check.out), "sound") << check.out;
  EXPECT_EQ(check.out.find("unfinished commit"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(std::to_string(kCommits * kRowsPerCommit + 1) + " record(s)"),
            std::string::npos) << check.out;
}

}  // namespace
}  // namespace wmk_test
