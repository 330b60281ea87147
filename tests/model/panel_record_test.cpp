// One panel row on its own: loading with Null columns, insert and update by key, deletion
// with its cached picture, clearing its content, and reading its cached picture back.

#include "ModelTestSupport.h"

#include <QBuffer>
#include <QImage>

TEST_F(ModelTest, PanelRowWithNullColumnsLoadsWithoutLosingEarlierValues) {
    Exec(
        QStringLiteral("INSERT INTO DsbSavedPanel(ID, WorkspaceID, SourceID, Caption, [Top], "
                       "[Left], Width, Height, LastViewed, PicRange) VALUES "
                       "(9, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '$A$1:$B$2``')"));
    clsWorkspacePanel p;
    p.Caption = QStringLiteral("as it was");
    p.movRange = QStringLiteral("$Z$1");
    p.NewCell = QStringLiteral("$C5");
    p.Content = QStringLiteral("Total");
    p.LastViewed = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    ASSERT_TRUE(p.LoadFromDB(9, gDB.get()));
    EXPECT_EQ(p.ID, 9);
    EXPECT_EQ(p.SourceID, 0);
    EXPECT_EQ(p.pLeft, 0);
    EXPECT_EQ(p.pHeight, 0);
    EXPECT_EQ(p.Caption, QStringLiteral("as it was"));
    EXPECT_EQ(p.PicRange, QStringLiteral("$A$1:$B$2``"));
    EXPECT_EQ(p.LastViewed, NoDate());
    EXPECT_EQ(p.movRange, QString());
    EXPECT_EQ(p.NewCell, QString());
    EXPECT_EQ(p.Content, QString());
    EXPECT_EQ(p.adjMovRange(), QString());
    EXPECT_EQ(p.adjPicRange(), QString());
    // A missing row leaves the record as it was.
    EXPECT_FALSE(p.LoadFromDB(10, gDB.get()));
    EXPECT_EQ(p.ID, 9);

    // A row with a number no field can hold is refused whole.
    Exec(
        QStringLiteral("INSERT INTO DsbSavedPanel(ID, WorkspaceID, SourceID, Caption, Width) "
                       "VALUES (11, 1, 3, 'huge', 9999999999)"));
    EXPECT_FALSE(p.LoadFromDB(11, gDB.get()));
    EXPECT_EQ(p.ID, 9);
    EXPECT_EQ(p.Caption, QStringLiteral("as it was"));
}

TEST_F(ModelTest, PanelInsertUpdateDeleteAndClear) {
    clsWorkspacePanel p;
    p.SourceID = 4;
    p.Caption = QStringLiteral("Revenue");
    p.RowHeights = QStringLiteral("1:2=15");
    p.ColWidths = QStringLiteral("A:A=9");
    p.pLeft = 10;
    ASSERT_TRUE(p.SaveToDB(gDB.get(), 3));
    const int32_t id = p.ID;
    ASSERT_GT(id, 0);
    EXPECT_EQ(TextOf(QStringLiteral("SELECT LastViewed FROM DsbSavedPanel WHERE ID = ?"), {id}),
              QStringLiteral("1900-01-01 00:00:00"));

    p.Caption = QStringLiteral("Revenue 2");
    ASSERT_TRUE(p.SaveToDB(gDB.get(), 3));
    EXPECT_EQ(p.ID, id);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel")), 1);
    EXPECT_EQ(TextOf(QStringLiteral("SELECT Caption FROM DsbSavedPanel WHERE ID = ?"), {id}),
              QStringLiteral("Revenue 2"));

    p.ClearSource();
    EXPECT_EQ(p.SourceID, 0);
    EXPECT_EQ(p.Caption, QString());
    EXPECT_EQ(p.LastViewed, NoDate());
    EXPECT_EQ(p.ID, id);
    EXPECT_EQ(p.RowHeights, QStringLiteral("1:2=15"));
    EXPECT_EQ(p.ColWidths, QStringLiteral("A:A=9"));
    EXPECT_EQ(p.pLeft, 10);
    // Clearing writes nothing.
    EXPECT_EQ(TextOf(QStringLiteral("SELECT Caption FROM DsbSavedPanel WHERE ID = ?"), {id}),
              QStringLiteral("Revenue 2"));

    const QString picture = MakePicture(id);
    const QString other = MakePicture(id + 1);
    EXPECT_TRUE(p.Delete(gDB.get()));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel")), 0);
    EXPECT_FALSE(QFile::exists(picture));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(p.ID, id);
}

namespace {

// A picture whose every pixel differs from its neighbours, so that a row or a column read in
// the wrong place shows.
QImage Pattern(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 13 + x * 3) & 255, (x * y) & 255));
    return picture;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The cache file as written, with its rows stored from the top (a negative height).
QByteArray TopDown(QByteArray bmp, int width, int height) {
    const int rowBytes = (width * 3 + 3) & ~3, offset = 54;
    QByteArray flipped = bmp;
    for (int y = 0; y < height; ++y)
        flipped.replace(offset + y * rowBytes, rowBytes, bmp.mid(offset + (height - 1 - y) * rowBytes, rowBytes));
    const qint32 negative = -height;
    flipped.replace(22, 4, reinterpret_cast<const char*>(&negative), 4);
    return flipped;
}

}  // namespace

// A cached picture reads back as it was written, whatever its width (rows padded to 4 bytes),
// and a cache file of another kind is read as any picture is; one cut short, or whose header
// promises more than the file holds, reads as no picture.
TEST_F(ModelTest, CachedPicturesReadBackAsWritten) {
    const QString path = PanelPicturePath(1);
    const QImage odd = Pattern(3, 2);
    ASSERT_EQ(WritePanelPicture(odd, path), QString());
    const QByteArray written = Bytes(path);
    QImage png = Pattern(5, 4);
    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(png.save(&buffer, "PNG"));
    }
    QByteArray huge = written;
    const qint32 side = 30000;
    huge.replace(18, 4, reinterpret_cast<const char*>(&side), 4);
    huge.replace(22, 4, reinterpret_cast<const char*>(&side), 4);

    const struct {
        const char* what;
        QImage picture;             // written by the cache, when not null
        QByteArray bytes;           // otherwise these bytes
        QImage expected;
    } cases[] = {
        {"a single pixel", Pattern(1, 1), {}, Pattern(1, 1)},
        {"rows padded", odd, {}, odd},
        {"a panel's size", Pattern(745, 601), {}, Pattern(745, 601)},
        {"rows from the top", {}, TopDown(written, 3, 2), odd},
        {"a PNG by that name", {}, pngBytes, png},
        {"cut short", {}, written.left(written.size() - 4), {}},
        {"a header promising more", {}, huge, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.picture.isNull())
            ASSERT_EQ(WritePanelPicture(c.picture, path), QString());
        else
            Write(path, c.bytes);
        const QImage read = ReadPanelPicture(path);
        EXPECT_EQ(read.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), c.expected);
        }
    }
}
