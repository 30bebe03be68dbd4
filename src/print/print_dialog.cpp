/*
 * Shows the modal window in which a user picks the document kind, template, printer and blank
 * numbers for one student, then starts the print. The free functions list, resolve and check
 * template files without touching the window. Construction builds the controls and ends in
 * Form_Load, which reads the honours flag, places the kind buttons and fills the template list;
 * the first show then selects a kind through Option1_Click, which also sets the default template
 * and blank numbers. Boxes holds the blank numbers shared with the print run and is copied to and
 * from the edit fields. The app state naming the student must be set before construction.
 */
#include "print/print_dialog.h"

#include "data/app_database.h"
#include "data/log.h"
#include "data/office_helpers.h"
#include "platform/dao/field_value.h"
#include "platform/dao/jet_text.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "print/default_template.h"
#include "print/document_output.h"
#include "print/kept_jobs.h"
#include "print/output.h"
#include "print/print_job.h"
#include "print/print_run.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace print {

namespace {

// Settings section holding this dialog's remembered choices: sPathTmp, bVidTmp, bSavePict and
// sPrinter.
const QString kUser = QStringLiteral("User");
// Client width in twips for a right-hand column of 1335; ApplyLayout adds whatever the printer
// list widened that column by.
constexpr int kClientWidth = 6150;

// VB's Val of "0" + text, as an integer.
int LeadingNumber(const QString& text)
{
    // The leading zero gives an empty setting a number to read: "" becomes "0" and yields 0, while
    // "8" becomes "08" and yields 8.
    return int(dao::FieldValue(QStringLiteral("0") + text).toDouble());
}

// Lets a caption wider than its design width use the free room up to maxTwips.
void FitWidth(QWidget* w, int maxTwips)
{
    // The widget only ever grows here: a caption that needs less than its present width keeps that
    // width, and one that needs more stops at maxTwips.
    const int wanted = std::min(w->sizeHint().width(), ui::TwipsToPixelsX(maxTwips));
    if (wanted > w->width())
        w->resize(wanted, w->height());
}

// Fits a one-line caption into its place: first the free room up to maxTwips, then a smaller font
// (not below 6 points) rather than a cut caption.
void FitCaption(QLabel* label, int maxTwips)
{
    FitWidth(label, maxTwips);
    QFont f = label->font();
    // Steps down by half a point, so an 8-point caption tries 7.5, 7, 6.5 and 6, then stops even
    // if it is still too wide. A font sized in pixels reports a point size of -1 and is left
    // alone.
    while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width()) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
        label->setFont(f);
    }
}

// Takes left, top, width and height, not two corners. A twip is 1/1440 inch, so at 96 dpi a width
// of 1335 comes to 89 pixels.
QRect Twips(int left, int top, int width, int height)
{
    return QRect(ui::TwipsToPixelsX(left), ui::TwipsToPixelsY(top), ui::TwipsToPixelsX(width),
                 ui::TwipsToPixelsY(height));
}

// The starting kind of a document family, as indexes into Option1. Form_Activate reads defaultKind
// for families 0 to 5 only; family 6 starts from kind 0 without reading the setting, but does use
// its fallback.
struct FamilyStart {
    int defaultKind;   // when bVidTmp is missing
    int fallback;      // when the chosen button is hidden
};

// Families 0..6; -1 and other values read no setting and make no visibility test.
constexpr FamilyStart kFamilyStart[7] = {{0, 1}, {4, 4}, {5, 5}, {8, 8}, {2, 2}, {0, 1}, {0, 15}};

}  // namespace

QString TemplatesFolder()
{
    return platform::ProgramPath(QStringLiteral("Zivarev Iva"));
}

QString ResolveTemplatePath(const QString& boxText)
{
    // An empty box must stay an empty path. Joined to the folder it would name the folder itself,
    // and callers could no longer tell that nothing was chosen.
    if (boxText.isEmpty())
        return {};
    if (QFileInfo(boxText).isAbsolute())
        return boxText;
    return QDir(TemplatesFolder()).filePath(boxText);
}

