#pragma once
// Pictures a peer may send as a "photo" (each named .jpg: the content decides, not the name),
// for the tests of every place that reads one, a FIFO that tells whether anything opened it,
// and the working folder set to theirs while a test runs.
//
// The references inside the drawings all lead to the FIFO (by absolute path, as a file: URL,
// relative to the drawing's folder and to the working folder), or to /dev/zero. A program
// that followed one would block for good opening the FIFO, or read /dev/zero without end: the
// FifoWatch sees a reader waiting on the FIFO, lets it go (so the test ends) and counts it.
// Nothing here is timed: a reader that opens the FIFO is caught whatever the machine's load.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QString>
#include <QUrl>

namespace peer_pictures {

// A PNG whose header declares w x h pixels: a small real picture with its header's size and
// checksum rewritten, so only decoding it would take the memory it asks for.
inline QByteArray pngDeclaring(quint32 w, quint32 h) {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    auto put32 = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, w);
    put32(20, h);
    quint32 crc = 0xFFFFFFFFu;  // CRC-32 of the chunk's type and data
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, crc ^ 0xFFFFFFFFu);
    return bytes;
}

// The same picture written to `path`; whether it was.
inline bool writePngDeclaring(const QString& path, quint32 w, quint32 h) {
    const QByteArray bytes = pngDeclaring(w, h);
    if (bytes.size() < 33 || bytes.mid(12, 4) != "IHDR") return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

// A picture that compresses badly, so that its pixel data is most of its file.
inline QImage noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    quint32 x = 12345;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i) {
            x = x * 1103515245u + 12345u;
            image.setPixel(i, y, x >> 8);
        }
    return image;
}

// An 800 x 600 drawing whose body is `inner`.
inline QByteArray svgOf(const QByteArray& inner, const QByteArray& prologue = {}) {
    return prologue +
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"800\" height=\"600\">" +
           inner + "</svg>";
}

inline QByteArray svgImage(const QByteArray& href) {
    return "<image xlink:href=\"" + href + "\" x=\"0\" y=\"0\" width=\"800\" height=\"600\"/>";
}

struct Document {
    QString name;
    QString path;
    bool drawable = false;  // an ordinary photo, drawn at `size`
    QSize size;
    QColor colour;  // what a drawable one shows in its middle
};

// The documents, written into `dir` beside the FIFO named "trap".
class Table {
public:
    explicit Table(const QString& dir) : m_dir(dir) {
        fifo = QDir(dir).filePath(QStringLiteral("trap"));
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        const QByteArray abs = QFile::encodeName(fifo);
        const QByteArray rect = "<rect x=\"10\" y=\"10\" width=\"780\" height=\"580\" fill=\"#ff0000\"/>";
        add("svg-fifo.jpg", svgOf(svgImage(abs)));
        add("svg-file-url.jpg", svgOf(svgImage(QUrl::fromLocalFile(fifo).toEncoded())));
        add("svg-relative.jpg", svgOf(svgImage("trap")));
        add("svg-dev-zero.jpg", svgOf(svgImage("/dev/zero")));
        add("svg-data-bomb.jpg", svgOf(svgImage("data:image/png;base64," + pngDeclaring(16000, 16000).toBase64())));
        QByteArray laughs = "<!ENTITY l0 \"ha\">";
        for (int i = 1; i <= 12; ++i)
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                      QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        add("svg-entity-bomb.jpg", svgOf("<text x=\"10\" y=\"20\">&l12;</text>",
                                         "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [" + laughs + "]>\n"));
        add("svg-drawing.jpg", svgOf(rect));
        add("svg-external-entity.jpg",
            svgOf("<text x=\"10\" y=\"20\">&x;</text>",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY x SYSTEM \"" + abs + "\">]>\n"));
        add("png-declaring-30000.jpg", pngDeclaring(30000, 30000));
        add("not-a-picture.jpg", "just some text, no picture at all\n");
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(QColor(20, 160, 60));
        add("photo.jpg", encoded(photo, "jpeg", 95), QSize(40, 30), QColor(20, 160, 60));
        add("photo-webp.jpg", encoded(photo, "webp", 100), QSize(40, 30), QColor(20, 160, 60));
        // A FIFO in the photo's own place: refused, never waited on.
        const QString fifoPhoto = QDir(dir).filePath(QStringLiteral("fifo-photo.jpg"));
        ::mkfifo(QFile::encodeName(fifoPhoto).constData(), 0600);
        documents.push_back({QStringLiteral("fifo-photo.jpg"), fifoPhoto, false, {}, {}});
    }
    ~Table() { ::unlink(QFile::encodeName(fifo).constData()); }

    QString fifo;
    std::vector<Document> documents;

private:
    void add(const char* name, const QByteArray& bytes, QSize size = {}, QColor colour = {}) {
        const QString path = QDir(m_dir).filePath(QString::fromLatin1(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        documents.push_back({QString::fromLatin1(name), path, size.isValid(), size, colour});
    }
    QString m_dir;
};

// The working folder is the documents' while it lives, so a relative reference leads to the
// FIFO whichever folder a reader resolves it against.
class InFolder {
public:
    explicit InFolder(const QString& dir) : m_before(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~InFolder() { QDir::setCurrent(m_before); }

private:
    QString m_before;
};

// Watches the FIFO from its own thread while it lives: a reader waiting on the FIFO (which
// would wait for good) is let go with an empty stream and counted.
class FifoWatch {
public:
    explicit FifoWatch(const QString& fifo) : m_path(QFile::encodeName(fifo)) {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                // Opening for writing without waiting succeeds only when a reader has it open.
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++m_opened;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoWatch() {
        m_stop = true;
        m_thread.join();
    }
    // How many times a reader was found on the FIFO.
    int opened() const { return m_opened.load(); }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::thread m_thread;
};

}  // namespace peer_pictures
