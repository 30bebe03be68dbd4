/*
 * Builds the list of column names on offer, shows one check box per name, and turns the boxes into
 * a string of digits, one per name in list order. A caller runs univers first to fix the names and
 * the settings key, then ShowColumnChooser, which loads the boxes from the stored ticks and runs
 * the dialog. The answer travels through shared state in app: DialogResult says whether OK was
 * taken, and UrDialResult holds the digits. Boxes off the current page are only hidden, so ticking
 * all, clearing all and OK work on the whole list.
 */
#include "books/column_chooser.h"

#include "data/log.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/twips.h"
#include "shell/app_state.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace books {

namespace {

constexpr int kRowsPerColumn = 15;
constexpr int kBoxWidth = 3600;     // twips: the template box's 2900 plus 700
constexpr int kBoxHeight = 300;
constexpr int kFrameTop = 120;
constexpr int kFrameLeft = 120;
// Follows the 400-twip row step and 240-twip top offset that ShowPage uses: 240 + 400 * 15 = 6240.
constexpr int kFrameHeight = 240 + 400 * kRowsPerColumn;
constexpr int kButtonHeight = 375;

// Adding 0.5 before the cut to int rounds a non-negative size to the nearest pixel.
int PxX(double twips) { return int(twips / ui::TwipsPerPixelX() + 0.5); }
int PxY(double twips) { return int(twips / ui::TwipsPerPixelY() + 0.5); }

}  // namespace

QStringList OfferedColumns(const QStringList& sc, int groupPos, const QStringList& group,
                           const QString& groupTitle, int minus, bool expand)
{
    QStringList names{QStringLiteral("Номер по порядку (№ п.п)")};
    // Index of the last caption offered; sc[0] is never read, as the numbering name stands in its
    // place. With 6 entries, minus 1, groupPos 3 and a group of two expanded, last is 4 and the
    // result is the numbering name, sc[1], sc[2], both group names and sc[4]. An empty sc leaves
    // the numbering name alone.
    const int last = int(sc.size()) - 1 - minus;
    for (int i = 1; i <= last; ++i) {
        if (groupPos > 0 && i == groupPos) {
            if (expand)
                names += group;
            else
                names << groupTitle;
        } else {
            names << sc[i];
        }
    }
    return names;
}

// Digits past count are ignored, and a negative count gives an empty list. "102" with count 3
// gives 1, 0, 2.
std::vector<int> InitialTicks(const QString& stored, int count)
{
    std::vector<int> ticks(std::max(count, 0), 1);
    if (stored.size() < count)
        return ticks;
    for (int i = 0; i < count; ++i) {
        const QChar c = stored[i];
        ticks[i] = c.isDigit() ? c.digitValue() : 0;
    }
    return ticks;
}

