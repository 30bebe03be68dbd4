// The end of the session (SIGTERM) while a question of the record card is up, on the sample
// database: the card writes nothing the user did not confirm to the end, its edits are given up
// with a line in the log that names the card, and the log says which answer each question took.
// Each case runs in a child process of this program that runs the card as the program does.
#include "card/card_dialog.h"
#include "card/card_fields.h"
#include "card/field_tables.h"
#include "data/log.h"
#include "platform/settings/program_folder.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "support/child_case.h"
#include "support/session_end_case.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using card::CardDialog;
using dao::FieldValue;

// Runs each case in a child process started from this same test. The parent puts the case's name
// in the environment variable, and the child sees it, picks the case from the same table and runs
// it through RunChild. There the card is opened, acted on and left with a question up until the
// session ends; stored rows and log lines are then checked. The findings come back as lines of a
// notes file, which the parent compares with its expected list, so both sides must write the same
// words in the same order.
const char* const kCaseVariable = "BLANKOR_CARD_SESSION_CASE";

// The set-up runs in the child as well, so a case opens the sample database anew and installs the
// rules there. Rows is public because the free function RunChild calls it.
class SessionEndCard : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        OpenNew(0);
        card::Hooks() = card::CardHooks{};
        card::InstallCardRules();
        app::CurGroupId = 0;
        app::CurGroupListIndex = -1;
        app::CurDocFamily = 0;
        app::DialogResult = false;
    }
    void TearDown() override
    {
        card::Hooks() = card::CardHooks{};
        DatabaseFixture::TearDown();
    }
    static int Row(CardDialog& c, int page, const char* caption)
    {
        return card::FindCaption(QString::fromUtf8(caption), c.Page(page)).value_or(-1);
    }
public:
    // The rows of a query, every column, one text.
    static QString Rows(const QString& sql)
    {
        // Values are joined with | and rows with line breaks in the order of the query, so two
        // results can be compared as text only if the query fixes its order.
        auto rs = AppDatabase->OpenRecordset(sql, dao::dbOpenSnapshot);
        QStringList rows;
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList values;
            for (int i = 0; i < rs->FieldCount(); ++i)
                values << rs->Fields(i).Value().toString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char('\n'));
    }
};

// One row of the table that parent and child both read. The name doubles as the key by which the
// child finds its row, so names have to differ.
struct Case {
    const char* name;
    int kind;            // of the card
    int record;          // its row; with copy, the row copied
    bool copy;
    // What the user did in the card before the question came (the card is up, modal).
    std::function<void(CardDialog&)> act;
    const char* endUnder;    // SIGTERM once a box holding this text is up
    const char* pressYes;    // a box holding this text is answered "Да" first (empty: none)
    const char* rows;        // the stored rows that must not change
    // Lines the log must hold, each given by two texts it holds.
    std::vector<std::pair<const char*, const char*>> logged;
};

