#include "appkit/qt/menus.h"

#include <QAction>
#include <QPointer>

#include "appkit/qt/qtsupport.h"

namespace appkit::qt {

namespace {

struct Shown {
    QPointer<QMenu> qmenu;
    Menu* menu = nullptr;
    std::weak_ptr<void> lifetime;
};

Shown g_shown;

void noteShown(QMenu& qmenu, Menu& menu) {
    g_shown = {&qmenu, &menu, menu.lifetime()};
    QObject::connect(&qmenu, &QMenu::aboutToHide, &qmenu, [q = &qmenu] {
        if (g_shown.qmenu == q) g_shown = {};
    });
}

struct ModifierKey {
    unsigned flag;
    Qt::KeyboardModifier qt;
};

constexpr ModifierKey kKeyModifiers[] = {
    {CommandKeyMask, Qt::ControlModifier},
    {AlternateKeyMask, Qt::AltModifier},
    {ShiftKeyMask, Qt::ShiftModifier},
    {ControlKeyMask, Qt::MetaModifier},
};

}  // namespace

QKeySequence keySequence(const MenuItem& item) {
    const std::u16string key = utf16FromUtf8(item.keyEquivalent());
    if (key.size() != 1) return {};
    QChar c(key[0]);
    Qt::KeyboardModifiers modifiers;
    for (const auto& m : kKeyModifiers)
        if (item.keyEquivalentModifierMask() & m.flag) modifiers |= m.qt;
    // An upper-case letter is typed with Shift.
    if (c.isUpper()) modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(c.toUpper().unicode())));
}

void fillQMenu(QMenu& qmenu, Menu& menu, View* origin, const ChooseItem& choose) {
    // The submenus of the last filling are children of the menu, which
    // clearing alone would keep.
    for (QAction* action : qmenu.actions())
        if (QMenu* sub = action->menu(); sub && sub->parent() == &qmenu) delete sub;
    qmenu.clear();
    const std::weak_ptr<void> lifetime = menu.lifetime();
    for (MenuItem* item : menu.itemArray()) {
        if (item->isSeparatorItem()) {
            qmenu.addSeparator();
            continue;
        }
        if (Menu* submenu = item->submenu()) {
            QMenu* sub = qmenu.addMenu(QString::fromStdString(item->title()));
            followMenu(*sub, *submenu, origin, choose);
            continue;
        }
        // The key equivalent is shown beside the title; the key itself is the
        // model's (see keyequivalents.cpp), whether or not the menu ever opened.
        QString text = QString::fromStdString(item->title());
        if (const QKeySequence key = keySequence(*item); !key.isEmpty())
            text += QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
        QAction* action = qmenu.addAction(text);
        if (const auto& attributed = item->attributedTitle(); attributed && attributed->length() > 0)
            action->setFont(systemFont(attributed->attributesAt(0).fontSize));
        action->setCheckable(item->state() != 0);
        action->setChecked(item->state() != 0);
        action->setEnabled(item->isEnabled());
        QObject::connect(action, &QAction::triggered, &qmenu, [&menu, item, lifetime, choose] {
            // The menu or the item may have gone while the menu was open.
            if (lifetime.expired() || menu.indexOfItem(item) < 0 || !item->isEnabled()) return;
            if (choose) {
                choose(*item);
            } else {
                item->performAction();
            }
        });
    }
}

void followMenu(QMenu& qmenu, Menu& menu, View* origin, ChooseItem choose) {
    const std::weak_ptr<void> lifetime = menu.lifetime();
    QObject::connect(&qmenu, &QMenu::aboutToShow, &qmenu, [&qmenu, &menu, origin, lifetime, choose] {
        if (lifetime.expired()) {
            qmenu.clear();
            return;
        }
        menu.update(origin);
        if (lifetime.expired()) return;
        fillQMenu(qmenu, menu, origin, choose);
        if (qmenu.isEmpty()) {
            // Nothing to show: the platform shows nothing, and the bar must not
            // wait on a menu it cannot see, which would swallow the next click
            // on the title after the menu is refilled. Hidden, not closed: a
            // close destroys the window the window system has not yet shown,
            // and an X server then never maps the menu's later windows.
            QMetaObject::invokeMethod(&qmenu, &QWidget::hide, Qt::QueuedConnection);
            return;
        }
        noteShown(qmenu, menu);
    });
}

void popUpMenu(Menu& menu, View* origin, QPoint globalPosition, QWidget* parent, const MenuItem* selected,
               ChooseItem choose, std::function<void()> closed) {
    auto* qmenu = new QMenu(parent);
    qmenu->setAttribute(Qt::WA_DeleteOnClose);
    fillQMenu(*qmenu, menu, origin, choose);
    if (closed) QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, std::move(closed));
    noteShown(*qmenu, menu);
    QAction* at = nullptr;
    if (selected) {
        const int index = menu.indexOfItem(selected);
        const auto actions = qmenu->actions();
        if (index >= 0 && index < actions.size()) at = actions[index];
    }
    qmenu->popup(globalPosition, at);
}

Menu* shownMenu() {
    if (!g_shown.qmenu || g_shown.lifetime.expired()) return nullptr;
    return g_shown.menu;
}

QMenu* shownQMenu() { return shownMenu() ? g_shown.qmenu.data() : nullptr; }

}  // namespace appkit::qt
