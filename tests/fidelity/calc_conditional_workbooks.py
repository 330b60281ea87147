"""Workbooks for the conditional format check, each shown in LibreOffice Calc's window and
painted by the program:

- cf_calc.xlsx, made in Calc as a user makes it (Format > Conditional), driven over UNO and
  saved by Calc:
  "Styles"  a column of values per rule, each applying one of Calc's own cell styles (Bad, Good,
            Neutral, Accent 1, Error, Warning, Note) or one of the user's ("Striped": a fill,
            bold italic text, a border and a number format): cell values, formulas, texts,
            duplicates and unique values, top and bottom ranks, averages, errors;
  "Bars"    data bars: Calc's gradient from the minimum to the maximum, solid ones beside an
            axis with negatives in their own colour, a middle axis, and one without the values;
  "Scales" and "Icons": colour scales and icon sets, which Calc's UNO API can't make (it has
            no way to give them their thresholds): those rules are added to the file Calc saved,
            which Calc then opens and saves again, so that what the check reads is Calc's.
- cf_excel.xlsx, written as Microsoft Excel writes it (tests/fixtures/make_conditional_workbooks.py):
  the differential formats of Excel's dialogs and the x14 extension list.

make(calc, out) is called by calc_bridge.py with Calc running; it answers the file names."""

import os
import re
import sys
import tempfile
import zipfile

import uno

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import make_conditional_workbooks as excel  # noqa: E402



def constant(name):
    return uno.getConstantByName("com.sun.star.sheet." + name)


CONDITION, DATABAR = constant("ConditionEntryType.CONDITION"), constant("ConditionEntryType.DATABAR")
GREATER, BETWEEN, DUPLICATE, UNIQUE, TOP_N, BOTTOM_PERCENT, ABOVE_AVERAGE, ERROR, BEGINS_WITH, CONTAINS, EXPRESSION = (
    constant("ConditionFormatOperator." + n) for n in (
        "GREATER", "BETWEEN", "DUPLICATE", "UNIQUE", "TOP_N_ELEMENTS", "BOTTOM_N_PERCENT", "ABOVE_AVERAGE", "ERROR",
        "BEGINS_WITH", "CONTAINS", "EXPRESSION"))
BAR_VALUE, BAR_MIN, BAR_MAX, BAR_PERCENT = (constant("DataBarEntryType.DATABAR_" + n) for n in ("VALUE", "MIN", "MAX", "PERCENT"))
AXIS_NONE, AXIS_AUTOMATIC, AXIS_MIDDLE = (constant("DataBarAxis.AXIS_" + n) for n in ("NONE", "AUTOMATIC", "MIDDLE"))
BOLD = 150.0
ITALIC = 2  # com.sun.star.awt.FontSlant.ITALIC

TENS = [10, 20, 30, 40, 50, 60, 70, 80, 90, 100]


def fill(sheet, col, values):
    for r, v in enumerate(values):
        cell = sheet.getCellByPosition(col, r)
        if v is None:
            continue
        if isinstance(v, str) and v.startswith("="):
            cell.Formula = v
        elif isinstance(v, str):
            cell.String = v
        else:
            cell.Value = v


def new_format(doc, sheet, address):
    ranges = doc.createInstance("com.sun.star.sheet.SheetCellRanges")
    ranges.addRangeAddress(sheet.getCellRangeByName(address).RangeAddress, False)
    formats = sheet.ConditionalFormats
    key = formats.createByRange(ranges)
    return next(f for f in formats.getConditionalFormats() if f.ID == key)


def condition(doc, sheet, address, operator, style, *formulas):
    f = new_format(doc, sheet, address)
    f.createEntry(CONDITION, 0)
    entry = f.getByIndex(0)
    entry.Operator = operator
    if formulas:
        entry.Formula1 = formulas[0]
    if len(formulas) > 1:
        entry.Formula2 = formulas[1]
    entry.StyleName = style


def user_style(doc):
    """A cell style of the user's own, as Styles > New Style makes one."""
    from com.sun.star.lang import Locale
    from com.sun.star.table import BorderLine2
    styles = doc.StyleFamilies.getByName("CellStyles")
    style = doc.createInstance("com.sun.star.style.CellStyle")
    styles.insertByName("Striped", style)
    style.CellBackColor = 0xDDEBF7
    style.CharWeight = BOLD
    style.CharPosture = ITALIC
    style.CharColor = 0x1F4E78
    line = BorderLine2()
    line.Color, line.LineWidth, line.OuterLineWidth = 0x2F5597, 26, 26
    style.BottomBorder = line
    formats = doc.NumberFormats
    locale = Locale("en", "US", "")
    key = formats.queryKey("0.0", locale, False)
    style.NumberFormat = key if key >= 0 else formats.addNew("0.0", locale)
    return "Striped"


