/*
 * Shows the rows of a flat data model, keeping item widgets only for rows near the viewport: items
 * come from a per-type free pool or the ListItemProvider, are bound through updateItem, and go
 * back to the pool when they scroll out. Row heights are measured only for shown rows; the others
 * take the average of the measured ones, and a prefix sum of line tops maps between scroll offset
 * and line. realize picks the lines to keep, measures them and corrects the offset so what is on
 * screen does not jump; layoutChildren runs it on each layout pass, then applies pending scroll
 * requests. In a grid a line holds columns() rows and its height follows the cell width.
 */
#include "bb/cascades/listview.h"

#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "bb/cascades/container.h"
#include "layout_scheduler.h"

namespace bb::cascades {

namespace {
// Items for these extra lines are bound and measured before they scroll in.
constexpr int kMarginLines = 2;  // lines kept alive beyond each edge of the view
constexpr qreal kDefaultRowHeight = 120;
// Bound on the measure and re-anchor loops in realize and the scroll-to routines.
constexpr int kMaxSettleRounds = 6;
}  // namespace

// --- CustomListItem ----------------------------------------------------------

CustomListItem::CustomListItem(Container* parent) : Control(parent) {}

// The old content is deleted even when the new one is null.
void CustomListItem::setContent(Control* content) {
    if (content == m_content) return;
    delete m_content;
    m_content = content;
    if (content) content->attachTo(this);
    changed();
}

// Hidden or missing content counts as 0; the margins are part of the result.
qreal CustomListItem::contentNaturalWidth(qreal available) {
    if (!m_content || !m_content->isVisible()) return 0;
    const qreal mh = m_content->leftMargin() + m_content->rightMargin();
    return m_content->naturalWidth(available - mh) + mh;
}

qreal CustomListItem::contentHeightAt(qreal width) {
    if (!m_content || !m_content->isVisible()) return 0;
    const qreal mh = m_content->leftMargin() + m_content->rightMargin();
    return m_content->heightAt(std::max<qreal>(0, width - mh)) + m_content->topMargin() + m_content->bottomMargin();
}

// The content fills the item less its margins, never below 0.
void CustomListItem::layoutChildren() {
    if (!m_content) return;
    m_content->applyFrame(QRectF(m_content->leftMargin(), m_content->topMargin(),
                                 std::max<qreal>(0, width() - m_content->leftMargin() - m_content->rightMargin()),
                                 std::max<qreal>(0, height() - m_content->topMargin() - m_content->bottomMargin())));
}

// A one-pixel line along the bottom edge, drawn only when m_divider is set.
void CustomListItem::paintEvent(QPaintEvent*) {
    if (!m_divider) return;
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), QColor(0x80, 0x80, 0x80, 0x60));
}

// --- ListScrollStateHandler ---------------------------------------------------

ListScrollStateHandler::ListScrollStateHandler(ListView* list) : QObject(list) {
    // The handler gets the current state at once; notifyHandlers does nothing until the list has a
    // size.
    if (list) {
        list->m_stateHandlers.append(this);
        list->notifyHandlers();
    }
}

// A slot connected to one of these signals may delete this handler, so later fields are touched
// only while it lives; each signal fires only on a real change.
void ListScrollStateHandler::update(bool atBeginning, bool atEnd, const QVariantList& first) {
    QPointer<ListScrollStateHandler> self(this);
    if (atBeginning != m_atBeginning) {
        m_atBeginning = atBeginning;
        emit atBeginningChanged(atBeginning);
    }
    if (self && atEnd != m_atEnd) {
        m_atEnd = atEnd;
        emit atEndChanged(atEnd);
    }
    if (self && first != m_first) {
        m_first = first;
        emit firstVisibleItemChanged(first);
    }
}

// --- ListView ------------------------------------------------------------------

ListView::ListView(Container* parent) : Control(parent), m_viewport(new QWidget(this)), m_pool(new QWidget(this)) {
    // Recycled items are moved under this hidden widget, so they stay alive but off screen.
    m_pool->hide();
    m_layout = new StackListLayout(this);
    setHorizontalAlignment(HorizontalAlignment::Fill);
}

