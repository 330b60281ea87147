/*
 * Opens a path read-only without waiting and, when links are refused, without following a final
 * link, then judges the kind of file on the opened descriptor with fstat, so a swap after any
 * earlier look can't slip a FIFO or device through. The result carries either a descriptor or the
 * errno and/or a refusal reason.
 */
#include "platform/files/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QString Refusal(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is not a regular file");
}

}  // namespace

OpenedFile OpenRegularFile(const QString& path, Links links) {
    OpenedFile opened;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps a FIFO with no writer from holding the open; O_NOFOLLOW fails on a final
    // link.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC |
                                                (links == Links::Refused ? O_NOFOLLOW : 0));
    if (fd < 0) {
        opened.error = errno;
        // O_NOFOLLOW answers a link with ELOOP: say what it is.
        struct stat st {};
        if (opened.error == ELOOP && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            opened.refusal = QStringLiteral("it is a link to another file");
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    // Checked on the descriptor, not the path, so what is judged is what gets read.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        opened.refusal = Refusal(st.st_mode);
        return opened;
    }
    // A regular file never waits on a read; later reads need not be told apart.
    const int flags = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails the descriptor stays non-blocking.
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

}  // namespace files
