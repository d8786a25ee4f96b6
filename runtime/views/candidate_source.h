// A source of candidate records for a view: the record pointers that can pass the view's
// filter, known from outside the view (a search index, say). The view reads only those
// records and still applies its whole filter to each, so a source may name records that do
// not pass (they are dropped) but must never leave out one that does.
#pragma once

#include <cstdint>
#include <vector>

namespace mivo::views {

class CandidateSource {
 public:
  virtual ~CandidateSource() = default;
  // The candidates, in ascending pointer order; null when the source cannot tell (the view
  // then reads the whole file as without a source). Asked every time the view builds its
  // cursor (a change of filter or order, a reset or FLUSH), so the source can bring itself
  // up to date with the file first. The vector stays valid until the next call.
  virtual const std::vector<uint32_t>* Candidates() = 0;
};

}  // namespace mivo::views
