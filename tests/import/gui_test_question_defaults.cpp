// The questions whose "Да" destroys data or writes: Enter presses "Нет" where "Да" destroys, and
// the safe answer each names (the one the end of the session takes) changes nothing.
#include "import/curriculum_copy.h"
#include "import/grade_tools.h"
#include "import/import_window.h"

#include "platform/settings/program_folder.h"
#include "refbook/list_view.h"
#include "refbook/reference_commands.h"
#include "refbook/refbook_fixture.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs five commands that overwrite or add data and checks, for the last question each one shows,
// its text, its Enter default and its safe answer, and that nothing changed once that answer was
// given. The fixture fills a fresh database with one group, one student and two disciplines.
// Grades() and Main() build their windows at the first call and keep them for the later cases, so
// the cases run on shared windows and data. Data() turns what could change into one string, which
// is taken before and after each command.
class QuestionDefaults : public refbook::test::DatabaseFixture {
protected:
    int group = 0, student = 0;

    void SetUp() override
    {
        OpenNew(1);
        // Questions take their answers from the queue, so a command that asks runs through without
        // a person at the screen.
        ui::Dialogs::SetScripted(true);
        app::StartupComplete = true;
        import::RegisterImportCommands();
        refbook::RegisterReferenceCommands();
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
        group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
        Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, OTCH, IDG, typeDoc, REGNOM) VALUES ('Абаев', 'Иван', "
                            "'Петрович', ?, 0, '1')"),
             {dao::FieldValue(group)});
        student = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
        // EXAM holds the id of a grade, not the grade itself, so the id of "5" is looked up first.
        // Both rows start at 5, so a wrongly accepted "ВСЕ оценки по 4" would show up in Data().
        const int five = GetSqlValue(QStringLiteral("SELECT IDB FROM SPBALL WHERE OCEN='5'"), QStringLiteral("IDB")).toLong();
        // Each discipline gets a grade row and a curriculum row. The grade rows must exist: the
        // question about clearing the list speaks of a student whose list is not empty, and the
        // deletion needs a row to select.
        for (int i = 1; i <= 2; ++i) {
            Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"),
                 {dao::FieldValue(QStringLiteral("Предмет %1").arg(i)), dao::FieldValue(QStringLiteral("Пән %1").arg(i))});
            // Read before the next turn of the loop inserts another discipline, as both rows below
            // refer to this one.
            const int discipline = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
            Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, IDB) VALUES (?, ?, ?, 0, ?)"),
                 {dao::FieldValue(student), dao::FieldValue(discipline), dao::FieldValue(i), dao::FieldValue(five)});
            Exec(QStringLiteral("INSERT INTO SPNAGR (IDG, IDD, NAIM, CH, SORT, VidDokum, OcPONagr, IDZ) VALUES (?, ?, "
                                "'Из плана', '72', ?, 0, 1, 0)"),
                 {dao::FieldValue(group), dao::FieldValue(discipline), dao::FieldValue(i)});
        }
    }
    void TearDown() override
    {
        // Both windows go before the base fixture is taken down, so neither outlives the database
        // setup it was opened on.
        window.reset();
        main.reset();
        DatabaseFixture::TearDown();
    }
    // The final grades of the group, its student selected and focused.
    refbook::ReferenceWindow& Grades()
    {
        // Only the first call builds the window and sets its filters; the selection below is made
        // again at every call.
        if (!window) {
            app::CurSpravKind = 0;
            app::CurDocFamily = 0;
            window = std::make_unique<refbook::ReferenceWindow>();
            window->show();
            window->Form_Activate();
            // SelectFilter is given a position in the combo box, so findData first turns the
            // group's id into one.
            window->SelectFilter(0, window->Cm1[0]->findData(group));
            window->SelectFilter(1, window->Cm1[1]->findData(0));
        }
        // A row's key is "R" and the student's id, so id 7 is found as "R7".
        window->Спр->SelectOnly(window->Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
        // Follows the selection, so that Спр2 lists the grades of this student when the deletion
        // case picks its row 0.
        window->LoadDetailList();
        // The deletion case leaves the focus in Спр2; setting it here gives every case the same
        // start.
        window->Спр->setFocus();
        return *window;
    }
    shell::MainWindow& Main()
    {
        if (!main) {
            main = std::make_unique<shell::MainWindow>();
            main->Form_Load();
            main->show();
        }
        return *main;
    }
    // What the questions could change: the student's grade rows, and the file a copy would replace.
    QString Data()
    {
        // The fixed order makes two readings of unchanged rows equal as strings.
        auto rs = AppDatabase->OpenRecordset(
            QStringLiteral("SELECT IDE, IDD, NAIM, IDB FROM EXAM ORDER BY IDE"), dao::dbOpenSnapshot);
        QStringList rows;
        for (; !rs->Eof(); rs->MoveNext())
            rows << QStringList{rs->Fields(0).Value().toString(), rs->Fields(1).Value().toString(),
                                rs->Fields(2).Value().toString(), rs->Fields(3).Value().toString()}
                        .join(QLatin1Char('/'));
        // The bytes are added in hex after the bar, so a file holding "the" would give 746865. A
        // file that can't be opened gives nothing there, which also differs from the file written
        // by the test.
        QFile f(existing);
        return rows.join(QLatin1Char(';')) + QStringLiteral("|") +
               QString::fromLatin1((f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()).toHex());
    }
    std::unique_ptr<refbook::ReferenceWindow> window;
    std::unique_ptr<shell::MainWindow> main;
    QString existing;  // a file the copy to another folder would replace
};

