// A registration book too wide for its page, saved by the real LibreOffice in both formats and
// printed from the saved file as the user's office prints it (its own PDF export), read back with
// poppler's pdftotext: the size of every printed word, and which students each page shows.
#include "books/book_columns.h"
#include "books/book_export.h"
#include "books/column_chooser.h"
#include "books/sheet_export.h"
#include "college_book.h"
#include "data/office_helpers.h"
#include "fake_book.h"
#include "platform/office/office.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

using namespace books;

namespace {

struct Word {
    int page = 0;   // from 1
    double width = 0, height = 0;
    QString text;
};

// The words of a PDF with their boxes (pdftotext -bbox), page by page.
std::vector<Word> PdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(120000);
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    int page = 0;
    for (auto it = tag.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(3).toDouble() - m.captured(1).toDouble(),
                         m.captured(4).toDouble() - m.captured(2).toDouble(), m.captured(5)});
    }
    return words;
}

int PdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).toInt();
}

// A spreadsheet file as its office prints it.
QString Printed(const QString& path)
{
    const QString pdf = path + QStringLiteral(".pdf");
    auto doc = office::LibreOffice().OpenSpreadsheet(path);
    doc->SaveAs(pdf);
    doc->Close();
    return pdf;
}

// How thick a line of 6-point text is in the office's PDF: a word printed at that size.
double SixPointLine(const QString& dir)
{
    const QString path = dir + QStringLiteral("/образец.ods");
    {
        auto doc = office::LibreOffice().NewSpreadsheet();
        office::Sheet& s = doc->SheetAt(0);
        s.SetValues(1, 1, office::Block{{office::CellValue(QStringLiteral("Образец"))}});
        s.SetFontSize(office::Range{1, 1, 1, 1}, 6);
        doc->SaveAs(path);
        doc->Close();
    }
    for (const Word& w : PdfWords(Printed(path)))
        if (w.text == QStringLiteral("Образец"))
            return w.height;
    return 0;
}

// A word's thickness across its line: the smaller side of its box (turned captions run up the
// page); a word of one or two characters may be narrower than its line is high, so the larger.
double Thickness(const Word& w)
{
    return w.text.size() >= 3 ? std::min(w.width, w.height) : std::max(w.width, w.height);
}

// 70 students, each with a surname of their own, 60 grades and a blank number after them.
test::FakeBook WideBook()
{
    test::FakeBook book;
    book.title = QStringLiteral("Книга регистрации выданных дипломов Пр 41");
    book.set.captions = {"", "Регистрационный номер", "Фамилия", "Имя", "Отчество", "", "Серия и номер бланка диплома", "Подпись"};
    book.set.alignments = {0, 1, 0, 0, 0, 0, 2, 0};
    book.set.numeric = {false, true, false, false, false, false, false, false};
    book.set.identifying = {false, true, true, true, true, false, true, false};
    book.set.gradePos = 5;
    for (int g = 1; g <= 60; ++g) {
        book.set.gradeCaptions << QStringLiteral("Дисциплина %1 (120)").arg(g);
        book.set.gradeAlignments.push_back(2);
    }
    for (int r = 0; r < 70; ++r) {
        std::vector<QString> row = {QString::number(100 + r), QStringLiteral("Студентова%1").arg(r, 2, 10, QLatin1Char('0')),
                                    QStringLiteral("Айгерим"), QStringLiteral("Болатовна")};
        for (int g = 0; g < 60; ++g)
            row.push_back(QString::number(3 + (r + g) % 3));
        row.push_back(QStringLiteral("ТКБ %1").arg(4000000 + r));
        row.push_back(QString());
        book.rows.push_back(row);
    }
    return book;
}

// A surname longer than the others, of the student of that row (longSurname).
const QString kLongSurname = QStringLiteral("Студентовасултанбекова");
constexpr int kLongSurnameRow = 7;

