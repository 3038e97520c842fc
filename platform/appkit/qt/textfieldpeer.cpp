// The widget of a text field: a line edit, framed and filled or a bare
// label, whose edits the field's formatter judges as they are typed.
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>
#include <functional>

#include "appkit/qt/qtsupport.h"
#include "appkit/qt/viewwidget.h"
#include "appkit/textfield.h"

namespace appkit {

namespace {

Range selectionOf(const QLineEdit& edit) {
    if (edit.hasSelectedText()) return {size_t(edit.selectionStart()), size_t(edit.selectedText().size())};
    return {size_t(edit.cursorPosition()), 0};
}

std::string toUtf8(const QString& text) { return text.toStdString(); }

// Hands each edit to the field, which asks its formatter. The line edit
// holds the edited text already when it asks, so the text and selection
// before the edit are kept here.
class FormatterValidator : public QValidator {
public:
    FormatterValidator(TextField& field, QLineEdit& edit) : QValidator(&edit), field_(field) {
        QObject::connect(&edit, &QLineEdit::textChanged, this, [this, &edit] { remember(edit); });
        QObject::connect(&edit, &QLineEdit::cursorPositionChanged, this, [this, &edit] { remember(edit); });
        QObject::connect(&edit, &QLineEdit::selectionChanged, this, [this, &edit] { remember(edit); });
    }

    // The field's own text, set by the program, is not an edit to judge.
    void setPassThrough(bool passThrough) { passThrough_ = passThrough; }

    State validate(QString& input, int& position) const override {
        const TextField::Edit after{toUtf8(input), {size_t(std::max(position, 0)), 0}};
        if (passThrough_ || after.text == before_.text) return Acceptable;
        const TextField::Edit shown = field_.userEdited(before_, after);
        if (shown.text == before_.text) return Invalid;
        input = QString::fromStdString(shown.text);
        position = int(std::min<size_t>(shown.selection.location, size_t(input.size())));
        return Acceptable;
    }

private:
    void remember(const QLineEdit& edit) { before_ = {toUtf8(edit.text()), selectionOf(edit)}; }

    TextField& field_;
    TextField::Edit before_;
    bool passThrough_ = false;
};

// Tab ends the field's edit as Return does, whether or not the focus has
// anywhere to go: in a window whose other controls take no focus, it would
// otherwise stay in the field with the typed text never taken.
class TabEndsEditing : public QObject {
public:
    TabEndsEditing(QLineEdit& edit, std::function<void()> endEditing)
        : QObject(&edit), endEditing_(std::move(endEditing)) {
        edit.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) endEditing_();
        }
        return false;
    }

private:
    std::function<void()> endEditing_;
};

class TextFieldPeer : public qt::QtViewPeer {
public:
    explicit TextFieldPeer(TextField& field) : QtViewPeer(new QLineEdit), field_(field) {
        QLineEdit* e = edit();
        validator_ = new FormatterValidator(field, *e);
        e->setValidator(validator_);
        QObject::connect(e, &QLineEdit::returnPressed, e, [this] { endEditing(); });
        // Leaving the field, by Tab or by a click elsewhere, ends an edit when something was typed.
        const auto endTypedEdit = [this] {
            if (edit()->isModified()) endEditing();
        };
        QObject::connect(e, &QLineEdit::editingFinished, e, endTypedEdit);
        new TabEndsEditing(*e, endTypedEdit);
    }

    void takeFocus() override {
        QtViewPeer::takeFocus();
        edit()->selectAll();
    }

    void syncFromView() override {
        QLineEdit* e = edit();
        // The field's text replaces what is typed only when the field's text changes.
        if (field_.text() != shownText_) {
            shownText_ = field_.text();
            validator_->setPassThrough(true);
            e->setText(QString::fromStdString(shownText_));
            validator_->setPassThrough(false);
            e->setModified(false);
            // A text too long for the field shows its start, as the platform's fields do.
            if (!e->hasFocus()) e->setCursorPosition(0);
        }
        e->setReadOnly(!field_.isEditable());
        e->setFrame(field_.isBezeled());
        const AttributedString value = field_.attributedStringValue();
        const TextAttributes attributes = value.length() > 0
                                              ? value.attributesAt(0)
                                              : TextAttributes::systemFont(field_.fontSize(), field_.textColor());
        e->setFont(qt::systemFont(attributes.fontSize));
        // A disabled field shows it: grey text on a grey ground, as the platform draws one.
        QPalette palette = e->palette();
        const QColor text = qt::toQColor(attributes.foregroundColor.value_or(Color::blackColor()));
        const QColor ground = field_.drawsBackground() ? QColor(Qt::white) : QColor(Qt::transparent);
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::Base, ground);
        }
        palette.setColor(QPalette::Disabled, QPalette::Text, qt::toQColor(Color::grayColor()));
        palette.setColor(QPalette::Disabled, QPalette::Base,
                         field_.drawsBackground() ? qt::toQColor(Color::windowBackgroundColor()) : ground);
        e->setPalette(palette);
        e->setAutoFillBackground(false);
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }

    void endEditing() {
        edit()->setModified(false);
        field_.userEndedEditing(toUtf8(edit()->text()));
    }

    TextField& field_;
    FormatterValidator* validator_;  // owned by the line edit
    std::string shownText_;
};

}  // namespace

std::unique_ptr<ViewPeer> makeTextFieldPeer(TextField& field) {
    qt::ensureGuiApplication();
    return std::make_unique<TextFieldPeer>(field);
}

}  // namespace appkit
