// A screen of a list painted: 40 rows of 10 cells of names, dates and numbers in the program's
// list view, a page of rows the list has not shown before at each step (the user's Page Down on
// the scroll bar), timed from the scroll until the list has painted the page. The yardstick is
// the same view over the same rows, its cells painted by Qt's QStyledItemDelegate; beside it, the
// rows painted through the list's own delegate cell by cell (what painting rows directly saves).
// Beside them, the grade window's list given the rows of another student (BM_PaintGradeRows), and
// the same painted by QStyledItemDelegate.
#include "refbook/list_view.h"

#include <benchmark/benchmark.h>

#include "stall_meter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <vector>

namespace {

constexpr int kScreenRows = 40;
constexpr int kRows = 200 * kScreenRows;

// Rows as a college's student list has them: names in Russian and Kazakh, dates, document and
// identity numbers, a group, a mark.
void LoadStudents(refbook::ListModel& model)
{
    model.SetColumns({QString(), QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("Отчество"),
                      QStringLiteral("Дата рождения"), QStringLiteral("Группа"), QStringLiteral("ИИН"),
                      QStringLiteral("Номер"), QStringLiteral("Дата выдачи"), QStringLiteral("Балл"),
                      QStringLiteral("Рег. номер")},
                     {0, 0, 0, 0, 2, 0, 0, 1, 2, 1, 1});
    const QStringList surnames = {QStringLiteral("Иванов"),       QStringLiteral("Әбдірахманов"), QStringLiteral("Ким"),
                                  QStringLiteral("Нұрмағамбетова"), QStringLiteral("Петренко"),   QStringLiteral("Сейтқазиев"),
                                  QStringLiteral("Ёлкина"),       QStringLiteral("Жұмабаев"),     QStringLiteral("Константинопольский"),
                                  QStringLiteral("Өтебаева"),     QStringLiteral("Шевченко"),     QStringLiteral("Ұзақбай")};
    const QStringList names = {QStringLiteral("Александр"), QStringLiteral("Айгерім"), QStringLiteral("Мария"),
                               QStringLiteral("Қанат"),     QStringLiteral("Ерлан"),   QStringLiteral("Гүлнұр"),
                               QStringLiteral("Дмитрий"),   QStringLiteral("Іңкәр")};
    const QStringList patronymics = {QStringLiteral("Сергеевич"), QStringLiteral("Нұрланқызы"), QStringLiteral("Петровна"),
                                     QStringLiteral("Бауыржанұлы"), QStringLiteral("Александрович"), QString()};
    model.BeginLoad(kRows);
    std::vector<QString> cells(11);
    for (int r = 0; r < kRows; ++r) {
        const int n = r * 7919 + 13;
        cells[1] = surnames[n % surnames.size()];
        cells[2] = names[(n / 3) % names.size()];
        cells[3] = patronymics[(n / 5) % patronymics.size()];
        cells[4] = QStringLiteral("%1.%2.%3").arg(1 + n % 28, 2, 10, QLatin1Char('0')).arg(1 + n / 7 % 12, 2, 10, QLatin1Char('0')).arg(1995 + n / 11 % 12);
        cells[5] = QStringLiteral("ТО-%1-%2").arg(21 + n % 4).arg(1 + n / 13 % 9);
        cells[6] = QStringLiteral("%1").arg(qint64(n) * 104729 % 1000000000000LL, 12, 10, QLatin1Char('0'));
        cells[7] = QStringLiteral("ЖБ %1").arg(n % 10000000, 7, 10, QLatin1Char('0'));
        cells[8] = QStringLiteral("%1.06.%2").arg(20 + n % 10).arg(2015 + n / 17 % 9);
        cells[9] = QString::number(50 + n % 51);
        cells[10] = QString::number(r + 1);
        model.AppendRow(QStringLiteral("R%1").arg(r + 1), cells.data());
    }
    model.EndLoad();
}

// Runs the event loop until the widget has painted.
void WaitPainted(QWidget* widget)
{
    struct Watch : QObject {
        QWidget* widget = nullptr;
        bool painted = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (o == widget && e->type() == QEvent::Paint && !painted) {
                widget->removeEventFilter(this);
                QCoreApplication::sendEvent(o, e);
                painted = true;
                return true;
            }
            return false;
        }
    } watch;
    watch.widget = widget;
    widget->installEventFilter(&watch);
    QElapsedTimer limit;
    limit.start();
    while (!watch.painted && limit.elapsed() < 10000)
        QApplication::processEvents();
    widget->removeEventFilter(&watch);
}

enum class Cells { Direct, QtDelegate, ThroughDelegate };

