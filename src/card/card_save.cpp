/*
 * Carries out the card's OK: it finds the row again, runs the checks, writes the pages and their
 * dependent rows in one transaction, and tells the dialog whether to stay open. SaveCard drives
 * the sequence and the helpers above it serve single kinds. Rules of single tables come in through
 * Hooks(), where an absent hook is skipped. The steps share the recordset, whose row is filled by
 * several of them before one Update, and app::CurRecordId, which is put back when the save is
 * undone.
 */
#include "card/card_save.h"

#include "card/card_messages.h"
#include "card/page_check.h"
#include "card/page_write.h"
#include "data/app_database.h"
#include "data/log.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_text.h"
#include "platform/ui/close_deferral.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <memory>

namespace card {
namespace {

const QChar kQuote = QLatin1Char('"');

void Warn(CardFields& card, const QString& text, ui::Icon icon = ui::Icon::Warning)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, icon, {}, card.DialogParent());
}

// A save whose every write was undone (its transaction rolled back): nothing of it is stored,
// the table holds what it held, and the card stays open with the values as typed.
QString RolledBackSaveText(int number, const QString& description)
{
    return QStringLiteral("Возникла ошибка при сохранении данных. Запись не сохранена: все изменения отменены, "
                          "данные в справочнике остались прежними. Ошибка: ") +
           QString::number(number) + QLatin1Char(' ') + description;
}

// Reports a missing or closed database as a DaoError, so callers handle it in the same catch as a
// failed query.
dao::Database& Db()
{
    if (!AppDatabase || !AppDatabase->IsOpen())
        throw dao::DaoError::Make(dao::err::ObjectClosed);
    return *AppDatabase;
}

// Speciality codes: the duplicate of the composed value, then both fields required.
// False when the OK ends.
bool CheckSpecialityCode(CardFields& card)
{
    // A page with fewer than two rows has no code and name to compare, so the check passes.
    const PageTable page = card.Page(0);
    if (page.size() < 2)
        return true;
    // Composed exactly as SaveCard stores it, so the search compares like with like.
    const QString value = SpecialityCodeValue(card.Text(0, 0), card.Text(0, 1));
    QString sql = QStringLiteral("SELECT count(idsh) as dd FROM spshablon WHERE CodNP=?");
    dao::Params params{dao::FieldValue(value)};
    // A stored row is left out of its own search; otherwise saving it with the same code would
    // report a duplicate. A copy is saved as new, so its source row does count.
    if (!card.SaveAsNew()) {
        sql += QStringLiteral(" AND idsh<>?");
        params.emplace_back(card.RecordId());
    }
    sql += QLatin1Char(';');
    std::optional<dao::FieldValue> count;
    try {
        count = Db().FirstRowValue(sql, QStringLiteral("dd"), params);
    } catch (const dao::DaoError& e) {
        ShowSaveError(card, e.number(), e.description());
        card.Focus(0, 0);
        return false;
    }
    const QString code = QString::fromUtf8(page[0].caption);
    const QString name = QString::fromUtf8(page[1].caption);
    if (count && count->toDouble() > 0) {
        Warn(card, QStringLiteral("Значение полей ") + kQuote + code + kQuote + QStringLiteral(" и ") + kQuote + name +
                       kQuote + QStringLiteral(" уже имеется в другой строке справочника. Измените введенное значение."));
        card.Focus(0, 0);
        return false;
    }
    const QString required = QStringLiteral("Необходимо обязательно указать значение поля  ");
    if (card.Text(0, 0).trimmed().isEmpty()) {
        Warn(card, required + kQuote + code + kQuote + QLatin1Char('.'));
        card.Focus(0, 0);
        return false;
    }
    if (card.Text(0, 1).trimmed().isEmpty()) {
        Warn(card, required + kQuote + name + kQuote + QLatin1Char('.'));
        card.Focus(0, 1);
        return false;
    }
    return true;
}