ListView::ListView(DataModel* model, Container* parent) : ListView(parent) { setDataModel(model); }

// Only the maps are cleared; the item widgets are deleted through their Qt parents.
ListView::~ListView() {
    // Items are widgets under the viewport or the pool and go with them.
    m_live.clear();
    m_free.clear();
}

// A model without a parent becomes owned by the list. The Init call with no mapper resets rows,
// heights and offset.
void ListView::setDataModel(DataModel* model) {
    if (model == m_model) return;
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        if (!model->parent()) model->setParent(this);
        connect(model, &DataModel::itemAdded, this, &ListView::onItemAdded);
        connect(model, &DataModel::itemRemoved, this, &ListView::onItemRemoved);
        connect(model, &DataModel::itemUpdated, this, &ListView::onItemUpdated);
        connect(model, &DataModel::itemsChanged, this, &ListView::onItemsChanged);
    }
    onItemsChanged(DataModelChangeType::Init, {});
    m_offset = 0;
    emit dataModelChanged(model);
}

// Every item of the old provider is pooled and then deleted at once, and every height is forgotten
// so rows are measured again.
void ListView::setListItemProvider(ListItemProvider* provider) {
    if (provider == m_provider) return;
    m_provider = provider;
    if (provider && !provider->parent()) provider->setParent(this);
    // Items of the old provider are not reused.
    recycleAll();
    for (auto& list : m_free) qDeleteAll(list);
    m_free.clear();
    std::fill(m_heights.begin(), m_heights.end(), -1);
    m_prefixDirty = true;
    expireChildLayout();
}

// A null or unchanged layout is ignored; the old layout is deleted, and later changes of the new
// one rebuild the line tops.
void ListView::setLayout(ListLayout* layout) {
    if (!layout || layout == m_layout) return;
    delete m_layout;
    m_layout = layout;
    layout->setParent(this);
    connect(layout, &ListLayout::changed, this, [this] {
        m_prefixDirty = true;
        expireChildLayout();
    });
    m_prefixDirty = true;
    expireChildLayout();
}

bool ListView::isGrid() const { return qobject_cast<GridListLayout*>(m_layout) != nullptr; }

// At least 1, so lineCount and cellWidth never divide by zero.
int ListView::columns() const {
    auto* g = qobject_cast<GridListLayout*>(m_layout);
    return g ? std::max(1, g->columnCount()) : 1;
}

// Rounds up: 10 rows in 3 columns make 4 lines.
int ListView::lineCount() const { return (m_rowCount + columns() - 1) / columns(); }

// Width less the gaps, split evenly: width 330, 3 columns, spacing 15 gives (330 - 30) / 3 = 100.
qreal ListView::cellWidth() const {
    auto* g = qobject_cast<GridListLayout*>(m_layout);
    if (!g) return width();
    const int n = columns();
    return std::max<qreal>(0, (width() - (n - 1) * g->horizontalCellSpacing()) / n);
}

// Mean of the measured heights, or 120 before any row is measured.
qreal ListView::estimatedHeight() const {
    return m_measuredCount > 0 ? m_measuredSum / m_measuredCount : kDefaultRowHeight;
}

// Grid lines: cell height from width and aspect ratio, plus spacing except under the last line.
// List lines: measured height, else the estimate.
qreal ListView::lineHeight(int line) const {
    if (auto* g = qobject_cast<GridListLayout*>(m_layout)) {
        const qreal cell = cellWidth() / g->cellAspectRatio();
        return cell + (line < lineCount() - 1 ? g->verticalCellSpacing() : 0);
    }
    const qreal h = m_heights[size_t(line)];
    return h >= 0 ? h : estimatedHeight();
}

// m_prefix[i] is the top of line i and m_prefix[n] the content height; rebuilt when dirty or when
// the line count changed. Unmeasured lines read the current estimate, so any new measurement moves
// them all.
void ListView::ensurePrefix() {
    if (!m_prefixDirty && m_prefix.size() == size_t(lineCount()) + 1) return;
    const int n = lineCount();
    m_prefix.assign(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) m_prefix[size_t(i) + 1] = m_prefix[size_t(i)] + lineHeight(i);
    m_prefixDirty = false;
}