ColumnChooserDialog::ColumnChooserDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Печатная форма"));
    setModal(true);
    Frame1 = new QGroupBox(QStringLiteral("Выберите графы для печати"), this);
    Cmd1[0] = new QPushButton(QStringLiteral("<"), this);
    Cmd1[1] = new QPushButton(QStringLiteral(">"), this);
    Отметить[1] = new QPushButton(QStringLiteral("+"), this);
    Отметить[0] = new QPushButton(QStringLiteral("--"), this);
    for (QPushButton* b : Отметить)
        b->setToolTip(QStringLiteral("Отметить все"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cmdApply = new QPushButton(QStringLiteral("Помощь"), this);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    // Push buttons in a QDialog are auto-default, so one that has the focus would take Enter;
    // switching that off keeps Enter on OK.
    for (QPushButton* b : {Cmd1[0], Cmd1[1], Отметить[0], Отметить[1], CancelButton, cmdApply})
        b->setAutoDefault(false);
    connect(Cmd1[0], &QPushButton::clicked, this, [this] { Cmd1_Click(0); });
    connect(Cmd1[1], &QPushButton::clicked, this, [this] { Cmd1_Click(1); });
    connect(Отметить[0], &QPushButton::clicked, this, [this] { Отметить_Click(0); });
    connect(Отметить[1], &QPushButton::clicked, this, [this] { Отметить_Click(1); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
}

void ColumnChooserDialog::univers(const QStringList& sc, const QString& optt, int nper, const QString& naim, int minus,
                        bool rper, bool /*kniga*/, const QStringList& group)
{
    // The book mode only sized the name array so that the expanded group fits; the list built
    // here always holds exactly the offered columns.
    names_ = OfferedColumns(sc, nper, group, naim, minus, rper);
    key_ = optt;
}

void ColumnChooserDialog::Form_Load()
{
    // Cleared up front so that closing the window or pressing Esc, which do not pass through
    // CancelButton_Click, also counts as not confirmed.
    app::DialogResult = false;
    // A repeated load starts afresh; deleting a box also detaches it from Frame1, so the frame
    // does not delete it again.
    for (QCheckBox* b : boxes_)
        delete b;
    boxes_.clear();
    count_ = int(names_.size());
    const QString stored = platform::ReadSetting(QStringLiteral("User"), key_, QString(count_, QLatin1Char('1')));
    const std::vector<int> ticks = InitialTicks(stored, count_);
    QWidget* previous = nullptr;
    for (int i = 0; i < count_; ++i) {
        auto* box = new QCheckBox(names_[i], Frame1);
        // Only an entry stored as 2 lets the user cycle through the partial state; digits 3 to 9
        // leave the box unticked.
        box->setTristate(ticks[i] == 2);
        if (ticks[i] == 1)
            box->setCheckState(Qt::Checked);
        else if (ticks[i] == 2)
            box->setCheckState(Qt::PartiallyChecked);
        if (previous)
            setTabOrder(previous, box);
        previous = box;
        boxes_.push_back(box);
    }
    page_ = 0;
    ShowPage();
    // Up to 30 entries fit in the two visible columns, so paging starts at 31.
    const bool paging = count_ > 2 * kRowsPerColumn;
    Cmd1[0]->setEnabled(paging);
    Cmd1[1]->setEnabled(paging);
    const bool narrow = count_ < kRowsPerColumn;
    const int frameWidth = narrow ? 4565 : 7650;
    const int windowWidth = narrow ? 4880 : 7990;
    const int frameBottom = kFrameTop + kFrameHeight;
    const int windowHeight = frameBottom + 60 + kButtonHeight + 120 + kButtonHeight + 480;
    // The frame must have its geometry before PlaceControls runs, because the buttons are
    // positioned from it.
    Frame1->setGeometry(PxX(kFrameLeft), PxY(kFrameTop), PxX(frameWidth), PxY(kFrameHeight));
    setFixedSize(PxX(windowWidth), PxY(windowHeight));
    PlaceControls();
}

void ColumnChooserDialog::PlaceControls()
{
    const int frameBottomTw = kFrameTop + kFrameHeight;
    const QRect f = Frame1->geometry();
    // QRect::bottom() and right() are the last pixel inside the rectangle, hence the + 1 here and
    // below.
    const int pagingTop = f.bottom() + 1 + PxY(60);
    const int small = PxX(500);
    const int h = PxY(kButtonHeight);
    Cmd1[0]->setGeometry(f.left(), pagingTop, small, h);
    Cmd1[1]->setGeometry(f.right() + 1 - small, pagingTop, small, h);
    Отметить[1]->setGeometry(f.left() + small + PxX(120), pagingTop, small, h);
    Отметить[0]->setGeometry(f.left() + 2 * (small + PxX(120)), pagingTop, small, h);
    const int bottomTop = pagingTop + h + PxY(120);
    const int w = PxX(1215);
    Q_UNUSED(frameBottomTw);
    OKButton->setGeometry(f.left(), bottomTop, w, h);
    CancelButton->setGeometry(f.left() + (f.width() - w) / 2, bottomTop, w, h);
    cmdApply->setGeometry(f.right() + 1 - w, bottomTop, w, h);
}

void ColumnChooserDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceControls();
}

void ColumnChooserDialog::ShowPage()
{
    for (QCheckBox* b : boxes_)
        b->hide();
    // A page step moves by one column while two are shown, so page 1 shows entries 15 to 44 and
    // the former right column becomes the left one.
    const int first = page_ * kRowsPerColumn;
    for (int k = 0; k < 2 * kRowsPerColumn; ++k) {
        const int i = first + k;
        if (i >= count_)
            break;
        const int column = k < kRowsPerColumn ? 0 : 1;
        // For k = 17 this gives column 1, row 2, placed 240 + 800 = 1040 twips down.
        const int row = k - column * kRowsPerColumn;
        boxes_[i]->setGeometry(PxX(column == 0 ? 240 : 3880), PxY(240 + 400 * row), PxX(kBoxWidth), PxY(kBoxHeight));
        boxes_[i]->show();
    }
}

void ColumnChooserDialog::Cmd1_Click(int index)
{
    if (index == 0) {
        page_ = std::max(0, page_ - 1);
    } else {
        // The last page is the one whose right column holds the final entry: 31 to 45 entries give
        // 1, and 46 give 2. The buttons stay enabled at both ends, where the limits make a click
        // change nothing.
        const int last = std::max(0, (count_ - 1) / kRowsPerColumn - 1);
        page_ = std::min(page_ + 1, last);
    }
    ShowPage();
}

void ColumnChooserDialog::Отметить_Click(int index)
{
    for (QCheckBox* b : boxes_)
        b->setCheckState(index == 1 ? Qt::Checked : Qt::Unchecked);
}

void ColumnChooserDialog::OKButton_Click()
{
    QString ticks;
    for (QCheckBox* b : boxes_) {
        // The same digits that InitialTicks reads back: 1 ticked, 2 partial, 0 clear.
        const int state = b->checkState() == Qt::Checked ? 1 : b->checkState() == Qt::PartiallyChecked ? 2 : 0;
        ticks += QString::number(state);
    }
    // In modes up to 2 the ticks go to the caller only, and the stored setting keeps its value.
    if (app::UrDialMode > 2)
        platform::WriteSetting(QStringLiteral("User"), key_, ticks);
    app::UrDialResult = ticks;
    app::DialogResult = true;
    accept();
}

void ColumnChooserDialog::CancelButton_Click()
{
    // UrDialResult is left as it was, so a caller has to look at DialogResult before using it.
    app::DialogResult = false;
    reject();
}

void ColumnChooserDialog::cmdApply_Click() { OpenUserManual(); }

std::function<void(ColumnChooserDialog&)>& ColumnChooserScript()
{
    // One function shared by the whole program; once set, it replaces the modal loop in every
    // later call until it is emptied.
    static std::function<void(ColumnChooserDialog&)> script;
    return script;
}

bool ShowColumnChooser(ColumnChooserDialog& dialog)
{
    dialog.Form_Load();
    if (ColumnChooserScript())
        ColumnChooserScript()(dialog);
    else
        dialog.exec();
    // The flag decides, not the value of exec(), so a script has to go through OKButton_Click or
    // set the flag itself to get true.
    return app::DialogResult;
}

}  // namespace books
