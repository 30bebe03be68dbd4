#include "platform/office/office.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace office {

Error::Error(int number, const QString& description)
    : std::runtime_error(description.toStdString()), number_(number), description_(description)
{
}

QString SpreadsheetExtension(Suite suite)
{
    return suite == Suite::MicrosoftOffice ? QStringLiteral(".xls") : QStringLiteral(".ods");
}

QString SpreadsheetTemplateExtension(Suite suite)
{
    return suite == Suite::MicrosoftOffice ? QStringLiteral(".xlt") : QStringLiteral(".ots");
}

QString TextTemplateExtension(Suite suite)
{
    return suite == Suite::MicrosoftOffice ? QStringLiteral(".dot") : QStringLiteral(".ott");
}

bool CellValue::operator==(const CellValue& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Empty: return true;
    case Text: return text == o.text;
    case Number: return number == o.number;
    case Date: return date == o.date;
    }
    return false;
}

QString ShownText(const CellValue& v)
{
    switch (v.kind) {
    case CellValue::Empty: return {};
    case CellValue::Text: return v.text;
    case CellValue::Number: {
        QLocale ru(QLocale::Russian, QLocale::Russia);
        ru.setNumberOptions(QLocale::OmitGroupSeparator);
        if (std::fabs(v.number) < 1e15 && v.number == std::floor(v.number))
            return ru.toString(static_cast<qlonglong>(v.number));
        return ru.toString(v.number, 'g', 15);
    }
    case CellValue::Date: {
        QString t = v.date.toString(QStringLiteral("dd.MM.yyyy"));
        double frac = v.number - std::floor(v.number);
        if (frac > 1e-9) {
            QTime time = QTime(0, 0).addSecs(static_cast<int>(std::lround(frac * 86400)));
            t += QLatin1Char(' ') + time.toString(QStringLiteral("H:mm:ss"));
        }
        return t;
    }
    }
    return {};
}

CellValue ExcelInput(const QString& text)
{
    if (text.startsWith(QLatin1Char('\'')))
        return CellValue(text.mid(1));
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        QLocale ru(QLocale::Russian, QLocale::Russia);
        bool ok = false;
        double v = ru.toDouble(QString(t).remove(QLatin1Char(' ')).remove(QChar(0xA0)), &ok);
        if (ok && std::isfinite(v))
            return CellValue(v);
    }
    return CellValue(text);
}

QString Sheet::Text(int row, int column)
{
    auto texts = Texts(Range{row, column, row, column});
    return texts.empty() || texts[0].isEmpty() ? QString() : texts[0][0];
}

// Excel measures a column in characters of the default font's digit width (7 pixels at 96 dpi
// for Arial 10 and Calibri 11) and adds 5 pixels of padding.
int ExcelColumnWidth(double characters)
{
    double pixels = characters <= 0 ? 0 : std::trunc(characters * 7 + 5);
    return static_cast<int>(std::lround(pixels * 2540.0 / 96.0));
}

void Sheet::SetColumnWidthChars(int column, double characters) { SetColumnWidth(column, ExcelColumnWidth(characters)); }

void Sheet::SetHorizontalAlignments(const std::vector<Range>& ranges, HAlign align)
{
    for (const Range& r : ranges)
        SetHorizontalAlignment(r, align);
}

void Sheet::SetColumnWidths(const std::vector<std::pair<int, int>>& widths)
{
    for (const auto& [column, width] : widths)
        SetColumnWidth(column, width);
}

void Sheet::SetRowHeightPoints(int row, double points)
{
    SetRowHeight(row, static_cast<int>(std::lround(points * 2540.0 / 72.0)));
}

namespace {
Office* g_current = nullptr;
void (*g_log)(const QString&) = nullptr;
}

void SetLog(void (*log)(const QString& message))
{
    g_log = log;
}

namespace lo {
void Log(const QString& message)
{
    if (g_log)
        g_log(message);
    else
        qWarning("%s", qPrintable(message));
}
}  // namespace lo

Office& Current()
{
    return g_current ? *g_current : LibreOffice();
}

void SetCurrent(Office* office)
{
    g_current = office;
}

// Defaults for documents that cannot do better.
QStringList TextDocument::Placeholders()
{
    static const QRegularExpression re(QStringLiteral("\\{[^{}\\n]{1,80}\\}"));
    QStringList out;
    auto it = re.globalMatch(Text());
    while (it.hasNext()) {
        const QString m = it.next().captured(0);
        if (!out.contains(m))
            out << m;
    }
    return out;
}

int TextDocument::ReplaceAll(const std::vector<std::pair<QString, QString>>& replacements)
{
    int n = 0;
    for (const auto& [placeholder, text] : replacements)
        n += Replace(placeholder, text);
    return n;
}

std::vector<QStringList> TextDocument::TableTexts(const QString&)
{
    return {};
}

void TextDocument::FillTableRows(const QString& table, int, const std::vector<QStringList>&)
{
    throw Error(kErrOperation, QStringLiteral("Нет таблицы с именем %1").arg(table));
}

int TextDocument::PageCount()
{
    return 1;
}

}  // namespace office
