#!/usr/bin/env python3
"""Writes the flat-ODF sources of the default template set into resources/templates/.

Every source is an A4 Writer document: the fields stand in page-anchored text frames (placed
in millimetres, moved later by "Настроить шаблон" to fit a scanned blank); supplements hold
the grade table "Оценки", whose last row repeats per grade row and flows from the front page
(page style "Лицевая") onto the back (page style "Оборот"). Run it after changing the layout.
"""
import os
import sys
from xml.sax.saxutils import escape

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "templates")

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/"')

# (source and Writer name, document kind: title / honours / medical / supplement)
DOCUMENTS = [
    ("Титул диплома о ТПО", "title"),
    ("Титул диплома о ТПО с отличием", "honours"),
    ("Приложение к диплому о ТПО", "supplement"),
    ("Титул академической справки", "title"),
    ("Приложение академической справки", "supplement"),
    ("Медицинский сертификат", "medical"),
    ("Свидетельство о профессиональном обучении", "title"),
    ("Приложение свидетельства", "supplement"),
    ("Свидетельство о прохождении специализации и ПК", "title"),
    ("Приложение диплома о переподготовке", "supplement"),
    ("Удостоверение", "title"),
    ("Титул аттестата", "title"),
    ("Приложение аттестата", "supplement"),
    ("Свидетельство об обучении", "title"),
    ("Приложение к свидетельству об основном среднем образовании РК", "supplement"),
    ("Титул диплома НПО", "title"),
    ("Титул диплома с отличием НПО", "honours"),
    ("Приложение диплома НПО", "supplement"),
    ("Титул диплома ОСО", "title"),
    ("Титул диплома с отличием ОСО", "honours"),
    ("Приложение диплома ОСО", "supplement"),
]

# Frames: (name, page, x, y, width, height, text, size in pt)
TITLE_FRAMES = [
    ("Бланк", 1, 130, 12, 70, 6, "{БЛАНК}", 11),
    ("РегНомер", 1, 130, 20, 70, 6, "{РЕГ_НОМЕР}", 11),
    ("ФИО", 1, 20, 60, 170, 8, "{ФИО}", 14),
    ("ФИО_КЗ", 1, 20, 70, 170, 8, "{ФИО_КЗ}", 14),
    ("Организация", 1, 20, 85, 170, 12, "{INF.NAIM}", 11),
    ("Организация_КЗ", 1, 20, 99, 170, 12, "{INF.NAIMKZ}", 11),
    ("ПериодОбучения", 1, 20, 115, 170, 6, "{SPSTUD.PosYr} – {SPSTUD.ZavYr}", 11),
    ("Специальность", 1, 20, 125, 170, 12, "{СПЕЦИАЛЬНОСТЬ}", 11),
    ("Специальность_КЗ", 1, 20, 139, 170, 12, "{СПЕЦИАЛЬНОСТЬ_КЗ}", 11),
    ("Квалификация", 1, 20, 155, 170, 10, "{КВАЛИФИКАЦИЯ}", 11),
    ("Квалификация_КЗ", 1, 20, 167, 170, 10, "{КВАЛИФИКАЦИЯ_КЗ}", 11),
    ("ДатаГАК", 1, 20, 185, 170, 6, "«{ДАТА_ГАК|ДД}» {ДАТА_ГАК|месяц} {ДАТА_ГАК|ГГГГ} г., протокол {ПРОТОКОЛ_ГАК}", 11),
    ("ДатаГАК_КЗ", 1, 20, 193, 170, 6, "{ДАТА_ГАК|ГГГГ} ж. «{ДАТА_ГАК|ДД}» {ДАТА_ГАК|ай}", 11),
    ("Руководитель", 1, 110, 240, 80, 6, "{INF.FIORUK}", 11),
    ("ДатаВыдачи", 1, 20, 260, 80, 6, "{ДАТА_ВЫДАЧИ}", 11),
]
HONOURS_FRAMES = [("СОтличием", 1, 20, 45, 170, 8, "{С_ОТЛИЧИЕМ}", 14)]
MEDICAL_FRAMES = [f for f in TITLE_FRAMES if not f[0].startswith(("Специальность", "Квалификация"))] + [
    ("Специальность", 1, 20, 125, 170, 12, "{SPMED.NAIM}", 11),
    ("Специальность_КЗ", 1, 20, 139, 170, 12, "{SPMED.NAIMKZ}", 11),
]
SUPPLEMENT_FRAMES = [
    ("Бланк", 1, 130, 8, 70, 6, "{БЛАНК}", 10),
    ("РегНомер", 1, 130, 15, 70, 6, "{РЕГ_НОМЕР}", 10),
    ("ФИО", 1, 10, 24, 190, 6, "{ФИО}", 11),
    ("ФИО_КЗ", 1, 10, 31, 190, 6, "{ФИО_КЗ}", 11),
    ("ДатаРождения", 1, 10, 38, 90, 5, "{SPSTUD.D_R}", 10),
    ("Специальность", 1, 10, 44, 190, 5, "{СПЕЦИАЛЬНОСТЬ}", 9),
    ("Квалификация", 1, 10, 50, 190, 5, "{КВАЛИФИКАЦИЯ}", 9),
    ("Руководитель", 2, 110, 250, 90, 6, "{INF.FIORUK}", 11),
    ("ДатаВыдачи", 2, 10, 250, 90, 6, "{ДАТА_ВЫДАЧИ}", 11),
    ("РегНомер2", 2, 10, 260, 90, 6, "{РЕГ_НОМЕР}", 11),
]
# Grade table: (column width mm, header, row placeholder)
COLUMNS = [
    (8, "№", "{№}"),
    (58, "Наименование дисциплин", "{ДИСЦИПЛИНА}"),
    (58, "Пәндердің атауы", "{ДИСЦИПЛИНА_КЗ}"),
    (12, "Часы", "{ЧАСЫ}"),
    (22, "Оценка", "{ОЦЕНКА}"),
    (22, "Баға", "{ОЦЕНКА_КЗ}"),
    (10, "Балл", "{БАЛЛ}"),
]


