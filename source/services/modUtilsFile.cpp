#include "services/modUtilsFile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/WholeFile.h"
#include "services/modUtilsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {
const QString kModule = QStringLiteral("modUtilsFile");

// A path whose only separator is "\" came from a stored Windows-style path; Linux paths that
// hold a "/" keep any "\" as part of a name.
QString FsPath(const QString& path) {
    if (path.contains(QLatin1Char('/')) || !path.contains(QLatin1Char('\\')))
        return path;
    QString converted = path;
    return converted.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString SystemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Matches one name against one mask, both already case-folded, "*" any run, "?" one character.
bool GlobMatch(const QList<uint>& mask, const QList<uint>& name) {
    qsizetype m = 0, n = 0, starAt = -1, resumeAt = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && mask[m] == name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starAt = m++;
            resumeAt = n;
        } else if (starAt >= 0) {
            m = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// The file search's rules: no case, "*" and "?" only (every other character, "[" and "+"
// among them, is literal), and its two dot habits that stored masks rely on: a mask ending in
// ".*" also takes names without that dot ("*.*" is every file, "report.*" takes "report"), and
// a mask ending in "." takes names that have no dot ("*." is every name without an extension).
bool FileMaskMatches(const QString& mask, const QString& name) {
    const QList<uint> m = mask.toCaseFolded().toUcs4();
    const QList<uint> n = name.toCaseFolded().toUcs4();
    if (GlobMatch(m, n))
        return true;
    if (mask.endsWith(QLatin1String(".*")))
        return GlobMatch(m.first(m.size() - 2), n);
    if (mask.endsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('.')))
        return GlobMatch(m.first(m.size() - 1), n);
    return false;
}
}  // namespace

bool FileExists(const QString& path) {
    if (path.trimmed().isEmpty())
        return false;
    const QFileInfo info(FsPath(path));
    // Hidden files count as missing: the folder searches skip them too, and a file the user
    // can't see in a file dialog must not be taken as a source version.
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

bool FolderExists(const QString& path) {
    if (path.trimmed().isEmpty())
        return false;
    return QFileInfo::exists(FsPath(path));
}

bool FolderCreate(const QString& path) {
    const QString folder = FsPath(path);
    if (path.trimmed().isEmpty() || !QDir().mkdir(folder)) {
        const QString reason = QFileInfo::exists(folder) ? QStringLiteral("Path/File access error")
                               : QFileInfo(QFileInfo(folder).absolutePath()).isDir()
                                   ? QStringLiteral("The folder could not be made.")
                                   : QStringLiteral("Path not found");
        LogEvent(kModule, QStringLiteral("FolderCreate"), path + QStringLiteral("\r\n") + reason);
        return false;
    }
    return true;
}

bool FileRename(const QString& oldName, const QString& newName) {
    if (!FileExists(oldName))
        return false;
    const QString oldPath = FsPath(oldName);
    const QString newPath = FsPath(newName);
    // rename(2) replaces the target in one step, so the target is never missing half-way.
    if (::rename(QFile::encodeName(oldPath).constData(), QFile::encodeName(newPath).constData()) == 0)
        return true;
    // Across file systems: copy, then remove the old file once the new one is there.
    QFile::remove(newPath + QStringLiteral(".part"));
    if (!QFile::copy(oldPath, newPath + QStringLiteral(".part")) ||
        ::rename(QFile::encodeName(newPath + QStringLiteral(".part")).constData(),
                 QFile::encodeName(newPath).constData()) != 0) {
        QFile::remove(newPath + QStringLiteral(".part"));
        LogEvent(kModule, QStringLiteral("FileRename"),
                 QStringLiteral("[") + oldName + QStringLiteral("] could not be renamed to [") +
                     newName + QStringLiteral("]."));
        return false;
    }
    QFile::remove(oldPath);
    return true;
}

QString GetPathSeparator(const QString& path) {
    return path.contains(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

QString WriteFailureText(int error, const QString& path) {
    const QFileInfo info(FsPath(path));
    const QString folder = info.absolutePath();
    if (IsDiskFull(error))
        return QStringLiteral("The disk that holds %1 is full.").arg(folder);
    if (error == EROFS) {
        // A file can be read-only on its own (mounted so) in a folder that is not.
        if (info.exists() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0)
            return QStringLiteral("%1 is read-only.").arg(path);
        return QStringLiteral("The disk that holds %1 is read-only.").arg(folder);
    }
    if (error == EACCES || error == EPERM) {
        // The file itself when it is there and refuses writing; otherwise its folder refused
        // the new file.
        if (info.exists() &&
            ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) != 0)
            return QStringLiteral("%1 is read-only.").arg(path);
        return QStringLiteral("The folder %1 can't be written to.").arg(folder);
    }
    return error ? SystemError(error) + QLatin1Char('.')
                 : QStringLiteral("It could not be written.");
}

namespace {

FileState StateOf(const struct stat& st) {
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            quint64(st.st_ino)};
}

}  // namespace

std::optional<FileState> StateOfFile(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(FsPath(path)).constData(), &st) != 0)
        return std::nullopt;
    return StateOf(st);
}

