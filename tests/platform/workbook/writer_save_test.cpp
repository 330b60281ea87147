// Saving: parts kept byte for byte, values and colours written and read back, atomic
// replacement of the file with its refusals, an interrupted save, new workbooks.

#include "WriterFixtures.h"

#include "platform/workbook/PackageWriter.h"
#include "platform/workbook/Workbook.h"

#include <QDateTime>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xl;

namespace {

// Lists regular files, dot-files included, without "." and "..", so a temporary file that a save
// leaves beside a workbook is counted too.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// Opening and saving an unchanged workbook must give back every package part with the same bytes,
// both in place and through SaveAs. SaveAs must also point the workbook at the new file.
TEST(WriterSave, UnchangedWorkbookKeepsEveryPartByteForByte) {
    ASSERT_WRITER_FIXTURES();
    QTemporaryDir tmp;
    const QString path = writerfx::Copy(QStringLiteral("book.xlsx"), tmp);
    // The whole map of part names to bytes is compared, so an added, dropped or altered part fails
    // the check.
    const auto before = writerfx::Parts(path);
    Application app;
    Workbook* wb = app.Workbooks().Open(path);
    // Nothing has been changed since Open, so the workbook counts as saved.
    EXPECT_TRUE(wb->Saved());
    wb->Save();
    EXPECT_EQ(writerfx::Parts(path), before);

    const QString other = tmp.filePath(QStringLiteral("again.xlsx"));
    wb->SaveAs(other);
    EXPECT_EQ(writerfx::Parts(other), before);
    // After SaveAs, FullName is the new file's absolute path and Name is only its file name.
    EXPECT_EQ(wb->FullName(), QFileInfo(other).absoluteFilePath());
    EXPECT_EQ(wb->Name(), QStringLiteral("again.xlsx"));
    // Nothing but the two workbooks is left in the folder: no temporary file.
    EXPECT_EQ(FilesIn(tmp.path()).size(), 2);
}

// Edits values, a number with an existing format, an emptied cell, a date and a fill colour.
// Saving through Close(true) and reopening must return each of them. Only the sheet part and the
// styles part may differ from the original bytes.
TEST(WriterSave, ChangedValuesAndColoursAreWrittenAndOtherPartsKept) {
    ASSERT_WRITER_FIXTURES();
    QTemporaryDir tmp;
    const QString path = writerfx::Copy(QStringLiteral("book.xlsx"), tmp);
    const auto before = writerfx::Parts(path);
    // The day number is the integer part of the serial that is checked later, and 15:09:26 gives
    // its fraction: 54566 of 86400 seconds is 0.631551.
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9, 26));
    {
        Application app;
        Workbook* wb = app.Workbooks().Open(path);
        Worksheet* ws = wb->Sheets().Item(QStringLiteral("Data"));
        // Leading blanks, an ampersand and angle brackets must all read back unchanged after the
        // XML is written.
        ws->Range(QStringLiteral("A5")).SetValue(CellValue::Text(QStringLiteral("  two blanks & <tags>")));
        ws->Range(QStringLiteral("B5")).SetValue(CellValue::Number(-1234.5));
        ws->Range(QStringLiteral("B2")).SetValue(CellValue::Number(99));  // keeps its "0.00"
        // An empty CellValue clears the cell, and it must read back as empty.
        ws->Range(QStringLiteral("A3")).SetValue(CellValue());            // emptied
        ws->Range(QStringLiteral("C5")).SetValue(when);
        // A colour set on a two-cell range is applied to each cell, and both C2 and C3 are
        // checked.
        ws->Range(QStringLiteral("C2:C3")).GetInterior().SetColor(RGB(0, 128, 255));
        ws->Range(QStringLiteral("Z100")).SetValue(CellValue::Boolean(true));
        // Any SetValue marks the workbook as unsaved.
        EXPECT_FALSE(wb->Saved());
        // Close(true) saves before closing and removes the workbook from the collection, so the
        // count drops to zero.
        wb->Close(true);
        EXPECT_EQ(app.Workbooks().Count(), 0);
    }
    // A fresh Application reads from disk, so the checks see only what was written, not state left
    // in memory.
    Application app;
    Workbook* wb = app.Workbooks().Open(path);
    Worksheet* ws = wb->Sheets().Item(QStringLiteral("Data"));
    EXPECT_EQ(ws->Range(QStringLiteral("A5")).Value().text, QStringLiteral("  two blanks & <tags>"));
    EXPECT_EQ(ws->Range(QStringLiteral("B5")).Value().number, -1234.5);
    // B2 keeps its "0.00" number format through the write, so 99 is displayed as "99.00".
    EXPECT_EQ(ws->Range(QStringLiteral("B2")).Text(), QStringLiteral("99.00"));
    EXPECT_TRUE(ws->Range(QStringLiteral("A3")).Value().IsEmpty());
    EXPECT_EQ(ws->Range(QStringLiteral("Z100")).Value().type, ValueType::Boolean);
    // Text formats the stored serial with the cell's date style, to the minute.
    EXPECT_EQ(ws->Range(QStringLiteral("C5")).Text(), QStringLiteral("3/14/2026 15:09"));
    EXPECT_NEAR(ws->Range(QStringLiteral("C5")).Value().number, 46095.631551, 1e-6);
    EXPECT_EQ(ws->Range(QStringLiteral("C2")).GetInterior().Color(), RGB(0, 128, 255));
    EXPECT_EQ(ws->Range(QStringLiteral("C3")).GetInterior().Color(), RGB(0, 128, 255));
    // The cells around keep their looks: the bold header, the yellow fill.
    EXPECT_TRUE(ws->Style(1, 1).fontId != ws->Style(2, 1).fontId);
    EXPECT_EQ(ws->Range(QStringLiteral("B1")).GetInterior().Color(), RGB(255, 255, 0));
    EXPECT_EQ(ws->Range(QStringLiteral("A1")).Value().text, QStringLiteral("Name"));
    EXPECT_EQ(ws->Shapes().Count(), 2);

    // The colour adds to styles.xml and the values change sheet1.xml. Every other part, including
    // those of the two shapes, must keep its bytes, and the part count must not change.
    const auto after = writerfx::Parts(path);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
        if (name == QLatin1String("xl/worksheets/sheet1.xml") || name == QLatin1String("xl/styles.xml"))
            EXPECT_NE(after.at(name), bytes) << name.toStdString();
        else
            EXPECT_EQ(after.at(name), bytes) << name.toStdString();
    }
}

