// Decoding of the program's embedded pictures.
#include "runtime/display/qt/image_resources.h"

#include <QImage>

#include "runtime/window/resource_table.h"

namespace mivo::qt {

QPixmap ResourcePixmap(const std::string& name) {
  if (name.empty()) return {};
  const ResourceEntry* entry = FindResourceEntry("IMAGE", name, kLanguageNeutral);
  // A missing entry and an empty one both give a null pixmap.
  if (entry == nullptr || entry->size == 0) return {};
  QImage image;
  // With no format given, Qt picks the decoder from the data itself.
  if (!image.loadFromData(entry->data, static_cast<int>(entry->size))) return {};
  return QPixmap::fromImage(image);
}

}  // namespace mivo::qt
