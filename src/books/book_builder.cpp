#include "books/book_builder.h"

#include "platform/dao/jet_text.h"
#include "platform/ui/twips.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"

#include <QHeaderView>

#include <unordered_set>

namespace books {

std::vector<double> BookColumnWidths(const BookColumnTable& table, double listWidth)
{
    const int n = table.ColumnCount();
    std::vector<double> out(size_t(n), 0.0);
    double previous = 0;
    for (int k = 0; k < n; ++k) {
        int g = -1;
        table.EntryOf(k, &g);
        const BookEntry& e = table.Column(k);
        double w;
        if (e.divisor > 0) w = listWidth / e.divisor;
        else w = g > 0 ? previous : 0;
        if (w < e.minWidth) w = e.minWidth;
        out[size_t(k)] = w;
        previous = w;
    }
    return out;
}

void ResizeListViewColumns(refbook::ListView& list, const BookColumnTable& table)
{
    list.setUpdatesEnabled(false);
    const double width = list.width() * ui::TwipsPerPixelX(nullptr);
    const std::vector<double> widths = BookColumnWidths(table, width);
    for (int k = 0; k < int(widths.size()) && k < list.Model()->ColumnCount(); ++k)
        list.SetColumnWidthTwips(k, widths[size_t(k)]);
    list.setUpdatesEnabled(true);
}

std::vector<int> ReadIds(dao::Database& db, const BoundSql& query)
{
    std::vector<int> ids;
    if (query.sql.isEmpty()) return ids;
    auto rs = db.OpenRecordset(query.sql, dao::dbOpenForwardOnly, query.params);
    auto f = rs->Fields(QStringLiteral("id"));
    while (!rs->Eof()) {
        ids.push_back(f.Value().toLong());
        rs->MoveNext();
    }
    return ids;
}

namespace {

bool IsBlank(const QString& text)
{
    for (QChar ch : text)
        if (!ch.isSpace()) return false;
    return true;
}

}  // namespace

void FillBookRows(refbook::ListModel& model, const BookColumnTable& table, dao::Database& db,
                  const QString& studentRowSql, const std::vector<BookPass>& passes)
{
    const QString blank = QStringLiteral(" ");
    QString sql = studentRowSql;
    sql.replace(QStringLiteral("@id@"), QStringLiteral("?"));
    const int columns = table.ColumnCount();
    const int entries = int(table.entries.size());
    std::vector<int> fieldIndex(size_t(entries), -1);
    std::vector<dao::FieldValue> values;
    QStringList names;
    bool namesKnown = false;
    std::vector<QString> cells(static_cast<size_t>(columns));
    std::unordered_set<int> listed;
    size_t expected = 0;
    for (const BookPass& p : passes) expected += p.ids.size();
    model.BeginLoad(int(expected));
    try {
        for (const BookPass& pass : passes) {
            for (size_t r = 0; r < pass.ids.size(); ++r) {
                const int id = pass.ids[r];
                if (!listed.insert(id).second) continue;  // listed already: the first row stays
                const bool hasRow = db.FirstRowValues(sql, {dao::FieldValue(id)}, values, namesKnown ? nullptr : &names);
                if (!namesKnown) {
                    namesKnown = true;
                    for (int c = 1; c < entries; ++c) {
                        const QString& field = table.entries[size_t(c)].field;
                        if (field.isEmpty()) continue;
                        for (int i = 0; i < names.size(); ++i) {
                            const QString& n = names[i];
                            if (n.compare(field, Qt::CaseInsensitive) == 0 ||
                                n.section(QLatin1Char('.'), -1).compare(field, Qt::CaseInsensitive) == 0) {
                                fieldIndex[size_t(c)] = i;
                                break;
                            }
                        }
                    }
                }
                for (int c = 1; c < entries; ++c) {
                    if (table.HasGradeGroup() && c == table.gradePos) {
                        const int n = int(table.grades.size());
                        const int first = table.ListColumnOf(c);
                        for (int g = 0; g < n; ++g) {
                            QString& cell = cells[size_t(first + g)];
                            if (!pass.grades) {
                                cell.clear();
                                continue;
                            }
                            const bool flag = size_t(g) < table.gradeFlags.size() && table.gradeFlags[size_t(g)] > 0;
                            cell = flag ? pass.grades->Cell(r, size_t(g)) : blank;
                        }
                        continue;
                    }
                    const BookEntry& e = table.entries[size_t(c)];
                    QString& cell = cells[size_t(table.ListColumnOf(c))];
                    if (e.field.isEmpty()) {
                        cell.clear();
                        continue;
                    }
                    if (hasRow && fieldIndex[size_t(c)] >= 0) cell = values[size_t(fieldIndex[size_t(c)])].toString();
                    else cell.clear();
                    if (IsBlank(cell)) cell = blank;
                }
                model.AppendRow(QString(QLatin1Char('R') + QString::number(id)), cells.data());
            }
        }
    } catch (...) {
        model.EndLoad();
        model.Clear();
        throw;
    }
    model.EndLoad();
}

QString BookCellToolTip(const BookColumnTable& table, const refbook::ListModel& model, int row, int column)
{
    if (column <= 0 || column >= table.ColumnCount()) return {};
    int g = -1;
    const int c = table.EntryOf(column, &g);
    const QString text = model.Text(row, column);
    auto names = [&] {
        return model.Text(row, 2) + QLatin1Char(' ') + model.Text(row, 3) + QLatin1Char(' ') + model.Text(row, 4);
    };
    if (g >= 0) {
        QString mark = text;
        mark.replace(QLatin1Char(','), QLatin1Char('.'));
        if (dao::VbVal(mark) > 0) return names() + QStringLiteral(", ") + table.grades[size_t(g)].caption;
        return {};
    }
    if (c > 4 && !text.trimmed().isEmpty()) return names();
    return {};
}

}  // namespace books
