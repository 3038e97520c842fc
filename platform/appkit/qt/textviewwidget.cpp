/*
 * Shows attributed text in a scroll area whose vertical bar counts paragraphs. setText splits the
 * text at each '\n' into paragraph starts and records each run's start with an index into a table
 * of character formats. shown() lays out, on demand, only the paragraphs from the bar's value down
 * to the viewport's foot, and forgetLayout drops that cache when text, size or scroll change. The
 * selection is an anchor and a position in UTF-16 units; user moves go out through the listener's
 * selected callback, and edits only go out through replaced, the text changing when setText is
 * next called.
 */
#include "appkit/qt/textviewwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "appkit/qt/keyviewloop.h"
#include "appkit/qt/qtsupport.h"

namespace appkit::qt {

namespace {

// The space between the frame and the text, as a text document keeps.
constexpr qreal kMargin = 4;

// Letters, digits and underscore make up a word for double-click selection.
bool isWordCharacter(char16_t c) { return QChar(c).isLetterOrNumber() || c == u'_'; }

}  // namespace

// There is no horizontal bar since paragraphs wrap at the viewport's width; a single step of one
// moves by one paragraph.
TextViewWidget::TextViewWidget(Listener listener) : listener_(std::move(listener)) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TextViewWidget::setText(const AttributedString& text) {
    text_ = text;
    const std::u16string& characters = text_.characters();
    // paragraphStarts_ keeps at least the start 0, so an empty text still has one paragraph; each
    // '\n' starts the next one after it, so "a\nb\n" gives starts 0, 2, 4 and three paragraphs.
    paragraphStarts_.assign(1, 0);
    for (size_t i = 0; i < characters.size(); ++i)
        if (characters[i] == u'\n') paragraphStarts_.push_back(i + 1);

    runStarts_.clear();
    runFormats_.clear();
    formats_.clear();
    // Equal attributes come as one object, so a long table's few colours
    // are told apart by address.
    std::vector<const TextAttributes*> known;
    text_.forEachRun([&](Range range, const TextAttributes& attributes) {
        auto it = std::find(known.begin(), known.end(), &attributes);
        if (it == known.end()) {
            known.push_back(&attributes);
            QTextCharFormat format;
            format.setFont(systemFont(attributes.fontSize));
            format.setForeground(toQColor(attributes.foregroundColor.value_or(Color::blackColor())));
            formats_.push_back(format);
            it = known.end() - 1;
        }
        // runFormats_ runs parallel to runStarts_, holding the place in formats_ that the run's
        // attributes object was first given.
        runStarts_.push_back(range.location);
        runFormats_.push_back(uint32_t(it - known.begin()));
    });

    // The old selection is clamped rather than reset, so it survives a text that only grew.
    anchor_ = std::min(anchor_, characters.size());
    position_ = std::min(position_, characters.size());
    // The scroll range is set first, as it lays out paragraphs from the end; the cached shown
    // layouts are then dropped.
    updateScrollRange();
    forgetLayout();
}

void TextViewWidget::setEditable(bool editable) {
    // Unchanged editability returns early without a repaint.
    if (editable_ == editable) return;
    editable_ = editable;
    // Text composed in an input method arrives committed, as typing does.
    setAttribute(Qt::WA_InputMethodEnabled, editable);
    viewport()->update();
}

void TextViewWidget::setSelection(Range range) {
    const size_t length = text_.length();
    // Anchor and position are clamped separately; the position takes the range's end, so that is
    // where a caret goes.
    anchor_ = std::min(range.location, length);
    position_ = std::min(range.end(), length);
    viewport()->update();
}

Range TextViewWidget::selection() const {
    const size_t from = std::min(anchor_, position_);
    return {from, std::max(anchor_, position_) - from};
}

// The last paragraph has no next start and ends at the text's length; any other ends one before
// the next start, at its '\n'. With starts 0, 2, 4 and length 4, paragraph 0 ends at 1 and
// paragraph 2 at 4.
size_t TextViewWidget::paragraphEnd(int paragraph) const {
    const size_t next = size_t(paragraph) + 1;
    return next < paragraphStarts_.size() ? paragraphStarts_[next] - 1 : text_.length();
}

// upper_bound finds the first start past the position and the paragraph is the one before it: with
// starts 0, 2, 4, position 2 gives 1 and position 1, the '\n', gives 0.
int TextViewWidget::paragraphOf(size_t position) const {
    const auto after = std::upper_bound(paragraphStarts_.begin(), paragraphStarts_.end(), position);
    return int(after - paragraphStarts_.begin()) - 1;
}

// Each call builds a new layout of one paragraph without its '\n', wrapped at the viewport width
// less both margins but at least 1, lines placed from the left margin and from the layout's own
// top.
std::unique_ptr<QTextLayout> TextViewWidget::layOut(int paragraph) const {
    const size_t start = paragraphStart(paragraph);
    const size_t end = paragraphEnd(paragraph);
    auto layout = std::make_unique<QTextLayout>(
        QString::fromUtf16(text_.characters().data() + start, qsizetype(end - start)), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A paragraph's tab stops are those of its first character, as a paragraph style's are.
    if (const auto& stops = text_.attributesAt(start).leftTabStops) {
        QList<QTextOption::Tab> tabs;
        for (float stop : *stops) tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        option.setTabs(tabs);
    }
    layout->setTextOption(option);

    QList<QTextLayout::FormatRange> formats;
    // Upper_bound then one step back gives the run that holds the paragraph's start.
    auto run = std::upper_bound(runStarts_.begin(), runStarts_.end(), start);
    if (run != runStarts_.begin()) --run;
    // The bound max(end, start + 1) lets an empty paragraph still take the run at its start, as a
    // zero-length range.
    for (; run != runStarts_.end() && *run < std::max(end, start + 1); ++run) {
        const size_t index = size_t(run - runStarts_.begin());
        const size_t runEnd = index + 1 < runStarts_.size() ? runStarts_[index + 1] : text_.length();
        const size_t from = std::max(*run, start);
        const size_t to = std::min(runEnd, end);
        QTextLayout::FormatRange range;
        range.start = int(from - start);
        range.length = int(to > from ? to - from : 0);
        range.format = formats_[runFormats_[index]];
        formats.append(range);
    }
    // An empty paragraph takes its height from the run it lies in.
    if (end == start && !formats.isEmpty()) layout->setFont(formats.front().format.font());
    layout->setFormats(formats);

    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin);
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Leading is counted in each line's height, so stacked paragraphs keep the font's line
        // spacing.
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(kMargin, height));
        height += line.height();
    }
    layout->endLayout();
    return layout;
}