// Clamped to 0..lineCount, so lineTop(lineCount()) is the content end.
qreal ListView::lineTop(int line) {
    ensurePrefix();
    return m_prefix[size_t(std::clamp(line, 0, lineCount()))];
}

// The cache is rebuilt even from a const call.
qreal ListView::contentHeight() const {
    const_cast<ListView*>(this)->ensurePrefix();
    return m_prefix.empty() ? 0 : m_prefix.back();
}

qreal ListView::maxOffset() { return std::max<qreal>(0, contentHeight() - viewportHeight()); }

int ListView::lineAtOffset(qreal y) {
    ensurePrefix();
    const int n = lineCount();
    if (n == 0) return -1;
    // The last line whose top is at or above y.
    auto it = std::upper_bound(m_prefix.begin(), m_prefix.begin() + n, y);
    return std::clamp(int(it - m_prefix.begin()) - 1, 0, n - 1);
}

// A running sum and count keep the average cheap: a first measurement adds the height, a later one
// adds only the difference.
void ListView::setLineHeight(int line, qreal h) {
    qreal& slot = m_heights[size_t(line)];
    if (slot < 0) {
        m_measuredSum += h;
        ++m_measuredCount;
    } else {
        m_measuredSum += h - slot;
    }
    slot = h;
    // The guessed height of every row not measured yet follows the measured ones.
    m_prefixDirty = true;
}

// The most recently pooled item of the same type is reused; otherwise one is created. Null without
// a provider or when creation fails, and realize then skips the row.
VisualNode* ListView::obtainItem(const QString& type) {
    QList<VisualNode*>& free = m_free[type];
    if (!free.isEmpty()) {
        VisualNode* item = free.takeLast();
        item->attachTo(m_viewport);
        return item;
    }
    if (!m_provider) return nullptr;
    VisualNode* item = m_provider->createItem(this, type);
    if (!item) return nullptr;
    ++m_created;
    item->attachTo(m_viewport);
    return item;
}

// Nothing is bound without both provider and model; the index path is just the row.
void ListView::bind(int row, VisualNode* item, const QString& type) {
    if (!m_provider || !m_model) return;
    ++m_binds;
    const QVariantList path{row};
    m_provider->updateItem(this, item, type, path, m_model->data(path));
}

// The row leaves m_live and its item joins the pool under its type; a null item is just dropped.
void ListView::recycle(int row) {
    auto it = m_live.find(row);
    if (it == m_live.end()) return;
    Live live = it.value();
    m_live.erase(it);
    if (!live.item) return;
    live.item->attachTo(m_pool);
    m_free[live.type].append(live.item);
}

void ListView::recycleAll() {
    const QList<int> rows = m_live.keys();
    for (int row : rows) recycle(row);
}

