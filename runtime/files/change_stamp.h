// The file property that tells whether a file changed: a text that differs from every earlier
// answer once a change has been committed to the file, by this station or another. Answered
// by a driver to GET_PROPERTY and never set; blank from a driver that cannot tell (then
// nothing may be kept from the file's earlier state). Caches of a file's content (a search
// index, say) compare it with the text they were built at.
#pragma once

#include <cstdint>

namespace mivo::files {

constexpr int32_t kPropChangeStamp = 0x7353;

}  // namespace mivo::files
