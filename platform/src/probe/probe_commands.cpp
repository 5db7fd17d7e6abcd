/*
 * Test-probe commands that drive the application's widget tree: finding controls by name, dumping
 * the tree, reading list models and dynamic properties, touching, typing, scrolling, firing
 * application signals and taking screenshots with the open system UIs painted over them. Controls
 * are found by findWidget, which can start at a list row and then follows a path of names level by
 * level through findIn, preferring a shown match. Most commands call settle() before and after
 * they act, so layout and queued events are flushed before the reply. Two pieces of state are
 * shared across calls: the signal hook registry and the point held between "press" and "release".
 * installToolkitCommands registers all of these commands under their names.
 */
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QTimer>

#include "bb/cascades/application.h"
#include "bb/cascades/button.h"
#include "bb/cascades/control.h"
#include "bb/cascades/imageview.h"
#include "bb/cascades/label.h"
#include "bb/cascades/listview.h"
#include "bb/cascades/pane.h"
#include "bb/cascades/tabbedpane.h"
#include "bb/cascades/textcontrols.h"
#include "bb/cascades/touchinput.h"
#include "corvid/probe/probe.h"
#include "open_ui_overlay.h"

#include <bb/cascades/scrollview.h>

namespace corvid::probe {

using namespace bb::cascades;

namespace {

// A function-local static, built on first use; registerSignal fills it and cmdSignal checks it
// before its built-in names, so a hook also overrides a name such as "quit".
QHash<QString, std::function<void(const QJsonObject&)>>& signalHooks() {
    static QHash<QString, std::function<void(const QJsonObject&)>> hooks;
    return hooks;
}

// Null when there is no Application or it has no main window; every lookup and coordinate starts
// from this window.
QWidget* mainWindow() {
    Application* app = Application::instance();
    return app ? app->mainWindow() : nullptr;
}

// A null widget, a missing or hidden main window, or a hidden ancestor all give false; only what
// is actually on screen counts.
bool shown(const QWidget* w) {
    QWidget* top = mainWindow();
    return top && w && top->isVisible() && (w == top || w->isVisibleTo(top));
}

// A text control's text as it is drawn: a password field's bullets, never what was typed.
QString shownText(const AbstractTextControl* edit) {
    auto* field = qobject_cast<const TextField*>(edit);
    return field && field->masksText() ? field->displayText() : edit->text();
}

// Nodes are what the tree lists and what names may match; any other widget is treated as a private
// part of a control.
bool isNode(const QWidget* w) {
    return qobject_cast<const VisualNode*>(w) || qobject_cast<const AbstractPane*>(w) || w == mainWindow();
}

QJsonObject describe(QWidget* w, QWidget* top) {
    QJsonObject o;
    // Namespaces are stripped: "bb::cascades::Label" becomes "Label".
    o.insert("class", QString::fromLatin1(w->metaObject()->className()).section("::", -1));
    o.insert("name", w->objectName());
    // Positions are relative to the main window, whose own position is 0,0.
    const QPoint pos = w == top ? QPoint(0, 0) : w->mapTo(top, QPoint(0, 0));
    o.insert("x", pos.x());
    o.insert("y", pos.y());
    o.insert("w", w->width());
    o.insert("h", w->height());
    // "visible" is the widget's effective visibility, while "hidden" reflects only the control's
    // own flag: a control whose flag is on inside an inactive page gets visible false and no
    // hidden key.
    o.insert("visible", shown(w));
    if (auto* c = qobject_cast<Control*>(w); c && !c->isVisible()) o.insert("hidden", true);  // its own flag is off
    if (auto* l = qobject_cast<Label*>(w)) {
        o.insert("text", l->text());
        // The shown text is added only when it differs from the text, which keeps dumps short.
        if (l->shownText() != l->text()) o.insert("shown", l->shownText());
        o.insert("html", l->textFormat() == TextFormat::Html);
    } else if (auto* t = qobject_cast<AbstractTextControl*>(w)) {
        o.insert("text", shownText(t));
        if (auto* field = qobject_cast<TextField*>(t); field && field->masksText()) o.insert("masked", true);
        o.insert("hint", t->hintText());
        o.insert("editable", t->isEditable());
    } else if (auto* b = qobject_cast<Button*>(w)) {
        o.insert("text", b->text());
    } else if (auto* iv = qobject_cast<ImageView*>(w)) {
        o.insert("image", iv->imageSource().toString());
        o.insert("hasImage", !iv->currentImage().isNull());
    } else if (auto* tp = qobject_cast<TabbedPane*>(w)) {
        o.insert("sidebarState", int(tp->sidebarState()));
    }
    // Checked outside the else-if chain, so a ListView still gets its row fields whatever kind
    // matched above.
    if (auto* list = qobject_cast<ListView*>(w)) {
        // childCount of the empty index path is the number of top-level rows; a list without a
        // model reports 0.
        o.insert("rows", list->dataModel() ? list->dataModel()->childCount({}) : 0);
        o.insert("atBeginning", list->isAtBeginning());
        o.insert("atEnd", list->isAtEnd());
    }
    // A row item is looked for two levels below its ListView, so the grandparent is tested and the
    // row number added.
    if (auto* parentList = qobject_cast<ListView*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
        if (auto* node = qobject_cast<VisualNode*>(w)) o.insert("row", parentList->rowOfItem(node));
    }
    return o;
}

// Declared ahead because dumpNode and collectChildren call each other.
void collectChildren(QWidget* w, QWidget* top, bool all, QJsonArray& out);

QJsonObject dumpNode(QWidget* w, QWidget* top, bool all) {
    QJsonObject o = describe(w, top);
    // A node that is not shown is still described, but its children are left out unless "all" is
    // set.
    if (all || shown(w)) {
        QJsonArray kids;
        collectChildren(w, top, all, kids);
        if (!kids.isEmpty()) o.insert("children", kids);
    }
    return o;
}

void collectChildren(QWidget* w, QWidget* top, bool all, QJsonArray& out) {
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        // Child widgets that are windows of their own are skipped, so the dump stays within this
        // window.
        if (!child || child->isWindow()) continue;
        if (isNode(child)) {
            // Panes not on screen (pages not active) are left out unless asked for.
            if (!all && qobject_cast<AbstractPane*>(child) && !shown(child)) continue;
            out.append(dumpNode(child, top, all));
        } else if (all || !child->isHidden()) {
            // Private widgets of a control (viewports, editors) are looked through.
            collectChildren(child, top, all, out);
        }
    }
}

// "path" may be an array or a slash-separated string: "page//ok/" gives ["page","ok"]. "name" is
// used only when the path yields nothing.
QStringList pathOf(const QJsonObject& req) {
    const QJsonValue p = req.value("path");
    QStringList names;
    if (p.isArray()) {
        for (const QJsonValue& v : p.toArray()) names.append(v.toString());
    } else if (p.isString()) {
        names = p.toString().split('/', Qt::SkipEmptyParts);
    }
    if (names.isEmpty() && req.contains("name")) names.append(req.value("name").toString());
    return names;
}

// findChildren searches at any depth below root; the first shown node in its order wins, and
// otherwise the first node that is not shown.
QWidget* findIn(QWidget* root, const QString& name) {
    QWidget* fallback = nullptr;
    const auto matches = root->findChildren<QWidget*>(name);
    for (QWidget* w : matches) {
        if (!isNode(w)) continue;
        if (shown(w)) return w;
        if (!fallback) fallback = w;
    }
    return fallback;
}

QWidget* findWidget(const QJsonObject& req, QString* error) {
    QWidget* top = mainWindow();
    if (!top) {
        *error = "no application window";
        return nullptr;
    }
    QWidget* at = top;
    // "list" and "row": the search starts at that row's item (the item itself without names).
    if (req.contains("list")) {
        const QString listName = req.value("list").toString();
        auto* list = qobject_cast<ListView*>(findIn(top, listName));
        if (!list) {
            *error = QStringLiteral("no list named \"%1\"").arg(listName);
            return nullptr;
        }
        // A missing "row" becomes -1 before it is passed to itemForRow.
        const int row = req.value("row").toInt(-1);
        at = list->itemForRow(row);
        if (!at) {
            *error = QStringLiteral("row %1 of \"%2\" is not shown (scroll to it first)").arg(row).arg(listName);
            return nullptr;
        }
    }
    const QStringList names = pathOf(req);
    // With list and row but no names, the row's item itself is returned; without a list, a request
    // with no names is an error.
    if (names.isEmpty() && at == top) {
        *error = "request names no control (\"name\" or \"path\")";
        return nullptr;
    }
    // Each name is searched below the previous match, so "page/ok" finds an "ok" somewhere inside
    // "page".
    for (const QString& n : names) {
        at = findIn(at, n);
        if (!at) {
            *error = QStringLiteral("no control named \"%1\"").arg(n);
            return nullptr;
        }
    }
    return at;
}

// Layout is flushed again after the events run, because the handled events may have changed it.
void settle() {
    flushLayout();
    QCoreApplication::processEvents();
    flushLayout();
}

// A nested loop, so timers and events keep running during the wait; a negative wait becomes 0.
void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(std::max(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// Centre of a control in window coordinates, or an error when it cannot be touched.
bool touchPoint(const QJsonObject& req, QPointF* at, QString* error) {
    QWidget* top = mainWindow();
    // Raw coordinates are used only when neither a name nor a path is given; this branch fails
    // only when there is no window, and then leaves error unset.
    if (req.contains("x") && req.contains("y") && !req.contains("name") && !req.contains("path")) {
        *at = QPointF(req.value("x").toDouble(), req.value("y").toDouble());
        return top != nullptr;
    }
    QWidget* w = findWidget(req, error);
    if (!w) return false;
    if (!shown(w)) {
        *error = QStringLiteral("\"%1\" is not visible").arg(w->objectName());
        return false;
    }
    // The rectangle is clipped to the window: a control at y -20 with height 60 keeps 0..40, so
    // the touch lands at y 20 on its visible part.
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    const QRect onScreen = r.intersected(top->rect());
    if (onScreen.isEmpty()) {
        *error = QStringLiteral("\"%1\" is outside the window").arg(w->objectName());
        return false;
    }
    *at = QRectF(onScreen).center();
    return true;
}

QJsonObject cmdTree(const QJsonObject& req) {
    settle();
    QWidget* top = mainWindow();
    if (!top) return errorReply("no application window");
    QWidget* root = top;
    // A named root dumps only that subtree, though coordinates stay relative to the main window.
    if (req.contains("name") || req.contains("path")) {
        QString error;
        root = findWidget(req, &error);
        if (!root) return errorReply(error);
    }
    return okReply(QJsonObject{{"tree", dumpNode(root, top, req.value("all").toBool())}});
}

// {"cmd":"props","name":...,"keys":[...]}: the control's dynamic properties of those names
// (every dynamic property without "keys"), for state the tree does not show.
QJsonObject cmdProps(const QJsonObject& req) {
    settle();
    QString error;
    QWidget* w = findWidget(req, &error);
    if (!w) return errorReply(error);
    QStringList keys;
    for (const QJsonValue& k : req.value("keys").toArray()) keys << k.toString();
    if (keys.isEmpty())
        for (const QByteArray& name : w->dynamicPropertyNames()) keys << QString::fromUtf8(name);
    QJsonObject props;
    // A key with no such property gives an invalid QVariant, which becomes null in the reply.
    for (const QString& key : keys) props.insert(key, QJsonValue::fromVariant(w->property(key.toUtf8().constData())));
    return okReply(QJsonObject{{"props", props}});
}

QJsonObject cmdModel(const QJsonObject& req) {
    QString error;
    auto* list = qobject_cast<ListView*>(findWidget(req, &error));
    // The lookup's error is preferred; "not a list" means a control was found but it is no
    // ListView.
    if (!list) return errorReply(error.isEmpty() ? "not a list" : error);
    settle();
    QJsonArray rows;
    DataModel* model = list->dataModel();
    const int n = model ? model->childCount({}) : 0;
    // "first" and "count" ask for a slice of a long list; "size" is always the whole length.
    const int first = std::clamp(req.value("first").toInt(0), 0, n);
    const int end = req.contains("count") ? std::clamp(first + req.value("count").toInt(), first, n) : n;
    // Each row is fetched by the one-element index path [i].
    for (int i = first; i < end; ++i) rows.append(QJsonValue::fromVariant(model->data(QVariantList{i})));
    QJsonArray shownRows;
    for (int r : list->shownRows()) shownRows.append(r);
    return okReply(QJsonObject{{"size", n},
                               {"rows", rows},
                               {"shown", shownRows},
                               {"firstVisible", list->firstVisibleItem().value(0, -1).toInt()}});
}

// The point where the current "press" went down, kept between the press and release commands.
QPointF& pressedAt() {
    static QPointF at;
    return at;
}

QJsonObject cmdTap(const QJsonObject& req, int holdMs) {
    settle();
    QPointF at;
    QString error;
    if (!touchPoint(req, &at, &error)) return errorReply(error);
    QWidget* top = mainWindow();
    touchinput::press(top, at);
    // A hold lets timers run while the finger is down, so hold-based gestures can fire;
    // "longpress" defaults to 800 ms.
    if (holdMs > 0) waitMs(holdMs);
    touchinput::release(at);
    settle();
    return okReply(QJsonObject{{"x", at.x()}, {"y", at.y()}});
}

QJsonObject cmdDrag(const QJsonObject& req) {
    settle();
    QPointF at;
    QString error;
    if (!touchPoint(req, &at, &error)) return errorReply(error);
    const QPointF delta(req.value("dx").toDouble(), req.value("dy").toDouble());
    // Steps default to 8 and are bounded to 1..200: dx 80 with 8 steps moves 10 pixels at a time,
    // and the last move reaches the full delta.
    const int steps = std::clamp(req.value("steps").toInt(8), 1, 200);
    touchinput::press(mainWindow(), at);
    // "hold": the finger rests this long before it moves (a hold that turns into a slide).
    if (req.value("hold").toInt() > 0) waitMs(req.value("hold").toInt());
    for (int i = 1; i <= steps; ++i) touchinput::move(at + delta * (qreal(i) / steps));
    touchinput::release(at + delta);
    settle();
    return okReply(QJsonObject{{"x", at.x()}, {"y", at.y()}});
}

// A press that stays down until "release": the program runs meanwhile, so a test may look at
// what a held finger shows.
QJsonObject cmdPress(const QJsonObject& req) {
    settle();
    // Only one press may be down at a time; a second press is refused without touching the first.
    if (touchinput::isDown()) return errorReply("a press is already down");
    QPointF at;
    QString error;
    if (!touchPoint(req, &at, &error)) return errorReply(error);
    touchinput::press(mainWindow(), at);
    pressedAt() = at;
    settle();
    return okReply(QJsonObject{{"x", at.x()}, {"y", at.y()}});
}

// Lifts the press of "press" where it went down, or "dx"/"dy" from there.
QJsonObject cmdRelease(const QJsonObject& req) {
    if (!touchinput::isDown()) return errorReply("no press is down");
    const QPointF at = pressedAt() + QPointF(req.value("dx").toDouble(), req.value("dy").toDouble());
    touchinput::release(at);
    settle();
    return okReply(QJsonObject{{"x", at.x()}, {"y", at.y()}});
}

QJsonObject cmdType(const QJsonObject& req) {
    QString error;
    auto* edit = qobject_cast<AbstractTextControl*>(findWidget(req, &error));
    if (!edit) return errorReply(error.isEmpty() ? "not a text field or text area" : error);
    if (!edit->isEditable()) return errorReply("the text control is not editable");
    // Focus is requested before typing; with "replace" the old text is cleared first, otherwise
    // the text is added to it.
    edit->requestFocus();
    if (req.value("replace").toBool()) edit->setText(QString());
    edit->typeText(req.value("text").toString());
    settle();
    return okReply(QJsonObject{{"text", shownText(edit)}});
}

QJsonObject cmdScroll(const QJsonObject& req) {
    QString error;
    auto* list = qobject_cast<ListView*>(findWidget(req, &error));
    if (!list) return errorReply(error.isEmpty() ? "not a list" : error);
    settle();
    // "row" takes precedence over "position", and any position other than "end" scrolls to the
    // beginning.
    if (req.contains("row"))
        list->scrollToItem(QVariantList{req.value("row").toInt()});
    else
        list->scrollToPosition(req.value("position").toString() == "end" ? ScrollPosition::End
                                                                         : ScrollPosition::Beginning);
    settle();
    return okReply(QJsonObject{{"atBeginning", list->isAtBeginning()}, {"atEnd", list->isAtEnd()}});
}

QJsonObject cmdSignal(const QJsonObject& req) {
    Application* app = Application::instance();
    const QString name = req.value("name").toString();
    // A registered hook runs even when there is no Application.
    if (auto hook = signalHooks().value(name)) {
        hook(req);
        return okReply();
    }
    if (!app) return errorReply("no application");
    if (name == "thumbnail")
        app->emitThumbnail();
    else if (name == "fullscreen")
        app->emitFullscreen();
    else if (name == "invisible")
        app->emitInvisible();
    else if (name == "asleep")
        app->emitAsleep();
    else if (name == "awake")
        app->emitAwake();
    else if (name == "aboutToQuit" || name == "quit")
        QTimer::singleShot(0, app, &QCoreApplication::quit);  // after this reply is sent
    else
        return errorReply(QStringLiteral("unknown signal: %1").arg(name));
    return okReply();
}

QJsonObject cmdScreenshot(const QJsonObject& req) {
    QWidget* top = mainWindow();
    const QString path = req.value("path").toString();
    if (!top) return errorReply("no application window");
    if (path.isEmpty()) return errorReply("screenshot needs a \"path\"");
    settle();
    // The folder is created first; if mkpath fails, the error shows up as a failed save below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPixmap picture = top->grab();
    // Open dialogs and toasts are painted onto the grabbed copy only, never onto the window
    // itself.
    paintOpenUis(picture);
    if (!picture.save(path, "PNG")) return errorReply(QStringLiteral("cannot write %1").arg(path));
    // w and h are the window's own size.
    return okReply(QJsonObject{{"path", path}, {"w", top->width()}, {"h", top->height()}});
}

}  // namespace

void registerSignal(const QString& name, std::function<void(const QJsonObject&)> fire) {
    // An empty function removes the hook; registering a name again replaces the earlier hook.
    if (fire)
        signalHooks().insert(name, std::move(fire));
    else
        signalHooks().remove(name);
}

// Scrolls the scroll views around a control until its top is in view (a button below the
// visible part of a page must be revealed before it can be tapped).
QJsonObject cmdReveal(const QJsonObject& req) {
    QString error;
    QWidget* w = findWidget(req, &error);
    if (!w) return errorReply(error);
    settle();
    // Every ancestor is visited from the innermost outward, so nested scroll views are each
    // scrolled; settling after each keeps the next mapping current.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        auto* scroll = qobject_cast<ScrollView*>(p);
        if (!scroll || !scroll->content()) continue;
        const QPoint inContent = w->mapTo(scroll->content(), QPoint(0, 0));
        // Only the vertical offset is aimed at; the horizontal scroll is set to 0 each time.
        scroll->scrollToPoint(0, inContent.y(), ScrollAnimation::None);
        settle();
    }
    return okReply();
}

void installToolkitCommands() {
    registerCommand("reveal", cmdReveal);
    registerCommand("tree", cmdTree);
    registerCommand("model", cmdModel);
    registerCommand("props", cmdProps);
    registerCommand("tap", [](const QJsonObject& r) { return cmdTap(r, 0); });
    registerCommand("longpress", [](const QJsonObject& r) { return cmdTap(r, r.value("ms").toInt(800)); });
    registerCommand("drag", cmdDrag);
    registerCommand("press", cmdPress);
    registerCommand("release", cmdRelease);
    registerCommand("type", cmdType);
    registerCommand("scroll", cmdScroll);
    registerCommand("signal", cmdSignal);
    registerCommand("screenshot", cmdScreenshot);
    registerCommand("settle", [](const QJsonObject&) {
        settle();
        return okReply();
    });
    // The list commands are registered together with the toolkit ones, after them.
    installListCommands();
}

// Goes through dispatch like an outside request; args is taken by value, so the caller's object
// keeps no "cmd" key.
QJsonObject call(const QString& cmd, QJsonObject args) {
    args.insert("cmd", cmd);
    return dispatch(args);
}

// The error text is dropped: null means either that no control was found or that the match is not
// a Control.
Control* findControl(const QJsonObject& request) {
    QString error;
    return qobject_cast<Control*>(findWidget(request, &error));
}

}  // namespace corvid::probe
