/*
 * Matches an extra against the catalog tag's prefix: by its start for a tag with fields, as the
 * whole text for a bare tag.
 */
#include "event_link/extra_tags.h"

namespace corvid {

namespace {

QLatin1String prefixOf(RequestTag tag) {
    const std::string_view text = request_tag_prefix(tag);
    return QLatin1String(text.data(), int(text.size()));
}

}  // namespace

bool extraHasTag(const QString &extra, RequestTag tag) {
    return request_tag_has_fields(tag) ? extra.startsWith(prefixOf(tag)) : extra == prefixOf(tag);
}

}  // namespace corvid
