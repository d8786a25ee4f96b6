// Plays a Windows metafile onto a MetafileCanvas, record by record.
//
// Contract:
//  - The player never reads outside the bytes it is given and never trusts a size, count or
//    index in them: a truncated file, a record size that runs past the end, a negative or huge
//    count, an object index out of the table or a bitmap larger than its record ends the play
//    with a status (records already played stay drawn). It allocates at most what the
//    metafile's own bytes can justify.
//  - A record longer than wmf::kMaxRecordWords words is refused with kRecordTooLarge (a
//    report raises run-time error 523 for it).
//  - Records the player does not know are skipped.
//  - `offsetX`/`offsetY` are added to every coordinate, so that a band's picture lands at
//    the band's place on its page; with `windowRecords` false the picture's own window origin
//    and extent are not passed on (a band played into a page keeps the page's mapping).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/report/metafile_canvas.h"

namespace mivo::report {

enum class PlayStatus : uint8_t {
  kOk = 0,
  kBadHeader,        // not a metafile, or a header that contradicts itself
  kTruncated,        // ends inside a record, or without its end record
  kRecordTooLarge,   // a record longer than wmf::kMaxRecordWords words
  kBadRecord,        // a record's parameters do not fit its size, or name a missing object
};

// A text for logs and messages: "record too large" ...
const char* PlayStatusText(PlayStatus status);

struct PlayOptions {
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  bool windowRecords = true;
};

struct PlayResult {
  PlayStatus status = PlayStatus::kOk;
  uint32_t records = 0;      // records played
  size_t faultOffset = 0;    // byte offset of the record that stopped the play
  explicit operator bool() const { return status == PlayStatus::kOk; }
};

// Plays a metafile (its 18-byte header first; no placeable header).
PlayResult PlayMetafile(std::span<const uint8_t> metafile, MetafileCanvas& canvas,
                        const PlayOptions& options = {});

}  // namespace mivo::report
