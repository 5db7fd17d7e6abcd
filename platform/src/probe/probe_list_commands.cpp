// Probe commands that watch a ListView over time: the changes its model reports, the frames
// that painted it (with the rows on screen at that moment) and a fling measured frame by frame.
// Watching starts with "watch" and lasts while the list exists; the records are kept in
// bounded rings, so a forgotten watch cannot grow the program's memory without limit.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <ctime>

#include "bb/cascades/application.h"
#include "bb/cascades/datamodel.h"
#include "bb/cascades/listview.h"
#include "corvid/probe/probe.h"

namespace corvid::probe {

using namespace bb::cascades;

namespace {

constexpr int kMaxRecords = 4096;
// Paint events closer together than this belong to one frame (one backing store sync).
constexpr qint64 kFrameGapNs = 1000000;

// CLOCK_MONOTONIC in milliseconds: the clock of Python's time.monotonic() and of the
// simulated library's request log, so a harness can line the three up.
double monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Rows whose items intersect the list's own rectangle (the live rows may reach past it).
QJsonArray rowsOnScreen(ListView* list) {
    QJsonArray out;
    const QRect area = list->rect();
    QList<int> rows = list->shownRows();
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        VisualNode* item = list->itemForRow(row);
        if (!item || item->isHidden()) continue;
        const QRect r(item->mapTo(list, QPoint(0, 0)), item->size());
        if (r.intersects(area)) out.append(row);
    }
    return out;
}

class ListWatch : public QObject {
public:
    static constexpr const char* kName = "corvid_probe_list_watch";

    explicit ListWatch(ListView* list) : QObject(list), m_list(list) {
        setObjectName(QString::fromLatin1(kName));
        attachModel(list->dataModel());
        connect(list, &ListView::dataModelChanged, this, [this](DataModel* model) {
            record(QJsonObject{{"kind", "model_replaced"}});
            attachModel(model);
        });
        qApp->installEventFilter(this);
    }
    ~ListWatch() override { qApp->removeEventFilter(this); }

    void reset() {
        m_changes = QJsonArray();
        m_frames = QJsonArray();
        m_lastPaintNs = -1;
        m_clock.restart();
    }
    QJsonArray changes() const { return m_changes; }
    QJsonArray frames() const { return m_frames; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !m_list) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || (w != m_list && !m_list->isAncestorOf(w))) return false;
        const qint64 now = m_clock.nsecsElapsed();
        const bool sameFrame = m_lastPaintNs >= 0 && now - m_lastPaintNs < kFrameGapNs;
        m_lastPaintNs = now;
        if (sameFrame) return false;
        DataModel* model = m_list->dataModel();
        append(m_frames,
               QJsonObject{
                   {"at", monotonicMs()}, {"rows", rowsOnScreen(m_list)}, {"size", model ? model->childCount({}) : 0}});
        return false;
    }

private:
    void attachModel(DataModel* model) {
        if (m_model) disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        m_size = model ? model->childCount({}) : 0;
        if (!model) return;
        connect(model, &DataModel::itemAdded, this,
                [this](const QVariantList& p) { recordRow("added", p.value(0).toInt(), 1); });
        connect(model, &DataModel::itemRemoved, this,
                [this](const QVariantList& p) { recordRow("removed", p.value(0).toInt(), -1); });
        connect(model, &DataModel::itemUpdated, this,
                [this](const QVariantList& p) { recordRow("updated", p.value(0).toInt(), 0); });
        connect(model, &DataModel::itemsChanged, this, &ListWatch::recordBlock);
    }
    void recordRow(const char* kind, int index, int delta) {
        m_size += delta;
        record(QJsonObject{{"kind", kind}, {"index", index}, {"count", 1}, {"size", m_size}});
    }
    // A block change: where the rows went in is read back from the index mapper (the first
    // old row that moved), or is the end when none moved.
    void recordBlock(DataModelChangeType::Type type, QSharedPointer<IndexMapper> mapper) {
        const int before = m_size;
        m_size = m_model ? m_model->childCount({}) : 0;
        QJsonObject o{{"kind", type == DataModelChangeType::Init ? "reset" : "block"},
                      {"count", m_size - before},
                      {"size", m_size}};
        if (mapper && type == DataModelChangeType::AddRemove) {
            int at = before;
            for (int row = 0; row < before; ++row) {
                QVariantList moved;
                if (mapper->newIndexPath(&moved, nullptr, QVariantList{row}) && moved.value(0).toInt() != row) {
                    at = row;
                    break;
                }
            }
            o.insert("index", at);
        }
        record(o);
    }
    void record(QJsonObject o) {
        o.insert("at", monotonicMs());
        append(m_changes, o);
    }
    static void append(QJsonArray& ring, const QJsonObject& o) {
        if (ring.size() >= kMaxRecords) ring.removeFirst();
        ring.append(o);
    }

    QPointer<ListView> m_list;
    QPointer<DataModel> m_model;
    int m_size = 0;
    QJsonArray m_changes;
    QJsonArray m_frames;
    QElapsedTimer m_clock;
    qint64 m_lastPaintNs = -1;
};

