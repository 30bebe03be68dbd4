#pragma once
// Grade sheets: students in rows, disciplines in columns, grades where they meet. The layout the
// user gives (frmImportOzen, kept in the settings), the reading of the sheet into the import
// list, and the pass that turns its cells into final-grade rows.
#include "import/import_engine.h"

#include <QDialog>

#include <atomic>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace office {
class Sheet;
}

namespace import {

// The layout settings, as whole numbers and switches.
struct GradeSheetLayout {
    QString sheet;              // nom_list
    int firstNameRow = 1;       // nom_str_fio
    int lastNameRow = 1;        // nom_str2_fio
    int nameColumn = 1;         // nom_st_fio
    bool threeNameColumns = true;  // fio3
    bool addStudents = false;   // dobl_stud
    int disciplineRow = 1;      // nom_str_dis
    int firstDiscipline = 2;    // nom_st1_dis
    int lastDiscipline = 2;     // nom_st2_dis
    bool twoColumns = false;    // nam_dis2
    bool addDisciplines = false;  // dobl_dis
    bool refill = false;        // dobl_dis2 = 1
};

// A stored layout number: a whole number, a fraction rounded half to even, anything else 0.
int LayoutNumber(const QString& text);
// The layout as the settings hold it (defaults where a key is absent).
GradeSheetLayout ReadGradeSheetLayout();
// Whether a number field of the layout dialog may be saved: it reads as a number whose floor is not 0.
bool LayoutFieldPasses(const QString& text);

// The workbook's sheet names as the layout dialog receives them: "//A//B".
QString ImportSheetNamesOf(const QStringList& names);

// Reads the discipline header (appending one column per discipline to `set`) and the students'
// rows. trimAll: the OpenOffice.org rules trim every text; the Microsoft rules trim names and hours only.
// The sheet is read by the cells that hold something (SheetContent); `stop` ends the read there.
QVector<ImportListRow> ReadGradeSheet(office::Sheet& sheet, const GradeSheetLayout& layout, const QString& groupName,
                                      ImportColumnSet& set, bool trimAll, const std::atomic<bool>* stop = nullptr);

// The check (checkOnly) or import pass over the grade-sheet list: every non-empty grade cell
// becomes a final-grade row of the family of ctx.importDocFamily. The count is of the grades the
// import writes (or would write): new rows and rows refilled alike. The check writes nothing and
// marks cells of unknown disciplines "Нет дисциплины". The import is one transaction; rows the
// database refuses are listed and writeRest decides whether the others stay. A stop by
// `progress` (cancelled) writes nothing and leaves `rows` as they were. When the database gives
// up the transaction itself (a full disk), the import fails and nothing of it stays.
PassResult GradeSheetPass(dao::Database& db, const ImportContext& ctx, QVector<ImportListRow>& rows,
                          const GradeSheetLayout& layout, bool checkOnly,
                          const std::function<bool(const QVector<RowProblem>&, int saved)>& writeRest = {},
                          const PassProgress& progress = {});

// frmImportOzen "Импорт": the layout of a grade sheet, saved in the settings on OK.
class SheetLayoutDialog : public QDialog {
public:
    // sheetNames: ImportSheetNames ("//A//B").
    explicit SheetLayoutDialog(const QString& sheetNames, QWidget* parent = nullptr);
    void Ok_Click();
    void Cancel_Click();
    void Комманда2_Click();
    bool Cancelled() const { return cancelled_; }

    QLineEdit* nom_str_fio = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* nom_st_fio = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5 = nullptr;
    QComboBox* Cm1 = nullptr;
    QLabel* Label1[6] = {};

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool cancelled_ = false;
};

// How the import asks for the layout: the dialog, modal; true when the user cancelled. Tests
// put a double in its place.
std::function<bool(const QString& sheetNames, QWidget* parent)>& GradeSheetLayoutDialog();

}  // namespace import
