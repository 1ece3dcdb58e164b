#!/usr/bin/env python3
"""Builds the reference documents of FILES/ from the sources in tools/reference_docs/.

The .doc files are RTF in code page 1251 (word processors open them whatever the extension);
the viscosity spreadsheet is written as a flat OpenDocument sheet and converted to .xls by
LibreOffice. Usage: tools/make_reference_docs.py  (needs soffice on PATH for the .xls)
"""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
from decimal import Decimal
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "reference_docs")
ROOT = os.path.dirname(HERE)
TARGET = os.path.join(ROOT, "FILES")

DOCUMENTS = {
    "uprav.txt": "uprav.doc",
    "altavan.txt": "Altavan.doc",
    "kvartonsky.txt": "Kvartonsky.doc",
    "mertal.txt": "Mertal.doc",
    "viscosity.txt": "Spravka_viscosity_water_air.doc",
}
SHEET_NAME = "Spravka_viscosity_water_air"

ZERO_CELSIUS = 273.15


def ReadTable(name):
    """Rows of a data CSV as lists of strings, header excluded."""
    with open(os.path.join(SOURCES, name), encoding="utf-8", newline="") as source:
        rows = list(csv.reader(source))
    return rows[1:]


def Comma(text):
    """A decimal number written with the Russian decimal comma."""
    return text.replace(".", ",")


def Kelvin(celsius):
    """t °C as a kelvin text with two decimals."""
    return Comma("%.2f" % (float(celsius) + ZERO_CELSIUS))


def Scaled(value, shift):
    """Markup of value·10^-shift in normal form, keeping the significant digits of value."""
    number = Decimal(value)
    digits = "".join(str(d) for d in number.as_tuple().digits).lstrip("0") or "0"
    mantissa = digits[0] + ("," + digits[1:] if len(digits) > 1 else "")
    return "%s·10^{−%d}" % (mantissa, shift - number.adjusted())


def WaterRows():
    """Cells of the water table of the word-processor document."""
    return [[t, Kelvin(t), Comma(eta), Scaled(eta, 3)] for t, eta in ReadTable("viscosity_water.csv")]


def AirRows():
    """Cells of the air table of the word-processor document."""
    return [[t, Kelvin(t), Comma(eta), Scaled(eta, 6), Comma(nu)] for t, eta, nu in ReadTable("viscosity_air.csv")]


TABLES = {
    "water": (["t, °C", "T, К", "η, мПа·с", "η, Па·с"], WaterRows),
    "air": (["t, °C", "T, К", "η, мкПа·с", "η, Па·с", "ν, 10^{−6} м^{2}/с"], AirRows),
}


# ---------------------------------------------------------------- RTF writer

def RtfText(text):
    """Plain text as RTF: ASCII as is, Cyrillic as cp1251 escapes, the rest as \\u escapes."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch in "\\{}":
            out.append("\\" + ch)
        elif code < 128:
            out.append(ch)
        else:
            try:
                out.append("\\'%02x" % ch.encode("cp1251")[0])
            except UnicodeEncodeError:
                signed = code if code < 32768 else code - 65536
                out.append("\\u%d?" % signed)
    return "".join(out)


INLINE = re.compile(r"\^\{([^}]*)\}|_\{([^}]*)\}|\*\*(.+?)\*\*|//(.+?)//")


def RtfInline(text):
    """Markup of one paragraph: ^{sup}, _{sub}, **bold**, //italic//."""
    out = []
    position = 0
    for match in INLINE.finditer(text):
        out.append(RtfText(text[position:match.start()]))
        sup, sub, bold, italic = match.groups()
        if sup is not None:
            out.append("{\\super " + RtfInline(sup) + "}")
        elif sub is not None:
            out.append("{\\sub " + RtfInline(sub) + "}")
        elif bold is not None:
            out.append("{\\b " + RtfInline(bold) + "}")
        else:
            out.append("{\\i " + RtfInline(italic) + "}")
        position = match.end()
    out.append(RtfText(text[position:]))
    return "".join(out)


def RtfTable(key):
    """An RTF table with a bold header row."""
    header, rows = TABLES[key]
    cells = len(header)
    width = 9000 // cells
    bounds = "".join(
        "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
        "\\clbrdrr\\brdrs\\brdrw10\\cellx%d" % (width * (i + 1)) for i in range(cells))
    out = []
    for index, row in enumerate([header] + rows()):
        out.append("\\trowd\\trgaph108\\trqc" + bounds)
        for cell in row:
            body = RtfInline(cell)
            if index == 0:
                body = "\\b " + body + "\\b0 "
            out.append("\\pard\\intbl\\qc\\sa0 " + body + "\\cell")
        out.append("\\row\n")
    out.append("\\pard\\sa120\\par\n")
    return "".join(out)


def Blocks(source):
    """Paragraph blocks of a markup file: lines joined until a blank line or a block marker."""
    blocks = []
    current = []
    for raw in source.splitlines():
        line = raw.rstrip()
        starts_block = line.startswith(("#", "=", "-", "@", ">"))
        if not line or starts_block:
            if current:
                blocks.append(" ".join(current))
                current = []
            if starts_block:
                current = [line]
            continue
        current.append(line)
    if current:
        blocks.append(" ".join(current))
    return blocks


