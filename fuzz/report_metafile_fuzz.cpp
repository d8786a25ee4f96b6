// Fuzzes the metafile player: any bytes as a page file (placeable header first) or as a bare
// metafile. Whatever plays is recorded again, and the recording must play back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "runtime/report/metafile_player.h"
#include "runtime/report/metafile_recorder.h"
#include "runtime/report/placeable_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivo::report;
  std::span<const uint8_t> bytes(data, size);
  PlaceableHeader header;
  if (DecodePlaceableHeader(bytes, &header)) bytes = bytes.subspan(22);
  MetafileRecorder recorder;
  PlayOptions options;
  options.offsetX = size % 7 == 0 ? 0 : 100;
  (void)PlayMetafile(bytes, recorder, options);
  const auto again = recorder.Finish();
  MetafileRecorder second;
  if (!PlayMetafile(again, second)) std::abort();
  return 0;
}
