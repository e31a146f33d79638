// Output files through plain POSIX calls: each step's errno is the reason the
// user reads, where a buffered stream would turn a full disk into "Unknown error".
#include "platform/output/partfile.h"
#include "platform/common/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace pr::report::output {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Temporary files. A process killed while writing leaves its temporary file
// behind; previews have unique names, so nothing would ever replace it. The
// name therefore says who wrote it, ".<final name>.<host>-<pid>.printara-part"
// (hidden, like the editors' swap files), and every write first removes those
// in its folder whose writer on this host is gone. A writer on another host
// sharing the folder is never judged: its files stay until it cleans up itself.
const QLatin1String kPartSuffix(".printara-part");

QString hostTag() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return QStringLiteral("localhost");
    QString h = QString::fromLocal8Bit(name);
    h.replace(QLatin1Char('/'), QLatin1Char('_'));
    return h;
}

QString partPathFor(const QString &path) {
    const QFileInfo fi(path);
    return fi.dir().filePath(QStringLiteral(".%1.%2-%3%4").arg(fi.fileName(), hostTag()).arg(::getpid()).arg(kPartSuffix));
}

// Read with readdir: the folder may hold a day's thousands of reports, and a
// pattern match of Qt's per name would cost a warm sheet's time again.
void removeStaleParts(const QString &folder) {
    const QByteArray dirPath = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *dir = ::opendir(dirPath.constData());
    if (!dir)
        return; // the write itself says why the folder cannot be used
    const QByteArray ours = '.' + QFile::encodeName(hostTag()) + '-';
    const QByteArray suffix = QByteArray(kPartSuffix.data(), kPartSuffix.size());
    std::vector<QByteArray> dead;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.size() <= suffix.size() + 1 || name[0] != '.' || !name.endsWith(suffix))
            continue;
        const QByteArray stem = name.chopped(suffix.size());
        const qsizetype dash = stem.lastIndexOf('-');
        bool ok = false;
        const qint64 pid = dash > 0 ? stem.mid(dash + 1).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid() ||
            !stem.left(dash + 1).endsWith(ours))
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            dead.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : dead)
        ::unlink((dirPath + '/' + name).constData());
}

struct Injection {
    PartStep step = PartStep::Open;
    int err = 0;
    int nth = 0;
};
Injection injected;

// Whether the test asked this step to fail now; sets errno as the system would.
bool injectedFailure(PartStep step, int &count) {
    if (injected.err == 0 || injected.step != step)
        return false;
    if (++count != injected.nth)
        return false;
    errno = injected.err;
    return true;
}

// ::write until all is written; false with errno set when the system refuses.
bool writeAll(int fd, const char *data, std::size_t size, PartStep step, int &count) {
    if (injectedFailure(step, count))
        return false;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) { // a regular file takes at least a byte or says why not
            errno = EIO;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

int writeCount = 0, flushCount = 0, otherCount = 0;

} // namespace

void injectPartFailure(PartStep step, int err, int nth) {
    injected = {step, err, nth};
    writeCount = flushCount = otherCount = 0;
}

void clearPartFailure() { injectPartFailure(PartStep::Open, 0, 0); }

// The QIODevice face of a PartFile; the first failure is kept for the owner to
// throw, as Qt's writers cannot carry an exception through their own code.
class PartFile::Device final : public QIODevice {
public:
    explicit Device(PartFile &owner) : owner_(owner) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override {
        if (owner_.error_ != 0)
            return -1;
        try {
            owner_.write(data, std::size_t(size));
        } catch (const Error &) {
            return -1; // error_ holds the reason
        }
        return size;
    }

private:
    PartFile &owner_;
};

PartFile::PartFile(const QString &path) : path_(path), partPath_(partPathFor(path)) {
    removeStaleParts(QFileInfo(path).path());
    writeCount = flushCount = otherCount = 0;
    if (injectedFailure(PartStep::Open, otherCount))
        throw EngineError(QStringLiteral("Cannot create the file \"%1\": %2")
                              .arg(QDir::toNativeSeparators(path_), QString::fromLocal8Bit(std::strerror(errno))));
    fd_ = ::open(QFile::encodeName(partPath_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw EngineError(QStringLiteral("Cannot create the file \"%1\": %2")
                              .arg(QDir::toNativeSeparators(path_), QString::fromLocal8Bit(std::strerror(errno))));
    buffer_.reset(new char[kBufferSize]);
}

PartFile::~PartFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(QFile::encodeName(partPath_).constData());
}

void PartFile::fail(int err) const {
    throw EngineError(QStringLiteral("Cannot write the file \"%1\": %2")
                          .arg(QDir::toNativeSeparators(path_), QString::fromLocal8Bit(std::strerror(err))));
}

void PartFile::check() {
    if (error_ != 0)
        fail(error_);
    if (fd_ < 0)
        throw EngineError(QStringLiteral("The file \"%1\" is already complete").arg(QDir::toNativeSeparators(path_)));
}

bool PartFile::flushBuffer() {
    if (used_ > 0 && !writeAll(fd_, buffer_.get(), used_, PartStep::Write, writeCount))
        return false;
    used_ = 0;
    return true;
}

void PartFile::write(const char *data, std::size_t size) {
    check();
    if (used_ + size <= kBufferSize) {
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
        return;
    }
    // A large piece goes straight to the file once what is buffered is out.
    if (!flushBuffer() || (size >= kBufferSize && !writeAll(fd_, data, size, PartStep::Write, writeCount))) {
        error_ = errno;
        fail(error_);
    }
    if (size < kBufferSize) {
        std::memcpy(buffer_.get(), data, size);
        used_ = size;
    }
}

// Everything on the disk before the name changes: after a crash or power loss
// the final name holds the old file or the whole new one.
void PartFile::commit() {
    check();
    if (used_ > 0 && !writeAll(fd_, buffer_.get(), used_, PartStep::Flush, flushCount))
        fail(error_ = errno);
    used_ = 0;
    if (injectedFailure(PartStep::Fsync, otherCount) || ::fsync(fd_) != 0)
        fail(error_ = errno);
    // Some file systems (NFS) report a lost write only when the file is closed.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        fail(error_ = errno);
    if (injectedFailure(PartStep::Rename, otherCount) ||
        std::rename(QFile::encodeName(partPath_).constData(), QFile::encodeName(path_).constData()) != 0)
        fail(error_ = errno);
    committed_ = true;
    const int dirFd = ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd); // the rename itself; a folder that cannot be synced still has the file
        ::close(dirFd);
    }
}

QIODevice &PartFile::device() {
    if (!device_) {
        device_ = std::make_unique<Device>(*this);
        device_->open(QIODevice::WriteOnly);
    }
    return *device_;
}

bool isBeingWritten(const QString &path) {
    const QFileInfo fi(path);
    return !fi.dir().entryList({QStringLiteral(".%1.*").arg(fi.fileName()) + kPartSuffix}, QDir::Files | QDir::Hidden).isEmpty();
}

} // namespace pr::report::output
