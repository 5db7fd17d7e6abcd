// Parsing a public proxy list of 10,000 lines (links, comments and noise), as the interface
// does on its thread after a fetch: best and median of 20 runs.
#include "proxy/proxy_candidate.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

int main() {
    QString text;
    for (int i = 0; i < 10000; ++i) {
        if (i % 50 == 0) {
            text += QStringLiteral("# section %1\r\n").arg(i);
        } else {
            text +=
                QStringLiteral("tg://proxy?server=p%1.example.net&port=%2&secret=ee%3aabbccddeeff00112233445566\r\n")
                    .arg(i)
                    .arg(443 + i % 7)
                    .arg(i, 8, 16, QLatin1Char('0'));
        }
    }
    std::vector<double> ms;
    int entries = 0;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        entries = parseMtprotoProxyListText(text).size();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("proxy list parse: 10000 lines, %d entries: best %.2f ms, median %.2f ms (goal: under 50 ms)\n",
                entries, ms.front(), ms[ms.size() / 2]);
    return 0;
}
