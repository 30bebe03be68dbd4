#pragma once
// "Настройка шаблона": moves the text frames and tables of a document template in steps of
// 0.25 mm and saves the template on request. The template named by app::FrameShiftTemplatePath is
// opened for editing in the program's office; every arrow press is applied to the open document
// at once, and a sketch of the first page shows where the frames stand. Every office call (the
// load, each step, the save, the close) is long work: the window waits for it in the runner,
// painting, and "Отмена" cuts it short (the template is then given up unsaved). A load cut short
// (its "Отмена", or a close of the window below it, of the program) gives the template up before
// the window opens: it says so (the log, when a close cut it short) and does not open. Closing
// without "Применить и сохранить" leaves the file as it was. app::DialogResult tells the opener
// whether the template was saved.
#include "card/frame_shift.h"
#include "platform/office/office.h"

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace card {

class FrameSketch;

class FrameShiftWindow : public QDialog {
public:
    explicit FrameShiftWindow(QWidget* parent = nullptr);
    ~FrameShiftWindow() override;

    QString sFile;   // the template in use

    // Controls, reached by tests as the user reaches them.
    std::array<QRadioButton*, 3> Option1{};
    std::array<QComboBox*, 2> Cm1{};       // frames, tables
    std::array<QToolButton*, 4> Cmd1{};    // left, up, right, down
    std::array<QLabel*, 4> Lb{};
    QPushButton* Command1 = nullptr;       // "Применить и сохранить"
    QPushButton* Command2 = nullptr;       // "Отмена"
    FrameSketch* Sketch = nullptr;

    // The pending shift (hundredths of a millimetre); 0 between presses.
    int ShiftX() const { return shiftX_; }
    int ShiftY() const { return shiftY_; }
    // The frames and tables as the document last reported them (what the sketch shows).
    const std::vector<office::FrameInfo>& ShownFrames() const { return frames_; }
    const std::vector<office::TableInfo>& ShownTables() const { return tables_; }
    // True when the template was opened.
    bool Loaded() const { return doc_ != nullptr; }
    // True when its load was cut short: the window is not to be shown.
    bool GivenUp() const { return givenUp_; }

    void Option1_Click(int index);
    void Cmd1_Click(int index);
    void Command1_Click();
    void Command2_Click();
    void ОбновитьСдвиг();

protected:
    void done(int result) override;

private:
    void Load();
    ShiftTarget Target() const;
    bool Apply();
    void Redraw();
    void CloseDocument();
    // After an office call was cut short ("Отмена"): the template is given up unsaved and the
    // window closes, saying so.
    void Abandon();

    std::unique_ptr<office::TextDocument> doc_;
    std::vector<office::FrameInfo> frames_;
    std::vector<office::TableInfo> tables_;
    office::PageMargins page_;
    int shiftX_ = 0;
    int shiftY_ = 0;
    bool cancelled_ = false;   // an office call was cut short: the template is gone with the office
    bool givenUp_ = false;     // the load was cut short
};

// The opener of shell::Openers().ShowTemplateFrameShift: the window, modal, once its template is
// loaded.
void ShowTemplateFrameShift();

}  // namespace card