def frame(name, page, x, y, w, h, text, size):
    return (f'<draw:frame draw:style-name="Рамка" draw:name="{escape(name)}" text:anchor-type="page" '
            f'text:anchor-page-number="{page}" svg:x="{x}mm" svg:y="{y}mm" svg:width="{w}mm" '
            f'svg:height="{h}mm" draw:z-index="0"><draw:text-box>'
            f'<text:p text:style-name="Поле{size}">{escape(text)}</text:p></draw:text-box></draw:frame>\n')


def document(name, kind):
    supplement = kind == "supplement"
    frames = {"title": TITLE_FRAMES, "honours": HONOURS_FRAMES + TITLE_FRAMES, "medical": MEDICAL_FRAMES,
              "supplement": SUPPLEMENT_FRAMES}[kind]
    sizes = sorted({f[7] for f in frames})
    styles = "".join(
        f'<style:style style:name="Поле{s}" style:family="paragraph" style:parent-style-name="Standard">'
        f'<style:text-properties fo:font-size="{s}pt"/></style:style>\n' for s in sizes)
    auto = ""
    body = "".join(frame(*f) for f in frames)
    if supplement:
        auto += ('<style:style style:name="Оценки" style:family="table" style:master-page-name="Лицевая">'
                 '<style:table-properties style:width="190mm" table:align="left"/></style:style>\n')
        for i, (w, _, _) in enumerate(COLUMNS):
            auto += (f'<style:style style:name="Оценки.{chr(65 + i)}" style:family="table-column">'
                     f'<style:table-column-properties style:column-width="{w}mm"/></style:style>\n')
        auto += ('<style:style style:name="Оценки.A1" style:family="table-cell"><style:table-cell-properties '
                 'fo:padding="0.2mm" fo:border="0.05pt solid #000000"/></style:style>\n')
        cols = "".join(f'<table:table-column table:style-name="Оценки.{chr(65 + i)}"/>' for i in range(len(COLUMNS)))

        def row(texts, style):
            return "<table:table-row>" + "".join(
                f'<table:table-cell table:style-name="Оценки.A1" office:value-type="string">'
                f'<text:p text:style-name="{style}">{escape(t)}</text:p></table:table-cell>' for t in texts) + "</table:table-row>\n"
        body += (f'<table:table table:name="Оценки" table:style-name="Оценки">{cols}\n'
                 f'<table:table-header-rows>{row([c[1] for c in COLUMNS], "Шапка")}</table:table-header-rows>\n'
                 f'{row([c[2] for c in COLUMNS], "Ячейка")}</table:table>\n')
        body += '<text:p text:style-name="Standard"/>\n'
        masters = ('<style:master-page style:name="Лицевая" style:page-layout-name="Лицо" style:next-style-name="Оборот"/>\n'
                   '<style:master-page style:name="Оборот" style:page-layout-name="Оборот"/>\n')
        layouts = ('<style:page-layout style:name="Лицо"><style:page-layout-properties fo:page-width="210mm" '
                   'fo:page-height="297mm" style:print-orientation="portrait" fo:margin-top="58mm" '
                   'fo:margin-bottom="10mm" fo:margin-left="10mm" fo:margin-right="10mm"/></style:page-layout>\n'
                   '<style:page-layout style:name="Оборот"><style:page-layout-properties fo:page-width="210mm" '
                   'fo:page-height="297mm" style:print-orientation="portrait" fo:margin-top="10mm" '
                   'fo:margin-bottom="50mm" fo:margin-left="10mm" fo:margin-right="10mm"/></style:page-layout>\n')
    else:
        auto += ('<style:style style:name="Начало" style:family="paragraph" style:parent-style-name="Standard" '
                 'style:master-page-name="Титул"/>\n')
        body += '<text:p text:style-name="Начало"/>\n'
        masters = '<style:master-page style:name="Титул" style:page-layout-name="Титул"/>\n'
        layouts = ('<style:page-layout style:name="Титул"><style:page-layout-properties fo:page-width="210mm" '
                   'fo:page-height="297mm" style:print-orientation="portrait" fo:margin-top="10mm" '
                   'fo:margin-bottom="10mm" fo:margin-left="10mm" fo:margin-right="10mm"/></style:page-layout>\n')
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document {NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>{escape(name)}</dc:title></office:meta>
<office:font-face-decls><style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman" style:font-pitch="variable"/></office:font-face-decls>
<office:styles>
<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0mm" fo:margin-bottom="0mm"/><style:text-properties style:font-name="Liberation Serif" fo:font-size="11pt" fo:language="ru" fo:country="RU"/></style:default-style>
<style:style style:name="Standard" style:family="paragraph" style:class="text"/>
<style:style style:name="Ячейка" style:family="paragraph" style:parent-style-name="Standard"><style:text-properties fo:font-size="7pt"/></style:style>
<style:style style:name="Шапка" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="7pt" fo:font-weight="bold"/></style:style>
{styles}<style:style style:name="Рамка" style:family="graphic"><style:graphic-properties fo:border="none" fo:padding="0mm" style:wrap="none" style:vertical-pos="from-top" style:vertical-rel="page" style:horizontal-pos="from-left" style:horizontal-rel="page" draw:fill="none"/></style:style>
</office:styles>
<office:automatic-styles>
{auto}{layouts}</office:automatic-styles>
<office:master-styles>
{masters}</office:master-styles>
<office:body><office:text>
{body}</office:text></office:body>
</office:document>
'''


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, kind in DOCUMENTS:
        with open(os.path.join(OUT, name + ".fodt"), "w", encoding="utf-8") as f:
            f.write(document(name, kind))
    return 0


if __name__ == "__main__":
    sys.exit(main())
