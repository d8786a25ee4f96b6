// Holding and wiping secret texts.
#include "runtime/files/secret.h"

namespace mivo::files {

void Secret::Set(std::string_view text) {
  Wipe();
  text_.assign(text.data(), text.size());
}

void Secret::Wipe() {
  // Overwrite through a volatile pointer so the compiler keeps the stores.
  volatile char* bytes = text_.data();
  for (size_t i = 0; i < text_.size(); ++i) bytes[i] = 0;
  text_.clear();
}

}  // namespace mivo::files
