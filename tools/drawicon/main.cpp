// drawicon SIZE FILE.png [SIZE FILE.png]...: draws the program's icon (a card index of
// account cards with a key over it) at each size and saves it as PNG. Run by the build.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);  // drawn on a 64 by 64 grid

  // The tile: a rounded square in the program's blue.
  QLinearGradient tile(0, 0, 0, 64);
  tile.setColorAt(0, QColor(0x3F, 0x7C, 0xC4));
  tile.setColorAt(1, QColor(0x22, 0x4E, 0x8C));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

  // Three account cards, fanned behind each other.
  const QColor cardEdge(0x1A, 0x3A, 0x66);
  for (int i = 2; i >= 0; --i) {
    const qreal off = i * 5.0;
    p.setPen(QPen(cardEdge, 1.5));
    p.setBrush(i == 0 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xDC, 0xE6, 0xF4));
    p.drawRoundedRect(QRectF(10 + off, 14 - off * 0.4, 36, 26), 3, 3);
  }
  // Lines of text on the front card.
  p.setPen(QPen(QColor(0x7A, 0x8C, 0xA8), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(15, 21), QPointF(34, 21));
  p.drawLine(QPointF(15, 27), QPointF(40, 27));
  p.drawLine(QPointF(15, 33), QPointF(29, 33));

  // A golden key in the lower right corner.
  const QColor gold(0xF2, 0xB7, 0x2E), goldEdge(0x8A, 0x5A, 0x00);
  p.setPen(QPen(goldEdge, 1.5));
  p.setBrush(gold);
  QPainterPath key;
  key.addEllipse(QPointF(30, 48), 7, 7);
  key.addRect(QRectF(35, 45.5, 20, 5));
  key.addRect(QRectF(47, 50, 3.5, 5));
  key.addRect(QRectF(52, 50, 3, 4));
  p.drawPath(key.simplified());
  p.setBrush(QColor(0x22, 0x4E, 0x8C));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(28, 48), 2.4, 2.4);
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: drawicon SIZE FILE.png [SIZE FILE.png]...\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "drawicon: size %s is not between 8 and 1024\n", argv[i]);
      return 2;
    }
    if (!DrawIcon(size).save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
      std::fprintf(stderr, "drawicon: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
