/*
 * Builds the rows of a student list from id queries, grades and a row query, and sets its column
 * widths and tool tips. ReadIds gets the ids of one pass. FillBookRows merges the passes into one
 * list without repeats, reads the students' rows by one range scan or one lookup per id, and gives
 * the cells to the model. The column table ties these steps together: widths, filling and tool
 * tips use it to turn a list column into an entry and, inside the grade group, a grade index, so
 * the model must have been laid out from the same table.
 */
#include "books/book_builder.h"

#include "books/id_places.h"
#include "platform/dao/jet_text.h"
#include "platform/ui/twips.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"

#include <QHeaderView>

#include <climits>
#include <cstring>

#include <optional>
#include <unordered_map>

namespace books {

// Widths come out in the unit of listWidth. With 9000 and a divisor of 10 a column gets 900; a
// later grade column without a divisor repeats that 900.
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
        // The minimum is applied before the width is remembered, so grade columns that repeat it
        // repeat the widened value.
        if (w < e.minWidth) w = e.minWidth;
        out[size_t(k)] = w;
        previous = w;
    }
    return out;
}

void ResizeListViewColumns(refbook::ListView& list, const BookColumnTable& table)
{
    list.setUpdatesEnabled(false);
    // The list reports pixels, while the table's widths and the setter work in twips.
    const double width = list.width() * ui::TwipsPerPixelX(nullptr);
    const std::vector<double> widths = BookColumnWidths(table, width);
    // Bounded by both counts, as the model may hold fewer columns than the table describes.
    for (int k = 0; k < int(widths.size()) && k < list.Model()->ColumnCount(); ++k)
        list.SetColumnWidthTwips(k, widths[size_t(k)]);
    list.setUpdatesEnabled(true);
}

// Ids keep the order of the query, and repeats stay in; FillBookRows drops them later. An empty
// query text gives no ids and does not touch the database.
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

// The text of a cell that has nothing to show.
const QString& BlankText()
{
    static const QString blank = QStringLiteral(" ");
    return blank;
}

// A field's value as the last row stored it, with its text as the list shows it (" " for one
// with nothing to show).
struct RepeatedValue {
    bool held = false;
    dao::StoredValue::Kind kind = dao::StoredValue::Null;
    std::int64_t integer = 0;
    double real = 0;
    QByteArray bytes;
    QString text;

    // A wrong "no" merely costs formatting the value again, while a wrong "yes" would show another
    // student's text, so doubtful kinds answer false.
    bool Same(const dao::StoredValue& v) const
    {
        if (!held || v.kind != kind) return false;
        switch (kind) {
        case dao::StoredValue::Null: return true;
        case dao::StoredValue::Integer: return v.integer == integer;
        // Compared bit by bit: 0.0 and -0.0 count as different, and a NaN matches the same NaN,
        // which == would refuse.
        case dao::StoredValue::Real: return std::memcmp(&v.real, &real, sizeof real) == 0;
        case dao::StoredValue::Text: return bytes.size() == v.length && std::memcmp(bytes.constData(), v.text, size_t(v.length)) == 0;
        default: return false;
        }
    }
    void Keep(const dao::StoredValue& v, QStringView shown)
    {
        // A value of kind Other is never held, so the next row formats its own text.
        held = v.kind != dao::StoredValue::Other;
        kind = v.kind;
        integer = v.integer;
        real = v.real;
        // The bytes are copied, so the comparison with the next row does not depend on the
        // recordset's pointer.
        if (kind == dao::StoredValue::Text) bytes = QByteArray(v.text, v.length);
        text = shown.toString();
    }
};

// An empty text counts as blank, since the loop finds nothing against it.
bool IsBlank(const QChar* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (!text[i].isSpace()) return false;
    return true;
}

}  // namespace

