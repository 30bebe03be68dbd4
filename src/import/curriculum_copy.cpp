/*
 * Copies the discipline rows of a group's curriculum (SPNAGR) into students' grade rows (EXAM), or
 * into the curricula of other groups. CopyFromCurriculum handles one student through
 * CopyCurriculumRows, or stores the source group in app::CurGroupId and opens
 * CopyTargetGroupsDialog, whose OK runs CopyGroupCurriculum for the checked groups.
 * CopyCurriculumToGroup takes its options from CopyOptionsDialog and runs CopyCurriculumRows for a
 * group's students of one document kind. The two copying functions open no transaction themselves;
 * their callers here do, so that a cancelled or failed run leaves nothing half copied.
 */
#include "import/curriculum_copy.h"

#include "data/app_database.h"
#include "data/log.h"
#include "import/grade_tools.h"
#include "import/import_common.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "platform/ui/twips.h"
#include "refbook/combo_lists.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace import {

namespace {

using detail::Transaction;

int Number(const std::optional<dao::FieldValue>& v)
{
    return int(detail::NumberOf(v));
}

// Reaches the curriculum through the group in the student's own SPSTUD row, so the INSERT built on
// it needs no group parameter. Its two placeholders are the student and then the document kind,
// and they come after any placeholder in the SELECT list put before it.
const QString kJoin = QStringLiteral(
    "FROM (SPGRUP INNER JOIN SPNAGR ON SPGRUP.IDG = SPNAGR.IDG) INNER JOIN SPSTUD ON SPGRUP.IDG = SPSTUD.IDG "
    "WHERE (((SPSTUD.ID)=?)) and SPNAGR.VidDokum=? ORDER BY SPNAGR.SORT;");
// Gives rows inserted without a SORT their own key as SORT: a row with IDE 57 gets SORT 57. The
// condition covers the whole EXAM table, not one student, and leaves rows that already have a
// nonzero SORT alone.
const QString kRenumber =
    QStringLiteral("UPDATE EXAM SET EXAM.SORT = [Exam]![IDE] WHERE (((EXAM.SORT)=0 Or (EXAM.SORT) Is Null));");
const QString kNoCurriculum = QStringLiteral("В учебном плане группы нет дисциплин для этого вида документа.");

// Shared by the three commands that write, so a database error ends in a message instead of
// leaving the click handler as an exception.
void WriteFailed(const dao::DaoError& e, QWidget* parent)
{
    ui::Dialogs::Message(QStringLiteral("Не удалось записать данные. Ошибка: ") + detail::DaoErrorText(e), ui::Buttons::OK,
                         ui::Icon::Warning, {}, parent);
}

// The families a copy writes: 0, 1 and 2, or the one chosen.
std::vector<int> TargetFamilies(const CurriculumCopyOptions& o)
{
    // gradeFamily is the viddokum value plus one, with 0 kept for "all three": 1 gives {0}, 3
    // gives {2}.
    if (o.gradeFamily == 0)
        return {0, 1, 2};
    return {o.gradeFamily - 1};
}

// Without a family it counts the student's rows of every viddokum. With one, the extra condition
// and its parameter are added together, so the placeholders and the parameter list stay in the
// same order.
int CountStudentRows(dao::Database& db, int student, std::optional<int> family)
{
    QString sql = QStringLiteral("SELECT Count(EXAM.IDE) AS IDE FROM SPSTUD INNER JOIN EXAM ON SPSTUD.ID = EXAM.ID "
                                 "WHERE (((SPSTUD.id)= ?))");
    dao::Params p{dao::FieldValue(student)};
    if (family) {
        sql += QStringLiteral(" and viddokum=?");
        p.push_back(dao::FieldValue(*family));
    }
    return Number(db.FirstRowValue(sql + QLatin1Char(';'), QStringLiteral("IDE"), p));
}

// The rows of the group's curriculum of a document kind, each added to the family unless an
// identical row is there already (empty discipline, organisation and type compare as equal).
void AppendCurriculumRows(dao::Database& db, int student, int group, int docKind, const std::vector<int>& families)
{
    // Reading by SORT matters because the new rows are numbered in the order they are met, which
    // carries the curriculum's order over to the student.
    auto source = db.OpenRecordset(QStringLiteral("SELECT * FROM spnagr WHERE spnagr.idg=? AND spnagr.VidDokum=? order by sort;"),
                                   dao::dbOpenSnapshot, {dao::FieldValue(group), dao::FieldValue(docKind)});
    auto target = db.OpenRecordset(QStringLiteral("select * from exam"), dao::dbOpenDynaset);
    // These two bring the source values to the form that Nz gives the stored ones in the query
    // below. Without them an empty IDD would be compared as Null, which equals nothing in SQL, and
    // the same row would be added again on each run.
    auto number = [](const dao::FieldValue& v) { return dao::FieldValue(v.isNull() || v.isEmpty() ? 0 : int(v.toLong())); };
    auto text = [](const dao::FieldValue& v) { return dao::FieldValue(v.toString()); };
    for (; !source->Eof(); source->MoveNext()) {
        const dao::FieldValue idd = source->Fields(QStringLiteral("IDD")).Value();
        const dao::FieldValue idz = source->Fields(QStringLiteral("IDZ")).Value();
        const dao::FieldValue type = source->Fields(QStringLiteral("OcPONagr")).Value();
        const dao::FieldValue ch = source->Fields(QStringLiteral("CH")).Value();
        const dao::FieldValue naim = source->Fields(QStringLiteral("NAIM")).Value();
        for (int family : families) {
            // A row counts as present only if discipline, IDZ, CH, type and name all match within
            // the same family, so a changed CH value adds a second row. NAIMKZ, CHKZ, kursovaya
            // and Auto are not compared. The parameters must follow the order of the placeholders.
            const int twins = Number(db.FirstRowValue(
                QStringLiteral("select count(ide) as d from exam where id=? and viddokum=? and Nz(idd,0)=? and Nz(idz,0)=? "
                               "and Nz(ch,\"\")=? and Nz(ocpo,0)=? and Nz(naim,\"\")=?;"),
                QStringLiteral("d"),
                {dao::FieldValue(student), dao::FieldValue(family), number(idd), number(idz), text(ch), number(type), text(naim)}));
            // Skips this family only: a row the student already has in family 0 but not in family
            // 1 is still added to family 1.
            if (twins > 0)
                continue;
            // The highest SORT is taken over the whole EXAM table, not per student, and read anew
            // for each added row: after 340 come 341, 342 and so on. New rows therefore sort
            // behind the student's existing ones.
            const int sort = Number(db.FirstRowValue(QStringLiteral("select max(sort) as d from exam"), QStringLiteral("d"))) + 1;
            target->AddNew();
            target->Fields(QStringLiteral("sort")) = dao::FieldValue(sort);
            target->Fields(QStringLiteral("id")) = dao::FieldValue(student);
            target->Fields(QStringLiteral("idd")) = idd;
            target->Fields(QStringLiteral("naim")) = naim;
            target->Fields(QStringLiteral("ch")) = ch;
            target->Fields(QStringLiteral("NAIMKZ")) = source->Fields(QStringLiteral("NAIMKZ")).Value();
            target->Fields(QStringLiteral("chKZ")) = source->Fields(QStringLiteral("CHKZ")).Value();
            target->Fields(QStringLiteral("OcPO")) = type;
            target->Fields(QStringLiteral("idz")) = idz;
            target->Fields(QStringLiteral("kursovaya")) = source->Fields(QStringLiteral("kursovaya")).Value();
            target->Fields(QStringLiteral("viddokum")) = dao::FieldValue(family);
            target->Fields(QStringLiteral("auto")) = source->Fields(QStringLiteral("Auto")).Value();
            target->Update();
        }
    }
}

// The student's document kind: the window's document-kind filter when it has a choice, else his own.
int StudentDocKind(refbook::ReferenceWindow& w, dao::Database& db, int student)
{
    // isVisibleTo tells whether the combo would show once the window does, so a filter that is
    // hidden for this kind of window is ignored even if it still holds a choice.
    if (QComboBox* kinds = w.Cm1[1]; kinds && kinds->isVisibleTo(&w) && kinds->currentIndex() >= 0)
        return kinds->currentData().toInt();
    return Number(db.FirstRowValue(QStringLiteral("SELECT typeDoc FROM SPSTUD WHERE ID=?;"), QStringLiteral("typeDoc"),
                                   {dao::FieldValue(student)}));
}

}  // namespace

