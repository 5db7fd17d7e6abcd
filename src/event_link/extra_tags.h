#pragma once
// Recognising the request tag in a ZUVov "@extra" (as a "td_error" event's JSON carries it)
// by the request tag catalog (common/request_tag_catalog.h), with the backend's rule:
// a tag with fields starts with its prefix ("send:5:2"), a bare tag is exactly its word.
//
//     corvid::extraHasTag(extra, corvid::RequestTag::Forward)   // "forward:<to>:<from>"
#include <QString>

#include "common/request_tag_catalog.h"

namespace corvid {

bool extraHasTag(const QString &extra, RequestTag tag);

}  // namespace corvid
