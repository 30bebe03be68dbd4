#pragma once
// frmUrDial: the column chooser that every spreadsheet export shows before it writes. One check
// box per offered column in two columns of 15, paged by one column; OK stores the ticks in the
// settings store under the caller's key and answers in app::UrDialResult with DialogResult set.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace books {

// The names offered for a column list: entry 0 the numbering column, then captions 1.. of sc
// (the last `minus` left out), with the group's names in the place `groupPos` when `expand` is
// set (the group title `groupTitle` instead when it is not). groupPos 0: no group; sc[groupPos]
// itself is then not used.
QStringList OfferedColumns(const QStringList& sc, int groupPos, const QStringList& group,
                           const QString& groupTitle, int minus, bool expand);

// The ticks to start from: the stored text, all "1" when it is shorter than the entries.
// Entry i's state is the value of digit i (a non-digit reads 0).
std::vector<int> InitialTicks(const QString& stored, int count);

class ColumnChooserDialog : public QDialog {
public:
    explicit ColumnChooserDialog(QWidget* parent = nullptr);

    // Prepares the dialog before it is shown (see OfferedColumns); key is the settings key.
    void univers(const QStringList& sc, const QString& optt, int nper, const QString& naim, int minus,
                 bool rper, bool kniga, const QStringList& group = {});

    // The load: reads the ticks and builds the check boxes. Done by Show; tests may call it.
    void Form_Load();

    void Cmd1_Click(int index);        // 0 "<", 1 ">"
    void Отметить_Click(int index);    // 1 "+", 0 "--"
    void OKButton_Click();
    void CancelButton_Click();
    void cmdApply_Click();

    const QStringList& Names() const { return names_; }
    const QString& Key() const { return key_; }
    int Page() const { return page_; }
    QCheckBox* Ch1(int i) const { return i >= 0 && i < int(boxes_.size()) ? boxes_[i] : nullptr; }
    QGroupBox* Frame1 = nullptr;
    QPushButton* Cmd1[2] = {nullptr, nullptr};
    QPushButton* Отметить[2] = {nullptr, nullptr};
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* cmdApply = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPage();
    void PlaceControls();

    QStringList names_;
    QString key_;
    std::vector<QCheckBox*> boxes_;
    int count_ = 0;
    int page_ = 0;
};

// Shows the chooser modally (after univers) and returns app::DialogResult. Tests put a function
// here that acts on the loaded dialog instead of the modal loop.
bool ShowColumnChooser(ColumnChooserDialog& dialog);
std::function<void(ColumnChooserDialog&)>& ColumnChooserScript();

}  // namespace books
