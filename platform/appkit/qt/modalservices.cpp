// Alerts and panels through Qt's dialogs, opened window-modal (the open
// panel application-modal) and answered through their signals, so that the
// event loop keeps running while they are up.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QSpacerItem>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "appkit/application.h"
#include "appkit/modalservices.h"
#include "appkit/qt/keyviewloop.h"
#include "appkit/qt/qtsupport.h"
#include "appkit/view.h"
#include "appkit/window.h"

namespace appkit {

namespace {

QMessageBox::Icon iconOf(AlertStyle style) {
    switch (style) {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

QString nameFilter(const std::vector<std::string>& types) {
    if (types.empty()) return {};
    QStringList patterns;
    // The extension is compared without regard to case; the filter lists both.
    for (const auto& type : types) {
        const QString t = QString::fromStdString(type);
        patterns << QStringLiteral("*.") + t.toLower() << QStringLiteral("*.") + t.toUpper();
    }
    patterns.removeDuplicates();
    return QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
}

// The window system shortens a title wider than its window: an alert is
// made wide enough for the program's name in its title bar, with room for
// the bar's buttons. The message box sizes itself from its layout, so the
// width goes in as a spacer.
void widenToShowTitle(QMessageBox& box) {
    constexpr int kTitleBarButtons = 120;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// A button of an alert. Tab moves the focus between them and Space clicks
// the focused one, which shows its ring as the program's own buttons do;
// Return stays the default button's, wherever the focus is.
class AlertButton : public QPushButton {
public:
    explicit AlertButton(const QString& title) : QPushButton(title) { setAutoDefault(false); }

protected:
    void initStyleOption(QStyleOptionButton* option) const override {
        QPushButton::initStyleOption(option);
        option->state &= ~QStyle::State_HasFocus;  // the style's mark would read as the default button's
        if (isDefault() && isEnabled()) qt::fillAsDefaultButton(*option);
    }
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(this);
        qt::drawFocusRing(painter, rect());
    }
};

// The name of a save panel's name field, and the line below the panel's
// buttons that says why a name is refused.
constexpr char kNameField[] = "fileNameEdit";
constexpr char kNameNote[] = "appkitNameNote";

// Why the file system of `folder` would refuse the name, or nothing: the
// panel only greys its Save for a name too long, which says nothing.
QString nameProblem(const QString& folder, const QString& typed) {
    const QByteArray name = QFile::encodeName(QFileInfo(typed).fileName());
    long most = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    if (most <= 0) most = NAME_MAX;
    if (name.size() <= most) return {};
    return QStringLiteral("The name is %1 bytes long; names in this folder can be at most %2 bytes.")
        .arg(name.size())
        .arg(most);
}

// Adds the line that says why a name is refused, kept up with the name field.
void noteNameProblems(QFileDialog& dialog, QGridLayout& grid) {
    auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(kNameField));
    if (!field) return;
    auto* note = new QLabel(&dialog);
    note->setObjectName(QString::fromLatin1(kNameNote));
    note->setWordWrap(true);
    note->hide();
    grid.addWidget(note, grid.rowCount(), 0, 1, grid.columnCount());
    const auto update = [&dialog, note, field] {
        const QString problem = nameProblem(dialog.directory().path(), field->text());
        note->setText(problem);
        note->setVisible(!problem.isEmpty());
    };
    QObject::connect(field, &QLineEdit::textChanged, note, update);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, note, update);
    update();
}

class QtModalServices : public ModalServices {
public:
    void beginAlertSheet(Window& window, const Alert& alert, AlertHandler didEnd) override {
        showAlert(qt::widgetOf(window), alert, std::move(didEnd));
    }

    void runAlert(const Alert& alert, AlertHandler didEnd) override { showAlert(nullptr, alert, std::move(didEnd)); }

