#pragma once
// The account page: a header with the back button, the own user's avatar (picture or letter
// on a coloured square) beside the name, "@" user name and "+" phone, and the version line.
#include "side_menu/own_user.h"
#include "ui_kit/look.h"

#include <QString>

namespace bb::cascades {
class Container;
class ImageView;
class Label;
class TapHandler;
}  // namespace bb::cascades

// The build number the update check compares; shown in the version line.
constexpr int kBuildNumber = 75;

class AccountPage : public ThemedPart {
public:
    explicit AccountPage(Look &look);

    bb::cascades::Container *screen() const { return accountScreen; }
    // The header's back button.
    bb::cascades::TapHandler *backTap() const { return m_backTap; }

    // Fills the profile block from the user; avatarPath is the user's picture (empty: the
    // letter placeholder on the user's colour).
    void updateMenuMeHeader(const OwnUser &user, const QString &avatarPath);

    void applyLook(const Look &look) override;

    bb::cascades::Container *accountScreen = nullptr;
    bb::cascades::Container *accountHeaderBar = nullptr;
    bb::cascades::Label *accountHeaderTitle = nullptr;
    bb::cascades::Container *accountAvatarBox = nullptr;
    bb::cascades::ImageView *accountAvatarImage = nullptr;
    bb::cascades::Label *accountAvatarLetter = nullptr;
    bb::cascades::Label *accountNameLabel = nullptr;
    bb::cascades::Label *accountLine2Label = nullptr;
    bb::cascades::Label *accountLine3Label = nullptr;
    bb::cascades::Label *accountVersionLabel = nullptr;

private:
    bb::cascades::TapHandler *m_backTap = nullptr;
};
