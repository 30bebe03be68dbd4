/*
 * Edits filter bounds that live as strings in app:: globals, so they outlast the dialog and fill
 * it again at the next opening. The constructor builds both frames, then Form_Load reveals the one
 * par selects and copies the stored bounds in. The OK handler checks or orders the input, writes
 * the strings selected by Med and closes the dialog. ShowFilterDialog either runs the modal loop
 * or hands the built dialog to an installed script, which can call the button handlers directly.
 */
#include "books/filter_dialog.h"

#include "books/book_queries.h"
#include "data/app_database.h"
#include "data/log.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace books {

namespace {

// A function-local static is built on first use, so a script can be installed at any point of
// start-up. An empty function means the user is asked.
std::function<void(FilterDialog&)>& Script()
{
    static std::function<void(FilterDialog&)> s;
    return s;
}

// Writes the stored date strings and parses them back, so both directions must keep the same
// format.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Kinds 0 and 5 share one bound. A kind without number bounds, such as 4, gives null, which
// Form_Load tests before reading. The cases must agree with NumberTo and with the switch in
// cmdOK_Click.
QString* NumberFrom(int med)
{
    switch (med) {
    case 0:
    case 5: return &app::DocBookRegFrom;
    case 1: return &app::MedBookRegFrom;
    case 2: return &app::RetrainBookRegFrom;
    case 3: return &app::CertBookRegFrom;
    case 6: return &app::AutoCertRegFrom;
    default: return nullptr;
    }
}

QString* NumberTo(int med)
{
    switch (med) {
    case 0:
    case 5: return &app::DocBookRegTo;
    case 1: return &app::MedBookRegTo;
    case 2: return &app::RetrainBookRegTo;
    case 3: return &app::CertBookRegTo;
    case 6: return &app::AutoCertRegTo;
    default: return nullptr;
    }
}

}  // namespace

// The script stays installed for every later dialog until replaced; passing an empty function
// brings the modal loop back.
void SetFilterDialogScript(std::function<void(FilterDialog&)> script) { Script() = std::move(script); }

