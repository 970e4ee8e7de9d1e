/*
 * Starts programs detached, so a true result means only that the program started, not that it
 * showed anything. A viewer setting is trimmed and sorted first: an empty or Windows-style one
 * goes to xdg-open, another is run as given or looked up. A failed lookup yields an empty path,
 * which startProgram refuses, and that refusal moves OpenTextFileOutside and OpenInDefaultBrowser
 * on to their next step.
 */
#include "platform/qt/outside_programs.h"

#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cctype>
#include <filesystem>

#include "platform/textfile.h"
#include "platform/qt/qthost.h"

namespace velmora {

namespace {

using host::toQ;

bool startProgram(const std::string& program, const std::string& argument) {
    if (program.empty()) return false;
    return QProcess::startDetached(toQ(program), {toQ(argument)});
}

}  // namespace

std::string FindOutsideProgram(const std::string& path) {
    const std::string p = Trim(path);
    if (p.empty()) return {};
    if (p.find('/') != std::string::npos) {
        // With an error_code, a path that cannot be examined counts as no program instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0) return p;
        return {};
    }
    return QStandardPaths::findExecutable(toQ(p)).toStdString();
}

bool NamesNoProgramHere(const std::string& path) {
    const std::string p = Trim(path);
    if (p.empty() || p.find('\\') != std::string::npos) return true;
    // isalpha is undefined for negative values, which a plain char may hold for UTF-8 text.
    const unsigned char first = static_cast<unsigned char>(p[0]);
    return p.size() >= 2 && p[1] == ':' && std::isalpha(first);
}

bool StartOutsideViewer(const std::string& viewerPath, const std::string& filePath) {
    const std::string& program = viewerPath;
    if (NamesNoProgramHere(program)) return DesktopOpen(filePath);
    return startProgram(Trim(program), filePath);
}

bool OpenTextFileOutside(const std::string& viewerPath, const std::string& filePath) {
    const std::string viewer = FindOutsideProgram(viewerPath);
    if (!viewer.empty() && startProgram(viewer, filePath)) return true;
    return DesktopOpen(filePath);
}

bool DesktopOpen(const std::string& target) {
    return startProgram(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).toStdString(), target);
}

bool OpenInDefaultBrowser(const std::string& address) {
    if (DesktopOpen(address)) return true;
    return startProgram(QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).toStdString(), address);
}

}  // namespace velmora
