#include "mainwindow/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QString>

#include <cerrno>

namespace velmora {

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing drops the lock; the file stays for the next copy
        fd_ = -1;
    }
}

std::string InstanceLock::PathFor(const std::string& appDirectory, const std::string& title) {
    QString folded = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toCaseFolded();
    QString name;
    for (QChar c : folded) {
        bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F;
        name += bad ? QLatin1Char('_') : c;
    }
    QByteArray bytes = name.toUtf8();
    // Long titles are cut and told apart by a digest of the whole title.
    if (bytes.size() > 180) {
        QByteArray digest = QCryptographicHash::hash(folded.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
        QString cut = name;
        while (cut.toUtf8().size() > 160) cut.chop(1);
        bytes = cut.toUtf8() + "-" + digest;
    }
    std::string dir = appDirectory;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + ".velmora-instance-" + bytes.toStdString() + ".lock";
}

InstanceLock::Result InstanceLock::acquire(const std::string& appDirectory, const std::string& title) {
    release();
    std::string path = PathFor(appDirectory, title);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::AlreadyRunning : Result::Unavailable;
    }
    // The holder's process id, for people looking at the directory.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] auto n = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    return Result::Acquired;
}

}  // namespace velmora