FilterDialog::FilterDialog(int med, int parValue, QWidget* parent) : QDialog(parent), Med(med), par(parValue)
{
    setWindowTitle(QStringLiteral("Фильтр"));
    auto* root = new QVBoxLayout(this);
    Frame1 = new QGroupBox(QStringLiteral("Укажите границы регистрационных номеров:"), this);
    auto* g1 = new QGridLayout(Frame1);
    Text1 = new QLineEdit(Frame1);
    Text4 = new QLineEdit(Frame1);
    g1->addWidget(new QLabel(QStringLiteral("от:"), Frame1), 0, 0);
    g1->addWidget(Text1, 0, 1);
    g1->addWidget(Spinner(Text1, UpDown1), 0, 2);
    g1->addWidget(new QLabel(QStringLiteral("до:"), Frame1), 0, 3);
    g1->addWidget(Text4, 0, 4);
    g1->addWidget(Spinner(Text4, UpDown2), 0, 5);
    Frame2 = new QGroupBox(QStringLiteral("Укажите границы периода выдачи дипломов:"), this);
    auto* g2 = new QGridLayout(Frame2);
    DT1 = new QDateEdit(QDate::currentDate(), Frame2);
    DT2 = new QDateEdit(QDate::currentDate(), Frame2);
    for (QDateEdit* d : {DT1, DT2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(kDateFormat);
    }
    g2->addWidget(new QLabel(QStringLiteral("с:"), Frame2), 0, 0);
    g2->addWidget(DT1, 0, 1);
    g2->addWidget(new QLabel(QStringLiteral("по:"), Frame2), 0, 2);
    g2->addWidget(DT2, 0, 3);
    root->addWidget(Frame1);
    root->addWidget(Frame2);
    auto* buttons = new QHBoxLayout;
    Without = new QPushButton(QStringLiteral("Без фильтра"), this);
    cmdApply = new QPushButton(QStringLiteral("Помощь"), this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdOK->setDefault(true);
    for (QPushButton* b : {Without, cmdApply, cmdOK, cmdCancel}) buttons->addWidget(b);
    root->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(Without, &QPushButton::clicked, this, [this] { Without_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    // Form_Load only shows a frame and never hides one, so both must be hidden before it runs.
    Frame1->hide();
    Frame2->hide();
    Form_Load();
}

// Takes the button array by reference so that the caller's member receives the two pointers. The
// holder is a child of Frame1, which must therefore exist first.
QWidget* FilterDialog::Spinner(QLineEdit* box, QToolButton* (&buttons)[2])
{
    auto* holder = new QWidget(Frame1);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        buttons[i] = new QToolButton(holder);
        buttons[i]->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
        buttons[i]->setFixedSize(16, 11);
        v->addWidget(buttons[i]);
        // Fifteen digits always fit a qlonglong, so the conversion cannot overflow and neither can
        // the step of one. The lambda copies box and i, since both go out of scope before a click.
        connect(buttons[i], &QToolButton::clicked, this, [box, i] {
            // One up or down from the number in the box (its digits; none counts as 0).
            const qlonglong value = DigitsOnly(box->text()).left(15).toLongLong();
            // Stops at zero: down turns 1 into 0 and leaves 0 there, while up turns an empty box
            // into 1.
            box->setText(QString::number(std::max<qlonglong>(0, value + (i == 0 ? 1 : -1))));
        });
    }
    return holder;
}

void FilterDialog::Form_Load()
{
    switch (Med) {
    case 1: Frame2->setTitle(QStringLiteral("Укажите границы периода выдачи сертификатов:")); break;
    case 2: Frame2->setTitle(QStringLiteral("Укажите границы периода выдачи документов переподготовки:")); break;
    case 3: Frame2->setTitle(QStringLiteral("Укажите границы периода выдачи свидетельств:")); break;
    default: break;
    }
    if (par == 0) {
        setWindowTitle(QStringLiteral("Фильтр по Регистрационному номеру"));
        Frame1->show();
        if (const QString* from = NumberFrom(Med); from && !from->isEmpty()) Text1->setText(*from);
        if (const QString* to = NumberTo(Med); to && !to->isEmpty()) Text4->setText(*to);
    } else {
        setWindowTitle(QStringLiteral("Фильтр по Дате выдачи"));
        Frame2->show();
        // Only kind 1 has its own date pair; the other kinds share the DocBook pair. cmdOK_Click
        // splits them the same way, so what is saved is what is shown next time.
        const QString& from = Med == 1 ? app::MedBookDateFrom : app::DocBookDateFrom;
        const QString& to = Med == 1 ? app::MedBookDateTo : app::DocBookDateTo;
        if (!from.isEmpty()) DT1->setDate(QDate::fromString(from, kDateFormat));
        if (!to.isEmpty()) DT2->setDate(QDate::fromString(to, kDateFormat));
    }
}

// Writes out only when RegNumberBound yields a value; otherwise it warns, puts the focus in the
// refused box and returns false so that the dialog stays open.
bool FilterDialog::TakeNumber(QLineEdit* box, QString& out)
{
    const std::optional<QString> bound = RegNumberBound(box->text());
    if (!bound) {
        box->setFocus();
        ui::Dialogs::Message(kRegNumberMessage, ui::Buttons::OK, ui::Icon::Warning, {}, this);
        return false;
    }
    out = *bound;
    return true;
}

void FilterDialog::cmdOK_Click()
{
    if (par == 0) {
        QString lo, hi;
        // Both numbers go into locals first, so a refused second box leaves the stored bounds
        // untouched. A refused first box ends the check, giving one message at a time.
        if (!TakeNumber(Text1, lo) || !TakeNumber(Text4, hi)) return;
        switch (Med) {
        case 1:
            app::MedBookRegFrom = lo; app::MedBookRegTo = hi;
            // Number and date bounds replace each other here: storing one pair empties the other.
            app::MedBookDateFrom.clear(); app::MedBookDateTo.clear();
            break;
        case 0:
        case 5:
            app::DocBookRegFrom = lo; app::DocBookRegTo = hi;
            app::DocBookDateFrom.clear(); app::DocBookDateTo.clear();
            break;
        case 2:
            app::RetrainBookRegFrom = lo; app::RetrainBookRegTo = hi;
            break;
        case 3:
            app::CertBookRegFrom = lo; app::CertBookRegTo = hi;
            // Kind 3 also sets the bounds of kind 6: 10 to 20 entered here appears when kind 6 is
            // opened. Saving under kind 6 does not change those of kind 3.
            app::AutoCertRegFrom = lo; app::AutoCertRegTo = hi;
            break;
        case 6:
            app::AutoCertRegFrom = lo; app::AutoCertRegTo = hi;
            break;
        default:
            break;
        }
    } else {
        // Reversed dates are swapped, not refused: 31.05 to 01.03 of one year becomes 01.03 to
        // 31.05. The strings below are read from the widgets, so the swap has to come first.
        if (DT1->date() > DT2->date()) {
            const QDate a = DT1->date();
            DT1->setDate(DT2->date());
            DT2->setDate(a);
        }
        const QString lo = DT1->date().toString(kDateFormat), hi = DT2->date().toString(kDateFormat);
        if (Med == 1) {
            app::MedBookRegFrom.clear(); app::MedBookRegTo.clear();
            app::MedBookDateFrom = lo; app::MedBookDateTo = hi;
        } else {
            app::DocBookRegFrom.clear(); app::DocBookRegTo.clear();
            app::DocBookDateFrom = lo; app::DocBookDateTo = hi;
        }
    }
    app::DialogResult = true;
    accept();
}

void FilterDialog::cmdCancel_Click()
{
    // The bounds stay as they were, so the list and the caption keep telling the truth.
    reject();
}

// Skips the number check, so an unacceptable entry in a box does not prevent clearing the filter.
void FilterDialog::Without_Click()
{
    ClearBookFilter(Med);
    app::DialogResult = true;
    accept();
}

void FilterDialog::cmdApply_Click() { OpenUserManual(); }

// The dialog lives on the stack, so a script must not keep pointers to it or its widgets. The
// script gets it with the fields already filled, and nothing is stored unless it calls a handler.
void ShowFilterDialog(int med, int par, QWidget* parent)
{
    FilterDialog dialog(med, par, parent);
    if (Script()) {
        Script()(dialog);
        return;
    }
    dialog.exec();
}

}  // namespace books
