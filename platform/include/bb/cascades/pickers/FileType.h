#pragma once
#include <QFlags>
#include <QObject>

namespace bb::cascades::pickers {

// Kinds of file a picker offers; product code combines them as flags (31 = all).
class FileType {
    Q_GADGET
public:
    enum Type { Picture = 0x1, Document = 0x2, Music = 0x4, Video = 0x8, Other = 0x10 };
    Q_DECLARE_FLAGS(Types, Type)
    Q_FLAG(Types)
    static constexpr int All = Picture | Document | Music | Video | Other;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(FileType::Types)

}  // namespace bb::cascades::pickers
