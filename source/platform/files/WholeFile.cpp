#include "platform/files/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace files {

namespace {

constexpr qsizetype kRandomLength = 6;

}  // namespace

mode_t UserUmask() {
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value);
                }
            }
        }
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

namespace {

QByteArray RandomName() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(kTemporaryPrefix);
    for (qsizetype i = 0; i < kRandomLength; ++i)
        name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return name;
}

// A file system that can't make a file without a name says so in one of these ways (an old
// kernel takes the flag for a folder's).
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

void SyncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The writes of a streaming writer, handed on to its WholeFile.
class WholeFileDevice : public QIODevice {
public:
    explicit WholeFileDevice(WholeFile& file) : file_(file) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        return file_.Write(data, size) ? size : -1;
    }

private:
    WholeFile& file_;
};

}  // namespace

WholeFile::WholeFile(const QString& target) {
    const QFileInfo info(target);
    target_ = QFile::encodeName(info.absoluteFilePath());
    folder_ = QFile::encodeName(info.absolutePath());
    struct stat st {};
    mode_ = ::stat(target_.constData(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~UserUmask());
    // A file without a name: a kill leaves nothing behind, and no one can open it meanwhile.
    fd_ = ::open(folder_.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd_ < 0 && NoUnnamedFiles(errno)) {
        // Otherwise a hidden name that only its owner can read (mkstemp's 0600).
        named_ = folder_ + '/' + kTemporaryPrefix + QByteArray(kRandomLength, 'X');
        fd_ = ::mkostemp(named_.data(), O_CLOEXEC);
        if (fd_ < 0)
            named_.clear();
    }
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    // Held while the file is written: a run that dies lets it go, so that RemoveLeftovers can
    // tell its leftover from a file another copy of the program is writing right now.
    ::flock(fd_, LOCK_EX);
}

WholeFile::~WholeFile() {
    delete device_;
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !named_.isEmpty())
        ::unlink(named_.constData());
}

bool WholeFile::Fail(int error) {
    if (!error_)
        error_ = error ? error : EIO;
    return false;
}

bool WholeFile::Write(const char* data, qint64 size) {
    if (fd_ < 0 || error_)
        return false;
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        data += written;
        size -= written;
    }
    return true;
}

QIODevice* WholeFile::Device() {
    if (!device_)
        device_ = new WholeFileDevice(*this);
    return device_;
}

bool WholeFile::NameIt(QByteArray& named) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = folder_ + '/' + RandomName();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(),
                     AT_SYMLINK_FOLLOW) == 0 ||
            // Without /proc, by the descriptor itself (which needs more rights).
            (errno == ENOENT &&
             ::linkat(fd_, "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH) == 0)) {
            named = candidate;
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    return Fail(EEXIST);
}

bool WholeFile::Commit() {
    if (fd_ < 0 || error_)
        return false;
    // Space a file system promised but could not give shows here at the latest; and the bytes
    // must be on the disk before any name points at them.
    if (::fsync(fd_) != 0)
        return Fail(errno);
    if (named_.isEmpty() && !NameIt(named_))
        return false;
    if (::rename(named_.constData(), target_.constData()) != 0)
        return Fail(errno);
    committed_ = true;
    // Readable by others only now that it is whole and has its name. A file whose mode can't
    // be set stays private: its owner still has it.
    (void)::fchmod(fd_, mode_);
    ::close(fd_);
    fd_ = -1;
    // The new name itself survives a power cut.
    SyncFolder(folder_);
    return true;
}

int WriteWholeFile(const QString& target, const QByteArray& bytes) {
    WholeFile file(target);
    if (file.Write(bytes) && file.Commit())
        return 0;
    return file.Error() ? file.Error() : EIO;
}

// --- Work folders ----------------------------------------------------------------------------

WorkFolder::WorkFolder(const QString& parent) {
    QByteArray path = QFile::encodeName(QFileInfo(parent).absoluteFilePath()) + '/' +
                      kTemporaryPrefix + QByteArray(kRandomLength, 'X');
    if (!::mkdtemp(path.data())) {  // 0700
        error_ = errno;
        return;
    }
    fd_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
        ::flock(fd_, LOCK_EX);
    path_ = QFile::decodeName(path);
}

WorkFolder::~WorkFolder() {
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
    if (fd_ >= 0)
        ::close(fd_);
}

// --- Leftovers -------------------------------------------------------------------------------

namespace {

bool OfOurNaming(const char* name) {
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    if (std::strncmp(name, kTemporaryPrefix, prefix) != 0 || std::strlen(name) != prefix + kRandomLength)
        return false;
    for (const char* c = name + prefix; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// Everything in a work folder of ours, without following links; the folder itself last.
bool RemoveTree(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            RemoveTree(fd, entry->d_name);
        else
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

QStringList RemoveLeftovers(const QString& folder) {
    QStringList removed;
    const QByteArray path = QFile::encodeName(folder);
    const int dirFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return removed;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return removed;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        if (OfOurNaming(entry->d_name))
            names.emplace_back(entry->d_name);
    for (const QByteArray& name : names) {
        const int fd = ::openat(dirFd, name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A file or work folder that another copy is still writing keeps its lock.
        const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                          (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
                          ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        bool gone = false;
        if (ours)
            gone = S_ISDIR(st.st_mode) ? RemoveTree(dirFd, name.constData())
                                       : ::unlinkat(dirFd, name.constData(), 0) == 0;
        ::close(fd);
        if (gone)
            removed << QFile::decodeName(path + '/' + name);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace files
