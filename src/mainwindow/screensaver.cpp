#include "mainwindow/screensaver.h"

#include <QProcess>
#include <QStandardPaths>

#include <optional>

#include "platform/qt/qthost.h"

namespace velmora {

namespace {

std::optional<std::string>& overrideTool() {
    static std::optional<std::string> tool;
    return tool;
}

// Runs the tool with an argument vector, bounded in time.
bool runTool(const QStringList& args, QString* out = nullptr) {
    std::string tool = ScreenSaverTool();
    if (tool.empty()) return false;
    QProcess p;
    p.start(host::toQ(tool), args);
    if (!p.waitForStarted(2000)) return false;
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

std::string ScreenSaverTool() {
    if (overrideTool()) return *overrideTool();
    return host::fromQ(QStandardPaths::findExecutable(QStringLiteral("xdg-screensaver")));
}

void SetScreenSaverTool(const std::string& program) { overrideTool() = program; }
void ResetScreenSaverTool() { overrideTool().reset(); }

bool IsScreenSaverActive() {
    QString out;
    if (!runTool({QStringLiteral("status")}, &out)) return false;
    return out.trimmed() == QLatin1String("enabled");
}

bool SetScreenSaverActive(bool active, unsigned long long windowId) {
    QString id = QStringLiteral("0x") + QString::number(windowId, 16);
    return runTool({active ? QStringLiteral("resume") : QStringLiteral("suspend"), id});
}

}  // namespace velmora
