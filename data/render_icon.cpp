// Build-time tool: draws Brisko's icon (the envelope with a tick of
// org.example.brisko.Brisko.svg, same coordinates on a 64-unit square) into square PNGs.
// Usage: render_icon OUTPUT_DIR SIZE...  writes OUTPUT_DIR/<SIZE>.png for each size.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

QImage drawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
  const QPen outline(QColor(0x1e, 0x3c, 0x78), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(outline);
  p.setBrush(QColor(0xeb, 0xf2, 0xff));
  p.drawRoundedRect(QRectF(4, 14, 56, 38), 4, 4);
  p.setBrush(Qt::NoBrush);
  QPainterPath flap;
  flap.moveTo(6, 16);
  flap.lineTo(32, 36);
  flap.lineTo(58, 16);
  p.drawPath(flap);
  p.setPen(QPen(QColor(0x14, 0x96, 0x3c), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(34, 44);
  tick.lineTo(44, 54);
  tick.lineTo(61, 30);
  p.drawPath(tick);
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR SIZE...\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "bad size: %s\n", argv[i]);
      return 2;
    }
    const QString file = out.filePath(QString("%1.png").arg(size));
    if (!drawIcon(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
