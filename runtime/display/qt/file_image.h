// An image control that shows a file named by its text (a report's page file, a picture):
// drawn at a size of its own, keeping the picture's proportions, and scrolled inside the
// control when that size is larger than the control.
//
// How a file becomes a picture is up to the renderer installed by SetFileImageRenderer (the
// report engine's Qt side installs one for page files); without one, or when it gives
// nothing, the file is loaded as an ordinary picture. The last picture is kept, so moving
// or repainting the control does not render the file again.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>

#include <functional>
#include <string>

#include "runtime/display/qt/dialog_units.h"

namespace mivo::qt {

// Renders a file onto an image `width` pixels wide; a null image when it cannot.
using FileImageRenderer = std::function<QImage(const std::string& file, int width)>;
void SetFileImageRenderer(FileImageRenderer renderer);

class FileImage : public QAbstractScrollArea {
 public:
  FileImage(QWidget* parent, const DialogUnits& units);

  // The file and the drawn size in dialog units (0: the control's own size).
  void Show(const QString& file, int32_t width, int32_t height);
  const QString& File() const { return file_; }
  QSize DrawnSize() const { return ContentSize(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // Clicks on the picture end here: they reach the window's watcher once, from the picture.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QSize ContentSize() const;
  void UpdateScrollBars();
  const QImage& Picture(QSize size);

  DialogUnits units_;
  QString file_;
  QSize content_;
  QImage picture_;
  QString pictureFile_;
  QSize pictureSize_;
};

}  // namespace mivo::qt
