#include "appkit/programstart.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// The only options of Qt's own that reach the application: where the
// windows open. Qt's others read files (-stylesheet, -qwindowicon), load
// code (-plugin, -platformpluginpath) or change what the programs show,
// and are refused as any unknown option is.
struct QtOption {
    const char* name;
    const char* value;
    const char* meaning;
};

constexpr QtOption kQtOptions[] = {
    {"platform", "name", "where the windows open: xcb (an X display), offscreen or vnc:size=1100x800:port=5901; "
                         "as QT_QPA_PLATFORM, which it overrides (-platform works too)"},
    {"display", "display", "the X display the windows open on, as DISPLAY (-display works too)"},
};

bool isQtOption(std::string_view name) {
    return std::any_of(std::begin(kQtOptions), std::end(kQtOptions),
                       [&](const QtOption& qt) { return name == qt.name; });
}

// The command line split into the Qt options kept and the files named; the
// program's own options (--help, --version) have been answered by then.
// Options are read as the start's parser reads them: one dash or two, the
// value after "=" or in the next argument, and none after "--".
struct ProgramArguments {
    std::vector<std::string> qtOptions;  // "-platform", its value, ...
    std::vector<std::string> files;
};

ProgramArguments splitArguments(int argc, char** argv) {
    ProgramArguments split;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            split.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::string_view option = argument.substr(argument[1] == '-' ? 2 : 1);
        const size_t equals = option.find('=');
        const std::string_view name = option.substr(0, equals);
        if (!isQtOption(name)) continue;
        split.qtOptions.push_back("-" + std::string(name));
        if (equals != std::string_view::npos)
            split.qtOptions.emplace_back(option.substr(equals + 1));
        else if (i + 1 < argc)
            split.qtOptions.emplace_back(argv[++i]);
    }
    return split;
}

const char* const kNeedsDisplay =
    "set DISPLAY to an X display, or QT_QPA_PLATFORM=offscreen (nothing to see) or "
    "QT_QPA_PLATFORM=vnc:size=1100x800:port=5901 (see README.md)";

// What a display given on the command line needs, said instead of DISPLAY's advice.
const char* const kNeedsDisplayOption =
    "name an X display that is running, as --display :0, or leave the option out to use DISPLAY";

std::string g_programName;
bool g_displayGiven = false;  // -display was on the command line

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
        std::fprintf(stderr, "%s: cannot open the display%s (%s): %s\n", g_programName.c_str(),
                     g_displayGiven ? " given by --display" : "", reason.toLocal8Bit().constData(),
                     g_displayGiven ? kNeedsDisplayOption : kNeedsDisplay);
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

std::vector<std::string> programFiles(int argc, char** argv) { return splitArguments(argc, argv).files; }

void createProgramApplication(int argc, char** argv) {
    if (QCoreApplication::instance()) return;
    g_programName = programName(argc, argv);
    // The application keeps its arguments for its whole life: the program's
    // name and the Qt options kept, never the rest of the command line.
    static std::vector<std::string> kept;
    static std::vector<char*> keptArgv;
    kept = {argc > 0 ? argv[0] : "tarn"};
    for (std::string& option : splitArguments(argc, argv).qtOptions) kept.push_back(std::move(option));
    g_displayGiven = std::find(kept.begin(), kept.end(), "-display") != kept.end();
    keptArgv.clear();
    for (std::string& argument : kept) keptArgv.push_back(argument.data());
    keptArgv.push_back(nullptr);
    std::vector<HeldMessage> held;
    g_held = &held;
    g_previousHandler = qInstallMessageHandler(holdPlatformMessages);
    qt::ensureGuiApplication(int(kept.size()), keptArgv.data());
    qt::keepQtSettingsInRoot();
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
    // Qt's own help option would add --help-all, which promises Qt's options
    // while the programs take only the two named in the help.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on the command line options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    if (usage.arguments) {
        parser.addPositionalArgument(QString::fromUtf8(usage.arguments), QString::fromUtf8(usage.argumentsMeaning),
                                     QStringLiteral("[%1...]").arg(QString::fromUtf8(usage.arguments)));
    }
    for (const QtOption& qt : kQtOptions) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(qt.name), QString::fromUtf8(qt.meaning),
                                            QString::fromLatin1(qt.value)));
    }

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", g_programName.c_str(),
                     parser.errorText().toLocal8Bit().constData(), g_programName.c_str());
        return kUsageError;
    }
    if (parser.isSet(help)) {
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
