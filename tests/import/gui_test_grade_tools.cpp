// The grade buttons and the total-hours row of the final-grades window, on a small group.
#include "import/grade_tools.h"
#include "import/import_window.h"

#include "platform/ui/long_work.h"
#include "refbook/descriptors.h"
#include "refbook/list_read.h"
#include "refbook/list_view.h"
#include "refbook/refbook_fixture.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace {

class GradeTools : public refbook::test::DatabaseFixture {
protected:
    int group = 0, student = 0, other = 0;
    std::vector<int> rows;  // the student's family-0 rows in SORT order

    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        app::StartupComplete = true;
        import::RegisterImportCommands();
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
        group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
        for (const char* name : {"Абаев", "Борисов"}) {
            Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, OTCH, IDG, typeDoc, REGNOM) VALUES (?, 'Иван', 'Петрович', ?, 0, '1')"),
                 {dao::FieldValue(name), dao::FieldValue(group)});
        }
        student = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID")) - 1;
        other = student + 1;
        for (int i = 1; i <= 3; ++i) {
            Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"),
                 {dao::FieldValue(QStringLiteral("Предмет %1").arg(i)), dao::FieldValue(QStringLiteral("Пән %1").arg(i))});
            Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, CH, CHKZ) VALUES (?, ?, ?, 0, ?, ?)"),
                 {dao::FieldValue(student), dao::FieldValue(LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"))),
                  dao::FieldValue(i), dao::FieldValue(QStringList{"2 недели", "1,5", ""}[i - 1]),
                  dao::FieldValue(QStringList{"", "10", "3 апта"}[i - 1])});
            rows.push_back(LastId(QStringLiteral("EXAM"), QStringLiteral("IDE")));
        }
        // A row of another family of the same student.
        Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, CH) VALUES (?, 0, 9, 2, '100')"), {dao::FieldValue(student)});
    }
    void TearDown() override
    {
        window.reset();
        DatabaseFixture::TearDown();
    }
    refbook::ReferenceWindow& Open(int kind = 0)
    {
        app::CurSpravKind = kind;
        app::CurDocFamily = 0;
        window = std::make_unique<refbook::ReferenceWindow>();
        window->show();
        window->Form_Activate();
        window->SelectFilter(0, window->Cm1[0]->findData(group));
        if (kind == 0 || kind == 5)
            window->SelectFilter(1, window->Cm1[1]->findData(0));
        return *window;
    }
    QString Grade(int ide)
    {
        return GetSqlValue(QStringLiteral("SELECT SPBALL.OCEN AS o FROM EXAM LEFT JOIN SPBALL ON SPBALL.IDB=EXAM.IDB WHERE IDE=?"),
                           QStringLiteral("o"), {dao::FieldValue(ide)})
            .toString();
    }
    QString Grades()
    {
        QStringList g;
        for (int ide : rows)
            g << Grade(ide);
        return g.join(QLatin1Char(','));
    }
    std::unique_ptr<refbook::ReferenceWindow> window;
};

TEST_F(GradeTools, StudentsListGradesEveryRowOfTheStudent)
{
    refbook::ReferenceWindow& w = Open();
    ASSERT_EQ(w.Спр->Count(), 2);
    w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
    w.LoadDetailList();
    w.Спр->setFocus();
    import::SetGradesForStudent(w, 5);
    EXPECT_TRUE(ui::Dialogs::Shown().empty());  // no grade yet: no question
    EXPECT_EQ(Grades(), QStringLiteral("5,5,5"));
    // The row of another family, shown in another window, is the student's as well.
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT SPBALL.OCEN AS o FROM EXAM LEFT JOIN SPBALL ON SPBALL.IDB=EXAM.IDB "
                                         "WHERE VidDokum=2"),
                          QStringLiteral("o"))
                  .toString(),
              QStringLiteral("5"));

    // Graded now: the question names the student; "Нет" changes nothing.
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    import::SetGradesForStudent(w, 4);
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Поставить студенту: Абаев Иван Петрович ВСЕ оценки по 4 балла?"));
    EXPECT_EQ(Grades(), QStringLiteral("5,5,5"));

    // A grade kind that is gone: the message, nothing written.
    Exec(QStringLiteral("UPDATE SPBALL SET OCEN='7' WHERE OCEN='3'"));
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::SetGradesForStudent(w, 3);
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("Такая оценка не найдена в справочнике \"Виды оценок\".")));
    EXPECT_EQ(Grades(), QStringLiteral("5,5,5"));

    w.Cm1[0]->setFocus();
    import::SetGradesForStudent(w, 8);
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.contains(QStringLiteral("чтобы поставить оценку \"X\" либо")));
}

