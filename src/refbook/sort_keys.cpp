#include "refbook/sort_keys.h"

#include "platform/dao/jet_text.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace refbook {

namespace {

const QStringList& WeekDays()
{
    static const QStringList days = {QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                                     QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                                     QStringLiteral("Вс")};
    return days;
}

}  // namespace

bool IsTotalRowText(const QString& cell)
{
    return cell.toUpper() == QStringLiteral("ИТОГО:");
}

std::optional<double> ParseCellNumber(const QString& cell)
{
    QString t = cell.trimmed();
    if (t.isEmpty())
        return 0.0;
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> ParseCellDate(const QString& cell)
{
    const QString t = cell.trimmed();
    static const char* const dateTimeFormats[] = {"dd.MM.yyyy hh:mm:ss", "d.M.yyyy h:mm:ss", "yyyy-MM-dd hh:mm:ss",
                                                  "yyyy-MM-ddThh:mm:ss"};
    for (const char* f : dateTimeFormats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    static const char* const dateFormats[] = {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy"};
    for (const char* f : dateFormats) {
        QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) {
            if (QLatin1String(f) == QLatin1String("dd.MM.yy") && d.year() < 1930)
                d = d.addYears(100);
            return double(d.toJulianDay());
        }
    }
    return std::nullopt;
}

std::optional<SortKey> MakeSortKey(const QString& cell, int keyKind, bool totalRow)
{
    if (keyKind < 0 || keyKind > 3)
        return std::nullopt;
    SortKey k;
    if (totalRow) {
        k.band = 3;
        return k;
    }
    switch (keyKind) {
    case 0:
        k.text = cell;
        return k;
    case 1:
        if (auto n = ParseCellNumber(cell)) {
            k.number = *n;
            return k;
        }
        break;
    case 2:
        if (cell.trimmed().isEmpty()) {
            k.band = 0;
            return k;
        }
        if (auto d = ParseCellDate(cell)) {
            k.number = *d;
            return k;
        }
        break;
    case 3: {
        const int i = WeekDays().indexOf(cell);
        if (i >= 0) {
            k.number = i;
            return k;
        }
        break;
    }
    }
    k.band = 2;
    k.text = cell.trimmed();
    return k;
}

int CompareSortKeys(const SortKey& a, const SortKey& b)
{
    if (a.band != b.band)
        return a.band < b.band ? -1 : 1;
    if (a.number != b.number)
        return a.number < b.number ? -1 : 1;
    if (a.text.isEmpty() && b.text.isEmpty())
        return 0;
    return dao::CompareText(a.text, b.text);
}

}  // namespace refbook
