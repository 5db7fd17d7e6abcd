// The login screen and the chat-list screen: their controls, the chat list's model, view and
// row provider, and the header bars with their menu and search buttons.
#include "controller.h"

#include "theme.h"
#include "ui_scale.h"

#include "chats/chat_item_provider.h"
#include "chats/chat_list_model.h"
#include "login_screen_names.h"

#include <bb/cascades/button.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/textcontrols.h>

#include <QDir>

using namespace bb::cascades;

namespace {

// The layout is created without a parent; each caller passes it straight to setLayout.
StackLayout *stack_layout(LayoutOrientation::Type orientation) {
    auto *layout = new StackLayout();
    layout->setOrientation(orientation);
    return layout;
}

// Replaces any layout properties the control already had, so using set_quota and set_position on
// the same control keeps only the last call.
void set_quota(Control *control, float quota) {
    auto *props = new StackLayoutProperties();
    props->setSpaceQuota(quota);
    control->setLayoutProperties(props);
}

// These positions take effect only when the parent uses an AbsoluteLayout.
void set_position(Control *control, float x, float y) {
    auto *props = new AbsoluteLayoutProperties();
    props->setPositionX(x);
    props->setPositionY(y);
    control->setLayoutProperties(props);
}

// The object name is the handle by which other code finds this control.
Button *login_button(const QString &text, const QString &name) {
    auto *button = new Button();
    button->setText(text);
    button->setObjectName(name);
    button->setHorizontalAlignment(HorizontalAlignment::Fill);
    return button;
}

TextField *login_field(const QString &hint, const QString &name) {
    auto *field = new TextField();
    field->setHintText(hint);
    field->setObjectName(name);
    field->setHorizontalAlignment(HorizontalAlignment::Fill);
    return field;
}

// A screen takes all the room the root stack has below the status line.
void fill_screen(Container *screen) {
    set_quota(screen, 1);
    screen->setHorizontalAlignment(HorizontalAlignment::Fill);
    screen->setVerticalAlignment(VerticalAlignment::Fill);
}

}  // namespace

// The bar is coloured from the theme at creation; later, applyTheme recolours only the two bars
// stored in loginHeaderBar and chatListHeaderBar.
Container *DuVezudOzoda::makeHeaderBar() {
    const ScreenMetrics m = screen_metrics(uiScale);
    auto *bar = new Container();
    bar->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    bar->setBackground(Color::fromARGB(theme_color(ThemeRole::Bar, darkTheme)));
    bar->setPreferredHeight(m.H);
    bar->setHorizontalAlignment(HorizontalAlignment::Fill);
    return bar;
}

// Builds a square H×H tap target with the image at 92% of H, centred by an offset of 0.04 H. For H
// = 112 the image is 103.04 and the offset is 4.48. The tap handler is returned only when tap is
// non-null.
Container *DuVezudOzoda::makeIconButton(const QString &iconPath, TapHandler **tap) {
    const float H = screen_metrics(uiScale).H;
    auto *button = new Container();
    button->setLayout(new AbsoluteLayout());
    button->setPreferredSize(H, H);
    auto *image = new ImageView(button);
    image->setPreferredSize(0.92f * H, 0.92f * H);
    set_position(image, (H - 0.92f * H) / 2, (H - 0.92f * H) / 2);
    image->setScalingMethod(ScalingMethod::None);
    // The relative icon path is resolved against the application folder and turned into a local
    // file URL.
    image->setImageSource(QUrl::fromLocalFile(QDir(appDir()).absoluteFilePath(iconPath)));
    auto *handler = new TapHandler(button);
    button->addGestureHandler(handler);
    if (tap) *tap = handler;
    return button;
}

// Reuses the icon button and reshapes its image to 0.92 H × 0.644 H; for H = 112 that is 103.04 ×
// 72.128 at offsets 4.48 and 19.936. Adding the view to menuIconViews lets updateTabMenuIcons swap
// its file when the theme changes.
Container *DuVezudOzoda::makeMenuButton() {
    const float H = screen_metrics(uiScale).H;
    TapHandler *tap = nullptr;
    Container *button = makeIconButton(QString(), &tap);
    // Finds the single ImageView that makeIconButton created inside the button; the empty path
    // given above is replaced at the next lines.
    auto *image = button->findChild<ImageView *>();
    image->setPreferredSize(0.92f * H, 0.644f * H);
    set_position(image, (H - 0.92f * H) / 2, (H - 0.644f * H) / 2);
    image->setImageSource(tabMenuIconUrl());
    menuIconViews.append(image);
    menuButtonTaps.append(tap);
    return button;
}

