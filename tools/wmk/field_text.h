// The columns of a table for export and import (every field but GROUPs and fields declared
// OVER another, one column per array element, then the memos and BLOBs) and the texts of
// their values: texts whole without trailing blanks, numbers in plain decimal, DATE and TIME
// through a picture ("@D10", "@T4" unless told otherwise, the stored number with --raw),
// binary memos and BLOBs as base64. Reading a text back checks that it fits.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_descriptor.h"

namespace wmk {

struct Column {
  std::string name;        // the header: the label, "LABEL[n]" for an array element
  std::string label;       // the field's or memo's label
  int field = 0;           // field number (from 1), 0 for a memo
  uint32_t element = 1;    // array element, from 1
  int memo = 0;            // memo number (from 1), 0 for a field
  mivo::FieldType type = mivo::FieldType::End;
  std::string picture;     // the picture values pass through; empty for none
  bool binary = false;     // BLOB or BINARY memo: base64
  bool numeric = false;    // a number in JSON
};

// Pictures from --picture LABEL=PICTURE: label (upper case, as given) -> picture.
using PictureOverrides = std::map<std::string, std::string>;

// Parses the --picture options. False with `*error` for a malformed one or an invalid picture.
bool ParsePictureOverrides(const std::vector<std::string>& options, PictureOverrides* out,
                           std::string* error);

// True when `name` (any case, with or without the prefix) names `label`.
bool NamesLabel(std::string_view name, std::string_view label);

// The columns of `file`. False with `*error` when an override names no field.
bool TableColumns(const mivo::files::FileDescriptor& file, bool raw,
                  const PictureOverrides& pictures, std::vector<Column>* columns,
                  std::string* error);

// The column's value in the record and memo buffers of `file`, as exported.
std::string ColumnText(mivo::files::FileDescriptor& file, const Column& column);

// Stores `text` into the column's field or memo. False with `*error` (what is wrong with the
// value) when it does not fit its field or picture.
bool ColumnFromText(mivo::files::FileDescriptor& file, const Column& column,
                    std::string_view text, std::string* error);

}  // namespace wmk
