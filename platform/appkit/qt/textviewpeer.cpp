// The widget of a text view: a scrolling text editor showing the view's
// text runs. The programs rewrite their texts piece by piece, so the widget
// takes the text over once per turn of the event loop, not once per piece.
// A plain-text editor lays out only the lines it shows, so a table of tens
// of thousands of rows costs its insertion, not its layout.
#include <QMetaObject>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QPlainTextEdit>

#include <algorithm>
#include <utility>
#include <vector>

#include "appkit/qt/qtsupport.h"
#include "appkit/qt/viewwidget.h"
#include "appkit/textview.h"

namespace appkit {

namespace {

std::u16string toUtf16(const QString& text) {
    std::u16string out(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    // The editor separates paragraphs with U+2029 where the text has line breaks.
    for (char16_t& c : out)
        if (c == 0x2029 || c == 0x2028) c = u'\n';
    return out;
}

class TextViewPeer : public qt::QtViewPeer {
public:
    explicit TextViewPeer(TextView& view) : QtViewPeer(new QPlainTextEdit), view_(view) {
        QPlainTextEdit* e = editor();
        e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QObject::connect(e->document(), &QTextDocument::contentsChange, e, [this](int at, int removed, int added) {
            if (syncing_) return;
            QTextCursor cursor(editor()->document());
            cursor.setPosition(at);
            cursor.setPosition(at + added, QTextCursor::KeepAnchor);
            view_.userReplaced({size_t(at), size_t(removed)}, toUtf16(cursor.selectedText()));
            shown_ = view_.textStorage();
        });
        QObject::connect(e, &QPlainTextEdit::cursorPositionChanged, e, [this] { noteSelection(); });
        QObject::connect(e, &QPlainTextEdit::selectionChanged, e, [this] { noteSelection(); });
        const auto noteScroll = [this] {
            if (!syncing_)
                view_.userScrolled({float(editor()->horizontalScrollBar()->value()),
                                    float(editor()->verticalScrollBar()->value() * lineHeight())});
        };
        QObject::connect(e->verticalScrollBar(), &QScrollBar::valueChanged, e, noteScroll);
        QObject::connect(e->horizontalScrollBar(), &QScrollBar::valueChanged, e, noteScroll);
    }

    void syncFromView() override {
        if (pending_) return;
        pending_ = true;
        // Dropped with the widget if the view goes first.
        QMetaObject::invokeMethod(widget(), [this] { apply(); }, Qt::QueuedConnection);
    }

private:
    QPlainTextEdit* editor() const { return static_cast<QPlainTextEdit*>(widget()); }

    // The editor scrolls by lines, the view by points.
    int lineHeight() const { return std::max(1, editor()->fontMetrics().lineSpacing()); }

    void noteSelection() {
        if (syncing_) return;
        const QTextCursor cursor = editor()->textCursor();
        view_.userSelected({size_t(cursor.selectionStart()), size_t(cursor.selectionEnd() - cursor.selectionStart())});
    }

    void apply() {
        pending_ = false;
        syncing_ = true;
        QPlainTextEdit* e = editor();
        if (!(view_.textStorage() == shown_)) {
            shown_ = view_.textStorage();
            QTextDocument* document = e->document();
            // The program's text is not the user's edit: it leaves no undo
            // steps (the user's own edits after it do), and the editor lays
            // it out once, at the end of the block.
            document->setUndoRedoEnabled(false);
            document->clear();
            QTextCursor cursor(document);
            cursor.beginEditBlock();
            // A long table alternates a few colours over many runs: each
            // format is made once.
            std::vector<std::pair<TextAttributes, QTextCharFormat>> formats;
            const auto formatOf = [&](const TextAttributes& attributes) -> const QTextCharFormat& {
                for (const auto& [known, format] : formats)
                    if (known.fontSize == attributes.fontSize && known.foregroundColor == attributes.foregroundColor)
                        return format;
                QTextCharFormat format;
                format.setFont(qt::systemFont(attributes.fontSize));
                format.setForeground(qt::toQColor(attributes.foregroundColor.value_or(Color::blackColor())));
                return formats.emplace_back(attributes, format).second;
            };
            for (const auto& run : shown_.runs()) {
                const char16_t* start = shown_.characters().data() + run.range.location;
                cursor.insertText(QString::fromUtf16(start, qsizetype(run.range.length)), formatOf(run.attributes));
            }
            cursor.endEditBlock();
            document->setUndoRedoEnabled(true);
        }
        e->setReadOnly(!view_.isEditable());
        const Range selection = view_.selectedRange();
        QTextCursor cursor = e->textCursor();
        cursor.setPosition(int(selection.location));
        cursor.setPosition(int(selection.end()), QTextCursor::KeepAnchor);
        e->setTextCursor(cursor);
        e->horizontalScrollBar()->setValue(int(view_.scrollOrigin().x));
        e->verticalScrollBar()->setValue(int(view_.scrollOrigin().y) / lineHeight());
        syncing_ = false;
    }

    TextView& view_;
    AttributedString shown_;
    bool pending_ = false;
    bool syncing_ = false;
};

}  // namespace

std::unique_ptr<ViewPeer> makeTextViewPeer(TextView& view) {
    qt::ensureGuiApplication();
    return std::make_unique<TextViewPeer>(view);
}

}  // namespace appkit
