#include "import/import_engine.h"

#include "import/import_common.h"
#include "data/app_database.h"
#include "platform/dao/database.h"
#include "shell/catalogue.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace import {

namespace {

constexpr auto KeyOf = &detail::NumberOf;

const QString kRemove = QStringLiteral("удалить");

QString Quoted(const QString& text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// One row being built; `passes` is cleared by the first rule that rejects it.
struct RowBuild {
    bool passes = true;
    QString reason;              // why it failed
    QStringList valuesNotTaken;  // values a field could not take (the row goes on without them)

    void Fail(const QString& why)
    {
        if (passes)
            reason = why;
        passes = false;
    }
};

// The values of a unique column that a check read from its table, kept for the import that
// usually follows it: the import takes them instead of reading the table again when the file's
// content is still the one they were read from. (The passes run on the window's thread.)
struct KeptValues {
    QByteArray mark;   // the file's content mark when they were read
    QString table;
    QString field;
    dao::UniqueTextSet values;
};

std::vector<KeptValues>& Kept()
{
    static std::vector<KeptValues> kept;
    return kept;
}

class RowBuilder {
public:
    // expectedRows: how many rows the pass may add, room made for their values.
    RowBuilder(dao::Database& db, const ImportContext& ctx, dao::Recordset& rs, const QString& table, int expectedRows)
        : db_(db), ctx_(ctx), rs_(rs), table_(table), expectedRows_(expectedRows)
    {
    }

    // At the end of a check: the values read from the table are kept for the import.
    void KeepTableValues()
    {
        Kept().clear();
        for (auto it = tableKeys_.begin(); it != tableKeys_.end(); ++it) {
            const auto mark = marks_.constFind(it.key());
            if (mark != marks_.cend())
                Kept().push_back({*mark, table_, ctx_.set.ImportFields[it.key()], std::move(*it)});
        }
        tableKeys_.clear();
    }

    // After the new row was saved: its unique texts are in the table now, so later rows of the
    // same pass that repeat them are refused as the table's own values are.
    void RowSaved(const QVector<std::pair<int, dao::UniqueTextSet::Entry>>& keys)
    {
        for (const auto& [j, key] : keys) {
            if (const auto it = tableKeys_.find(j); it != tableKeys_.end())
                it->Insert(key);
        }
    }

    // The unique texts the new row holds, read before it is saved.
    QVector<std::pair<int, dao::UniqueTextSet::Entry>> PendingKeys()
    {
        QVector<std::pair<int, dao::UniqueTextSet::Entry>> keys;
        for (auto it = tableKeys_.cbegin(); it != tableKeys_.cend(); ++it) {
            const dao::FieldValue value = rs_.Fields(ctx_.set.ImportFields[it.key()]).Value();
            if (value.isNull())
                continue;
            const QString text = value.toString();
            const auto checked = checkedKeys_.constFind(it.key());
            keys.push_back({it.key(), checked != checkedKeys_.cend() && checked->first == text ? checked->second
                                                                                              : dao::UniqueTextSet::Entry(text)});
        }
        return keys;
    }

    RowBuild Build(const ImportListRow& row)
    {
        RowBuild b;
        const ImportColumnSet& set = ctx_.set;
        for (int j = 0; j < set.size(); ++j) {
            const QString v = row.cells.value(j).trimmed();
            const QString& field = set.ImportFields[j];
            const QString& caption = set.ImportCaptions[j];
            const int key = set.ImportKeyFlags[j];
            const bool typedoc = ctx_.code == 3 && field == QLatin1String("typedoc");
            if (v.isEmpty() && !typedoc) {
                if (key == kKeyRequired || key == kKeyUnique)
                    b.Fail(QStringLiteral("не заполнена графа ") + Quoted(caption));
                continue;
            }
            if (!set.ImportLookupFields[j].isEmpty()) {
                const std::optional<qint64> id = Lookup(field, set.ImportLookupTables[j], set.ImportLookupFields[j], v, b);
                if (!id || field.isEmpty())
                    continue;
                // A cell that names a row the lookup table does not hold rejects the row: no row is
                // stored with a key of 0 (a student or a curriculum row in no group, a group of
                // no form of study, a final grade of no discipline).
                if (*id == 0) {
                    if (field == QLatin1String("IDG") && ctx_.code == 3)
                        b.Fail(QStringLiteral("не найдена учебная группа ") + Quoted(v) +
                               QStringLiteral(": в графе ") + Quoted(caption) +
                               QStringLiteral(" должно быть наименование группы на русском языке и сразу за ним, без "
                                              "пробела, наименование на казахском языке в скобках"));
                    else if (field == QLatin1String("IDG"))
                        b.Fail(QStringLiteral("не найдена учебная группа ") + Quoted(v));
                    else
                        b.Fail(QStringLiteral("не найдено ") + Quoted(v) + QStringLiteral(" (графа ") + Quoted(caption) +
                               QLatin1Char(')'));
                    continue;
                }
                Store(field, caption, v, dao::FieldValue(int(*id)), b);
            } else if (field.isEmpty()) {
                continue;
            } else {
                StorePlain(j, v, b);
            }
            if (b.passes && key == kKeyUnique)
                CheckUnique(j, v, b);
        }
        if (b.passes)
            TableRule(row, b);
        return b;
    }

private:
    dao::Database& db_;
    const ImportContext& ctx_;
    dao::Recordset& rs_;
    QString table_;
    int expectedRows_ = 0;
    // Per unique text column: the values the table holds, read once per pass.
    QHash<int, dao::UniqueTextSet> tableKeys_;
    QHash<int, QByteArray> marks_;  // the file's content mark when they were read, when there was one
    // Per unique text column: the text checked last, made ready for the set.
    QHash<int, std::pair<QString, dao::UniqueTextSet::Entry>> checkedKeys_;
    // The keys the lookups found, by lookup and text: the lookup tables do not change during a pass.
    QHash<QString, qint64> lookedUp_;

    // Texts that the uniqueness rule takes for the same value (upper-cased, then compared in the
    // database's text order) are one value of the set.
    dao::UniqueTextSet& TableKeys(int j)
    {
        if (const auto it = tableKeys_.find(j); it != tableKeys_.end())
            return *it;
        const QString& field = ctx_.set.ImportFields[j];
        const std::optional<QByteArray> mark = db_.ContentMark();
        std::vector<KeptValues>& kept = Kept();
        for (auto k = kept.begin(); k != kept.end(); ++k) {
            if (mark && k->mark == *mark && k->table == table_ && k->field == field) {
                dao::UniqueTextSet values = std::move(k->values);
                kept.erase(k);
                marks_.insert(j, *mark);
                return *tableKeys_.insert(j, std::move(values));
            }
        }
        dao::UniqueTextSet keys;
        keys.Reserve(int(KeyOf(db_.FirstRowValue(QStringLiteral("SELECT Count(*) AS n FROM %1;").arg(table_), QStringLiteral("n")))) +
                     expectedRows_);
        auto rs = db_.OpenRecordset(QStringLiteral("SELECT %1.%2 AS v FROM %1 WHERE %1.%2 IS NOT NULL;").arg(table_, field),
                                    dao::dbOpenForwardOnly);
        for (; !rs->Eof(); rs->MoveNext())
            keys.Insert(rs->Fields(0).Value().toString());
        if (mark)
            marks_.insert(j, *mark);
        return *tableKeys_.insert(j, std::move(keys));
    }

    int FieldType(int j) const { return j < ctx_.fieldTypes.size() ? ctx_.fieldTypes[j] : 0; }

    // The key of the lookup table's row that the text names; nullopt (and the row fails) when
    // the query cannot run.
    std::optional<qint64> Lookup(const QString& field, const QString& table, const QString& lookupField,
                                 const QString& v, RowBuild& b)
    {
        const QString upper = v.toUpper();
        const bool cached = table.compare(table_, Qt::CaseInsensitive) != 0;
        const QString cacheKey = QStringList{field, table, lookupField, upper}.join(QChar(0x1f));
        if (cached) {
            if (const auto it = lookedUp_.constFind(cacheKey); it != lookedUp_.cend())
                return *it;
        }
        const std::optional<qint64> id = LookupInTable(field, table, lookupField, upper, v, b);
        if (cached && id)
            lookedUp_.insert(cacheKey, *id);
        return id;
    }

    std::optional<qint64> LookupInTable(const QString& field, const QString& table, const QString& lookupField,
                                        const QString& upper, const QString& v, RowBuild& b)
    {
        const QString keyField = app::KeyFieldOfTable(table);
        const QString joined = QStringLiteral("UCASE(%1.%2 & \"(\" & %1.%3 & \")\")");
        try {
            if (ctx_.code == 3 && field == QLatin1String("IDG")) {
                // The group as the window's group filter shows it, "name(Kazakh name)", or by its
                // name alone, as the grade rows find it.
                const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3=?;")
                                        .arg(keyField, table, joined.arg(table, QStringLiteral("NAIM"), QStringLiteral("NAIMKZ")));
                const qint64 id = KeyOf(db_.FirstRowValue(sql, keyField, {dao::FieldValue(upper)}));
                if (id != 0)
                    return id;
                const QString bare = QStringLiteral("SELECT %1 FROM %2 WHERE UCASE(%2.NAIM)=?;").arg(keyField, table);
                return KeyOf(db_.FirstRowValue(bare, keyField, {dao::FieldValue(upper)}));
            }
            if (ctx_.code == 3 && field == QLatin1String("IDV")) {
                const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3=?;")
                                        .arg(keyField, table, joined.arg(table, QStringLiteral("NAIM"), QStringLiteral("NAIMKZ")));
                return KeyOf(db_.FirstRowValue(sql, keyField, {dao::FieldValue(upper)}));
            }
            const QString plain = QStringLiteral("SELECT %1 FROM %2 WHERE UCASE(%2.%3)=?;").arg(keyField, table, lookupField);
            qint64 id = KeyOf(db_.FirstRowValue(plain, keyField, {dao::FieldValue(upper)}));
            if (id == 0) {
                const QString twin = QStringLiteral("SELECT %1 FROM %2 WHERE %3=?;")
                                         .arg(keyField, table, joined.arg(table, lookupField, lookupField + QStringLiteral("KZ")));
                id = KeyOf(db_.FirstRowValue(twin, keyField, {dao::FieldValue(upper)}));
            }
            return id;
        } catch (const dao::DaoError& e) {
            b.Fail(QStringLiteral("не удалось найти ") + Quoted(v) + QStringLiteral(": ") + detail::DaoErrorText(e));
            return std::nullopt;
        }
    }

    void Store(const QString& field, const QString& caption, const QString& v, const dao::FieldValue& value, RowBuild& b)
    {
        try {
            rs_.Fields(field).SetValue(value);
        } catch (const dao::DaoError&) {
            b.valuesNotTaken << QStringLiteral("графа ") + Quoted(caption) + QStringLiteral(" останется пустой: значение ") +
                                    Quoted(v) + QStringLiteral(" не подходит");
        }
    }

    void StorePlain(int j, const QString& v, RowBuild& b)
    {
        const QString& field = ctx_.set.ImportFields[j];
        const QString& caption = ctx_.set.ImportCaptions[j];
        if (FieldType(j) == dao::dbBoolean) {
            Store(field, caption, v, dao::FieldValue(ImportYesNo(v)), b);
            return;
        }
        if (ctx_.code == 3 && field == QLatin1String("typedoc")) {
            static const char* const kinds[] = {"диплом о тех и проф. образовании", "Диплом НПО", "Диплом ОСО",
                                                 "Аттестат", "Свидетельство об обучении"};
            if (v.isEmpty()) {
                Store(field, caption, v, dao::FieldValue(0), b);
                return;
            }
            for (int k = 0; k < 5; ++k) {
                if (v.compare(QString::fromUtf8(kinds[k]), Qt::CaseInsensitive) == 0) {
                    Store(field, caption, v, dao::FieldValue(k), b);
                    return;
                }
            }
            return;  // any other text stores nothing
        }
        if (ctx_.code == 5 && caption == QStringLiteral("Вид документа")) {
            static const char* const kinds[] = {"Диплом о тех и проф. образовании", "Диплом НПО", "Диплом ОСО", "Аттестат"};
            int value = 4;
            for (int k = 0; k < 4; ++k) {
                if (v == QString::fromUtf8(kinds[k]))
                    value = k;
            }
            Store(field, caption, v, dao::FieldValue(value), b);
            return;
        }
        if (ctx_.code == 5 && caption == QStringLiteral("Тип")) {
            static const char* const types[] = {"Курсовая работа (проект)", "Практика", "Экзамен",
                                                "Выпускная квалификационная работа"};
            int value = 1;
            for (int k = 0; k < 4; ++k) {
                if (v == QString::fromUtf8(types[k]))
                    value = k + 2;
            }
            Store(field, caption, v, dao::FieldValue(value), b);
            return;
        }
        Store(field, caption, v, dao::FieldValue(v), b);
    }

    void CheckUnique(int j, const QString& v, RowBuild& b)
    {
        const QString& field = ctx_.set.ImportFields[j];
        const QString& caption = ctx_.set.ImportCaptions[j];
        try {
            bool found = false;
            if (FieldType(j) >= dao::dbText) {
                const dao::UniqueTextSet::Entry key(v);
                found = TableKeys(j).Contains(key);
                checkedKeys_.insert(j, {v, key});
            } else {
                const QString sql = QStringLiteral("SELECT %2 FROM %1 WHERE %2=?;").arg(table_, field);
                const auto value = db_.FirstRowValue(sql, field, {dao::FieldValue(v)});
                found = value && value->toString() == v;
            }
            if (found)
                b.Fail(QStringLiteral("уже есть в справочнике (графа ") + Quoted(caption) + QStringLiteral(": ") + Quoted(v) +
                       QLatin1Char(')'));
        } catch (const dao::DaoError& e) {
            b.Fail(QStringLiteral("не удалось проверить графу ") + Quoted(caption) + QStringLiteral(": ") + detail::DaoErrorText(e));
        }
    }

    void TableRule(const ImportListRow& row, RowBuild& b)
    {
        try {
            switch (ctx_.code) {
            case 0: GradeRowRule(row, b); break;
            case 1: {
                const dao::FieldValue memo = rs_.Fields(QStringLiteral("MEMO")).Value();
                if (!memo.isNull()) {
                    const auto idsh = db_.FirstRowValue(QStringLiteral("SELECT IDSH FROM SPSHABLON WHERE CodNP=?;"),
                                                        QStringLiteral("IDSH"), {memo});
                    if (idsh)
                        rs_.Fields(QStringLiteral("IDSH")).SetValue(*idsh);
                }
                break;
            }
            case 3: {
                rs_.Fields(QStringLiteral("pcodspec")).SetValue(dao::FieldValue(true));
                // The digit copies the registration books filter on, as the start-up repair makes them.
                for (const auto& [number, copy] : {std::pair{"REGNOM", "REGNOMF"}, std::pair{"REGNOMMED", "REGNOMMEDF"}}) {
                    const QString digits =
                        DigitsOnly(rs_.Fields(QString::fromLatin1(number)).Value().toString().remove(QLatin1Char(' ')));
                    rs_.Fields(QString::fromLatin1(copy))
                        .SetValue(digits.isEmpty() ? dao::FieldValue::Null() : dao::FieldValue(digits));
                }
                break;
            }
            case 5:
                rs_.Fields(QStringLiteral("SORT")).SetValue(rs_.Fields(QStringLiteral("IDN")).Value());
                // A row of the type "Курсовая работа (проект)" is a course work: its final grades
                // take the grades of a sheet's "(курсовая работа)" column.
                if (rs_.Fields(QStringLiteral("OcPONagr")).Value().toLong() == 2)
                    rs_.Fields(QStringLiteral("kursovaya")).SetValue(dao::FieldValue(true));
                break;
            case 16: {
                const dao::FieldValue level = rs_.Fields(QStringLiteral("level2")).Value();
                if (level.isNull() || level.isEmpty())
                    break;
                const auto n = db_.FirstRowValue(QStringLiteral("SELECT Count(*) AS n FROM SPMED WHERE NAIM=? AND level2=?;"),
                                                 QStringLiteral("n"), {rs_.Fields(QStringLiteral("NAIM")).Value(), level});
                if (KeyOf(n) > 0)
                    b.Fail(QStringLiteral("уже есть в справочнике"));
                break;
            }
            default: break;
            }
        } catch (const dao::DaoError& e) {
            b.Fail(QStringLiteral("не удалось заполнить строку: ") + detail::DaoErrorText(e));
        }
    }

    void GradeRowRule(const ImportListRow& row, RowBuild& b)
    {
        const int family = ctx_.importDocFamily == 0 ? 0 : ctx_.importDocFamily - 1;
        rs_.Fields(QStringLiteral("VidDokum")).SetValue(dao::FieldValue(family));
        const QString group = row.cells.value(0).trimmed();
        // The group by its name, or by "name(Kazakh name)" as the window's group filter shows it.
        const qint64 groupId = KeyOf(db_.FirstRowValue(
            QStringLiteral("SELECT IDG FROM SPGRUP WHERE UCASE(NAIM)=? OR UCASE(NAIM & \"(\" & NAIMKZ & \")\")=?;"),
            QStringLiteral("IDG"), {dao::FieldValue(group.toUpper()), dao::FieldValue(group.toUpper())}));
        if (groupId < 1) {
            b.Fail(QStringLiteral("не найдена учебная группа ") + Quoted(group));
            return;
        }
        const QString fam = row.cells.value(1).trimmed(), im = row.cells.value(2).trimmed(), otch = row.cells.value(3).trimmed();
        // An empty name cell matches a name stored empty or missing.
        const qint64 studentId = KeyOf(db_.FirstRowValue(
            QStringLiteral("SELECT ID FROM SPSTUD WHERE UCASE(Nz(FAM,\"\"))=? AND UCASE(Nz(IM,\"\"))=? "
                           "AND UCASE(Nz(OTCH,\"\"))=? AND IDG=?;"),
            QStringLiteral("ID"),
            {dao::FieldValue(fam.toUpper()), dao::FieldValue(im.toUpper()), dao::FieldValue(otch.toUpper()),
             dao::FieldValue(int(groupId))}));
        rs_.Fields(QStringLiteral("ID")).SetValue(dao::FieldValue(int(studentId)));
        if (studentId == 0) {
            b.Fail(QStringLiteral("не найден студент ") + Quoted(QStringList{fam, im, otch}.join(QLatin1Char(' ')).simplified()) +
                   QStringLiteral(" в группе ") + Quoted(group));
            return;
        }
        rs_.Fields(QStringLiteral("SORT")).SetValue(rs_.Fields(QStringLiteral("IDE")).Value());
    }
};

// A recordset that adds rows to the table; it reads none of the rows there.
std::unique_ptr<dao::Recordset> NewRowsOf(dao::Database& db, const QString& table)
{
    return db.OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE False;").arg(table), dao::dbOpenDynaset);
}

void RemoveMarked(QVector<ImportListRow>& rows)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const ImportListRow& r) { return r.text == kRemove; }),
               rows.end());
}

}  // namespace

