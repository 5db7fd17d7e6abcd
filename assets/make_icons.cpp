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

// Three dots in a column: the side menu's entries.
void overflowMore(QPainter &p) {
    QPen pen = p.pen();
    pen.setWidthF(9.0);
    p.setPen(pen);
    for (int y : {16, 32, 48}) p.drawPoint(QPointF(32, y));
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

// Two stacked chevrons: the pinned panel's button that opens the list of pinned messages.
void expandChevrons(QPainter &p) {
    for (int top : {16, 32}) {
        QPainterPath v;
        v.moveTo(18, top);
        v.lineTo(32, top + 14);
        v.lineTo(46, top);
        p.drawPath(v);
    }
}

// Message rows: the send states of an outgoing message (a clock, ticks, a cross, a
// signal for "waiting for the network"), and the play, pause, file and download buttons.
void clockFace(QPainter &p) {
    p.drawEllipse(QPointF(32, 32), 20, 20);
    p.drawLine(32, 32, 32, 18);
    p.drawLine(32, 32, 42, 38);
}

void tick(QPainter &p) {
    QPainterPath t;
    t.moveTo(14, 34);
    t.lineTo(26, 46);
    t.lineTo(50, 20);
    p.drawPath(t);
}

void doubleTick(QPainter &p) {
    QPainterPath t;
    t.moveTo(6, 34);
    t.lineTo(18, 46);
    t.lineTo(42, 20);
    t.moveTo(26, 42);
    t.lineTo(30, 46);
    t.lineTo(56, 20);
    p.drawPath(t);
}

void sendingArrow(QPainter &p) {
    p.drawLine(14, 32, 48, 32);
    QPainterPath head;
    head.moveTo(36, 20);
    head.lineTo(48, 32);
    head.lineTo(36, 44);
    p.drawPath(head);
}

void cross(QPainter &p) {
    p.drawEllipse(QPointF(32, 32), 22, 22);
    p.drawLine(23, 23, 41, 41);
    p.drawLine(41, 23, 23, 41);
}

void ping(QPainter &p) {
    p.drawPoint(QPointF(32, 48));
    p.drawArc(QRectF(20, 32, 24, 24), 45 * 16, 90 * 16);
    p.drawArc(QRectF(10, 22, 44, 44), 45 * 16, 90 * 16);
    p.drawArc(QRectF(0, 12, 64, 64), 45 * 16, 90 * 16);
}

void play(QPainter &p) {
    QPainterPath t;
    t.moveTo(22, 14);
    t.lineTo(50, 32);
    t.lineTo(22, 50);
    t.closeSubpath();
    p.setBrush(p.pen().color());
    p.drawPath(t);
}

void pause(QPainter &p) {
    p.setBrush(p.pen().color());
    p.drawRect(QRectF(18, 14, 8, 36));
    p.drawRect(QRectF(38, 14, 8, 36));
}

void fileSheet(QPainter &p) {
    QPainterPath sheet;
    sheet.moveTo(16, 8);
    sheet.lineTo(38, 8);
    sheet.lineTo(50, 20);
    sheet.lineTo(50, 56);
    sheet.lineTo(16, 56);
    sheet.closeSubpath();
    sheet.moveTo(38, 8);
    sheet.lineTo(38, 20);
    sheet.lineTo(50, 20);
    p.drawPath(sheet);
}

void download(QPainter &p) {
    p.drawLine(32, 8, 32, 42);
    QPainterPath head;
    head.moveTo(20, 30);
    head.lineTo(32, 42);
    head.lineTo(44, 30);
    p.drawPath(head);
    p.drawLine(14, 54, 50, 54);
}

// The composer: send arrow, the microphone struck through while recording, the camera of
// video-message mode and the padlock of a locked recording.
void sendArrow(QPainter &p) {
    QPainterPath a;
    a.moveTo(12, 14);
    a.lineTo(54, 32);
    a.lineTo(12, 50);
    a.lineTo(20, 32);
    a.closeSubpath();
    p.drawPath(a);
}

void microphoneMuted(QPainter &p) {
    microphone(p);
    p.drawLine(12, 12, 52, 52);
}

void videoCamera(QPainter &p) {
    p.drawRoundedRect(QRectF(8, 20, 34, 24), 4, 4);
    QPainterPath lens;
    lens.moveTo(42, 28);
    lens.lineTo(56, 20);
    lens.lineTo(56, 44);
    lens.lineTo(42, 36);
    p.drawPath(lens);
}

void padlock(QPainter &p) {
    p.drawRoundedRect(QRectF(16, 30, 32, 24), 3, 3);
    p.drawArc(QRectF(22, 12, 20, 28), 0, 180 * 16);
    p.drawLine(22, 26, 22, 30);
    p.drawLine(42, 26, 42, 30);
}

// The selection bar's buttons: leave, reply, delete and forward.
void cancelCross(QPainter &p) {
    p.drawLine(18, 18, 46, 46);
    p.drawLine(46, 18, 18, 46);
}

void replyArrow(QPainter &p) {
    QPainterPath arrow;
    arrow.moveTo(26, 14);
    arrow.lineTo(10, 30);
    arrow.lineTo(26, 46);
    p.drawPath(arrow);
    QPainterPath tail;
    tail.moveTo(10, 30);
    tail.lineTo(36, 30);
    tail.cubicTo(48, 30, 54, 38, 54, 52);
    p.drawPath(tail);
}

void forwardArrow(QPainter &p) {
    p.translate(kSide, 0);
    p.scale(-1, 1);
    replyArrow(p);
}

void trashCan(QPainter &p) {
    p.drawLine(12, 16, 52, 16);
    p.drawLine(26, 16, 26, 9);
    p.drawLine(26, 9, 38, 9);
    p.drawLine(38, 9, 38, 16);
    QPainterPath can;
    can.moveTo(17, 16);
    can.lineTo(20, 56);
    can.lineTo(44, 56);
    can.lineTo(47, 16);
    p.drawPath(can);
    p.drawLine(28, 26, 28, 46);
    p.drawLine(36, 26, 36, 46);
}

// A telephone handset: two ear pieces joined by a curved grip.
void handset(QPainter &p) {
    QPainterPath path;
    path.moveTo(14, 20);
    path.cubicTo(14, 42, 24, 50, 44, 50);
    p.drawPath(path);
    p.save();
    p.setBrush(p.pen().color());
    p.drawRoundedRect(QRectF(8, 10, 12, 14), 3, 3);
    p.drawRoundedRect(QRectF(40, 44, 14, 12), 3, 3);
    p.restore();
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
    // The search and back icons are one file for both themes, so they are drawn in a grey that
    // reads on the dark and on the light header bar.
    const QColor bothBars(0x8C, 0x8C, 0x8C);
    ok &= writeIcon(dir, "icon_search.png", bothBars, search);
    ok &= writeIcon(dir, "ic_previous.png", bothBars, previous);
    ok &= writeIcon(dir, "ic_overflow_more.png", bothBars, overflowMore);
    ok &= writeIcon(dir, "ic_attach.png", light, attach);
    ok &= writeIcon(dir, "ii_attachment.png", dark, attach);
    ok &= writeIcon(dir, "ic_microphone_unmute.png", light, microphone);
    ok &= writeIcon(dir, "ii_microphone_unmute.png", dark, microphone);
    ok &= writeIcon(dir, "ic_to_bottom.png", light, arrowDown);
    ok &= writeIcon(dir, "dropdown_arrow.png", accent, dropdown);
    // On the pinned panel's dark grey and pale yellow alike.
    ok &= writeIcon(dir, "expand.png", accent, expandChevrons);
    ok &= writeIcon(dir, "send.png", accent, sendArrow);
    ok &= writeIcon(dir, "ic_microphone_mute.png", QColor(0xE0, 0x40, 0x40), microphoneMuted);
    ok &= writeIcon(dir, "ic_video.png", accent, videoCamera);
    ok &= writeIcon(dir, "cs_ev_pad_lock2.png", light, padlock);
    // Send states of outgoing messages, drawn on light and dark bubbles alike.
    const QColor status(0x6A, 0x9E, 0xD8);
    const QColor failed(0xE0, 0x40, 0x40);
    ok &= writeIcon(dir, "ii_bbm_out_pending.png", status, clockFace);
    ok &= writeIcon(dir, "ii_bbm_out_sending.png", status, sendingArrow);
    ok &= writeIcon(dir, "ii_bbm_out_sent.png", status, tick);
    ok &= writeIcon(dir, "ii_bbm_out_delivered.png", status, tick);
    ok &= writeIcon(dir, "ii_bbm_out_read.png", status, doubleTick);
    ok &= writeIcon(dir, "ii_bbm_out_failed.png", failed, cross);
    // The proxy page's mark on the server in use.
    ok &= writeIcon(dir, "success_checkmark.png", QColor(0x3C, 0xB3, 0x71), tick);
    ok &= writeIcon(dir, "ii_bbm_ping.png", status, ping);
    // Buttons over round or rounded coloured backgrounds.
    ok &= writeIcon(dir, "play.png", light, play);
    ok &= writeIcon(dir, "pause.png", light, pause);
    ok &= writeIcon(dir, "file.png", light, fileSheet);
    ok &= writeIcon(dir, "ic_download.png", light, download);
    // The selection bar is dark grey or blue in both themes.
    ok &= writeIcon(dir, "ic_cancel.png", light, cancelCross);
    ok &= writeIcon(dir, "ic_reply_all.png", light, replyArrow);
    ok &= writeIcon(dir, "ic_delete.png", light, trashCan);
    ok &= writeIcon(dir, "ic_forward.png", light, forwardArrow);
    // The chat information's notification state and the user information's open-chat button.
    ok &= writeIcon(dir, "social_out_sent.png", status, tick);
    ok &= writeIcon(dir, "social_out_failed.png", failed, cross);
    ok &= writeIcon(dir, "send_user.png", accent, sendArrow);
    // The chat header's call button: grey without a call with the chat's peer, red during one.
    if (!dir.mkpath(QStringLiteral("call"))) ok = false;
    ok &= writeIcon(dir, "call/icon_phone_ongoing.png", bothBars, handset);
    ok &= writeIcon(dir, "call/ca_phone_missed.png", failed, handset);
    return ok ? 0 : 1;
}
