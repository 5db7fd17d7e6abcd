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

// A framed landscape crossed out: a picture that cannot be shown.
void pictureUnreadable(QPainter &p) {
    p.drawRoundedRect(QRectF(8, 12, 48, 40), 5, 5);
    QPainterPath hills;
    hills.moveTo(12, 46);
    hills.lineTo(26, 30);
    hills.lineTo(36, 40);
    hills.lineTo(42, 34);
    hills.lineTo(52, 44);
    p.drawPath(hills);
    p.drawEllipse(QPointF(42, 22), 3.5, 3.5);
    p.drawLine(6, 58, 58, 6);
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

// File-kind pictures of the shared documents list: a light sheet with a folded corner and a
// coloured band that names the kind (or shows its mark), larger than the stroke icons since
// the row shows them at up to 83 pixels.
constexpr int kDocSide = 96;

struct DocKind {
    const char *kind;
    QColor band;
    const char *label;  // the band's text; empty: the sheet carries a mark instead
};

void docMark(QPainter &p, const QString &kind, const QColor &color) {
    QPen pen(color, 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (kind == QLatin1String("music")) {
        p.setBrush(color);
        p.drawEllipse(QPointF(38, 62), 7, 6);
        p.drawEllipse(QPointF(60, 58), 7, 6);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(44, 62), QPointF(44, 32));
        p.drawLine(QPointF(66, 58), QPointF(66, 28));
        p.drawLine(QPointF(44, 32), QPointF(66, 28));
    } else if (kind == QLatin1String("picture")) {
        p.drawRect(QRectF(26, 30, 44, 36));
        QPainterPath hills;
        hills.moveTo(28, 64);
        hills.lineTo(42, 46);
        hills.lineTo(52, 58);
        hills.lineTo(58, 52);
        hills.lineTo(68, 64);
        p.drawPath(hills);
        p.setBrush(color);
        p.drawEllipse(QPointF(58, 40), 3, 3);
    } else if (kind == QLatin1String("video")) {
        p.drawRoundedRect(QRectF(24, 32, 48, 34), 5, 5);
        QPainterPath triangle;
        triangle.moveTo(42, 40);
        triangle.lineTo(56, 49);
        triangle.lineTo(42, 58);
        triangle.closeSubpath();
        p.setBrush(color);
        p.drawPath(triangle);
    } else if (kind == QLatin1String("web")) {
        p.drawEllipse(QPointF(48, 48), 20, 20);
        p.drawEllipse(QRectF(40, 28, 16, 40));
        p.drawLine(QPointF(28, 48), QPointF(68, 48));
    } else {
        for (int y : {36, 46, 56, 66}) p.drawLine(QPointF(30, y), QPointF(y == 66 ? 52 : 66, y));
    }
}

bool writeDocIcon(const QDir &dir, const DocKind &kind) {
    QImage image(kDocSide, kDocSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor edge(0xB8, 0xBE, 0xC6);
    QPainterPath sheet;
    sheet.moveTo(16, 6);
    sheet.lineTo(62, 6);
    sheet.lineTo(80, 24);
    sheet.lineTo(80, 90);
    sheet.lineTo(16, 90);
    sheet.closeSubpath();
    p.setPen(QPen(edge, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xF7, 0xF8, 0xFA));
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(62, 6);
    fold.lineTo(62, 24);
    fold.lineTo(80, 24);
    fold.closeSubpath();
    p.setBrush(QColor(0xDD, 0xE1, 0xE6));
    p.drawPath(fold);
    const QString label = QString::fromLatin1(kind.label);
    if (label.isEmpty()) {
        docMark(p, QString::fromLatin1(kind.kind), kind.band);
    } else {
        // Faint text lines above the band.
        p.setPen(QPen(edge, 3.0, Qt::SolidLine, Qt::RoundCap));
        for (int y : {20, 30}) p.drawLine(QPointF(24, y), QPointF(54, y));
        p.setPen(Qt::NoPen);
        p.setBrush(kind.band);
        const QRectF band(6, 44, 70, 32);
        p.drawRoundedRect(band, 5, 5);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(label.size() > 3 ? 17 : 21);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignCenter, label);
    }
    p.end();
    const QString path = dir.filePath(QStringLiteral("ca_doctype_%1.png").arg(QString::fromLatin1(kind.kind)));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writeDocIcons(const QString &folder) {
    QDir dir;
    if (!dir.mkpath(folder)) {
        std::fprintf(stderr, "make_icons: cannot create %s\n", qPrintable(folder));
        return false;
    }
    dir.setPath(folder);
    // One picture for every kind the documents list tells apart by a name's suffix.
    const DocKind kinds[] = {
        {"pdf", QColor(0xD9, 0x3F, 0x3F), "PDF"},  {"doc", QColor(0x2B, 0x5C, 0xC4), "DOC"},
        {"xls", QColor(0x1E, 0x8E, 0x4E), "XLS"},  {"ppt", QColor(0xE0, 0x6A, 0x2B), "PPT"},
        {"zip", QColor(0x9C, 0x7A, 0x3C), "ZIP"},  {"apk", QColor(0x6E, 0xA8, 0x32), "APK"},
        {"txt", QColor(0x6D, 0x7A, 0x86), "TXT"},  {"music", QColor(0x8E, 0x44, 0xAD), ""},
        {"picture", QColor(0x16, 0xA0, 0x85), ""}, {"video", QColor(0xC0, 0x39, 0x6B), ""},
        {"web", QColor(0x34, 0x98, 0xDB), ""},     {"generic", QColor(0x8C, 0x8C, 0x8C), ""},
    };
    bool ok = true;
    for (const DocKind &kind : kinds) ok &= writeDocIcon(dir, kind);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER [FILE_KINDS_FOLDER]\n");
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
    ok &= writeIcon(dir, "picture_unreadable.png", bothBars, pictureUnreadable);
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
    if (argc == 3) ok &= writeDocIcons(QString::fromLocal8Bit(argv[2]));
    return ok ? 0 : 1;
}
