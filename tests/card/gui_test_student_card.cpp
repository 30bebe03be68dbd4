// The student rules in the running card, offscreen, on the sample database: the load step's
// numbers, the fill buttons, the number check of OK and the grade copy of a copied student.
#include "card/card_dialog.h"
#include "card/card_fields.h"
#include "card/field_tables.h"
#include "card/numbering.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using card::CardDialog;
using dao::FieldValue;

class StudentCardGui : public refbook::test::DatabaseFixture {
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
        b31 = GetSqlValue("SELECT IDG FROM SPGRUP WHERE NAIM='Б 31'", "IDG").toLong();
    }
    void TearDown() override
    {
        card::Hooks() = card::CardHooks{};
        DatabaseFixture::TearDown();
    }
    std::unique_ptr<CardDialog> Open(int id, bool copy = false)
    {
        app::CurSpravKind = card::kStudentKind;
        app::CurRecordId = id;
        app::CopyRecordFlag = copy;
        auto c = std::make_unique<CardDialog>();
        if (!c->Load())
            return nullptr;
        c->show();
        QApplication::processEvents();
        return c;
    }
    // A new student opened from the students window filtered on "Б 31".
    std::unique_ptr<CardDialog> OpenNewInB31()
    {
        auto probe = Open(0);
        int index = -1;
        for (int i = 0; i < probe->ListCount(0, 0); ++i)
            if (probe->ListItemData(0, 0, i) == b31)
                index = i;
        probe.reset();
        app::CurGroupId = b31;
        app::CurGroupListIndex = index;
        return Open(0);
    }
    int Row(CardDialog& c, int page, const char* caption)
    {
        return card::FindCaption(QString::fromUtf8(caption), c.Page(page)).value_or(-1);
    }
    QString Field(CardDialog& c, int page, const char* caption) { return c.Text(page, Row(c, page, caption)); }
    // Every required field that is still empty gets a value.
    static void FillRequired(CardDialog& c)
    {
        for (int page : card::kPageCodes)
            for (int row = 0; row < int(c.Page(page).size()); ++row) {
                const card::FieldDef& f = c.Page(page)[size_t(row)];
                if (f.check == 0)
                    continue;
                if ((f.kind == card::kText || f.kind == card::kMemo) && c.Text(page, row).trimmed().isEmpty())
                    c.SetText(page, row, "Тест");
                if (f.kind == card::kList && c.ListIndex(page, row) < 0 && c.ListCount(page, row) > 0)
                    c.SetListIndex(page, row, 0);
            }
    }
    int b31 = 0;
};

TEST_F(StudentCardGui, NewStudentGetsFreeNumbersAndTheButtonsFill)
{
    // The sample organisation keeps the blank register: the blank's number is the register's to give
    // when the document is printed, so a new card proposes none (without the register it proposes
    // the next one).
    ASSERT_TRUE(GetSqlValue("SELECT reestr FROM INF", "reestr").toBool());
    {
        auto c = OpenNewInB31();
        ASSERT_TRUE(c);
        EXPECT_EQ(Field(*c, 2, "Код, серия, номер бланка"), "");
    }
    Exec("UPDATE INF SET reestr = False");
    auto c = OpenNewInB31();
    ASSERT_TRUE(c);
    const QString regnom = Field(*c, 2, "Регистрационный номер");
    EXPECT_FALSE(regnom.isEmpty());
    EXPECT_NE(regnom, "17973");  // held by a student of another group
    EXPECT_EQ(GetSqlValue("SELECT Count(ID) AS n FROM SPSTUD WHERE REGNOM=?", "n", {FieldValue(regnom)}).toLong(), 0);
    EXPECT_FALSE(Field(*c, 2, "Код, серия, номер бланка").isEmpty());

    c->SetText(0, 2, "Сидорова");
    c->SetText(0, 3, "Алла");
    c->SetText(0, 4, "Ивановна");
    for (QPushButton* b : {c->Command1(), c->MedButton(), c->SvidButton()})
        EXPECT_TRUE(b->isEnabled());
    c->Command1()->click();
    EXPECT_EQ(c->Text(0, 10), "Сидоровой");
    EXPECT_EQ(c->Text(0, 11), "Алле");
    EXPECT_EQ(c->Text(0, 12), "Ивановне");
    c->TabStrip()->setCurrentIndex(5);
    c->MedButton()->click();
    EXPECT_FALSE(Field(*c, 6, "Регистрационный номер сертификата").isEmpty());
    EXPECT_FALSE(Field(*c, 6, "Серия и номер бланка сертификата").isEmpty());
    c->TabStrip()->setCurrentIndex(4);
    c->SvidButton()->click();
    EXPECT_FALSE(Field(*c, 5, "Регистрационный номер свидетельства").isEmpty());
    c->grab().save(qEnvironmentVariable("BLANKOR_SHOT_DIR", blankor::test::TempRoot()) + "/student-card-med.png");
}