// A book of the usual kind with every column ticked: its fixed columns as the window has them
// (the document's kind and the group before the registration number and the names), 20 grades
// among them; `perGroup` students of each group, each with names of their own.
test::FakeBook GroupBook(const QString& title, const QStringList& groups, int perGroup, bool longSurname)
{
    BookColumnTable table = BookColumns(5);
    QStringList grades;
    for (int g = 1; g <= 20; ++g)
        grades << QStringLiteral("Дисциплина %1 (120)").arg(g);
    SetGradeColumns(table, grades);
    test::FakeBook book;
    book.title = title;
    for (const BookEntry& e : table.entries) {
        book.set.captions << e.caption;
        book.set.alignments.push_back(e.alignment);
        book.set.numeric.push_back(e.sortKind == 1);
        book.set.identifying.push_back(IdentifiesRow(e.field));
    }
    book.set.gradePos = table.gradePos;
    book.set.gradeCaptions = grades;
    book.set.gradeAlignments.assign(grades.size(), 2);
    for (int r = 0; r < perGroup * groups.size(); ++r) {
        std::vector<QString> row;
        for (int k = 1; k < table.ColumnCount(); ++k) {
            int g = -1;
            const QString field = table.entries[size_t(table.EntryOf(k, &g))].field;
            const QString two = QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0'));
            if (g >= 0)
                row.push_back(QString::number(3 + (r + g) % 3));
            else if (field == QLatin1String("FAM"))
                row.push_back((longSurname && r == kLongSurnameRow ? kLongSurname : QStringLiteral("Студентова")) + two);
            else if (field == QLatin1String("IM"))
                row.push_back(QStringLiteral("Айгерим") + two);
            else if (field == QLatin1String("OTCH"))
                row.push_back(QStringLiteral("Отчествова") + two);
            else if (field == QLatin1String("REGNOM"))
                row.push_back(QString::number(5000 + r));
            else if (field == QLatin1String("GR"))
                row.push_back(groups[r / perGroup]);
            else if (field == QLatin1String("typedocum"))
                row.push_back(QStringLiteral("Диплом"));
            else
                row.push_back(QString());
        }
        book.rows.push_back(row);
    }
    return book;
}

}  // namespace

