/*
 * Folds the selected messages' cached properties into the bar: forward and delete count as
 * possible when any one message allows them, and their buttons stay bright also while some
 * properties are unknown.
 */
#include "conversation/actions/selection_bar_state.h"

SelectionBarState selection_bar_state(bool active, const QList<qint64> &ids,
                                      const std::function<const MessageProperties *(qint64)> &cached) {
    SelectionBarState s;
    if (!active || ids.isEmpty()) return s;
    for (qint64 id : ids) {
        const MessageProperties *props = id >= 1 ? cached(id) : nullptr;
        if (!props) {
            s.propertiesMissing = true;
            continue;
        }
        s.canForward = s.canForward || propertyFlag(*props, propkey::forward);
        s.canDelete = s.canDelete || propertiesAllowDelete(*props);
    }
    // Only a single selection can brighten reply, and unknown properties leave it bright.
    if (ids.size() == 1 && ids.first() >= 1) {
        const MessageProperties *props = cached(ids.first());
        s.replyBright = !props || propertyFlag(*props, propkey::reply);
    }
    s.forwardBright = s.canForward || s.propertiesMissing;
    s.deleteBright = s.canDelete || s.propertiesMissing;
    return s;
}
