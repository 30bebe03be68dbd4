#include "import/import_window.h"

#include "platform/office/memory_office.h"
#include "platform/settings/settings_store.h"
#include "refbook/list_view.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using office::CellValue;

class ImportWindowTest : public refbook::test::DatabaseFixture {
protected:
    office::MemoryOffice memory;

    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        office::SetCurrent(&memory);
        app::CurSpravKind = 9;  // levels of training
        app::UseOpenOffice = true;
    }
    void TearDown() override
    {
        office::SetCurrent(nullptr);
        DatabaseFixture::TearDown();
    }
    // A spreadsheet of the memory office, with an empty file of the same name on disk.
    QString PutSheet(const QString& name, std::initializer_list<std::tuple<int, int, CellValue>> cells)
    {
        const QString path = blankor::test::NewTempDir() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        office::MemorySpreadsheet doc;
        doc.sheets.emplace_back();
        doc.sheets[0].name = QStringLiteral("Лист1");
        for (const auto& [r, c, v] : cells)
            doc.sheets[0].cells[{r, c}] = v;
        memory.PutSpreadsheet(path, doc);
        return path;
    }
    int Levels() { return GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPUR"), QStringLiteral("n")).toLong(); }
};

TEST_F(ImportWindowTest, CancelAndBlankNamesCloseWithoutLoading)
{
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("frmImpFile"), QStringLiteral("/старое"));
    ui::Dialogs::QueueFile(QString());
    import::ImportWindow cancelled(nullptr);
    EXPECT_FALSE(cancelled.Load());
    EXPECT_TRUE(ui::Dialogs::Shown().back().kind == ui::ShownBox::OpenFile);
    EXPECT_EQ(ui::Dialogs::Shown().back().filter, QStringLiteral("Таблица OpenOffice Calc (*.ods *.ODS)"));
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("frmImpFile")), QStringLiteral("/старое"));

    ui::Dialogs::QueueFile(QStringLiteral("   "));
    import::ImportWindow blank(nullptr);
    EXPECT_FALSE(blank.Load());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Не было выбрано имя файла."));
}

TEST_F(ImportWindowTest, LoadCheckAndImportOfACalcFile)
{
    const QString path = PutSheet(QStringLiteral("SPUR.ODS"), {{2, 1, "Наименование (рус.)"},
                                                                {2, 2, "Наименование (каз.)"},
                                                                {3, 1, "Высший"},
                                                                {3, 2, "Жоғары"},
                                                                {4, 1, "Высший"},
                                                                {4, 2, "Жоғары 2"},
                                                                {5, 1, "Низший"},
                                                                {5, 2, "Төменгі"}});
    ui::Dialogs::QueueFile(path);
    import::ImportWindow window(nullptr);
    ASSERT_TRUE(window.Load());
    EXPECT_EQ(window.Спр->Count(), 3);
    EXPECT_EQ(window.Label1->text(),
              QStringLiteral("Строк: 3. Требуется проверка качества данных. Нажмите кнопку \"Проверка\"."));
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("frmImpFile")), QFileInfo(path).absolutePath());
    EXPECT_EQ(memory.OpenDocuments(), 0);

    // Header clicks: "Сортировка" does nothing; a second click on a column reverses it.
    auto firstColumn = [&] {
        QStringList texts;
        for (int r = 0; r < window.Спр->Count(); ++r)
            texts << window.Спр->SubItem(r, 1);
        return texts;
    };
    window.Спр_ColumnClick(1);
    EXPECT_EQ(firstColumn(), (QStringList{"Высший", "Высший", "Низший"}));
    window.Спр_ColumnClick(2);
    window.Спр_ColumnClick(2);
    EXPECT_EQ(firstColumn(), (QStringList{"Низший", "Высший", "Высший"}));
    window.Спр_ColumnClick(3);
    EXPECT_TRUE(window.ImportSortDescending);

    window.CheckIt_Click();
    EXPECT_EQ(window.Спр->Count(), 2);
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Строк к добавлению: 2"));
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("Не прошли проверку строк: 1.\nСтрока ")));

    const int before = Levels();
    window.OKButton_Click();
    EXPECT_EQ(Levels(), before + 2);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 2."));
}

TEST_F(ImportWindowTest, FilesWithoutHeaderOrOfficeAreRefusedWithTheirMessage)
{
    ui::Dialogs::QueueFile(PutSheet(QStringLiteral("a.ods"), {{1, 1, "Что-то другое"}}));
    import::ImportWindow noHeader(nullptr);
    EXPECT_FALSE(noHeader.Load());
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("В этом файле заголовочная строка таблицы не найдена.")));
    EXPECT_EQ(memory.OpenDocuments(), 0);

    const QString path = PutSheet(QStringLiteral("b.ods"), {{1, 1, "Наименование (рус.)"}});
    memory.FailStart(office::Error(office::kErrOfficeMissing, QStringLiteral("Нет офиса")));
    ui::Dialogs::QueueFile(path);
    import::ImportWindow noOffice(nullptr);
    EXPECT_FALSE(noOffice.Load());
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.endsWith(QStringLiteral(" Ошибка: 429 Нет офиса")));

    app::UseOpenOffice = false;
    ui::Dialogs::QueueFile(path);
    import::ImportWindow noExcel(nullptr);
    EXPECT_FALSE(noExcel.Load());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Произошла непредвиденная ошибка: 429 Нет офиса 429"));
    EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Error);
}

}  // namespace