CopyOutcome File_CopyOutcome(const QString& source, const QString& target,
                             const std::function<QString(int copy)>& accept) {
    CopyOutcome outcome;
    const QString from = FsPath(source);
    QString to = FsPath(target);
    if (to.endsWith(QLatin1Char('/')))
        to += QFileInfo(from).fileName();
    const QFileInfo sourceInfo(from);
    const QFileInfo targetInfo(to);
    auto fail = [&](const QString& reason) {
        LogEvent(kModule, QStringLiteral("File_Copy"),
                 QStringLiteral("[") + source + QStringLiteral("] could not be copied to [") +
                     target + QStringLiteral("]: ") + reason);
        return outcome;
    };
    if (from.isEmpty())
        return fail(QStringLiteral("File not found"));
    if (to.isEmpty())
        return fail(QStringLiteral("Bad file name or number"));
    if (targetInfo.isDir())
        return fail(QStringLiteral("Permission denied"));
    if (targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath())
        return fail(QStringLiteral("Permission denied"));
    if (!targetInfo.absoluteDir().exists())
        return fail(QStringLiteral("Path not found"));

    // The source is judged on what was opened, not on an earlier look at its name: anyone who
    // can write into its folder may have put a link or a FIFO there meanwhile.
    const files::OpenedFile in = files::OpenRegularFile(from, files::Links::Refused);
    if (!in) {
        if (!in.refusal.isEmpty()) {
            outcome.refused = in.refusal;
            return fail(in.refusal);
        }
        return fail(in.error == ENOENT ? QStringLiteral("File not found") : SystemError(in.error));
    }
    const auto closeSource = qScopeGuard([&] { ::close(in.fd); });
    struct stat before {};
    if (::fstat(in.fd, &before) != 0) {
        outcome.error = errno;
        return fail(SystemError(outcome.error));
    }
    // The copy grows unseen in the target's own folder, so a mask search never sees it
    // half-written and the final rename stays on one file system; the old target is only
    // replaced once the whole copy is on disk.
    files::WholeFile out(to);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.fd, chunk.data(), size_t(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(SystemError(errno));
        if (got == 0)
            break;
        if (!out.Write(chunk.constData(), got)) {
            outcome.error = out.Error();
            return fail(WriteFailureText(outcome.error, to));
        }
    }
    // A file that changed while it was read is still being written: what was read may be any
    // mix of its old and new bytes, or only the first of them.
    struct stat after {};
    if (::fstat(in.fd, &after) != 0 || StateOf(after) != StateOf(before) ||
        StateOfFile(from) != StateOf(before)) {
        outcome.sourceChanged = true;
        return fail(QStringLiteral("it changed while it was copied (it is still being written)"));
    }
    if (accept && out.Handle() >= 0) {
        outcome.refused = accept(out.Handle());
        if (!outcome.refused.isEmpty())
            return fail(outcome.refused);
    }
    // Windows' copy keeps the last-write time; the update pass dates versions by it.
    out.SetMode(before.st_mode & 07777);
    const timespec times[2] = {before.st_mtim, before.st_mtim};
    if (out.Handle() >= 0 && ::futimens(out.Handle(), times) != 0) {
        outcome.error = errno;
        return fail(SystemError(outcome.error));
    }
    if (!out.Commit()) {
        outcome.error = out.Error();
        return fail(WriteFailureText(outcome.error, to));
    }
    outcome.copied = true;
    return outcome;
}

bool File_Copy(const QString& source, const QString& target) {
    return File_CopyOutcome(source, target).copied;
}

QString GetFolder(const QString& path) {
    const qsizetype at = path.lastIndexOf(GetPathSeparator(path));
    return at <= 0 ? QString() : path.left(at);
}

void SplitPath(const QString& fullPath, QString* folder, QString* fileName, QString* extension) {
    if (!folder && !fileName && !extension)
        return;
    if (folder)
        *folder = GetFolder(fullPath);
    // The name is what follows the last separator, also for a file in the root folder.
    const qsizetype at = fullPath.lastIndexOf(GetPathSeparator(fullPath));
    QString name = fullPath.mid(at + 1);
    if (extension) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 1) {
            *extension = name.mid(dot + 1);
            name.truncate(dot);
        }
    }
    if (fileName)
        *fileName = name;
}

bool IsWorkbookName(const QString& name) {
    return name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive);
}