def styles_sheet(doc, sheet):
    sheet.Name = "Styles"
    for col in range(12):
        sheet.Columns.getByIndex(col).Width = 1700
    fill(sheet, 0, TENS)
    condition(doc, sheet, "A1:A10", GREATER, "Bad", "50")
    fill(sheet, 1, TENS)
    condition(doc, sheet, "B1:B10", BETWEEN, "Neutral", "30", "70")
    fill(sheet, 2, ["Apple", "apple", "APPLE", "banana", None, "grape", "Apples", "x", "App", "pear"])
    condition(doc, sheet, "C1:C10", CONTAINS, "Good", '"apple"')
    fill(sheet, 3, [1, 2, 2, 3, "a", "A", "b", "b", None, 5])
    condition(doc, sheet, "D1:D10", DUPLICATE, "Accent 1")
    fill(sheet, 4, TENS)
    condition(doc, sheet, "E1:E10", TOP_N, "Good", "3")
    fill(sheet, 5, TENS)
    condition(doc, sheet, "F1:F10", BOTTOM_PERCENT, "Bad", "20")
    fill(sheet, 6, TENS)
    condition(doc, sheet, "G1:G10", ABOVE_AVERAGE, "Neutral")
    fill(sheet, 7, [k / 10 for k in range(1, 11)])
    condition(doc, sheet, "H1:H10", EXPRESSION, user_style(doc), "MOD(ROW();2)=0")
    fill(sheet, 8, [1, None, 3, None, 5, None, 7, None, 9, None])
    condition(doc, sheet, "I1:I10", EXPRESSION, "Warning", "OR(ISBLANK(I1);$A1>=90)")
    fill(sheet, 9, [1, "=1/0", 3, "=NA()", 5, 6, 7, 8, 9, 10])
    condition(doc, sheet, "J1:J10", ERROR, "Error")
    fill(sheet, 10, ["Apple", "apricot", "Banana", "grape", "Apex", "x", "ap", "pear", None, "Ape"])
    condition(doc, sheet, "K1:K10", BEGINS_WITH, "Note", '"ap"')
    fill(sheet, 11, [1, 2, 2, 3, 4, 4, 5, "a", "a", "b"])
    condition(doc, sheet, "L1:L10", UNIQUE, "Good")


def data_bar(doc, sheet, address, color, low, high, axis=AXIS_NONE, gradient=True, negative=None, show=True):
    f = new_format(doc, sheet, address)
    f.createEntry(DATABAR, 0)
    bar = f.getByIndex(0)
    entries = bar.DataBarEntries
    entries[0].Type, entries[0].Formula = low
    entries[1].Type, entries[1].Formula = high
    bar.Color = color
    bar.AxisPosition = axis
    bar.UseGradient = gradient
    bar.ShowValue = show
    if negative is not None:
        bar.UseNegativeColor = True
        bar.NegativeColor = negative


def bars_sheet(doc, sheet):
    sheet.Name = "Bars"
    for col in range(4):
        fill(sheet, col, [-40, -10, 0, 5, 20, 35, 50, 75, 90, 100])
    data_bar(doc, sheet, "A1:A10", 0x638EC6, (BAR_MIN, ""), (BAR_MAX, ""))
    data_bar(doc, sheet, "B1:B10", 0x63BE7B, (BAR_MIN, ""), (BAR_MAX, ""), AXIS_AUTOMATIC, False, 0xC00000)
    data_bar(doc, sheet, "C1:C10", 0xFF555A, (BAR_VALUE, "0"), (BAR_PERCENT, "80"), show=False)
    data_bar(doc, sheet, "D1:D10", 0x5B9BD5, (BAR_MIN, ""), (BAR_MAX, ""), AXIS_MIDDLE, True, 0xFF0000)


def cfvo(kind, val=None):
    return '<cfvo type="%s"%s/>' % (kind, '' if val is None else ' val="%s"' % val)


