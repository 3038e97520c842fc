#include "appkit/programstart.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appkit/qt/qtsupport.h"

namespace appkit {
namespace {

constexpr int kUsageError = 2;

constexpr EnvironmentVariable kCardEnvironment[] = {
    {"TARN_SIM_CARDS", "the simulated cards, for example 8:TARN2:in1=2:ref=2 (unset: no card)"},
    {"TARN_SIM_STATE_DIR", "where the simulated cards keep their state, shared by programs (unset: private)"},
};

// What every program reads besides its own variables.
constexpr EnvironmentVariable kSharedEnvironment[] = {
    {"TARN_ROOT", "the folder that stands for the system's file system (default ~/.local/share/tarn/root)"},
    {"TARN_RESOURCES", "the folder of pictures and documents (default: resources/ beside the program)"},
    {"DISPLAY", "the X display the windows open on"},
    {"QT_QPA_PLATFORM", "offscreen, or vnc:size=1100x800:port=5901, to run without a display"},
};

constexpr const char* kSharedFiles[] = {
    "settings: <root>/Users/<login name>/Library/Preferences and <root>/Library/Preferences",
};

// Qt's own options, which QApplication takes out of the arguments: with a
// value, then without.
constexpr const char* kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                           "display", "geometry", "style", "stylesheet", "name", "title",
                                           "visual", "qmljsdebugger"};
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

const char* const kNeedsDisplay =
    "set DISPLAY to an X display, or QT_QPA_PLATFORM=offscreen (nothing to see) or "
    "QT_QPA_PLATFORM=vnc:size=1100x800:port=5901 (see README.md)";

std::string g_programName;

QString environmentText(const ProgramUsage& usage) {
    QString text = QStringLiteral("\nEnvironment:\n");
    auto add = [&text](const EnvironmentVariable& v) {
        text += QStringLiteral("  %1  %2\n").arg(QString::fromUtf8(v.name), -21).arg(QString::fromUtf8(v.meaning));
    };
    if (usage.usesCards) {
        for (const auto& v : kCardEnvironment) add(v);
    }
    for (const auto& v : usage.environment) add(v);
    for (const auto& v : kSharedEnvironment) add(v);
    return text;
}

QString usageText(QCommandLineParser& parser, int argc, char** argv, const ProgramUsage& usage) {
    // The parser names the program from the application's arguments; a core
    // application needs no display.
    int coreArgc = argc;
    const QCoreApplication core(coreArgc, argv);
    QString text = parser.helpText();
    text += environmentText(usage);
    text += QStringLiteral("\nFiles:\n");
    for (const char* line : usage.files) text += QStringLiteral("  %1\n").arg(QString::fromUtf8(line));
    for (const char* line : kSharedFiles) text += QStringLiteral("  %1\n").arg(QString::fromUtf8(line));
    return text;
}

// Qt's default platform on this system draws on an X display; any other
// chosen by name is taken to know what it needs.
bool displayMissing(const QCommandLineParser& parser) {
    QString platform = parser.value(QStringLiteral("platform"));
    if (platform.isEmpty()) platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != QLatin1String("xcb")) return false;
    return parser.value(QStringLiteral("display")).isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY");
}

// While the application is created, the platform plugin's complaints are held
// back: a display that cannot be opened ends the program with one line
// instead of Qt's abort; otherwise they go out as they came.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
QtMessageHandler g_previousHandler = nullptr;
std::vector<HeldMessage>* g_held = nullptr;

void holdPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool platform = context.category && QByteArray(context.category).startsWith("qt.qpa");
    if (type == QtFatalMsg) {
        const QString reason = g_held->empty() ? text : g_held->front().text;
        std::fprintf(stderr, "%s: cannot open the display (%s): %s\n", g_programName.c_str(),
                     reason.toLocal8Bit().constData(), kNeedsDisplay);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (platform) {
        g_held->push_back({type, text});
    } else {
        g_previousHandler(type, context, text);
    }
}

std::string programName(int argc, char** argv) {
    return argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString() : "tarn";
}

}  // namespace

void createProgramApplication(int argc, char** argv) {
    if (QCoreApplication::instance()) return;
    g_programName = programName(argc, argv);
    std::vector<HeldMessage> held;
    g_held = &held;
    g_previousHandler = qInstallMessageHandler(holdPlatformMessages);
    qt::ensureGuiApplication(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    g_held = nullptr;
    for (const auto& message : held) g_previousHandler(message.type, QMessageLogContext(), message.text);
}

std::optional<int> startProgram(int argc, char** argv, const ProgramUsage& usage) {
    g_programName = programName(argc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Qt's options are words after a single dash, as -platform is.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromUtf8(usage.summary));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (usage.arguments) {
        parser.addPositionalArgument(QString::fromUtf8(usage.arguments), QString::fromUtf8(usage.argumentsMeaning),
                                     QStringLiteral("[%1...]").arg(QString::fromUtf8(usage.arguments)));
    }
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", g_programName.c_str(),
                     parser.errorText().toLocal8Bit().constData(), g_programName.c_str());
        return kUsageError;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(usageText(parser, argc, argv, usage).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", g_programName.c_str(), TARN_VERSION);
        return 0;
    }
    if (displayMissing(parser)) {
        std::fprintf(stderr, "%s: no display (DISPLAY is not set): %s\n", g_programName.c_str(), kNeedsDisplay);
        return 1;
    }
    return std::nullopt;
}

}  // namespace appkit