// Collects the matching files, sorts them, then looks for the item to preselect in three steps:
// the last template (its laser variant when laser is set), the inkjet name it was derived from,
// and finally the first item. A non-empty list therefore always gets a selection.
TemplateListing ListTemplates(const QString& folder, bool useOpenOffice, const QString& lastTemplate, bool laser)
{
    TemplateListing out;
    const QString wanted = useOpenOffice ? QStringLiteral("OTT") : QStringLiteral("DOT");
    QStringList names;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        // The extension is compared in upper case, so "a.dot" and "A.DOT" both pass. Office
        // programs put "~" in the names of their temporary and lock files, which would otherwise
        // appear as templates.
        if (fi.suffix().toUpper() == wanted && !name.contains(QLatin1Char('~')))
            names << name;
    }
    // Sorted with the database's text comparison rather than by character code; names it holds
    // equal keep the order in which the folder gave them.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return dao::CompareText(a, b) < 0; });
    out.names = names;
    if (names.isEmpty())
        return out;
    QString last = lastTemplate;
    QString inkjet;
    // The name as stored is kept in inkjet before last is replaced, because the second search
    // below needs it.
    if (laser && !last.isEmpty()) {
        inkjet = last;
        last = LaserTemplateName(last);
    }
    // Returns the index in the sorted list, ignoring case, or -1. The names carry no folder, so a
    // last template stored as an absolute path matches none of them.
    auto find = [&](const QString& n) {
        if (n.isEmpty())
            return -1;
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(n, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    out.selected = find(last);
    if (out.selected >= 0)
        return out;
    // Reached only when the laser variant is absent. A hit here sets inkjetInstead, which makes
    // Form_Load tell the user about the substitution.
    if (laser) {
        out.selected = find(inkjet);
        if (out.selected >= 0) {
            out.inkjetInstead = true;
            return out;
        }
    }
    out.selected = 0;
    return out;
}

// Tests existence first and the extension second, so a missing file with a wrong extension is
// reported as missing. On success label stays empty, which clears an earlier message under the
// box.
TemplateCheck CheckTemplate(const QString& boxText, bool useOpenOffice)
{
    TemplateCheck c;
    c.status = QStringLiteral("Готово.");
    const QString full = ResolveTemplatePath(boxText);
    if (full.isEmpty() || !QFileInfo(full).isFile()) {
        c.status = QStringLiteral("Нет такого файла.");
        c.label = QStringLiteral("Файл шаблона не найден.");
        return c;
    }
    const QString ext = QFileInfo(full).suffix().toUpper();
    if (ext != (useOpenOffice ? QStringLiteral("OTT") : QStringLiteral("DOT"))) {
        c.status = QStringLiteral("Файл не является шаблоном, либо не соответствует формату.");
        c.label = QStringLiteral("Выберите файл с расширением *.") +
                  (useOpenOffice ? QStringLiteral("ott") : QStringLiteral("dot"));
        return c;
    }
    c.ok = true;
    return c;
}

// ---- The dialog ---------------------------------------------------------------------------------

PrintParametersDialog::PrintParametersDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры печати"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // The layout is laid out in twips for an 8-point dialog font.
    QFont small = font();
    small.setPointSizeF(8);
    // Set before any child is created: the children inherit this font, and FitCaption and the size
    // hints below measure with it.
    setFont(small);

    Label3[0] = new QLabel(QStringLiteral("! Серия и номер:"), this);
    Label3[0]->setGeometry(Twips(120, 120, 1335, 255));
    // The room runs from the label's left edge at 120 to 30 twips short of the edit field at 1560,
    // that is 1410 twips against the designed 1335.
    FitCaption(Label3[0], 1560 - 120 - 30);
    Text2[0] = new QLineEdit(this);
    Text2[0]->setGeometry(Twips(1560, 120, 1335, 345));
    Text2[0]->setToolTip(QStringLiteral("Введите серию и номер бланка"));
    Label3[1] = new QLabel(QStringLiteral("Серия и номер приложения:"), this);
    Label3[1]->setGeometry(Twips(3240, 0, 1335, 495));
    Label3[1]->setWordWrap(true);
    Text2[1] = new QLineEdit(this);
    Text2[1]->setGeometry(Twips(4680, 120, 1335, 345));
    Text2[1]->setToolTip(QStringLiteral("Введите серию и номер бланка приложения"));
    // An accepted offer of a free blank shows its number at once, while the print goes on.
    Boxes.shown = [this] {
        for (int i = 0; i < 2; ++i)
            Text2[i]->setText(Boxes.text[i]);
    };

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setGeometry(Twips(4680, 720, 1335, 375));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Отмена"), this);
    Command2->setGeometry(Twips(4680, 1200, 1335, 375));
    // Two lines in the original; three at this font so that it fits its column.
    Check1 = new QCheckBox(QStringLiteral("Сохранить\nподложку в\nдокументе"), this);
    Check1->setAccessibleName(QStringLiteral("Сохранить подложку в документе"));
    Check1->setGeometry(Twips(4680, 1680, 1335, 615));

    // The printer belongs to the workstation: chosen here, kept per user.
    PrinterLabel = new QLabel(QStringLiteral("Принтер:"), this);
    PrinterLabel->setGeometry(Twips(4680, 2400, 1335, 255));
    PrinterCombo = new QComboBox(this);
    PrinterCombo->setGeometry(Twips(4680, 2655, 1335, 345));
    {
        // Each entry carries the printer's name. The user's printer stays chosen when the print
        // system does not show it now (its service down, the printer gone): named and marked.
        // The print system is asked aside and waited for a moment only: one that does not answer
        // leaves the printers it named last, and the user's printer marked.
        const PrinterListing printers = ListPrinters(400);
        if (!printers.fresh || !printers.serviceAnswers)
            WriteLog(QStringLiteral("Список принтеров не получен: ") + printers.error);
        const QString stored = platform::ReadSetting(kUser, QStringLiteral("sPrinter"));
        PrinterCombo->addItem(kPreviewPrinter, kPreviewPrinter);
        // With a list that is not fresh, the stored printer is left out here so that it gets the
        // marked entry below. For example, old names A and B with B stored give the preview, A and
        // "B (недоступен)", and the last is selected.
        for (const QString& name : printers.names)
            if (printers.fresh || name != stored)
                PrinterCombo->addItem(name, name);
        // No stored printer means the preview at index 0. The search goes by the entry's data,
        // since the visible text may carry the mark.
        int at = stored.isEmpty() ? 0 : PrinterCombo->findData(stored);
        if (at < 0) {
            PrinterCombo->addItem(stored + QStringLiteral(" (недоступен)"), stored);
            at = PrinterCombo->count() - 1;
        }
        PrinterCombo->setCurrentIndex(at);
        // The activated signal comes from the user's choice and not from setCurrentIndex, so
        // preselecting the stored printer does not count as choosing one.
        connect(PrinterCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { printerChosen_ = true; });
    }
    // The box is as wide as its longest entry (up to the frame's width); the right-hand column
    // and the window widen with it.
    PrinterCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const int designWidth = ui::TwipsToPixelsX(1335);
    // Kept as a member because ApplyLayout needs it to set the window's width.
    columnWidth_ = std::clamp(PrinterCombo->sizeHint().width(), designWidth, ui::TwipsToPixelsX(4455));
    for (QWidget* w : std::initializer_list<QWidget*>{Text2[1], Command1, Command2, Check1, PrinterLabel, PrinterCombo})
        w->resize(columnWidth_, w->height());

    Frame1 = new QGroupBox(QStringLiteral("Выбор шаблона"), this);
    for (int i = 0; i < kKindCount; ++i) {
        Option1[i] = new QRadioButton(DesignKindCaption(i), Frame1);
        // Choosing a button toggles two of them, the old one off and the new one on; only the one
        // going on may act, or the kind would be handled twice.
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    }
    Command5 = new QPushButton(QStringLiteral("Настроить шаблон"), Frame1);
    Command4 = new QPushButton(QStringLiteral("Открыть шаблон"), Frame1);
    Combo1 = new QComboBox(Frame1);
    Combo1->setEditable(true);
    // Text typed into the box stays out of the drop-down list, which holds just the files that
    // ListTemplates found.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Command3 = new QPushButton(QStringLiteral("..."), Frame1);
    Label1 = new QLabel(Frame1);

    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo1_Click(); });
    connect(Check1, &QCheckBox::toggled, this, [this](bool) { Check1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });

    // Until an output step is installed nothing can be printed; the frame-shift window may be missing too.
    Command1->setEnabled(CurrentDocumentOutput() != nullptr);
    Command5->setEnabled(bool(shell::Openers().ShowTemplateFrameShift));

    // Must come last: it fills and places the controls created above and relies on columnWidth_.
    Form_Load();
}

