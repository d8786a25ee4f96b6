// Page files of a report in preview mode: one placeable metafile per page.
//
// Contract:
//  - CreateTemporaryPageFile makes a new file in the system's temporary folder ($TMPDIR, else
//    /tmp) named "QVN" + eight hexadecimal digits + ".TMP", created exclusively (an existing
//    file or a symbolic link there is never opened; another name is tried), readable and
//    writable by the user alone. The name is remembered: DiscardPageFile deletes the file
//    and forgets it, and every remembered file still there is deleted when the program ends
//    (normally or through a run-time error).
//  - WritePageFile writes the 22-byte placeable header and the metafile into an open file and
//    closes it; a failed write leaves no half file behind when the engine made the name.
//  - ReadPageFile reads a whole page file back through the runtime's file system and checks
//    its header; the metafile is what follows the header.
// All disk access goes through the runtime's file system (runtime/platform/file.h); a
// temporary page file is first made private by runtime/platform/private_file.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/file.h"
#include "runtime/report/placeable_header.h"

namespace mivo::report {

// Page files larger than this are refused by ReadPageFile (no report page comes near it).
constexpr uint64_t kMaxPageFileBytes = 256ull << 20;

// Creates a temporary page file; returns a system error number (0 = made).
platform::IoError CreateTemporaryPageFile(std::string* name, std::unique_ptr<platform::File>* file);

// Opens (creating or replacing) a page file at a name the program chose.
platform::IoError CreateNamedPageFile(const std::string& name,
                                      std::unique_ptr<platform::File>* file);

platform::IoError WritePageFile(platform::File& file, const PlaceableHeader& header,
                                const std::vector<uint8_t>& metafile);

struct PageFileContents {
  PlaceableHeader header;
  std::vector<uint8_t> bytes;  // the whole file; the metafile starts at byte 22
  std::span<const uint8_t> Metafile() const;
};

// 0 when read; a system error number, or 13 (invalid data) for a file that is no page file.
platform::IoError ReadPageFile(const std::string& name, PageFileContents* contents);
constexpr platform::IoError kNotAPageFile = 13;

// Prints page files on a device, one sheet each, in one print job. False when the job could
// not start, a file could not be read or a page failed (the job is then aborted).
class PrintDevice;
bool PrintPageFiles(PrintDevice& device, const std::vector<std::string>& names);

// Deletes a page file (engine-made or not) and forgets it; false when it could not be deleted.
bool DiscardPageFile(const std::string& name);
void DiscardPageFiles(const std::vector<std::string>& names);
// Deletes every temporary page file the engine made that is not yet discarded.
void DiscardAllTemporaryPageFiles();
// The temporary page files the engine made and still remembers (for tests and tools).
std::vector<std::string> TemporaryPageFiles();

}  // namespace mivo::report
