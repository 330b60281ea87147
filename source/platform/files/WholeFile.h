#pragma once
// The one way the program writes a file: whole or not at all, and private until it is whole.
// The bytes go to a new file in the target's own folder that has no name (or, on a file system
// that can't make one without a name, a hidden name only its owner can read), are flushed to
// disk, take a hidden name, then the target's name in one step, and only then the target's
// permissions; the folder is flushed last, so that the new name survives a power cut. A full
// disk, a failure or a kill leaves the target as it was, and never leaves a readable copy.
//
// What a killed run may still leave (a file caught between its two names, a private work
// folder) bears kTemporaryPrefix and is removed by RemoveLeftovers.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QIODevice;

namespace files {

// The start of the name of every temporary file and folder the program makes.
inline constexpr char kTemporaryPrefix[] = ".sheetbeacon-";

class WholeFile {
public:
    explicit WholeFile(const QString& target);
    ~WholeFile();  // discards the new file unless it was committed
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    [[nodiscard]] bool Write(const char* data, qint64 size);
    [[nodiscard]] bool Write(const QByteArray& bytes) {
        return Write(bytes.constData(), bytes.size());
    }
    // For writers that stream into a device (an image writer); its writes go to Write.
    QIODevice* Device();
    // The new file's descriptor (opened for reading too), for its times and for a look at
    // the whole content before it takes the target's name; -1 when it could not be made.
    int Handle() const { return fd_; }
    // The permissions the file takes with the target's name. By default those of the file it
    // replaces, or what a new file gets under the user's umask.
    void SetMode(mode_t mode) { mode_ = mode; }
    // Flushes the file to disk and gives it the target's name; false (with Error) when any
    // write, the flush or the naming failed, and then the target is untouched.
    [[nodiscard]] bool Commit();
    int Error() const { return error_; }  // the system's error number of the first failure

private:
    bool Fail(int error);
    [[nodiscard]] bool NameIt(QByteArray& named);

    QByteArray target_;
    QByteArray folder_;
    QByteArray named_;  // the hidden name, once the file has one
    int fd_ = -1;
    int error_ = 0;
    mode_t mode_ = 0;
    bool committed_ = false;
    QIODevice* device_ = nullptr;
};

// The user's umask, read without changing it (setting it to read it would leave files made
// meanwhile on other threads without one).
mode_t UserUmask();

// Writes `bytes` to `target` through a WholeFile: 0 when written, otherwise the system's error
// number.
[[nodiscard]] int WriteWholeFile(const QString& target, const QByteArray& bytes);

// A private folder for work in progress (0700, so no one else can look in), locked while it
// lives and removed with everything in it when it goes. One that a killed run left is removed
// by RemoveLeftovers.
class WorkFolder {
public:
    // Made in `parent`; Path() is empty (and Error() says why) when it could not be.
    explicit WorkFolder(const QString& parent);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString Path() const { return path_; }
    int Error() const { return error_; }

private:
    QString path_;
    int fd_ = -1;
    int error_ = 0;
};

// Removes from `folder` what an earlier run of the program left of its temporary files and
// work folders (a run killed half-way), and returns their paths. Only entries of the
// program's own naming that belong to this user and that no running copy is still writing are
// removed; links are never followed.
QStringList RemoveLeftovers(const QString& folder);

}  // namespace files