// Each case stops at a different question, and the answer expected in the log differs too: "Нет",
// "Отмена" or, for the empty last line, "Да".
std::vector<Case> Cases()
{
    const auto edited = [](CardDialog& c) {
        // One letter added to the surname is enough to make the card modified. The row is looked
        // up by caption, with row 2 as the fallback.
        const int fam = card::FindCaption(QStringLiteral("! Фамилия (рус.)"), c.Page(0)).value_or(2);
        c.SetText(0, fam, c.Text(0, fam) + QStringLiteral("а"));
    };
    const char* students = "SELECT * FROM SPSTUD ORDER BY ID";
    const char* grades = "SELECT * FROM EXAM ORDER BY IDE";
    return {
        {"the card's Отмена asks whether to save", card::kStudentKind, 1, false,
         [edited](CardDialog& c) {
             edited(c);
             c.CancelButton()->click();
         },
         "Сохранить изменения?", "", students,
         {{"на вопрос \"Сохранить изменения?\"", "принят ответ \"Нет\""},
          {"Завершение сеанса: изменения карточки \"Студент: ", "не сохранены (таблица SPSTUD, запись 1)"}}},
        {"OK meets a registration number another student has", card::kStudentKind, 1, false,
         [edited](CardDialog& c) {
             edited(c);
             // The number of student 2 goes into the card of student 1, so OK finds it taken.
             const QString other = GetSqlValue(QStringLiteral("SELECT REGNOM FROM SPSTUD WHERE ID=2"),
                                               QStringLiteral("REGNOM")).toString();
             c.SetText(2, card::FindCaption(QStringLiteral("Регистрационный номер"), c.Page(2)).value_or(-1), other);
             c.OkButton()->click();
         },
         "Рекомендуем Вам исправить номер", "", students,
         {{"сохранить повторяющийся номер.\" принят ответ", "\"Нет\""},
          {"Завершение сеанса: изменения карточки \"Студент: ", "не сохранены (таблица SPSTUD, запись 1)"}}},
        {"OK of a grade row without hours", 0, 1, false,
         [](CardDialog& c) {
             c.SetText(0, 8, QString());
             c.SetModified();   // as the field's own edit marks it
             c.OkButton()->click();
         },
         "Не заполнено количество часов", "", grades,
         {{"Не заполнено количество часов", "принят ответ \"Отмена\""},
          {"Завершение сеанса: изменения карточки", "не сохранены (таблица EXAM, запись 1)"}}},
        {"OK of a grade row whose extra text ends in an empty line", 0, 1, false,
         [](CardDialog& c) {
             // The line break at the end leaves an empty last line, which OK asks about. The hours
             // are filled in below so that the question of the case above does not come up.
             c.SetText(0, 5, QStringLiteral("Дополнительный текст\r\n"));
             c.SetText(0, 8, QStringLiteral("72"));
             c.SetText(0, 9, QStringLiteral("72"));
             c.OkButton()->click();
         },
         "содержит в конце пустую строку", "", grades,
         {{"содержит в конце пустую строку", "принят ответ \"Да\""},
          {"Завершение сеанса: изменения карточки", "не сохранены (таблица EXAM, запись 1)"}}},
        {"OK of a copied student asks how to copy the grades", card::kStudentKind, 1, true,
         [edited](CardDialog& c) {
             edited(c);
             // Registration numbers are emptied on every page of the copy so that the question
             // about a repeated number does not come before the one about the grades.
             for (int page : card::kPageCodes)
                 for (int row = 0; row < int(c.Page(page).size()); ++row)
                     if (QString::fromUtf8(c.Page(page)[size_t(row)].caption).startsWith(QStringLiteral("Регистрационный номер")))
                         c.SetText(page, row, QString());
             c.OkButton()->click();
         },
         "вместе с итоговыми отметками", "Копировать список дисциплин?",
         "SELECT (SELECT Count(*) FROM SPSTUD) AS s, (SELECT Count(*) FROM EXAM) AS e",
         {{"на вопрос \"Копировать дисциплины вместе с итоговыми отметками?\"", "принят ответ \"Отмена\""},
          {"Завершение сеанса: изменения карточки", "(таблица SPSTUD, новая запись)"}}},
        {"the group's fill button asks to take the speciality's texts", card::kGroupKind, 0, false,
         [](CardDialog& c) { c.Command1()->click(); },
         "Вписать полное наименование специальности", "", "SELECT * FROM SPGRUP ORDER BY IDG",
         {{"Вписать полное наименование специальности", "принят ответ \"Нет\""}}},
    };
}