// Applies layout_ to the kind buttons and the controls below them, then sizes the frame and the
// window. It needs layout_ computed, and columnWidth_ set by the constructor.
void PrintParametersDialog::ApplyLayout()
{
    for (int i = 0; i < kKindCount; ++i) {
        const KindButton& b = layout_.kinds[std::size_t(i)];
        // The captions go in before the geometry below, since FitWidth measures each button by its
        // caption.
        Option1[i]->setText(b.caption);
        Option1[i]->setVisible(b.visible);
    }
    // The frame's caption takes a band of its own above the frame's border here, where the layout
    // counts on a caption drawn across the border: everything inside the frame moves down by the
    // part of that band the first button would sit in, and the frame and the window grow by as much.
    int firstTop = layout_.command5Top;
    for (const KindButton& b : layout_.kinds)
        if (b.visible)
            firstTop = std::min(firstTop, b.top);
    // Pixels by which the frame's contents move down, never up. If the contents start at 20 and
    // the first control at 15, the shift is 20 + 2 - 15 = 7; with the first control at 30 it is 0.
    const int shift = std::max(0, Frame1->contentsRect().top() + 2 - ui::TwipsToPixelsY(firstTop));
    auto inFrame = [shift](int left, int top, int width, int height) {
        return Twips(left, top, width, height).translated(0, shift);
    };
    // Widths as designed.
    const int widths[kKindCount] = {3975, 3975, 3855, 3975, 3855, 3855, 3855, 3855,
                                    2055, 3615, 3615, 3615, 3615, 3615, 3615, 3375};
    for (int i = 0; i < kKindCount; ++i) {
        Option1[i]->setGeometry(inFrame(360, layout_.kinds[std::size_t(i)].top, widths[i], kKindButtonHeight));
        // A long caption may reach to within 60 twips of the frame's right edge: 4455 - 360 - 60 =
        // 4035 twips.
        FitWidth(Option1[i], 4455 - 360 - 60);
    }
    Command5->setGeometry(inFrame(240, layout_.command5Top, 1935, 315));
    Command4->setGeometry(inFrame(2400, layout_.command4Top, 1815, 315));
    Combo1->setGeometry(inFrame(240, layout_.combo1Top, 3615, 345));
    Command3->setGeometry(inFrame(3885, layout_.command3Top, 345, 300));
    Label1->setGeometry(inFrame(240, layout_.label1Top, 3975, 255));
    Frame1->setGeometry(Twips(120, kFrameTop, 4455, layout_.frameHeight).adjusted(0, 0, 0, shift));
    // Client size, hence the subtraction of the non-client height. The width grows by the column's
    // gain over 1335 twips, and the height by the same shift as the frame.
    setFixedSize(ui::TwipsToPixelsX(kClientWidth) + columnWidth_ - ui::TwipsToPixelsX(1335),
                 ui::TwipsToPixelsY(layout_.outerHeight - kNonClientHeight) + shift);
}

