// A database file whose indexes another program built under an order of texts of its own (a
// collation of the program's name that orders otherwise): File -> Open builds them anew in the
// program's order and says so, and the first card save then stores the student.
#include "card/card_dialog.h"
#include "card/card_fields.h"
#include "data/app_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/database_files.h"
#include "shell/shell_data.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "card/card_main_window.h"

namespace {

// Another program's order of texts: bytes, backwards.
int Backwards(void*, int na, const void* a, int nb, const void* b)
{
    const int r = std::memcmp(a, b, size_t(std::min(na, nb)));
    return r != 0 ? -r : nb - na;
}

// The indexes of the file at path built anew by another program, on a connection of its own that
// has the program's collation name for an order of its own (none: the file is left as it is).
void RebuildElsewhere(const QString& path, int (*order)(void*, int, const void*, int, const void*))
{
    if (!order)
        return;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_create_collation(other, "RUNOCASE", SQLITE_UTF8, nullptr, order), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(other, "REINDEX RUNOCASE", nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(other);
}

class ForeignIndexes : public card::test::CardMainWindowTest {
protected:
    // Runs the command; the card it shows gets the edit and its OK.
    static void EditInCard(const std::function<void()>& command, const std::function<void(card::CardDialog&)>& edit)
    {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto* card = dynamic_cast<card::CardDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                edit(*card);
                card->OkButton()->click();
                if (card->isVisible())
                    card->reject();  // a refused save must not hang the test
            }
        });
        command();
        QApplication::processEvents();
        EXPECT_TRUE(shown);
    }
};

}  // namespace

