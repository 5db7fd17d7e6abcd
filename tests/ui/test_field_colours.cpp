// Text fields in both themes, read from screenshots: the login screen's fields and the
// composer's field are drawn in the theme (a dark field beside the dark bars, a white one in
// the bright theme), and what is typed into them and the login fields' hints read at 4.5:1
// or more on the field.
#include "composer_test_support.h"
#include "login/login_screen.h"
#include "support/colour_contrast.h"
#include "support/probe_tree.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/pane.h>
#include <bb/cascades/textcontrols.h>
#include <bb/cascades/themesupport.h>
#include <corvid/probe/probe.h>

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using colour_contrast::contrast;
using colour_contrast::luminance;
using composer_test::app;
using composer_test::ComposerRig;
using probe_tree::findNode;

// A field as the screenshot shows it: its most common colour (the field) and the colour
// inside it that stands out most from that (the text's ink), its frame left out.
struct FieldPixels {
    QRgb field = 0;
    QRgb ink = 0;
    bool found = false;
};

FieldPixels fieldPixels(const QImage &shot, const QJsonObject &node) {
    FieldPixels p;
    const int inset = 5;
    const QRect box(node.value("x").toInt() + inset, node.value("y").toInt() + inset,
                    node.value("w").toInt() - 2 * inset, node.value("h").toInt() - 2 * inset);
    if (box.width() < 4 || box.height() < 4 || !shot.rect().contains(box)) return p;
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            p.field = it.key();
        }
    double best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrast(it.key(), p.field) > best) {
            best = contrast(it.key(), p.field);
            p.ink = it.key();
        }
    p.found = true;
    return p;
}

QImage screenshot(const QString &name) {
    const QString path = widget_test::artifactsDir() + QLatin1Char('/') + name;
    corvid::probe::call(QStringLiteral("screenshot"), QJsonObject{{"path", path}});
    return QImage(path);
}

QJsonObject tree() { return corvid::probe::call(QStringLiteral("tree")).value("tree").toObject(); }

constexpr double kText = 4.5;
constexpr QRgb kDarkBar = 0xFF1C1C1C;

// The field against what the theme asks of it: text and hint readable on it, and the field
// itself of the theme (near the dark bar's colour in the dark theme, white in the bright one).
void expectFieldOfTheme(const QImage &shot, const char *name, bool dark) {
    SCOPED_TRACE(name);
    const QJsonObject node = findNode(tree(), QString::fromLatin1(name));
    ASSERT_FALSE(node.isEmpty());
    const FieldPixels p = fieldPixels(shot, node);
    ASSERT_TRUE(p.found);
    EXPECT_GE(contrast(p.ink, p.field), kText) << std::hex << "ink " << p.ink << " on " << p.field;
    if (dark)
        EXPECT_LT(contrast(p.field, kDarkBar), 1.5) << std::hex << "a dark field, not " << p.field;
    else
        EXPECT_GT(luminance(p.field), 0.9) << std::hex << "a white field, not " << p.field;
}

class FieldColours : public ::testing::TestWithParam<bool> {};

TEST_P(FieldColours, LoginAndComposerFieldsFollowTheTheme) {
    const bool dark = GetParam();
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("bright");
    ComposerRig rig;
    rig.look.setDarkTheme(dark);
    {
        LoginScreen login(rig.look);
        rig.look.apply(app()->themeSupport());
        login.phoneField->setText(QStringLiteral("+15550001234"));  // the code field shows its hint
        auto *page = new bb::cascades::Page();
        page->setContent(login.screen());
        app()->setScene(page);
        widget_test::settleLayout();
        const QImage shot = screenshot(QStringLiteral("fields_login_%1.png").arg(theme));
        ASSERT_FALSE(shot.isNull());
        expectFieldOfTheme(shot, "phone_field", dark);
        expectFieldOfTheme(shot, "code_field", dark);
        app()->setScene(nullptr);
        widget_test::drainEvents();
    }

    rig.composer->applyLook(rig.look);
    auto *root = composer_test::rootWithComposer(rig.composer->area(), 768, 1280);
    auto *page = new bb::cascades::Page();
    page->setContent(root);
    app()->setScene(page);
    widget_test::settleLayout();
    rig.text().setText(QStringLiteral("Sure, see you at noon"));
    widget_test::settleLayout();
    const QImage typed = screenshot(QStringLiteral("fields_composer_%1.png").arg(theme));
    expectFieldOfTheme(typed, "composer_text", dark);
    app()->setScene(nullptr);
    widget_test::drainEvents();
}

INSTANTIATE_TEST_SUITE_P(Themes, FieldColours, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Dark" : "Bright");
                         });

}  // namespace