// Row heights and column widths set through row, column and single-cell ranges must survive a
// save. Untouched sizes must stay as they were.
TEST(WriterSave, SizesAreWritten) {
    ASSERT_WRITER_FIXTURES();
    QTemporaryDir tmp;
    const QString path = writerfx::Copy(QStringLiteral("book.xlsx"), tmp);
    double widthA = 0;
    {
        Application app;
        Workbook* wb = app.Workbooks().Open(path);
        Worksheet* ws = wb->Sheets().Item(1);
        // "4:5" addresses whole rows and "C:D" whole columns; a width set through F1 applies to
        // column F.
        ws->Range(QStringLiteral("4:5")).SetRowHeight(40);
        ws->Range(QStringLiteral("C:D")).SetColumnWidth(15);
        ws->Range(QStringLiteral("F1")).SetColumnWidth(0);
        // Column A's width is recorded before the save so that an untouched column can be compared
        // exactly after reopening.
        widthA = ws->Range(QStringLiteral("A1")).ColumnWidth();
        wb->Save();
    }
    Application app;
    Worksheet* ws = app.Workbooks().Open(path)->Sheets().Item(1);
    EXPECT_EQ(ws->Range(QStringLiteral("A4")).RowHeight(), 40);
    EXPECT_EQ(ws->Range(QStringLiteral("A5")).RowHeight(), 40);
    // Row 2 was not touched and keeps the 30 it has in the fixture.
    EXPECT_EQ(ws->Range(QStringLiteral("A2")).RowHeight(), 30);
    // Widths are compared within 0.2 rather than exactly.
    EXPECT_NEAR(ws->Range(QStringLiteral("C1")).ColumnWidth(), 15, 0.2);
    EXPECT_NEAR(ws->Range(QStringLiteral("D1")).ColumnWidth(), 15, 0.2);
    // A zero width reads back as exactly zero.
    EXPECT_EQ(ws->Range(QStringLiteral("F1")).ColumnWidth(), 0);
    EXPECT_EQ(ws->Range(QStringLiteral("A1")).ColumnWidth(), widthA);
}

