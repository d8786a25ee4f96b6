// A search index for "one of these text fields contains this text, ignoring case" over one
// file: the fields of every record, clipped and upper-cased (ASCII, as UPPER does), kept
// back to back in memory with the record's pointer. A search runs through that text once
// and yields the pointers of the records where the text occurs, in record order, as a
// candidate source for a view whose filter asks the same question.
//
//   ContainsIndex index(DATA, {"DAT:COMPANY", "DAT:USERID", "DAT:REFURL"});
//   index.SetText("acme");
//   view.SetCandidateSource(&index);   // the view's filter: INSTRING('ACME', UPPER(...)) ...
//
// The index is never trusted over the file. It is tied to the file's change stamp (the
// counter every commit moves, on any station): each time it is asked for candidates it
// reads the stamp and, when the file has changed since the index was built, builds it again
// with one pass over the file in record order (this station's own changes move the stamp
// too). The building pass reports its progress. Its memory is bounded: when the texts would
// pass the limit, the index gives up (no candidates: the view reads the whole file).
// Building uses the file's own descriptor (its sequence state and record buffer are left
// as a view building its cursor leaves them; the record buffer's bytes are restored).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/views/candidate_source.h"

namespace mivo::files {
class FileDescriptor;
}  // namespace mivo::files

namespace mivo::views {

class ContainsIndex final : public CandidateSource {
 public:
  // Default limit of the bytes the index holds (texts, offsets and pointers).
  static constexpr size_t kDefaultMemoryLimit = size_t{512} << 20;
  // Progress of a build: records read so far and the file's record count.
  using Progress = std::function<void(int64_t done, int64_t total)>;

  // `labels`: the searched fields ("DAT:COMPANY"); labels the file lacks are left out.
  ContainsIndex(files::FileDescriptor& file, const std::vector<std::string>& labels,
                size_t memoryLimit = kDefaultMemoryLimit);

  // The text searched for; blank (or holding a zero byte) for none. Leading and trailing
  // blanks are part of the text (the caller trims what it means to).
  void SetText(std::string_view text);
  void SetProgress(Progress progress) { progress_ = std::move(progress); }

  // The records whose searched fields contain the text; null without a text, when the index
  // could not be built (a read error, the memory limit) or when no field is searched.
  const std::vector<uint32_t>* Candidates() override;

  // Brings the index up to date with the file (a build when its change stamp moved); false
  // when it could not be built.
  bool Refresh();

  // Figures: builds so far, records and bytes held.
  int64_t Builds() const { return builds_; }
  size_t Records() const { return pointers_.size(); }
  size_t MemoryBytes() const;

 private:
  bool Build();
  void Search();

  files::FileDescriptor& file_;
  std::vector<int> fields_;
  size_t memoryLimit_;
  Progress progress_;

  std::string text_;           // upper-cased
  std::string stamp_;          // the file's change stamp when built; empty: not built
  bool usable_ = false;
  std::string texts_;          // per record: each field's text followed by a zero byte
  std::vector<uint32_t> starts_;    // where each record's texts start in texts_
  std::vector<uint32_t> pointers_;  // each record's pointer
  std::vector<uint32_t> found_;
  bool searched_ = false;      // found_ answers text_ over the present texts
  int64_t builds_ = 0;
};

}  // namespace mivo::views
