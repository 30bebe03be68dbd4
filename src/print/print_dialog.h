#pragma once
// The print-parameters dialog "Параметры печати" (frmSelect): the document kind, the template,
// the blank numbers and the backing-image option of one student's document. The opener sets
// app::CurRecordId, app::CurDocFamily, app::CurStudentDocType and app::CurPrintDocKind first.
// OK runs the print (print_run.h) with the installed output step; a failed print keeps the
// dialog open.
#include "print/blank_register.h"
#include "print/print_layout.h"

#include <QDialog>
#include <QString>
#include <QStringList>


class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace print {

// The templates folder: "Zivarev Iva" in the program folder.
QString TemplatesFolder();
// A bare name lies in the templates folder; an absolute path stands as it is.
QString ResolveTemplatePath(const QString& boxText);

// The template list of a folder for the office choice, in name order, without names holding "~",
// and the item to preselect for the last template (its laser variant on a laser printer).
struct TemplateListing {
    QStringList names;
    int selected = -1;            // -1: nothing (empty list)
    bool inkjetInstead = false;   // laser printer, only the inkjet variant was found: tell the user
};
TemplateListing ListTemplates(const QString& folder, bool useOpenOffice, const QString& lastTemplate, bool laser);

// The check of the template box: the status-bar text, the text under the box, and whether it passed.
struct TemplateCheck {
    QString status;
    QString label;
    bool ok = false;
};
TemplateCheck CheckTemplate(const QString& boxText, bool useOpenOffice);

class PrintParametersDialog : public QDialog {
public:
    explicit PrintParametersDialog(QWidget* parent = nullptr);

    // Controls (names as the rest of the program knows them).
    QLabel* Label3[2];
    QLineEdit* Text2[2];
    QPushButton* Command1;   // OK
    QPushButton* Command2;   // Отмена
    QCheckBox* Check1;       // "Сохранить подложку в документе"
    QLabel* PrinterLabel;    // "Принтер:"
    QComboBox* PrinterCombo; // preview or a printer of this workstation (User/sPrinter); data: its name
    QGroupBox* Frame1;       // "Выбор шаблона"
    QRadioButton* Option1[kKindCount];
    QPushButton* Command5;   // "Настроить шаблон"
    QPushButton* Command4;   // "Открыть шаблон"
    QComboBox* Combo1;
    QPushButton* Command3;   // "..."
    QLabel* Label1;

    bool StudentHonours = false;
    bool SuppressNotices = false;
    int fromoo = 0;
    BlankBoxes Boxes;        // the boxes' tags live here

    void Form_Load();
    void Form_Activate();
    void Option1_Click(int index);
    void Combo1_Click();
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

    // The selected kind index (the first chosen among 0..14, else 15).
    int SelectedKind() const;
    // The printer chosen in PrinterCombo, by name.
    QString SelectedPrinter() const;
    const PrintLayout& Layout() const { return layout_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyLayout();
    void BoxesToControls();
    void ControlsToBoxes();
    void LoadBlanks(int k);
    PrintLayout layout_;
    bool activated_ = false;
    bool printerChosen_ = false;   // the user picked an entry of PrinterCombo
    int columnWidth_ = 0;   // of the right-hand column, in pixels
};

// The opener: shows a new dialog modally.
void ShowPrintParameters();
// Registers ShowPrintParameters in shell::Openers(), and starts the watch of the print jobs kept
// for cancelling (kept_jobs.h): called once, at the program's start.
void RegisterPrintOpeners();

}  // namespace print