// An existing group without a medical speciality whose students hold medical certificates.
// False when the OK ends.
bool CheckGroupMedical(CardFields& card)
{
    // The row is found by its caption, so this text must match the field table; if it is not
    // found, the check passes.
    const auto row = FindCaption(QStringLiteral("Медицинская специальность"), card.Page(0));
    if (!row || card.ListIndex(0, *row) >= 0 || card.SaveAsNew())
        return true;
    std::optional<dao::FieldValue> count;
    try {
        // Joining with an empty text turns Null into empty, so Null, empty and "0" all mean that
        // no certificate was issued.
        count = Db().FirstRowValue(
            QStringLiteral("select count(id) as d from spstud inner join spgrup on spgrup.idg=spstud.idg where \"\" & "
                           "regnommed<>\"\" and \"\" & regnommed<>\"0\" and spgrup.idg=?;"),
            QStringLiteral("d"), {dao::FieldValue(card.RecordId())});
    } catch (const dao::DaoError& e) {
        ShowSaveError(card, e.number(), e.description());
        return false;
    }
    if (count && count->toDouble() > 0) {
        Warn(card,
             QStringLiteral("В данной группе есть выпускники, которым выдан медицинский сертификат (поле "
                            "\"Регистрационный номер медицинского сертификата\" заполнено у выпускника), поэтому, "
                            "пожалуйста, выберите медицинскую специальность."),
             ui::Icon::Information);
        card.Focus(0, *row);
        return false;
    }
    return true;
}

// A hook that is not installed counts as passed.
bool Passes(const std::function<bool(CardFields&)>& hook, CardFields& card)
{
    return !hook || hook(card);
}

// The numeric keys of a student's registration numbers.
void SetStudentNumberKeys(dao::Recordset& row)
{
    // Reads the numbers back from the row being edited, so the pages must be written before this
    // and Update must come after it. A Null REGNOMMED gives the key "0", while a Null REGNOM
    // leaves REGNOMF as it was.
    const dao::FieldValue med = row.Fields(QStringLiteral("REGNOMMED")).Value();
    row.Fields(QStringLiteral("REGNOMMEDF")).SetValue(dao::FieldValue(RegNumberDigits(med.isNull() ? QString() : med.toString())));
    const dao::FieldValue reg = row.Fields(QStringLiteral("REGNOM")).Value();
    if (!reg.isNull())
        row.Fields(QStringLiteral("REGNOMF")).SetValue(dao::FieldValue(RegNumberDigits(reg.toString())));
}

// The first page and, on the student card, its other pages.
template <typename F>
void ForEachPage(const CardFields& card, F f)
{
    // Stops at the first page for which f returns false. For kinds other than 3 the loop ends at
    // the first code that is not 0.
    for (int code : kPageCodes) {
        if (code != 0 && card.Kind() != 3)
            break;
        if (!f(code))
            break;
    }
}

}  // namespace