def scale_and_icon_rules():
    """The rules Calc's UNO API can't make, as <conditionalFormatting> elements of two sheets."""
    thirds = cfvo("percent", 0) + cfvo("percent", 33) + cfvo("percent", 67)
    scales = [
        ("A1:A10", '<colorScale>%s%s<color rgb="FFFFFFFF"/><color rgb="FF0000FF"/></colorScale>'
         % (cfvo("min"), cfvo("max"))),
        ("B1:B10", '<colorScale>%s%s%s<color rgb="FFF8696B"/><color rgb="FFFFEB84"/><color rgb="FF63BE7B"/></colorScale>'
         % (cfvo("min"), cfvo("percentile", 50), cfvo("max"))),
        ("C1:C10", '<colorScale>%s%s<color rgb="FF00FF00"/><color rgb="FFFF0000"/></colorScale>'
         % (cfvo("num", 20), cfvo("num", 80))),
        ("D1:D10", '<colorScale>%s%s%s<color rgb="FF5A8AC6"/><color rgb="FFFCFCFF"/><color rgb="FFF8696B"/></colorScale>'
         % (cfvo("min"), cfvo("percent", 50), cfvo("max"))),
    ]
    icons = [
        ("A1:A5", '<iconSet iconSet="3Arrows">%s</iconSet>' % thirds),
        ("B1:B5", '<iconSet iconSet="3TrafficLights2">%s</iconSet>' % thirds),
        ("C1:C5", '<iconSet iconSet="3Symbols">%s</iconSet>' % thirds),
        ("D1:D5", '<iconSet iconSet="4Arrows">%s</iconSet>' % ''.join(cfvo("percent", p) for p in (0, 25, 50, 75))),
        ("E1:E5", '<iconSet iconSet="5Quarters">%s</iconSet>' % ''.join(cfvo("percent", p) for p in (0, 20, 40, 60, 80))),
        ("F1:F5", '<iconSet iconSet="3Flags" showValue="0">%s</iconSet>' % thirds),
    ]
    return {"Scales": scales, "Icons": icons}


def add_rules(path, rules, priority):
    """Adds rules to a workbook Calc saved: each sheet's after its last element before
    <printOptions> or <pageMargins>, where a conditional format stands."""
    with zipfile.ZipFile(path) as z:
        parts = {i.filename: z.read(i.filename) for i in z.infolist()}
        book = parts["xl/workbook.xml"].decode()
    names = re.findall(r'<sheet name="([^"]+)"[^>]*r:id="(rId\d+)"', book)
    rels = parts["xl/_rels/workbook.xml.rels"].decode()
    for name, rid in names:
        if name not in rules:
            continue
        target = re.search(r'Id="%s"[^>]*Target="([^"]+)"' % rid, rels) or re.search(r'Target="([^"]+)"[^>]*Id="%s"' % rid, rels)
        part = "xl/" + target.group(1)
        xml = parts[part].decode()
        blocks = ""
        for sqref, body in rules[name]:
            priority += 1
            kind = "colorScale" if body.startswith("<colorScale") else "iconSet"
            blocks += '<conditionalFormatting sqref="%s"><cfRule type="%s" priority="%d">%s</cfRule></conditionalFormatting>' % (
                sqref, kind, priority, body)
        at = min(i for i in (xml.find("<printOptions"), xml.find("<pageMargins")) if i >= 0)
        parts[part] = (xml[:at] + blocks + xml[at:]).encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def calc_made(calc, out):
    doc = calc.new_document()
    sheets = doc.Sheets
    styles_sheet(doc, sheets.getByIndex(0))
    sheets.insertNewByName("Bars", 1)
    bars_sheet(doc, sheets.getByName("Bars"))
    for index, name in ((2, "Scales"), (3, "Icons")):
        sheets.insertNewByName(name, index)
        sheet = sheets.getByName(name)
        for col in range(6):
            fill(sheet, col, TENS if name == "Scales" else [1, 2, 3, 4, 5])
    sheets.getByName("Scales").getCellRangeByName("D1").String = "x"
    name = "cf_calc.xlsx"
    path = os.path.join(out, name)
    with tempfile.TemporaryDirectory() as tmp:
        first = os.path.join(tmp, name)
        calc.save_xlsx(doc, first)
        doc.close(True)
        add_rules(first, scale_and_icon_rules(), 100)
        again = calc.desktop.loadComponentFromURL(uno.systemPathToFileUrl(first), "_blank", 0, ())
        calc.save_xlsx(again, path)
        again.close(True)
    return name


def make(calc, out):
    excel.conditional_book().save(os.path.join(out, "cf_excel.xlsx"))
    return [calc_made(calc, out), "cf_excel.xlsx"]
