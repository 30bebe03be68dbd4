#include "refbook/list_loading.h"

#include "data/app_database.h"
#include "refbook/key_pass.h"
#include "refbook/list_model.h"
#include "refbook/statement_rows.h"

#include <QDateTime>

#include <algorithm>
#include <unordered_map>

namespace refbook {

namespace {

int& FirstRows()
{
    static int rows = 256;
    return rows;
}

}  // namespace

int ListFirstRows() { return FirstRows(); }
void SetListFirstRows(int rows) { FirstRows() = std::max(1, rows); }

namespace {

// Reads every row of an open recordset into the model.
void ReadWhole(ListModel& model, dao::Recordset& rs, const std::vector<ColumnDef>& columns, const QString& keyField)
{
    const int n = model.ColumnCount();
    CellFormat format(rs, columns, keyField, n);
    // The rows are read once, as they come: the model grows with them.
    model.BeginLoad();
    RowTexts row;  // one row at a time
    row.columns = n;
    std::vector<QStringView> cells(static_cast<size_t>(n));
    QString key;
    try {
        while (!rs.Eof()) {
            row.texts.resize(0);  // its room kept
            row.ends.clear();
            format.ReadRow(key, row.texts, row.ends);
            row.Cells(0, cells.data());
            model.AppendRow(key, cells.data());
            rs.MoveNext();
        }
    } catch (const std::exception& e) {
        // The rows read so far stay, and the user is told.
        LogListError(QStringLiteral("Список прочитан не до конца"), e);
        model.NoteReadFailure(ReadInPartMessage(DescriptionOf(e)));
    }
    model.EndLoad();
}


void ApplySort(ListModel& model, const ListSort& sort)
{
    if (sort.column >= 2)
        model.SortByColumn(sort.column, sort.descending, sort.keyKind, 0);
}


}  // namespace

bool LoadWhole(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
               const ListStatement& statement, const ListSort& sort)
{
    std::unique_ptr<dao::Recordset> rs;
    QString error;
    const ListStatement narrowed = UpperListStatement(statement, columns, keyField);
    if (narrowed.sql != statement.sql)
        rs = OpenQuietly(narrowed);
    if (!rs)
        rs = OpenQuietly(statement, &error);
    if (!rs) {
        // An empty list, and the user told why.
        model.Clear();
        model.NoteReadFailure(QStringLiteral("Не удалось прочитать список: ") + error);
        return false;
    }
    ReadWhole(model, *rs, columns, keyField);
    CloseRecordset(rs);
    ApplySort(model, sort);
    return true;
}

namespace {

// The rows of a source as a list read by key has them, counted by the database: its keys, each
// once (a list whose keys repeat is read whole). FROM and WHERE alone give them when the source
// has no DISTINCT, TOP or GROUP BY and no bound value in its select list; asking for each key
// once also lets the database leave out the joins of other tables that the count does not need.
// A source whose rows are those of the key's table its WHERE keeps is counted on that table alone.
std::optional<int> CountRows(const SourceParts& parts, const QString& keyField, const dao::Params& params)
{
    if (parts.select.isEmpty() || parts.from.isEmpty() || parts.grouped || parts.distinct ||
        parts.select.contains(QLatin1Char('?')))
        return std::nullopt;
    try {
        const std::optional<QString> alone = KeyTableCountFrom(parts, KeyTable(parts, keyField));
        const QString sql = alone ? QStringLiteral("SELECT Count(*) AS n ") + *alone
                                  : QStringLiteral("SELECT Count(*) AS n FROM (SELECT DISTINCT ") + Bracketed(keyField) +
                                      QLatin1Char(' ') + parts.from + QStringLiteral(") AS [ListSource]");
        const auto n = AppDatabase->FirstRowValue(sql, QStringLiteral("n"), params);
        if (!n)
            return std::nullopt;
        return int(n->toLong());
    } catch (const std::exception& e) {
        // The list is then read with every key first.
        LogListError(QStringLiteral("Строки списка не сосчитаны"), e);
        return std::nullopt;
    }
}

// A source the database reads in its order: its first rows read with their cells (a short list
// is then read whole), then the count and the keys from the start, the rest of the keys read in
// that order as the list needs them.
// How the rows of a source the database reads in its order are walked.
struct OrderWalk {
    QString keySql;                // the keys (with the texts of the list's text column) in that order
    bool textsFollowOrder = false; // the texts stand in their ascending order along it
    bool sortFollows = false;      // the list's sort is that order
    std::uint64_t writeMark = 0;   // the database's write mark from before the list is read
};

bool LoadInOrder(ListModel& model, const KeyedList& source, const OrderWalk& walk)
{
    const std::vector<ColumnDef>& columns = source.columns;
    const QString& keyField = source.keyField;
    const ListStatement& statement = source.statement;
    const ListStatement& narrowed = source.narrowed;
    const SourceParts& parts = source.parts;
    const ListSort& sort = source.sort;
    const int textColumn = source.textColumn;
    const bool sortFollows = walk.sortFollows;
    const int first = FirstRows();
    // 1. The first rows, one more telling whether there are others.
    const QString firstSql = QStringLiteral("SELECT TOP ") + QString::number(first + 1) + narrowed.sql.mid(6);
    if (!ReadsInOrder(firstSql))
        return false;
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(firstSql, dao::dbOpenSnapshot, narrowed.params);
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Первые строки списка не прочитаны"), e);
        return false;
    }
    const int n = model.ColumnCount();
    CellFormat format(*rs, columns, keyField, n);
    RowTexts read;
    read.columns = n;
    // Room for a screen of rows; more grow it.
    read.ends.reserve(size_t(std::min(first + 1, 32)) * size_t(n));
    read.texts.reserve(qsizetype(std::min(first + 1, 32)) * n * 4);
    std::vector<qint64> numbers;
    std::vector<QString> keys;
    numbers.reserve(size_t(first) + 1);
    bool numericKeys = true;
    try {
        QString key;
        while (!rs->Eof()) {
            format.ReadRow(key, read.texts, read.ends);
            const auto k = format.NumericKey();
            numericKeys = numericKeys && k.has_value();
            numbers.push_back(k.value_or(0));
            keys.push_back(key);
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Первые строки списка не прочитаны"), e);
        return false;
    }
    CloseRecordset(rs);
    std::vector<QStringView> cells(static_cast<size_t>(n));
    if (read.Rows() <= first) {
        // A short list: these are its rows, in the sort's order already when the database
        // ordered them by the sorted column's texts.
        model.BeginLoad(read.Rows());
        for (int r = 0; r < read.Rows(); ++r) {
            read.Cells(r, cells.data());
            model.AppendRow(keys[size_t(r)], cells.data());
        }
        model.EndLoad();
        if (sortFollows && sort.column >= 2)
            model.TakeAsSortedBy(sort.column, sort.descending, sort.keyKind);
        else
            ApplySort(model, sort);
        return true;
    }
    if (!numericKeys)
        return false;
    // 2. The count, and the keys in the source's order from the start.
    const std::optional<int> count = CountRows(parts, keyField, statement.params);
    if (!count)
        return false;
    std::unique_ptr<dao::Recordset> keyRows = OpenQuietly({walk.keySql, statement.params});
    if (!keyRows)
        return false;
    const QString textField = textColumn > 0 ? columns[size_t(textColumn)].field : QString();
    auto rest = std::make_unique<StatementPass>(std::move(keyRows), !textField.isEmpty(), CellFormat::IsCitizenship(textField));
    LazyList list;
    list.rows = *count;
    list.textColumn = textColumn;
    list.textsOrder = walk.textsFollowOrder ? 1 : 0;
    // Room for every key at once: memory that grows is touched again and again.
    list.keys.reserve(size_t(*count));
    list.texts.Reserve(size_t(*count), size_t(*count) * 16);
    while (int(list.keys.size()) < first && rest->Next(first - int(list.keys.size()), list.keys, list.texts)) {
    }
    if (rest->Failed())
        return false;
    list.rest = std::move(rest);
    // The rows read first are the first screen, when the keys came in the same order.
    bool same = list.keys.size() <= numbers.size();
    for (size_t r = 0; same && r < list.keys.size(); ++r)
        same = list.keys[r] == numbers[r];
    if (same) {
        list.firstRows.reserve(numbers.size());
        for (int r = 0; r < read.Rows(); ++r) {
            read.Cells(r, cells.data());
            std::vector<QString> texts;
            texts.reserve(cells.size());
            for (const QStringView c : cells)
                texts.push_back(c.toString());
            list.firstRows.emplace_back(numbers[size_t(r)], std::move(texts));
        }
    }
    // Rows are read back by key through the source without its order.
    const QString unordered = parts.select.isEmpty() ? WithoutSemicolons(statement.sql) : parts.select + QLatin1Char(' ') + parts.from;
    const QString head = narrowed.sql.left(narrowed.sql.indexOf(QStringLiteral(" FROM (")) + 7);
    list.source = std::make_shared<UpperRowSource>(columns, keyField,
                                                   ListStatement{head + unordered + QStringLiteral(") AS [ListSource]"), narrowed.params},
                                                   ListStatement{unordered, statement.params}, model.ColumnCount());
    if (sortFollows && sort.column >= 2) {
        list.sortColumn = sort.column;
        list.sortDescending = sort.descending;
        list.sortKind = sort.keyKind;
    }
    list.whole = [columns, keyField, statement, sort](ListModel& m) { LoadWhole(m, columns, keyField, statement, sort); };
    list.identity = ListIdentity(columns, keyField, statement, sort);
    list.writeMark = walk.writeMark;
    model.BeginLazy(std::move(list));
    if (sort.column >= 2) {
        if (sortFollows)
            emit model.sortedBy(sort.column - 1, sort.descending);
        else {
            // Another order: made by a job of its own once every key is read, as after a header
            // click; the list shows the source's order meanwhile, and the event loop runs.
            model.SortLoadedRows(sort.column, sort.descending, sort.keyKind);
        }
    }
    return true;
}

// ---- A list read again after writes ---------------------------------------------------------------

// The database's order of two values of an ORDER BY term, as the key pass compares them: Null
// first, then numbers by value, then texts in the RUNOCASE order (dates as their stored text).
int CompareTermValues(const dao::FieldValue& a, const dao::FieldValue& b)
{
    auto kind = [](const dao::FieldValue& v) { return v.isNull() || v.isEmpty() ? 0 : (v.isNumeric() ? 1 : 2); };
    auto text = [](const dao::FieldValue& v) {
        if (!v.isDate())
            return v.toString();
        const QDateTime dt = v.toDateTime();
        const QTime t = dt.time();
        return t.isValid() && t != QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                               : dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    };
    const int ka = kind(a), kb = kind(b);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    if (ka == 1) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ka == 2) {
        const QString x = text(a), y = text(b);
        return CompareListTexts(x, y);
    }
    return 0;
}

// A row's place in the source's order: the values of its ORDER BY terms, then its key.
struct RowOrder {
    std::vector<dao::FieldValue> terms;
    qint64 key = 0;
};

// <0 when row a comes before row b in the source's order.
int CompareRowOrder(const RowOrder& a, const RowOrder& b, const std::vector<bool>& descending)
{
    for (size_t t = 0; t < a.terms.size() && t < b.terms.size(); ++t) {
        const int c = CompareTermValues(a.terms[t], b.terms[t]);
        if (c != 0)
            return descending[t] ? -c : c;
    }
    return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
}

// The values of the ORDER BY terms of rows of the source, by key; the keys that have no row are
// left out. False when they cannot be read.
bool ReadRowOrder(const SourceParts& parts, const QString& keyField, const dao::Params& params,
                  const std::vector<qint64>& keys, std::unordered_map<qint64, RowOrder>& out)
{
    if (keys.empty())
        return true;
    QString select = parts.select;
    QString fields = Bracketed(keyField);
    for (int t = 0; t < parts.orderTerms.size(); ++t) {
        select += QStringLiteral(", ") + parts.orderTerms[t] + QStringLiteral(" AS [ListOrder") + QString::number(t) +
                  QLatin1Char(']');
        fields += QStringLiteral(", [ListOrder") + QString::number(t) + QLatin1Char(']');
    }
    // The keys are bound, a statement for each size of block (the last key repeated).
    size_t bucket = 16;
    while (bucket < keys.size())
        bucket *= 4;
    QString marks;
    for (size_t i = 0; i < bucket; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    dao::Params bound = params;
    for (size_t i = 0; i < bucket; ++i)
        bound.emplace_back(keys[std::min(i, keys.size() - 1)]);
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM (") + select +
                                            QLatin1Char(' ') + parts.from + QStringLiteral(") AS [ListSource] WHERE ") +
                                            Bracketed(keyField) + QStringLiteral(" IN (") + marks + QLatin1Char(')'),
                                        dao::dbOpenSnapshot, bound);
        for (; !rs->Eof(); rs->MoveNext()) {
            RowOrder row;
            const dao::FieldValue k = rs->Fields(0).Value();
            if (k.type() != dao::ValueType::Long && k.type() != dao::ValueType::Integer)
                return false;
            row.key = k.toLong();
            for (int t = 0; t < parts.orderTerms.size(); ++t)
                row.terms.push_back(rs->Fields(1 + t).Value());
            out[row.key] = std::move(row);
        }
    } catch (const std::exception& e) {
        // The list is then read again whole.
        LogListError(QStringLiteral("Порядок строк списка не прочитан"), e);
        return false;
    }
    return true;
}

// A list read again from the same source after writes to rows of its own table only: those rows
// leave the list and, when the source still has them, come back where its order puts them. No
// other row is read. False when the list must be read again whole.
bool RefreshWrittenRows(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                        const ListStatement& statement, const ListSort& sort)
{
    // Only a list read lazily keeps what it was read from.
    std::uint64_t mark = 0;
    if (!model.IsLazy() || !model.CanRefresh(ListIdentity(columns, keyField, statement, sort), mark))
        return false;
    const SourceParts parts = SplitListSource(statement.sql);
    // The source's order must be known term by term (or be none).
    if (parts.select.isEmpty() || parts.grouped || parts.distinct || (parts.hasOrder && !parts.plain))
        return false;
    const QString table = KeyTable(parts, keyField);
    if (table.isEmpty())
        return false;
    const std::uint64_t now = AppDatabase->WriteMark();
    bool others = false;
    const auto written = AppDatabase->RowsWrittenSince(mark, table, &others);
    // Rows of other tables may show in this list's cells (a joined name): the list is read again.
    if (!written || others || written->size() > 256)
        return false;
    if (written->empty()) {
        model.SetWriteMark(now);
        return true;
    }
    const std::vector<qint64> changed(written->begin(), written->end());
    // The rows as the source has them now.
    std::unordered_map<qint64, RowOrder> order;
    if (!ReadRowOrder(parts, keyField, statement.params, changed, order))
        return false;
    const ListStatement narrowed = UpperListStatement(statement, columns, keyField);
    const QString head = narrowed.sql.left(narrowed.sql.indexOf(QStringLiteral(" FROM (")) + 7);
    UpperRowSource rows(columns, keyField,
                        {head + parts.select + QLatin1Char(' ') + parts.from + QStringLiteral(") AS [ListSource]"),
                         narrowed.params},
                        {parts.select + QLatin1Char(' ') + parts.from, statement.params}, model.ColumnCount());
    const int n = model.ColumnCount();
    std::unordered_map<qint64, std::vector<QString>> cells;
    if (!rows.FetchRows(changed, [&cells, n](qint64 k, const QString* c) { cells[k] = std::vector<QString>(c, c + n); }))
        return false;
    // Every row written leaves the list; those the source still has come back in its order.
    model.RemoveKeys(changed);
    for (qint64 k : changed) {
        const auto target = order.find(k);
        const auto row = cells.find(k);
        if (target == order.end() || row == cells.end())
            continue;
        // Its place, found by parts: a few rows between the bounds read at a time.
        int lo = 0, hi = model.Count();
        while (lo < hi) {
            const int span = hi - lo;
            const int probes = std::min(span, 64);
            std::vector<int> at;
            std::vector<qint64> keys;
            for (int i = 0; i < probes; ++i) {
                at.push_back(span <= 64 ? lo + i : lo + int(qint64(span) * (i + 1) / (probes + 1)));
                keys.push_back(model.KeyAt(at.back()));
            }
            std::unordered_map<qint64, RowOrder> values;
            if (!ReadRowOrder(parts, keyField, statement.params, keys, values) || values.size() != keys.size()) {
                // Rows shown that the source no longer gives: the list is read again.
                return false;
            }
            // The first probe that comes after the row bounds it from above.
            int after = probes;
            for (int i = 0; i < probes && after == probes; ++i)
                if (CompareRowOrder(values[keys[size_t(i)]], target->second, parts.orderDescending) > 0)
                    after = i;
            if (span <= 64) {
                lo = hi = lo + after;
                break;
            }
            const int newLo = after == 0 ? lo : at[size_t(after - 1)] + 1;
            hi = after == probes ? hi : at[size_t(after)];
            lo = newLo;
        }
        model.InsertRow(lo, k, row->second.data());
    }
    model.SetWriteMark(now);
    return true;
}


}  // namespace