// An empty result means the query failed, which is not the same as 0 rows. The callers in this
// document fold both into 0 and stop, so a failed read cannot lead to a student's rows being
// deleted.
std::optional<int> CurriculumRowCount(dao::Database& db, int groupId, int docKind)
{
    try {
        return Number(db.FirstRowValue(QStringLiteral("SELECT Count(*) AS n FROM SPNAGR WHERE IDG=? AND VidDokum=?;"),
                                       QStringLiteral("n"), {dao::FieldValue(groupId), dao::FieldValue(docKind)}));
    } catch (const dao::DaoError&) {
        return std::nullopt;
    }
}

// Either appends the missing rows or replaces the chosen families with the curriculum. The
// replacing path deletes before it inserts, so call it inside a transaction: otherwise a failed
// insert would leave the student without the old rows. It does not check that the curriculum has
// rows; callers must do that first.
void CopyCurriculumRows(dao::Database& db, int studentId, int groupId, int docKind, const CurriculumCopyOptions& options)
{
    const std::vector<int> families = TargetFamilies(options);
    const int existing =
        CountStudentRows(db, studentId, options.gradeFamily == 0 ? std::nullopt : std::optional<int>(options.gradeFamily - 1));
    // Appending compares row by row, which is needed only when the student already has rows in the
    // chosen families. With none there, the bulk INSERT below serves both options.
    if (existing > 0 && options.appendRows) {
        AppendCurriculumRows(db, studentId, groupId, docKind, families);
        return;
    }
    // Only the target families are cleared: with gradeFamily 2 the rows with viddokum 1 go, and
    // those with 0 and 2 stay.
    if (existing > 0) {
        for (int family : families)
            db.Execute(QStringLiteral("delete * from exam where id=? and viddokum=?;"),
                       {dao::FieldValue(studentId), dao::FieldValue(family)});
    }
    for (int family : families) {
        // The column list here and the SELECT list below are paired by position, so a change to
        // one needs the same change in the other. Copying into a single family carries Auto as an
        // eleventh column; copying into all three leaves it out.
        const QString columns = options.gradeFamily == 0
                                    ? QStringLiteral("INSERT INTO EXAM ( IDD, ID, CH, CHKZ, NAIM, NAIMKZ, IDZ, kursovaya,viddokum, ocpo ) ")
                                    : QStringLiteral("INSERT INTO EXAM ( IDD, ID, CH, CHKZ,NAIM,NAIMKZ, IDZ, kursovaya,viddokum,ocpo, auto ) ");
        const QString values = options.gradeFamily == 0 ? QStringLiteral(" as viddokum, SPNAGR.ocponagr as ocpo ")
                                                        : QStringLiteral(" as viddokum, SPNAGR.ocponagr as ocpo, SPNAGR.Auto ");
        // Parameters bind in the order the placeholders appear in the finished text: the family in
        // the SELECT list, then the student and the document kind from kJoin. Rows go in by
        // SPNAGR.SORT, so the curriculum's order survives the renumbering as long as keys rise
        // with insertion.
        db.Execute(columns +
                       QStringLiteral("SELECT SPNAGR.IDD, SPSTUD.ID, SPNAGR.CH,SPNAGR.CHKZ, SPNAGR.NAIM,SPNAGR.NAIMKZ, SPNAGR.IDZ, "
                                      "SPNAGR.kursovaya, ?") +
                       values + kJoin,
                   {dao::FieldValue(family), dao::FieldValue(studentId), dao::FieldValue(docKind)});
    }
    // The INSERT sets no SORT, so this has to run after the last family is in.
    db.Execute(kRenumber);
}