QString RegNumberDigits(const QString& number)
{
    const QString digits = DigitsOnly(QString(number).remove(QLatin1Char(' ')));
    // A number without digits gives "0", so the key does not become an empty text.
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

// Blanks are taken out of the code because the first blank of the stored value is where
// CardRow::Read splits it. "12 34" and " Name" give "1234 Name"; an empty code gives just "Name",
// without a leading blank.
QString SpecialityCodeValue(const QString& code, const QString& name)
{
    const QString c = QString(code).remove(QLatin1Char(' ')).trimmed();
    const QString n = name.trimmed();
    QString v = c;
    if (!c.isEmpty())
        v += QLatin1Char(' ');
    return v + n;
}

// The order is fixed: row, checks, transaction, then the steps that follow a stored record. Stay
// keeps the dialog open with its values, and `state` is changed only when the row is unavailable
// or the save has succeeded.
SaveOutcome SaveCard(CardFields& card, CardSaveState& state)
{
    const int kind = card.Kind();
    CardHooks& hooks = Hooks();

    // Find card: its OK is the search.
    if (kind == 18) {
        // Reported as a search even if no search rule is installed.
        if (hooks.findNext)
            hooks.findNext(card);
        return SaveOutcome::Searched;
    }

    const bool asNew = card.SaveAsNew();
    const QString table = CardTableName(kind);
    const QString key = CardKeyField(kind);

    // The row of an existing record; it is gone when another step removed it meanwhile.
    std::unique_ptr<dao::Recordset> rs;
    if (!asNew) {
        bool present = false;
        try {
            // A failure to open the row or to start its edit is treated like a missing row:
            // `present` stays false and the card turns read-only below.
            rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + key +
                                        QStringLiteral("=?"),
                                    dao::dbOpenDynaset, {dao::FieldValue(card.RecordId())});
            if (!rs->Eof()) {
                rs->Edit();
                present = true;
            }
        } catch (const dao::DaoError&) {
        }
        if (!present) {
            Warn(card, QStringLiteral("Извините, но эта строка (или соседняя строка) данного справочника редактируется "
                                      "другим пользователем. Одновременное внесение изменений несколькими "
                                      "пользователями в одну строку может привести к порче данных. Попробуйте "
                                      "отредактировать строку в другое время. Сейчас возможен только просмотр."));
            state.readOnly = true;
            state.modified = false;
            return SaveOutcome::Close;
        }
    }

    // Comes after the row test, so the user hears about an unavailable row even without having
    // changed anything.
    if (!state.modified)
        return SaveOutcome::Close;

    // Checks; nothing is written until all pass.
    if (kind == 21 && !state.batchRowLoaded && !Passes(hooks.validateBlankBatch, card))
        return SaveOutcome::Stay;
    // This kind's two fields go into the one column CodNP, so it has its own check in place of the
    // page checks.
    if (kind == 17) {
        if (!CheckSpecialityCode(card))
            return SaveOutcome::Stay;
    } else {
        bool failed = false;
        ForEachPage(card, [&](int code) {
            // CheckCardPage returns true for a failure, so the result is inverted to stop at the
            // first failing page and leave the later ones unchecked.
            failed = CheckCardPage(card, code);
            return !failed;
        });
        if (failed)
            return SaveOutcome::Stay;
    }
    // The table rules run after the page checks, so they see only pages that have passed those.
    if (kind == 0 && !Passes(hooks.checkFinalGradeRow, card))
        return SaveOutcome::Stay;
    if (kind == 5 && !Passes(hooks.checkCurriculumRow, card))
        return SaveOutcome::Stay;
    if (kind == 2 && !Passes(hooks.checkDisciplineRow, card))
        return SaveOutcome::Stay;
    if (kind == 3 && !Passes(hooks.checkStudentRegNumbers, card))
        return SaveOutcome::Stay;
    if (kind == 4 && !CheckGroupMedical(card))
        return SaveOutcome::Stay;

    // The end of the session came while a check asked: nothing is written that was not confirmed
    // to the end (the card's edits are then given up as it closes).
    if (ui::work::SessionEnding())
        return SaveOutcome::Stay;

    // One transaction from the row's write to its last dependent row.
    const int savedRecordId = app::CurRecordId;
    // Declared outside the try so that the rollback can reach it; it is used there only once a
    // transaction has begun.
    dao::Database* db = nullptr;
    bool inTransaction = false;
    // True when nothing of the save is left in the database.
    auto rollback = [&] {
        // Stays true if no transaction was started, since then nothing was written either.
        bool undone = true;
        if (inTransaction) {
            try {
                db->Rollback();
            } catch (...) {
                // The database may have given the transaction up itself (a full disk): then
                // there is nothing left to roll back.
                undone = db->IsOpen() && db->TransactionLevel() == 0;
            }
            inTransaction = false;
        }
        // The write sets this to the new key before the row is stored, so an undone save must not
        // leave it pointing at a row that does not exist.
        app::CurRecordId = savedRecordId;
        return undone;
    };
    // The failure of the save, said once and logged: that nothing was stored when the rollback
    // undid every write, else the request to look at what is there.
    const auto failed = [&](int number, const QString& description) {
        // Rolls back before the box appears, so the transaction is not held open while the user
        // reads the message.
        const bool undone = rollback();
        WriteLog(QStringLiteral("Ошибка сохранения записи в таблицу ") + table + QStringLiteral(": ") +
                 QString::number(number) + QLatin1Char(' ') + description +
                 (undone ? QStringLiteral(" (изменения отменены)") : QStringLiteral(" (отмена изменений не удалась)")));
        if (undone)
            Warn(card, RolledBackSaveText(number, description));
        else
            ShowSaveError(card, number, description);
    };
    int newKey = 0;
    bool openOffice = false;
    try {
        // Inside the try, so that a database closed since the checks is reported as a failed save.
        db = &Db();
        db->BeginTrans();
        inTransaction = true;
        if (asNew) {
            // A new row: an updatable recordset over the table that reads no row.
            rs = db->OpenRecordset(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0"),
                                   dao::dbOpenDynaset);
            rs->AddNew();
            // The key is read right after AddNew, before Update, because the steps below need it.
            // For an existing row newKey stays 0.
            newKey = int(rs->Fields(key).Value().toDouble());
            if (kind == 5) {
                rs->Fields(QStringLiteral("sort")).SetValue(dao::FieldValue(newKey));
            } else if (kind == 0) {
                rs->Fields(QStringLiteral("sort")).SetValue(dao::FieldValue(newKey));
                // Families 0 and 1 both give 0; from there on the value is one less, so 3 gives 2.
                rs->Fields(QStringLiteral("viddokum"))
                    .SetValue(dao::FieldValue(app::CurDocFamily == 0 ? 0 : app::CurDocFamily - 1));
            }
        }
        if (kind == 17) {
            rs->Fields(QStringLiteral("CodNP")).SetValue(dao::FieldValue(SpecialityCodeValue(card.Text(0, 0), card.Text(0, 1))));
        } else {
            // Returning true each time makes the loop go through every page the card has.
            ForEachPage(card, [&](int code) {
                WriteCardPage(card, code, *rs);
                return true;
            });
        }
        // Goes from the source row's key to the new one. If the hook returns false, the save is
        // undone here without a further message and the card stays open.
        if (kind == 3 && card.IsCopy() && hooks.copyStudentGrades &&
            !hooks.copyStudentGrades(card, *db, card.RecordId(), newKey)) {
            rollback();
            return SaveOutcome::Stay;
        }
        // Must follow the page writes, since the keys are derived from the numbers just put into
        // the row.
        if (kind == 3)
            SetStudentNumberKeys(*rs);
        if (asNew)
            app::CurRecordId = newKey;
        if ((kind == 0 || kind == 5) && hooks.noteGradeRowKeys)
            hooks.noteGradeRowKeys(card, *rs);
        // The status is read back from the row after the page was written. With a status other
        // than 0 the date becomes today's, at each such save.
        if (kind == 22) {
            const dao::FieldValue status = rs->Fields(QStringLiteral("status")).Value();
            if (!status.isNull() && status.toDouble() != 0)
                rs->Fields(QStringLiteral("dateVid")).SetValue(dao::FieldValue(QDate::currentDate()));
        }
        // Changes the same row, so it has to run before Update.
        if (kind == 21 && !state.batchRowLoaded && hooks.setBatchPart)
            hooks.setBatchPart(card, *rs);
        if (kind == 15) {
            const dao::FieldValue ooo = rs->Fields(QStringLiteral("OOo")).Value();
            // The leading "0" makes Null or an empty text read as 0. "2" becomes "02" and gives
            // true, "1" gives false. The result waits in a local variable and is published only
            // after the commit.
            openOffice = dao::VbVal(QStringLiteral("0") + (ooo.isNull() ? QString() : ooo.toString())) > 1;
        }

        rs->Update();
        if (kind == 15) {
            if (shell::MainWindow* main = shell::MainWindow::Instance())
                main->ПоказатьРеестр();
        }
        // After Update, so that the receipt's row is written first, and before the commit, so that
        // an exception here takes back the receipt together with its blanks.
        if (kind == 21 && !state.batchRowLoaded && hooks.createBatchBlanks)
            hooks.createBatchBlanks(card, *db, newKey);
        db->CommitTrans();
        // Cleared only once the commit has returned; if the commit throws, the rollback is still
        // tried.
        inTransaction = false;
    } catch (const dao::DaoError& e) {
        failed(e.number(), e.description());
        return SaveOutcome::Stay;
    } catch (const std::exception& e) {
        // An exception from outside the database has no error number, so 0 is shown and logged.
        failed(0, QString::fromLocal8Bit(e.what()));
        return SaveOutcome::Stay;
    }

    app::DialogResult = true;
    if ((kind == 0 || kind == 5) && hooks.offerSubheaderRow) {
        // The record is already stored at this point, so an exception from the offer is swallowed;
        // otherwise a finished save would look like a failed one.
        try {
            hooks.offerSubheaderRow(card);
        } catch (...) {
        }
    }
    if (kind == 15)
        app::UseOpenOffice = openOffice;
    // The counter starts again from 0 after 30000, so a reader can rely on it having changed but
    // not on it having grown.
    app::DataChangeCount = app::DataChangeCount + 1;
    if (app::DataChangeCount > 30000)
        app::DataChangeCount = 0;
    state.modified = false;
    return SaveOutcome::Saved;
}

}  // namespace card
