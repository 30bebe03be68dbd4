#include "data/repairs.h"

#include "data/app_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"

#include <vector>

namespace {

// The digits of a registration number as the books compare them: blanks and every other
// character that is not 0-9 dropped; leading zeros kept.
QString NumberDigits(const dao::FieldValue& v)
{
    return DigitsOnly(v.toString().remove(QLatin1Char(' ')));
}

// Whether the stored copy must change for these digits, and to what.
bool NewCopy(const dao::FieldValue& stored, const QString& digits, dao::FieldValue* value)
{
    const QString current = stored.toString();
    if (!digits.isEmpty()) {
        *value = dao::FieldValue(digits);
        return current != digits;
    }
    // No number: Null, or the "0" that the record card writes, are already no copy.
    *value = dao::FieldValue::Null();
    return !(current.isEmpty() || current == QLatin1String("0"));
}

}  // namespace

void FillMissingExamDocKind(dao::Database& db)
{
    try {
        db.Execute(QStringLiteral("update exam set viddokum = 0 where isnull(viddokum);"));
    } catch (...) {
    }
}

void UpdateRegNomKeys(dao::Database& db)
{
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = db.OpenRecordset(QStringLiteral("select * from spstud;"), dao::dbOpenDynaset);
    } catch (...) {
        return;
    }
    bool inTransaction = false;
    int level = 0;
    try {
        db.BeginTrans();
        inTransaction = true;
        level = db.TransactionLevel();
    } catch (...) {
    }
    try {
        while (!rs->Eof()) {
            try {
                const QString diploma = NumberDigits(rs->Fields(QStringLiteral("REGNOM")).Value());
                const QString medical = NumberDigits(rs->Fields(QStringLiteral("REGNOMMED")).Value());
                dao::FieldValue diplomaCopy, medicalCopy;
                const bool diplomaChanged =
                    NewCopy(rs->Fields(QStringLiteral("regnomf")).Value(), diploma, &diplomaCopy);
                const bool medicalChanged =
                    NewCopy(rs->Fields(QStringLiteral("regnommedf")).Value(), medical, &medicalCopy);
                if (diplomaChanged || medicalChanged) {
                    rs->Edit();
                    if (diplomaChanged)
                        rs->Fields(QStringLiteral("regnomf")).SetValue(diplomaCopy);
                    if (medicalChanged)
                        rs->Fields(QStringLiteral("regnommedf")).SetValue(medicalCopy);
                    try {
                        rs->Update();
                    } catch (...) {
                        rs->CancelUpdate();
                    }
                }
            } catch (...) {
                // The row stays as it was.
            }
            if (inTransaction && db.TransactionLevel() < level) {
                // The database gave up the pass's transaction (a full disk): nothing of the pass
                // stays, and no later row is written outside it.
                inTransaction = false;
                break;
            }
            rs->MoveNext();
        }
    } catch (...) {
    }
    try {
        rs->Close();
    } catch (...) {
    }
    if (inTransaction) {
        try {
            db.CommitTrans();
        } catch (...) {
            try { db.Rollback(); } catch (...) {}
        }
    }
}

bool ShiftSortOrder(dao::Database& db, std::int32_t afterSort, std::int32_t parentId, const QString& tableName)
{
    if (tableName != QLatin1String("exam") && tableName != QLatin1String("spnagr"))
        return false;
    const bool exam = tableName == QLatin1String("exam");
    const QString keyName = exam ? QStringLiteral("ide") : QStringLiteral("idn");
    // Every row moves, or none does: one transaction (a savepoint inside a caller's transaction).
    bool inTransaction = false;
    try {
        std::vector<dao::FieldValue> keys;
        auto rs = db.OpenRecordset(QStringLiteral("select ") + keyName + QStringLiteral(" from ") + tableName +
                                       QStringLiteral(" where sort>? and ") +
                                       (exam ? QStringLiteral("id=?") : QStringLiteral("idg=?")) +
                                       QStringLiteral(" order by sort;"),
                                   dao::dbOpenForwardOnly, {dao::FieldValue(afterSort), dao::FieldValue(parentId)});
        for (; !rs->Eof(); rs->MoveNext())
            keys.push_back(rs->Fields(0).Value());
        rs->Close();
        if (keys.empty())
            return false;
        db.BeginTrans();
        inTransaction = true;
        // Highest first, so that no two rows ever share an order on the way.
        const QString raise = QStringLiteral("update ") + tableName + QStringLiteral(" set sort=sort+1 where ") +
                              keyName + QStringLiteral("=?;");
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            db.Execute(raise, {*it});
        db.CommitTrans();
        return true;
    } catch (const dao::DaoError& e) {
        if (inTransaction) {
            try {
                db.Rollback();
            } catch (...) {
            }
        }
        ui::Dialogs::Message(QStringLiteral("Не удалось добавить строку. Ошибка: ") + QString::number(e.number()) +
                                 QStringLiteral(" ") + e.description(),
                             ui::Buttons::OK, ui::Icon::Warning);
        return false;
    }
}

void FillMissingExamDocKind()
{
    if (const auto db = AppDatabase; db && db->IsOpen())
        FillMissingExamDocKind(*db);
}

void UpdateRegNomKeys()
{
    if (const auto db = AppDatabase; db && db->IsOpen())
        UpdateRegNomKeys(*db);
}

bool ShiftSortOrder(std::int32_t afterSort, std::int32_t parentId, const QString& tableName)
{
    const auto db = AppDatabase;
    if (!db || !db->IsOpen())
        return false;
    return ShiftSortOrder(*db, afterSort, parentId, tableName);
}
