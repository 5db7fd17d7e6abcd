#pragma once
// A list over a DataModel that builds rows through a ListItemProvider.
//
// The list virtualises: it creates items only for the rows on screen plus a few
// rows of margin on each side, and recycles items of rows that leave the screen
// (per item type). updateItem() runs when a row is first shown on an item, when an
// item is recycled for another row, and after every itemUpdated() of a shown row
// (ArrayDataModel::replace, also with an equal value). Items belong to the list.
//
// Rows are as high as their item needs at the list's width (StackListLayout) or
// cells of a grid (GridListLayout). Heights of rows never shown are estimated from
// the rows seen so far; the scroll position is kept on the first visible row when
// estimates change.

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QVariantList>
#include <vector>

#include "control.h"
#include "datamodel.h"

namespace bb::cascades {

class ListView;

class ListItemProvider : public QObject {
    Q_OBJECT
public:
    explicit ListItemProvider(QObject* parent = nullptr) : QObject(parent) {}
    virtual VisualNode* createItem(ListView* list, const QString& type) = 0;
    virtual void updateItem(ListView* list, VisualNode* listItem, const QString& type, const QVariantList& indexPath,
                            const QVariant& data) = 0;
};

class Container;

class CustomListItem : public Control {
    Q_OBJECT
public:
    explicit CustomListItem(Container* parent = nullptr);
    void setContent(Control* content);  // owned; replaces and deletes the old one
    Control* content() const { return m_content; }
    void setDividerVisible(bool v) {
        m_divider = v;
        changed();
    }
    bool dividerVisible() const { return m_divider; }
    void setHighlightAppearance(HighlightAppearance::Type h) { m_highlight = h; }
    HighlightAppearance::Type highlightAppearance() const { return m_highlight; }

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void layoutChildren() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Control> m_content;
    bool m_divider = true;
    HighlightAppearance::Type m_highlight = HighlightAppearance::Default;
};

class ListLayout : public QObject {
    Q_OBJECT
public:
    explicit ListLayout(QObject* parent = nullptr) : QObject(parent) {}
signals:
    void changed();
};

class StackListLayout : public ListLayout {
    Q_OBJECT
public:
    explicit StackListLayout(QObject* parent = nullptr) : ListLayout(parent) {}
    void setHeaderMode(int) {}
};

// Rows of `columnCount` cells; a cell is as wide as the columns allow and
// width / cellAspectRatio high.
class GridListLayout : public ListLayout {
    Q_OBJECT
public:
    explicit GridListLayout(QObject* parent = nullptr) : ListLayout(parent) {}
    void setColumnCount(int n) {
        m_columns = n < 1 ? 1 : n;
        emit changed();
    }
    int columnCount() const { return m_columns; }
    void setCellAspectRatio(float r) {
        m_aspect = r > 0 ? r : 1.0f;
        emit changed();
    }
    float cellAspectRatio() const { return m_aspect; }
    void setHorizontalCellSpacing(float s) {
        m_hSpacing = s;
        emit changed();
    }
    void setVerticalCellSpacing(float s) {
        m_vSpacing = s;
        emit changed();
    }
    float horizontalCellSpacing() const { return m_hSpacing; }
    float verticalCellSpacing() const { return m_vSpacing; }

private:
    int m_columns = 4;
    float m_aspect = 1.0f;
    float m_hSpacing = 0, m_vSpacing = 0;
};

class ListScrollStateHandler;

class ListView : public Control {
    Q_OBJECT
public:
    explicit ListView(Container* parent = nullptr);
    explicit ListView(DataModel* model, Container* parent = nullptr);
    ~ListView() override;

    // A model or provider without a parent becomes the list's.
    void setDataModel(DataModel* model);
    DataModel* dataModel() const { return m_model; }
    void setListItemProvider(ListItemProvider* provider);
    ListItemProvider* listItemProvider() const { return m_provider; }
    void setLayout(ListLayout* layout);  // owned
    ListLayout* layout() const { return m_layout; }

    void setScrollRole(ScrollRole::Type r) { m_scrollRole = r; }
    ScrollRole::Type scrollRole() const { return m_scrollRole; }
    void setStickToEdgePolicy(ListViewStickToEdgePolicy::Type p) { m_stick = p; }
    ListViewStickToEdgePolicy::Type stickToEdgePolicy() const { return m_stick; }

    void scrollToPosition(ScrollPosition::Type position, ScrollAnimation::Type animation = ScrollAnimation::Default);
    void scrollToItem(const QVariantList& indexPath, ScrollAnimation::Type animation = ScrollAnimation::Default);
    // Scrolls by a number of pixels (positive: towards the end), as a drag does.
    void scroll(float dy, ScrollAnimation::Type animation = ScrollAnimation::None);
    qreal scrollOffset() const { return m_offset; }
    qreal contentHeight() const;

