// Tags in a "td_error" event's "@extra", recognised as the backend builds them: a tag with
// fields by its prefix, a bare tag only as itself, and no kind's prefix mistaken for a
// look-alike kind's ("send:" against "sendfile:", "chatInfo:" against "chatInfoUser:").
#include "event_link/extra_tags.h"

#include <gtest/gtest.h>

using corvid::RequestTag;

namespace {

TEST(ExtraTags, MatchAsTheBackendBuildsThem) {
    const struct {
        const char *extra;
        RequestTag tag;
        bool matches;
    } cases[] = {
        {"send:5:2", RequestTag::Send, true},
        {"send:", RequestTag::Send, true},
        {"send", RequestTag::Send, false},
        {"sendfile:5:2", RequestTag::Send, false},
        {"sendfile:5:2", RequestTag::SendFile, true},
        {"sendvideonote:5:2", RequestTag::SendVideoNote, true},
        {"sendvoice:5:2", RequestTag::SendVideoNote, false},
        {"react:5:7:add", RequestTag::React, true},
        {"forward:6:5", RequestTag::Forward, true},
        {" forward:6:5", RequestTag::Forward, false},
        {"Forward:6:5", RequestTag::Forward, false},
        {"chatInfoUser:5:9", RequestTag::ChatInfo, false},
        {"checkCode", RequestTag::CheckCode, true},
        {"checkCode:1", RequestTag::CheckCode, false},
        {"checkCod", RequestTag::CheckCode, false},
        {"resend", RequestTag::Resend, true},
        {"setPhone", RequestTag::SetPhone, true},
        {"", RequestTag::GetMe, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(corvid::extraHasTag(QString::fromLatin1(c.extra), c.tag), c.matches)
            << c.extra << " as " << corvid::kRequestTagRows[static_cast<std::size_t>(c.tag)].name;
    }
}

// One tag is of exactly one kind: the rule the dispatcher relies on holds for every row.
TEST(ExtraTags, EveryKindsOwnTagMatchesOnlyThatKind) {
    for (std::size_t i = 0; i < corvid::kRequestTagCount; ++i) {
        const auto tag = static_cast<RequestTag>(i);
        QString own = QString::fromLatin1(corvid::request_tag_prefix(tag).data());
        if (corvid::request_tag_has_fields(tag)) own += QStringLiteral("1:2");
        for (std::size_t j = 0; j < corvid::kRequestTagCount; ++j) {
            EXPECT_EQ(corvid::extraHasTag(own, static_cast<RequestTag>(j)), i == j)
                << own.toStdString() << " against " << corvid::kRequestTagRows[j].name;
        }
    }
}

}  // namespace