// A group's book wider than its page, and the larger book of all groups, in both formats: every
// page shows the number, the surname, the first name and the patronymic of each of its students,
// at the left, as the first page does; headings and names whole, broken between words only; no
// text smaller than 6 points; the .xls over at most a quarter more pages than the .ods.
TEST(PrintedBooks, GroupBookRepeatsTheStudentsNamesOnEveryPageInBothFormats)
{
    const QString home = blankor::test::NewTempDir("printed-group-book");
    qputenv("BLANKOR_HOME", home.toUtf8());
    QDir(home).mkpath(QStringLiteral("Документы"));
    ui::Dialogs::ClearScript();
    ui::Dialogs::SetScripted(true);
    QStringList saved;
    OfficeDocumentViewer() = [&saved](const QString& p) {
        saved << p;
        return true;
    };
    ColumnChooserScript() = [](ColumnChooserDialog& d) { d.OKButton_Click(); };
    const double sixPoints = SixPointLine(home);
    ASSERT_GT(sixPoints, 6.0);
    // The groups' names hold no number of the list (from 21 up, checked beside the names). A
    // surname longer than the others in both formats: printed whole in each.
    const struct {
        QString title;
        QStringList groups;
        int perGroup;
        double mostPagesPerOds;   // the .xls's pages per page of the .ods
    } books[] = {
        {QStringLiteral("Книга регистрации выданных дипломов Б-31"), {QStringLiteral("Б-31")}, 61, 1.25},
        {QStringLiteral("Книга регистрации выданных дипломов Все группы"),
         {QStringLiteral("Б-91"), QStringLiteral("В-92"), QStringLiteral("Г-93")}, 50, 1.25},
    };
    for (const auto& spec : books) {
        SCOPED_TRACE(spec.title.toStdString());
        std::map<bool, int> pagesOf;
        for (bool ooo : {true, false}) {
            SCOPED_TRACE(ooo ? "ods" : "xls");
            const test::FakeBook book = GroupBook(spec.title, spec.groups, spec.perGroup, true);
            saved.clear();
            ExportBook(book, ooo);
            ASSERT_EQ(saved.size(), 1);
            const QString pdf = Printed(saved[0]);
            const int pages = PdfPages(pdf);
            ASSERT_GE(pages, 2);
            pagesOf[ooo] = pages;
            const std::vector<Word> printed = PdfWords(pdf);
            for (const Word& w : printed)
                EXPECT_GE(Thickness(w), sixPoints - 0.05) << w.text.toStdString() << " on page " << w.page;
            // The students of each page by the names printed there: the same students by each name.
            std::map<int, std::set<int>> surnames, firstNames, patronymics;
            std::map<int, std::set<QString>> words;
            std::set<int> gradePages;
            for (const Word& w : printed) {
                words[w.page].insert(w.text);
                if (w.text.startsWith(QStringLiteral("Студентова")))
                    surnames[w.page].insert(w.text.right(3).toInt());
                if (w.text.startsWith(QStringLiteral("Айгерим")))
                    firstNames[w.page].insert(w.text.right(3).toInt());
                if (w.text.startsWith(QStringLiteral("Отчествова")))
                    patronymics[w.page].insert(w.text.right(3).toInt());
                if (w.text.startsWith(QStringLiteral("Дисциплина")))
                    gradePages.insert(w.page);
            }
            std::set<int> all;
            for (int page = 1; page <= pages; ++page) {
                SCOPED_TRACE(page);
                const std::set<int>& on = surnames[page];
                ASSERT_FALSE(on.empty());
                EXPECT_EQ(firstNames[page], on);
                EXPECT_EQ(patronymics[page], on);
                all.insert(on.begin(), on.end());
                // Each student's number in the list beside the names ("Студентова020" is number 21;
                // the numbers from 21 up are no grade, no registration number and in no caption).
                for (int student : on) {
                    const int number = student + 1;
                    if (number >= 21) {
                        EXPECT_EQ(words[page].count(QString::number(number)), 1u) << number;
                    }
                }
            }
            // Headings and names break between words, never inside one: whole on every page.
            for (int page = 1; page <= pages; ++page) {
                SCOPED_TRACE(page);
                for (const char* word : {"Регистрационный", "номер", "Фамилия", "Отчество", "Учебная", "группа"})
                    EXPECT_EQ(words[page].count(QString::fromUtf8(word)), 1u) << word;
                if (surnames[page].count(kLongSurnameRow)) {
                    EXPECT_EQ(words[page].count(kLongSurname + QStringLiteral("007")), 1u);
                }
            }
            // The grades are on the pages after the first: the names came with them.
            EXPECT_GE(std::count_if(gradePages.begin(), gradePages.end(), [](int page) { return page > 1; }), 1);
            EXPECT_EQ(all.size(), book.rows.size());
        }
        RecordProperty(spec.title.toStdString(), QStringLiteral("xls %1 pages, ods %2").arg(pagesOf[false]).arg(pagesOf[true]).toStdString());
        EXPECT_LE(pagesOf[false], spec.mostPagesPerOds * pagesOf[true]);
    }
    ColumnChooserScript() = nullptr;
    OfficeDocumentViewer() = nullptr;
    ui::Dialogs::SetScripted(false);
}

