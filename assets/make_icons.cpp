// Draws the interface's small icons into a folder at build time, so the package
// carries them without binary files in the repository. Each icon is a few strokes
// on a transparent square; "dark" icons are meant for the dark theme (light strokes).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

constexpr int kSide = 64;

using Drawing = std::function<void(QPainter &)>;

bool writeIcon(const QDir &dir, const char *name, const QColor &color, const Drawing &draw) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.end();
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void menuGrip(QPainter &p) {
    for (int y : {18, 32, 46}) p.drawLine(12, y, 52, y);
}

void search(QPainter &p) {
    p.drawEllipse(QPointF(27, 27), 14, 14);
    p.drawLine(37, 37, 53, 53);
}

void previous(QPainter &p) {
    QPainterPath chevron;
    chevron.moveTo(40, 12);
    chevron.lineTo(20, 32);
    chevron.lineTo(40, 52);
    p.drawPath(chevron);
}

void attach(QPainter &p) {
    QPainterPath clip;
    clip.moveTo(40, 20);
    clip.lineTo(40, 44);
    clip.arcTo(QRectF(24, 36, 16, 16), 0, -180);
    clip.lineTo(24, 16);
    clip.arcTo(QRectF(24, 8, 24, 16), 180, -180);
    clip.lineTo(48, 42);
    p.drawPath(clip);
}

void microphone(QPainter &p) {
    p.drawRoundedRect(QRectF(24, 8, 16, 30), 8, 8);
    QPainterPath cup;
    cup.moveTo(16, 30);
    cup.arcTo(QRectF(16, 18, 32, 28), 180, 180);
    p.drawPath(cup);
    p.drawLine(32, 46, 32, 56);
    p.drawLine(22, 56, 42, 56);
}

void arrowDown(QPainter &p) {
    p.drawLine(32, 12, 32, 48);
    QPainterPath head;
    head.moveTo(18, 36);
    head.lineTo(32, 50);
    head.lineTo(46, 36);
    p.drawPath(head);
}

void dropdown(QPainter &p) {
    QPainterPath v;
    v.moveTo(16, 24);
    v.lineTo(32, 40);
    v.lineTo(48, 24);
    p.drawPath(v);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QDir dir;
    if (!dir.mkpath(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "make_icons: cannot create %s\n", argv[1]);
        return 1;
    }
    dir.setPath(QString::fromLocal8Bit(argv[1]));
    const QColor light(0xF0, 0xF0, 0xF0);
    const QColor dark(0x30, 0x30, 0x30);
    const QColor accent(0x4A, 0x90, 0xE2);
    bool ok = true;
    ok &= writeIcon(dir, "scrolladex_scrolltab_grip_d.png", light, menuGrip);
    ok &= writeIcon(dir, "scrolladex_scrolltab_grip.png", dark, menuGrip);
    ok &= writeIcon(dir, "icon_search.png", light, search);
    ok &= writeIcon(dir, "ic_previous.png", light, previous);
    ok &= writeIcon(dir, "ic_attach.png", light, attach);
    ok &= writeIcon(dir, "ii_attachment.png", dark, attach);
    ok &= writeIcon(dir, "ic_microphone_unmute.png", light, microphone);
    ok &= writeIcon(dir, "ii_microphone_unmute.png", dark, microphone);
    ok &= writeIcon(dir, "ic_to_bottom.png", light, arrowDown);
    ok &= writeIcon(dir, "dropdown_arrow.png", accent, dropdown);
    return ok ? 0 : 1;
}