void RunChild(SessionEndCard& fixture, const Case& c)
{
    (void)fixture;
    int record = c.record;
    if (c.kind == card::kGroupKind) {
        // A group whose qualification differs from its speciality's: the fill would change it.
        record = GetSqlValue(QStringLiteral("SELECT Min(IDG) AS g FROM SPGRUP WHERE IDO>0"), QStringLiteral("g")).toLong();
        // This has to happen before the rows are first read, or the test's own change would count
        // as one made by the card.
        AppDatabase->Execute(QStringLiteral("UPDATE SPGRUP SET KVAL='Иная', KVALKZ='Иная' WHERE IDG=?"),
                             {FieldValue(record)});
    }
    const QString before = SessionEndCard::Rows(QString::fromUtf8(c.rows));
    const int status = blankor::test::RunAsTheProgram(
        [&c, record] {
            // Set up before the card opens, because exec below does not return until the card is
            // closed.
            blankor::test::EndTheSessionUnder(QString::fromUtf8(c.endUnder), QString::fromUtf8(c.pressYes));
            app::CurSpravKind = c.kind;
            app::CurRecordId = record;
            app::CopyRecordFlag = c.copy;
            CardDialog card;
            if (!card.Load()) {
                // This line is not among those expected, so a card that fails to load fails the
                // case in the parent.
                blankor::test::NoteLine(QStringLiteral("the card did not load"));
                return;
            }
            // Runs once the card's own event loop has started. With the card as context, the call
            // is dropped if the card is gone first.
            QTimer::singleShot(0, &card, [&card, &c] { c.act(card); });
            card.exec();
        },
        &WriteLog);
    blankor::test::NoteLine(QStringLiteral("loop ended %1").arg(status));
    const QString after = SessionEndCard::Rows(QString::fromUtf8(c.rows));
    // When something changed, both texts go into the notes, and the parent's failure message shows
    // what.
    blankor::test::NoteLine(after == before ? QStringLiteral("rows unchanged")
                                            : QStringLiteral("rows changed:\n") + before + QStringLiteral("\n->\n") + after);
    const QString log = platform::ProgramPath(QStringLiteral("logger"));
    for (const auto& [first, second] : c.logged) {
        bool found = false;
        // Both texts must stand in the same line; a question in one line and its answer in another
        // do not count.
        for (const QString& line : blankor::test::LinesWith(log, QString::fromUtf8(first)))
            found = found || line.contains(QString::fromUtf8(second));
        blankor::test::NoteLine((found ? QStringLiteral("logged: ") : QStringLiteral("not logged: ")) +
                                QString::fromUtf8(first) + QStringLiteral(" … ") + QString::fromUtf8(second));
    }
}

TEST_F(SessionEndCard, ASessionsEndUnderAQuestionOfTheCardWritesNothing)
{
    const std::vector<Case> cases = Cases();
    // This branch is the child. It returns before the loop below, otherwise the child would start
    // children of its own. An unknown name runs nothing, so the notes stay short of the expected
    // lines.
    if (qEnvironmentVariableIsSet(kCaseVariable)) {
        const QString name = qEnvironmentVariable(kCaseVariable);
        for (const Case& c : cases)
            if (name == QString::fromUtf8(c.name))
                RunChild(*this, c);
        return;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString notes =
            QDir(blankor::test::NewTempDir(QStringLiteral("session"))).filePath(QStringLiteral("notes.txt"));
        // Same order as RunChild writes: the loop's status, the rows, then one line per logged
        // pair.
        QStringList expected{QStringLiteral("loop ended 0"), QStringLiteral("rows unchanged")};
        for (const auto& [first, second] : c.logged)
            expected << QStringLiteral("logged: ") + QString::fromUtf8(first) + QStringLiteral(" … ") + QString::fromUtf8(second);
        // The child is told which test to run by its full name, so renaming the test or its
        // fixture means changing this text too.
        EXPECT_EQ(blankor::test::RunCaseInChild(
                      QStringLiteral("SessionEndCard.ASessionsEndUnderAQuestionOfTheCardWritesNothing"),
                      {{QString::fromLatin1(kCaseVariable), QString::fromUtf8(c.name)},
                       {QString::fromLatin1(blankor::test::kSessionNotes), notes}},
                      notes, 120000),
                  expected);
    }
}

}  // namespace