TEST(PrintedBooks, WideBookPrintsLegiblyAcrossPagesWithTheStudentsOnEveryPage)
{
    const QString home = blankor::test::NewTempDir("printed-books");
    qputenv("BLANKOR_HOME", home.toUtf8());
    QDir(home).mkpath(QStringLiteral("Документы"));
    ui::Dialogs::ClearScript();
    ui::Dialogs::SetScripted(true);
    QStringList saved;
    OfficeDocumentViewer() = [&saved](const QString& p) {
        saved << p;
        return true;
    };
    ColumnChooserScript() = [](ColumnChooserDialog& d) { d.OKButton_Click(); };
    const double sixPoints = SixPointLine(home);
    ASSERT_GT(sixPoints, 6.0);

    const test::FakeBook book = WideBook();
    for (bool ooo : {true, false}) {
        SCOPED_TRACE(ooo ? "ods" : "xls");
        saved.clear();
        ExportBook(book, ooo);
        ASSERT_EQ(saved.size(), 1);
        const QString pdf = Printed(saved[0]);
        const int pages = PdfPages(pdf);
        ASSERT_GE(pages, 4);   // two bands of rows, each over two pages or more
        // Every word at least as large as 6-point text.
        for (const Word& w : PdfWords(pdf))
            EXPECT_GE(Thickness(w), sixPoints - 0.05) << w.text.toStdString() << " on page " << w.page;
        // The students of each page: no page without them, and the pages of one band of rows
        // follow one another, so that they can be laid side by side.
        std::map<int, std::set<QString>> students;
        std::map<int, int> grades;
        for (const Word& w : PdfWords(pdf)) {
            if (w.text.startsWith(QStringLiteral("Студентова")))
                students[w.page].insert(w.text);
            if (w.text.startsWith(QStringLiteral("Дисциплина")))
                ++grades[w.page];
        }
        std::vector<std::set<QString>> bands;
        std::set<QString> all;
        for (int page = 1; page <= pages; ++page) {
            const std::set<QString>& on = students[page];
            EXPECT_FALSE(on.empty()) << "page " << page;
            if (bands.empty() || bands.back() != on) {
                for (const std::set<QString>& earlier : bands)
                    for (const QString& name : on)
                        EXPECT_EQ(earlier.count(name), 0u) << name.toStdString() << " again on page " << page;
                bands.push_back(on);
            }
            all.insert(on.begin(), on.end());
        }
        EXPECT_EQ(all.size(), book.rows.size());
        EXPECT_GE(bands.size(), 2u);
        EXPECT_EQ(pages % int(bands.size()), 0);
        // Every grade printed once in each band.
        int printedGrades = 0;
        for (const auto& [page, count] : grades)
            printedGrades += count;
        EXPECT_EQ(printedGrades, 60 * int(bands.size()));
    }
    ColumnChooserScript() = nullptr;
    OfficeDocumentViewer() = nullptr;
    ui::Dialogs::SetScripted(false);
}