    void beep() override { QApplication::beep(); }

private:
    // Modal for the window it hangs from, or for the program without one.
    static void showAlert(QWidget* window, const Alert& alert, AlertHandler didEnd) {
        auto* box = new QMessageBox(window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        box->setWindowTitle(QString::fromStdString(Application::displayName()));
        box->setIcon(iconOf(alert.style));
        box->setText(QString::fromStdString(alert.messageText));
        box->setInformativeText(QString::fromStdString(alert.informativeText));
        std::vector<std::string> titles = alert.buttons;
        if (titles.empty()) titles.push_back("OK");
        // Added last to first, so that the first (the default) ends up rightmost as on the platform.
        std::vector<QPushButton*> buttons(titles.size());
        for (size_t i = titles.size(); i-- > 0;) {
            buttons[i] = new AlertButton(QString::fromStdString(titles[i]));
            box->addButton(buttons[i], QMessageBox::ActionRole);
        }
        box->setDefaultButton(buttons.front());
        // Escape presses Cancel, as on the platform; an alert of one button is dismissed by it too.
        for (size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == "Cancel") box->setEscapeButton(buttons[i]);
        widenToShowTitle(*box);
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [box, buttons, didEnd = std::move(didEnd)](QAbstractButton* clicked) {
                             const auto it = std::find(buttons.begin(), buttons.end(), clicked);
                             const int code = AlertFirstButtonReturn + int(it - buttons.begin());
                             // The sheet is gone before the answer, so that the handler may show the next one.
                             box->hide();
                             if (didEnd) didEnd(code);
                         });
        box->open();
    }

protected:
    void showOpenPanel(const OpenPanelOptions& options, OpenPanelHandler didEnd) override {
        Window* main = Window::mainWindow();
        qt::keepQtSettingsInRoot();
        auto* dialog = new QFileDialog(main ? qt::widgetOf(*main) : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        if (options.canChooseDirectories && !options.canChooseFiles) {
            dialog->setFileMode(QFileDialog::Directory);
        } else {
            dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                                : QFileDialog::ExistingFile);
        }
        if (!options.directory.empty()) dialog->setDirectory(QFile::decodeName(options.directory.c_str()));
        if (const QString filter = nameFilter(options.fileTypes); !filter.isEmpty()) dialog->setNameFilter(filter);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, didEnd = std::move(didEnd)](int result) {
            std::vector<std::string> paths;
            if (result == QDialog::Accepted)
                for (const QString& file : dialog->selectedFiles()) paths.push_back(QFile::encodeName(file).toStdString());
            if (didEnd) didEnd(result == QDialog::Accepted ? OKButton : CancelButton, paths);
        });
        dialog->open();
    }

    void showSavePanel(const SavePanelOptions& options, SavePanelHandler didEnd) override {
        Window* main = Window::mainWindow();
        qt::keepQtSettingsInRoot();
        auto* dialog = new QFileDialog(main ? qt::widgetOf(*main) : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setWindowModality(main ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!options.directory.empty()) dialog->setDirectory(QFile::decodeName(options.directory.c_str()));
        if (!options.requiredFileType.empty()) {
            dialog->setDefaultSuffix(QString::fromStdString(options.requiredFileType));
            dialog->setNameFilter(nameFilter({options.requiredFileType}));
        }
        dialog->selectFile(QFile::decodeName(options.nameFieldValue.c_str()));
        QWidget* accessory = options.accessoryView ? qt::widgetOf(*options.accessoryView) : nullptr;
        const QSize accessoryMinimum = accessory ? accessory->minimumSize() : QSize();
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) noteNameProblems(*dialog, *grid);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()); grid && accessory) {
            // A view's widget has no size hint: held at its view's size, or
            // the dialog's layout squeezes it to nothing.
            const Size size = options.accessoryView->frame().size;
            accessory->setMinimumSize(int(std::ceil(size.width)), int(std::ceil(size.height)));
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
            accessory->show();
        }
        QObject::connect(dialog, &QFileDialog::finished, dialog,
                         [dialog, accessory, accessoryMinimum, didEnd = std::move(didEnd)](int result) {
                             // The accessory view stays the caller's: out of the dialog before it goes.
                             if (accessory && accessory->parent() != nullptr) {
                                 accessory->hide();
                                 accessory->setParent(nullptr);
                                 accessory->setMinimumSize(accessoryMinimum);
                             }
                             const QStringList files = dialog->selectedFiles();
                             const bool ok = result == QDialog::Accepted && !files.isEmpty();
                             if (didEnd)
                                 didEnd(ok ? OKButton : CancelButton,
                                        ok ? QFile::encodeName(files.front()).toStdString() : "");
                         });
        dialog->open();
    }
};

}  // namespace

ModalServices& qtModalServices() {
    qt::ensureGuiApplication();
    static QtModalServices services;
    return services;
}

}  // namespace appkit