    // State after the last layout.
    bool isAtBeginning() const { return m_atBeginning; }
    bool isAtEnd() const { return m_atEnd; }
    QVariantList firstVisibleItem() const;

    // Rows with a live item, in row order, and the item of a row (null when none).
    QList<int> shownRows() const;
    VisualNode* itemForRow(int row) const;
    // The row an item shows, -1 for none.
    int rowOfItem(const VisualNode* item) const;
    // Counters for tests and benchmarks.
    int createdItemCount() const { return m_created; }
    qint64 bindCount() const { return m_binds; }

    // Makes the item layout match the model and the scroll position now.
    void refresh();
    // Deletes the items kept for reuse (those of rows no longer shown) and whatever they hold;
    // rows shown later get new items. Items on screen stay. A screen that leaves a long list
    // calls it after emptying the model, so the items of its busiest moment do not stay.
    void releaseRecycledItems();
    void emitTriggered(const QVariantList& indexPath) { emit triggered(indexPath); }

signals:
    void triggered(QVariantList indexPath);
    void dataModelChanged(bb::cascades::DataModel* model);
    void scrolled();

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void layoutChildren() override;
    // The list is as large as its place gives it, whatever its rows hold.
    bool sizeFollowsChildren() const override { return false; }
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Live {
        VisualNode* item;
        QString type;
        // Bound again since it was measured: its height is taken anew by the next realize.
        bool rebound = false;
    };
    enum class Pending { None, Beginning, End, Row };
    bool isGrid() const;
    int columns() const;
    int lineCount() const;
    int lineOfRow(int row) const { return row / columns(); }
    qreal lineHeight(int line) const;
    qreal estimatedHeight() const;
    void ensurePrefix();
    qreal lineTop(int line);
    int lineAtOffset(qreal y);
    qreal maxOffset();
    qreal viewportHeight() const { return height(); }
    qreal cellWidth() const;
    bool laidOut() const { return width() > 0 && height() > 0; }
    // Creates, binds, measures and recycles items for the current offset.
    void realize(bool remeasureLive);
    void placeItems();
    void bind(int row, VisualNode* item, const QString& type);
    void recycle(int row);
    void recycleAll();
    VisualNode* obtainItem(const QString& type);
    void setLineHeight(int line, qreal h);
    void updateEdges();
    void notifyHandlers();
    void applyPending();
    void scrollToEndNow();
    void onItemAdded(QVariantList indexPath);
    void onItemRemoved(QVariantList indexPath);
    void onItemUpdated(QVariantList indexPath);
    void onItemsChanged(DataModelChangeType::Type type, QSharedPointer<IndexMapper> mapper);
    void afterRowChange();

    QPointer<DataModel> m_model;
    QPointer<ListItemProvider> m_provider;
    ListLayout* m_layout = nullptr;
    QWidget* m_viewport;
    QWidget* m_pool;
    ScrollRole::Type m_scrollRole = ScrollRole::Default;
    ListViewStickToEdgePolicy::Type m_stick = ListViewStickToEdgePolicy::Default;
    int m_rowCount = 0;
    std::vector<qreal> m_heights;  // per row of a stack list; < 0: not measured yet
    std::vector<qreal> m_prefix;   // top of each line, plus the total at the end
    bool m_prefixDirty = true;
    qreal m_measuredSum = 0;
    int m_measuredCount = 0;
    qreal m_offset = 0;
    QMap<int, Live> m_live;
    QHash<QString, QList<VisualNode*>> m_free;
    bool m_atBeginning = true, m_atEnd = true;
    int m_firstVisible = -1;
    bool m_realizing = false;
    bool m_notifyQueued = false;
    bool m_stickEnd = false;
    Pending m_pending = Pending::None;
    int m_pendingRow = 0;
    int m_created = 0;
    qint64 m_binds = 0;

    friend class ListScrollStateHandler;
    QList<QPointer<ListScrollStateHandler>> m_stateHandlers;
};

// Reports a list's scroll edges and its first visible row after every change.
// With content shorter than the view the list is at both edges.
class ListScrollStateHandler : public QObject {
    Q_OBJECT
public:
    explicit ListScrollStateHandler(ListView* list);
    bool isAtBeginning() const { return m_atBeginning; }
    bool isAtEnd() const { return m_atEnd; }
    QVariantList firstVisibleItem() const { return m_first; }
    bool isScrolling() const { return false; }

    void update(bool atBeginning, bool atEnd, const QVariantList& first);  // from the list

signals:
    void atBeginningChanged(bool atBeginning);
    void atEndChanged(bool atEnd);
    void firstVisibleItemChanged(QVariantList firstVisibleItem);
    void scrollingChanged(bool scrolling);

private:
    bool m_atBeginning = false, m_atEnd = false;
    QVariantList m_first;
};

}  // namespace bb::cascades
