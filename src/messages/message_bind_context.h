#pragma once
// What one bind of a message row works from: the row, its derived values, the list's
// properties and the sizes. Built once per bind by the provider and read by each binder,
// so that no binder reads the list view or the row map in its own way.
#include <QString>
#include <QVariantMap>

#include "messages/message_metrics.h"
#include "messages/message_row_view.h"

struct MessageBindContext {
    QVariantMap row;
    MessageRowView v;
    MessageListState list;
    MessageMetrics m;
    bool dark = true;
    QString timeText;
};
