// The record buffer and key value dumps of the driver trace: memos as hex dumps, then one
// line per field ("  %-18s: " and the value), an empty line at the end. Fields marked secret
// (and any field that shares bytes with one) show "******" instead of their value, so that
// passwords kept in a record never reach a trace file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mivo::files {
class FileDescriptor;
struct FieldDescriptor;
struct KeyDescriptor;
}

namespace mivo::wmk {

// Appends the dump of `file`'s record buffer and memo buffers; `record` (recordSize bytes)
// stands in for the record buffer when given.
void AppendRecordDump(std::string* out, const files::FileDescriptor& file,
                      const uint8_t* record = nullptr);

// Appends the dump of a key value that an operation starts from: its bytes as hex lines and
// an empty line. A key with a secret component shows the mask in place of its bytes.
void AppendKeyDump(std::string* out, const files::FileDescriptor& file,
                   const files::KeyDescriptor& key, const void* value, size_t length);

// The value of one field as the record dump writes it. `bytes` points at the field's first
// byte and holds at least field.size bytes; an array gives its elements separated by ", ".
std::string FieldDumpText(const files::FieldDescriptor& field, const uint8_t* bytes);

// True when the field shares a byte with a field marked secret.
bool TouchesSecret(const files::FileDescriptor& file, const files::FieldDescriptor& field);

}  // namespace mivo::wmk
