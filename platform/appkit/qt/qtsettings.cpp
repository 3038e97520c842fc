// Where Qt keeps its own settings: the file dialogs write their last folder
// and view, and the colour dialog its custom colours, through QSettings,
// which would put them in ~/.config/QtProject.conf.
#include <QSettings>

#include "appkit/qt/qtsupport.h"
#include "foundation/root.h"

namespace appkit::qt {

void keepQtSettingsInRoot() {
    // Read at each call: a test's root replaces the program's.
    const QString folder = QString::fromStdString(fnd::homeDirectory() + "/Library/Preferences");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, folder);
}

}  // namespace appkit::qt