// Three SaveAs calls are refused: a read-only target, a target with a lock file beside it, and a
// missing folder. Each must throw, leave the existing target's bytes alone, and keep the workbook
// usable for a later successful save.
TEST(WriterSave, RefusedTargetsLeaveTheOldFileUntouched) {
    ASSERT_WRITER_FIXTURES();
    QTemporaryDir tmp;
    const QString path = writerfx::Copy(QStringLiteral("book.xlsx"), tmp);
    const QString target = writerfx::Copy(QStringLiteral("target.xlsx"), tmp);
    // The target's bytes are kept so that each refused save can be shown to have left them as they
    // were.
    const QByteArray old = writerfx::ReadAll(target);
    Application app;
    Workbook* wb = app.Workbooks().Open(path);
    wb->Sheets().Item(1)->Range(QStringLiteral("A1")).SetValue(CellValue::Text(QStringLiteral("new")));

    // Read-only.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup);
    try {
        wb->SaveAs(target);
        // This is reached only if SaveAs returned instead of throwing.
        ADD_FAILURE() << "a read-only target was overwritten";
    } catch (const Error& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("read-only"))) << e.what();
    }
    EXPECT_EQ(writerfx::ReadAll(target), old);
    // Write permission is restored so that the next cases fail for their own reasons, not for
    // read-only.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);

    // Locked by a spreadsheet program that has it open.
    const QString lock = tmp.filePath(QStringLiteral(".~lock.target.xlsx#"));
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(wb->SaveAs(target), Error);
    EXPECT_EQ(writerfx::ReadAll(target), old);
    QFile::remove(lock);

    // A folder that does not exist.
    try {
        wb->SaveAs(tmp.filePath(QStringLiteral("no/such/folder/x.xlsx")));
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const Error& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("does not exist"))) << e.what();
    }
    // The workbook is still the one it was, and can still be saved.
    EXPECT_EQ(wb->FullName(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(FilesIn(tmp.path()).size(), 2);
    // With the lock and the read-only flag removed, the same target is accepted, and a separate
    // Application confirms the new A1.
    wb->SaveAs(target);
    Application check;
    EXPECT_EQ(check.Workbooks().Open(target)->Sheets().Item(1)->Range(QStringLiteral("A1")).Value().text,
              QStringLiteral("new"));
}

// A child process writing the file atomically is killed mid-write. The file must then hold either
// the old workbook or the full replacement, and no temporary file may remain. A normal save must
// still work afterwards.
TEST(WriterSave, InterruptedSaveLeavesTheOldFileReadable) {
    ASSERT_WRITER_FIXTURES();
    QTemporaryDir tmp;
    const QString path = writerfx::Copy(QStringLiteral("book.xlsx"), tmp);
    const QByteArray old = writerfx::ReadAll(path);
    // A large new content, so that the child is still writing when it is killed.
    const QByteArray replacement = QByteArray(300 << 20, 'x');
    // The two delays, 5 ms and 40 ms, kill the child at different points of its write.
    for (int delayMs : {5, 40}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child catches every exception and leaves through _exit, so it never returns into the
        // test body or runs the test framework's exit handlers.
        if (child == 0) {
            try {
                WriteFileAtomically(path, replacement);
            } catch (...) {
            }
            _exit(0);
        }
        usleep(useconds_t(delayMs) * 1000);
        // SIGKILL cannot be caught, so nothing in the child gets to clean up after the write.
        kill(child, SIGKILL);
        int status = 0;
        // Reaping the child makes sure it is gone before the file is read.
        waitpid(child, &status, 0);
        const QByteArray now = writerfx::ReadAll(path);
        // Either the old workbook or the whole new content, never a part of it, and no copy
        // of it left beside it.
        EXPECT_TRUE(now == old || now == replacement) << "size " << now.size();
        // Only book.xlsx may be listed: nothing of the killed write is left in the folder.
        EXPECT_EQ(FilesIn(tmp.path()), QStringList{QStringLiteral("book.xlsx")});
        // If the old file survived, it must still open with B3 = 20. If the replacement won, the
        // fixture is copied back so that the next round and the final save start from a valid
        // workbook.
        if (now == old) {
            Application app;
            EXPECT_EQ(app.Workbooks().Open(path)->Sheets().Item(1)->Range(QStringLiteral("B3")).Value().number, 20);
        } else {
            QFile::remove(path);
            QFile::copy(writerfx::Dir() + QStringLiteral("/book.xlsx"), path);
        }
    }
    // A later save still works.
    Application app;
    Workbook* wb = app.Workbooks().Open(path);
    wb->Sheets().Item(1)->Range(QStringLiteral("B3")).SetValue(CellValue::Number(21));
    wb->Save();
    Application check;
    EXPECT_EQ(check.Workbooks().Open(path)->Sheets().Item(1)->Range(QStringLiteral("B3")).Value().number, 21);
    EXPECT_EQ(FilesIn(tmp.path()), QStringList{QStringLiteral("book.xlsx")});
}

// A save removes a leftover ".sheetbeacon-" temporary file with a six-character suffix. It keeps
// one that another process holds locked, a symbolic link, a longer suffix and other hidden names,
// and it must not touch a link's target.
TEST(WriterSave, ASaveRemovesOnlyTheTemporaryFilesNoSaveIsWriting) {
    ASSERT_WRITER_FIXTURES();
    QTemporaryDir tmp;
    QTemporaryDir outside;
    const QString path = writerfx::Copy(QStringLiteral("book.xlsx"), tmp);
    auto make = [&](const QString& name) {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over");
    };
    make(QStringLiteral(".sheetbeacon-AbC123"));   // a killed save's
    make(QStringLiteral(".sheetbeacon-Live99"));   // being written by another save right now
    make(QStringLiteral(".sheetbeacon-toolong1"));  // not a name a save makes
    make(QStringLiteral(".book.xlsx.AbC123"));     // not a name of the program's own
    const QString victim = outside.filePath(QStringLiteral("victim"));
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("precious");
    }
    // The link points to a file in another folder, which must still read "precious" after the
    // save.
    ASSERT_TRUE(QFile::link(victim, tmp.filePath(QStringLiteral(".sheetbeacon-Link12"))));
    const int live = ::open(QFile::encodeName(tmp.filePath(QStringLiteral(".sheetbeacon-Live99"))).constData(), O_RDWR);
    ASSERT_GE(live, 0);
    // The exclusive flock on Live99 stands for a save that is still writing. It is held until
    // after Save returns.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    Application app;
    Workbook* wb = app.Workbooks().Open(path);
    wb->Sheets().Item(1)->Range(QStringLiteral("B3")).SetValue(CellValue::Number(22));
    wb->Save();
    ::close(live);

    // Of the leftovers, only ".sheetbeacon-AbC123" is gone.
    EXPECT_EQ(FilesIn(tmp.path()),
              (QStringList{".book.xlsx.AbC123", ".sheetbeacon-Link12", ".sheetbeacon-Live99",
                           ".sheetbeacon-toolong1", "book.xlsx"}));
    EXPECT_EQ(writerfx::ReadAll(victim), QByteArray("precious"));
    Application check;
    EXPECT_EQ(check.Workbooks().Open(path)->Sheets().Item(1)->Range(QStringLiteral("B3")).Value().number, 22);
}

