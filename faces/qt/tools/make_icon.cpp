// Paints the program's icon (a computer and a floppy disk joined by a bent blue
// arrow with a head at each end) and writes it as PNG files. Run once by hand:
//   g++ -std=c++20 -fPIC make_icon.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_icon
//   QT_QPA_PLATFORM=offscreen ./make_icon ..
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// Drawn on a 32 x 32 grid, scaled to the size asked for.
QImage Paint(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  QPen outline(QColor(40, 40, 48), 0.8);
  outline.setJoinStyle(Qt::RoundJoin);

  // The computer: a monitor on a stand, with a keyboard in front.
  p.setPen(outline);
  p.setBrush(QColor(222, 214, 190));
  p.drawRoundedRect(QRectF(1.0, 13.5, 17.0, 12.5), 1.2, 1.2);
  p.setBrush(QColor(16, 96, 112));
  p.drawRect(QRectF(3.0, 15.5, 13.0, 8.0));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(120, 200, 210, 150));
  QPainterPath shine;
  shine.moveTo(4.0, 16.5);
  shine.lineTo(9.0, 16.5);
  shine.lineTo(5.0, 21.0);
  shine.lineTo(4.0, 21.0);
  shine.closeSubpath();
  p.drawPath(shine);
  p.setPen(outline);
  p.setBrush(QColor(200, 192, 168));
  QPolygonF stand;
  stand << QPointF(7.5, 26.0) << QPointF(11.5, 26.0) << QPointF(12.5, 28.0) << QPointF(6.5, 28.0);
  p.drawPolygon(stand);
  p.setBrush(QColor(222, 214, 190));
  p.drawRoundedRect(QRectF(1.5, 28.0, 16.0, 3.0), 0.8, 0.8);
  p.setPen(QPen(QColor(150, 142, 122), 0.5));
  for (double x = 3.0; x < 16.5; x += 2.0) p.drawLine(QPointF(x, 29.5), QPointF(x + 1.0, 29.5));

  // The floppy disk: dark case with a cut corner, metal shutter, white label.
  p.setPen(outline);
  p.setBrush(QColor(44, 52, 72));
  QPolygonF disk;
  disk << QPointF(19.0, 1.0) << QPointF(29.5, 1.0) << QPointF(31.0, 2.5) << QPointF(31.0, 13.0)
       << QPointF(19.0, 13.0);
  p.drawPolygon(disk);
  p.setBrush(QColor(196, 200, 210));
  p.drawRect(QRectF(21.5, 1.0, 7.0, 4.5));
  p.setBrush(QColor(44, 52, 72));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(25.5, 1.8, 1.8, 3.0));
  p.setPen(QPen(QColor(40, 40, 48), 0.5));
  p.setBrush(QColor(250, 250, 246));
  p.drawRect(QRectF(20.5, 7.0, 9.0, 6.0));
  p.setPen(QPen(QColor(120, 130, 170), 0.5));
  p.drawLine(QPointF(21.5, 9.0), QPointF(28.5, 9.0));
  p.drawLine(QPointF(21.5, 11.0), QPointF(28.5, 11.0));

  // The bent blue arrow, from above the computer up and across to the disk.
  QColor blue(24, 88, 210);
  QPen shaft(blue, 2.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  p.setPen(shaft);
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(9.5, 10.2);
  path.lineTo(9.5, 9.0);
  path.quadTo(9.5, 6.0, 12.5, 6.0);
  path.lineTo(15.3, 6.0);
  p.drawPath(path);
  p.setPen(QPen(blue.darker(140), 0.5));
  p.setBrush(blue);
  QPolygonF down;  // into the computer
  down << QPointF(6.2, 9.8) << QPointF(12.8, 9.8) << QPointF(9.5, 13.3);
  p.drawPolygon(down);
  QPolygonF right;  // into the disk
  right << QPointF(14.9, 2.7) << QPointF(14.9, 9.3) << QPointF(18.6, 6.0);
  p.drawPolygon(right);
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  bool ok = Paint(256).save(directory + "/mivex_icon.png") &&
            Paint(32).save(directory + "/mivex_icon_32.png");
  if (!ok) std::fprintf(stderr, "make_icon: cannot write the PNG files\n");
  return ok ? 0 : 1;
}
