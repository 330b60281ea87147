#pragma once
// Files: existence checks, folder creation, renaming and copying, path splitting, the newest
// file of a mask and file times. Failures go to the log as events, never with a box.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

[[nodiscard]] bool FileExists(const QString& path);    // normal files only
[[nodiscard]] bool FolderExists(const QString& path);  // any entry: an existing file also answers true
[[nodiscard]] bool FolderCreate(const QString& path);  // one level; the parent must exist
[[nodiscard]] bool FileRename(const QString& oldPath, const QString& newPath);
// "/" when the path holds a "/" anywhere, else "\" (also for an empty path).
QString GetPathSeparator(const QString& path);

// Copies a file over any existing target. The target is either left as it was or replaced by
// the whole copy; a target ending in a separator names the folder to copy into. The copy keeps
// the source's modification time, which the source update pass compares. A source that changes
// while it is copied (it is still being written) is not copied.
[[nodiscard]] bool File_Copy(const QString& source, const QString& target);

// File_Copy with the reason it failed. `accept`, when given, looks at the whole copy (through
// its descriptor, open for reading) before it takes the target's name and may refuse it with a
// reason.
struct CopyOutcome {
    bool copied = false;
    bool sourceChanged = false;  // the source changed while it was read: it is still being written
    QString refused;  // why the source (a link, a FIFO...) or, by `accept`, the copy is not taken
    int error = 0;    // otherwise the system's error number of the failure, when it has one
};
CopyOutcome File_CopyOutcome(const QString& source, const QString& target,
                             const std::function<QString(int copy)>& accept = {});

// A file's size, modification time to the nanosecond and identity: what tells a file that is
// being written from one at rest.
struct FileState {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const FileState&) const = default;
};
std::optional<FileState> StateOfFile(const QString& path);

// A full disk (or a used-up quota): the one write failure that freeing space mends.
[[nodiscard]] bool IsDiskFull(int error);
// Why writing `path` failed, as a sentence for a message: the disk that holds it is full, it or
// its folder can't be written to, or the system's own words.
QString WriteFailureText(int error, const QString& path);

// Splits a path into its folder (no trailing separator), file name and extension. Each output
// is optional; the extension output is left unchanged when the name has none, and the file
// name keeps its extension when no extension output is given.
void SplitPath(const QString& fullPath, QString* folder = nullptr, QString* fileName = nullptr,
               QString* extension = nullptr);
// The text before the last separator; "" when there is none or it is the first character.
QString GetFolder(const QString& path);
// The newest normal file matching the mask ("*" and "?", any case) as folder, separator and
// name; "" when nothing matches or the mask is empty, "none" when the folder can't be searched.
// Links are not normal files: a link in a folder others can write to may lead anywhere.
QString NewestMatch(const QString& maskPath);
// The same among the workbooks the program can show (IsWorkbookName): a mask can name any
// file of a folder, and one that came with someone else's dashboard may aim at any.
QString NewestWorkbookMatch(const QString& maskPath);

// What a search for the newest file of a mask found, for the callers that tell the user why a
// file they may expect is not taken.
struct NewestFileSearch {
    QString path;           // as NewestMatch answers: "" for nothing, "none" when it failed
    QDateTime time;         // its version time (FileVersionTime)
    QDateTime modified;     // its own modification time, when that is not its version time
    QStringList passedOver; // entries newer than the one found that are not taken, with why
};
NewestFileSearch SearchNewestFile(const QString& maskPath, bool workbooksOnly);

// The time a version of a file counts from: its modification time, unless that lies more than a
// day ahead of this computer's clock (a wrong clock elsewhere, or a file dated on purpose), as
// no version can; then the time it last changed here (its status change time), which its
// owner can't set. Invalid when the file is not there.
QDateTime FileVersionTime(const QString& path);

// Why `mask` is not the pattern of file names in one folder that a source's mask must be ("" when
// it is): a separator, or a mask that is "." or "..", would lead the search into other folders.
QString MaskRefusal(const QString& mask);
// A file name ending in ".xlsx" or ".xlsm" (any case): a workbook the program can show.
[[nodiscard]] bool IsWorkbookName(const QString& name);
// Sets the file's access and modification times to the local date-time.
[[nodiscard]] bool AdjustFileTime(const QString& path, const QDateTime& when);

