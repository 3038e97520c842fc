// The widget of a text view: attributed text that scrolls by paragraphs,
// wraps at the widget's width, can be selected and copied and, when
// editable, typed into. It lays out only the paragraphs it shows, so a
// report of tens of thousands of lines costs a scan for its line breaks
// and runs, not the layout of every line.
#pragma once

#include <QAbstractScrollArea>
#include <QTextCharFormat>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "appkit/attributedstring.h"

namespace appkit::qt {

class TextViewWidget : public QAbstractScrollArea {
public:
    // What the user did, for the view that owns the text.
    struct Listener {
        std::function<void(Range, std::u16string_view)> replaced;
        std::function<void(Range)> selected;
    };

    explicit TextViewWidget(Listener listener);

    const AttributedString& text() const { return text_; }
    // Shows a copy of the text, the selection clamped to it.
    void setText(const AttributedString& text);
    void setEditable(bool editable);
    bool isEditable() const { return editable_; }
    // The program's selection; the user is not told of it.
    void setSelection(Range range);
    Range selection() const;
    // The vertical scroll bar counts paragraphs: its value is the first shown.
    int paragraphCount() const { return int(paragraphStarts_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A paragraph laid out where the viewport shows it.
    struct Shown {
        int paragraph;
        qreal top;
        std::unique_ptr<QTextLayout> layout;
    };

    size_t paragraphStart(int paragraph) const { return paragraphStarts_[size_t(paragraph)]; }
    // Before its line break.
    size_t paragraphEnd(int paragraph) const;
    int paragraphOf(size_t position) const;
    std::unique_ptr<QTextLayout> layOut(int paragraph) const;
    // Lays out the paragraphs from the first shown down to the viewport's foot.
    const std::vector<Shown>& shown();
    void forgetLayout();
    void updateScrollRange();
    size_t positionAt(QPoint point);
    void moveSelectionTo(size_t position, bool extend);
    void ensureVisible(size_t position);
    void noteSelection();
    QString selectedText() const;
    // The user's edit of the selection.
    void replaceSelection(const QString& text);
    void copy() const;
    void paste();

    Listener listener_;
    AttributedString text_;
    std::vector<size_t> paragraphStarts_{0};
    // Where each run starts and its format's place in formats_.
    std::vector<size_t> runStarts_;
    std::vector<uint32_t> runFormats_;
    std::vector<QTextCharFormat> formats_;
    std::vector<Shown> shown_;
    bool shownValid_ = false;
    bool editable_ = false;
    size_t anchor_ = 0;
    size_t position_ = 0;
};

}  // namespace appkit::qt