bool LoadUpperList(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                   const ListStatement& statement, const ListSort& sort)
{
    // Each way of loading resets the model once.
    if (statement.sql.trimmed().isEmpty() || !AppDatabase) {
        model.Clear();
        return false;
    }
    const ListStatement narrowed = UpperListStatement(statement, columns, keyField);
    // A source the list cannot read by key is read whole.
    if (narrowed.sql == statement.sql || keyField.isEmpty() || !PlainFieldName(keyField))
        return LoadWhole(model, columns, keyField, statement, sort);
    // The same list read again after rows of its table were written: those rows only.
    if (RefreshWrittenRows(model, columns, keyField, statement, sort))
        return true;
    // Writes from here on are looked at when the list is read again.
    const std::uint64_t writeMark = AppDatabase->WriteMark();
    const SourceParts parts = SplitListSource(statement.sql);
    const bool bySort = sort.column >= 2 && sort.column - 1 < int(columns.size()) && sort.keyKind >= 0 &&
                        sort.keyKind <= 3;
    // The texts the list holds for type-ahead: those of the column it is sorted by, else of its
    // first column.
    const int textColumn = bySort ? sort.column - 1 : (columns.size() > 1 ? 1 : 0);
    const QString textField = textColumn > 0 ? columns[size_t(textColumn)].field : QString();
    const bool firstTermIsText = parts.plain && !parts.orderTerms.isEmpty() && !parts.orderDescending.front() &&
                                 !textField.isEmpty() &&
                                 Unbracketed(parts.orderTerms.front().section(QLatin1Char('.'), -1))
                                         .compare(textField, Qt::CaseInsensitive) == 0;
    // The list's sort is the source's order when it sorts by the source's first term's texts.
    const bool sortFollows = !bySort || (firstTermIsText && !sort.descending && sort.keyKind == SortText);

    // 1. The database gives the source's order from an index: the first screen at once.
    const QString keySql = KeysInOrderSql(parts, statement.sql, keyField, textField);
    const KeyedList source{columns, keyField, statement, narrowed, parts, sort, textColumn};
    if (ReadsInOrder(keySql) && LoadInOrder(model, source, {keySql, firstTermIsText, sortFollows, writeMark}))
        return true;
    // 2. Otherwise every key first.
    return LoadByKeyPass(model, source);
}