TEST_F(StudentCardGui, NewStudentsNumbersAreReadWhileTheWindowsAnswer)
{
    Exec("UPDATE INF SET reestr = False");
    // A group of some thousands of numbered students: its numbers take the database a while.
    AppDatabase->BeginTrans();
    for (int i = 1; i <= 3000; ++i)
        Exec("INSERT INTO SPSTUD (IDG, FAM, REGNOM) VALUES (?, ?, ?)",
             {FieldValue(b31), FieldValue(QStringLiteral("Студент %1").arg(i)), FieldValue(QStringLiteral("Р-%1").arg(9000000 + i))});
    AppDatabase->CommitTrans();
    // The database's work holds on until the windows' thread has answered an event: it can only go
    // on when it is done elsewhere. Done on the windows' thread, it would wait for ever (here: a
    // minute, then the test fails).
    std::atomic<bool> answered{false};
    std::atomic<int> heldElsewhere{0};
    QThread* windows = QThread::currentThread();
    AppDatabase->SetProgressTick([&] {
        if (QThread::currentThread() == windows)
            return true;
        ++heldElsewhere;
        for (int i = 0; i < 6000 && !answered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    });
    QTimer::singleShot(0, [&] { answered = true; });
    auto c = OpenNewInB31();
    AppDatabase->SetProgressTick({});
    ASSERT_TRUE(c);
    EXPECT_GT(heldElsewhere.load(), 0);
    EXPECT_TRUE(answered.load());
    // The number proposed is the one after the group's greatest trailing number.
    EXPECT_EQ(Field(*c, 2, "Регистрационный номер"), "Р-9003001");
}

TEST_F(StudentCardGui, EnteringAnEmptySexListGuessesFromTheNames)
{
    auto c = OpenNewInB31();
    ASSERT_TRUE(c);
    const int pol = Row(*c, 0, "Пол");
    ASSERT_GE(pol, 0);
    QWidget* list = c->GetFieldControl(0, pol);
    ASSERT_TRUE(list);
    c->SetText(0, 2, "Петров");
    c->SetText(0, 4, "Ильич");
    // The first entry that a new card starts with stays.
    c->activateWindow();
    list->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(c->Text(0, pol), "Женский");
    c->SetText(0, 3, "");
    c->GetFieldControl(0, 2)->setFocus();
    c->SetListIndex(0, pol, -1);
    list->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(c->Text(0, pol), "Мужской");
}

TEST_F(StudentCardGui, OkOffersTheNextNumberOnAClash)
{
    auto c = OpenNewInB31();
    ASSERT_TRUE(c);
    c->SetText(0, 2, "Сидоров");
    c->SetText(0, 10, "Сидорову");
    c->SetText(2, Row(*c, 2, "Регистрационный номер"), "17972");
    FillRequired(*c);
    const QString proposal = card::NextDiplomaNumber(b31, 1);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    c->OkButton()->click();
    QApplication::processEvents();
    ASSERT_FALSE(ui::Dialogs::Shown().empty());
    EXPECT_TRUE(ui::Dialogs::Shown()[0].text.startsWith(
        "Такой регистрационный номер диплома имеется у студента \"Ахметова Динара Сериковна\" в группе \"Б 31\"."))
        << ui::Dialogs::Shown()[0].text.toStdString();
    ASSERT_TRUE(app::DialogResult) << ui::Dialogs::Shown().back().text.toStdString();
    EXPECT_EQ(GetSqlValue("SELECT REGNOM FROM SPSTUD WHERE ID=?", "REGNOM", {FieldValue(app::CurRecordId)}).toString(),
              proposal);
}

TEST_F(StudentCardGui, CopiedStudentTakesHisGradeList)
{
    const int grades = GetSqlValue("SELECT Count(IDE) AS n FROM EXAM WHERE ID=1", "n").toLong();
    ASSERT_GT(grades, 0);
    auto c = Open(1, true);
    ASSERT_TRUE(c);
    c->SetText(0, 2, "Ахметов");
    c->TabStrip()->setCurrentIndex(1);
    c->SetText(2, Row(*c, 2, "Регистрационный номер"), "");
    for (int page : {4, 5, 6})
        for (int row = 0; row < int(c->Page(page).size()); ++row)
            if (QString::fromUtf8(c->Page(page)[size_t(row)].caption).startsWith("Регистрационный номер"))
                c->SetText(page, row, "");
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    c->OkButton()->click();
    QApplication::processEvents();
    QStringList texts;
    for (const auto& b : ui::Dialogs::Shown())
        texts << b.text;
    ASSERT_TRUE(app::DialogResult) << texts.join('\n').toStdString();
    ASSERT_NE(app::CurRecordId, 1);
    EXPECT_TRUE(texts.contains("Копировать дисциплины вместе с итоговыми отметками?"));
    EXPECT_EQ(GetSqlValue("SELECT Count(IDE) AS n FROM EXAM WHERE ID=?", "n", {FieldValue(app::CurRecordId)}).toLong(),
              grades);
}

}  // namespace