// Does one of two jobs, chosen by WindowKind: 5 copies the curriculum of the group chosen in the
// window to other groups, 0 copies it to the selected student. Other kinds do nothing.
void CopyFromCurriculum(refbook::ReferenceWindow& w)
{
    const auto db = AppDatabase;
    if (!db)
        return;
    if (w.WindowKind == 5) {
        if (!w.Cm1[0] || w.Cm1[0]->currentIndex() < 0) {
            ui::Dialogs::Message(QStringLiteral("Не выбрана группа. Пожалуйста, выберите группу в списке и повторите операцию."),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, &w);
            return;
        }
        // Must be set before the dialog opens: its OK handler reads the source group from here,
        // and also uses it to skip that group as a target.
        app::CurGroupId = w.Cm1[0]->currentData().toInt();
        CopyTargetGroupsDialog dialog(&w);
        dialog.exec();
        return;
    }
    if (w.WindowKind != 0)
        return;

    // The student is the one selected when the command is given, by key: the list may be read anew
    // or sorted while the question is up.
    const int row = w.Спр->SelectedRow();
    // With no row selected the student becomes 0, and the command ends after the question without
    // touching the database.
    const int student = row < 0 ? 0 : KeyToId(dao::FieldValue(w.Спр->Key(row))).toLong();
    if (ui::Dialogs::Message(QStringLiteral("Скопировать перечень дисциплин из учебного плана?"), ui::Buttons::YesNo,
                             ui::Icon::Question, {}, &w, ui::Answer::OK, ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
        return;
    if (student == 0)
        return;
    const int family = WindowGradeFamily(w);
    try {
        // The group comes from the student's own record, the same link that kJoin follows, so the
        // row count checked below is for the curriculum that is really copied.
        const int group = Number(db->FirstRowValue(QStringLiteral("SELECT IDG FROM SPSTUD WHERE ID=?;"), QStringLiteral("IDG"),
                                                   {dao::FieldValue(student)}));
        const int docKind = StudentDocKind(w, *db, student);
        // Nothing is deleted when the curriculum has nothing to put in its place.
        if (CurriculumRowCount(*db, group, docKind).value_or(0) == 0) {
            ui::Dialogs::Message(kNoCurriculum, ui::Buttons::OK, ui::Icon::Information, {}, &w);
            return;
        }
        // The shift by one turns family 0 into gradeFamily 1, which TargetFamilies turns back into
        // {0}. Passed unshifted, 0 would mean all three families.
        CurriculumCopyOptions options{false, family + 1};
        // Asked only when this family already has rows. Otherwise appendRows stays false, and
        // CopyCurriculumRows finds nothing to delete.
        if (CountStudentRows(*db, student, family) > 0) {
            // Both answers write: unanswered (the end of the session), the copy stops.
            const ui::Answer a = ui::Dialogs::Message(
                QStringLiteral("Список дисциплин с оценками у данного студента не пуст. \"Да\"- очищать данные, \"Нет\" - "
                               "добавлять строки."),
                ui::Buttons::YesNo, ui::Icon::Question, {}, &w, ui::Answer::No, ui::SafeAnswer::Stop(ui::Answer::Cancel));
            if (a == ui::Answer::Cancel)
                return;
            options.appendRows = a != ui::Answer::Yes;
        }
        // Opened after the last question, so no transaction is held while the user decides.
        // Deleting and inserting take effect together at Commit.
        Transaction t(*db);
        CopyCurriculumRows(*db, student, group, docKind, options);
        t.Commit();
    } catch (const dao::DaoError& e) {
        WriteFailed(e, &w);
    }
    // Runs after a failed write as well as a successful one, so the list shows what the database
    // now holds. The earlier returns skip it, as they have written nothing.
    w.LoadDetailList();
}

// Works through its checks before it writes: the group has students, the options are confirmed,
// some students have this document kind, and the curriculum has rows for it. Only then does one
// transaction cover the whole group.
void CopyCurriculumToGroup(refbook::ReferenceWindow& w, int groupId, int docKind)
{
    const auto db = AppDatabase;
    if (!db)
        return;
    // Counts students of any document kind, so an empty group is reported before the options are
    // asked for. The narrower check by kind follows below.
    if (GetRecordCount(QStringLiteral("select * from spstud where idg=?;"), {dao::FieldValue(groupId)}) == 0) {
        const QString name =
            GetSqlValue(QStringLiteral("select * from spgrup where idg=?;"), QStringLiteral("naim"), {dao::FieldValue(groupId)})
                .toString();
        ui::Dialogs::Message(QStringLiteral("В выбранной группе \"") + name + QStringLiteral("\" нет студентов. Копирование невозможно."),
                             ui::Buttons::OK, ui::Icon::Warning, {}, &w);
        return;
    }
    // Called through the replaceable function, not by building the dialog here. No value means the
    // user backed out, and nothing has been changed yet.
    const std::optional<CurriculumCopyOptions> options = CopyOptionsDialog()(&w);
    if (!options)
        return;
    std::vector<int> students;
    try {
        // The keys are collected before any writing starts, which also gives the progress window
        // its total.
        auto rs = db->OpenRecordset(QStringLiteral("select * from spstud where idg=? and typeDoc = ?;"), dao::dbOpenSnapshot,
                                    {dao::FieldValue(groupId), dao::FieldValue(docKind)});
        for (; !rs->Eof(); rs->MoveNext())
            students.push_back(int(rs->Fields(QStringLiteral("ID")).Value().toLong()));
    } catch (const dao::DaoError& e) {
        ui::Dialogs::Message(QStringLiteral("Не удалось прочитать список студентов группы. Ошибка: ") + detail::DaoErrorText(e),
                             ui::Buttons::OK, ui::Icon::Warning, {}, &w);
        shell::SetStatusText(QStringLiteral("Копирование не выполнено."));
        return;
    }
    // Reached when the group has students, but none whose typeDoc is the requested kind.
    if (students.empty()) {
        ui::Dialogs::Message(QStringLiteral("Нет данных об учащихся. Копирование невозможно."), ui::Buttons::OK,
                             ui::Icon::Information, {}, &w);
        shell::SetStatusText(QStringLiteral("Копирование не выполнено."));
        return;
    }
    if (CurriculumRowCount(*db, groupId, docKind).value_or(0) == 0) {
        ui::Dialogs::Message(kNoCurriculum, ui::Buttons::OK, ui::Icon::Information, {}, &w);
        shell::SetStatusText(QStringLiteral("Копирование не выполнено."));
        return;
    }
    try {
        // One transaction spans all the students: an error at the 20th of 25 also undoes the first
        // 19.
        Transaction t(*db);
        ui::LongWork progress(QStringLiteral("Скопировать из учебного плана в итоговые оценки"), int(students.size()), true, &w);
        for (size_t i = 0; i < students.size(); ++i) {
            if (!progress.Step(int(i))) {
                // Stopped with "Отмена": the transaction rolls back, no student keeps a copied row.
                shell::SetStatusText(QStringLiteral("Копирование не выполнено."));
                return;
            }
            // The options are shared, but existing rows are looked up per student. With appending
            // chosen, a student who has no rows yet gets the plain insert while the next one is
            // compared row by row.
            CopyCurriculumRows(*db, students[i], groupId, docKind, *options);
        }
        t.Commit();
    } catch (const dao::DaoError& e) {
        WriteFailed(e, &w);
        shell::SetStatusText(QStringLiteral("Копирование не выполнено."));
        return;
    }
    // Comes after Commit, so success is reported only once the rows are stored.
    ui::Dialogs::Message(QStringLiteral("Копирование выполнено успешно."), ui::Buttons::OK, ui::Icon::Information, {}, &w);
    shell::SetStatusText(QStringLiteral("Копирование выполнено."));
}

// ---- CurriculumCopyOptionsDialog ----------------------------------------------------------------

std::function<std::optional<CurriculumCopyOptions>(QWidget* parent)>& CopyOptionsDialog()
{
    // Kept in a static and returned by reference, so a caller can assign another function and have
    // later copies get their options from it without showing the dialog.
    static std::function<std::optional<CurriculumCopyOptions>(QWidget*)> ask = [](QWidget* parent)
        -> std::optional<CurriculumCopyOptions> {
        // Cleared first because only Ok_Click sets it to true. A value left over from an earlier
        // dialog would otherwise make Cancel look like OK.
        app::DialogResult = false;
        // The shared kind is switched to 1 before the dialog is built and put back once it closes,
        // whichever button was used, so the window underneath finds its own value again.
        const int kind = app::CurSpravKind;
        app::CurSpravKind = 1;
        CurriculumCopyOptionsDialog input(parent);
        input.exec();
        app::CurSpravKind = kind;
        if (!app::DialogResult)
            return std::nullopt;
        return input.Result;
    };
    return ask;
}

// Builds the controls at fixed positions given in twips. The combo and the option buttons are
// children of the frame, so their coordinates count from the frame's corner, not the dialog's.
CurriculumCopyOptionsDialog::CurriculumCopyOptionsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры"));
    // Wider than its 3240 twips of old: the frame's caption must show whole in the program's font.
    setFixedSize(ui::TwipsToPixelsX(3840), ui::TwipsToPixelsY(2445));
    auto* frame = new QGroupBox(QStringLiteral("Параметры копирования данных:"), this);
    frame->setGeometry(ui::TwipsToPixelsX(60), ui::TwipsToPixelsY(60), ui::TwipsToPixelsX(3720), ui::TwipsToPixelsY(1700));
    Cm1 = new QComboBox(frame);
    Cm1->setGeometry(ui::TwipsToPixelsX(120), ui::TwipsToPixelsY(300), ui::TwipsToPixelsX(3480), ui::TwipsToPixelsY(315));
    refbook::FillCombo(Cm1, 230);
    // If filling the combo selects nothing, the first entry is taken, so that Ok_Click has a value
    // to read whenever the list is not empty.
    if (Cm1->currentIndex() < 0 && Cm1->count() > 0)
        Cm1->setCurrentIndex(0);
    Option1[0] = new QRadioButton(QStringLiteral("Очищать таблицу"), frame);
    Option1[1] = new QRadioButton(QStringLiteral("Добавлять строки"), frame);
    Option1[0]->setGeometry(ui::TwipsToPixelsX(120), ui::TwipsToPixelsY(780), ui::TwipsToPixelsX(2880), ui::TwipsToPixelsY(300));
    Option1[1]->setGeometry(ui::TwipsToPixelsX(120), ui::TwipsToPixelsY(1140), ui::TwipsToPixelsX(2880), ui::TwipsToPixelsY(300));
    // Clearing is the preset: confirming without a change replaces the existing rows.
    Option1[0]->setChecked(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    ok->setGeometry(ui::TwipsToPixelsX(660), ui::TwipsToPixelsY(1920), ui::TwipsToPixelsX(1215), ui::TwipsToPixelsY(375));
    cancel->setGeometry(ui::TwipsToPixelsX(1980), ui::TwipsToPixelsY(1920), ui::TwipsToPixelsX(1215), ui::TwipsToPixelsY(375));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { Ok_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
}

void CurriculumCopyOptionsDialog::Ok_Click()
{
    app::DialogResult = true;
    // The result is filled before accept() because the caller reads it as soon as exec() returns.
    Result.appendRows = !Option1[0]->isChecked();
    // The item data is used directly as gradeFamily. Without a selection it falls back to 0, which
    // means all three families.
    Result.gradeFamily = Cm1->currentIndex() >= 0 ? Cm1->currentData().toInt() : 0;
    accept();
}

// ---- CopyTargetGroupsDialog (frmPrintV) ---------------------------------------------------------

const QString kCopyToGroupsText = QStringLiteral("Скопировать в группы");

// Lists the groups with a check box each. Column 0 shows the name, and the hidden column 1 keeps
// the key that Command1_Click reads back.
CopyTargetGroupsDialog::CopyTargetGroupsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выбор групп"));
    resize(ui::TwipsToPixelsX(5400), ui::TwipsToPixelsY(5400));
    auto* label = new QLabel(QStringLiteral("Выберите группы, в которые надо скопировать учебный план:"), this);
    label->setWordWrap(true);
    label->setGeometry(ui::TwipsToPixelsX(120), ui::TwipsToPixelsY(60), ui::TwipsToPixelsX(5160), ui::TwipsToPixelsY(500));
    Отд = new QTreeWidget(this);
    Отд->setGeometry(ui::TwipsToPixelsX(120), ui::TwipsToPixelsY(600), ui::TwipsToPixelsX(4560), ui::TwipsToPixelsY(3880));
    Отд->setColumnCount(2);
    Отд->setHeaderHidden(true);
    Отд->setRootIsDecorated(false);
    Отд->hideColumn(1);
    refbook::FillListViewFromSpr(Отд, 4);
    // Has to follow the filling, since the check boxes are set on items that already exist.
    // Setting a state explicitly is also what makes Qt draw the box.
    for (int i = 0; i < Отд->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = Отд->topLevelItem(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    auto button = [this](const QString& text, int left, int top, int width) {
        auto* b = new QPushButton(text, this);
        // In a dialog Qt makes push buttons auto-default, so the focused one would take the Enter
        // key. Switching that off leaves Enter to OK, which is made the default below.
        b->setAutoDefault(false);
        b->setGeometry(ui::TwipsToPixelsX(left), ui::TwipsToPixelsY(top), ui::TwipsToPixelsX(width), ui::TwipsToPixelsY(375));
        return b;
    };
    QPushButton* all = button(QStringLiteral("+"), 4760, 600, 480);
    all->setToolTip(QStringLiteral("Отметить все"));
    QPushButton* none = button(QStringLiteral("-"), 4760, 1040, 480);
    none->setToolTip(QStringLiteral("Разотметить все"));
    QPushButton* ok = button(QStringLiteral("OK"), 120, 4620, 1215);
    ok->setDefault(true);
    QPushButton* cancel = button(QStringLiteral("Отмена"), 1440, 4620, 1215);
    QPushButton* help = button(QStringLiteral("Помощь"), 2760, 4620, 1215);
    connect(all, &QPushButton::clicked, this, [this] { Command2_Click(0); });
    connect(none, &QPushButton::clicked, this, [this] { Command2_Click(1); });
    connect(ok, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    connect(help, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
}

// Serves both small buttons: index 0 checks every group, any other index unchecks them.
void CopyTargetGroupsDialog::Command2_Click(int index)
{
    for (int i = 0; i < Отд->topLevelItemCount(); ++i)
        Отд->topLevelItem(i)->setCheckState(0, index == 0 ? Qt::Checked : Qt::Unchecked);
}

// Goes through the main window's own help command when that window exists, and otherwise opens the
// manual directly.
void CopyTargetGroupsDialog::cmdApply_Click()
{
    if (shell::MainWindow* main = shell::TheMainWindow())
        main->mnuHelpManual_Click();
    else
        OpenUserManual();
}

// Copies the curriculum of app::CurGroupId to the checked groups in one transaction, so stopping
// at the third group also takes back the first two. Questions about single groups come up while
// that transaction is open.
void CopyTargetGroupsDialog::Command1_Click()
{
    const auto db = AppDatabase;
    if (!db) {
        accept();
        return;
    }
    try {
        Transaction t(*db);
        const int groups = Отд->topLevelItemCount();
        // The total is the whole list, checked or not, so the step number can simply be the item's
        // index.
        ui::LongWork progress(kCopyToGroupsText, groups, true, this);
        for (int i = 0; i < groups; ++i) {
            if (!progress.Step(i)) {
                // Stopped with "Отмена": the transaction rolls back, no group keeps a copied row.
                shell::SetStatusText(QStringLiteral("Копирование не выполнено."));
                reject();
                return;
            }
            QTreeWidgetItem* item = Отд->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            // The leading "0" gives the conversion a digit even when the key text is empty: ""
            // reads as 0, and "17" becomes "017" and reads as 17.
            const int target = int(dao::VbVal(QStringLiteral("0") + item->text(1)));
            if (target == app::CurGroupId)
                continue;  // never onto itself
            const int rows = Number(db->FirstRowValue(
                QStringLiteral("SELECT Count(SPNAGR.IDG) AS [CIDG] From SPNAGR WHERE (((SPNAGR.IDG)=?));"), QStringLiteral("CIDG"),
                {dao::FieldValue(target)}));
            // Asked only for a group that already has curriculum rows. Any answer but Yes skips
            // this group, and the loop goes on with the next.
            if (rows > 0 &&
                ui::Dialogs::Message(QStringLiteral("Учебный план для группы ") + item->text(0).trimmed() +
                                         QStringLiteral(" уже был введен. Все равно скопировать перечень дисциплин в эту группу "
                                                        "(дисциплины будут добавлены к существующим)?"),
                                     ui::Buttons::YesNo, ui::Icon::Question, {}, this, ui::Answer::No,
                                     ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
                continue;
            CopyGroupCurriculum(*db, app::CurGroupId, target);
        }
        t.Commit();
    } catch (const dao::DaoError& e) {
        WriteFailed(e, this);
    }
    // Reached after a reported error too, so the dialog closes either way and a retry means
    // opening it again.
    accept();
}

// Adds the source group's rows for every document kind behind whatever the target already has.
// Nothing is compared or removed, so running it twice gives the target each row twice; asking
// first is left to the caller.
void CopyGroupCurriculum(dao::Database& db, int sourceGroup, int targetGroup)
{
    // A snapshot holds the rows as they were when opened. The loop adds to the same table it reads
    // from, so it relies on the new rows not turning up in the source.
    auto source = db.OpenRecordset(QStringLiteral("SELECT SPNAGR.* From SPNAGR WHERE (((SPNAGR.IDG)=?)) ORDER BY SPNAGR.SORT;"),
                                   dao::dbOpenSnapshot, {dao::FieldValue(sourceGroup)});
    auto target = db.OpenRecordset(QStringLiteral("SPNAGR"), dao::dbOpenDynaset);
    for (; !source->Eof(); source->MoveNext()) {
        target->AddNew();
        // SORT takes the new row's own key, IDN, which must therefore be available after AddNew
        // and before Update. As the source is read by SORT, rising keys keep the disciplines in
        // their order.
        target->Fields(QStringLiteral("SORT")) = target->Fields(QStringLiteral("IDN")).Value();
        target->Fields(QStringLiteral("IDG")) = dao::FieldValue(targetGroup);
        // These columns are copied unchanged; IDG and SORT are set above, and IDN belongs to the
        // new row. A column added to SPNAGR is carried over only if it is listed here.
        for (const char* column : {"IDD", "NAIM", "NAIMKZ", "CHKZ", "OcPONagr", "VidDokum", "CH", "IDZ", "kursovaya", "Auto"})
            target->Fields(QString::fromLatin1(column)) = source->Fields(QString::fromLatin1(column)).Value();
        target->Update();
    }
}

}  // namespace import
