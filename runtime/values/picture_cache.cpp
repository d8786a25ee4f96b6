// The shared cache of compiled pictures, keyed by picture text.
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/values/picture.h"

namespace mivo {
namespace {

// Pictures come from the program's window and report descriptions, so there are few of
// them; the limit only guards against a program that builds picture texts on the fly.
constexpr size_t kMaxCachedPictures = 4096;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const Picture>, TextHash, std::equal_to<>> pictures;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // never destroyed: threads may format during exit
  return *cache;
}

}  // namespace

std::shared_ptr<const Picture> CachedPicture(std::string_view text) {
  Cache& cache = TheCache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.pictures.find(text);
    if (found != cache.pictures.end()) return found->second;
  }
  // Compiled outside the lock: compiling @D17 and the like reads the system settings.
  auto compiled = std::make_shared<const Picture>(CompilePicture(text));
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (cache.pictures.size() >= kMaxCachedPictures) cache.pictures.clear();
  auto [it, inserted] = cache.pictures.emplace(std::string(text), compiled);
  return it->second;
}

void ClearPictureCache() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.pictures.clear();
}

}  // namespace mivo