// Add without arguments creates Book1, Book2 and so on, each with one sheet named Sheet1 and no
// file. Add with a template gives an unsaved copy named after the template. Saving a workbook made
// from an .xltx template writes the sheet content type, not the template type.
TEST(WriterSave, NewWorkbooks) {
    ASSERT_WRITER_FIXTURES();
    QTemporaryDir tmp;
    Application app;
    Workbook* a = app.Workbooks().Add();
    Workbook* b = app.Workbooks().Add();
    EXPECT_EQ(a->Name(), QStringLiteral("Book1"));
    EXPECT_EQ(b->Name(), QStringLiteral("Book2"));
    // The last workbook added becomes the active one.
    EXPECT_EQ(app.ActiveWorkbook(), b);
    EXPECT_FALSE(a->HasFile());
    EXPECT_TRUE(a->Path().isEmpty());
    ASSERT_EQ(a->Sheets().Count(), 1);
    EXPECT_EQ(a->Sheets().Item(1)->Name(), QStringLiteral("Sheet1"));
    // A workbook that was never saved has no file to save to.
    EXPECT_THROW(a->Save(), Error);
    a->Sheets().Item(1)->Range(QStringLiteral("B2")).SetValue(CellValue::Text(QStringLiteral("hello")));
    const QString path = tmp.filePath(QStringLiteral("new.xlsx"));
    a->SaveAs(path);
    EXPECT_TRUE(a->HasFile());
    EXPECT_TRUE(a->Saved());

    // From a template: a new, unsaved workbook named after it; the template is not touched.
    const QString tpl = writerfx::Copy(QStringLiteral("template.xlsx"), tmp);
    const QByteArray tplBytes = writerfx::ReadAll(tpl);
    Workbook* c = app.Workbooks().Add(tpl);
    // The template's base name with "1" appended.
    EXPECT_EQ(c->Name(), QStringLiteral("template1"));
    EXPECT_FALSE(c->HasFile());
    EXPECT_EQ(c->Sheets().Count(), 2);
    EXPECT_EQ(c->Sheets().Item(QStringLiteral("Info"))->Range(QStringLiteral("B3")).Value().text,
              QStringLiteral("Placeholder"));
    c->Sheets().Item(1)->Range(QStringLiteral("C1")).SetValue(CellValue::Number(1));
    // Close(false) drops the change to C1, and the template's bytes must be unchanged.
    c->Close(false);
    EXPECT_EQ(writerfx::ReadAll(tpl), tplBytes);
    // A template path that does not exist throws.
    EXPECT_THROW(app.Workbooks().Add(tmp.filePath(QStringLiteral("missing.xlsx"))), Error);

    // A template file (.xltx) gives a workbook that is saved as a workbook, not a template.
    const QString xltx = tmp.filePath(QStringLiteral("Sales.xltx"));
    // Saving with the .xltx extension writes the template main content type into
    // [Content_Types].xml.
    a->SaveAs(xltx);
    // Returns the raw text of the package's content-types part.
    const auto mainType = [](const QString& file) {
        return QString::fromUtf8(writerfx::Parts(file).at(QStringLiteral("[Content_Types].xml")));
    };
    EXPECT_TRUE(mainType(xltx).contains(QStringLiteral("spreadsheetml.template.main+xml")));
    Workbook* d = app.Workbooks().Add(xltx);
    EXPECT_EQ(d->Name(), QStringLiteral("Sales1"));
    const QString fromTemplate = tmp.filePath(QStringLiteral("Sales report.xlsx"));
    // Saved as .xlsx, a workbook made from the template carries the sheet main type and no trace
    // of "template.main".
    d->SaveAs(fromTemplate);
    EXPECT_TRUE(mainType(fromTemplate).contains(QStringLiteral("spreadsheetml.sheet.main+xml")));
    EXPECT_FALSE(mainType(fromTemplate).contains(QStringLiteral("template.main")));

    Application check;
    // new.xlsx was written before `a` was saved again as Sales.xltx, so it must still hold the
    // "hello" written into B2.
    Workbook* back = check.Workbooks().Open(path);
    EXPECT_EQ(back->Sheets().Item(1)->Name(), QStringLiteral("Sheet1"));
    EXPECT_EQ(back->Sheets().Item(1)->Range(QStringLiteral("B2")).Value().text, QStringLiteral("hello"));
}