// A student whose grades are in the rows of another family (a certificate's, say) is asked about
// from the documents' window as well, and the grade goes into the rows of every family; section
// headings keep the mark they hold ("х" on a total), as a document prints it against the heading.
TEST_F(GradeTools, AGradeInAnyFamilyIsAskedAboutAndEveryFamilyIsGraded)
{
    const int heading = GetSqlValue(QStringLiteral("SELECT IDD FROM SPPRED WHERE NAIM='ВСЕГО часов теоретического обучения:'"),
                                    QStringLiteral("IDD"))
                            .toLong();
    ASSERT_GT(heading, 0);
    const int four = GetSqlValue(QStringLiteral("SELECT IDB FROM SPBALL WHERE OCEN='4'"), QStringLiteral("IDB")).toLong();
    const int cross = GetSqlValue(QStringLiteral("SELECT IDB FROM SPBALL WHERE OCEN='х'"), QStringLiteral("IDB")).toLong();
    const int discipline = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    for (int family = 0; family <= 3; ++family) {
        for (int i = 0; i < 10; ++i)
            Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, IDB, SORT, VidDokum) VALUES (?, ?, ?, ?, ?)"),
                 {dao::FieldValue(other), dao::FieldValue(discipline), family == 3 ? dao::FieldValue(four) : dao::FieldValue::Null(),
                  dao::FieldValue(i), dao::FieldValue(family)});
        Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, IDB, SORT, VidDokum) VALUES (?, ?, ?, 20, ?)"),
             {dao::FieldValue(other), dao::FieldValue(heading), dao::FieldValue(cross), dao::FieldValue(family)});
    }
    auto graded = [&](const char* mark) {
        return GetRecordCount(QStringLiteral("SELECT * FROM EXAM INNER JOIN SPBALL ON SPBALL.IDB=EXAM.IDB WHERE EXAM.ID=? AND "
                                             "SPBALL.OCEN=?"),
                              {dao::FieldValue(other), dao::FieldValue(mark)});
    };
    refbook::ReferenceWindow& w = Open();
    w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(other)));
    w.LoadDetailList();
    ASSERT_EQ(w.Спр2->Count(), 11);  // the documents' family shows no grade
    w.Спр->setFocus();
    // "Нет" changes nothing.
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    import::SetGradesForStudent(w, 5);
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text, QStringLiteral("Поставить студенту: Борисов Иван Петрович ВСЕ оценки по 5 баллов?"));
    EXPECT_EQ(graded("5"), 0);
    EXPECT_EQ(graded("4"), 10);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::SetGradesForStudent(w, 5);
    EXPECT_EQ(graded("5"), 40);
    EXPECT_EQ(graded("х"), 4);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM WHERE ID=?"), {dao::FieldValue(other)}), 44);
    // The other student's rows are his own.
    EXPECT_EQ(Grades(), QStringLiteral(",,"));
}

// The read of whether the student has grades already fails (the grade column cannot be read, the
// rows can still be written): the failure is told, and no grade is written unasked.
TEST_F(GradeTools, AFailedReadOfTheStudentsGradesGradesNothing)
{
    refbook::ReferenceWindow& w = Open();
    w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
    w.LoadDetailList();
    w.Спр->setFocus();
    const QString before = Grades();
    ui::Dialogs::ClearScript();
    const auto denyGradeReads = [](void*, int action, const char* table, const char* column, const char*,
                                   const char*) {
        const bool grade = action == SQLITE_READ && table && column && sqlite3_stricmp(table, "EXAM") == 0 &&
                           sqlite3_stricmp(column, "IDB") == 0;
        return grade ? SQLITE_DENY : SQLITE_OK;
    };
    sqlite3_set_authorizer(AppDatabase->Handle(), denyGradeReads, nullptr);
    import::SetGradesForStudent(w, 5);
    sqlite3_set_authorizer(AppDatabase->Handle(), nullptr, nullptr);
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    // (The data layer reports a read the connection refuses as one it cannot make.)
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              QStringLiteral("Не удалось прочитать оценки студента. Оценки не поставлены. Ошибка: 3027 Не удается обновить. "
                             "База данных или объект доступны только для чтения."));
    EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
    EXPECT_EQ(Grades(), before);
}

