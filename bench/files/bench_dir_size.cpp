// The files cache page's size scan against `du -sb` on the same tree, in the same run: 10,000
// files of mixed sizes in 100 folders under a temporary folder. Each side runs warm (the tree
// scanned once before timing) several times; medians are printed beside the goals. Nothing is
// asserted.
#include "files/file_types.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 7;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Sizes from 0 bytes to 8 KiB, the same every run (the scan reads sizes, not contents).
qint64 sizeOf(int folder, int file) { return qint64((folder * 7919 + file * 104729) % 8193); }

bool makeTree(const QString &root, qint64 *regularBytes) {
    *regularBytes = 0;
    const QByteArray chunk(8192, 'x');
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = QStringLiteral("%1/folder_%2").arg(root).arg(d, 3, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder)) return false;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            QFile file(QStringLiteral("%1/file_%2.bin").arg(folder).arg(f, 3, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly)) return false;
            const qint64 n = sizeOf(d, f);
            if (file.write(chunk.constData(), n) != n) return false;
            *regularBytes += n;
        }
    }
    return true;
}

// `du -sb` of the tree: its byte count and its wall time in ms (start and exit included).
bool du(const QString &root, qint64 *bytes, double *ms) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("du"), {QStringLiteral("-sb"), root});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    *ms = double(t.nsecsElapsed()) / 1e6;
    *bytes = QString::fromLocal8Bit(p.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toLongLong();
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_files_dir_size: no temporary folder\n");
        return 1;
    }
    const QString root = dir.path() + QStringLiteral("/zuvov-files");
    qint64 regular = 0;
    if (!makeTree(root, &regular)) {
        std::fprintf(stderr, "bench_files_dir_size: cannot write the tree\n");
        return 1;
    }
    // Warm both sides once.
    qint64 duBytes = 0;
    double ms = 0;
    (void)files::dirSizeBytes(root);
    if (!du(root, &duBytes, &ms)) {
        std::fprintf(stderr, "bench_files_dir_size: du -sb failed\n");
        return 1;
    }
    std::vector<double> scanMs, duMs;
    qint64 scanned = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        scanned = files::dirSizeBytes(root);
        scanMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (du(root, &duBytes, &ms)) duMs.push_back(ms);
    }
    const double scan = median(scanMs), other = median(duMs);
    std::printf("== dirSizeBytes: %d files in %d folders, warm, median of %d runs\n", kFolders * kFilesPerFolder,
                kFolders, kRuns);
    std::printf("bytes of the regular files   %lld (written)\n", static_cast<long long>(regular));
    std::printf("dirSizeBytes                 %lld bytes%s\n", static_cast<long long>(scanned),
                scanned == regular ? "" : "  (DIFFERS from the bytes written)");
    std::printf("du -sb                       %lld bytes (also counts the %d folders' own sizes)\n",
                static_cast<long long>(duBytes), kFolders + 1);
    std::printf("dirSizeBytes ms              %.2f  (goal < 100 warm)\n", scan);
    std::printf("du -sb ms                    %.2f  (process start included)\n", other);
    std::printf("ratio to du                  %.2f  (goal <= 2.0)\n", other > 0 ? scan / other : 0.0);
    std::printf("slowest dirSizeBytes ms      %.2f\n", *std::max_element(scanMs.begin(), scanMs.end()));
    return 0;
}
