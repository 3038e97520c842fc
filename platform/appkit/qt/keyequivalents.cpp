// Key equivalents: a key typed in one of the program's windows is offered
// first to the window's views (a sheet's default and Cancel buttons), then
// (Escape) to a window that closes on it, then to the application's main
// menu, before the focused widget sees it, as the platform does. The menus need never have been opened, and one key chooses
// one item, however many share it.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "appkit/application.h"
#include "appkit/event.h"
#include "appkit/menu.h"
#include "appkit/qt/keycharacter.h"
#include "appkit/qt/qtsupport.h"
#include "appkit/window.h"

namespace appkit::qt {

namespace {

class KeyEquivalentFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || offering_) return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* top = widget->window();
        // Only as the key arrives: a key the focus ignores travels on to its parents.
        if (widget != (top->focusWidget() ? top->focusWidget() : top)) return false;
        Window* window = windowOfWidget(top);
        if (!window) return false;  // an open menu, an alert or a panel
        auto* key = static_cast<QKeyEvent*>(event);
        const unsigned flags = modifierFlagsFromQt(key->modifiers());
        const bool command = flags & (CommandKeyMask | ControlKeyMask);
        const char16_t character = keyCharacter(*key, command);
        if (!character || !(command || character == u'\r' || character == 0x1B)) return false;
        bool delivered = false;
        if (command) {
            // A text field keeps the editing keys it handles itself (copy, paste, select all).
            QKeyEvent ask(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
            ask.ignore();
            QCoreApplication::sendEvent(widget, &ask);
            if (ask.isAccepted()) return false;
        } else if (qobject_cast<QLineEdit*>(widget)) {
            // Return ends the field's edit before the default button reads it.
            offering_ = true;
            QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(widget, &typed);
            offering_ = false;
            delivered = true;
        }
        if (window->contentView().performKeyEquivalent(character, flags)) return true;
        if (character == 0x1B && !command && window->closesOnEscape()) {
            window->performClose();
            return true;
        }
        Menu* main = Application::mainMenu();
        if (command && main && main->performKeyEquivalent(character, flags)) return true;
        return delivered;
    }

private:
    bool offering_ = false;
};

}  // namespace

QObject* newKeyEquivalentFilter(QObject* parent) { return new KeyEquivalentFilter(parent); }

}  // namespace appkit::qt