TEST_F(GradeTools, GradesListGradesTheSelectedRowsAndMovesDown)
{
    refbook::ReferenceWindow& w = Open();
    w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
    w.LoadDetailList();
    refbook::ListView& list = *w.Спр2;
    ASSERT_EQ(list.Count(), 3);
    list.setFocus();
    const struct {
        std::vector<int> selected;
        int code;
        const char* grades;
        std::vector<int> after;
    } cases[] = {
        {{0}, 5, "5,,", {1}},
        {{2}, 4, "5,,4", {2}},
        {{0, 2}, 6, "+,,+", {0, 2}},
        {{}, 3, "+,,+", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grades);
        list.selectionModel()->clearSelection();
        for (int r : c.selected)
            list.selectionModel()->select(list.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        import::SetGradesForStudent(w, c.code);
        EXPECT_EQ(Grades(), QString::fromUtf8(c.grades));
        std::vector<int> after = list.SelectedRows();
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, c.after);
    }
    // The key "5" on the list does the same as the button.
    list.SelectOnly(1);
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QCoreApplication::sendEvent(&list, &five);
    EXPECT_EQ(Grades(), QStringLiteral("+,5,+"));
}

// A group of 300 students read lazily, sorted by first name (descending): right after the list is read again
// (its sort still being made, the first place selected), the user selects two of the shown
// student's grades and presses "5". The sort lands while the grades are written (at the first step
// of the work, as its end may) and puts another student at the selected place, whose grades the
// lower list then shows: the grades written are still the two the user selected.
TEST_F(GradeTools, TheRowsGradedAreThoseSelectedWhenTheButtonWasPressed)
{
    constexpr int kStudents = 300;
    const int discipline = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    AppDatabase->BeginTrans();
    for (int n = 0; n < kStudents; ++n) {
        const int i = (n * 131) % kStudents;
        Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, OTCH, IDG, typeDoc, REGNOM) VALUES (?, ?, 'Отчество', ?, 0, ?)"),
             {dao::FieldValue(QStringLiteral("Фамилия-Студентова%1").arg(i, 4, 10, QLatin1Char('0'))),
              dao::FieldValue(QStringLiteral("Имя%1").arg((i * 7919) % 1000, 4, 10, QLatin1Char('0'))), dao::FieldValue(group),
              dao::FieldValue(QString::number(1000 + i))});
        const int id = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
        for (int sort = 1; sort <= 3; ++sort)
            Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (?, ?, ?, 0)"),
                 {dao::FieldValue(id), dao::FieldValue(discipline), dao::FieldValue(sort)});
    }
    AppDatabase->CommitTrans();
    refbook::SetListFirstRows(16);
    refbook::ReferenceWindow& w = Open();
    refbook::ListView& students = *w.Спр;
    refbook::ListView& grades = *w.Спр2;
    const int firstNames = int(refbook::ColumnFields(w.Descriptor.columns).indexOf(QStringLiteral("IM"))) + 1;
    ASSERT_GE(firstNames, 2);
    for (int click = 0; click < 2 && !(w.Descriptor.sortColumn == firstNames && w.Descriptor.sortDescending); ++click)
        w.Спр_ColumnClick(firstNames);
    ASSERT_TRUE(w.Descriptor.sortDescending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !students.Model()->Loading(); }, 20000));
    // Read again: the first place selected, its student's grades shown, the sort being made.
    w.Ref();
    ASSERT_TRUE(students.Model()->IsLazy());
    ASSERT_TRUE(students.Model()->Sorting());
    ASSERT_EQ(grades.Count(), 3);
    const QString shown = students.Key(students.SelectedRow());
    grades.selectionModel()->clearSelection();
    for (int r : {0, 2})
        grades.selectionModel()->select(grades.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<QString> selected{grades.Key(0), grades.Key(2)};
    grades.setFocus();
    ui::LongWork::SetImmediate(true);
    QTimer::singleShot(0, &w, [&] { students.Model()->FinishSort(); });
    import::SetGradesForStudent(w, 5);
    ui::LongWork::SetImmediate(false);
    refbook::SetListFirstRows(256);
    // The sort did land meanwhile, and another student's grades are shown.
    ASSERT_FALSE(students.Model()->Sorting());
    ASSERT_NE(students.Key(students.SelectedRow()), shown);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM WHERE IDB Is Not Null")), 2);
    for (const QString& key : selected)
        EXPECT_EQ(Grade(key.mid(1).toInt()), QStringLiteral("5")) << key.toStdString();
}