// Rows appear in the order in which the passes first name the students, whichever way they are
// read. On any exception, a cancel included, the model is left empty and the exception goes on to
// the caller.
void FillBookRows(refbook::ListModel& model, const BookColumnTable& table, dao::Database& db,
                  const QString& studentRowSql, const std::vector<BookPass>& passes,
                  const std::function<bool(int done, int total)>& progress)
{
    const QString& blank = BlankText();
    const int columns = table.ColumnCount();
    const int entries = int(table.entries.size());
    // Where each list column's text comes from.
    enum class Source { Empty, Field, Grade };
    struct Plan {
        Source source = Source::Empty;
        int index = -1;    // Field: the row query's field (-1: none, a blank cell); Grade: the grade column
        bool flag = false; // Grade: the grade rows have the column
    };
    std::vector<Plan> plan(static_cast<size_t>(columns));
    for (int c = 1; c < entries; ++c) {
        if (table.HasGradeGroup() && c == table.gradePos) {
            const int n = int(table.grades.size());
            const int first = table.ListColumnOf(c);
            // One entry spreads over n list columns: with three grades it fills first, first + 1
            // and first + 2.
            for (int g = 0; g < n; ++g)
                plan[size_t(first + g)] = {Source::Grade, g,
                                           size_t(g) < table.gradeFlags.size() && table.gradeFlags[size_t(g)] > 0};
            continue;
        }
        // The field index stays -1 until placeFields finds the name; if the query lacks the field,
        // the column shows blanks.
        if (!table.entries[size_t(c)].field.isEmpty()) plan[size_t(table.ListColumnOf(c))] = {Source::Field, -1, false};
    }
    // The row query's fields of the columns, from its field names.
    auto placeFields = [&](const QStringList& names) {
        for (int c = 1; c < entries; ++c) {
            const QString& field = table.entries[size_t(c)].field;
            if (field.isEmpty() || (table.HasGradeGroup() && c == table.gradePos)) continue;
            for (int i = 0; i < names.size(); ++i) {
                const QString& n = names[i];
                // A name matches whole or by its part after the last dot, so "SPSTUD.ID" serves an
                // entry "id". The first match wins.
                if (n.compare(field, Qt::CaseInsensitive) == 0 ||
                    n.section(QLatin1Char('.'), -1).compare(field, Qt::CaseInsensitive) == 0) {
                    plan[size_t(table.ListColumnOf(c))].index = i;
                    break;
                }
            }
        }
    };
    // The list: each student once, from the first pass that has them.
    struct Listed {
        int id;
        const BookGrades* grades;
        size_t gradeRow;
    };
    std::vector<Listed> list;
    IdPlaces places;
    {
        // The range and the count are taken before any id is added, because IdPlaces is built from
        // them. Repeats are counted too, so count is an upper bound for the list.
        size_t count = 0;
        int lo = 0, hi = 0;
        for (const BookPass& p : passes)
            for (const int id : p.ids) {
                if (count == 0 || id < lo) lo = id;
                if (count == 0 || id > hi) hi = id;
                ++count;
            }
        places = IdPlaces(lo, hi, count);
        list.reserve(count);
    }
    // The place given to an id is its index in the list. If id 7 is in two passes, it keeps the
    // grades and the grade row of the first.
    for (const BookPass& pass : passes)
        for (size_t r = 0; r < pass.ids.size(); ++r)
            if (places.Add(pass.ids[r], int(list.size()))) list.push_back({pass.ids[r], pass.grades, r});
    const int total = int(list.size());

    std::vector<QStringView> cells(static_cast<size_t>(columns));  // the list copies them at once
    // The texts of the current student row one after another, each as its cell shows it (" "
    // for an empty or blank one), and where each starts (the last one's end after them).
    QString text;
    std::vector<qsizetype> bounds;
    // Room for the longest key: "R", a minus sign and ten digits make 12 characters.
    char16_t key[16];
    key[0] = u'R';
    int done = 0;
    // Appends the row of a listed student; hasRow: `text` holds the student's row.
    auto append = [&](const Listed& e, bool hasRow) {
        // Asked at row 0 and then every 256 rows; an answer of false ends the load as Cancelled.
        if (progress && done % 256 == 0 && !progress(done, total)) throw dao::DaoError::Make(dao::err::Cancelled);
        ++done;
        const BookGrades* grades = e.grades;
        for (int k = 1; k < columns; ++k) {
            const Plan& p = plan[size_t(k)];
            QStringView& cell = cells[size_t(k)];
            switch (p.source) {
            case Source::Empty: cell = QStringView(); break;
            case Source::Field:
                if (hasRow && p.index >= 0) {
                    // The view is cut when the row's text is complete; one taken while the text
                    // still grew could dangle after a reallocation.
                    const size_t i = size_t(p.index);
                    cell = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
                } else {
                    cell = blank;
                }
                break;
            case Source::Grade:
                if (!grades) {
                    cell = QStringView();
                } else if (p.flag) {
                    // A pass may have fewer headings than the table has grades; the missing ones
                    // count as 0, no mark.
                    const quint32 m =
                        p.index < grades->headings.size() ? grades->At(e.gradeRow, size_t(p.index)) : 0;
                    // Marks are numbered from 1: 3 shows shown[2], and 0 shows a blank.
                    cell = m ? QStringView(grades->shown[int(m) - 1]) : QStringView(blank);
                } else {
                    cell = blank;
                }
                break;
            }
        }
        // "R" + id
        int len = 1;
        {
            char digits[12];
            int d = 0;
            // Negated as unsigned, so the smallest int does not overflow. The digits come out last
            // first: -25 gives "52", and the key becomes "R-25".
            unsigned v = e.id < 0 ? 0u - unsigned(e.id) : unsigned(e.id);
            do {
                digits[d++] = char('0' + v % 10);
                v /= 10;
            } while (v);
            if (e.id < 0) key[len++] = u'-';
            while (d) key[len++] = char16_t(digits[--d]);
        }
        model.AppendRow(QStringView(key, len), cells.data());
    };
    // Puts a text of the row after the ones before, blank when it has nothing to show.
    auto closeText = [&](qsizetype from) {
        // If the text had 6 characters and two spaces were added, it is cut back to 6, gets one
        // space, and the bound becomes 7.
        if (IsBlank(text.constData() + from, text.size() - from)) {
            text.truncate(from);
            text += blank;
        }
        bounds.push_back(text.size());
    };

    model.BeginLoad(total);
    try {
        bool scanned = false;
        const QString exact = QStringLiteral("(((SPSTUD.ID)=@id@))");
        // The range scan needs the id condition spelled exactly so and present once; otherwise, or
        // with fewer than 32 students, the rows are fetched one by one.
        if (total >= 32 && places.Dense() && studentRowSql.count(exact) == 1) {
            // Dense ids (a group, a whole book): their rows in one scan of the row query over the
            // ids' range, each row put in the list as it comes, the list put in order at the end.
            QString range = studentRowSql;
            range.replace(exact, QStringLiteral("(((SPSTUD.ID) Between ? And ?))"));
            auto rs = db.OpenRecordset(range, dao::dbOpenForwardOnly,
                                       {dao::FieldValue(places.Lo()), dao::FieldValue(places.Hi())});
            const std::optional<int> idAt = rs->FieldIndex(QStringLiteral("ID"));
            // Without an ID field a row cannot be matched to its student. Nothing has been
            // appended yet, so the lookup below can still fill the whole list.
            if (idAt) {
                scanned = true;
                const int n = rs->FieldCount();
                std::vector<dao::Recordset::Field> fields;
                QStringList names;
                for (int i = 0; i < n; ++i) {
                    fields.push_back(rs->Fields(i));
                    names << fields.back().Name();
                }
                placeFields(names);
                const dao::Recordset::Field& idF = fields[size_t(*idAt)];
                std::vector<int> storageOf(size_t(total), -1);  // by place in the list
                int stored = 0;
                // The fields of the group repeat from one student to the next (the group's name,
                // dates, speciality...): a value stored as the previous row's shows as its text.
                std::vector<int> all(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) all[size_t(i)] = i;
                std::vector<dao::StoredValue> now(static_cast<size_t>(n));
                std::vector<RepeatedValue> previous(static_cast<size_t>(n));
                for (; !rs->Eof(); rs->MoveNext()) {
                    const dao::StoredValue idv = idF.Stored();
                    const int id = idv.kind == dao::StoredValue::Integer && idv.integer >= INT32_MIN && idv.integer <= INT32_MAX
                                       ? int(idv.integer)
                                       : idF.Value().toLong();
                    const int place = places.Find(id);
                    // The range also brings ids that are not in the list; their place is negative
                    // and the row is skipped.
                    if (place < 0 || storageOf[size_t(place)] >= 0) continue;  // the first row of a student stays
                    text.resize(0);  // keeps its room
                    bounds.assign(1, 0);
                    rs->StoredRow(all.data(), n, now.data());
                    for (int i = 0; i < n; ++i) {
                        const qsizetype from = text.size();
                        RepeatedValue& before = previous[size_t(i)];
                        if (before.Same(now[size_t(i)])) {
                            // The kept text already has its blank form, so it needs just a bound;
                            // the other branch gets its bound from closeText.
                            text += before.text;
                        } else {
                            fields[size_t(i)].AppendText(text);
                            closeText(from);
                            // Kept after closeText, so that a blank value is remembered as " ".
                            before.Keep(now[size_t(i)], QStringView(text).mid(from));
                            continue;
                        }
                        bounds.push_back(text.size());
                    }
                    append(list[size_t(place)], true);
                    storageOf[size_t(place)] = stored++;
                }
                // Listed students for whom the scan brought no row still get one, with blank
                // fields and their grades. This also fills every slot of storageOf.
                for (int place = 0; place < total; ++place)
                    if (storageOf[size_t(place)] < 0) {
                        append(list[size_t(place)], false);
                        storageOf[size_t(place)] = stored++;
                    }
                // For a list of 30, 10, 20 whose rows came as 10, 20, 30, storageOf is 2, 0, 1.
                model.OrderLoadedRows(std::move(storageOf));
            }
        }
        if (!scanned) {
            // Sparse ids: one by one through the cached statement.
            QString one = studentRowSql;
            one.replace(QStringLiteral("@id@"), QStringLiteral("?"));
            std::vector<dao::FieldValue> values;
            QStringList names;
            bool placed = false;
            for (const Listed& e : list) {
                // Names are asked for until they arrive, then the fields are placed once for all
                // the students that follow.
                const bool has = db.FirstRowValues(one, {dao::FieldValue(e.id)}, values, names.isEmpty() ? &names : nullptr);
                if (!placed && !names.isEmpty()) {
                    placed = true;
                    placeFields(names);
                }
                text.resize(0);  // keeps its room
                bounds.assign(1, 0);
                // The values vector is reused between students, so it is read just when this one
                // has a row.
                for (size_t i = 0; has && i < values.size(); ++i) {
                    const qsizetype from = text.size();
                    if (!values[i].isNull()) text += values[i].toString();
                    closeText(from);
                }
                append(e, has);
            }
        }
    } catch (...) {
        // The load is closed before the clear, to pair with BeginLoad, and the half-filled list is
        // dropped.
        model.EndLoad();
        model.Clear();
        throw;
    }
    model.EndLoad();
}

// A grade column names the student and the grade's caption if its mark is above zero; other
// columns past entry 4 name the student if they hold text.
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
        // VbVal stops at a comma: "0,5" would read as 0 and lose its tip, while "0.5" reads as
        // 0.5.
        mark.replace(QLatin1Char(','), QLatin1Char('.'));
        if (dao::VbVal(mark) > 0) return names() + QStringLiteral(", ") + table.grades[size_t(g)].caption;
        return {};
    }
    // Tested by entry, not by list column, since the grade group takes several columns for one
    // entry.
    if (c > 4 && !text.trimmed().isEmpty()) return names();
    return {};
}

}  // namespace books
