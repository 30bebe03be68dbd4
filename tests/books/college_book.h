#pragma once
// A registration book at a college's size, as the window shows it with every column ticked: the
// usual book's fixed columns with the texts a college stores (the document kinds as the book
// names them, long names, specialities and orders), and 51 disciplines of a real curriculum.
#include "books/book_columns.h"
#include "books/sheet_export.h"
#include "fake_book.h"

namespace books::test {

inline QStringList CollegeDisciplines()
{
    static const char* const names[] = {
        "Казахский язык (120)", "Русский язык (80)", "Русская литература (72)", "Иностранный язык (120)",
        "История Казахстана (72)", "Математика (160)", "Информатика (72)", "Физика (120)", "Химия (72)",
        "Биология (72)", "География (72)", "Начальная военная и технологическая подготовка (72)",
        "Физическая культура (240)", "Основы философии (48)", "Основы экономики (48)", "Основы права (48)",
        "Основы социологии и политологии (48)", "Культурология (36)", "Профессиональный казахский язык (72)",
        "Профессиональный иностранный язык (72)", "Безопасность жизнедеятельности (36)", "Охрана труда (36)",
        "Экология и устойчивое развитие (36)", "Информационные технологии в профессиональной деятельности (72)",
        "Бухгалтерский учет и инвентаризация (120)", "Основы менеджмента и маркетинга (72)", "Статистика (48)",
        "Финансы, денежное обращение и кредит (72)", "Налоги и налогообложение (72)", "Аудит (72)",
        "Экономический анализ хозяйственной деятельности (96)", "Документационное обеспечение управления (48)",
        "Основы предпринимательской деятельности (48)", "Компьютерная графика (72)",
        "Технические средства информатизации (72)", "Операционные системы и среды (96)",
        "Архитектура компьютерных систем (72)", "Основы алгоритмизации и программирования (120)",
        "Базы данных и системы управления базами данных (120)", "Компьютерные сети и телекоммуникации (96)",
        "Web-программирование (96)", "Инженерная графика (72)", "Электротехника и электроника (96)",
        "Метрология, стандартизация и сертификация (48)", "Учебная практика (144)",
        "Производственная практика (432)", "Преддипломная практика (144)", "Курсовая работа (36)",
        "Дипломный проект (72)", "Самопознание (36)", "Психология делового общения (36)",
    };
    QStringList out;
    for (const char* n : names)
        out << QString::fromUtf8(n);
    return out;
}

// Long names of a college's students; row r's student takes the r-th of each list (cycled), and
// the surname ends with the row's number written with three digits ("...007"), so that a test can
// tell the students by any of their names.
inline QString CollegeSurname(int r)
{
    static const char* const names[] = {"Абдрахманова", "Константинопольская", "Жолдасбекова", "Кожахметов",
                                        "Мухамедкалиева", "Белоусова-Сарсенбаева", "Тлеубергенов", "Ахметжанова"};
    return QString::fromUtf8(names[r % 8]) + QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0'));
}
inline QString CollegeFirstName(int r)
{
    static const char* const names[] = {"Александра", "Айгерим", "Нурсултан", "Жанар", "Екатерина", "Дархан", "Анастасия"};
    return QString::fromUtf8(names[r % 7]);
}
inline QString CollegePatronymic(int r)
{
    static const char* const names[] = {"Константиновна", "Болатовна", "Серикбаевич", "Александровна", "Нурланович"};
    return QString::fromUtf8(names[r % 5]);
}

// The texts a college stores at their longest: the document kind written out, a speciality of its
// code and full name (about 120 characters, one per group), and surnames as long as they come, one
// of them 45 letters (a double surname written as one word).
inline QString CollegeLongSpeciality(int group)
{
    static const char* const names[] = {
        "1306000 Электрооборудование (по видам и отраслям): монтаж, наладка и эксплуатация электрооборудования "
        "промышленных предприятий",
        "0518000 Учет и аудит (по отраслям): бухгалтерский учет, налогообложение и аудит на предприятиях малого и "
        "среднего бизнеса",
        "1304000 Вычислительная техника и программное обеспечение (по видам): программное обеспечение "
        "информационных систем и сетей",
    };
    return QString::fromUtf8(names[group % 3]);
}
inline const QString& CollegeLongestSurname()
{
    static const QString name = QStringLiteral("Нурмухамбетовахристорождественскаякожахметова");
    return name;
}
inline QString CollegeLongSurname(int r)
{
    static const char* const names[] = {"Константинопольская", "Абдрахманова",         "Христорождественская",
                                        "Жолдасбекова",        "Белоусова-Сарсенбаева", "Мухамедкалиева",
                                        "Тлеубергенов"};
    return r % 20 == 7 ? CollegeLongestSurname() : QString::fromUtf8(names[r % 7]);
}

// The book of `groups`, perGroup students each: its fixed columns as the window has them for the
// usual book (kind 5), the disciplines of CollegeDisciplines() between them. longTexts: the texts
// of CollegeLongSpeciality() and CollegeLongSurname(), and the document kind written out (else
// shorter ones, each surname ending with the row's number).
inline FakeBook CollegeBook(const QString& title, const QStringList& groups, int perGroup, bool longTexts = false)
{
    const QStringList grades = CollegeDisciplines();
    BookColumnTable table = BookColumns(5);
    SetGradeColumns(table, grades);
    FakeBook book;
    book.title = title;
    for (const BookEntry& e : table.entries) {
        book.set.captions << e.caption;
        book.set.alignments.push_back(e.alignment);
        book.set.numeric.push_back(e.sortKind == 1);
        book.set.identifying.push_back(IdentifiesRow(e.field));
    }
    book.set.gradePos = table.gradePos;
    book.set.gradeCaptions = grades;
    book.set.gradeAlignments.assign(size_t(grades.size()), 2);
    const int students = perGroup * int(groups.size());
    for (int r = 0; r < students; ++r) {
        std::vector<QString> row;
        for (int k = 1; k < table.ColumnCount(); ++k) {
            int g = -1;
            const QString field = table.entries[size_t(table.EntryOf(k, &g))].field;
            QString text;
            if (g >= 0)
                text = QString::number(3 + (r + g) % 3);
            else if (field == QLatin1String("typedocum"))
                text = r % 20 == 19 ? QStringLiteral("Свидетельство об обучении")
                       : longTexts  ? QStringLiteral("Диплом о техническом и профессиональном образовании")
                                    : QStringLiteral("Диплом о тех и проф. образовании");
            else if (field == QLatin1String("GR"))
                text = groups[r / perGroup];
            else if (field == QLatin1String("REGNOM"))
                text = QString::number(24000 + r);
            else if (field == QLatin1String("FAM"))
                text = longTexts ? CollegeLongSurname(r) : CollegeSurname(r);
            else if (field == QLatin1String("IM"))
                text = CollegeFirstName(r);
            else if (field == QLatin1String("OTCH"))
                text = CollegePatronymic(r);
            else if (field == QLatin1String("OTLT"))
                text = r % 9 == 4 ? QStringLiteral("С отличием") : QString();
            else if (field == QLatin1String("DIPL"))
                text = QStringLiteral("ТКБ %1").arg(4100000 + r);
            else if (field == QLatin1String("PRIL"))
                text = QStringLiteral("ТКБ %1").arg(4200000 + r);
            else if (field == QLatin1String("DATD"))
                text = QStringLiteral("28.06.2024");
            else if (field == QLatin1String("SPEC"))
                text = longTexts ? CollegeLongSpeciality(r / perGroup) : QStringLiteral("Программное обеспечение");
            else if (field == QLatin1String("KVAL_l"))
                text = QStringLiteral("Техник-программист");
            else if (field == QLatin1String("D_GAK"))
                text = QStringLiteral("25.06.2024");
            else if (field == QLatin1String("PR_GAK"))
                text = QStringLiteral("№ 7");
            else if (field == QLatin1String("PROTCHVIP"))
                text = QStringLiteral("№ 154-у от 28.06.2024");
            row.push_back(text);
        }
        book.rows.push_back(row);
    }
    return book;
}

}  // namespace books::test