TEST(GradeToolsText, HoursAndTotals)
{
    const struct {
        const char* text;
        bool kazakh;
        double hours;
    } cases[] = {{"2 недели", false, 72}, {"1,5", false, 1.5}, {"", false, 0}, {"3 апта", true, 108},
                 {"3 апта", false, 3},    {"1 2", false, 12},  {"abc", false, 0}, {"2 Недели", false, 2}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(import::HoursValue(QString::fromUtf8(c.text), c.kazakh), c.hours) << c.text;
    EXPECT_EQ(import::HoursTotalText(83.5), QStringLiteral("83,5"));
    EXPECT_EQ(import::HoursTotalText(1200), QStringLiteral("1200"));
}

TEST_F(GradeTools, TotalRowAddedWithTheSumAndTheAuditoriumRowAfterIt)
{
    refbook::ReferenceWindow& w = Open();
    w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
    w.LoadDetailList();
    w.Спр2->SelectOnly(0);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::CalcTotalHours(w);
    auto rs = AppDatabase->OpenRecordset(
        QStringLiteral("SELECT EXAM.*, SPPRED.NAIM AS d FROM EXAM LEFT JOIN SPPRED ON SPPRED.IDD=EXAM.IDD "
                       "WHERE ID=? AND VidDokum=0 ORDER BY SORT"),
        dao::dbOpenSnapshot, {dao::FieldValue(student)});
    QStringList got;
    for (; !rs->Eof(); rs->MoveNext())
        got << QStringLiteral("%1|%2|%3").arg((*rs)[QStringLiteral("d")].toString(), (*rs)[QStringLiteral("CH")].toString(),
                                             (*rs)[QStringLiteral("CHKZ")].toString());
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got[3], QStringLiteral("ВСЕГО часов теоретического обучения:|73,5|118"));
    EXPECT_EQ(got[4], QStringLiteral("в том числе аудиторных часов:||"));
    const int total = LastId(QStringLiteral("EXAM"), QStringLiteral("IDE")) - 1;
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT SORT FROM EXAM WHERE IDE=?"), QStringLiteral("SORT"), {dao::FieldValue(total)}).toLong(),
              total);
    // The total row is the selected one; recomputing it after a change adds no second auditorium row.
    EXPECT_EQ(w.Спр2->Key(w.Спр2->SelectedRow()), QStringLiteral("R%1").arg(total));
    Exec(QStringLiteral("UPDATE EXAM SET CH='10' WHERE IDE=?"), {dao::FieldValue(rows[2])});
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::CalcTotalHours(w);
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT CH FROM EXAM WHERE IDE=?"), QStringLiteral("CH"), {dao::FieldValue(total)}).toString(),
              QStringLiteral("83,5"));
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM WHERE ID=?"), {dao::FieldValue(student)}), 6);
}

TEST_F(GradeTools, AuditoriumRowMakesRoomWhenTheNextRowFollowsAtOnce)
{
    refbook::ReferenceWindow& w = Open();
    w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
    // Row 2 becomes a total-hours row directly followed by row 3 (SORT 3).
    const int totalHeader = GetSqlValue(QStringLiteral("SELECT IDD FROM SPPRED WHERE NAIM='ВСЕГО часов теоретического обучения:'"),
                                        QStringLiteral("IDD"))
                                .toLong();
    Exec(QStringLiteral("UPDATE EXAM SET IDD=? WHERE IDE=?"), {dao::FieldValue(totalHeader), dao::FieldValue(rows[1])});
    w.LoadDetailList();
    w.Спр2->SelectOnly(w.Спр2->Model()->FindKey(QStringLiteral("R%1").arg(rows[1])));
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::CalcTotalHours(w);
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT CH FROM EXAM WHERE IDE=?"), QStringLiteral("CH"), {dao::FieldValue(rows[1])}).toString(),
              QStringLiteral("72"));
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT SORT FROM EXAM WHERE IDE=?"), QStringLiteral("SORT"), {dao::FieldValue(rows[2])}).toLong(),
              4);
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT SORT FROM EXAM WHERE VidDokum=2"), QStringLiteral("SORT")).toLong(), 10);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM WHERE SORT=3 AND ID=?"), {dao::FieldValue(student)}), 1);

    // "Нет" changes nothing.
    const int before = GetRecordCount(QStringLiteral("SELECT * FROM EXAM"));
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    w.Спр2->SelectOnly(0);
    import::CalcTotalHours(w);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM")), before);
}

}  // namespace