TEST_F(QuestionDefaults, EachQuestionHasItsEnterDefaultAndASafeAnswerThatChangesNothing)
{
    const QString folder = blankor::test::NewTempDir(QStringLiteral("removable"));
    // The copy collides only if this file bears the name of the open database, so the name is
    // taken from there.
    existing = QDir(folder).filePath(QFileInfo(AppDatabase->Name()).fileName());
    {
        // The block closes the file, and so writes it out, before Data() or a command opens it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
    }
    struct Case {
        const char* name;
        std::function<void()> ask;
        std::vector<ui::Answer> before;  // the answers of the questions that lead to it
        QString text;
        // Kept apart from safeAnswer because the two can differ: the curriculum question has OK as
        // its default but No as its safe answer, and the clearing question has No and Cancel.
        ui::Answer defaultButton;
        ui::Answer safeAnswer;
    };
    // The texts are built here, so `existing` must be set by now; the commands run only when the
    // loop calls ask().
    const std::vector<Case> cases = {
        {"every grade of the student", [&] { import::SetGradesForStudent(Grades(), 4); }, {},
         QStringLiteral("Поставить студенту: Абаев Иван Петрович ВСЕ оценки по 4 балла?"), ui::Answer::No,
         ui::Answer::No},
        {"the curriculum into the student's grades", [&] { import::CopyFromCurriculum(Grades()); }, {},
         QStringLiteral("Скопировать перечень дисциплин из учебного плана?"), ui::Answer::OK, ui::Answer::No},
        {"clearing the student's grade list", [&] { import::CopyFromCurriculum(Grades()); }, {ui::Answer::Yes},
         QStringLiteral("Список дисциплин с оценками у данного студента не пуст. \"Да\"- очищать данные, \"Нет\" - "
                        "добавлять строки."),
         ui::Answer::No, ui::Answer::Cancel},
        {"replacing a file", [&] {
             // Queued before the trigger, since the command asks for the folder while it runs.
             ui::Dialogs::QueueFile(folder);
             Main().Item(QStringLiteral("mnuFileSaveTo"))->trigger();
         },
         {},
         QStringLiteral("Файл ") + QDir::toNativeSeparators(existing) +
             QStringLiteral(" уже существует.\n\nДа - заменить его копией открытой базы данных.\nНет - не копировать."),
         ui::Answer::No, ui::Answer::No},
        {"deleting the student's grade row", [&] {
             refbook::ReferenceWindow& w = Grades();
             // Selection and focus move to the detail list, so that "keyDel" is aimed at the grade
             // row and not at the student.
             w.Спр2->SelectOnly(0);
             w.Спр2->setFocus();
             w.Toolbar1_ButtonClick(QStringLiteral("keyDel"));
         },
         {}, QStringLiteral("Удалить выделенную строку?"), ui::Answer::No, ui::Answer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = Data();
        // Leftover answers and boxes of the case before would upset both the queue and the count
        // below.
        ui::Dialogs::ClearScript();
        for (ui::Answer a : c.before)
            ui::Dialogs::QueueAnswer(a);
        // The question answered as the end of the session answers it.
        ui::Dialogs::QueueAnswer(c.safeAnswer);
        c.ask();
        std::vector<ui::ShownBox> shown;  // the message boxes (a folder's dialog may come first)
        for (const ui::ShownBox& b : ui::Dialogs::Shown())
            if (b.kind == ui::ShownBox::Message)
                shown.push_back(b);
        // Exactly the leading questions and the tested one: two for the clearing case, one for the
        // others. A further message after the safe answer fails here too. The check must stop the
        // test, as back() on an empty list is undefined.
        ASSERT_EQ(shown.size(), c.before.size() + 1) << (shown.empty() ? std::string() : shown.back().text.toStdString());
        const ui::ShownBox& box = shown.back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.defaultButton, c.defaultButton);
        EXPECT_EQ(box.safeAnswer, c.safeAnswer);
        EXPECT_EQ(Data(), before);
    }
}

}  // namespace