// Overwrites the edit fields, so a number typed since the last ControlsToBoxes is lost. The
// enabled state travels in this direction only.
void PrintParametersDialog::BoxesToControls()
{
    for (int i = 0; i < 2; ++i) {
        Text2[i]->setText(Boxes.text[i]);
        Text2[i]->setEnabled(Boxes.enabled[i]);
        Label3[i]->setEnabled(Boxes.enabled[i]);
    }
}

void PrintParametersDialog::ControlsToBoxes()
{
    for (int i = 0; i < 2; ++i)
        Boxes.text[i] = Text2[i]->text();
}

// Runs at loading and at each change of kind, and replaces what the two fields show. It passes the
// current StudentHonours, so the flag must be read first wherever it matters.
void PrintParametersDialog::LoadBlanks(int k)
{
    LoadBlankNumbers(k, {app::CurRecordId, StudentHonours}, Boxes);
    BoxesToControls();
}

void PrintParametersDialog::Form_Load()
{
    // 1. Blank boxes for the first kind (honours not read yet).
    LoadBlanks(0);
    // 2. Honours.
    StudentHonours = GetSqlValue(QStringLiteral("SELECT OTL FROM SPSTUD WHERE ID = ?"), QStringLiteral("OTL"),
                                 {app::CurRecordId})
                         .toBool();
    // 3, 4. Kind buttons.
    layout_ = ComputePrintLayout(app::CurDocFamily, app::CurStudentDocType, StudentHonours);
    ApplyLayout();
    // 5. Template list.
    const QString folder = QFileInfo(TemplatesFolder()).isDir() ? TemplatesFolder() : platform::ProgramFolder();
    const TemplateListing listing = ListTemplates(folder, app::UseOpenOffice,
                                                  platform::ReadSetting(kUser, QStringLiteral("sPathTmp")),
                                                  LaserPrinter());
    Combo1->clear();
    Combo1->addItems(listing.names);
    if (listing.selected >= 0) {
        // Selecting by index does not emit activated, so Combo1_Click is called by hand below to
        // show the result of the check.
        Combo1->setCurrentIndex(listing.selected);
        if (listing.inkjetInstead)
            ui::Dialogs::Message(QStringLiteral("В папке \"Шаблоны\" не найден шаблон для лазерного принтера. Будет "
                                                "выбран шаблон для струйного принтера."),
                                 ui::Buttons::OK, ui::Icon::Information, {}, this);
        Combo1_Click();
    } else {
        Combo1->setEditText(QString());
    }
    // 6. Backing-image option, restored silently.
    SuppressNotices = true;
    Check1->setChecked(LeadingNumber(platform::ReadSetting(kUser, QStringLiteral("bSavePict"))) != 0);
    SuppressNotices = false;
}

void PrintParametersDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can receive further show events, for instance after being restored. Running the
    // activation again would discard the user's kind, template and blank numbers.
    if (!activated_) {
        activated_ = true;
        Form_Activate();
    }
}

// Chooses the starting kind. The stored kind, or the family's default, is overridden by
// app::CurPrintDocKind; a known family then replaces a kind whose button is hidden or out of
// range. Family 0 with nothing stored gives 0, or 1 if button 0 is hidden.
void PrintParametersDialog::Form_Activate()
{
    activated_ = true;
    SuppressNotices = true;
    const int family = app::CurDocFamily;
    const bool known = family >= 0 && family <= 6;
    int k = 0;
    if (family >= 0 && family <= 5) {
        const QString stored = platform::ReadSetting(kUser, QStringLiteral("bVidTmp"),
                                                     QString::number(kFamilyStart[family].defaultKind));
        k = LeadingNumber(stored);
    }
    // This value counts from 1, with 0 meaning no request: 5 selects index 4.
    if (app::CurPrintDocKind > 0)
        k = app::CurPrintDocKind - 1;
    if (known) {
        if (k >= 0 && k < kKindCount && layout_.kinds[std::size_t(k)].visible)
            Option1[k]->setChecked(true);
        else
            k = kFamilyStart[family].fallback;
    }
    // Families outside 0 to 6 skip the test above, so the index still has to be brought into range
    // here.
    if (k < 0 || k >= kKindCount)
        k = 0;
    // Called explicitly because the fallback path has checked no button yet, and setChecked emits
    // nothing for a button that is already checked.
    Option1_Click(k);
    SuppressNotices = false;
}

