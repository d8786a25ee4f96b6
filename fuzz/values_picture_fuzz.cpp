// Fuzzes the picture compiler, FORMAT and DEFORMAT: the input is split at the first two
// zero bytes into a picture text, a value text and a text to deformat.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/values/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\0');
  std::string_view picture = input.substr(0, first);
  std::string_view rest = first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
  size_t second = rest.find('\0');
  std::string_view value = rest.substr(0, second);
  std::string_view text = second == std::string_view::npos ? value : rest.substr(second + 1);

  mivo::Picture p = mivo::CompilePicture(picture);
  if (p.count > mivo::Picture::kMaxPositions) std::abort();
  char out[mivo::kMaxFormatted + 1];
  out[mivo::kMaxFormatted] = '\x7f';
  size_t n = mivo::FormatTo(p, value, out);
  if (n > mivo::kMaxFormatted || out[mivo::kMaxFormatted] != '\x7f') std::abort();
  if (p.kind != mivo::PictureKind::String && n != 0 && n != p.width) std::abort();

  char back[mivo::kMaxDeformatted];
  if (mivo::DeformatTo(text, p, back) > mivo::kMaxDeformatted) std::abort();
  // What FORMAT wrote must deformat, and format again to the same width.
  size_t m = mivo::DeformatTo(std::string_view(out, n), p, back);
  if (p.kind != mivo::PictureKind::String && n != 0 &&
      mivo::FormatTo(p, std::string_view(back, m), out) != n) {
    std::abort();
  }
  return 0;
}