// A college's books: a group of 61 and all three groups (150 students), 51 disciplines each, the
// document kinds and names as a college stores them. Both formats print their students' names
// on every page, no text under 6 points, every heading and name whole (broken between words
// only); the .xls takes at most a quarter more pages than the .ods.
TEST(PrintedBooks, CollegeBookInXlsTakesAtMostAQuarterMorePagesThanInOds)
{
    const QString home = blankor::test::NewTempDir("printed-college-book");
    qputenv("BLANKOR_HOME", home.toUtf8());
    QDir(home).mkpath(QStringLiteral("Документы"));
    ui::Dialogs::ClearScript();
    ui::Dialogs::SetScripted(true);
    QStringList saved;
    OfficeDocumentViewer() = [&saved](const QString& p) {
        saved << p;
        return true;
    };
    ColumnChooserScript() = [](ColumnChooserDialog& d) { d.OKButton_Click(); };
    const double sixPoints = SixPointLine(home);
    ASSERT_GT(sixPoints, 6.0);
    const struct {
        QString title;
        QStringList groups;
        int perGroup;
    } books[] = {
        {QStringLiteral("Книга выданных документов ВТ-21"), {QStringLiteral("ВТ-21")}, 61},
        {QStringLiteral("Книга выданных документов Все группы"),
         {QStringLiteral("ВТ-21"), QStringLiteral("БУ-22"), QStringLiteral("ИС-23")}, 50},
    };
    for (const auto& spec : books) {
        SCOPED_TRACE(spec.title.toStdString());
        const test::FakeBook book = test::CollegeBook(spec.title, spec.groups, spec.perGroup);
        std::map<bool, int> pagesOf;
        for (bool ooo : {true, false}) {
            SCOPED_TRACE(ooo ? "ods" : "xls");
            saved.clear();
            ExportBook(book, ooo);
            ASSERT_EQ(saved.size(), 1);
            const QString pdf = Printed(saved[0]);
            pagesOf[ooo] = PdfPages(pdf);
            const std::vector<Word> printed = PdfWords(pdf);
            std::map<int, std::set<QString>> words;
            std::set<QString> all;
            for (const Word& w : printed) {
                EXPECT_GE(Thickness(w), sixPoints - 0.05) << w.text.toStdString() << " on page " << w.page;
                words[w.page].insert(w.text);
                all.insert(w.text);
            }
            // Every page shows its students' surnames, first names and patronymics.
            for (int page = 1; page <= pagesOf[ooo]; ++page) {
                SCOPED_TRACE(page);
                int surnames = 0, firstNames = 0;
                for (const QString& w : words[page]) {
                    surnames += std::count_if(book.rows.begin(), book.rows.end(), [&](const auto& row) { return row[3] == w; });
                    firstNames += std::count_if(book.rows.begin(), book.rows.end(), [&](const auto& row) { return row[4] == w; });
                }
                EXPECT_GT(surnames, 0);
                EXPECT_GT(firstNames, 0);
                EXPECT_TRUE(std::any_of(book.rows.begin(), book.rows.end(), [&](const auto& row) { return words[page].count(row[5]); }));
            }
            // The disciplines' headings break between words, never inside one; the surnames
            // print whole.
            for (const QString& heading : test::CollegeDisciplines()) {
                for (const QString& word : heading.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    if (!word.startsWith(QLatin1Char('('))) {
                        EXPECT_EQ(all.count(word), 1u) << word.toStdString();
                    }
                }
            }
            for (const auto& row : book.rows)
                EXPECT_EQ(all.count(row[3]), 1u) << row[3].toStdString();
        }
        const double ratio = double(pagesOf[false]) / pagesOf[true];
        RecordProperty(spec.title.toStdString(),
                       QStringLiteral("xls %1 pages, ods %2").arg(pagesOf[false]).arg(pagesOf[true]).toStdString());
        EXPECT_LE(ratio, 1.25);
    }
    ColumnChooserScript() = nullptr;
    OfficeDocumentViewer() = nullptr;
    ui::Dialogs::SetScripted(false);
}

namespace {

// Whether a word of a cell prints whole: as it is, or broken after its hyphens ("Белоусова-" and
// "Сарсенбаева" on two lines).
bool PrintedWhole(const QString& word, const std::set<QString>& printed)
{
    if (printed.count(word))
        return true;
    static const QRegularExpression afterHyphen(QStringLiteral("(?<=-)"));
    const QStringList parts = word.split(afterHyphen, Qt::SkipEmptyParts);
    return parts.size() > 1 && std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return printed.count(p) > 0; });
}

}  // namespace

