/*
 * Puts a grade on a student's final-grade rows and works out the total hours of a list, both for a
 * reference window the user is looking at. Grading goes by which list holds the focus: the whole
 * student from the upper one, the selected rows from the lower one. The totals run over the final
 * grades or the curriculum, depending on the window kind, and go through one sequence of steps
 * with the table and column names swapped. Each job first settles what it will touch and asks or
 * warns, then writes inside one transaction, reloads the list and restores a selection. Rows are
 * remembered by key or id, because positions may change with the reload.
 */
#include "import/grade_tools.h"

#include "import/import_common.h"
#include "data/app_database.h"
#include "data/repairs.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLocale>

#include <algorithm>
#include <optional>

namespace import {

namespace {

using detail::Transaction;

// Brings a looked-up value to a plain int. Callers count on a missing row giving 0, so 0 means "no
// such record" throughout this code.
int ToInt(const std::optional<dao::FieldValue>& v)
{
    return int(detail::NumberOf(v));
}

const QString kGradingText = QStringLiteral("Идет запись оценок...");
// Discipline names are compared with this text and the next one in full, colon included, so a
// changed character here stops the existing heading rows from being recognised.
const QString kTotalHeader = QStringLiteral("ВСЕГО часов теоретического обучения:");
const QString kAuditoriumHeader = QStringLiteral("в том числе аудиторных часов:");

void Info(const QString& text, QWidget* parent)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Information, {}, parent);
}

// Id of the selected row, or 0 when nothing is selected. Keys have the form "R" plus the id, as
// the search at the end of CalcTotalHours builds them, so "R15" stands for 15.
int SelectedId(const refbook::ListView& list)
{
    const int row = list.SelectedRow();
    return row < 0 ? 0 : KeyToId(dao::FieldValue(list.Key(row))).toLong();
}

// The grade kind of a mark code; 0 when missing or when the query fails.
int GradeKindId(dao::Database& db, const QString& mark)
{
    try {
        return ToInt(db.FirstRowValue(QStringLiteral("SELECT * FROM SPBALL WHERE ((SPBALL.OCEN)=?);"), QStringLiteral("IDB"),
                                      {dao::FieldValue(mark)}));
    } catch (const dao::DaoError&) {
        return 0;
    }
}

// The "х" grade kind (Latin or Cyrillic letter), 0 when there is none.
int CrossGradeKind(dao::Database& db)
{
    try {
        return ToInt(db.FirstRowValue(
            QStringLiteral("select * from spball where (naim=\"x\" or naim=\"х\") and (ocen=\"x\" or ocen=\"х\");"),
            QStringLiteral("idb")));
    } catch (const dao::DaoError&) {
        return 0;
    }
}

const QString kMissingGrade = QStringLiteral(
    "Такая оценка не найдена в справочнике \"Виды оценок\". Сначала введите виды оценок. Необходимо, чтобы в справочнике "
    "были оценки с баллами 3, 4, 5, зачет помечается знаком + (плюс) в графе \"Балл\".");

// Selects rows of a list by position; with one row the list is left in single selection meanwhile.
void SelectPositions(refbook::ListView& list, const std::vector<int>& rows)
{
    QItemSelectionModel* selection = list.selectionModel();
    selection->clearSelection();
    for (int r : rows) {
        // Positions outside the list are skipped, so a list that became shorter is no problem. An
        // empty vector just leaves nothing selected.
        if (r < 0 || r >= list.Count())
            continue;
        const QModelIndex index = list.model()->index(r, 0);
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection; otherwise each pass of
        // the loop could replace the rows selected before it. The last position given ends up as
        // the current row.
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        list.EnsureVisible(r);
    }
}

// Leaves the writing block of CalcTotalHours before its Commit when the rows could not be moved.
// It carries no text, unlike a DaoError, because the user has already been told.
struct ShiftFailed {};

}  // namespace

// Window families count from 1 and stored ones from 0, with 0 in the window also giving 0: 0 and 1
// both yield 0, 2 yields 1.
int WindowGradeFamily(const refbook::ReferenceWindow& w)
{
    return w.WindowFamily == 0 ? 0 : w.WindowFamily - 1;
}

// Turns a button code into the mark looked up in SPBALL.OCEN. Codes below 6 are their own digits,
// so 4 gives "4"; 8 gives the Cyrillic "х"; 6, 7 and anything above 8 give "+".
QString GradeMarkCode(int code)
{
    if (code < 6)
        return QString::number(code);
    return code == 8 ? QStringLiteral("х") : QStringLiteral("+");
}