// The flag stops re-entry from measuring or binding. Without model, provider or a size, every item
// is pooled.
void ListView::realize(bool remeasureLive) {
    if (m_realizing) return;
    if (!m_model || !m_provider || !laidOut()) {
        recycleAll();
        updateEdges();
        return;
    }
    m_realizing = true;
    const bool grid = isGrid();
    const qreal itemW = cellWidth();
    // A list scrolled to its end stays there when its rows change height (a row grows, rows
    // measured for the first time), so what comes in at the end shows; only a list that also
    // shows its beginning keeps that instead.
    const bool keepEnd = !grid && m_offset > 0.5 && m_offset >= maxOffset() - 0.5;
    // Each round recomputes the window from the offset, pools rows outside it, creates and
    // measures rows inside, and repeats only if a height changed, since new heights move the
    // window.
    for (int round = 0; round < kMaxSettleRounds; ++round) {
        m_offset = std::clamp<qreal>(m_offset, 0, maxOffset());
        const int lines = lineCount();
        int firstLine = 0, lastLine = -1;
        int anchor = 0;
        if (lines > 0) {
            anchor = lineAtOffset(m_offset);
            firstLine = std::max(0, anchor - kMarginLines);
            lastLine = std::min(lines - 1, lineAtOffset(m_offset + viewportHeight()) + kMarginLines);
        }
        const int firstRow = firstLine * columns();
        const int lastRow = std::min(m_rowCount - 1, (lastLine + 1) * columns() - 1);
        // keys() is a copy, so recycle may erase entries during the loop.
        for (int row : m_live.keys())
            if (row < firstRow || row > lastRow) recycle(row);
        // Rows measured above what is on screen, and the guessed height of all those not
        // measured yet, must not move it: the first row on screen whose height is known stays
        // where it is (a row measured for the first time moves those under it). A list at its
        // beginning stays there.
        int kept = anchor;
        // The first measured line from the anchor on, up to lastLine; at offset 0 the anchor
        // itself.
        if (!grid && m_offset > 0)
            while (kept < lastLine && m_heights[size_t(kept)] < 0) ++kept;
        // Screen position of that line before this round's measurements.
        const qreal keptTopOnScreen = lines > 0 ? lineTop(kept) - m_offset : 0;
        bool heightsChanged = false;
        for (int row = firstRow; row <= lastRow; ++row) {
            auto it = m_live.find(row);
            // Measured on a layout pass (the width may have changed), after a rebind, or when
            // newly bound.
            bool measure = remeasureLive || (it != m_live.end() && it->rebound);
            if (it == m_live.end()) {
                const QString type = m_model->itemType(QVariantList{row});
                VisualNode* item = obtainItem(type);
                if (!item) continue;
                it = m_live.insert(row, Live{item, type});
                bind(row, item, type);
                measure = true;
            }
            // Grid cells are not measured; their height follows the width.
            if (grid || !measure) continue;
            it->rebound = false;
            auto* ctl = qobject_cast<Control*>(it->item);
            // Hidden or non-Control items count as 0 high.
            const qreal h = ctl && ctl->isVisible() ? ctl->heightAt(itemW) : 0;
            if (m_heights[size_t(row)] != h) {
                setLineHeight(row, h);
                heightsChanged = true;
            }
        }
        if (!heightsChanged) break;
        // At the end the list stays at the end; otherwise the kept line returns to its old screen
        // position. Example: top 500, offset 450 (50 on screen); a row above grows by 40, the top
        // becomes 540, the offset 490.
        if (keepEnd)
            m_offset = maxOffset();
        else if (lines > 0)
            m_offset = lineTop(kept) - keptTopOnScreen;
        // Later rounds measure only newly bound rows.
        remeasureLive = false;
    }
    // Final clamp, then items are placed and the edges updated once the guard is off.
    m_offset = std::clamp<qreal>(m_offset, 0, maxOffset());
    placeItems();
    m_realizing = false;
    updateEdges();
}

// y is relative to the offset, so margin rows above the viewport get negative y; a grid column is
// row % columns.
void ListView::placeItems() {
    const qreal itemW = cellWidth();
    auto* g = qobject_cast<GridListLayout*>(m_layout);
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        auto* ctl = qobject_cast<Control*>(it->item);
        if (!ctl) continue;
        const int row = it.key();
        const int line = lineOfRow(row);
        const qreal y = lineTop(line) - m_offset;
        if (g) {
            const int col = row % columns();
            const qreal cellH = itemW / g->cellAspectRatio();
            ctl->applyFrame(QRectF(col * (itemW + g->horizontalCellSpacing()), y, itemW, cellH));
        } else {
            ctl->applyFrame(QRectF(0, y, itemW, lineHeight(line)));
        }
    }
}

