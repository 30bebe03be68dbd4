#include "refbook/list_read.h"

#include "data/app_database.h"
#include "platform/dao/dao_error.h"
#include "refbook/list_cells.h"
#include "refbook/list_model.h"
#include "refbook/value_lists.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace refbook {

// ---- Rows of a long list read from the database -------------------------------------------------

std::unique_ptr<dao::Recordset> OpenQuietly(const ListStatement& s, QString* error)
{
    try {
        return AppDatabase->OpenRecordset(s.sql, dao::dbOpenForwardOnly, s.params);
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Список не открыт (") + s.sql + QLatin1Char(')'), e);
        if (error)
            *error = DescriptionOf(e);
        return nullptr;
    }
}

// ---- StatementPass --------------------------------------------------------------------------------

StatementPass::StatementPass(std::unique_ptr<dao::Recordset> rs, bool hasText, bool citizenship)
    : rs_(std::move(rs)), hasText_(hasText), citizenship_(citizenship)
{
    if (citizenship_)
        countries_ = GetCountryCodes().split(kListSeparator);
    if (hasText_ && !citizenship_) {
        try {
            const int type = rs_->Fields(1).Type();
            plainText_ = type == dao::dbText || type == dao::dbMemo;
        } catch (const std::exception& e) {
            // The texts are then made from each value.
            LogListError(QStringLiteral("Тип поля списка не прочитан"), e);
            plainText_ = false;
        }
    }
}

bool StatementPass::Next(int rows, std::vector<qint64>& keys, TextColumn& texts)
{
    if (!rs_ || failed_)
        return false;
    static const QString blank = kBlank;
    try {
        for (int i = 0; i < rows; ++i) {
            if (!rs_->IsOpen()) {
                failed_ = true;
                error_ = dao::ErrorDescription(dao::err::ObjectClosed);
                return false;
            }
            if (rs_->Eof()) {
                rs_.reset();
                return false;
            }
            dao::StoredValue v[2];
            static const int fields[2] = {0, 1};
            rs_->StoredRow(fields, hasText_ && plainText_ ? 2 : 1, v);
            if (v[0].kind != dao::StoredValue::Integer) {
                // A key that is no number: the list cannot be read by key.
                failed_ = true;
                error_ = dao::ErrorDescription(dao::err::DataTypeMismatch);
                return false;
            }
            keys.push_back(v[0].integer);
            // The text as the cell shows it: " " for an empty one, line breaks as blanks.
            switch (!hasText_ ? StoredShow::Blank : plainText_ ? ShowStored(v[1]) : StoredShow::FromValue) {
            case StoredShow::Blank: texts.AddShownOtherwise(blank); break;
            case StoredShow::Utf8: texts.AddUtf8(v[1].text, size_t(v[1].length)); break;
            case StoredShow::FromValue:
                texts.AddShownOtherwise(CellFormat::Text(rs_->Fields(1).Value(), citizenship_, countries_));
                break;
            }
            rs_->MoveNext();
        }
    } catch (const std::exception& e) {
        // The list is then read another way.
        LogListError(QStringLiteral("Ключи списка не прочитаны"), e);
        failed_ = true;
        error_ = DescriptionOf(e);
        rs_.reset();
        return false;
    }
    return true;
}

// ---- UpperRowSource -------------------------------------------------------------------------------

UpperRowSource::UpperRowSource(std::vector<ColumnDef> columns, QString keyField, ListStatement rows, ListStatement unordered,
                               int modelColumns)
    : columns_(std::move(columns)), keyField_(std::move(keyField)), rows_(std::move(rows)),
      unordered_(std::move(unordered)), modelColumns_(modelColumns), db_(AppDatabase)
{
}

// Rows are read from the file the list was loaded from, while it is open.
bool UpperRowSource::Current() const { return AppDatabase && AppDatabase == db_.lock() && AppDatabase->IsOpen(); }

bool UpperRowSource::FetchRows(const std::vector<qint64>& keys,
                               const std::function<void(qint64 key, const QString* cells)>& row)
{
    if (!Current()) {
        error_ = dao::ErrorDescription(dao::err::ObjectClosed);
        return false;
    }
    if (keys.empty())
        return true;
    // The keys are bound, so many as a block holds (the last one repeated): one statement for
    // every block of that size.
    size_t bucket = 16;
    while (bucket < keys.size())
        bucket *= 4;
    QString marks;
    marks.reserve(qsizetype(bucket) * 2);
    for (size_t i = 0; i < bucket; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    ListStatement s{rows_.sql + QStringLiteral(" WHERE ") + Bracketed(keyField_) + QStringLiteral(" IN (") + marks +
                        QLatin1Char(')'),
                    rows_.params};
    for (size_t i = 0; i < bucket; ++i)
        s.params.emplace_back(qint64(keys[std::min(i, keys.size() - 1)]));
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(s.sql, dao::dbOpenSnapshot, s.params);
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Строки списка не прочитаны"), e);
        error_ = DescriptionOf(e);
        return false;
    }
    CellFormat format(*rs, columns_, keyField_, modelColumns_);
    std::vector<QString> cells(static_cast<size_t>(modelColumns_));
    QString key;
    try {
        while (!rs->Eof()) {
            if (const auto k = format.NumericKey()) {
                format.Read(key, cells.data());
                row(*k, cells.data());
            }
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Строки списка не прочитаны"), e);
        error_ = DescriptionOf(e);
        CloseRecordset(rs);
        return false;
    }
    CloseRecordset(rs);
    return true;
}

std::unique_ptr<RowPass> UpperRowSource::ReadColumn(int column)
{
    if (column < 1 || column >= int(columns_.size())) {
        error_ = dao::ErrorDescription(dao::err::ItemNotFound);
        return nullptr;
    }
    if (!Current()) {
        error_ = dao::ErrorDescription(dao::err::ObjectClosed);
        return nullptr;
    }
    const QString field = columns_[size_t(column)].field;
    // The source without its order: the database reads the rows as they lie.
    std::unique_ptr<dao::Recordset> rs = OpenQuietly(
        {QStringLiteral("SELECT ") + Bracketed(keyField_) +
             (field.isEmpty() ? QString() : QStringLiteral(", ") + Bracketed(field)) + QStringLiteral(" FROM (") +
             unordered_.sql + QStringLiteral(") AS [ListSource]"),
         unordered_.params},
        &error_);
    if (!rs)
        return nullptr;
    return std::make_unique<StatementPass>(std::move(rs), !field.isEmpty(), CellFormat::IsCitizenship(field));
}

// ---- A source read with every key first ---------------------------------------------------------

namespace {

// The values of the ORDER BY terms of a source, in the database's order: Null (0) first, then
// numbers (1) by value, then texts (2) in the RUNOCASE order, a date as its stored ISO text.
int TermKind(const dao::FieldValue& v) { return v.isNull() || v.isEmpty() ? 0 : (v.isNumeric() ? 1 : 2); }
QString TermText(const dao::FieldValue& v)
{
    if (!v.isDate())
        return v.toString();
    const QDateTime dt = v.toDateTime();
    const QTime t = dt.time();
    if (t.isValid() && t != QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// The source's select list with each ORDER BY term as [ListOrder<n>], and those names after the
// fields of `fields`.
void AddOrderTerms(const SourceParts& parts, QString& select, QString& fields)
{
    for (int t = 0; t < parts.orderTerms.size(); ++t) {
        select += QStringLiteral(", ") + parts.orderTerms[t] + QStringLiteral(" AS [ListOrder") + QString::number(t) +
                  QLatin1Char(']');
        fields += QStringLiteral(", [ListOrder") + QString::number(t) + QLatin1Char(']');
    }
}

// The narrowed statement of a list over another source (its rows read back by key need no order).
ListStatement OverSource(const ListStatement& narrowed, const QString& source)
{
    return {narrowed.sql.left(narrowed.sql.indexOf(QStringLiteral(" FROM (")) + 7) + source +
                QStringLiteral(") AS [ListSource]"),
            narrowed.params};
}

// Values read by the key pass, kept where they were put: blocks of entries and blocks of
// characters that never move (a growing array would copy them and touch new memory over and
// over, which costs more than reading them).
class PassColumn {
public:
    // A Null, a number, or a text (dates as their stored ISO text).
    void Add(const dao::FieldValue& v)
    {
        Value& e = next();
        e.kind = quint8(TermKind(v));
        if (e.kind == 1)
            e.number = v.toDouble();
        else if (e.kind == 2)
            store(e, TermText(v));
    }
    void AddText(const QString& t)
    {
        Value& e = next();
        e.kind = 2;
        store(e, t);
    }

    // The database's order of the values: Null first, then numbers by value, then texts in the
    // RUNOCASE order.
    int Compare(size_t a, size_t b) const
    {
        const Value& x = at(a);
        const Value& y = at(b);
        if (x.kind != y.kind)
            return x.kind < y.kind ? -1 : 1;
        if (x.kind == 1)
            return x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
        if (x.kind == 2)
            return CompareListTexts(Text(a), Text(b));
        return 0;
    }
    size_t Count() const { return count_; }
    bool IsText(size_t i) const { return at(i).kind == 2; }
    // A text entry, without a copy (valid while the column lives).
    QString Text(size_t i) const
    {
        const Value& e = at(i);
        return e.kind == 2 ? QString::fromRawData(reinterpret_cast<const QChar*>(e.text), qsizetype(e.size)) : QString();
    }

private:
    struct Value {
        union {
            const char16_t* text;
            double number;
        };
        quint32 size;
        quint8 kind;
    };
    static constexpr size_t kEntries = 4096;
    static constexpr size_t kChars = 32768;

    Value& next()
    {
        if (count_ % kEntries == 0)
            entries_.emplace_back(new Value[kEntries]);
        Value& e = entries_.back()[count_++ % kEntries];
        e.text = nullptr;
        e.size = 0;
        return e;
    }
    const Value& at(size_t i) const { return entries_[i / kEntries][i % kEntries]; }
    void store(Value& e, const QString& t)
    {
        const size_t n = size_t(t.size());
        if (chars_.empty() || used_ + n > capacity_) {
            capacity_ = std::max(kChars, n);
            chars_.emplace_back(new char16_t[capacity_]);
            used_ = 0;
        }
        char16_t* p = chars_.back().get() + used_;
        std::copy_n(reinterpret_cast<const char16_t*>(t.utf16()), n, p);
        used_ += n;
        e.text = p;
        e.size = quint32(n);
    }

    std::vector<std::unique_ptr<Value[]>> entries_;
    size_t count_ = 0;
    std::vector<std::unique_ptr<char16_t[]>> chars_;
    size_t used_ = 0;
    size_t capacity_ = 0;
};

// What the key pass read: every key in the order the database gave the rows, the values of the
// ORDER BY terms to put them in the source's order, and the texts of the column the list is
// sorted by (or of its first column).
struct KeyPass {
    std::vector<qint64> keys;
    std::vector<PassColumn> terms;
    std::vector<bool> descending;
    PassColumn texts;
    bool hasTexts = false;
    ListSort sort;

    // The source's ORDER BY; rows equal in every term keep the order they were read in.
    bool Before(int a, int b) const
    {
        for (size_t t = 0; t < terms.size(); ++t) {
            const int c = terms[t].Compare(size_t(a), size_t(b));
            if (c != 0)
                return descending[t] ? c > 0 : c < 0;
        }
        return a < b;
    }
};

// Whether the rows in the source's order are in the order of the list's own sort: an ascending
// text sort whose every text is the text of the source's first, ascending, term.
bool SortedByFirstTerm(const KeyPass& pass)
{
    if (pass.terms.empty() || pass.descending.empty() || pass.descending.front() || pass.sort.descending ||
        pass.sort.keyKind != SortText)
        return false;
    const PassColumn& first = pass.terms.front();
    const size_t n = pass.keys.size();
    if (first.Count() != n || pass.texts.Count() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!first.IsText(i) || !pass.texts.IsText(i) || first.Text(i) != pass.texts.Text(i))
            return false;
    return true;
}

// The rows of the key pass in the source's order, and in the list's order.
struct PassOrder {
    std::vector<int> source;  // place -> row of the pass
    std::vector<int> list;    // shown row -> row of the pass
    bool unique = true;       // false when two rows share a key: the list cannot be read by key
};

PassOrder MakeOrder(const KeyPass& pass)
{
    PassOrder result;
    const size_t n = pass.keys.size();
    // 1. The source's ORDER BY.
    result.source.resize(n);
    std::iota(result.source.begin(), result.source.end(), 0);
    if (!pass.terms.empty())
        ParallelSort(result.source, [&](int a, int b) { return pass.Before(a, b); });
    // 2. The list's own sort, as ListModel::SortByColumn sorts the rows; rows ordered by the
    // source's first term are already in the order of a text sort whose texts are that term's.
    result.list = result.source;
    if (pass.hasTexts && pass.sort.column >= 2 && pass.sort.keyKind >= 0 && pass.sort.keyKind <= 3 &&
        !SortedByFirstTerm(pass)) {
        std::vector<int> rank(n);
        for (size_t p = 0; p < n; ++p)
            rank[size_t(result.source[p])] = int(p);
        const ColumnCells cells{n, [&pass](size_t r) { return QStringView(pass.texts.Text(r)); }, {}};
        if (auto sorted = SortByColumnKeys(cells, result.list, {pass.sort.keyKind, pass.sort.descending, &rank}))
            result.list = std::move(*sorted);
    }
    // 3. Rows are read back by key: every key must be unique.
    std::vector<qint64> sorted = pass.keys;
    std::sort(sorted.begin(), sorted.end());
    result.unique = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    return result;
}

}  // namespace

// Any other source: every key read with the values of its ORDER BY (the database only reads the
// rows; the program orders them) and put in the list's order before the list is shown.
bool LoadByKeyPass(ListModel& model, const KeyedList& source)
{
    const bool bySort = source.sort.column >= 2 && source.sort.column - 1 < int(source.columns.size()) &&
                        source.sort.keyKind >= 0 && source.sort.keyKind <= 3;
    const QString textField = source.textColumn > 0 ? source.columns[size_t(source.textColumn)].field : QString();
    ListStatement inner{WithoutSemicolons(source.statement.sql), source.statement.params};
    QString passSql = QStringLiteral("SELECT ") + Bracketed(source.keyField);
    if (!textField.isEmpty())
        passSql += QStringLiteral(", ") + Bracketed(textField);
    ListStatement rowsStatement = source.narrowed;
    if (source.parts.plain) {
        QString select = source.parts.select;
        AddOrderTerms(source.parts, select, passSql);
        inner.sql = select + QLatin1Char(' ') + source.parts.from;
        // Rows read back by key need no order.
        rowsStatement = OverSource(source.narrowed, source.parts.select + QLatin1Char(' ') + source.parts.from);
    }
    passSql += QStringLiteral(" FROM (") + inner.sql + QStringLiteral(") AS [ListSource]");
    std::unique_ptr<dao::Recordset> rs = OpenQuietly({passSql, inner.params});
    if (!rs)
        return LoadWhole(model, source.columns, source.keyField, source.statement, source.sort);
    KeyPass pass;
    pass.sort = source.sort;
    const int terms = source.parts.plain ? int(source.parts.orderTerms.size()) : 0;
    pass.terms.resize(size_t(terms));
    pass.descending = source.parts.orderDescending;
    pass.hasTexts = !textField.isEmpty();
    const bool citizenship = CellFormat::IsCitizenship(textField);
    const QStringList countries = citizenship ? GetCountryCodes().split(kListSeparator) : QStringList();
    bool numericKeys = true;
    try {
        const int firstTerm = textField.isEmpty() ? 1 : 2;
        while (!rs->Eof() && numericKeys) {
            const dao::FieldValue k = rs->Fields(0).Value();
            numericKeys = k.type() == dao::ValueType::Long || k.type() == dao::ValueType::Integer;
            pass.keys.push_back(k.toLong());
            if (pass.hasTexts)
                pass.texts.AddText(CellFormat::Text(rs->Fields(1).Value(), citizenship, countries));
            for (int t = 0; t < terms; ++t)
                pass.terms[size_t(t)].Add(rs->Fields(firstTerm + t).Value());
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        // The list is then read whole.
        LogListError(QStringLiteral("Ключи списка не прочитаны"), e);
        numericKeys = false;
    }
    CloseRecordset(rs);
    // A short list, or one whose rows have no numeric key, is read whole.
    if (!numericKeys || int(pass.keys.size()) <= ListFirstRows())
        return LoadWhole(model, source.columns, source.keyField, source.statement, source.sort);
    const PassOrder order = MakeOrder(pass);
    if (!order.unique)
        return LoadWhole(model, source.columns, source.keyField, source.statement, source.sort);
    // The keys by their place in the source's order; the list's order as places.
    const size_t n = pass.keys.size();
    LazyList list;
    list.rows = int(n);
    list.keys.resize(n);
    std::vector<int> placeOf(n);
    for (size_t p = 0; p < n; ++p) {
        list.keys[p] = pass.keys[size_t(order.source[p])];
        placeOf[size_t(order.source[p])] = int(p);
    }
    list.order.resize(n);
    for (size_t v = 0; v < n; ++v)
        list.order[v] = placeOf[size_t(order.list[v])];
    if (pass.hasTexts) {
        list.textColumn = source.textColumn;
        list.texts.Reserve(n, n * 12);
        for (size_t p = 0; p < n; ++p)
            list.texts.Add(pass.texts.Text(size_t(order.source[p])));
        if (bySort && source.sort.keyKind == SortText)
            list.textsOrder = source.sort.descending ? -1 : 1;
        else if (!bySort && terms > 0 && !source.parts.orderDescending.front() &&
                 Unbracketed(source.parts.orderTerms.front().section(QLatin1Char('.'), -1)).compare(textField, Qt::CaseInsensitive) == 0)
            list.textsOrder = 1;
    }
    if (bySort) {
        list.sortColumn = source.sort.column;
        list.sortDescending = source.sort.descending;
        list.sortKind = source.sort.keyKind;
    }
    const QString unordered =
        source.parts.select.isEmpty() ? inner.sql : source.parts.select + QLatin1Char(' ') + source.parts.from;
    list.source = std::make_shared<UpperRowSource>(source.columns, source.keyField, rowsStatement,
                                                   ListStatement{unordered, source.statement.params}, model.ColumnCount());
    list.whole = [source](ListModel& m) { LoadWhole(m, source.columns, source.keyField, source.statement, source.sort); };
    model.BeginLazy(std::move(list));
    if (bySort)
        emit model.sortedBy(source.sort.column - 1, source.sort.descending);
    return true;
}

// ---- Loading a list -----------------------------------------------------------------------------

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
    const bool sortFollows = walk.sortFollows;
    const int first = FirstRows();
    // 1. The first rows, one more telling whether there are others.
    const QString firstSql = QStringLiteral("SELECT TOP ") + QString::number(first + 1) + source.narrowed.sql.mid(6);
    if (!ReadsInOrder(firstSql))
        return false;
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(firstSql, dao::dbOpenForwardOnly, source.narrowed.params);
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Первые строки списка не прочитаны"), e);
        return false;
    }
    const int n = model.ColumnCount();
    CellFormat format(*rs, source.columns, source.keyField, n);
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
        if (sortFollows && source.sort.column >= 2)
            model.TakeAsSortedBy(source.sort.column, source.sort.descending, source.sort.keyKind);
        else
            ApplySort(model, source.sort);
        return true;
    }
    if (!numericKeys)
        return false;
    // 2. The count, and the keys in the source's order from the start.
    const std::optional<int> count = CountRows(source.parts, source.keyField, source.statement.params);
    if (!count)
        return false;
    std::unique_ptr<dao::Recordset> keyRows = OpenQuietly({walk.keySql, source.statement.params});
    if (!keyRows)
        return false;
    const QString textField = source.textColumn > 0 ? source.columns[size_t(source.textColumn)].field : QString();
    auto rest = std::make_unique<StatementPass>(std::move(keyRows), !textField.isEmpty(), CellFormat::IsCitizenship(textField));
    LazyList list;
    list.rows = *count;
    list.textColumn = source.textColumn;
    list.textsOrder = walk.textsFollowOrder ? 1 : 0;
    // Room for every key is made when the rest of them are read (LazyRows), once the list stands.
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
            list.firstRows.emplace_back(numbers[size_t(r)], CachedRow(cells.data(), n));
        }
    }
    // Rows are read back by key through the source without its order.
    const QString unordered = source.parts.select.isEmpty() ? WithoutSemicolons(source.statement.sql)
                                                            : source.parts.select + QLatin1Char(' ') + source.parts.from;
    list.source = std::make_shared<UpperRowSource>(source.columns, source.keyField, OverSource(source.narrowed, unordered),
                                                   ListStatement{unordered, source.statement.params}, model.ColumnCount());
    if (sortFollows && source.sort.column >= 2) {
        list.sortColumn = source.sort.column;
        list.sortDescending = source.sort.descending;
        list.sortKind = source.sort.keyKind;
    }
    list.whole = [source](ListModel& m) { LoadWhole(m, source.columns, source.keyField, source.statement, source.sort); };
    list.identity = ListIdentity(source.columns, source.keyField, source.statement, source.sort);
    list.writeMark = walk.writeMark;
    model.BeginLazy(std::move(list));
    if (source.sort.column >= 2) {
        if (sortFollows)
            emit model.sortedBy(source.sort.column - 1, source.sort.descending);
        else {
            // Another order: made by a job of its own once every key is read, as after a header
            // click; the list shows the source's order meanwhile, and the event loop runs.
            model.SortLoadedRows(source.sort.column, source.sort.descending, source.sort.keyKind);
        }
    }
    return true;
}

// ---- A list read again after writes ---------------------------------------------------------------

// The database's order of two values of an ORDER BY term, as the key pass compares them
// (TermKind, TermText).
int CompareTermValues(const dao::FieldValue& a, const dao::FieldValue& b)
{
    const int ka = TermKind(a), kb = TermKind(b);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    if (ka == 1) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ka == 2) {
        return CompareListTexts(TermText(a), TermText(b));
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
    AddOrderTerms(parts, select, fields);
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
    UpperRowSource rows(columns, keyField, OverSource(narrowed, parts.select + QLatin1Char(' ') + parts.from),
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
