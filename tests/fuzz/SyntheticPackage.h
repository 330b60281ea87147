/*
 * Builds a small xlsx package in memory so that a fuzz input can take the place of one XML part.
 * WorkbookBytesFor passes zip inputs and empty ones through unchanged, and sends every other input
 * to SyntheticPackage. SyntheticPackage starts from a fixed, linked set of parts (workbook, sheet,
 * styles, shared strings, drawing, chart), swaps in the replaced ones and hands the list to ZipOf.
 * ZipOf writes the archive into a memory buffer and reads the bytes back.
 */
#pragma once
// A small valid workbook assembled in memory, one of whose XML parts the fuzzer supplies, so
// that mutations reach the XML readers instead of stopping at the zip's checksums. An input
// that does not start with "PK" is "<letter><part XML>": w workbook, s sheet, t styles,
// h shared strings, d drawing, c chart.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <zip.h>

namespace fuzzing {

// The parts stored, or deflated as a sender would make a file small (but those named in
// `keptStored`).
inline QByteArray ZipOf(const QList<QPair<const char*, QByteArray>>& parts, bool deflate = false,
                        const QList<QByteArray>& keptStored = {}) {
    // err collects the errors from creating the buffer and opening the archive, and is finalised
    // before returning.
    zip_error_t err;
    zip_error_init(&err);
    // An empty in-memory source. zip_source_keep adds a reference, so zip_close, which frees the
    // archive's source, leaves src alive for the bytes to be read back.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(src);
    // ZIP_TRUNCATE starts an empty archive in the buffer.
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : parts) {
        // With freep 0 the buffer is neither copied nor freed by libzip, so each part's bytes must
        // live until zip_close, where they are read.
        zip_source_t* s = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        // A name given twice replaces its earlier entry. A negative index means the add failed,
        // and no compression is set for it.
        const zip_int64_t index = zip_file_add(za, name, s, ZIP_FL_OVERWRITE);
        // Deflating every fuzz input would cost more than the read.
        if (index >= 0 && (!deflate || keptStored.contains(QByteArray(name))))
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The archive is written into src here, reading every part's buffer.
    zip_close(za);
    QByteArray out;
    // If the source cannot be opened, the result stays empty.
    if (zip_source_open(src) == 0) {
        char buf[65536];
        zip_int64_t n;
        // The loop stops at 0 (end of data) or at -1 (error).
        while ((n = zip_source_read(src, buf, sizeof buf)) > 0)
            out.append(buf, qsizetype(n));
        zip_source_close(src);
    }
    // Releases the reference taken by zip_source_keep.
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

// The package with each part named by its letter replaced.
inline QByteArray SyntheticPackage(const QList<QPair<char, QByteArray>>& replaced) {
    // The default spreadsheetml namespace, plus the r prefix that the r:id attributes of the
    // workbook and sheet use.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Ids are numbered from rId1 in list order. In workbook.xml.rels that gives worksheet rId1,
    // styles rId2 and sharedStrings rId3. Each rId1 reference in the default workbook, sheet and
    // drawing resolves to the first item of its own rels.
    auto rels = [&](const QList<QPair<QByteArray, QByteArray>>& items) {
        QByteArray x = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        int id = 1;
        for (const auto& [type, target] : items)
            x += "<Relationship Id=\"rId" + QByteArray::number(id++) + "\" Type=\"" + rel + type +
                 "\" Target=\"" + target + "\"/>";
        return x + "</Relationships>";
    };
    QByteArray workbook = "<workbook " + ns + "><bookViews><workbookView activeTab=\"0\"/></bookViews>"
                          "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // Default sheet: a frozen first row, a width for columns B:C, A1 as shared string 0 in style
    // 1, B1 as 2.5, a merge, and the drawing.
    QByteArray sheet = "<worksheet " + ns + "><sheetViews><sheetView><pane ySplit=\"1\" topLeftCell=\"A2\" "
                       "state=\"frozen\"/></sheetView></sheetViews><cols><col min=\"2\" max=\"3\" width=\"12\"/></cols>"
                       "<sheetData><row r=\"1\" ht=\"20\"><c r=\"A1\" t=\"s\" s=\"1\"><v>0</v></c><c r=\"B1\"><v>2.5</v></c>"
                       "</row></sheetData><mergeCells><mergeCell ref=\"A3:B4\"/></mergeCells><drawing r:id=\"rId1\"/></worksheet>";
    // Style 1 uses the custom number format 164 and the bold font with a tinted theme colour.
    QByteArray styles = "<styleSheet " + ns + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0%\"/></numFmts>"
                        "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><color theme=\"4\" tint=\"0.4\"/></font></fonts>"
                        "<fills><fill><patternFill/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
                        "<borders><border/></borders><cellXfs><xf/><xf numFmtId=\"164\" fontId=\"1\"/></cellXfs></styleSheet>";
    // One shared string made of two runs.
    QByteArray strings = "<sst " + ns + "><si><r><t>a</t></r><r><t>b</t></r></si></sst>";
    QByteArray drawing = "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
                         "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff>"
                         "<xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame><xdr:nvGraphicFramePr>"
                         "<xdr:cNvPr id=\"2\" name=\"Chart 1\"/></xdr:nvGraphicFramePr><a:graphic><a:graphicData>"
                         "<c:chart r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>"
                         "</xdr:twoCellAnchor></xdr:wsDr>";
    // A stacked column chart with literal caches, each holding a single point (category at idx 0,
    // value at idx 1) though its count is 2.
    QByteArray chart = "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:barChart>"
                       "<c:barDir val=\"col\"/><c:grouping val=\"stacked\"/><c:ser><c:idx val=\"0\"/><c:tx><c:v>N</c:v></c:tx>"
                       "<c:cat><c:strLit><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>x</c:v></c:pt></c:strLit></c:cat>"
                       "<c:val><c:numLit><c:ptCount val=\"2\"/><c:pt idx=\"1\"><c:v>3</c:v></c:pt></c:numLit></c:val>"
                       "</c:ser></c:barChart></c:plotArea><c:legend/></c:chart></c:chartSpace>";
    // A later entry wins over an earlier one for the same letter. Any letter outside the six
    // replaces the sheet.
    for (const auto& [which, xml] : replaced) {
        switch (which) {
        case 'w': workbook = xml; break;
        case 's': sheet = xml; break;
        case 't': styles = xml; break;
        case 'h': strings = xml; break;
        case 'd': drawing = xml; break;
        case 'c': chart = xml; break;
        default: sheet = xml; break;
        }
    }
    // Only the workbook has an Override. Every other part falls under the Default content type for
    // the xml extension.
    return ZipOf({
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
        {"_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}})},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels",
         rels({{"worksheet", "worksheets/sheet1.xml"}, {"styles", "styles.xml"}, {"sharedStrings", "sharedStrings.xml"}})},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({{"drawing", "../drawings/drawing1.xml"}})},
        {"xl/styles.xml", styles},
        {"xl/sharedStrings.xml", strings},
        {"xl/drawings/drawing1.xml", drawing},
        {"xl/drawings/_rels/drawing1.xml.rels", rels({{"chart", "../charts/chart1.xml"}})},
        {"xl/charts/chart1.xml", chart},
    });
}

inline QByteArray SyntheticPackage(char which, const QByteArray& xml) { return SyntheticPackage({{which, xml}}); }

// The bytes the reader is given for one fuzz input.
inline QByteArray WorkbookBytesFor(const QByteArray& input) {
    // Input starting with "PK" is taken as a whole zip. Empty input has no letter to read, so it
    // is passed through too.
    if (input.startsWith("PK") || input.isEmpty())
        return input;
    // For example, "t<styleSheet/>" gives the package with styles.xml holding just
    // "<styleSheet/>".
    return SyntheticPackage(input.at(0), input.mid(1));
}

}  // namespace fuzzing