// The first visible row is the first row of the line at the offset plus half a pixel.
void ListView::updateEdges() {
    const qreal maxOff = maxOffset();
    m_atBeginning = m_offset <= 0.5;
    m_atEnd = m_offset >= maxOff - 0.5;
    m_firstVisible = m_rowCount > 0 ? lineAtOffset(m_offset + 0.5) * columns() : -1;
    if (m_firstVisible >= 0 && m_firstVisible < m_rowCount && !isGrid()) {
        // A row scrolled out but for less than a pixel still counts as not visible.
        const int line = lineOfRow(m_firstVisible);
        if (lineTop(line) + lineHeight(line) <= m_offset + 0.5 && m_firstVisible + 1 < m_rowCount) ++m_firstVisible;
    }
    // The flag merges several updates before the queued call into one report.
    if (!m_notifyQueued) {
        m_notifyQueued = true;
        // Reported after the current layout or scroll step, never from inside it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_notifyQueued = false;
                notifyHandlers();
            },
            Qt::QueuedConnection);
    }
}

// The list is copied since a handler may change it; entries that are gone are skipped.
void ListView::notifyHandlers() {
    if (!laidOut()) return;  // edges are unknown until the list has a size
    const QVariantList first = m_firstVisible >= 0 ? QVariantList{m_firstVisible} : QVariantList{};
    const auto handlers = m_stateHandlers;
    for (const auto& h : handlers)
        if (h) h->update(m_atBeginning, m_atEnd, first);
}

QVariantList ListView::firstVisibleItem() const {
    return m_firstVisible >= 0 ? QVariantList{m_firstVisible} : QVariantList{};
}

// Includes the margin rows, not only those on screen.
QList<int> ListView::shownRows() const { return m_live.keys(); }

VisualNode* ListView::itemForRow(int row) const {
    auto it = m_live.find(row);
    return it == m_live.end() ? nullptr : it->item;
}

int ListView::rowOfItem(const VisualNode* item) const {
    for (auto it = m_live.begin(); it != m_live.end(); ++it)
        if (it->item == item) return it.key();
    return -1;
}

// The list takes any offered width and reports no content height of its own.
qreal ListView::contentNaturalWidth(qreal available) { return available; }

qreal ListView::contentHeightAt(qreal) { return 0; }

// The viewport covers the list; every live row is measured again, then pending scrolls run now
// that sizes are known.
void ListView::layoutChildren() {
    m_viewport->setGeometry(rect());
    if (isGrid()) m_prefixDirty = true;  // cell heights follow the width
    realize(true);
    applyPending();
}

// Scrolling to the end binds new rows whose heights move maxOffset, so it repeats until the offset
// is within half a pixel after at least one realize.
void ListView::scrollToEndNow() {
    for (int round = 0; round < kMaxSettleRounds; ++round) {
        const qreal target = maxOffset();
        if (std::abs(m_offset - target) < 0.5 && round > 0) break;
        m_offset = target;
        realize(false);
    }
}

// Before the list has a size, the request stays in m_pending until layoutChildren. Sticking to the
// end runs before the request; scrolled is emitted each call.
void ListView::applyPending() {
    if (!laidOut()) return;
    const Pending p = m_pending;
    m_pending = Pending::None;
    if (m_stickEnd) {
        m_stickEnd = false;
        scrollToEndNow();
    }
    switch (p) {
        case Pending::Beginning:
            m_offset = 0;
            realize(false);
            break;
        case Pending::End:
            scrollToEndNow();
            break;
        // Out-of-range rows are ignored; the loop settles on the row's line top like
        // scrollToEndNow.
        case Pending::Row:
            if (m_pendingRow >= 0 && m_pendingRow < m_rowCount) {
                const int line = lineOfRow(m_pendingRow);
                for (int round = 0; round < kMaxSettleRounds; ++round) {
                    const qreal target = lineTop(line);
                    if (std::abs(m_offset - target) < 0.5 && round > 0) break;
                    m_offset = target;
                    realize(false);
                }
            }
            break;
        case Pending::None:
            break;
    }
    emit scrolled();
}

// The animation type is ignored; the scroll happens at once if laid out, and a pass is scheduled.
void ListView::scrollToPosition(ScrollPosition::Type position, ScrollAnimation::Type) {
    m_pending = position == ScrollPosition::End ? Pending::End : Pending::Beginning;
    applyPending();
    layout::schedule();
}