// Requires loginScreen to exist already. It builds a header bar with the menu button and title,
// then a dock-laid body that centres a form no wider than W.
void DuVezudOzoda::buildLoginScreenContents() {
    const ScreenMetrics m = screen_metrics(uiScale);
    loginScreen->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    fill_screen(loginScreen);

    phoneField = login_field(QStringLiteral("Phone (+E.164)"), loginname::phoneField);
    codeField = login_field(QStringLiteral("Code"), loginname::codeField);
    passwordField = login_field(QStringLiteral("2FA password"), loginname::passwordField);
    Button *sendPhone = login_button(QStringLiteral("Send phone"), loginname::phoneButton);
    Button *sendCode = login_button(QStringLiteral("Send code"), loginname::codeButton);
    Button *resendCode = login_button(QStringLiteral("Resend code"), loginname::resendButton);
    Button *sendPassword = login_button(QStringLiteral("Send password"), loginname::passwordButton);
    connect(sendPhone, &Button::clicked, this, &DuVezudOzoda::onSendPhone);
    connect(sendCode, &Button::clicked, this, &DuVezudOzoda::onSendCode);
    connect(resendCode, &Button::clicked, this, &DuVezudOzoda::onResendCode);
    connect(sendPassword, &Button::clicked, this, &DuVezudOzoda::onSendPassword);

    loginHeaderBar = makeHeaderBar();
    loginHeaderBar->setObjectName(QStringLiteral("login_header"));
    loginHeaderBar->add(makeMenuButton());
    loginTitleLabel = new Label();
    loginTitleLabel->setObjectName(QStringLiteral("login_title"));
    loginTitleLabel->setTextFormat(TextFormat::Plain);
    loginTitleLabel->setText(QStringLiteral("Nimbo"));
    loginTitleLabel->setVerticalAlignment(VerticalAlignment::Center);
    loginTitleLabel->textStyle()->setColor(Color::fromARGB(theme_color(ThemeRole::Text, darkTheme)));
    // The title takes all the room in the bar that the menu button leaves.
    set_quota(loginTitleLabel, 1);
    loginHeaderBar->add(loginTitleLabel);
    loginScreen->add(loginHeaderBar);

    auto *body = new Container(loginScreen);
    body->setObjectName(QStringLiteral("login_body"));
    body->setLayout(new DockLayout());
    // The body fills the height of the screen below the header bar.
    set_quota(body, 1);
    body->setHorizontalAlignment(HorizontalAlignment::Fill);
    body->setVerticalAlignment(VerticalAlignment::Fill);

    auto *form = new Container(body);
    form->setObjectName(QStringLiteral("login_form"));
    form->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    form->setHorizontalAlignment(HorizontalAlignment::Center);
    form->setVerticalAlignment(VerticalAlignment::Center);
    form->setMinWidth(0);
    // W follows the scale: 720 at S = 1, and 420 at S = 0.5, where 360 is raised to the lower
    // bound.
    form->setMaxWidth(m.W);
    form->setPreferredWidth(m.W);
    form->setLeftPadding(20);
    form->setRightPadding(20);
    // The controls appear from top to bottom in this order: the phone step, the code step with its
    // resend button, then the password step.
    for (Control *control : std::initializer_list<Control *>{phoneField, sendPhone, codeField, sendCode, resendCode,
                                                             passwordField, sendPassword})
        form->add(control);
}

// Requires chatListScreen to exist already. The ArrayDataModel is parented to this object. The
// ListView draws rows through a ChatItemProvider built with the current scale, and ChatListModel
// edits that data model using chatIndexCache.
void DuVezudOzoda::buildChatListScreenContents() {
    const ScreenMetrics m = screen_metrics(uiScale);
    chatListScreen->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    fill_screen(chatListScreen);

    chatsModel = new ArrayDataModel(this);
    chatsList = new ListView();
    chatsList->setObjectName(loginname::chatsList);
    chatsList->setDataModel(chatsModel);
    chatItemProvider = new ChatItemProvider(chatsList, uiScale);
    chatsList->setListItemProvider(chatItemProvider);
    set_quota(chatsList, 1);
    chatsList->setHorizontalAlignment(HorizontalAlignment::Fill);
    chatsList->setVerticalAlignment(VerticalAlignment::Fill);

    chatList = new ChatListModel(chatsModel, &chatIndexCache);
    // Checks chatsList before scrolling, so the callback does nothing if the list is gone.
    chatList->scrollToTop = [this] {
        if (chatsList) chatsList->scrollToPosition(ScrollPosition::Beginning, ScrollAnimation::None);
    };
    chatListScrollHandler = new ListScrollStateHandler(chatsList);
    connect(chatListScrollHandler, &ListScrollStateHandler::atBeginningChanged, this,
            [this](bool atBeginning) { onChatsAtBeginningChanged(atBeginning); });

    chatListHeaderBar = makeHeaderBar();
    chatListHeaderBar->setObjectName(QStringLiteral("chat_list_header"));
    // At S = 1 this padding is 34.
    chatListHeaderBar->setLeftPadding(m.chatListBarLeftPadding);
    chatListHeaderBar->add(makeMenuButton());
    auto *spacer = new Container(chatListHeaderBar);
    // The spacer absorbs the free width, which pushes the search button to the bar's right edge.
    set_quota(spacer, 1);
    TapHandler *searchTap = nullptr;
    Container *search = makeIconButton(QStringLiteral("assets/osicons/icon_search.png"), &searchTap);
    search->setObjectName(QStringLiteral("chat_list_search"));
    chatListSearchTap = searchTap;
    chatListHeaderBar->add(search);

    chatListScreen->add(chatListHeaderBar);
    chatListScreen->add(chatsList);

    // Runs only after the list, both models, the scroll handler and the header taps have been
    // created.
    registerChatListEventHandlers();
}