// The cache stays until forgetLayout. Tops start at the margin and grow by each paragraph's
// bounding height, and laying out stops after the first paragraph whose top is below the foot is
// not reached, so the last one may overhang it.
const std::vector<TextViewWidget::Shown>& TextViewWidget::shown() {
    if (shownValid_) return shown_;
    shown_.clear();
    qreal top = kMargin;
    const qreal bottom = viewport()->height();
    for (int p = verticalScrollBar()->value(); p < paragraphCount() && top < bottom; ++p) {
        auto layout = layOut(p);
        const qreal height = layout->boundingRect().height();
        shown_.push_back({p, top, std::move(layout)});
        top += height;
    }
    shownValid_ = true;
    return shown_;
}

void TextViewWidget::forgetLayout() {
    shownValid_ = false;
    viewport()->update();
}

void TextViewWidget::updateScrollRange() {
    // The last value shows the last paragraph at the foot, as far as the
    // paragraphs above it fill the view.
    const qreal room = viewport()->height() - 2 * kMargin;
    qreal height = 0;
    // Walks up from the last paragraph, summing heights, and stops once they pass the room; with
    // room 100 and heights 40, 30, 50 from the top, 50 and 80 fit, 120 does not, so the maximum is
    // 1 and the page step 2. The last paragraph alone is kept even when taller than the room.
    int first = paragraphCount();
    while (first > 0) {
        height += layOut(first - 1)->boundingRect().height();
        if (height > room && first < paragraphCount()) break;
        --first;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, first);
    bar->setPageStep(std::max(1, paragraphCount() - first));
}

void TextViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    forgetLayout();
}

// The bar's value already names the first paragraph, so a scroll only drops the cached layouts and
// the pixel offsets go unused.
void TextViewWidget::scrollContentsBy(int, int) { forgetLayout(); }

void TextViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const Range selected = selection();
    // A caret shows only in an editable, focused view with an empty selection.
    const bool showCaret = editable_ && hasFocus() && selected.length == 0;
    for (const Shown& s : shown()) {
        const size_t start = paragraphStart(s.paragraph);
        const size_t end = paragraphEnd(s.paragraph);
        QList<QTextLayout::FormatRange> highlights;
        // The selection is clipped to this paragraph and drawn as a highlight range counted from
        // the paragraph's start.
        const size_t from = std::max(selected.location, start);
        const size_t to = std::min(selected.end(), end);
        if (selected.length > 0 && from < to) {
            QTextLayout::FormatRange range;
            range.start = int(from - start);
            range.length = int(to - from);
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            highlights.append(range);
        }
        s.layout->draw(&painter, QPointF(0, s.top), highlights);
        // The position at end, before the '\n', belongs to this paragraph, so a caret after a
        // line's last character draws at that line's end.
        if (showCaret && position_ >= start && position_ <= end)
            s.layout->drawCursor(&painter, QPointF(0, s.top), int(position_ - start));
    }
    // Tab reaches a text view read, never typed into, as well: without a caret only the ring shows it.
    if (hasFocus()) drawFocusRing(painter, viewport()->rect());
}

// Takes the last shown paragraph whose top is at or above the point, then its last line at or
// above it; a point above the first top lands on the first line, one below everything on the last
// shown line. Nothing shown gives 0.
size_t TextViewWidget::positionAt(QPoint point) {
    const auto& laid = shown();
    if (laid.empty()) return 0;
    const Shown* target = &laid.front();
    for (const Shown& s : laid)
        if (point.y() >= s.top) target = &s;
    const qreal y = point.y() - target->top;
    const QTextLayout& layout = *target->layout;
    QTextLine line = layout.lineAt(0);
    for (int i = 0; i < layout.lineCount(); ++i)
        if (y >= layout.lineAt(i).y()) line = layout.lineAt(i);
    if (point.y() < laid.front().top) line = layout.lineAt(0);
    return paragraphStart(target->paragraph) + size_t(line.xToCursor(point.x()));
}

void TextViewWidget::noteSelection() {
    if (listener_.selected) listener_.selected(selection());
    viewport()->update();
}

// The position is clamped to the text; without extend the anchor follows it and the selection
// collapses.
void TextViewWidget::moveSelectionTo(size_t position, bool extend) {
    position_ = std::min(position, text_.length());
    if (!extend) anchor_ = position_;
    noteSelection();
}

// A paragraph above the first shown is scrolled to the top. Below, the bar steps down one
// paragraph at a time, each value change dropping the layouts through scrollContentsBy, until the
// paragraph's bottom fits or the bar is at its maximum.
void TextViewWidget::ensureVisible(size_t position) {
    const int paragraph = paragraphOf(position);
    QScrollBar* bar = verticalScrollBar();
    if (paragraph < bar->value()) {
        bar->setValue(paragraph);
        return;
    }
    // Down until the paragraph ends inside the view.
    while (bar->value() < bar->maximum()) {
        const auto& laid = shown();
        const auto it = std::find_if(laid.begin(), laid.end(), [&](const Shown& s) { return s.paragraph == paragraph; });
        if (it != laid.end() && it->top + it->layout->boundingRect().height() <= viewport()->height()) return;
        bar->setValue(bar->value() + 1);
    }
}

void TextViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    moveSelectionTo(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TextViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // Dragging past the top or foot scrolls a paragraph a move.
    const QPoint at = event->position().toPoint();
    QScrollBar* bar = verticalScrollBar();
    // Each move past the top or foot scrolls one paragraph, so a drag held still outside does not
    // keep scrolling.
    if (at.y() < 0) bar->setValue(bar->value() - 1);
    if (at.y() > viewport()->height()) bar->setValue(bar->value() + 1);
    moveSelectionTo(positionAt(at), true);
}

// Grows from the clicked position over word characters on both sides; a click between two spaces
// gives an empty selection there.
void TextViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const std::u16string& characters = text_.characters();
    size_t from = positionAt(event->position().toPoint());
    size_t to = from;
    while (from > 0 && isWordCharacter(characters[from - 1])) --from;
    while (to < characters.size() && isWordCharacter(characters[to])) ++to;
    anchor_ = from;
    moveSelectionTo(to, true);
}

QString TextViewWidget::selectedText() const {
    const Range selected = selection();
    return QString::fromUtf16(text_.characters().data() + selected.location, qsizetype(selected.length));
}

void TextViewWidget::copy() const {
    if (selection().length > 0) QApplication::clipboard()->setText(selectedText());
}

void TextViewWidget::paste() {
    const QString pasted = QApplication::clipboard()->text();
    // An empty clipboard changes nothing.
    if (!pasted.isEmpty()) replaceSelection(pasted);
}

