#include "platform/mail/local_mail.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include "platform/host.h"
#include "platform/qt/outside_programs.h"

namespace velmora::mail {

namespace {

// The program itself when it is a path to an executable file, else the one
// found on PATH or in the directories where mail systems put it; empty when
// there is none.
std::string resolve(const std::string& program) {
    const std::string found = FindOutsideProgram(program);
    if (!found.empty() || program.find('/') != std::string::npos) return found;
    return QStandardPaths::findExecutable(QString::fromStdString(program), {"/usr/sbin", "/usr/lib", "/sbin"})
        .toStdString();
}

std::string lfLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string complaint(const QByteArray& bytes) {
    std::string s = QString::fromUtf8(bytes).simplified().toStdString();
    if (s.size() > 500) s = s.substr(0, 500) + " ...";
    return s;
}

}  // namespace

std::string DefaultMailSubmissionProgram() {
    for (const char* p : {"/usr/sbin/sendmail", "/usr/lib/sendmail"})
        if (!FindOutsideProgram(p).empty()) return p;
    std::string onPath = FindOutsideProgram("sendmail");
    return onPath.empty() ? std::string("/usr/sbin/sendmail") : onPath;
}

LocalMailSubmission::LocalMailSubmission(std::string program) : program_(std::move(program)) {}

bool LocalMailSubmission::Available(std::string& error) const {
    if (!resolve(program_).empty()) return true;
    error = "The mail submission program " + program_ + " is not installed";
    return false;
}

bool LocalMailSubmission::Submit(const std::string& message, std::string& error, int timeoutMs) const {
    if (!Available(error)) return false;
    QProcess p;
    p.setProgram(QString::fromStdString(resolve(program_)));
    p.setArguments({QStringLiteral("-t"), QStringLiteral("-oi")});
    p.setWorkingDirectory(QStringLiteral("/"));  // the mail system needs none of ours
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(10000)) {
        error = "The mail submission program " + program_ + " could not be started: " + p.errorString().toStdString();
        return false;
    }
    const std::string text = lfLineEnds(message);
    p.write(text.data(), static_cast<qint64>(text.size()));
    p.closeWriteChannel();
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning) {
        if (p.waitForFinished(20)) break;
        if (t.elapsed() > timeoutMs) {
            p.kill();
            p.waitForFinished(2000);
            error = "The mail submission program " + program_ + " did not finish within " +
                    std::to_string(timeoutMs / 1000) + " seconds";
            return false;
        }
        host::DoEvents(0);
    }
    if (p.exitStatus() != QProcess::NormalExit) {
        error = "The mail submission program " + program_ + " stopped abnormally";
        return false;
    }
    if (p.exitCode() != 0) {
        std::string why = complaint(p.readAllStandardError());
        if (why.empty()) why = complaint(p.readAllStandardOutput());
        error = "The mail submission program " + program_ + " refused the message (status " +
                std::to_string(p.exitCode()) + ")" + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    return true;
}

}  // namespace velmora::mail