// Makes one kind current: its button, its default template and its blank numbers. It runs both
// from the buttons' toggled signal and by direct call, and replaces whatever the template box
// held.
void PrintParametersDialog::Option1_Click(int index)
{
    if (fromoo)
        return;
    if (index < 0 || index >= kKindCount)
        return;
    // Changing the buttons below emits toggled, which calls this method again; while fromoo is
    // non-zero those nested calls return at once.
    fromoo = -1;
    for (int i = 0; i < kKindCount; ++i)
        if (i != index)
            Option1[i]->setChecked(false);
    // This is also what clears the previous choice: Qt refuses to uncheck the checked button of an
    // auto-exclusive group until another one is checked.
    Option1[index]->setChecked(true);
    fromoo = 0;
    Combo1->setEditText(GetDefaultTemplate(index, StudentHonours));
    LoadBlanks(index);
}

void PrintParametersDialog::Combo1_Click()
{
    const TemplateCheck c = CheckTemplate(Combo1->currentText(), app::UseOpenOffice);
    shell::SetStatusText(c.status);
    Label1->setText(c.label);
}

void PrintParametersDialog::Check1_Click()
{
    // Command1_Click calls this too, so with the option on the notice also appears at each press
    // of OK.
    if (SuppressNotices || !Check1->isChecked())
        return;
    ui::Dialogs::Message(
        QStringLiteral("Установлен флажок (галочка) \"Сохранить подложку в документе\", поэтому в документе будет "
                       "оставаться подложка, т.е. отсканированный вид бланка документа, поверх которого будут видны "
                       "заполненные реквизиты. Для печати документов на типографских бланках подложка не нужна, поэтому "
                       "данный флажок (галочку) Вы можете снять. Сохранять подложку необходимо только на этапе "
                       "настройки шаблона."),
        ui::Buttons::OK, ui::Icon::Information, {}, this);
}

QString PrintParametersDialog::SelectedPrinter() const
{
    // The data holds the bare name, while the text of an unavailable printer ends in a mark that
    // must not reach the settings or the print request.
    const QVariant name = PrinterCombo->currentData();
    return name.isValid() ? name.toString() : PrinterCombo->currentText();
}

int PrintParametersDialog::SelectedKind() const
{
    // The last kind is not tested but is the answer when no earlier button is checked, so the
    // result is always a valid index.
    for (int i = 0; i < kKindCount - 1; ++i)
        if (Option1[i]->isChecked())
            return i;
    return kKindCount - 1;
}

