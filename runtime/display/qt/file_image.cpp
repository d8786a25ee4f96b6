// Image controls that show a file, drawn through the installed renderer.
#include "runtime/display/qt/file_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <mutex>

namespace mivo::qt {

namespace {

// Guards the shared renderer slot: SetFileImageRenderer writes it and Render reads it, possibly
// from different threads.
std::mutex rendererMutex;
FileImageRenderer& Renderer() {
  static FileImageRenderer renderer;
  return renderer;
}

QImage Render(const QString& file, int width) {
  FileImageRenderer renderer;
  {
    std::lock_guard<std::mutex> guard(rendererMutex);
    // Copying the renderer under the lock lets the render itself run unlocked, so a slow render
    // does not block SetFileImageRenderer or other renders.
    renderer = Renderer();
  }
  if (renderer) {
    QImage image = renderer(file.toStdString(), width);
    if (!image.isNull()) return image;
  }
  QImage image(file);
  // A width of 0 or less keeps the loaded picture at its natural size.
  if (image.isNull() || width <= 0) return image;
  return image.scaledToWidth(width, Qt::SmoothTransformation);
}

}  // namespace

void SetFileImageRenderer(FileImageRenderer renderer) {
  std::lock_guard<std::mutex> guard(rendererMutex);
  Renderer() = std::move(renderer);
}

FileImage::FileImage(QWidget* parent, const DialogUnits& units)
    : QAbstractScrollArea(parent), units_(units) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
}

void FileImage::Show(const QString& file, int32_t width, int32_t height) {
  // If either dimension is 0 or below, the size stays empty, and ContentSize then uses the
  // viewport's own size.
  const QSize content = width > 0 && height > 0
                            ? QSize(units_.ToPixelsX(width), units_.ToPixelsY(height))
                            : QSize();
  if (file == file_ && content == content_) return;
  file_ = file;
  content_ = content;
  UpdateScrollBars();
  viewport()->update();
}

QSize FileImage::ContentSize() const {
  return content_.isEmpty() ? viewport()->size() : content_;
}

void FileImage::UpdateScrollBars() {
  const QSize area = viewport()->size();
  const QSize content = ContentSize();
  // The scroll range is the overflow: content 600 pixels wide in a 400-pixel viewport gives 0..200
  // with a page of 400, and content that fits gives 0..0.
  horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
  verticalScrollBar()->setPageStep(area.height());
}

const QImage& FileImage::Picture(QSize size) {
  // The cache is keyed on the file and the width only, since Render takes no height, so a change
  // of height alone reuses the picture.
  if (file_ != pictureFile_ || size.width() != pictureSize_.width()) {
    picture_ = file_.isEmpty() ? QImage() : Render(file_, size.width());
    pictureFile_ = file_;
    pictureSize_ = size;
  }
  return picture_;
}

void FileImage::paintEvent(QPaintEvent* event) {
  (void)event;
  if (file_.isEmpty()) return;
  QPainter painter(viewport());
  const QSize content = ContentSize();
  const QImage& picture = Picture(content);
  if (picture.isNull()) return;
  // The picture keeps its proportions inside the drawn size.
  const QSize fitted = picture.size().scaled(content, Qt::KeepAspectRatio);
  // The fitted picture is centred in the content area and shifted by the scroll position: content
  // 400×300 with a picture fitted to 400×200 puts it at y = 50 less the vertical scroll value.
  const QPoint at((content.width() - fitted.width()) / 2 - horizontalScrollBar()->value(),
                  (content.height() - fitted.height()) / 2 - verticalScrollBar()->value());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(at, fitted), picture);
}

void FileImage::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void FileImage::scrollContentsBy(int dx, int dy) {
  (void)dx, (void)dy;
  viewport()->update();
}

void FileImage::mousePressEvent(QMouseEvent* event) { event->accept(); }
void FileImage::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void FileImage::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace mivo::qt
