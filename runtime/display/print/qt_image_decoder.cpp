// Decodes the pictures of report image controls with Qt.
#include "runtime/display/print/qt_image_decoder.h"

#include <QImage>
#include <QPixmap>

#include "runtime/display/qt/image_resources.h"
#include "runtime/report/band_painter.h"

namespace mivo::print {

namespace {

// Pictures beyond this many pixels are not printed (a hostile or broken file).
constexpr int64_t kMaxPixels = 64ll << 20;

bool Decode(const std::string& name, report::DecodedImage* out) {
  QImage image = qt::ResourcePixmap(name).toImage();
  if (image.isNull()) image = QImage(QString::fromStdString(name));
  if (image.isNull() || int64_t(image.width()) * image.height() > kMaxPixels) return false;
  image = image.convertToFormat(QImage::Format_RGB888);
  out->width = image.width();
  out->height = image.height();
  out->rgb.resize(size_t(image.width()) * size_t(image.height()) * 3);
  for (int row = 0; row < image.height(); ++row) {
    std::copy_n(image.constScanLine(row), size_t(image.width()) * 3,
                out->rgb.data() + size_t(row) * size_t(image.width()) * 3);
  }
  return true;
}

}  // namespace

void InstallQtImageDecoder() { report::InstallImageDecoder(Decode); }

}  // namespace mivo::print