ListView* listOf(const QJsonObject& req, QJsonObject* error) {
    auto* list = qobject_cast<ListView*>(findControl(req));
    if (!list) *error = errorReply(QStringLiteral("no list named \"%1\"").arg(req.value("name").toString()));
    return list;
}

// ListWatch has no meta-object of its own, so it is found by its object name.
ListWatch* watchOf(ListView* list) {
    return static_cast<ListWatch*>(
        list->findChild<QObject*>(QString::fromLatin1(ListWatch::kName), Qt::FindDirectChildrenOnly));
}

QJsonObject cmdWatch(const QJsonObject& req) {
    QJsonObject error;
    ListView* list = listOf(req, &error);
    if (!list) return error;
    ListWatch* watch = watchOf(list);
    if (!watch) watch = new ListWatch(list);
    watch->reset();
    return okReply(QJsonObject{{"at", monotonicMs()}});
}

// Read without running layout or events, so polling does not itself paint the list.
QJsonObject cmdWatched(const QJsonObject& req) {
    QJsonObject error;
    ListView* list = listOf(req, &error);
    if (!list) return error;
    ListWatch* watch = watchOf(list);
    if (!watch) return errorReply(QStringLiteral("the list is not watched (send \"watch\" first)"));
    return okReply(QJsonObject{{"at", monotonicMs()},
                               {"changes", watch->changes()},
                               {"frames", watch->frames()},
                               {"size", list->dataModel() ? list->dataModel()->childCount({}) : 0},
                               {"firstVisible", list->firstVisibleItem().value(0, -1).toInt()}});
}

// Scrolls by "dy" pixels a frame (negative: towards the beginning) until the list reaches the
// edge it moves to or "max_frames" have run. Each frame scrolls, runs the layout pass and lets
// the window repaint, as a fling's animation step does.
QJsonObject cmdFling(const QJsonObject& req) {
    QJsonObject error;
    ListView* list = listOf(req, &error);
    if (!list) return error;
    const float dy = float(req.value("dy").toDouble(-240));
    if (dy == 0) return errorReply("fling needs a \"dy\" other than 0");
    const int maxFrames = std::clamp(req.value("max_frames").toInt(100000), 1, 1000000);
    flushLayout();
    QCoreApplication::processEvents();
    const qint64 bindsBefore = list->bindCount();
    const int createdBefore = list->createdItemCount();
    QJsonArray frameMs;
    QJsonArray firstRows;  // the first visible row after each frame, to find what a slow one showed
    QElapsedTimer total;
    total.start();
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (dy < 0 ? list->isAtBeginning() : list->isAtEnd()) break;
        QElapsedTimer t;
        t.start();
        list->scroll(dy);
        flushLayout();
        QCoreApplication::processEvents();
        frameMs.append(double(t.nsecsElapsed()) / 1e6);
        firstRows.append(list->firstVisibleItem().value(0, -1).toInt());
    }
    return okReply(QJsonObject{{"frames", frameMs},
                               {"firstRows", firstRows},
                               {"seconds", double(total.nsecsElapsed()) / 1e9},
                               {"binds", double(list->bindCount() - bindsBefore)},
                               {"created", list->createdItemCount() - createdBefore},
                               {"atBeginning", list->isAtBeginning()},
                               {"atEnd", list->isAtEnd()}});
}

// A row's activation as a tap on it gives it ("triggered"), also while the list is hidden:
// a tap opens a page over the list, and a second tap arriving before the page settles would
// reach the list's row all the same.
QJsonObject cmdTrigger(const QJsonObject& req) {
    QJsonObject error;
    ListView* list = listOf(req, &error);
    if (!list) return error;
    const int row = req.value("row").toInt(-1);
    const int rows = list->dataModel() ? list->dataModel()->childCount({}) : 0;
    if (row < 0 || row >= rows) return errorReply(QStringLiteral("no row %1 (the list has %2)").arg(row).arg(rows));
    list->emitTriggered(QVariantList{row});
    flushLayout();
    QCoreApplication::processEvents();
    return okReply();
}

}  // namespace

void installListCommands() {
    registerCommand("trigger", cmdTrigger);
    registerCommand("watch", cmdWatch);
    registerCommand("watched", cmdWatched);
    registerCommand("fling", cmdFling);
}

}  // namespace corvid::probe
