// Recovery of a commit left unfinished by a crash: the pending pages between the header's
// committed and current lengths, the decision to install or discard them (through the
// transaction control file when the pending state carries a transaction marker), and the
// read-only look into a control file that recovery needs.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/status.h"
#include "runtime/platform/file.h"

namespace mivo::wmk {

// The pages an unfinished commit wrote past the committed length.
struct PendingCommit {
  // True when the pending area ends with the header the commit was to install: every page
  // was written before that header, so the set is whole.
  bool complete = false;
  FileHeader header;                                 // that header
  std::unordered_map<uint64_t, uint64_t> map;        // offset a page stands for -> its offset
  std::unordered_map<uint64_t, uint32_t> lengths;    // offset a page stands for -> bytes
  // Installing copies every page of the older area first, then every page of the newer one:
  // an older page may overlap a newer page placed where blocks have moved since.
  struct Copy {
    uint64_t target = 0;
    uint64_t at = 0;
    uint32_t length = 0;
  };
  std::vector<Copy> installs;
};

// Reads the pending area that `header` (the header on disk, lengths differing) names, through
// `pager`'s block I/O (deciphering as the file needs). A malformed area gives complete = false.
//
// A header whose first field (the tag) is not 0 names two areas back to back, each ending with
// the header of the state it leads to: the last commit's (flushed before this header was
// written) and the newer one, written with this header under one flush. The newer area counts
// only when its CRC-32 matches the tag and it is whole; otherwise the commit before it is the
// state to install (see "Commit and recovery" in docs/wmk-format.md).
Status ScanPending(Pager& pager, const FileHeader& header, PendingCommit* out);

// What recovery does with a whole pending commit: install it unless the state it leads to
// carries a transaction marker whose transaction is still listed in its control file.
// `dataPath` is the data file's path (for the default control file's folder).
Status DecideInstall(platform::File& file, const Cipher* cipher, const PendingCommit& pending,
                     const std::string& dataPath, bool* install);

// The control file a marker names: for the default name, "wendmark.tcf" in the data file's
// own folder (letter case ignored); else the name as recorded.
std::string ResolveControlFile(const std::string& markerName, const std::string& dataPath);

// True when the name stands for the default control file.
bool IsDefaultControlName(const std::string& name);

// Looks into the control file, opened for reading only and never created, for the
// transaction; `*listed` is false when the file cannot be opened.
Status ControlFileLists(const std::string& controlPath, uint32_t transaction, bool* listed,
                        bool* opened);

}  // namespace mivo::wmk
