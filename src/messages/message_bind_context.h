#pragma once
// What one bind of a message row works from: the row, its derived values, the list's
// properties and the sizes. Shared by the binding steps of the provider.
#include <QString>
#include <QVariantMap>

#include "messages/message_item_provider.h"
#include "messages/message_metrics.h"
#include "messages/message_row_view.h"

struct MessageItemProvider::BindContext {
    QVariantMap row;
    MessageRowView v;
    MessageListState list;
    MessageMetrics m;
    bool dark = true;
    QString timeText;
    bb::cascades::VisualNode *item = nullptr;
};