void TextViewWidget::replaceSelection(const QString& typed) {
    // The owner takes the edit and shows its text again, which sets the
    // selection after what was typed.
    if (listener_.replaced)
        listener_.replaced(selection(), std::u16string_view(reinterpret_cast<const char16_t*>(typed.utf16()),
                                                            size_t(typed.size())));
    // position_ is read after the listener returns, so any selection set during that call is the
    // one scrolled to.
    ensureVisible(position_);
}

void TextViewWidget::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const size_t length = text_.length();
    QScrollBar* bar = verticalScrollBar();
    // Shortcuts are checked before plain keys: Copy and Select All work read-only as well, Cut and
    // Paste only when editable.
    if (event == QKeySequence::SelectAll) {
        anchor_ = 0;
        moveSelectionTo(length, true);
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (editable_ && event == QKeySequence::Cut) {
        copy();
        replaceSelection({});
    } else if (editable_ && event == QKeySequence::Paste) {
        paste();
    } else if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        bar->triggerAction(event->key() == Qt::Key_PageUp ? QScrollBar::SliderPageStepSub
                                                          : QScrollBar::SliderPageStepAdd);
    } else if (!editable_) {
        switch (event->key()) {
        case Qt::Key_Up: bar->triggerAction(QScrollBar::SliderSingleStepSub); break;
        case Qt::Key_Down: bar->triggerAction(QScrollBar::SliderSingleStepAdd); break;
        case Qt::Key_Home: bar->triggerAction(QScrollBar::SliderToMinimum); break;
        case Qt::Key_End: bar->triggerAction(QScrollBar::SliderToMaximum); break;
        default: event->ignore(); return;
        }
    } else {
        const Range selected = selection();
        const int paragraph = paragraphOf(position_);
        switch (event->key()) {
        case Qt::Key_Left:
            // Without shift a selection collapses to its start; otherwise the position moves back
            // one UTF-16 unit, stopping at 0.
            moveSelectionTo(!shift && selected.length ? selected.location : position_ > 0 ? position_ - 1 : 0, shift);
            break;
        case Qt::Key_Right:
            moveSelectionTo(!shift && selected.length ? selected.end() : std::min(position_ + 1, length), shift);
            break;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // To the same column of the paragraph above or below.
            const int next = std::clamp(paragraph + (event->key() == Qt::Key_Up ? -1 : 1), 0, paragraphCount() - 1);
            const size_t column = position_ - paragraphStart(paragraph);
            moveSelectionTo(std::min(paragraphStart(next) + column, paragraphEnd(next)), shift);
            break;
        }
        case Qt::Key_Home: moveSelectionTo(paragraphStart(paragraph), shift); break;
        case Qt::Key_End: moveSelectionTo(paragraphEnd(paragraph), shift); break;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            // With no selection the anchor is moved one unit back or forward, so replacing the
            // selection removes that unit; at the text's start or end nothing is done.
            if (selected.length == 0) {
                const bool back = event->key() == Qt::Key_Backspace;
                if (back ? position_ == 0 : position_ == length) break;
                anchor_ = back ? position_ - 1 : position_ + 1;
            }
            replaceSelection({});
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter: replaceSelection(QStringLiteral("\n")); break;
        default:
            // Other keys type only when their text starts with a printable character or a tab;
            // anything else is ignored and passes on. Typing returns at once since
            // replaceSelection already scrolls.
            if (event->text().isEmpty() || !(event->text().front().isPrint() || event->text().front() == u'\t')) {
                event->ignore();
                return;
            }
            replaceSelection(event->text());
            return;
        }
        ensureVisible(position_);
    }
    event->accept();
}

void TextViewWidget::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is taken; text still being composed is not shown.
    if (editable_ && !event->commitString().isEmpty()) replaceSelection(event->commitString());
    event->accept();
}

void TextViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The menu deletes itself when closed, and Cut and Copy are disabled without a selection.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selected = selection().length > 0;
    if (editable_) menu->addAction(QObject::tr("Cut"), this, [this] { copy(); replaceSelection({}); })->setEnabled(selected);
    menu->addAction(QObject::tr("Copy"), this, [this] { copy(); })->setEnabled(selected);
    if (editable_) menu->addAction(QObject::tr("Paste"), this, [this] { paste(); });
    menu->addAction(QObject::tr("Select All"), this, [this] {
        anchor_ = 0;
        moveSelectionTo(text_.length(), true);
    });
    menu->popup(event->globalPos());
}

void TextViewWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repainting shows or hides the caret and the focus ring.
    viewport()->update();
}

void TextViewWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace appkit::qt