namespace {

QDateTime TimeOf(const timespec& t) {
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

// A time that is more than a day ahead of this computer's clock.
bool AheadOfTheClock(const QDateTime& time) {
    return time > QDateTime::currentDateTime().addDays(1);
}

QDateTime VersionTimeOf(const struct stat& st) {
    const QDateTime modified = TimeOf(st.st_mtim);
    if (!AheadOfTheClock(modified))
        return modified;
    // Its status change time is that of this computer's clock; should that be ahead too, no
    // time of it can be trusted, and it ranks below every other version.
    const QDateTime changed = TimeOf(st.st_ctim);
    return AheadOfTheClock(changed) ? QDateTime(QDate(1900, 1, 1), QTime(0, 0)) : changed;
}

// Why a matching entry is not taken as a file of the search, "" when it is one.
QString NotANormalFile(const struct stat& st, const QByteArray& rawName) {
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a link to another file, which is not followed");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    // A name the program can't spell in text can't be named again to copy or read it.
    if (QFile::encodeName(QFile::decodeName(rawName)) != rawName)
        return QStringLiteral("its name is not UTF-8 text, so it can't be read by its name "
                              "(renaming it makes it a candidate)");
    return QString();
}

}  // namespace

NewestFileSearch SearchNewestFile(const QString& maskPath, bool workbooksOnly) {
    NewestFileSearch found;
    if (maskPath.isEmpty())
        return found;
    const QString separator = GetPathSeparator(maskPath);
    const qsizetype at = maskPath.lastIndexOf(separator);
    const QString mask = maskPath.mid(at + 1);
    if (mask.isEmpty())
        return found;
    // A mask without a folder searches the current folder and answers with the bare name; one
    // whose only separator leads searches the root.
    const QString prefix = at < 0 ? QString() : maskPath.left(at) + separator;
    const QString searchIn = at < 0 ? QStringLiteral(".") : at == 0 ? QStringLiteral("/")
                                                                    : FsPath(maskPath.left(at));

    const int dirFd = ::open(QFile::encodeName(searchIn).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dirFd < 0 ? nullptr : ::fdopendir(dirFd);
    if (!dir) {
        if (dirFd >= 0)
            ::close(dirFd);
        found.path = QStringLiteral("none");
        return found;
    }
    const QDateTime start(QDate(1900, 1, 1), QTime(0, 0));
    QDateTime best = start;
    QString bestName;
    QDateTime bestModified;
    struct Skipped {
        QDateTime time;
        QString text;
    };
    std::vector<Skipped> skipped;
    bool failed = false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            failed = errno != 0;
            break;
        }
        const QByteArray rawName(entry->d_name);
        const QString name = QFile::decodeName(rawName);
        // Hidden entries are not normal files for the search.
        if (name.startsWith(QLatin1Char('.')) || !FileMaskMatches(mask, name) ||
            (workbooksOnly && !IsWorkbookName(name)))
            continue;
        struct stat st {};
        // An entry removed between listing and looking is simply no longer a candidate.
        if (::fstatat(dirFd, rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QDateTime version = VersionTimeOf(st);
        // A folder is no file of the search, and no one expects it to be taken.
        if (S_ISDIR(st.st_mode))
            continue;
        if (const QString why = NotANormalFile(st, rawName); !why.isEmpty()) {
            skipped.push_back({version, searchIn + QLatin1Char('/') + name + QStringLiteral(" is passed over: ") + why});
            continue;
        }
        if (version > best) {
            best = version;
            bestName = name;
            const QDateTime modified = TimeOf(st.st_mtim);
            bestModified = modified == version ? QDateTime() : modified;
        }
    }
    ::closedir(dir);
    if (failed) {
        found.path = QStringLiteral("none");
        return found;
    }
    // Only what would have been taken tells the user anything.
    for (const Skipped& s : skipped)
        if (s.time > best)
            found.passedOver << s.text;
    found.passedOver.sort();
    if (bestName.isEmpty())
        return found;
    found.path = prefix + bestName;
    found.time = best;
    found.modified = bestModified;
    return found;
}

QString NewestMatch(const QString& maskPath) { return SearchNewestFile(maskPath, false).path; }

QString NewestWorkbookMatch(const QString& maskPath) {
    return SearchNewestFile(maskPath, true).path;
}

QDateTime FileVersionTime(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(FsPath(path)).constData(), &st) != 0)
        return QDateTime();
    return VersionTimeOf(st);
}

QString MaskRefusal(const QString& mask) {
    if (mask.contains(QLatin1Char('/')) || mask.contains(QLatin1Char('\\')))
        return QStringLiteral("it names a folder, and a file mask names files of one folder only");
    if (mask == QLatin1String(".") || mask == QLatin1String(".."))
        return QStringLiteral("it names a folder, not files");
    return QString();
}

// Linux keeps no creation time that a program can set, so the access and modification times
// carry the date-time; the modification time is the one the program reads back.
bool AdjustFileTime(const QString& path, const QDateTime& when) {
    QString reason;
    if (!when.isValid()) {
        reason = QStringLiteral("Invalid date");
    } else {
        timespec times[2];
        times[0].tv_sec = static_cast<time_t>(when.toSecsSinceEpoch());
        times[0].tv_nsec = 0;
        times[1] = times[0];
        if (::utimensat(AT_FDCWD, QFile::encodeName(FsPath(path)).constData(), times, 0) == 0)
            return true;
        reason = SystemError(errno);
    }
    LogEvent(kModule, QStringLiteral("AdjustFileTime"),
             QStringLiteral("[") + path + QStringLiteral("] ") + reason);
    return false;
}
