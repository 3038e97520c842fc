/*
 * Measures attributed text by laying it out with Qt. measureText makes a throwaway QTextLayout and
 * hands it to layOutText, which can equally fill a layout kept for drawing, so measuring and
 * drawing get the same lines. layOutText turns each line break into Qt's line separator, gives
 * each run its size and colour, turns wrapping off and stacks the lines from the top; the extent
 * is the widest line's advance by the summed line heights.
 */
#include "appkit/qt/textlayout.h"

#include <QTextCharFormat>
#include <QTextOption>
#include <algorithm>

#include "appkit/qt/qtsupport.h"

namespace appkit {

Size measureText(const AttributedString& text) {
    qt::ensureGuiApplication();
    QTextLayout layout;
    return qt::layOutText(layout, text);
}

}  // namespace appkit

namespace appkit::qt {

namespace {
// The default paragraph style puts a left tab stop every 28 points.
constexpr float kDefaultTabInterval = 28;
// Lines end only at line breaks.
constexpr qreal kUnboundedLineWidth = 1.0e7;
}  // namespace

Size layOutText(QTextLayout& layout, const AttributedString& text) {
    // Empty text returns before setText, so a layout passed in keeps whatever it held.
    if (text.length() == 0) return {};
    QString string = QString::fromUtf16(text.characters().data(), qsizetype(text.length()));
    // QTextLayout breaks lines only at the line separator.
    string.replace(QLatin1Char('\n'), QChar::LineSeparator).replace(QLatin1Char('\r'), QChar::LineSeparator);
    layout.setText(string);

    const auto runs = text.runs();
    layout.setFont(systemFont(runs.front().attributes.fontSize));
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : runs) {
        QTextLayout::FormatRange range;
        range.start = int(run.range.location);
        range.length = int(run.range.length);
        range.format.setFont(systemFont(run.attributes.fontSize));
        range.format.setForeground(toQColor(run.attributes.foregroundColor.value_or(Color::blackColor())));
        formats.append(range);
    }
    layout.setFormats(formats);

    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kDefaultTabInterval);
    // Explicit tab stops come from the first run alone and apply to every line of the text.
    if (const auto& stops = runs.front().attributes.leftTabStops) {
        QList<QTextOption::Tab> tabs;
        for (float stop : *stops) tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        option.setTabs(tabs);
    }
    layout.setTextOption(option);

    float width = 0, height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kUnboundedLineWidth);
        line.setPosition(QPointF(0, height));
        width = std::max(width, float(line.horizontalAdvance()));
        height += float(line.height());
    }
    layout.endLayout();
    return {width, height};
}

}  // namespace appkit::qt