def Rtf(source):
    """A whole RTF document from markup."""
    out = [
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\\uc1\n",
        "{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}}\n",
        "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue128;}\n",
        "\\paperw11906\\paperh16838\\margl1701\\margr850\\margt1134\\margb1134\n",
        "\\lang1049\\f0\\fs24\n",
    ]
    for block in Blocks(source):
        if block.startswith("## "):
            out.append("\\pard\\sb240\\sa120\\keepn\\b\\fs26 " + RtfInline(block[3:]) + "\\b0\\fs24\\par\n")
        elif block.startswith("# "):
            out.append("\\pard\\qc\\sa240\\b\\fs32\\cf2 " + RtfInline(block[2:]) + "\\cf0\\b0\\fs24\\par\n")
        elif block.startswith("= "):
            out.append("\\pard\\qc\\sb60\\sa120\\i " + RtfInline(block[2:]) + "\\i0\\par\n")
        elif block.startswith("- "):
            out.append("\\pard\\li567\\fi-283\\sa60\\qj \\u8211?\\tab " + RtfInline(block[2:]) + "\\par\n")
        elif block.startswith("> "):
            out.append("\\pard\\sa120\\qj\\i\\fs22 " + RtfInline(block[2:]) + "\\i0\\fs24\\par\n")
        elif block.startswith("@table "):
            out.append(RtfTable(block[7:].strip()))
        else:
            out.append("\\pard\\sa120\\qj\\fi567 " + RtfInline(block) + "\\par\n")
    out.append("}\n")
    return "".join(out)


# ------------------------------------------------------- spreadsheet writer

def Cell(value):
    """A flat-ODS cell: a float when the text is a number, a string otherwise."""
    if isinstance(value, float):
        return ('<table:table-cell office:value-type="float" office:value="%r"><text:p>%s</text:p>'
                "</table:table-cell>" % (value, Comma(repr(value))))
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(value)


def Sheet(name, title, units, header, rows):
    """One sheet: a title line, a line of units, the column header and the numeric rows."""
    lines = ['<table:table table:name="%s">' % escape(name)]
    lines.append('<table:table-column table:number-columns-repeated="%d"/>' % len(header))
    lines.append("<table:table-row>" + Cell(title) + "</table:table-row>")
    lines.append("<table:table-row>" + Cell(units) + "</table:table-row>")
    lines.append("<table:table-row>" + "".join(Cell(h) for h in header) + "</table:table-row>")
    for row in rows:
        lines.append("<table:table-row>" + "".join(Cell(v) for v in row) + "</table:table-row>")
    lines.append("</table:table>")
    return "\n".join(lines)


def Spreadsheet():
    """The viscosity tables as a flat OpenDocument spreadsheet, one sheet per medium."""
    water = [[float(t), round(float(t) + ZERO_CELSIUS, 2), float(eta), float(Decimal(eta).scaleb(-3))]
             for t, eta in ReadTable("viscosity_water.csv")]
    air = [[float(t), round(float(t) + ZERO_CELSIUS, 2), float(eta), float(Decimal(eta).scaleb(-6)), float(nu)]
           for t, eta, nu in ReadTable("viscosity_air.csv")]
    sheets = [
        Sheet("Вода", "Динамическая вязкость воды при нормальном атмосферном давлении",
              "Единицы: t в °C, T в К, η в мПа·с и в Па·с",
              ["t, °C", "T, К", "η, мПа·с", "η, Па·с"], water),
        Sheet("Воздух", "Вязкость сухого воздуха при нормальном атмосферном давлении",
              "Единицы: t в °C, T в К, η в мкПа·с и в Па·с, ν в 10⁻⁶ м²/с",
              ["t, °C", "T, К", "η, мкПа·с", "η, Па·с", "ν, 10⁻⁶ м²/с"], air),
    ]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
            "<office:body><office:spreadsheet>\n" + "\n".join(sheets) +
            "\n</office:spreadsheet></office:body></office:document>\n")


def WriteSpreadsheet():
    """Converts the flat sheet to FILES/<name>.xls with a private LibreOffice profile."""
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("soffice not found: install LibreOffice Calc to build the .xls")
    with tempfile.TemporaryDirectory() as work:
        flat = os.path.join(work, SHEET_NAME + ".fods")
        with open(flat, "w", encoding="utf-8") as out:
            out.write(Spreadsheet())
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                        "--convert-to", "xls:MS Excel 97", "--outdir", TARGET, flat],
                       check=True, stdout=subprocess.DEVNULL)


def main():
    """Writes every document of FILES/ anew."""
    os.makedirs(TARGET, exist_ok=True)
    for source, target in DOCUMENTS.items():
        with open(os.path.join(SOURCES, source), encoding="utf-8") as markup:
            rtf = Rtf(markup.read())
        with open(os.path.join(TARGET, target), "w", encoding="ascii", newline="\r\n") as out:
            out.write(rtf)
    WriteSpreadsheet()


if __name__ == "__main__":
    main()