bool ImportYesNo(const QString& cell)
{
    const QString u = cell.toUpper();
    for (const char* yes : {"МУЖСКОЙ", "ДА", "1", "TRUE", "ЗАГОЛОВОК РАЗДЕЛА", "ЗАГОЛОВОК РАЗДЕЛА (БӨЛІМ ТАҚЫРЫП)"}) {
        if (u == QString::fromUtf8(yes))
            return true;
    }
    return false;  // "ЖЕНСКИЙ" and anything else
}

QVector<int> TargetFieldTypes(dao::Database& db, const QString& table, const ImportColumnSet& set)
{
    const std::optional<dao::TableDef> def = db.GetTableDef(table);
    QVector<int> types(set.size(), 0);
    if (!def)
        throw dao::DaoError::Make(dao::err::TableNotFound, table);
    for (int j = 0; j < set.size(); ++j) {
        if (set.ImportFields[j].isEmpty())
            continue;
        const dao::FieldDef* f = def->field(set.ImportFields[j]);
        if (!f)
            throw dao::DaoError::Make(dao::err::ItemNotFound, set.ImportFields[j]);
        types[j] = f->type;
    }
    return types;
}

QString ProblemListText(const QString& head, const QVector<RowProblem>& problems)
{
    QVector<RowProblem> sorted = problems;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RowProblem& a, const RowProblem& b) { return a.sheetRow < b.sheetRow; });
    QStringList lines{head};
    const int shown = std::min<int>(20, sorted.size());
    for (int i = 0; i < shown; ++i)
        lines << QStringLiteral("Строка %1: %2").arg(sorted[i].sheetRow).arg(sorted[i].reason);
    if (sorted.size() > shown)
        lines << QStringLiteral("и ещё %1.").arg(sorted.size() - shown);
    return lines.join(QLatin1Char('\n'));
}

