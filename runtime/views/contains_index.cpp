// The contains-search index: building it from the file, tying it to the file's change stamp
// and searching it.
#include "runtime/views/contains_index.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/ascii_text.h"
#include "runtime/core/error_state.h"
#include "runtime/files/file_descriptor.h"
#include "runtime/files/os_error.h"
#include "runtime/files/change_stamp.h"
#include "runtime/files/statements.h"
#include "runtime/values/field.h"

namespace mivo::views {

namespace {

// With this interval, the callback fires after records 16384, 32768 and so on, plus once at the
// end.
constexpr int64_t kProgressEvery = 16384;  // records between two progress reports

// An empty text also counts as blank.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The field's text without trailing blanks (a match of a text that does not end in a blank
// lies within it).
std::string_view ClippedText(const FieldRef& field, std::string* scratch) {
  // String fields are viewed in place in the record buffer. Other types are converted into
  // `scratch`, so the result is valid only until the next call with the same scratch.
  std::string_view text;
  if (field.type == FieldType::String) {
    text = std::string_view(static_cast<const char*>(field.address), field.size);
  } else {
    *scratch = FieldToText(field);
    text = *scratch;
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

}  // namespace

ContainsIndex::ContainsIndex(files::FileDescriptor& file, const std::vector<std::string>& labels,
                             size_t memoryLimit)
    : file_(file), memoryLimit_(memoryLimit) {
  const files::FileDescriptor& current = file.Current();
  for (const std::string& label : labels) {
    // A label the record type lacks (number 0), or a file with no record type, adds no field. An
    // empty field list makes Candidates return null.
    const int number = current.recordType != nullptr ? current.recordType->FieldNumber(label) : 0;
    if (number > 0) fields_.push_back(number);
  }
}

void ContainsIndex::SetText(std::string_view text) {
  // A blank text, or one holding a zero byte, becomes empty, meaning no search. Upper-casing
  // matches the upper-cased texts_.
  std::string upper = IsBlank(text) || text.find('\0') != std::string_view::npos
                          ? std::string()
                          : ascii::Upper(text);
  // An unchanged text keeps the previous search result.
  if (upper == text_) return;
  text_ = std::move(upper);
  searched_ = false;
}

size_t ContainsIndex::MemoryBytes() const {
  // The size is counted from capacity, not from bytes in use, so reserved room counts against the
  // limit.
  return texts_.capacity() + (starts_.capacity() + pointers_.capacity() + found_.capacity()) *
                                 sizeof(uint32_t);
}

const std::vector<uint32_t>* ContainsIndex::Candidates() {
  if (text_.empty() || fields_.empty()) return nullptr;
  if (!Refresh()) return nullptr;
  if (!searched_) Search();
  return &found_;
}

bool ContainsIndex::Refresh() {
  const std::string stamp = files::GetProperty(file_, files::kPropChangeStamp);
  // An error or an empty stamp leaves the stamp unknown. The error is cleared either way, so
  // callers do not see it.
  const bool known = ERRORCODE() == 0 && !stamp.empty();
  ClearError();
  if (!known) {
    // A file that cannot say whether it changed is never answered from memory.
    stamp_.clear();
    usable_ = false;
    return false;
  }
  if (usable_ && stamp == stamp_) return true;
  stamp_ = stamp;
  usable_ = Build();
  // A failed build clears the stamp, so the next Refresh tries again.
  if (!usable_) stamp_.clear();
  return usable_;
}

bool ContainsIndex::Build() {
  ++builds_;
  searched_ = false;
  found_.clear();
  texts_.clear();
  starts_.clear();
  pointers_.clear();
  files::FileDescriptor& current = file_.Current();
  // Next overwrites the record buffer, so its bytes are saved here and copied back on both success
  // and failure.
  const std::string keep(reinterpret_cast<const char*>(current.record), current.recordSize);
  auto restore = [&] {
    std::memcpy(current.record, keep.data(), keep.size());
    ClearError();
  };
  auto fail = [&] {
    // Swapping with empty containers frees their memory; clear alone would keep the capacity.
    std::string().swap(texts_);
    std::vector<uint32_t>().swap(starts_);
    std::vector<uint32_t>().swap(pointers_);
    restore();
    return false;
  };
  const int64_t total = files::Records(file_);
  if (ERRORCODE() != 0) return fail();
  if (total > 0) {
    // Room for the pointers and offsets at once; the texts grow as they are read.
    if ((size_t(total) * 2 * sizeof(uint32_t)) > memoryLimit_) return fail();
    starts_.reserve(size_t(total));
    pointers_.reserve(size_t(total));
  }
  files::Set(file_);
  if (ERRORCODE() != 0) return fail();
  std::string scratch;
  int64_t done = 0;
  for (;;) {
    files::Next(file_);
    const int code = ERRORCODE();
    // RecordNotAvailable marks the normal end of the pass. Any other error abandons the build.
    if (code == errors::RecordNotAvailable) break;
    if (code != 0) return fail();
    const int32_t pointer = files::Pointer(file_);
    if (ERRORCODE() != 0 || pointer <= 0) return fail();
    // This keeps every offset representable as uint32_t.
    if (texts_.size() > UINT32_MAX - 4096) return fail();
    starts_.push_back(static_cast<uint32_t>(texts_.size()));
    pointers_.push_back(static_cast<uint32_t>(pointer));
    for (const int number : fields_) {
      const std::string_view text = ClippedText(current.Field(number), &scratch);
      const size_t at = texts_.size();
      texts_.append(text);
      for (size_t i = at; i < texts_.size(); ++i) {
        // A zero byte inside a value would split it; a blank never starts or ends a match.
        texts_[i] = texts_[i] == '\0' ? ' ' : ascii::Upper(texts_[i]);
      }
      // Each field ends with a zero byte. text_ never holds one, so a match cannot span two fields
      // or two records.
      texts_.push_back('\0');
    }
    if (MemoryBytes() > memoryLimit_) return fail();
    ++done;
    // The total is raised to `done` in case the file grew during the pass.
    if (progress_ && done % kProgressEvery == 0) progress_(done, std::max(total, done));
  }
  if (progress_) progress_(done, done);
  restore();
  return true;
}

void ContainsIndex::Search() {
  found_.clear();
  searched_ = true;
  const char* base = texts_.data();
  const size_t size = texts_.size();
  size_t from = 0;
  auto record = starts_.begin();
  while (from < size) {
    // text_ is non-empty here, because Candidates returns before searching without a text.
    const void* hit = memmem(base + from, size - from, text_.data(), text_.size());
    if (hit == nullptr) break;
    const auto at = static_cast<uint32_t>(static_cast<const char*>(hit) - base);
    // The last start not past the hit is the record it lies in. With starts {0,10,25} and a hit at
    // 12, upper_bound gives index 2, and minus one gives record 1.
    record = std::upper_bound(record, starts_.end(), at) - 1;
    const size_t index = static_cast<size_t>(record - starts_.begin());
    found_.push_back(pointers_[index]);
    ++record;
    if (record == starts_.end()) break;
    // The search resumes at the next record's start, so each record is added at most once.
    from = *record;
  }
  // Record order need not be ascending pointer order, so the result is sorted to meet the
  // candidate source contract.
  if (!std::is_sorted(found_.begin(), found_.end())) std::sort(found_.begin(), found_.end());
}

}  // namespace mivo::views