void ListView::scrollToItem(const QVariantList& indexPath, ScrollAnimation::Type) {
    if (indexPath.size() != 1) return;
    m_pending = Pending::Row;
    m_pendingRow = indexPath.first().toInt();
    applyPending();
    layout::schedule();
}

// realize clamps the new offset to the content.
void ListView::scroll(float dy, ScrollAnimation::Type) {
    m_offset += dy;
    realize(false);
    layout::schedule();  // layout frames of items that appeared
    emit scrolled();
}

// Expires every cached size and runs the pass and its reports now.
void ListView::refresh() {
    layout::invalidate();
    layout::flush();
}

// Only pooled items are released; live ones stay.
void ListView::releaseRecycledItems() {
    // Deferred: the signal that led here may have come from one of them.
    for (const QList<VisualNode*>& items : qAsConst(m_free))
        for (VisualNode* item : items) item->deleteLater();
    m_free.clear();
}

void ListView::wheelEvent(QWheelEvent* event) {
    // Raw angleDelta units (120 per notch) become pixels; a positive delta scrolls toward the top.
    scroll(float(-event->angleDelta().y()));
    event->accept();
}

// --- model changes ---------------------------------------------------------------

void ListView::afterRowChange() {
    m_prefixDirty = true;
    expireChildLayout();
}

// Non-flat paths rebuild everything. Live rows at or after the insert shift down, and the new row
// gets an unknown height.
void ListView::onItemAdded(QVariantList indexPath) {
    if (indexPath.size() != 1) return onItemsChanged(DataModelChangeType::Init, {});
    const int row = indexPath.first().toInt();
    const bool wasAtEnd = m_atEnd, wasAtBeginning = m_atBeginning;
    const int anchorRow = m_firstVisible;
    QMap<int, Live> shifted;
    for (auto it = m_live.begin(); it != m_live.end(); ++it)
        shifted.insert(it.key() >= row ? it.key() + 1 : it.key(), it.value());
    m_live = shifted;
    ++m_rowCount;
    if (!isGrid()) m_heights.insert(m_heights.begin() + row, -1.0);
    m_prefixDirty = true;
    const bool keepTop = m_stick == ListViewStickToEdgePolicy::Beginning && wasAtBeginning;
    // A row inserted at or above the first visible one pushes the offset down by the estimate so
    // the visible rows stay put, unless the list sticks to its beginning and was there.
    if (!isGrid() && anchorRow >= 0 && row <= anchorRow && !keepTop && laidOut() && m_offset > 0.5)
        m_offset += estimatedHeight();
    // Handled by applyPending on the next layout pass.
    if (m_stick == ListViewStickToEdgePolicy::End && wasAtEnd) m_stickEnd = true;
    afterRowChange();
}

void ListView::onItemRemoved(QVariantList indexPath) {
    if (indexPath.size() != 1) return onItemsChanged(DataModelChangeType::Init, {});
    const int row = indexPath.first().toInt();
    if (row < 0 || row >= m_rowCount) return;
    const int anchorRow = m_firstVisible;
    // Removing a row above the first visible one pulls the offset up by its height.
    if (!isGrid() && row < anchorRow) m_offset -= lineHeight(row);
    recycle(row);
    QMap<int, Live> shifted;
    for (auto it = m_live.begin(); it != m_live.end(); ++it)
        shifted.insert(it.key() > row ? it.key() - 1 : it.key(), it.value());
    m_live = shifted;
    --m_rowCount;
    // The removed height leaves the running average.
    if (!isGrid()) {
        if (m_heights[size_t(row)] >= 0) {
            m_measuredSum -= m_heights[size_t(row)];
            --m_measuredCount;
        }
        m_heights.erase(m_heights.begin() + row);
    }
    // The shifted rows show other data now (their index changed).
    for (auto it = m_live.begin(); it != m_live.end(); ++it)
        if (it.key() >= row) bind(it.key(), it->item, it->type);
    afterRowChange();
}