void PaintListScreen(benchmark::State& state, Cells cells)
{
    QWidget window;
    auto* list = new refbook::ListView(&window);
    LoadStudents(*list->Model());
    if (cells == Cells::QtDelegate)
        list->setItemDelegate(new QStyledItemDelegate(list));
    list->SetDirectRowPainting(cells == Cells::Direct);
    const int widths[] = {0, 120, 90, 110, 90, 70, 100, 90, 90, 40, 70};
    for (int c = 1; c < 11; ++c)
        list->header()->resizeSection(c, widths[c]);
    list->header()->setSectionHidden(0, true);
    list->setVisible(true);
    window.resize(1000, 900);
    list->setGeometry(0, 0, 1000, 900);
    window.show();
    QApplication::processEvents();
    // A viewport of exactly 40 rows.
    const int rowHeight = list->visualRect(list->Model()->index(0, 1)).height();
    list->setGeometry(0, 0, 1000, 900 - (list->viewport()->height() - kScreenRows * rowHeight));
    QApplication::processEvents();
    if (list->viewport()->height() != kScreenRows * rowHeight) {
        state.SkipWithError("the list does not show 40 rows");
        return;
    }
    QScrollBar* bar = list->verticalScrollBar();
    int page = 0;
    StallMeter stall;
    for (auto _ : state) {
        page = (page + 1) % (kRows / kScreenRows - 1);
        QElapsedTimer t;
        t.start();
        stall.Start();
        bar->setValue(page * kScreenRows);
        WaitPainted(list->viewport());
        stall.Stop();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    stall.Report(state);
}

void BM_PaintListScreen(benchmark::State& state) { PaintListScreen(state, Cells::Direct); }
BENCHMARK(BM_PaintListScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(150);

void BM_PaintListScreen_QtDelegate(benchmark::State& state) { PaintListScreen(state, Cells::QtDelegate); }
BENCHMARK(BM_PaintListScreen_QtDelegate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(150);

void BM_PaintListScreen_ThroughDelegate(benchmark::State& state) { PaintListScreen(state, Cells::ThroughDelegate); }
BENCHMARK(BM_PaintListScreen_ThroughDelegate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(150);

}  // namespace

namespace {

// ---- The grade list's screen painted for another student ------------------------------------------

constexpr int kGradeRows = 40;

// A student's 40 grade rows as the grade window lists them: the discipline, its kind, whether it
// was studied elsewhere, the row's own text (new for every student), the hours, the grade.
void LoadGrades(refbook::ListModel& model, int student)
{
    static const QStringList kinds = {QStringLiteral("Дисциплина"), QStringLiteral("Курсовая работа (проект)"),
                                      QStringLiteral("Практика"), QStringLiteral("Экзамен"),
                                      QStringLiteral("Выпускная квалификационная работа"),
                                      QStringLiteral("Заголовок раздела (Бөлім тақырыбы)")};
    model.BeginLoad(kGradeRows);
    std::vector<QString> cells(7);
    for (int r = 0; r < kGradeRows; ++r) {
        cells[1] = QStringLiteral("Дисциплина %1").arg(r + 1);
        cells[2] = kinds[r % kinds.size()];
        cells[3] = QStringLiteral("Нет");
        cells[4] = QStringLiteral("работа %1 студента %2").arg(r + 1).arg(student);
        cells[5] = QStringLiteral("72");
        cells[6] = QStringLiteral("не аттестован");
        model.AppendRow(QStringLiteral("E%1").arg(r + 1), cells.data());
    }
    model.EndLoad();
}

// The grade list of the grade window (its columns and widths), 28 rows in view, given the rows of
// the next student at each step: timed from the rows given until the list has painted them. The
// same view with its cells painted by Qt's QStyledItemDelegate is the floor Qt's own text classes
// set for that screen.
void PaintGradeRows(benchmark::State& state, Cells cells)
{
    QWidget window;
    auto* list = new refbook::ListView(&window);
    list->Model()->SetColumns({QString(), QStringLiteral("Дисциплина"), QStringLiteral("Тип дисциплины"),
                               QStringLiteral("Изучал в другом ВУЗе"), QStringLiteral("Дополнительный текст"),
                               QStringLiteral("Количество часов"), QStringLiteral("Итоговая оценка")},
                              {0, 0, 0, 2, 0, 1, 2});
    LoadGrades(*list->Model(), 1);
    if (cells == Cells::QtDelegate)
        list->setItemDelegate(new QStyledItemDelegate(list));
    list->SetDirectRowPainting(cells == Cells::Direct);
    const int widths[] = {0, 300, 200, 150, 150, 170, 210};
    for (int c = 1; c < 7; ++c)
        list->header()->resizeSection(c, widths[c]);
    list->header()->setSectionHidden(0, true);
    list->setVisible(true);
    window.resize(1240, 600);
    list->setGeometry(0, 0, 1240, 600);
    window.show();
    QApplication::processEvents();
    constexpr int kShown = 28;
    const int rowHeight = list->visualRect(list->Model()->index(0, 1)).height();
    list->setGeometry(0, 0, 1240, 600 - (list->viewport()->height() - kShown * rowHeight));
    QApplication::processEvents();
    if (list->viewport()->height() != kShown * rowHeight) {
        state.SkipWithError("the list does not show 28 rows");
        return;
    }
    int student = 1;
    StallMeter stall;
    for (auto _ : state) {
        ++student;
        QElapsedTimer t;
        t.start();
        stall.Start();
        LoadGrades(*list->Model(), student);
        WaitPainted(list->viewport());
        stall.Stop();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    stall.Report(state);
}

void BM_PaintGradeRows(benchmark::State& state) { PaintGradeRows(state, Cells::Direct); }
BENCHMARK(BM_PaintGradeRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_PaintGradeRows_QtDelegate(benchmark::State& state) { PaintGradeRows(state, Cells::QtDelegate); }
BENCHMARK(BM_PaintGradeRows_QtDelegate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
