/*
 * Turns a sheet with one student per row and one discipline per column into final-grade rows of
 * EXAM. The layout dialog leaves its answers in the settings store, ReadGradeSheetLayout picks
 * them up there, ReadGradeSheet cuts the sheet into list rows, and GradeSheetPass matches those
 * rows with groups, students, disciplines and grade kinds. The pass runs either as a check that
 * counts and reports, or as the real write, both inside one transaction. Column positions tie the
 * steps together: cell p of a row belongs to column p of the import set, and grades start at
 * position 4.
 */
#include "import/grade_sheet.h"

#include "import/import_common.h"
#include "import/import_loading.h"
#include "data/log.h"
#include "platform/dao/database.h"
#include "platform/office/office.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace import {

namespace {

using detail::NumberOf;
// Turns a looked-up value into a number. The pass reads a result of 0 as "no such row", so it
// relies on real keys being nonzero.
constexpr auto Key = &NumberOf;

// A discipline caption carrying this text means the grade is for the course work. The pass cuts
// the text off before it looks the discipline up by name.
const QString kMarker = QStringLiteral("(курсовая работа)");

// A final-grade row is a course work when it carries the course-work flag or the row type
// "Курсовая работа (проект)" (copied from a curriculum row of that type, which files imported
// before the flag was set along with the type still hold without the flag).
const QString kCourseWorkRow = QStringLiteral("(Nz(kursovaya,0)<>0 Or Nz(OcPO,0)=2)");

// Keys and fallbacks go through Latin-1, so they must stay plain ASCII. Values come back as text
// and are parsed by the caller.
QString Setting(const char* key, const char* fallback)
{
    return platform::ReadSetting(QStringLiteral("User"), QString::fromLatin1(key), QString::fromLatin1(fallback));
}

// Takes a decimal comma first and a decimal point second: "2,5" is read by the Russian locale,
// "2.5" fails there and is read by the C locale. Text such as "inf" or "nan" can parse as a
// double, so the finiteness test turns it into no value before it reaches a conversion to int.
std::optional<double> ReadNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale(QLocale::Russian, QLocale::Russia).toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace

// Text that is no number gives 0 rather than an error. So does a magnitude above 2e9, which keeps
// the result within a 32-bit int, whose limit is 2147483647.
int LayoutNumber(const QString& text)
{
    const std::optional<double> v = ReadNumber(text);
    if (!v || std::fabs(*v) > 2e9)
        return 0;
    return ui::RoundHalfEven(*v);
}

// The dialog's test for a field. The value is floored, so "0,5" becomes 0 and fails while "1,5"
// becomes 1 and passes; empty text and words fail because they give no number.
bool LayoutFieldPasses(const QString& text)
{
    const std::optional<double> v = ReadNumber(text);
    return v && std::floor(*v) != 0;
}

// Keys and fallbacks here must match those SheetLayoutDialog uses to fill its fields and save
// them; otherwise the import would follow a layout other than the one the user saw. With nothing
// saved, names are taken from row 1, columns 1 to 3, and the single discipline from column 2.
GradeSheetLayout ReadGradeSheetLayout()
{
    GradeSheetLayout l;
    l.sheet = Setting("nom_list", "");
    l.firstNameRow = LayoutNumber(Setting("nom_str_fio", "1"));
    l.lastNameRow = LayoutNumber(Setting("nom_str2_fio", "1"));
    l.nameColumn = LayoutNumber(Setting("nom_st_fio", "1"));
    l.threeNameColumns = LayoutNumber(Setting("fio3", "1")) != 0;
    l.addStudents = LayoutNumber(Setting("dobl_stud", "0")) != 0;
    l.disciplineRow = LayoutNumber(Setting("nom_str_dis", "1"));
    l.firstDiscipline = LayoutNumber(Setting("nom_st1_dis", "2"));
    l.lastDiscipline = LayoutNumber(Setting("nom_st2_dis", "2"));
    l.twoColumns = LayoutNumber(Setting("nam_dis2", "0")) != 0;
    l.addDisciplines = LayoutNumber(Setting("dobl_dis", "0")) != 0;
    // The other switches accept any nonzero number, but this one, which empties existing grades,
    // needs exactly 1. The dialog saves "1" or "0", so for its values both tests agree.
    l.refill = LayoutNumber(Setting("dobl_dis2", "0")) == 1;
    return l;
}

// Two slashes go before each name, not between names, so splitting the text gives an empty first
// part. The dialog counts on that and starts at part 1: the sheets A and B come back as "", "A",
// "B".
QString ImportSheetNamesOf(const QStringList& names)
{
    QString text;
    for (const QString& n : names)
        text += QStringLiteral("//") + n;
    return text;
}

// Appends one column to the set for each discipline and returns rows whose cells follow the same
// order. The caller must pass a set that already holds the four columns for group, surname, name
// and patronymic, because GradeSheetPass pairs captions with cells by index.
QVector<ImportListRow> ReadGradeSheet(office::Sheet& sheet, const GradeSheetLayout& l, const QString& groupName,
                                      ImportColumnSet& set, bool trimAll, const std::atomic<bool>* stop)
{
    const office::Range used = sheet.UsedRange();
    // Every discipline column of the layout, also past the cells the sheet holds (each such is
    // an empty column "Нет наименования дисциплины"), up to the most columns a sheet may have.
    constexpr int kSheetColumns = 16384;
    std::vector<int> columns;
    // With disciplines spread over two columns, only the first of each pair is taken: first 2 and
    // last 7 give the columns 2, 4 and 6. A first column below 1 is raised to 1.
    const int step = l.twoColumns ? 2 : 1;
    for (int c = std::max(1, l.firstDiscipline); c <= std::min(l.lastDiscipline, kSheetColumns); c += step)
        columns.push_back(c);
    // Cells past the used range are empty: the read stops there. Within it only the cells that
    // hold something are read (a used range may reach the sheet's last cell).
    const int lastRow = std::min(std::max({l.lastNameRow, l.disciplineRow, 1}), std::max(used.lastRow, 1));
    int lastColumn = l.nameColumn + (l.threeNameColumns ? 2 : 0);
    for (int c : columns)
        lastColumn = std::max(lastColumn, c);
    // The block to read ends at the last column needed or the last one used, whichever comes
    // first. With names in columns 1 to 3, disciplines up to 30 and a used range ending at 12, it
    // ends at 12. The lower bound of 1 keeps the range valid on an empty sheet or with a zero
    // layout.
    lastColumn = std::min(std::max(lastColumn, 1), std::max(used.lastColumn, 1));
    const SheetContent cells(sheet, office::Range{1, 1, lastRow, lastColumn}, stop);
    auto text = [&](int r, int c) {
        const QString t = cells.Text(r, c);
        return trimAll ? t.trimmed() : t;
    };

    for (int c : columns) {
        QString name = text(l.disciplineRow, c);
        if (name.trimmed().isEmpty())
            name = QStringLiteral("Нет наименования дисциплины");
        QString hours;
        // The cell above a discipline's name holds its hours. A layout with the names in row 1 has
        // no such row, and the shared heading "Дисциплины" standing there is not taken for hours.
        if (l.disciplineRow > 1) {
            const QString above = text(l.disciplineRow - 1, c).trimmed();
            if (above != QStringLiteral("Дисциплины"))
                hours = above;
        }
        set.Append(ImportColumn{"", kAlignCenter, 4, "idb", "ocen", "SPBALL", kKeyNone, kSortText}, hours);
        // The name as the cell holds it: through a C string it ended at a NUL character, and the
        // grades could go to the discipline named by what came before it.
        set.ImportCaptions.back() = name;
    }

    QVector<ImportListRow> rows;
    // A row without a name is skipped: only the rows that hold something are looked at (a layout
    // may hold -2e9 to 2e9 rows, and a sheet a million).
    for (const int r : cells.Rows()) {
        if (r < l.firstNameRow || r > l.lastNameRow || r > lastRow)
            continue;
        QStringList names;
        // With three columns a row counts as empty only when all three cells are blank, so a
        // student without a patronymic is still read.
        if (l.threeNameColumns) {
            names = {text(r, l.nameColumn).trimmed(), text(r, l.nameColumn + 1).trimmed(), text(r, l.nameColumn + 2).trimmed()};
            if (names.join(QString()).isEmpty())
                continue;
        } else {
            const QString one = text(r, l.nameColumn).trimmed();
            if (one.isEmpty())
                continue;
            // Splits on spaces and ignores repeated ones. Only the first three words are kept: "A
            // B C D" gives A, B, C, and "A B" is padded with an empty third part, so a row has
            // three name cells in either layout.
            names = one.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 3);
            while (names.size() < 3)
                names << QString();
        }
        ImportListRow row;
        row.sheetRow = r;
        // Fixes the cell order the pass depends on: 0 is the group, 1 to 3 are the name parts, and
        // the disciplines follow from 4. Changing it means changing the indexes in GradeSheetPass
        // too.
        row.cells << groupName << names;
        for (int c : columns)
            row.cells << text(r, c);
        rows.push_back(row);
    }
    return rows;
}