bool LoadDetailRows(ListModel& model, const std::vector<ColumnDef>& columns, int kind, int family, int id)
{
    QString keyField;
    const std::optional<ListStatement> statement =
        id == 0 || !AppDatabase ? std::nullopt : DetailStatement(kind, family, id, &keyField);
    if (!statement) {
        model.Clear();
        return false;
    }
    // The statement's text is the same for every row of the upper list: the database keeps it
    // ready, and its few rows are read at once.
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(statement->sql, dao::dbOpenSnapshot, statement->params);
    } catch (const std::exception& e) {
        // An empty list, and the user told why.
        model.Clear();
        LogListError(QStringLiteral("Нижний список не открыт"), e);
        model.NoteReadFailure(QStringLiteral("Не удалось прочитать строки выбранной записи: ") + DescriptionOf(e));
        return false;
    }
    const int last = int(columns.size()) - 1;
    std::vector<int> fieldIndex(columns.size(), -1);
    for (int i = 1; i <= last; ++i)
        if (auto f = rs->FieldIndex(columns[size_t(i)].field))
            fieldIndex[size_t(i)] = *f;
    const auto keyIndex = rs->FieldIndex(keyField);
    // The rows there were go (replaced where they stand when there are as many).
    model.BeginLoad();
    const int filled = std::min(model.ColumnCount() - 1, last);
    std::vector<QString> row(size_t(model.ColumnCount()));
    QString* cells = row.data();
    try {
        QString key;
        while (!rs->Eof()) {
            RowKey(*rs, keyIndex, key);
            for (auto& c : row)
                c.clear();
            for (int i = 1; i <= filled; ++i)
                if (fieldIndex[size_t(i)] >= 0)
                    cells[i] = CellText(rs->Fields(fieldIndex[size_t(i)]).Value());
            model.AppendRow(key, cells);
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        // The rows read so far stay, and the user is told.
        LogListError(QStringLiteral("Нижний список прочитан не до конца"), e);
        model.NoteReadFailure(ReadInPartMessage(DescriptionOf(e)));
    }
    model.EndLoad();
    CloseRecordset(rs);
    return true;
}

}  // namespace refbook
