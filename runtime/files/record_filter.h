// A condition over a file's record, for drivers that keep only some records in an index
// (BUILD of a dynamic INDEX with a filter).
//
// The files library does not compile conditions itself: the expression language lives above
// it. The library that owns that language registers a compiler here when it is linked into a
// program; without one, a driver reports filters as unsupported.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mivo::files {

class FileDescriptor;

// A compiled condition over records laid out as `file`'s record buffer.
class RecordFilter {
 public:
  virtual ~RecordFilter() = default;
  // True when the record (recordSize bytes, laid out as the record buffer holds it) passes.
  virtual bool Matches(const void* record) = 0;
};

// Compiles `text` against the fields of `file` (by label and by bare name). On failure
// returns nullptr with `*error` set (800 for a text that does not compile) and `*message`
// describing it.
using RecordFilterCompiler = std::unique_ptr<RecordFilter> (*)(const FileDescriptor& file,
                                                               std::string_view text,
                                                               int* error,
                                                               std::string* message);

// Registers the compiler (nullptr removes it). Safe from static initialisation.
void SetRecordFilterCompiler(RecordFilterCompiler compiler);
// The registered compiler, or nullptr.
RecordFilterCompiler GetRecordFilterCompiler();

}  // namespace mivo::files
