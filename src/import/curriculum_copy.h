#pragma once
// Copies of a group's curriculum: into one student's final grades, into the final grades of every
// student of the group, and into the curricula of other groups (its dialogs are frmInput and
// frmPrintV).
#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QRadioButton;
class QTreeWidget;

namespace dao {
class Database;
}
namespace refbook {
class ReferenceWindow;
}

namespace import {

// How the final grades receive a curriculum.
struct CurriculumCopyOptions {
    bool appendRows = false;  // keep the student's rows and add only the missing ones
    int gradeFamily = 0;      // 0: the families 0, 1 and 2; n >= 1: the family n - 1 alone
};

// The rows of a group's curriculum for a kind of document; nullopt when the count fails.
std::optional<int> CurriculumRowCount(dao::Database& db, int groupId, int docKind);

// One student's final grades from his group's curriculum of that document kind, as the options
// say; throws DaoError on a failed write (the caller's transaction rolls it back).
void CopyCurriculumRows(dao::Database& db, int studentId, int groupId, int docKind, const CurriculumCopyOptions& options);

// "Скопировать из учебного плана": one student (final-grades window) or other groups (curriculum window).
void CopyFromCurriculum(refbook::ReferenceWindow& w);
// "Скопировать из учебного плана в итоговые оценки": every student of the group with that kind of document.
void CopyCurriculumToGroup(refbook::ReferenceWindow& w, int groupId, int docKind);

// How the group copy asks for its options: CurriculumCopyOptionsDialog, modal; nullopt when
// cancelled. Tests put a double in its place.
std::function<std::optional<CurriculumCopyOptions>(QWidget* parent)>& CopyOptionsDialog();

// The copy options "Параметры" (frmInput in its copy mode).
class CurriculumCopyOptionsDialog : public QDialog {
public:
    explicit CurriculumCopyOptionsDialog(QWidget* parent = nullptr);
    void Ok_Click();
    void Cancel_Click() { reject(); }

    QComboBox* Cm1 = nullptr;
    QRadioButton* Option1[2] = {nullptr, nullptr};
    CurriculumCopyOptions Result;
};

// frmPrintV "Выбор групп": the groups to copy the curriculum of app::CurGroupId into. OK copies
// in one transaction with a progress dialog (kCopyToGroupsText); its "Отмена" rolls all of it back.
extern const QString kCopyToGroupsText;  // "Скопировать в группы"
class CopyTargetGroupsDialog : public QDialog {
public:
    explicit CopyTargetGroupsDialog(QWidget* parent = nullptr);
    void Command1_Click();
    void CancelButton_Click() { reject(); }
    void Command2_Click(int index);
    void cmdApply_Click();

    QTreeWidget* Отд = nullptr;
};

// Appends the curriculum of one group to another's; throws DaoError on a failed write.
void CopyGroupCurriculum(dao::Database& db, int sourceGroup, int targetGroup);

}  // namespace import