// Rows not shown are ignored. A changed type pools the item so realize creates one of the new
// type.
void ListView::onItemUpdated(QVariantList indexPath) {
    if (indexPath.size() != 1) return;
    const int row = indexPath.first().toInt();
    auto it = m_live.find(row);
    if (it == m_live.end()) return;  // bound when it is shown
    const QString type = m_model ? m_model->itemType(indexPath) : it->type;
    if (type != it->type) {
        recycle(row);
    } else {
        bind(row, it->item, it->type);
        // Measured again before the list next places its rows or scrolls: a scroll made right
        // after the change ends where the changed row ends.
        it->rebound = true;
    }
    afterRowChange();
}

// Without a mapper everything resets to the new count at offset 0.
void ListView::onItemsChanged(DataModelChangeType::Type, QSharedPointer<IndexMapper> mapper) {
    const int newCount = m_model ? m_model->childCount(QVariantList{}) : 0;
    const bool wasAtEnd = m_atEnd, wasAtBeginning = m_atBeginning;
    if (!mapper) {
        recycleAll();
        m_rowCount = newCount;
        m_heights.assign(isGrid() ? 0 : size_t(newCount), -1.0);
        m_measuredSum = 0;
        m_measuredCount = 0;
        m_offset = 0;
        m_prefixDirty = true;
        afterRowChange();
        return;
    }
    // Keep the first visible row where it is on screen.
    const int anchorRow = m_firstVisible;
    // Distance from the anchor row's top to the viewport top, restored after the move.
    const qreal anchorDelta = anchorRow >= 0 && anchorRow < m_rowCount ? m_offset - lineTop(lineOfRow(anchorRow)) : 0;
    QMap<int, Live> moved;
    // Live items follow their rows to the new index; rows that map nowhere, or past the new count,
    // go to the pool.
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        QVariantList np;
        int repl = -1;
        if (mapper->newIndexPath(&np, &repl, QVariantList{it.key()}) && np.size() == 1 && np.first().toInt() < newCount)
            moved.insert(np.first().toInt(), it.value());
        else
            m_free[it->type].append(it->item), it->item->attachTo(m_pool);
    }
    m_live = moved;
    // Known heights move with their rows; the average is recomputed from scratch.
    std::vector<qreal> heights(isGrid() ? 0 : size_t(newCount), -1.0);
    if (!isGrid()) {
        for (int old = 0; old < m_rowCount; ++old) {
            QVariantList np;
            int repl = -1;
            if (m_heights[size_t(old)] >= 0 && mapper->newIndexPath(&np, &repl, QVariantList{old}) && np.size() == 1) {
                const int n = np.first().toInt();
                if (n >= 0 && n < newCount) heights[size_t(n)] = m_heights[size_t(old)];
            }
        }
    }
    m_heights = std::move(heights);
    m_measuredSum = 0;
    m_measuredCount = 0;
    for (qreal h : m_heights)
        if (h >= 0) {
            m_measuredSum += h;
            ++m_measuredCount;
        }
    int newAnchor = anchorRow;
    if (anchorRow >= 0) {
        QVariantList np;
        int repl = -1;
        if (mapper->newIndexPath(&np, &repl, QVariantList{anchorRow}) && np.size() == 1) newAnchor = np.first().toInt();
    }
    m_rowCount = newCount;
    m_prefixDirty = true;
    // Sticking to the beginning wins over the anchor; otherwise the anchor's new top plus the old
    // distance.
    if (m_stick == ListViewStickToEdgePolicy::Beginning && wasAtBeginning)
        m_offset = 0;
    else if (newAnchor >= 0 && newAnchor < m_rowCount && laidOut())
        m_offset = lineTop(lineOfRow(newAnchor)) + anchorDelta;
    if (m_stick == ListViewStickToEdgePolicy::End && wasAtEnd) m_stickEnd = true;
    // Rows keep their items but their index paths moved: bind them again.
    for (auto it = m_live.begin(); it != m_live.end(); ++it) bind(it.key(), it->item, it->type);
    afterRowChange();
}

}  // namespace bb::cascades