// Logs and stores the choices, builds the request from the controls and app state, and runs the
// print. The dialog closes only when the print succeeds.
void PrintParametersDialog::Command1_Click()
{
    const QString templ = Combo1->currentText();
    const bool keep = Check1->isChecked();
    const int k = SelectedKind();
    // The line names the blanks typed (the print's own lines name the blank it takes).
    QString blanks;
    // A number is logged only when the kind has a field for that blank, so text left in an unused
    // box does not appear.
    if (!FirstBlankField(k).isEmpty() && !Text2[0]->text().trimmed().isEmpty())
        blanks += QStringLiteral("; бланк \"") + Text2[0]->text().trimmed() + QLatin1Char('"');
    if (!SecondBlankField(k).isEmpty() && !Text2[1]->text().trimmed().isEmpty())
        blanks += QStringLiteral("; бланк приложения \"") + Text2[1]->text().trimmed() + QLatin1Char('"');
    WriteLog(QStringLiteral("Печать документа по шаблону ") + templ + QStringLiteral(" и сохранять подложку ") +
             (keep ? QStringLiteral("Да") : QStringLiteral("Нет")) + blanks);
    // Stored before the template is checked and the print is run, so the choices are remembered
    // even if nothing gets printed.
    platform::WriteSetting(kUser, QStringLiteral("sPathTmp"), templ);
    // One key serves every family. The kind stored here may have no visible button in the next
    // document's family, in which case Form_Activate falls back.
    platform::WriteSetting(kUser, QStringLiteral("bVidTmp"), QString::number(k));
    Check1_Click();
    platform::WriteSetting(kUser, QStringLiteral("bSavePict"), keep ? QStringLiteral("1") : QStringLiteral("0"));
    // The printer is the user's to change: written only when the user chose one.
    if (printerChosen_)
        platform::WriteSetting(kUser, QStringLiteral("sPrinter"), SelectedPrinter());
    if (templ.isEmpty()) {
        ui::Dialogs::Message(QStringLiteral("Выберите шаблон для печати."), ui::Buttons::OK, ui::Icon::Warning, {}, this);
        return;
    }
    DocumentOutput* output = CurrentDocumentOutput();
    if (!output)
        return;
    PrintRequest request;
    request.studentId = app::CurRecordId;
    request.kindIndex = k;
    request.docFamily = app::CurDocFamily;
    request.studentDocType = app::CurStudentDocType;
    request.honours = StudentHonours;
    request.templatePath = ResolveTemplatePath(templ);
    request.keepBackground = keep;
    request.printer = SelectedPrinter();
    // The print run works on Boxes, so the typed numbers must be copied there first.
    ControlsToBoxes();
    const bool printed = RunPrintTransaction(k, {app::CurRecordId, StudentHonours}, Boxes, *output, request, this);
    // The run may have changed the numbers, for example by taking an offered blank, so they are
    // shown again whether or not it succeeded.
    for (int i = 0; i < 2; ++i)
        Text2[i]->setText(Boxes.text[i]);
    if (!printed) {
        // After a failed print the cursor goes to the first number if this kind requires one and
        // the field is still empty.
        if (FirstBoxRequired(k) && Text2[0]->text().trimmed().isEmpty())
            Text2[0]->setFocus();
        return;
    }
    accept();
}

void PrintParametersDialog::Command2_Click()
{
    reject();
}

void PrintParametersDialog::Command3_Click()
{
    const QString filter = app::UseOpenOffice ? QStringLiteral("Шаблоны (*.ott)") : QStringLiteral("Шаблоны (*.dot)");
    const QString folder = TemplatesFolder();
    const QString chosen = ui::Dialogs::OpenFile(QStringLiteral("Выбор шаблона"), folder, filter, nullptr, this);
    if (chosen.isEmpty())
        return;
    const QFileInfo fi(chosen);
    // Canonical paths are compared so that links and differing spellings of the same folder match.
    // A file in a subfolder counts as outside and keeps its absolute path.
    const bool inside = QFileInfo(fi.absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath();
    // A bare name is enough for a file directly in the templates folder, because
    // ResolveTemplatePath adds that folder again.
    Combo1->setEditText(inside ? fi.fileName() : fi.absoluteFilePath());
    Combo1_Click();
}

void PrintParametersDialog::Command4_Click()
{
    // Runs the check first, so the text under the box already explains why nothing opens when the
    // file is missing.
    Combo1_Click();
    const QString path = ResolveTemplatePath(Combo1->currentText());
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    OfficeDocumentViewer()(path);
}

void PrintParametersDialog::Command5_Click()
{
    if (!shell::Openers().ShowTemplateFrameShift)
        return;
    // The template is handed over through app state, so it is set before the window opens; an
    // empty box gives an empty path.
    app::FrameShiftTemplatePath = ResolveTemplatePath(Combo1->currentText());
    shell::Openers().ShowTemplateFrameShift();
}

void ShowPrintParameters()
{
    // A new dialog for each call, so the student, settings and printers are read afresh. With no
    // active window the parent is null and the dialog stands alone.
    PrintParametersDialog dlg(QApplication::activeWindow());
    dlg.exec();
}

void RegisterPrintOpeners()
{
    shell::Openers().ShowPrintParameters = &ShowPrintParameters;
    // Jobs kept for cancelling from an earlier run are cancelled once the print service answers.
    WatchKeptJobs();
}

}  // namespace print
