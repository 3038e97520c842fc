// The key-view loop of a window, as the platform's full keyboard access
// walks it: Tab and Shift+Tab go through the text fields, text views and
// focusable views and also through the buttons, pop-up buttons and sliders,
// in reading order (rows from the top, each row from the left). A control of
// the loop takes the focus only from the keyboard, never from a click, and
// draws a focus ring while it has it.
#pragma once

#include <QRect>

class QPainter;
class QStyleOptionButton;
class QWidget;

namespace appkit::qt {

// Puts a control into the key-view loop, or takes it out.
void setInKeyViewLoop(QWidget& control, bool in);

// The view after (or before) the focused one in the window's loop, round
// the end; null when the loop is empty.
QWidget* nextKeyView(QWidget& window, bool forward);

// The ring of the focused control, inside the rectangle.
void drawFocusRing(QPainter& painter, const QRect& rect);
// The default button's face, filled with a tint of the ring's colour: a
// focused button shows an outline on a plain face, so the two are never
// taken for each other.
void fillAsDefaultButton(QStyleOptionButton& option);

}  // namespace appkit::qt
