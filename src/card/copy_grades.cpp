#include "card/copy_grades.h"

#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"

namespace card {

bool CopyStudentGrades(CardFields& card, dao::Database& db, int sourceStudentId, int newStudentId)
{
    const auto has = db.FirstRowValue(QStringLiteral("SELECT Count(IDE) AS n FROM EXAM WHERE ID=?"),
                                      QStringLiteral("n"), {dao::FieldValue(sourceStudentId)});
    if (!has || has->toLong() <= 0)
        return true;
    // Unanswered (the end of the session), the save stops and nothing is written: "Отмена".
    const auto ask = [&](const QString& text) {
        return ui::Dialogs::Message(text, ui::Buttons::YesNoCancel, ui::Icon::Question, {}, card.DialogParent(),
                                    ui::Answer::No, ui::SafeAnswer{ui::Answer::Cancel});
    };
    ui::Answer a = ask(QStringLiteral(
        "У копируемого студента уже был заполнен список дисциплин и итоговых оценок. Копировать список дисциплин?"));
    if (a == ui::Answer::Cancel)
        return false;
    if (a != ui::Answer::Yes)
        return true;
    a = ask(QStringLiteral("Копировать дисциплины вместе с итоговыми отметками?"));
    if (a == ui::Answer::Cancel)
        return false;
    const bool withGrades = a == ui::Answer::Yes;

    auto source = db.OpenRecordset(QStringLiteral("SELECT * FROM EXAM WHERE ID=? ORDER BY SORT, IDE"),
                                   dao::dbOpenSnapshot, {dao::FieldValue(sourceStudentId)});
    // New rows only: an empty dynaset of the table, so that no existing grade row is read.
    auto target = db.OpenRecordset(QStringLiteral("SELECT * FROM EXAM WHERE IDE=-1"), dao::dbOpenDynaset);
    static const char* const kCopied[] = {"IDD", "NAIM", "NAIMKZ", "CH", "CHKZ", "IDZ", "LINE", "kursovaya", "OcPO",
                                          "VidDokum"};
    while (!source->Eof()) {
        target->AddNew();
        target->Fields(QStringLiteral("ID")) = dao::FieldValue(newStudentId);
        for (const char* column : kCopied) {
            const QString c = QString::fromUtf8(column);
            target->Fields(c) = source->Fields(c).Value();
        }
        if (withGrades)
            target->Fields(QStringLiteral("IDB")) = source->Fields(QStringLiteral("IDB")).Value();
        target->Fields(QStringLiteral("SORT")) = target->Fields(QStringLiteral("IDE")).Value();
        target->Update();
        source->MoveNext();
    }
    return true;
}

}  // namespace card
