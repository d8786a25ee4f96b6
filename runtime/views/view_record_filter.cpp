// A filter over a file's records, compiled by the expression language: the file's fields are
// bound by label ("DAT:COMPANY") and by bare name ("COMPANY"), as a view binds them, to a
// private copy of the record that each Matches() fills.
#include "runtime/views/view_record_filter.h"

#include <cstring>
#include <vector>

#include "runtime/files/file_descriptor.h"
#include "runtime/files/record_filter.h"
#include "runtime/views/expression.h"

namespace mivo::views {

namespace {

class ExpressionRecordFilter final : public files::RecordFilter {
 public:
  explicit ExpressionRecordFilter(const files::FileDescriptor& file)
      : record_(file.recordSize == 0 ? 1 : file.recordSize, 0) {
    const auto& fields = file.recordType->fields;
    for (const files::FieldDescriptor& field : fields) {
      if (field.type == FieldType::Group || field.label.empty()) continue;
      if (field.offset + field.elementSize > file.recordSize) continue;
      FieldRef ref;
      ref.type = field.type;
      ref.address = record_.data() + field.offset;
      ref.size = field.elementSize;
      ref.digits = field.digits;
      ref.places = field.places;
      bindings_.Bind(field.label, ref);
    }
    // The bare names after all labels, so that a label always wins over a bare name.
    for (const files::FieldDescriptor& field : fields) {
      if (field.type == FieldType::Group || field.label.empty()) continue;
      const size_t colon = field.label.find(':');
      FieldRef ref;
      if (colon == std::string::npos || !bindings_.Find(field.label, &ref)) continue;
      FieldRef bound;
      if (!bindings_.Find(field.label.substr(colon + 1), &bound)) {
        bindings_.Bind(field.label.substr(colon + 1), ref);
      }
    }
  }

  bool Compile(std::string_view text, std::string* message) {
    if (expression_.Compile(text, bindings_)) return true;
    *message = expression_.ErrorMessage();
    return false;
  }

  bool Matches(const void* record) override {
    std::memcpy(record_.data(), record, record_.size());
    return expression_.IsTrue();
  }

 private:
  std::vector<uint8_t> record_;
  ExpressionBindings bindings_;
  Expression expression_;
};

std::unique_ptr<files::RecordFilter> CompileRecordFilter(const files::FileDescriptor& file,
                                                         std::string_view text, int* error,
                                                         std::string* message) {
  *error = 0;
  message->clear();
  if (file.recordType == nullptr) {
    *error = kExpressionErrorCode;
    *message = "The file has no record layout";
    return nullptr;
  }
  auto filter = std::make_unique<ExpressionRecordFilter>(file);
  if (!filter->Compile(text, message)) {
    *error = kExpressionErrorCode;
    return nullptr;
  }
  return filter;
}

}  // namespace

void InstallRecordFilterCompiler() { files::SetRecordFilterCompiler(&CompileRecordFilter); }

namespace {
[[maybe_unused]] const bool kInstalled = (InstallRecordFilterCompiler(), true);
}  // namespace

}  // namespace mivo::views