QString CheckResultText(const PassResult& check)
{
    auto rowCount = [](const QVector<RowProblem>& problems) {
        QSet<int> rows;
        for (const RowProblem& p : problems)
            rows.insert(p.sheetRow);
        return int(rows.size());
    };
    QStringList parts;
    if (!check.problems.isEmpty())
        parts << ProblemListText(QStringLiteral("Не прошли проверку строк: %1.").arg(rowCount(check.problems)), check.problems);
    if (!check.emptied.isEmpty())
        parts << ProblemListText(QStringLiteral("Строк, которые будут импортированы с пустыми графами: %1.")
                                     .arg(rowCount(check.emptied)),
                                 check.emptied);
    return parts.join(QStringLiteral("\n\n"));
}

PassResult CheckImportRows(dao::Database& db, const ImportContext& ctx, QVector<ImportListRow>& rows,
                           const PassProgress& progress)
{
    PassResult result;
    const QString table = ImportTableOf(ctx.code);
    std::vector<bool> fails(size_t(rows.size()), false);
    try {
        // Nothing of the check stays, not even a used-up key: its transaction always rolls back.
        detail::Transaction transaction(db);
        auto rs = NewRowsOf(db, table);
        RowBuilder builder(db, ctx, *rs, table, int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            if (progress && !progress(i, int(rows.size()))) {
                PassResult stopped;
                stopped.cancelled = true;
                return stopped;
            }
            const ImportListRow& row = rows[i];
            RowBuild b;
            try {
                rs->AddNew();
                b = builder.Build(row);
                rs->CancelUpdate();
            } catch (const dao::DaoError& e) {
                b.Fail(QStringLiteral("не удалось проверить строку: ") + detail::DaoErrorText(e));
                try {
                    rs->CancelUpdate();
                } catch (...) {
                }
            }
            if (b.passes) {
                ++result.count;
                for (const QString& note : b.valuesNotTaken)
                    result.emptied.push_back({row.sheetRow, note});
            } else {
                fails[size_t(i)] = true;
                result.problems.push_back({row.sheetRow, b.reason});
            }
        }
        builder.KeepTableValues();
    } catch (const dao::DaoError& e) {
        detail::PassFailed(result, e);
        return result;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (fails[size_t(i)])
            rows[i].text = kRemove;
    }
    RemoveMarked(rows);
    // Later rows of the file that repeat a unique value of an earlier one (exact comparison):
    // a row is dropped when a row kept before it holds the same text in a unique column.
    QVector<int> unique;
    for (int j = 0; j < ctx.set.size(); ++j) {
        if (ctx.set.ImportKeyFlags[j] == kKeyUnique)
            unique.push_back(j);
    }
    if (!unique.isEmpty()) {
        std::vector<QHash<QString, int>> firstHolder(size_t(unique.size()));  // value -> row kept with it
        for (int s = 0; s < rows.size(); ++s) {
            int repeats = -1;
            for (int u = 0; u < unique.size(); ++u) {
                const auto it = firstHolder[size_t(u)].constFind(rows[s].cells.value(unique[u]));
                if (it != firstHolder[size_t(u)].cend() && (repeats < 0 || *it < repeats))
                    repeats = *it;
            }
            if (repeats >= 0) {
                rows[s].text = kRemove;
                result.problems.push_back({rows[s].sheetRow, QStringLiteral("повторяет строку %1").arg(rows[repeats].sheetRow)});
                continue;
            }
            for (int u = 0; u < unique.size(); ++u)
                firstHolder[size_t(u)].insert(rows[s].cells.value(unique[u]), s);
        }
    }
    const int before = rows.size();
    RemoveMarked(rows);
    result.count -= before - rows.size();
    return result;
}