PassResult GradeSheetPass(dao::Database& db, const ImportContext& ctx, QVector<ImportListRow>& rows,
                          const GradeSheetLayout& layout, bool checkOnly,
                          const std::function<bool(const QVector<RowProblem>&, int saved)>& writeRest,
                          const PassProgress& progress)
{
    PassResult result;
    // The check marks cells as it goes: a stopped check gives the rows back as they were.
    const QVector<ImportListRow> before = checkOnly && progress ? rows : QVector<ImportListRow>();
    // The choice is stored one higher than the family it stands for, with 0 also meaning the first
    // family: 0 and 1 both give 0, and 3 gives 2.
    const int family = ctx.importDocFamily == 0 ? 0 : ctx.importDocFamily - 1;
    const int selected = int(std::count_if(rows.begin(), rows.end(), [](const ImportListRow& r) { return r.selected; }));
    // A selection limits the write only from two rows up; with a single selected row the whole
    // list is imported. The check ignores the selection and goes through all rows.
    const bool onlySelected = !checkOnly && selected >= 2;
    QSet<qint64> addedDisciplines;
    try {
        detail::Transaction transaction(db);
        // Remembered so that a failed insert can be told apart from a lost transaction: a lower
        // level later on means the database has already ended it.
        const int level = db.TransactionLevel();
        // The highest key before anything is added. Rows with a greater key at the end are taken
        // as those of this pass and get their SORT value then.
        const qint64 lastKey = Key(db.FirstRowValue(QStringLiteral("SELECT Max(IDE) AS m FROM EXAM;"), QStringLiteral("m")));
        const int total = int(rows.size());
        for (int index = 0; index < total; ++index) {
            if (progress && !progress(index, total)) {
                // Stopped with "Отмена": the transaction rolls back, nothing of the pass stays.
                if (checkOnly)
                    rows = before;
                return PassResult{0, {}, {}, false, true, {}, {}};
            }
            ImportListRow& row = rows[index];
            if (onlySelected && !row.selected)
                continue;
            // A row refused for its group or student still goes through its grade cells, so
            // unknown disciplines are marked or added even there. No grade of such a row is
            // counted or written.
            bool accepted = true;
            const QString group = row.cells.value(0).trimmed();
            const qint64 groupId =
                Key(db.FirstRowValue(QStringLiteral("SELECT IDG FROM SPGRUP WHERE NAIM=?;"), QStringLiteral("IDG"), {dao::FieldValue(group)}));
            qint64 student = 0;
            const QString fam = row.cells.value(1).trimmed(), im = row.cells.value(2).trimmed(), otch = row.cells.value(3).trimmed();
            if (groupId == 0) {
                accepted = false;
                if (checkOnly)
                    result.problems.push_back({row.sheetRow, QStringLiteral("не найдена учебная группа «") + group +
                                                                 QStringLiteral("»")});
            } else {
                // An empty name cell matches a name stored empty or missing.
                student = Key(db.FirstRowValue(
                    QStringLiteral("SELECT ID FROM SPSTUD WHERE Nz(FAM,\"\")=? AND Nz(IM,\"\")=? AND Nz(OTCH,\"\")=? AND IDG=?;"),
                    QStringLiteral("ID"),
                    {dao::FieldValue(fam), dao::FieldValue(im), dao::FieldValue(otch), dao::FieldValue(int(groupId))}));
                if (student == 0) {
                    if (!layout.addStudents) {
                        // When students may be added, the check leaves the row accepted with
                        // student still 0, and its grades are counted as new rows. Without that
                        // permission the row is refused, and the check reports it.
                        accepted = false;
                        if (checkOnly)
                            result.problems.push_back(
                                {row.sheetRow, QStringLiteral("не найден студент «") +
                                                   QStringList{fam, im, otch}.join(QLatin1Char(' ')).simplified() +
                                                   QStringLiteral("» в группе «") + group + QStringLiteral("»")});
                    } else if (!checkOnly) {
                        db.Execute(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, OTCH, IDG) VALUES (?, ?, ?, ?);"),
                                   {dao::FieldValue(fam), dao::FieldValue(im), dao::FieldValue(otch), dao::FieldValue(int(groupId))});
                        // The new student's key is read back as the greatest one, which relies on
                        // keys growing. A later sheet row with the same name and group finds this
                        // student by the query above and adds no second one.
                        student = Key(db.FirstRowValue(QStringLiteral("SELECT Max(ID) AS m FROM SPSTUD;"), QStringLiteral("m")));
                    }
                }
            }
            // The refill works on the student's rows of the family: cleared once, then filled one by one.
            bool cleared = false;
            QSet<qint64> filled;  // check pass: rows that count as filled
            std::vector<std::tuple<qint64, qint64, bool>> simulated;  // check pass: (IDE, IDD, course work)
            // The check can't clear grades, so it takes a list of the student's rows in this
            // family and plays the refill on it. A student yet to be added has no rows, and the
            // list stays empty.
            if (checkOnly && layout.refill && accepted && student != 0) {
                auto rs = db.OpenRecordset(QStringLiteral("SELECT IDE, IDD, ") + kCourseWorkRow +
                                               QStringLiteral(" AS course FROM EXAM WHERE ID=? AND VidDokum=?;"),
                                           dao::dbOpenSnapshot, {dao::FieldValue(int(student)), dao::FieldValue(family)});
                for (; !rs->Eof(); rs->MoveNext())
                    simulated.emplace_back(rs->Fields(0).Value().toLong(), rs->Fields(1).Value().toLong(),
                                           rs->Fields(2).Value().toBool());
            }
            for (int p = 4; p < ctx.set.size(); ++p) {
                const QString cell = row.cells.value(p).trimmed();
                if (cell.isEmpty())
                    continue;
                // For the caption "Физика (курсовая работа)" the discipline looked up is "Физика"
                // and the grade is treated as course work. The caption itself stays as it is for
                // messages.
                QString discipline = ctx.set.ImportCaptions[p].trimmed();
                const bool courseWork = discipline.contains(kMarker);
                if (courseWork)
                    discipline = discipline.remove(kMarker).trimmed();
                qint64 idd = Key(db.FirstRowValue(QStringLiteral("SELECT IDD FROM SPPRED WHERE NAIM=?;"), QStringLiteral("IDD"),
                                                  {dao::FieldValue(discipline)}));
                const bool found = idd != 0;
                if (!found) {
                    if (!layout.addDisciplines) {
                        // The note replaces the grade in the list row, so the caller can show
                        // which cells were left out. It adds neither a problem nor a count.
                        row.cells[p] = QStringLiteral("Нет дисциплины");
                        continue;
                    }
                    if (!checkOnly) {
                        db.Execute(QStringLiteral("INSERT INTO SPPRED (NAIM, isNotPred) VALUES (?, False);"),
                                   {dao::FieldValue(discipline)});
                        idd = Key(db.FirstRowValue(QStringLiteral("SELECT Max(IDD) AS m FROM SPPRED;"), QStringLiteral("m")));
                        // Later rows find this discipline in SPPRED by name like an old one, so
                        // this set is what still marks it as added by the current pass.
                        addedDisciplines.insert(idd);
                    }
                }
                // The grade kind: by code or word; under a discipline this import added, by code alone.
                qint64 grade = 0;
                if (addedDisciplines.contains(idd)) {
                    grade = Key(db.FirstRowValue(QStringLiteral("SELECT IDB FROM SPBALL WHERE UCASE(OCEN)=?;"), QStringLiteral("IDB"),
                                                 {dao::FieldValue(cell.toUpper())}));
                } else {
                    // Apostrophes are dropped before the comparison, so a cell holding '5 matches
                    // the code 5. Both sides are upper-cased, which makes the case of the letters
                    // irrelevant.
                    const QString code = QString(cell).remove(QLatin1Char('\'')).toUpper();
                    grade = Key(db.FirstRowValue(QStringLiteral("SELECT IDB FROM SPBALL WHERE UCASE(OCEN)=? OR UCASE(NAIM)=?;"),
                                                 QStringLiteral("IDB"), {dao::FieldValue(code), dao::FieldValue(code)}));
                }
                if (!accepted)
                    continue;
                // A grade that names no grade kind is written nowhere (no grade of 0): the check
                // names it; a refill still clears the student's grades as it does for any grade.
                if (grade == 0) {
                    if (checkOnly) {
                        result.problems.push_back({row.sheetRow, QStringLiteral("не найдено «") + cell +
                                                                     QStringLiteral("» (графа «") +
                                                                     ctx.set.ImportCaptions[p].trimmed() + QStringLiteral("»)")});
                    } else if (found && layout.refill && !cleared) {
                        db.Execute(QStringLiteral("UPDATE EXAM SET IDB=Null WHERE ID=? AND VidDokum=?;"),
                                   {dao::FieldValue(int(student)), dao::FieldValue(family)});
                        cleared = true;
                    }
                    continue;
                }
                if (found && layout.refill) {
                    if (checkOnly) {
                        bool done = false;
                        // Each existing row can take one grade. If the student has one row for a
                        // discipline and two columns name it, the first grade uses that row and
                        // the second goes on to be counted as a new one, just as the write would
                        // insert it.
                        for (const auto& [ide, rowIdd, rowCourse] : simulated) {
                            if (rowIdd == idd && rowCourse == courseWork && !filled.contains(ide)) {
                                filled.insert(ide);
                                done = true;
                                break;
                            }
                        }
                        if (done) {
                            ++result.count;  // a grade the import writes, into a row of the student's
                            continue;
                        }
                    } else {
                        // Clearing has to come before the search below, which looks for rows with
                        // an empty grade. It happens once per sheet row; repeating it for each
                        // cell would wipe the grades just filled in.
                        if (!cleared) {
                            db.Execute(QStringLiteral("UPDATE EXAM SET IDB=Null WHERE ID=? AND VidDokum=?;"),
                                       {dao::FieldValue(int(student)), dao::FieldValue(family)});
                            cleared = true;
                        }
                        // An empty grade marks a row as still free, so a second grade for the same
                        // discipline can't overwrite the first. The course-work condition keeps
                        // the ordinary grade and the course-work grade of one discipline in their
                        // own rows. If no free row is left, the grade is inserted below.
                        const qint64 ide = Key(db.FirstRowValue(
                            QStringLiteral("SELECT IDE FROM EXAM WHERE ID=? AND VidDokum=? AND IDD=? AND IDB Is Null AND ") +
                                (courseWork ? kCourseWorkRow : QStringLiteral("Not ") + kCourseWorkRow) + QLatin1Char(';'),
                            QStringLiteral("IDE"),
                            {dao::FieldValue(int(student)), dao::FieldValue(family), dao::FieldValue(int(idd))}));
                        if (ide != 0) {
                            db.Execute(QStringLiteral("UPDATE EXAM SET IDB=? WHERE IDE=?;"),
                                       {dao::FieldValue(int(grade)), dao::FieldValue(int(ide))});
                            ++result.count;  // written as surely as a new row is
                            continue;
                        }
                    }
                }
                // A new final-grade row.
                if (checkOnly) {
                    ++result.count;
                    continue;
                }
                // One statement per row: a refused insert leaves nothing behind, so no savepoint is
                // needed. SORT takes the row's own key once all rows are in.
                try {
                    const QString hours = ctx.set.ImportHours.value(p);
                    db.Execute(QStringLiteral("INSERT INTO EXAM (ID, IDD, IDB, VidDokum, CH, kursovaya) VALUES (?, ?, ?, ?, ?, ?);"),
                               {dao::FieldValue(int(student)), dao::FieldValue(int(idd)), dao::FieldValue(int(grade)),
                                dao::FieldValue(family), hours.isNull() ? dao::FieldValue::Null() : dao::FieldValue(hours),
                                dao::FieldValue(courseWork)});
                    // Counted only after the insert has gone through. A refused one lands in the
                    // problems with its column caption, and the pass carries on with the next
                    // cell.
                    ++result.count;
                } catch (const dao::DaoError& e) {
                    // The database gave up the whole transaction (a full disk): the pass fails as
                    // a whole, and no later grade is written outside it.
                    if (db.TransactionLevel() < level)
                        throw;
                    result.problems.push_back({row.sheetRow, ctx.set.ImportCaptions[p] + QStringLiteral(": ") + detail::DaoErrorText(e)});
                }
            }
        }
        if (checkOnly)
            return result;  // the check writes nothing: its transaction rolls back
        // Must run before the commit so that the new rows and their order are saved together. If
        // the highest key was 500 and three rows were added as 501 to 503, those get 501 to 503; a
        // row that already has a SORT value keeps it.
        db.Execute(QStringLiteral("UPDATE EXAM SET SORT = IDE WHERE IDE > ? AND SORT Is Null;"), {dao::FieldValue(lastKey)});
        detail::CommitWrittenRows(transaction, result, writeRest);
    } catch (const dao::DaoError& e) {
        // The transaction object was declared inside the try block, so it has already been
        // destroyed when this handler runs.
        detail::PassFailed(result, e);
    }
    return result;
}

