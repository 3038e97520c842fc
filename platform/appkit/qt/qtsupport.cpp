#include "appkit/qt/qtsupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

#include "appkit/event.h"

namespace appkit::qt {

namespace {

Qt::KeyboardModifiers g_modifiers;

// Keeps the modifiers of every input event, so that code running inside an
// event (a menu about to open, a click's action) can ask for them.
class ModifierWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            g_modifiers = static_cast<QInputEvent*>(event)->modifiers();
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            g_modifiers = static_cast<QDropEvent*>(event)->modifiers();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct ModifierPair {
    Qt::KeyboardModifier qt;
    unsigned flag;
};

// Ctrl plays the Command key on this platform, Alt the Option key.
constexpr ModifierPair kModifiers[] = {
    {Qt::ShiftModifier, ShiftKeyMask},
    {Qt::MetaModifier, ControlKeyMask},
    {Qt::AltModifier, AlternateKeyMask},
    {Qt::ControlModifier, CommandKeyMask},
};

}  // namespace

void ensureGuiApplication(int argc, char** argv) {
    if (QApplication::instance()) return;
    // QApplication keeps references to its arguments for its whole life.
    static int s_argc = 1;
    static char s_name[] = "tarn";
    static char* s_defaultArgv[] = {s_name, nullptr};
    static char** s_argv = s_defaultArgv;
    if (argv && argc > 0) {
        s_argc = argc;
        s_argv = argv;
    }
    // Lives as long as the process: windows and views owned by the programs'
    // controllers may be destroyed after the event loop has ended.
    static QApplication* application = new QApplication(s_argc, s_argv);

    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, toQColor(Color::windowBackgroundColor()));
    QApplication::setPalette(palette);
    QApplication::setFont(systemFont(13));
    // The application delegate decides whether closing the last window ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The filter installed last sees each event first: the key equivalents
    // find the modifiers of their key already noted.
    application->installEventFilter(newKeyEquivalentFilter(application));
    application->installEventFilter(new ModifierWatcher(application));
}

QFont systemFont(float pixelSize) {
    // DejaVu at whole pixel sizes without hinting gives the same metrics and
    // pictures on every machine.
    const float size = pixelSize >= 1 ? std::min(pixelSize, 1000.0f) : 12.0f;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(int(std::lround(size)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QColor toQColor(const Color& color) {
    const auto clamp = [](float v) { return v >= 0 ? std::min(v, 1.0f) : 0.0f; };  // NaN gives 0
    return QColor::fromRgbF(clamp(color.red), clamp(color.green), clamp(color.blue), clamp(color.alpha));
}

Color fromQColor(const QColor& color) {
    return {float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())};
}

QRect toQRect(const Rect& rect) {
    const auto edge = [](float v) {
        if (!(v == v)) return 0;
        return int(std::lround(std::clamp(v, -1.0e6f, 1.0e6f)));
    };
    const int left = edge(rect.minX()), top = edge(rect.minY());
    return QRect(left, top, std::max(0, edge(rect.maxX()) - left), std::max(0, edge(rect.maxY()) - top));
}

Qt::CursorShape toQtCursor(Cursor::Shape shape) {
    switch (shape) {
    case Cursor::Shape::OpenHand:
        return Qt::OpenHandCursor;
    case Cursor::Shape::ClosedHand:
        return Qt::ClosedHandCursor;
    case Cursor::Shape::PointingHand:
        return Qt::PointingHandCursor;
    case Cursor::Shape::Arrow:
        break;
    }
    return Qt::ArrowCursor;
}

int positionInRange(double value, double minimum, double maximum, int steps) {
    const double span = maximum - minimum;
    const double fraction = span > 0 ? (value - minimum) / span : 0;
    if (!(fraction > 0)) return 0;  // NaN too
    return int(std::lround(std::min(fraction, 1.0) * steps));
}

unsigned modifierFlagsFromQt(Qt::KeyboardModifiers modifiers) {
    unsigned flags = 0;
    for (const auto& m : kModifiers)
        if (modifiers & m.qt) flags |= m.flag;
    return flags;
}

Qt::KeyboardModifiers qtModifiersFromFlags(unsigned flags) {
    Qt::KeyboardModifiers modifiers;
    for (const auto& m : kModifiers)
        if (flags & m.flag) modifiers |= m.qt;
    return modifiers;
}

unsigned currentModifierFlags() { return modifierFlagsFromQt(g_modifiers); }

}  // namespace appkit::qt
