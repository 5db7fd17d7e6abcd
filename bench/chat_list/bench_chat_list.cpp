// The chat list model's row changes, in-process: prints numbers, asserts nothing.
//  1. Filling: N chats arrive one by one outside a load ("chat" rows merged as the live
//     chats of a large account arrive), at 500, 5,000 and 20,000 rows, in list order (each
//     new row lands at the bottom) and in reverse (each lands at the top). Time per row.
//  2. Moves: 10,000 new messages to chats picked across a list of 500, 5,000 and 20,000 rows;
//     each looks the chat up and merges a newer order, which moves its row to the top, as a
//     live burst does. Time per move.
//  3. For comparison, the same 10,000 events without a move: each merges an unread count
//     into its row in place. What this grows by with the list size is the cost of reaching
//     rows spread over more memory, not of keeping the index.
// Each figure is the best of a few runs, so a busy machine shows less in it.
//
//   bench_chat_list [runs] [name]   (default 3 runs; a name such as fill_reverse runs that part only)
#include <bb/cascades/datamodel.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "chats/chat_list_model.h"

namespace {

// A row as a "chat" event makes it: id, title, type, order, unread count and a last message.
QVariantMap chatRow(qint64 id, qint64 order) {
    return {{QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("title"), QStringLiteral("Chat %1").arg(id)},
            {QStringLiteral("chat_type"), QStringLiteral("private")},
            {QStringLiteral("order"), QString::number(order)},
            {QStringLiteral("unread_count"), QString::number(id % 7)},
            {QStringLiteral("last_text"), QStringLiteral("Hello %1").arg(id)},
            {QStringLiteral("last_content_type"), QStringLiteral("messageText")},
            {QStringLiteral("last_date"), QString::number(1700000000 + id)},
            {QStringLiteral("last_message_id"), QString::number(id * 1048576)}};
}

constexpr qint64 kBaseOrder = 9000000000000LL;

// Chat i (1..n) has order base - i: chat 1 is the top row.
void fill(ChatListModel &list, int n, bool topFirst) {
    for (int k = 0; k < n; ++k) {
        const qint64 id = topFirst ? k + 1 : n - k;
        list.upsertChatRow(chatRow(id, kBaseOrder - id));
    }
}

double fillNsPerRow(int n, bool topFirst) {
    bb::cascades::ArrayDataModel rows;
    ChatListModel list(&rows);
    QElapsedTimer clock;
    clock.start();
    fill(list, n, topFirst);
    const qint64 ns = clock.nsecsElapsed();
    if (rows.size() != n || list.findChatIndexById(1) != 0) std::fprintf(stderr, "fill went wrong at %d\n", n);
    return double(ns) / n;
}

// Each event looks a random chat up and merges what `change` gives for the m-th event.
template <typename Change>
double eventNs(int n, int events, Change change) {
    bb::cascades::ArrayDataModel rows;
    ChatListModel list(&rows);
    fill(list, n, true);
    QRandomGenerator rng(49);
    qint64 order = kBaseOrder;
    QElapsedTimer clock;
    clock.start();
    for (int m = 0; m < events; ++m) {
        const qint64 id = 1 + rng.bounded(n);
        if (list.findChatIndexById(id) < 0) std::fprintf(stderr, "chat %lld lost\n", static_cast<long long>(id));
        QVariantMap row{{QStringLiteral("id"), QString::number(id)}};
        change(row, m, order);
        list.upsertChatRow(row);
    }
    const qint64 ns = clock.nsecsElapsed();
    return double(ns) / events;
}

void newerOrder(QVariantMap &row, int m, qint64 &order) {
    row.insert(QStringLiteral("order"), QString::number(++order));
    row.insert(QStringLiteral("last_text"), QStringLiteral("burst %1").arg(m));
}

void otherUnreadCount(QVariantMap &row, int m, qint64 &) {
    row.insert(QStringLiteral("unread_count"), QString::number(100 + m));
}

template <typename F>
double best(int runs, F measure) {
    double out = std::numeric_limits<double>::max();
    for (int r = 0; r < runs; ++r) out = std::min(out, measure());
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    const int sizes[] = {500, 5000, 20000};
    for (const bool topFirst : {true, false})
        for (const int n : sizes)
            if (wanted(topFirst ? "fill_in_list_order" : "fill_reverse"))
                std::printf("fill_%s rows=%d us_per_row=%.2f\n", topFirst ? "in_list_order" : "reverse", n,
                            best(runs, [&] { return fillNsPerRow(n, topFirst); }) / 1000.0);
    for (const int n : sizes)
        if (wanted("moves_to_top"))
            std::printf("moves_to_top rows=%d moves=10000 us_per_move=%.2f\n", n,
                        best(runs, [&] { return eventNs(n, 10000, newerOrder); }) / 1000.0);
    for (const int n : sizes)
        if (wanted("merges_in_place"))
            std::printf("merges_in_place rows=%d merges=10000 us_per_merge=%.2f\n", n,
                        best(runs, [&] { return eventNs(n, 10000, otherUnreadCount); }) / 1000.0);
    return 0;
}