// The college's books with the texts it stores at their longest (a speciality of about 120
// characters, the document kind written out, surnames of 19, 20 and 45 letters): every character
// of every cell prints in both formats, a long text wrapped between its words; the names on every
// page; no text under 6 points; and the two formats of a book on about the same paper (neither
// more than a quarter over the other).
TEST(PrintedBooks, CollegeBookWithLongTextsPrintsEveryCharacterOnAboutTheSamePaperInBothFormats)
{
    const QString home = blankor::test::NewTempDir("printed-long-book");
    qputenv("BLANKOR_HOME", home.toUtf8());
    QDir(home).mkpath(QStringLiteral("Документы"));
    ui::Dialogs::ClearScript();
    ui::Dialogs::SetScripted(true);
    QStringList saved;
    OfficeDocumentViewer() = [&saved](const QString& p) {
        saved << p;
        return true;
    };
    ColumnChooserScript() = [](ColumnChooserDialog& d) { d.OKButton_Click(); };
    const double sixPoints = SixPointLine(home);
    ASSERT_GT(sixPoints, 6.0);
    const struct {
        QString title;
        QStringList groups;
        int perGroup;
    } books[] = {
        {QStringLiteral("Книга выданных документов ЭО-21"), {QStringLiteral("ЭО-21")}, 61},
        {QStringLiteral("Книга выданных документов Все группы"),
         {QStringLiteral("ЭО-21"), QStringLiteral("УА-22"), QStringLiteral("ВТ-23")}, 50},
    };
    for (const auto& spec : books) {
        SCOPED_TRACE(spec.title.toStdString());
        const test::FakeBook book = test::CollegeBook(spec.title, spec.groups, spec.perGroup, true);
        // The words of every text of the book: its headings and its cells.
        std::set<QString> cellWords;
        QStringList texts = book.set.captions + book.set.gradeCaptions;
        texts << QStringLiteral("№ п.п");
        for (const auto& row : book.rows)
            for (const QString& text : row)
                texts << text;
        for (const QString& text : texts)
            for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                cellWords.insert(word);
        ASSERT_EQ(cellWords.count(test::CollegeLongestSurname()), 1u);
        std::map<bool, int> pagesOf;
        for (bool ooo : {true, false}) {
            SCOPED_TRACE(ooo ? "ods" : "xls");
            saved.clear();
            ExportBook(book, ooo);
            ASSERT_EQ(saved.size(), 1);
            const QString pdf = Printed(saved[0]);
            pagesOf[ooo] = PdfPages(pdf);
            std::map<int, std::set<QString>> words;
            std::set<QString> all;
            for (const Word& w : PdfWords(pdf)) {
                EXPECT_GE(Thickness(w), sixPoints - 0.05) << w.text.toStdString() << " on page " << w.page;
                words[w.page].insert(w.text);
                all.insert(w.text);
            }
            for (const QString& word : cellWords)
                EXPECT_TRUE(PrintedWhole(word, all)) << word.toStdString() << " not printed whole";
            for (int page = 1; page <= pagesOf[ooo]; ++page) {
                SCOPED_TRACE(page);
                int surnames = 0, firstNames = 0, patronymics = 0;
                for (const QString& w : words[page]) {
                    surnames += std::count_if(book.rows.begin(), book.rows.end(), [&](const auto& row) { return PrintedWhole(row[3], {w}); });
                    firstNames += std::count_if(book.rows.begin(), book.rows.end(), [&](const auto& row) { return row[4] == w; });
                    patronymics += std::count_if(book.rows.begin(), book.rows.end(), [&](const auto& row) { return row[5] == w; });
                }
                EXPECT_GT(surnames, 0);
                EXPECT_GT(firstNames, 0);
                EXPECT_GT(patronymics, 0);
            }
        }
        const QString pages = QStringLiteral("xls %1 pages, ods %2").arg(pagesOf[false]).arg(pagesOf[true]);
        RecordProperty(spec.title.toStdString(), pages.toStdString());
        std::printf("%s: %s\n", qPrintable(spec.title), qPrintable(pages));
        EXPECT_LE(pagesOf[false], 1.25 * pagesOf[true]);
        EXPECT_LE(pagesOf[true], 1.25 * pagesOf[false]);
    }
    ColumnChooserScript() = nullptr;
    OfficeDocumentViewer() = nullptr;
    ui::Dialogs::SetScripted(false);
}
