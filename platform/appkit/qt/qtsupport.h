// Shared pieces of the Qt backend: the one application object with its fixed
// look, and the conversions between the layer's values and Qt's.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QRect>
#include <string>

#include "appkit/color.h"
#include "appkit/cursor.h"
#include "appkit/geometry.h"

class QObject;
class QWidget;

namespace appkit {
class View;
class Window;
}  // namespace appkit

namespace appkit::qt {

// Creates the process's application on first use; it lives as long as the
// process. The arguments are used only by that first call.
void ensureGuiApplication(int argc = 0, char** argv = nullptr);

// Qt's own settings files go into the user's preferences folder under the
// root, with everything else the programs write. Called as a program's
// application is made and before each dialog that keeps settings.
void keepQtSettingsInRoot();

// The system font of the given size in pixels.
QFont systemFont(float pixelSize);

QColor toQColor(const Color& color);
Color fromQColor(const QColor& color);
// Rounds each edge to the pixel grid.
QRect toQRect(const Rect& rect);
Qt::CursorShape toQtCursor(Cursor::Shape shape);

// Where a value lies between a minimum and a maximum, as a position from 0
// to `steps` of a Qt slider or progress bar (0 for an empty range).
int positionInRange(double value, double minimum, double maximum, int steps);

unsigned modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiersFromFlags(unsigned flags);
// The modifiers of the last input event the application handled.
unsigned currentModifierFlags();

// Called when a window closed and no other is on screen.
void lastWindowClosed();

// The backend widgets of a view and of a window.
QWidget* widgetOf(View& view);
QWidget* widgetOf(Window& window);
// The size of a window's widget around content of the given size (the menu
// bar, when shown, lies above the content).
QSize widgetSizeForContent(Window& window, QSize content);

// The program's window whose widget this is, or null (a menu, an alert).
Window* windowOfWidget(const QWidget* widget);
// Offers the keys typed in the program's windows to their key equivalents.
QObject* newKeyEquivalentFilter(QObject* parent);

// Whether a pop-up button's widget shows the title whole, not elided.
bool popUpShowsWhole(QWidget& popUpWidget, const std::string& title);

// Rebuilds every window's menu bar when the main menu changes.
void mainMenuChanged();
// Retitles the untitled windows when the program's display name changes.
void displayNameChanged();

}  // namespace appkit::qt
