#pragma once
// Opening a file that someone else may swap under the program: a folder others can write to
// may hold, or be given between a look and the open, a link to another file or a FIFO whose
// open would wait for a writer for ever. The file is opened without following a link and
// without waiting, and its kind is then judged on what was opened.

#include <QString>

namespace files {

struct OpenedFile {
    int fd = -1;       // open for reading (blocking reads again), closed by the caller
    int error = 0;     // the system's error number when it could not be opened
    QString refusal;   // why what is there is not read: not a regular file, or a link
    explicit operator bool() const { return fd >= 0; }
};

enum class Links {
    Refused,   // a link is refused: the file must be the one the folder holds
    Followed,  // a link to a regular file is read as that file
};

// Opens `path` for reading when it is a regular file. A FIFO, a device, a socket or a folder
// is refused with a reason, and so is a link unless links are followed.
OpenedFile OpenRegularFile(const QString& path, Links links);

}  // namespace files
