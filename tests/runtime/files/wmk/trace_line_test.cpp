// Trace lines for a table of operations and errors, the trace file with details (declaration
// once, record and key dumps), encrypted files without details, and appends from several
// processes at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/files/driver.h"
#include "runtime/files/wmk/dump_declaration.h"
#include "runtime/files/wmk/dump_record.h"
#include "runtime/files/wmk/trace_log.h"
#include "tests/support/temp_folder.h"
#include "tests/runtime/files/wmk/trace_test_files.h"

namespace mivo::wmk {
namespace {

using namespace mivo::wmk::trace;

using files::FileDescriptor;
using files::OpCode;
using std::chrono::milliseconds;
using testing::DeclareData;
using testing::ReadWhole;

// Only op, error and elapsed are set here; callers fill number, key and texts as each case needs.
TracedOperation Op(OpCode op, int error = 0, milliseconds elapsed = milliseconds(0)) {
  TracedOperation t;
  t.op = op;
  t.error = error;
  t.elapsed = elapsed;
  return t;
}

// The head op(file args) is padded to 17 columns and one space follows. OPEN(DATA 0) is 12
// characters, so 6 spaces come before Time, while QUERY_VIEW(DATA 0), at 18, gets only the one.
// Time is cut, not rounded, to hundredths: 9 ms shows 0.00 and 61999 ms shows 61.99.
TEST(TraceLine, OperationsAndErrors) {
  FileDescriptor data = DeclareData();
  files::KeyDescriptor& byCompany = data.Key(1);
  // A copy, not a reference, so the external name changes only this key and data's key 2 keeps its
  // label.
  files::KeyDescriptor named = data.Key(2);
  named.externalName = "RATESIDX";

  struct Case {
    TracedOperation op;
    std::string want;
  };
  TracedOperation next = Op(OpCode::NEXT, 0, milliseconds(30));
  next.number = 17;
  TracedOperation setKey = Op(OpCode::SETkeykey);
  setKey.key = &byCompany;
  setKey.keyNumber = 1;
  TracedOperation getByName = Op(OpCode::GETfilekey, 35, milliseconds(1234));
  getByName.key = &named;
  getByName.keyNumber = 2;
  TracedOperation corrupt = Op(OpCode::PUT, 90, milliseconds(5));
  corrupt.number = 3;
  corrupt.driverErrorText = "Possible data corruption in file 12";
  // Error -1 on EOF shows no error text at all. Error 90 prints the driver's own text after File
  // Error instead of a fixed message.
  const Case cases[] = {
      {Op(OpCode::OPEN), "OPEN(DATA 0)      Time Taken: 0.00 secs\r\n"},
      {next, "NEXT(DATA 17)     Time Taken: 0.03 secs\r\n"},
      {Op(OpCode::NEXT, 33, milliseconds(9)),
       "NEXT(DATA 0)      Error: Record Not Available Time Taken: 0.00 secs\r\n"},
      {setKey, "SETkeykey(DATA,DAT:KeyCompany[1] 0) Time Taken: 0.00 secs\r\n"},
      {getByName,
       "GETfilekey(DATA,RATESIDX[2] 0) Error: Record Not Found Time Taken: 1.23 secs\r\n"},
      {corrupt,
       "PUT(DATA 3)       File Error: Possible data corruption in file 12 "
       "Time Taken: 0.00 secs\r\n"},
      {Op(OpCode::EOF_, -1, milliseconds(61999)), "EOF(DATA 0)       Time Taken: 61.99 secs\r\n"},
      {Op(OpCode::QUERY_VIEW, 80), "QUERY_VIEW(DATA 0) Error: Unsupported File Driver Function "
                                   "Time Taken: 0.00 secs\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceLog::FormatLine(data, c.op), c.want);
}

// Operation with an ArgBlock takes the key from the block and the number shown from its last
// argument, as CLOSE(DATA 9) shows.
TEST(TraceLine, FromTheCommonPathsArguments) {
  mivo::testing::TempFolder dir;
  TraceSettings settings;
  settings.on = true;
  settings.fileName = dir.File("t.log");
  TraceLog log(settings);
  FileDescriptor data = DeclareData();
  files::ArgBlock args;
  args.key = &data.Key(3);
  args.keyNumber = 3;
  log.Operation(data, OpCode::SETkey, args, 0, milliseconds(20), 0);
  // The two internal op codes are expected to leave no line in the file.
  log.Operation(data, OpCode::Internal87, args, 0, milliseconds(0), 0);
  log.Operation(data, OpCode::Internal91, args, 0, milliseconds(0), 0);
  files::ArgBlock plain;
  plain.driverErrorText = "Possible data corruption in file 4";
  log.Operation(data, OpCode::CLOSE, plain, 90, milliseconds(0), 9);
  EXPECT_EQ(ReadWhole(settings.fileName),
            "SETkey(DATA,DAT:KeyUserId[3] 0) Time Taken: 0.02 secs\r\n"
            "CLOSE(DATA 9)     File Error: Possible data corruption in file 4 "
            "Time Taken: 0.00 secs\r\n");
}

// With details on, the declaration is written once before the first line. A record dump follows
// ADD but not OPEN, SETkeykey or RECORDSfile, and each SETkeykey gets a key dump.
TEST(TraceLine, DetailsWriteTheDeclarationOnceAndDumpsAfterRecordOperations) {
  mivo::testing::TempFolder dir;
  TraceSettings settings;
  settings.on = settings.details = true;
  settings.fileName = dir.File("details.log");
  TraceLog log(settings);
  FileDescriptor data = DeclareData();
  data.ClearRecord();
  std::memcpy(data.record, "Acme", 4);
  std::memcpy(data.record + 60, "pw-123", 6);

  TracedOperation add = Op(OpCode::ADD);
  add.number = 1;
  TracedOperation setKey = Op(OpCode::SETkeykey);
  setKey.key = &data.Key(1);
  setKey.keyNumber = 1;
  // The value given by the driver, ACME, is dumped rather than the buffer's Acme, as the expected
  // text shows.
  setKey.keyValue = "ACME";
  setKey.keyLength = 4;
  TracedOperation setByPassword = Op(OpCode::SETkeykey);
  // Key 4 holds the secret field, so both the hex and the text columns of its dump show masked
  // bytes, never pw-123.
  setByPassword.key = &data.Key(4);
  setByPassword.keyNumber = 4;  // no value from the driver: the dump reads the buffer
  log.Operation(data, Op(OpCode::OPEN));
  log.Operation(data, add);
  log.Operation(data, setKey);
  log.Operation(data, setByPassword);
  log.Operation(data, Op(OpCode::RECORDSfile));

  const std::string text = ReadWhole(settings.fileName);
  std::string declaration;
  AppendDeclarationDump(&declaration, data, "WENDMARK");
  std::string record;
  AppendRecordDump(&record, data);
  // Each key dump row pads its hex part to 48 columns: four bytes take 12 and 36 spaces follow,
  // six take 18 and 30 follow.
  const std::string want =
      declaration + "OPEN(DATA 0)      Time Taken: 0.00 secs\r\n" +
      "ADD(DATA 1)       Time Taken: 0.00 secs\r\n" + record +
      "SETkeykey(DATA,DAT:KeyCompany[1] 0) Time Taken: 0.00 secs\r\n" +
      "41 43 4D 45 " + std::string(36, ' ') + " | ACME\r\n\r\n" +
      "SETkeykey(DATA,DAT:KeyPassword[4] 0) Time Taken: 0.00 secs\r\n" +
      "2A 2A 2A 2A 2A 2A " + std::string(30, ' ') + " | ******\r\n\r\n" +
      "RECORDSfile(DATA 0) Time Taken: 0.00 secs\r\n";
  EXPECT_EQ(text, want);
  EXPECT_EQ(text.find("pw-123"), std::string::npos);
}

// MIVO_WIN_INI points the profile reading at a temporary file. The profile turns tracing and
// details on, yet an encrypted file without /ALLOWDETAILS in its driver options gets only the
// line, with no declaration or record dump.
TEST(TraceLine, EncryptedFileWithoutAllowDetailsTracesLinesOnly) {
  mivo::testing::TempFolder dir;
  const std::string profile = dir.File("win.ini");
  const std::string logPath = dir.File("enc.log");
  std::ofstream(profile) << "[QWWENDMARK]\nProfile=1\nDetails=1\nTraceFile=" << logPath << "\n";
  ::setenv("MIVO_WIN_INI", profile.c_str(), 1);

  FileDescriptor secret = files::FileDeclaration("VAULT")
                              .Prefix("VLT").Driver("WMK").Encrypt()
                              .String("NAME", 10)
                              .Build();
  secret.SetOwner("opensesame");
  secret.ClearRecord();
  std::memcpy(secret.record, "treasure", 8);
  std::unique_ptr<TraceLog> log = TraceLog::ForFile(secret);
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->Settings().details);
  log->Operation(secret, Op(OpCode::NEXT));
  EXPECT_EQ(ReadWhole(logPath), "NEXT(VAULT 0)     Time Taken: 0.00 secs\r\n");

  // The same file allowed details by its driver options gets its declaration and record.
  FileDescriptor allowed = files::FileDeclaration("VAULT")
                               .Prefix("VLT").Driver("WMK", "/ALLOWDETAILS").Encrypt()
                               .String("NAME", 10)
                               .Build();
  allowed.SetOwner("opensesame");
  std::unique_ptr<TraceLog> detailed = TraceLog::ForFile(allowed);
  ASSERT_NE(detailed, nullptr);
  EXPECT_TRUE(detailed->Settings().details);
  const std::string block = detailed->Compose(allowed, Op(OpCode::NEXT));
  // The owner string is masked in the declaration even where details are allowed.
  EXPECT_NE(block.find(",OWNER(******)"), std::string::npos);
  EXPECT_EQ(block.find("opensesame"), std::string::npos);

  std::ofstream(profile) << "[QWWENDMARK]\nProfile=0\n";
  // The profile is rewritten after both logs exist. ForFile reads it again and, with tracing off,
  // yields no log at all.
  EXPECT_EQ(TraceLog::ForFile(secret), nullptr);
  ::unsetenv("MIVO_WIN_INI");
}

// Four forked children each write 200 NEXT lines with record dumps into one file. The parent then
// checks that no block was split by another process's writes.
TEST(TraceLine, SeveralProcessesAppendWholeBlocks) {
  mivo::testing::TempFolder dir;
  TraceSettings settings;
  settings.on = settings.details = true;
  settings.fileName = dir.File("shared.log");
  constexpr int kProcesses = 4, kOperations = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FileDescriptor data = DeclareData();
      data.ClearRecord();
      const std::string company = "Station" + std::to_string(p);
      std::memcpy(data.record, company.data(), company.size());
      // The log is built after fork, so each process has its own log and writes its own
      // declaration, four in all. _exit ends the child without running the test framework's exit
      // handlers.
      TraceLog log(settings);
      for (int i = 0; i < kOperations; ++i) {
        TracedOperation op = Op(OpCode::NEXT);
        // The number carries the station: 2017 is station 2's eighteenth operation, and the parser
        // below divides by 1000 to get 2 back.
        op.number = p * 1000 + i;
        log.Operation(data, op);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Every NEXT line is followed by its own station's record dump, never another's text.
  const std::string text = ReadWhole(settings.fileName);
  std::istringstream lines(text);
  std::string line;
  int nextLines = 0, declarations = 0;
  int station = -1;
  while (std::getline(lines, line)) {
    if (line.rfind("DATA              FILE,", 0) == 0) ++declarations;
    if (line.rfind("NEXT(DATA ", 0) == 0) {
      ++nextLines;
      // "NEXT(DATA " is 10 characters, so substr(10) starts at the number, and stoi stops at the
      // closing parenthesis.
      station = std::stoi(line.substr(10)) / 1000;
    }
    // A COMPANY row of a record dump must belong to the station of the last NEXT line seen. If
    // another process's text slipped between a line and its dump, the station would differ.
    if (line.rfind("  DAT:COMPANY       : ", 0) == 0) {
      EXPECT_EQ(line.substr(22, 9), "'Station" + std::to_string(station)) << line;
    }
  }
  EXPECT_EQ(nextLines, kProcesses * kOperations);
  EXPECT_EQ(declarations, kProcesses);
}

}  // namespace
}  // namespace mivo::wmk
