/*
 * Pushes a shape onto Qt's stack of application override cursors, and pops it; a pop with nothing
 * pushed does nothing.
 */
#include "appkit/cursor.h"

#include <QGuiApplication>

#include "appkit/qt/qtsupport.h"

namespace appkit {

void Cursor::push() const {
    qt::ensureGuiApplication();
    QGuiApplication::setOverrideCursor(QCursor(qt::toQtCursor(shape_)));
}

void Cursor::pop() {
    if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

}  // namespace appkit
