// The bridge from the driver's trace hook: the declaration on an instance's first line, the
// record image the driver hands over, and two instances sharing one trace file.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/files/driver.h"
#include "runtime/files/wmk/dump_declaration.h"
#include "runtime/files/wmk/dump_record.h"
#include "runtime/files/wmk/trace_hook.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/runtime/files/wmk/trace_test_files.h"

namespace mivo::wmk {
namespace {

// Three events go through the hook into one trace file with details on. The expected text is built
// with the dump helpers, so the check is on which blocks appear and in what order.
TEST(TraceHook, WritesEventsWithTheDriversImages) {
  mivo::testing::TempFolder dir;
  TraceSettings settings;
  settings.on = settings.details = true;
  settings.fileName = dir.File("hook.log");
  files::FileDescriptor data = testing::DeclareData();
  data.ClearRecord();
  std::string image(200, ' ');
  image.replace(0, 5, "Zebra");
  image.replace(60, 6, "hidden");

  TraceEvent open{};
  open.op = files::OpCode::OPEN;
  open.file = &data;
  open.settings = &settings;
  open.firstLine = true;
  trace::WriteTraceEvent(open);
  TraceEvent get{};
  get.op = files::OpCode::GETfilekey;
  get.file = &data;
  get.key = &data.Key(1);
  get.keyNumber = 1;
  get.number = 42;
  get.error = 35;
  get.settings = &settings;
  // The record dump after the GET line must come from this image. data's own buffer was cleared,
  // and want is built from the same bytes.
  get.recordImage = image;
  trace::WriteTraceEvent(get);
  // This is a copy of OPEN, with firstLine still set, under an internal op code. want holds no
  // line and no second declaration for it, so the hook is expected to write nothing for this
  // event.
  TraceEvent internal = open;
  internal.op = files::OpCode::Internal91;
  trace::WriteTraceEvent(internal);

  std::string want;
  AppendDeclarationDump(&want, data, "WENDMARK");
  want += "OPEN(DATA 0)      Time Taken: 0.00 secs\r\n";
  want += "GETfilekey(DATA,DAT:KeyCompany[1] 42) Error: Record Not Found Time Taken: 0.00 secs\r\n";
  AppendRecordDump(&want, data, reinterpret_cast<const uint8_t*>(image.data()));
  const std::string text = testing::ReadWhole(settings.fileName);
  EXPECT_EQ(text, want);
  EXPECT_NE(text.find("'Zebra"), std::string::npos);
  EXPECT_EQ(text.find("hidden"), std::string::npos);
}

}  // namespace
}  // namespace mivo::wmk