TEST_F(ForeignIndexes, OpenRebuildsThemAndTellsTheUserThenTheCardSaves)
{
    const struct {
        const char* name;
        int (*order)(void*, int, const void*, int, const void*);
        bool told;
    } cases[] = {
        {"indexes built in another order", Backwards, true},
        {"indexes built in the program's order", nullptr, false},
    };
    const QString folder = blankor::test::NewTempDir(QStringLiteral("foreign"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(folder).filePath(QString::fromLatin1(c.order ? "чужой.mdb" : "свой.mdb"));
        ASSERT_TRUE(shell::SaveDatabaseCopy(path));
        // A group of 200 students, then the indexes as the other program builds them.
        int group = 0;
        {
            auto db = dao::Database::Open(path, true);
            db->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM) VALUES ('Г 200')"));
            group = db->FirstRowValue(QStringLiteral("SELECT Max(IDG) AS g FROM SPGRUP"), QStringLiteral("g"))->toLong();
            db->BeginTrans();
            for (int i = 1; i <= 200; ++i)
                db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, ?, 'Анна')"),
                            {dao::FieldValue(group), dao::FieldValue(QStringLiteral("Студентка %1").arg(i, 3, 10, QLatin1Char('0')))});
            db->CommitTrans();
        }
        RebuildElsewhere(path, c.order);
        // The student the card changes: one the index of the group's list does not find in the
        // program's order, where there is one.
        int student = 0;
        {
            auto db = dao::Database::Open(path, true);
            for (int i = 1; i <= 200 && !student; ++i) {
                const QString surname = QStringLiteral("Студентка %1").arg(i, 3, 10, QLatin1Char('0'));
                if (db->FirstRowValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE IDG = ? AND FAM = ?"), QStringLiteral("n"),
                                      {dao::FieldValue(group), dao::FieldValue(surname)})
                        ->toLong() == 0)
                    student = db->FirstRowValue(QStringLiteral("SELECT ID FROM SPSTUD WHERE FAM = ?"), QStringLiteral("ID"),
                                                {dao::FieldValue(surname)})
                                  ->toLong();
            }
            if (c.order) {
                // As it comes: a write that changes that student's entry finds the index damaged.
                ASSERT_NE(student, 0) << "the file does not show the fault";
                try {
                    db->Execute(QStringLiteral("UPDATE SPSTUD SET FAM = 'Проверка' WHERE ID = ?"), {dao::FieldValue(student)});
                    ADD_FAILURE() << "the file does not show the fault";
                } catch (const dao::DaoError& e) {
                    EXPECT_EQ(e.number(), dao::err::UnrecognizedFormat);
                }
            } else {
                EXPECT_EQ(student, 0);
                student = db->FirstRowValue(QStringLiteral("SELECT Max(ID) AS s FROM SPSTUD"), QStringLiteral("s"))->toLong();
            }
        }

        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(path);
        main->Item(QStringLiteral("mnuFileOpen"))->trigger();
        ASSERT_EQ(shell::CurrentDatabasePath(), path);
        QStringList told;
        for (const ui::ShownBox& box : ui::Dialogs::Shown())
            if (box.kind == ui::ShownBox::Message)
                told << box.text;
        if (c.told) {
            EXPECT_EQ(told, QStringList{QStringLiteral("Индексы файла базы данных ") + path +
                                        QStringLiteral(" были построены другой программой с другим порядком сортировки "
                                                       "текста. Они перестроены в порядке этой программы; данные не изменились.")});
        } else {
            EXPECT_EQ(told, QStringList());
        }
        EXPECT_EQ(AppDatabase->IndexesOutOfOrder(), QStringList());

        // The first card save of a student.
        refbook::ReferenceWindow* w = Open("mnuSpravStud", 3);
        ASSERT_TRUE(w);
        for (int i = 0; i < w->Cm1[0]->count(); ++i)
            if (w->Cm1[0]->itemData(i).toLongLong() == group && i != w->Cm1[0]->currentIndex())
                w->SelectFilter(0, i);
        QApplication::processEvents();
        const int row = w->Спр->Model()->FindKey(QStringLiteral("R%1").arg(student));
        ASSERT_GE(row, 0);
        w->Спр->SelectOnly(row);
        ui::Dialogs::ClearScript();
        EditInCard([w] { w->Toolbar1_ButtonClick(QStringLiteral("keyEdit")); },
                   [](card::CardDialog& card) {
                       const auto surname = card::FindCaption(QStringLiteral("! Фамилия (рус.)"), card.Page(0));
                       ASSERT_TRUE(surname);
                       card.SetText(0, *surname, QStringLiteral("Ёлкина"));
                       // The other required fields, which the students made above lack.
                       for (int page : card::kPageCodes)
                           for (int r = 0; r < int(card.Page(page).size()); ++r) {
                               const card::FieldDef& f = card.Page(page)[size_t(r)];
                               if (f.check == 0)
                                   continue;
                               if ((f.kind == card::kText || f.kind == card::kMemo) && card.Text(page, r).trimmed().isEmpty())
                                   card.SetText(page, r, QStringLiteral("Тест"));
                               if (f.kind == card::kList && card.ListIndex(page, r) < 0 && card.ListCount(page, r) > 0)
                                   card.SetListIndex(page, r, 0);
                           }
                   });
        EXPECT_TRUE(ui::Dialogs::Shown().empty()) << ui::Dialogs::Shown()[0].text.toStdString();
        EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT FAM FROM SPSTUD WHERE ID=?"), QStringLiteral("FAM"), {dao::FieldValue(student)})
                      .toString(),
                  QStringLiteral("Ёлкина"));
        // Every student of the group is found by the surname through the index of the group's list.
        QStringList surnames;
        for (auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT FAM FROM SPSTUD WHERE IDG = ?"), dao::dbOpenSnapshot,
                                                  {dao::FieldValue(group)});
             !rs->Eof(); rs->MoveNext())
            surnames << rs->Fields(0).Value().toString();
        EXPECT_EQ(surnames.size(), 200);
        EXPECT_TRUE(surnames.contains(QStringLiteral("Ёлкина")));
        for (const QString& surname : surnames)
            EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE IDG = ? AND FAM = ?"), QStringLiteral("n"),
                                  {dao::FieldValue(group), dao::FieldValue(surname.toUpper())})
                          .toLong(),
                      1)
                << surname.toStdString();
        main->UnLoadAll();
        QApplication::processEvents();
    }
}