// The wording of the same code for messages. It must branch exactly as GradeMarkCode does, or the
// question would name one grade and the update would write another.
QString GradeText(int code)
{
    if (code < 6)
        return QString::number(code);
    return code == 8 ? QStringLiteral("\"X\"") : QStringLiteral("\"зачтено\"");
}

// Grades either all rows of the selected student or just the selected rows, going by the focused
// list. Only the first case asks for confirmation, and only if the student already has a grade.
// With neither list focused it explains what to select and writes nothing.
void SetGradesForStudent(refbook::ReferenceWindow& w, int code)
{
    const auto db = AppDatabase;
    if (!db)
        return;
    const QString grade = GradeText(code);
    QWidget* active = w.focusWidget();
    // The focus may sit on a widget inside the list, not on the list itself, so descendants count
    // too.
    const bool studentsFocused = active && (active == w.Спр || w.Спр->isAncestorOf(active));
    const bool rowsFocused = active && (active == w.Спр2 || w.Спр2->isAncestorOf(active));

    if (studentsFocused) {
        if (w.Спр->Count() == 0) {
            Info(QStringLiteral("Эта кнопка позволяет поставить оценку ") + grade +
                     QStringLiteral(" по всем дисциплинам выбранному студенту, либо только по одной выбранной дисциплине. "
                                    "Однако, сейчас список студентов пуст."),
                 &w);
            return;
        }
        // The student is the one selected when the button is pressed, whatever the question lets
        // happen to the list meanwhile.
        const int row = w.Спр->SelectedRow();
        const int student = SelectedId(*w.Спр);
        if (student == 0)
            return;
        // Every row of the student counts, whatever its grade family.
        int highest = 0;
        try {
            // Descending order puts the largest IDB first, so one row answers whether any grade is
            // set: a single graded row among ten empty ones is enough to bring up the question,
            // while a student with none is graded at once.
            highest = ToInt(db->FirstRowValue(QStringLiteral("SELECT * FROM EXAM WHERE ((EXAM.ID)=?) ORDER BY EXAM.IDB DESC;"),
                                              QStringLiteral("IDB"), {dao::FieldValue(student)}));
        } catch (const dao::DaoError& e) {
            // Whether the student has grades to overwrite is unknown: nothing is graded unasked.
            ui::Dialogs::Message(QStringLiteral("Не удалось прочитать оценки студента. Оценки не поставлены. Ошибка: ") +
                                     detail::DaoErrorText(e),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, &w);
            return;
        }
        if (highest > 0) {
            const QString name = QStringList{w.Спр->SubItem(row, 1), w.Спр->SubItem(row, 2), w.Спр->SubItem(row, 3)}
                                     .join(QLatin1Char(' '))
                                     .trimmed();
            // Russian plural forms: "4 балла" but "5 баллов". The pass and "X" marks take no noun.
            const QString word = code < 5 ? QStringLiteral(" балла") : code == 5 ? QStringLiteral(" баллов") : QString();
            if (ui::Dialogs::Message(QStringLiteral("Поставить студенту: ") + name + QStringLiteral(" ВСЕ оценки по ") + grade +
                                         word + QLatin1Char('?'),
                                     ui::Buttons::YesNo, ui::Icon::Question, {}, &w, ui::Answer::No,
                                     ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
                return;
        }
        // The grade kind is resolved before the transaction opens, so a mark missing from the
        // reference book ends here with no row changed.
        const int kind = GradeKindId(*db, GradeMarkCode(code));
        if (kind < 1) {
            Info(kMissingGrade, &w);
            return;
        }
        try {
            ui::LongWork work(kGradingText, 0, false, &w);
            // One statement updates all the rows, so there is no row count to report and the
            // database's ticks drive the progress window instead. The callback refers to `work`,
            // which therefore has to be declared first: destruction runs in reverse, and `ticking`
            // is gone before the object it uses.
            dao::TickScope ticking(*db, [&work] { return work.Step(0); });
            Transaction t(*db);
            // The grade goes into the rows of every grade family. A section heading keeps what it
            // holds (the "х" of a total row): a document prints the mark of a heading as it is
            // stored, and a grade there would be printed against the heading.
            db->Execute(QStringLiteral("UPDATE EXAM SET EXAM.IDB=? WHERE ((EXAM.ID)=?) AND (EXAM.IDD Is Null OR EXAM.IDD NOT IN "
                                       "(SELECT SPPRED.IDD FROM SPPRED WHERE SPPRED.isNotPred<>0));"),
                        {dao::FieldValue(kind), dao::FieldValue(student)});
            t.Commit();
        } catch (const dao::DaoError& e) {
            ui::Dialogs::Message(QStringLiteral("Не удалось записать данные. Ошибка: ") + detail::DaoErrorText(e), ui::Buttons::OK,
                                 ui::Icon::Warning, {}, &w);
        }
        // Runs after a failed write too, so the list shows what the database really holds.
        w.LoadDetailList();
        return;
    }

    if (rowsFocused) {
        refbook::ListView& list = *w.Спр2;
        if (list.Count() == 0) {
            Info(QStringLiteral("Эта кнопка позволяет поставить оценку ") + grade +
                     QStringLiteral(" по выбранной дисциплине. Однако, сейчас список итоговых оценок пуст."),
                 &w);
            return;
        }
        // The rows are those selected when the button is pressed, taken by their keys: the windows
        // paint while the grades are written, and a list read again meanwhile (a sort of the
        // students landing, another student's rows shown) changes no row that is graded.
        std::vector<int> selected = list.SelectedRows();
        // List order makes the updates and the progress run from top to bottom, whatever order the
        // selection was made in.
        std::sort(selected.begin(), selected.end());
        std::vector<QString> keys;
        keys.reserve(selected.size());
        for (int r : selected)
            keys.push_back(list.Key(r));
        const int kind = GradeKindId(*db, GradeMarkCode(code));
        if (kind < 1) {
            Info(kMissingGrade, &w);
            return;
        }
        try {
            ui::LongWork work(kGradingText, int(keys.size()), false, &w);
            Transaction t(*db);
            // All rows share the one Commit after the loop. There is no heading filter here,
            // unlike in the student branch: a section heading selected by hand does receive the
            // grade. With nothing selected the loop does not run, and the list is merely reloaded
            // and its selection cleared.
            for (size_t i = 0; i < keys.size(); ++i) {
                work.Step(int(i));
                db->Execute(QStringLiteral("UPDATE EXAM SET EXAM.IDB=? WHERE ((EXAM.IDE)=?);"),
                            {dao::FieldValue(kind), KeyToId(dao::FieldValue(keys[i]))});
            }
            t.Commit();
        } catch (const dao::DaoError& e) {
            ui::Dialogs::Message(QStringLiteral("Не удалось записать данные. Ошибка: ") + detail::DaoErrorText(e), ui::Buttons::OK,
                                 ui::Icon::Warning, {}, &w);
        }
        w.LoadDetailList();
        // The graded rows where the list read again has them.
        std::vector<int> graded;
        for (const QString& key : keys)
            if (const int r = list.Model()->FindKey(key); r >= 0)
                graded.push_back(r);
        // The test is on the rows asked for, not on those found again: if the single graded row is
        // gone after the reload, `next` is -1 and no row is chosen.
        if (keys.size() == 1) {
            // Grading row after row moves down the list: the row below the graded one (the graded
            // row itself when it is the last).
            const int next = graded.empty() ? -1 : std::min(graded[0] + 1, list.Count() - 1);
            // Multiple selection is off only while the one row is chosen. In a list of 10, grading
            // position 4 moves to 5, and grading position 9 stays at 9, since min(10, 9) is 9.
            list.SetMultiSelect(false);
            list.SelectOnly(next);
            if (next >= 0)
                list.EnsureVisible(next);
            list.SetMultiSelect(true);
        } else {
            std::sort(graded.begin(), graded.end());
            SelectPositions(list, graded);
        }
        // Focus must return to this list, because the next press looks at it to decide what to
        // grade; this is what lets the user grade row after row.
        list.setFocus();
        return;
    }

    Info(QStringLiteral("Выделите нужную строку в списке студентов или в списке итоговых оценок и нажмите эту кнопку заново, "
                        "чтобы поставить оценку ") +
             grade + QStringLiteral(" либо по всем дисциплинам выбранному студенту, либо только по выбранной дисциплине."),
         &w);
}

// Reads an hours cell as a number. Weeks count as 36 hours each: "72" gives 72, "1,5 недели" gives
// 1.5 * 36 = 54. The flag picks the word for week to look for, so "2 апта" is 72 with it and 2
// without. The search is case-sensitive, and empty text is 0.
double HoursValue(const QString& text, bool kazakh)
{
    if (text.isEmpty())
        return 0;
    QString t = text;
    // VbVal takes only a point as the decimal sign; with the comma left in, "1,5" would be read as
    // 1.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double value = dao::VbVal(t);
    if (text.contains(kazakh ? QStringLiteral("апта") : QStringLiteral("недел")))
        value *= 36;
    return value;
}

QString HoursTotalText(double total)
{
    QLocale locale(QLocale::Russian, QLocale::Russia);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(total, 'f', QLocale::FloatingPointShortest);
}

// Sums the hours above a total row and stores them in it, adding that row first if none is
// selected, then makes sure the auditorium-hours row follows. Works for window kinds 0 (EXAM,
// owned by a student) and 5 (SPNAGR, owned by a group) and returns silently for others.
void CalcTotalHours(refbook::ReferenceWindow& w)
{
    const auto db = AppDatabase;
    if (!db || (w.WindowKind != 0 && w.WindowKind != 5))
        return;
    const bool exam = w.WindowKind == 0;
    const QString table = exam ? QStringLiteral("EXAM") : QStringLiteral("SPNAGR");
    const QString key = exam ? QStringLiteral("IDE") : QStringLiteral("IDN");
    const QString ownerColumn = exam ? QStringLiteral("ID") : QStringLiteral("IDG");
    refbook::ListView& list = exam ? *w.Спр2 : *w.Спр;

    // 1. The owner of the rows and their family.
    int owner = 0, family = 0, target = 0;
    if (exam) {
        // A target of 0 is allowed here and means that a new total row will be appended; only a
        // missing owner stops the work.
        target = SelectedId(*w.Спр2);
        owner = SelectedId(*w.Спр);
        family = WindowGradeFamily(w);
        if (owner <= 0) {
            if (w.Спр->Count() == 0)
                ui::Dialogs::Message(QStringLiteral("Список студентов пуст. Заполните список студентов, выберите нужного студента "
                                                    "из списка, затем в нижней таблице выберите строку, в которую нужно "
                                                    "вписать итоговое количество часов, после этого повторите операцию."),
                                     ui::Buttons::OK, ui::Icon::Warning, {}, &w);
            else
                ui::Dialogs::Message(QStringLiteral("Для расчета итогового количества часов сначала выберите нужного студента из "
                                                    "списка, затем в нижней таблице выберите строку, в которую нужно вписать "
                                                    "итоговое количество часов, после этого повторите операцию."),
                                     ui::Buttons::OK, ui::Icon::None, {}, &w);
            return;
        }
    } else {
        QComboBox* groups = w.Cm1[0];
        if (!groups || groups->count() == 0) {
            ui::Dialogs::Message(QStringLiteral("Список учебных групп пуст. Введите группу в справочник учебных групп, после "
                                                "этого повторите операцию."),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, &w);
            return;
        }
        owner = groups->currentIndex() >= 0 ? groups->currentData().toInt() : 0;
        // The group is looked up in the database as well, since the combo box may still offer one
        // that no longer exists.
        int exists = 0;
        try {
            exists = ToInt(db->FirstRowValue(QStringLiteral("select * from spgrup where ((spgrup.idg)=?);"), QStringLiteral("IDG"),
                                             {dao::FieldValue(owner)}));
        } catch (const dao::DaoError& e) {
            ui::Dialogs::Message(QStringLiteral("Не удалось прочитать данные. Ошибка: ") + detail::DaoErrorText(e),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, &w);
            return;
        }
        if (groups->currentIndex() < 0 || exists == 0) {
            ui::Dialogs::Message(QStringLiteral("Выберите учебную группу из списка, затем в таблице выделите строку, в которую "
                                                "нужно вписать итоговое количество часов, после этого повторите операцию."),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, &w);
            return;
        }
        QComboBox* kinds = w.Cm1[1];
        family = kinds && kinds->currentIndex() >= 0 ? kinds->currentData().toInt() : 0;
        target = SelectedId(*w.Спр);
    }

    try {
        // 2. Is the selected row a total-hours row? A row whose discipline has no name counts as one.
        if (target > 0) {
            const QString sql = exam ? QStringLiteral("select sppred.naim from exam left join sppred on sppred.idd=exam.idd "
                                                      "where exam.ide=?")
                                     : QStringLiteral("select sppred.naim from spnagr left join sppred on sppred.idd=spnagr.idd "
                                                      "where spnagr.idn=? and viddokum=?");
            dao::Params p{dao::FieldValue(target)};
            if (!exam)
                p.push_back(dao::FieldValue(family));
            const auto name = db->FirstRowValue(sql, QStringLiteral("naim"), p);
            // Clearing the target turns the job from filling this row into adding a new one, so an
            // ordinary discipline's hours are not overwritten. No result at all, for instance a
            // curriculum row of another kind than the one chosen, has the same effect.
            if (!name || !(name->isNull() || name->toString() == kTotalHeader))
                target = 0;
        }
        // 3. The total header must be in the disciplines.
        if (ToInt(db->FirstRowValue(QStringLiteral("select count(*) as d from sppred where naim=? and isnotpred=true;"),
                                    QStringLiteral("d"), {dao::FieldValue(kTotalHeader)})) == 0) {
            ui::Dialogs::Message(QStringLiteral("В справочнике дисциплин не найдена строка \"ВСЕГО часов теоретического "
                                                "обучения:\". Добавьте значение в справочник с типом \"Заголовок раздела\""),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, &w);
            return;
        }
    } catch (const dao::DaoError& e) {
        ui::Dialogs::Message(QStringLiteral("Не удалось прочитать данные. Ошибка: ") + detail::DaoErrorText(e),
                             ui::Buttons::OK, ui::Icon::Warning, {}, &w);
        return;
    }

    // 4. The question.
    const QString question =
        target > 0 ? QStringLiteral("Рассчитать ВСЕГО часов теоретического обучения и вписать в текущую строку? В сумму будут "
                                    "включены часы, указанные в строках выше.")
                   : QStringLiteral("Рассчитать ВСЕГО часов теоретического обучения и добавить такую строку? В сумму будут "
                                    "включены часы, указанные во всех строках.");
    if (ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, &w, ui::Answer::OK,
                             ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
        return;

    // Only final grades carry a mark, so the curriculum skips the lookup.
    const int cross = exam ? CrossGradeKind(*db) : 0;
    auto headerId = [&](const QString& name) {
        return ToInt(db->FirstRowValue(QStringLiteral("select * from sppred where naim=? and isnotpred=true;"),
                                       QStringLiteral("idd"), {dao::FieldValue(name)}));
    };
    // Appends a row and returns its key. Without a sort value the row takes its own key as SORT,
    // so key 512 sorts at 512.
    auto addRow = [&](int idd, const std::optional<int>& sort) {
        auto rs = db->OpenRecordset(QStringLiteral("select * from ") + table + QLatin1Char(';'), dao::dbOpenDynaset);
        rs->AddNew();
        // The key is read between AddNew and Update: after Update the recordset is no longer
        // positioned on the new row.
        const dao::FieldValue newKey = rs->Fields(key).Value();
        rs->Fields(QStringLiteral("IDD")) = dao::FieldValue(idd);
        rs->Fields(ownerColumn) = dao::FieldValue(owner);
        rs->Fields(QStringLiteral("VidDokum")) = dao::FieldValue(family);
        if (exam && cross != 0)
            rs->Fields(QStringLiteral("IDB")) = dao::FieldValue(cross);
        rs->Fields(QStringLiteral("SORT")) = sort ? dao::FieldValue(*sort) : newKey;
        rs->Update();
        return int(newKey.toLong());
    };

    bool written = false;
    try {
        ui::LongWork work(QStringLiteral("Идет подсчет часов..."), 0, false, &w);
        dao::TickScope ticking(*db, [&work] { return work.Step(0); });
        Transaction t(*db);
        // 5. A new total-hours row at the end.
        if (target == 0)
            target = addRow(headerId(kTotalHeader), std::nullopt);

        // 6. The sum of the rows above it (section headings left out, rows without a discipline counted).
        const int sort = ToInt(db->FirstRowValue(QStringLiteral("select * from %1 where ((%1.%2)=?);").arg(table, key),
                                                 QStringLiteral("sort"), {dao::FieldValue(target)}));
        // The strict comparison leaves out the target itself and whatever sorts after it. The
        // idd=0 test is needed because the left join finds no discipline for such a row, which
        // makes the isnotpred condition Null and would drop it from the sum.
        const QString above =
            QStringLiteral("select %1.* from %1 left join sppred on sppred.idd=%1.idd where %1.%2=? and %1.sort<? "
                           "and (not isnotpred=true or %1.idd=0) and viddokum=?")
                .arg(table, ownerColumn);
        // The two language columns are summed separately, as their texts may differ. Cells "72",
        // "2 недели" and "1,5" in CH give 72 + 72 + 1.5 = 145.5, stored as "145,5".
        double russian = 0, kazakh = 0;
        {
            auto rs = db->OpenRecordset(above, dao::dbOpenSnapshot,
                                        {dao::FieldValue(owner), dao::FieldValue(sort), dao::FieldValue(family)});
            for (; !rs->Eof(); rs->MoveNext()) {
                russian += HoursValue(rs->Fields(QStringLiteral("CH")).Value().toString(), false);
                kazakh += HoursValue(rs->Fields(QStringLiteral("CHKZ")).Value().toString(), true);
            }
        }
        // 7. Both totals into the row.
        db->Execute(QStringLiteral("UPDATE %1 SET %1.CH = ? WHERE (((%1.%2)=?));").arg(table, key),
                    {dao::FieldValue(HoursTotalText(russian)), dao::FieldValue(target)});
        db->Execute(QStringLiteral("UPDATE %1 SET %1.CHKZ = ? WHERE (((%1.%2)=?));").arg(table, key),
                    {dao::FieldValue(HoursTotalText(kazakh)), dao::FieldValue(target)});

        // 8. The auditorium-hours row right after it, unless it is there already.
        const int s = ToInt(db->FirstRowValue(QStringLiteral("select sort from %1 where %2=?").arg(table, key), QStringLiteral("sort"),
                                              {dao::FieldValue(target)}));
        const auto next = db->FirstRowValue(
            QStringLiteral("SELECT sppred.naim from %1 left join sppred on sppred.idd=%1.idd where sort>? and %2=? and viddokum=? "
                           "order by sort;")
                .arg(table, ownerColumn),
            QStringLiteral("naim"), {dao::FieldValue(s), dao::FieldValue(owner), dao::FieldValue(family)});
        // A following row whose discipline has no name passes for the auditorium row, just as a
        // nameless row passes for the total in step 2. If the total is the last row, there is no
        // result and the row counts as absent.
        const bool present = next && (next->isNull() || next->toString() == kAuditoriumHeader);
        // If the heading is not among the disciplines, this step is skipped without a message and
        // the total is still saved.
        if (!present && ToInt(db->FirstRowValue(QStringLiteral("SELECT count(*) as d from sppred where isnotpred=true and "
                                                               "sppred.naim=?"),
                                                QStringLiteral("d"), {dao::FieldValue(kAuditoriumHeader)})) > 0) {
            // Room after the total: the final grades look at their own family, the curriculum at every kind.
            const QString later = exam ? QStringLiteral("SELECT sort from exam left join sppred on sppred.idd=exam.idd where id=? "
                                                        "and sort>? and viddokum=? order by sort;")
                                       : QStringLiteral("SELECT sort from spnagr left join sppred on sppred.idd=spnagr.idd where "
                                                        "idg=? and sort>? order by sort;");
            dao::Params p{dao::FieldValue(owner), dao::FieldValue(s)};
            if (exam)
                p.push_back(dao::FieldValue(family));
            // Rows are moved only when the very next place is taken. With the total at 40, a next
            // row at 41 forces a shift, while one at 45, or none, leaves 41 free.
            if (ToInt(db->FirstRowValue(later, QStringLiteral("sort"), p)) == s + 1 &&
                !ShiftSortOrder(*db, s, owner, exam ? QStringLiteral("exam") : QStringLiteral("spnagr")))
                throw ShiftFailed{};  // its own warning has been shown
            addRow(headerId(kAuditoriumHeader), s + 1);
        }
        t.Commit();
        // Set only after Commit, because after a failure `target` may hold the key of a row that
        // was never committed, and there would be nothing to select.
        written = true;
    } catch (const dao::DaoError& e) {
        ui::Dialogs::Message(QStringLiteral("Произошла ошибка во время записи итогового значения в базу данных: ") + detail::DaoErrorText(e),
                             ui::Buttons::OK, ui::Icon::None, {}, &w);
    } catch (const ShiftFailed&) {
    }

    // 9. Reload and select the total-hours row.
    if (exam)
        w.LoadDetailList();
    else
        w.Ref();
    if (written) {
        // The search is by key because the reload may have changed positions, and for an added row
        // there was no earlier position at all.
        const int row = list.Model()->FindKey(QStringLiteral("R") + QString::number(target));
        list.SetMultiSelect(false);
        list.SelectOnly(row);
        if (row >= 0)
            list.EnsureVisible(row);
        list.SetMultiSelect(true);
    }
    list.setFocus();
}

}  // namespace import
