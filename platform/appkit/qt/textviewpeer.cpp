// The peer of a text view. The programs rewrite their texts piece by piece,
// so the widget takes the text over once per turn of the event loop, not
// once per piece.
#include <QMetaObject>
#include <QScrollBar>

#include <algorithm>

#include "appkit/qt/qtsupport.h"
#include "appkit/qt/textviewwidget.h"
#include "appkit/qt/viewwidget.h"
#include "appkit/textview.h"

namespace appkit {

namespace {

class TextViewPeer : public qt::QtViewPeer {
public:
    explicit TextViewPeer(TextView& view)
        : QtViewPeer(new qt::TextViewWidget({[this](Range range, std::u16string_view text) { userReplaced(range, text); },
                                             [this](Range range) {
                                                 if (!syncing_) view_.userSelected(range);
                                             }})),
          view_(view) {
        qt::TextViewWidget* e = editor();
        QObject::connect(e->verticalScrollBar(), &QScrollBar::valueChanged, e, [this](int paragraph) {
            if (!syncing_) view_.userScrolled({0, float(paragraph * lineHeight())});
        });
    }

    void syncFromView() override {
        if (pending_) return;
        pending_ = true;
        // Dropped with the widget if the view goes first.
        QMetaObject::invokeMethod(widget(), [this] { apply(); }, Qt::QueuedConnection);
    }

private:
    qt::TextViewWidget* editor() const { return static_cast<qt::TextViewWidget*>(widget()); }

    // The widget scrolls by paragraphs, the view by points.
    int lineHeight() const { return std::max(1, editor()->fontMetrics().lineSpacing()); }

    void userReplaced(Range range, std::u16string_view text) {
        view_.userReplaced(range, text);
        syncing_ = true;
        editor()->setText(view_.textStorage());
        editor()->setSelection(view_.selectedRange());
        syncing_ = false;
    }

    void apply() {
        pending_ = false;
        syncing_ = true;
        qt::TextViewWidget* e = editor();
        if (!(view_.textStorage() == e->text())) e->setText(view_.textStorage());
        e->setEditable(view_.isEditable());
        e->setSelection(view_.selectedRange());
        e->verticalScrollBar()->setValue(int(view_.scrollOrigin().y) / lineHeight());
        syncing_ = false;
    }

    TextView& view_;
    bool pending_ = false;
    bool syncing_ = false;
};

}  // namespace

std::unique_ptr<ViewPeer> makeTextViewPeer(TextView& view) {
    qt::ensureGuiApplication();
    return std::make_unique<TextViewPeer>(view);
}

}  // namespace appkit
