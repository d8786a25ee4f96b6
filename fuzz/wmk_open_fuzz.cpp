// Fuzzes the whole OPEN path of the record-file driver: the input is written as a PEOPLE file in
// a scratch folder, opened read-only (the pending pages of an unfinished commit read through
// their map) and then for writing (recovery writes), and each time every record is read in
// record order and in both keys' orders, forwards and backwards. Reads are bounded, so a cycle
// in the page graph shows as a hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"

namespace {

using namespace mivo::files;

std::string g_path;

FileDescriptor& People() {
  static FileDescriptor people = [] {
    mivo::wmk::InstallWmkDriver();
    return FileDeclaration("PEOPLE")
        .Prefix("PEO").Driver("WMK").NameVariable(&g_path)
        .Long("ID")
        .String("NAME", 20, "@s20")
        .Memo("NOTE", 600)
        .Key("KeyId", {"ID"}, 0)
        .Key("KeyName", {"NAME"}, KeyAttr::Dup | KeyAttr::NoCase)
        .Build();
  }();
  return people;
}

void ReadEverything(FileDescriptor& f, int32_t mode) {
  Open(f, mode);
  if (mivo::ERRORCODE() != 0) return;
  constexpr int kMaxReads = 5000;
  Set(f);
  for (int i = 0; i < kMaxReads && (Next(f), mivo::ERRORCODE() == 0); ++i) (void)Pointer(f);
  for (int key = 1; key <= 2; ++key) {
    Set(f.Key(key));
    for (int i = 0; i < kMaxReads && (Next(f), mivo::ERRORCODE() == 0); ++i) (void)Position(f.Key(key));
    Set(f.Key(key));
    for (int i = 0; i < kMaxReads && (Previous(f), mivo::ERRORCODE() == 0); ++i) {
    }
  }
  (void)Records(f);
  Close(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_path.empty()) {
    char pattern[] = "/tmp/wmk-open-fuzz-XXXXXX";
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm/wmk-open-fuzz-XXXXXX" : nullptr;
    std::string folder = shm != nullptr ? std::string(shm) : std::string(pattern);
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    g_path = folder + "/people.wmk";
  }
  if (size > (1u << 20)) return 0;
  for (int32_t mode : {AccessMode::ReadOnly | AccessMode::DenyNone, AccessMode::ReadWrite | AccessMode::DenyNone}) {
    FILE* out = std::fopen(g_path.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);
    ReadEverything(People(), mode);
  }
  return 0;
}