// ---- frmImportOzen ------------------------------------------------------------------------------

SheetLayoutDialog::SheetLayoutDialog(const QString& sheetNames, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Импорт"));
    auto* outer = new QVBoxLayout(this);
    // Builds a caption and its edit box, filled from the saved setting. The label number is the
    // slot in Label1 from which Ok_Click takes the caption for its warning, so it must agree with
    // the pairs listed there.
    auto field = [this](QGridLayout* grid, int row, int label, const QString& caption, const char* key, const char* fallback) {
        Label1[label] = new QLabel(caption, this);
        auto* edit = new QLineEdit(Setting(key, fallback), this);
        edit->setMaximumWidth(ui::TwipsToPixelsX(900));
        grid->addWidget(Label1[label], row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    auto check = [this](const QString& caption, const char* key, const char* fallback) {
        auto* box = new QCheckBox(caption, this);
        box->setChecked(LayoutNumber(Setting(key, fallback)) != 0);
        return box;
    };

    auto* frame1 = new QGroupBox(QStringLiteral("Информация о студентах:"), this);
    auto* g1 = new QGridLayout(frame1);
    nom_str_fio = field(g1, 0, 0, QStringLiteral("№ первой строки с ФИО"), "nom_str_fio", "1");
    Text1 = field(g1, 1, 5, QStringLiteral("№ последней строки с ФИО"), "nom_str2_fio", "1");
    nom_st_fio = field(g1, 2, 1, QStringLiteral("№ столбца с ФИО"), "nom_st_fio", "1");
    Check1 = check(QStringLiteral("ФИО в 3 столбца"), "fio3", "1");
    Check2 = check(QStringLiteral("Добавлять студентов"), "dobl_stud", "0");
    g1->addWidget(Check1, 3, 0, 1, 2);
    g1->addWidget(Check2, 4, 0, 1, 2);

    auto* frame2 = new QGroupBox(QStringLiteral("Информация о дисциплинах"), this);
    auto* g2 = new QGridLayout(frame2);
    Text3 = field(g2, 0, 2, QStringLiteral("№ строки с наименованием дисциплин"), "nom_str_dis", "1");
    Text4 = field(g2, 1, 3, QStringLiteral("№ столбца с первым наименованием дисциплины"), "nom_st1_dis", "2");
    Text5 = field(g2, 2, 4, QStringLiteral("№ столбца с последним наименованием дисциплины"), "nom_st2_dis", "2");
    Check3 = check(QStringLiteral("Наименование дисциплин в 2 столбца"), "nam_dis2", "0");
    Check4 = check(QStringLiteral("Добавлять наименования дисциплин"), "dobl_dis", "0");
    Check5 = check(QStringLiteral("Очищать столбец \"Оценки\" и импортировать их из файла"), "dobl_dis2", "0");
    g2->addWidget(Check3, 3, 0, 1, 2);
    g2->addWidget(Check4, 4, 0, 1, 2);
    g2->addWidget(Check5, 5, 0, 1, 2);

    auto* frame3 = new QGroupBox(QStringLiteral("Выберите лист для импорта"), this);
    auto* g3 = new QVBoxLayout(frame3);
    Cm1 = new QComboBox(frame3);
    Cm1->setEditable(true);
    g3->addWidget(Cm1);
    const QStringList names = sheetNames.split(QStringLiteral("//"));
    // Starts at 1 because the text begins with the separator and part 0 is empty.
    for (int i = 1; i < names.size(); ++i)
        Cm1->addItem(names[i]);
    const QString saved = Setting("nom_list", "");
    // Preselects the sheet used last time if this workbook has one with exactly that name.
    // Otherwise findText gives -1, which is raised to 0, the first sheet; with no sheets at all
    // nothing is selected.
    const int match = saved.isEmpty() ? -1 : Cm1->findText(saved, Qt::MatchExactly | Qt::MatchCaseSensitive);
    Cm1->setCurrentIndex(Cm1->count() == 0 ? -1 : std::max(match, 0));

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* help = new QPushButton(QStringLiteral("Помощь"), this);
    ok->setDefault(true);
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, help})
        buttons->addWidget(b);
    connect(ok, &QPushButton::clicked, this, [this] { Ok_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
    connect(help, &QPushButton::clicked, this, [this] { Комманда2_Click(); });

    outer->addWidget(frame1);
    outer->addWidget(frame2);
    outer->addWidget(frame3);
    outer->addLayout(buttons);
}

// Checks the name rows first, then the sheet, then the remaining numbers, and stops at the first
// failure with the focus on that field. Nothing is saved until all checks have passed, so a
// rejected entry leaves the earlier settings untouched.
void SheetLayoutDialog::Ok_Click()
{
    const auto warn = [this](const QString& text, QWidget* focus) {
        ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, this);
        focus->setFocus();
    };
    const std::pair<QLineEdit*, int> before[] = {{nom_str_fio, 0}, {Text1, 5}};
    const std::pair<QLineEdit*, int> after[] = {{nom_st_fio, 1}, {Text3, 2}, {Text4, 3}, {Text5, 4}};
    // The number in a pair picks the label whose caption the warning quotes: Text1 goes with 5,
    // the caption for the last row with names.
    auto fails = [&](const std::pair<QLineEdit*, int>& f) {
        if (LayoutFieldPasses(f.first->text()))
            return false;
        warn(QStringLiteral("Введите целое число в поле \"") + Label1[f.second]->text() + QStringLiteral("\"."), f.first);
        return true;
    };
    for (const auto& f : before)
        if (fails(f))
            return;
    if (Cm1->currentText().isEmpty()) {
        warn(QStringLiteral("Выберите наименование листа для импорта."), Cm1);
        return;
    }
    for (const auto& f : after)
        if (fails(f))
            return;
    auto save = [](const char* key, const QString& value) {
        platform::WriteSetting(QStringLiteral("User"), QString::fromLatin1(key), value);
    };
    auto box = [](QCheckBox* b) { return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // The texts are stored as typed and turned into numbers only by ReadGradeSheetLayout. Saving
    // comes before accept, since the caller gets no layout from the dialog and has to read it from
    // these settings.
    save("nom_list", Cm1->currentText());
    save("nom_str_fio", nom_str_fio->text());
    save("nom_str2_fio", Text1->text());
    save("nom_st_fio", nom_st_fio->text());
    save("fio3", box(Check1));
    save("dobl_stud", box(Check2));
    save("nom_str_dis", Text3->text());
    save("nom_st1_dis", Text4->text());
    save("nom_st2_dis", Text5->text());
    save("nam_dis2", box(Check3));
    save("dobl_dis", box(Check4));
    save("dobl_dis2", box(Check5));
    accept();
}

void SheetLayoutDialog::Cancel_Click()
{
    cancelled_ = true;
    // True means cancelled here, the same sense as the result of GradeSheetLayoutDialog.
    app::DialogResult = true;
    reject();
}

void SheetLayoutDialog::closeEvent(QCloseEvent* event)
{
    // The close box cancels, as "Отмена" does.
    cancelled_ = true;
    app::DialogResult = true;
    QDialog::closeEvent(event);
}

// Goes through the main window's help command when there is a main window, and opens the manual
// directly when there is none.
void SheetLayoutDialog::Комманда2_Click()
{
    if (shell::MainWindow* main = shell::TheMainWindow())
        main->mnuHelpManual_Click();
    else
        OpenUserManual();
}

// Returns true when the user cancelled, not when he confirmed. Any way of closing other than
// acceptance counts as cancelling. The function object is static and handed out by reference, so a
// replacement assigned to it stays in force for later calls.
std::function<bool(const QString& sheetNames, QWidget* parent)>& GradeSheetLayoutDialog()
{
    static std::function<bool(const QString&, QWidget*)> show = [](const QString& names, QWidget* parent) {
        SheetLayoutDialog dialog(names, parent);
        return dialog.exec() != QDialog::Accepted || dialog.Cancelled();
    };
    return show;
}

}  // namespace import