PassResult ImportRowsPass(dao::Database& db, const ImportContext& ctx, const QVector<ImportListRow>& rows,
                          const std::function<bool(const QVector<RowProblem>&, int saved)>& writeRest,
                          const PassProgress& progress)
{
    PassResult result;
    const int selected = int(std::count_if(rows.begin(), rows.end(), [](const ImportListRow& r) { return r.selected; }));
    const bool onlySelected = selected >= 2;
    const int total = onlySelected ? selected : int(rows.size());
    const QString table = ImportTableOf(ctx.code);
    // What a check kept is for this pass only: once it has written, the table is another.
    struct ForgetKept {
        ~ForgetKept() { Kept().clear(); }
    } forget;
    try {
        detail::Transaction transaction(db);
        const int level = db.TransactionLevel();
        auto rs = NewRowsOf(db, table);
        RowBuilder builder(db, ctx, *rs, table, int(rows.size()));
        int done = 0;
        for (const ImportListRow& row : rows) {
            if (onlySelected && !row.selected)
                continue;
            if (progress && !progress(done++, total)) {
                // Stopped: the transaction rolls back as it goes out of scope.
                PassResult stopped;
                stopped.cancelled = true;
                return stopped;
            }
            // A row is written by one INSERT, which the database undoes whole when it fails: a
            // row that fails leaves nothing of itself behind.
            try {
                rs->AddNew();
                const RowBuild b = builder.Build(row);
                if (b.passes) {
                    const auto keys = builder.PendingKeys();
                    rs->Update();
                    builder.RowSaved(keys);
                    ++result.count;
                } else {
                    rs->CancelUpdate();
                    result.leftOut.push_back({row.sheetRow, b.reason});
                }
            } catch (const dao::DaoError& e) {
                // The database gave up the whole transaction (a full disk): the pass fails as a
                // whole, and no later row is written outside it.
                if (db.TransactionLevel() < level)
                    throw;
                try {
                    rs->CancelUpdate();
                } catch (...) {
                }
                result.problems.push_back({row.sheetRow, detail::DaoErrorText(e)});
            }
        }
        rs.reset();
        detail::CommitWrittenRows(transaction, result, writeRest);
    } catch (const dao::DaoError& e) {
        detail::PassFailed(result, e);
    }
    return result;
}

}  // namespace import
