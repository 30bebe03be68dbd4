#!/usr/bin/env bash
# Makes the files of known contents that the spreadsheet_file target checks its answers against:
# a small grade sheet saved by LibreOffice as .xls, .xlsx and .ods, and a text document saved as
# .odt, .docx and .doc. Run by hand (it needs soffice); the files are kept beside it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'ФИО;Математика;Физика\nИванов Иван Иванович;5;4\nПетров Пётр;3;зачтено\n' >sheet.csv
printf 'Справка\nТекстовый документ.\n' >note.txt
office() { soffice -env:UserInstallation="file://$work/profile" --headless "$@" >/dev/null; }
office --infilter="CSV:59,34,76,1" --convert-to 'xls:MS Excel 97' sheet.csv
office --infilter="CSV:59,34,76,1" --convert-to 'xlsx:Calc MS Excel 2007 XML' sheet.csv
office --infilter="CSV:59,34,76,1" --convert-to ods sheet.csv
for f in odt docx doc; do office --convert-to "$f" note.txt; done
cp sheet.csv sheet.xls sheet.xlsx sheet.ods note.odt note.docx note.doc "$here/"
