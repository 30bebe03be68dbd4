/*
 * Reads the rows of a list from the database, either as a run of keys with one text each or as
 * full rows for given keys. StatementPass walks one forward-only recordset a slice at a time;
 * UpperRowSource fetches blocks of rows by key and opens a StatementPass when a whole column is
 * wanted. Database exceptions met while opening or reading rows are logged and turned into false
 * or null, with the description kept for Error().
 */
#include "refbook/statement_rows.h"

#include "data/app_database.h"
#include "platform/dao/dao_error.h"
#include "refbook/list_cells.h"
#include "refbook/value_lists.h"

namespace refbook {

// Catches exceptions, not a null AppDatabase, so the database has to be set before the call;
// ReadColumn makes sure of it through Current().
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
    // Fetched once for the whole pass and handed to CellFormat::Text for each row.
    if (citizenship_)
        countries_ = GetCountryCodes().split(kListSeparator);
    // For a citizenship plainText_ stays false even if the field is a text, because the cell shows
    // something other than the stored value and has to go through CellFormat.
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

// Appends up to rows rows to keys and texts. False means the end or a failure, told apart by
// Failed(), and rows may have been added before it: 250 rows read by 100 give true, true, then
// false with the last 50. The caller has to take those in as well.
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
                // The end is no failure: failed_ stays false, and the empty rs_ makes further
                // calls return false at once.
                rs_.reset();
                return false;
            }
            dao::StoredValue v[2];
            static const int fields[2] = {0, 1};
            // The second field is fetched here only when its stored text can be used directly;
            // otherwise v[1] is left alone and the switch below does not look at it.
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
                // Reads the current record, so it has to come before MoveNext.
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

// Calls row in the order the database returns the records, not in the order of keys, and not at
// all for a key it does not find. The cells pointer leads to one buffer used again for the next
// record, so the callback must copy what it keeps.
bool UpperRowSource::FetchRows(const std::vector<qint64>& keys,
                               const std::function<void(qint64 key, const QString* cells)>& row)
{
    if (!Current()) {
        error_ = dao::ErrorDescription(dao::err::ObjectClosed);
        return false;
    }
    // Besides sparing a query, this keeps keys.size() - 1 below from wrapping round.
    if (keys.empty())
        return true;
    // The keys are bound, so many as a block holds (the last one repeated): one statement for
    // every block of that size.
    size_t bucket = 16;
    // Sizes go 16, 64, 256, 1024 and so on. For 20 keys the statement has 64 marks, and the last
    // key fills the 44 left over; a repeated value in IN does not repeat the row.
    while (bucket < keys.size())
        bucket *= 4;
    QString marks;
    marks.reserve(qsizetype(bucket) * 2);
    for (size_t i = 0; i < bucket; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    ListStatement s{rows_.sql + QStringLiteral(" WHERE ") + Bracketed(keyField_) + QStringLiteral(" IN (") + marks +
                        QLatin1Char(')'),
                    rows_.params};
    // Appended after the parameters of rows_, because the marks stand after its text in the
    // statement and are bound by position.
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
            // A record whose key is not a number is passed over without a call.
            if (const auto k = format.NumericKey()) {
                format.Read(key, cells.data());
                row(*k, cells.data());
            }
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Строки списка не прочитаны"), e);
        // Rows handed to the callback before the failure are not taken back, so false may follow a
        // partly delivered block.
        error_ = DescriptionOf(e);
        CloseRecordset(rs);
        return false;
    }
    CloseRecordset(rs);
    return true;
}

std::unique_ptr<RowPass> UpperRowSource::ReadColumn(int column)
{
    // Column 0 is refused, like an index past the end.
    if (column < 1 || column >= int(columns_.size())) {
        error_ = dao::ErrorDescription(dao::err::ItemNotFound);
        return nullptr;
    }
    if (!Current()) {
        error_ = dao::ErrorDescription(dao::err::ObjectClosed);
        return nullptr;
    }
    // A column without a field is allowed: only the key is selected, and the pass gives a blank
    // text for each row.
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
    // The second argument has to agree with the SELECT above: with true and no second field, the
    // pass would ask for a field 1 that is not there.
    return std::make_unique<StatementPass>(std::move(rs), !field.isEmpty(), CellFormat::IsCitizenship(field));
}

}  // namespace refbook
