#include "card/card_dialog.h"

#include "card/card_editor.h"

#include "card/card_widgets.h"
#include "card/field_tables.h"
#include "card/setting_decoder.h"
#include "data/app_database.h"
#include "data/log.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "refbook/combo_type_ahead.h"
#include "refbook/list_kinds.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolBar>

#include <exception>

namespace card {
namespace {

const char* const kTagProperty = "cardTag";

struct TabDef {
    const char* caption;
    const char* key;
    const char* tooltip;
};
constexpr TabDef kTabs[] = {
    {"Личные данные", "ToolRF", "Личные данные о студенте"},
    {"Документ", "Dopl", "Сведения о выдаваемом документе"},
    {"Академ. справка", "akadem", "Сведения об академической справке"},
    {"Переподготовка", "perep", "Сведения о переподготовке"},
    {"Свидетельство", "swid", "Сведения для свидетельства"},
    {"Мед. сертификат", "medSertif", "Сведения о медицинском сертификате"},
};

// Sizes of the buttons along the bottom (twips).
constexpr int kButtonWidth = 1215;
constexpr int kNumberingButtonWidth = 1600;
constexpr int kButtonHeight = 375;
constexpr int kToolbarHeight = 370;

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

bool SameCaption(const FieldDef& f, const char* caption)
{
    return U(f.caption).toUpper() == U(caption).toUpper();
}

template <typename T>
T* At(const std::vector<T*>& v, int i)
{
    return i >= 0 && i < int(v.size()) ? v[std::size_t(i)] : nullptr;
}

// Jet's Trim: blanks only.
QString TrimBlanks(const QString& s)
{
    int b = 0;
    int e = int(s.size());
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

}  // namespace

struct CardDialog::RowValue {
    bool present = false;  // the row and its column exist
    dao::FieldValue value;
};

CardDialog::CardDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSD1"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The application's font at the card's size, so that two-line captions fit their rows.
    QFont cardFont = QApplication::font();
    cardFont.setPointSizeF(8.25);
    setFont(cardFont);
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setEnabled(false);  // the editing part enables it with its commands
    tbs_ = new QTabBar(this);
    tbs_->setObjectName(QStringLiteral("TbS"));
    tbs_->setDrawBase(false);
    for (const TabDef& t : kTabs) {
        const int i = tbs_->addTab(U(t.caption));
        tbs_->setTabData(i, QString::fromLatin1(t.key));
        tbs_->setTabToolTip(i, U(t.tooltip));
    }
    tbs_->hide();
    BuildButtons();
}

CardDialog::~CardDialog()
{
    // The editor goes first: hiding the dialog below raises focus events it must not see.
    delete editor_;
    editor_ = nullptr;
}

void CardDialog::BuildButtons()
{
    auto make = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(U(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    ok_ = make("Ok", "OK");
    ok_->setDefault(true);
    ok_->setEnabled(false);  // the save enables it
    cancel_ = make("Cancel", "Отмена");
    command1_ = make("Command1", "Заполнить");
    help_ = make("Комманда2", "Помощь");
    med_ = make("Med", "Сертификат");
    svid_ = make("svid", "Свидетельство");
    dokPk_ = make("dokPK", "Документ ПК");
    for (QPushButton* b : {command1_, med_, svid_, dokPk_})
        b->hide();
    ConnectButtons();
}

void CardDialog::ConnectButtons()
{
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelClicked(); });
    connect(help_, &QPushButton::clicked, this, [this] { Комманда2_Click(); });
    connect(tbs_, &QTabBar::currentChanged, this, [this](int) { TbS_Click(); });
    const CardHooks& hooks = Hooks();
    const auto bind = [this](QPushButton* b, const std::function<void(CardFields&)>& slot) {
        b->setEnabled(bool(slot));
        connect(b, &QPushButton::clicked, this, [this, &slot] {
            if (slot)
                slot(*this);
        });
    };
    bind(command1_, hooks.fillButton);
    bind(med_, hooks.certificateButton);
    bind(svid_, hooks.svidButton);
    bind(dokPk_, hooks.dokPkButton);
}

void CardDialog::OkClicked()
{
    if (editor_)
        editor_->Ok_Click();
}

void CardDialog::CancelClicked()
{
    if (editor_)
        editor_->Cancel_Click();
    else
        reject();
}

void CardDialog::Комманда2_Click()
{
    if (shell::MainWindow* main = shell::MainWindow::Instance())
        main->mnuHelpManual_Click();
    else
        OpenUserManual();
}

void CardDialog::ConnectFieldEvents()
{
    if (!editor_)
        editor_ = new CardEditor(*this);
    editor_->Attach();
}

void CardDialog::closeEvent(QCloseEvent* event)
{
    if (editor_ && !editor_->Form_QueryUnload()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- Load ------------------------------------------------------------------------------------

bool CardDialog::Load()
{
    // 1. Reset.
    cardKind_ = app::CurSpravKind;
    const bool find = cardKind_ == kFindCardKind;
    recordId_ = find ? 0 : app::CurRecordId;
    copy_ = find ? false : app::CopyRecordFlag;
    cardLoading_ = true;
    app::DialogResult = false;
    saveAsNew_ = copy_ || recordId_ == 0;
    cardReadOnly_ = false;
    openerGroupId_ = app::CurGroupListIndex >= 0 ? app::CurGroupId : 0;
    rowsPerColumn_ = RowsPerColumn(cardKind_);
    editingStoredReceipt_ = false;

    // 2. The record query.
    const QString id = QString::number(recordId_);
    if (cardKind_ == kSpecialityCodeKind) {
        recordSql_ = QStringLiteral(
                         "SELECT SPSHABLON.*,mid(trim(SPSHABLON.CodNP),1,instr(1,Trim(SPSHABLON.CodNP),\" \")-1) as code, "
                         "mid(trim(SPSHABLON.CodNP),instr(1,Trim(SPSHABLON.CodNP),\" \"))  as naim FROM spshablon WHERE "
                         "spshablon.idsh=") +
                     id + QStringLiteral(";");
    } else if (cardKind_ == kBlankKind) {
        recordSql_ = QStringLiteral("select * from blank where idbl=") + id + QStringLiteral(";");
    } else if (!find) {
        const QString table = app::CatalogueTableName(cardKind_);
        const QString key = cardKind_ == 0 ? app::CatalogueDetailKeyField(0) : app::CatalogueKeyField(cardKind_);
        recordSql_ = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ((") + table +
                     QStringLiteral(".") + key + QStringLiteral(")=") + id + QStringLiteral(");");
    }

    // 3. The row must still exist.
    if (!find && recordId_ >= 1) {
        bool exists = false;
        try {
            if (!AppDatabase)
                throw std::runtime_error("no database");
            try {
                recordset_ = AppDatabase->OpenRecordset(recordSql_, dao::dbOpenDynaset);
            } catch (const dao::DaoError&) {
                if (cardKind_ != kSpecialityCodeKind)
                    throw;
                // A stored text without a blank cannot be cut by the query; the card splits it itself.
                recordSql_ = QStringLiteral("SELECT * FROM spshablon WHERE spshablon.idsh=") + id + QStringLiteral(";");
                recordset_ = AppDatabase->OpenRecordset(recordSql_, dao::dbOpenDynaset);
            }
            exists = recordset_ && !recordset_->Eof();
        } catch (const dao::DaoError& e) {
            ui::Dialogs::Message(QStringLiteral("Не удалось прочитать запись: ") + e.description(), ui::Buttons::OK,
                                 ui::Icon::Warning, {}, this);
            return false;
        } catch (const std::exception&) {
            ui::Dialogs::Message(QStringLiteral("Не удалось прочитать запись: нет открытой базы данных."),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, this);
            return false;
        }
        if (!exists) {
            ui::Dialogs::Message(QStringLiteral("Не найдена ") +
                                     (copy_ ? QStringLiteral("копируемая") : QStringLiteral("редактируемая")) +
                                     QStringLiteral(" запись. Обновите окно (F5), выделите другую строку."),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, this);
            recordset_.reset();
            return false;
        }
    }
    if (cardKind_ == kReceiptKind && recordId_ > 0)
        editingStoredReceipt_ = true;

    // 5.-7. Tables and pages.
    const TableChoice choice{app::UseOpenOffice, editingStoredReceipt_};
    BuildPage(0, FieldTable(cardKind_, 0, choice), rowsPerColumn_);
    maxRow_ = cardRow_;
    maxColumn_ = cardColumn_;
    ArrangeCardPage(0, true);
    if (cardKind_ == kStudentKind) {
        for (int code : {2, 3, 4, 5, 6}) {
            BuildPage(code, FieldTable(cardKind_, code, choice), rowsPerColumn_);
            maxRow_ = std::max(maxRow_, cardRow_);
            maxColumn_ = std::max(maxColumn_, cardColumn_);
        }
        for (int code : {2, 3, 4, 5, 6})
            ArrangeCardPage(code, false);
    }

    // 8. Size. 9. Find card. 10. Blank. 11. "Заполнить".
    SizeCard();
    if (find)
        ApplyFindCard();
    if (cardKind_ == kBlankKind)
        setWindowTitle(QStringLiteral("Бланк: ") + Text(0, 0));
    command1_->setVisible(cardKind_ == kStudentKind || cardKind_ == kGroupKind);

    // 12.-16. Defaults of new rows, the duplicate rule.
    ApplyNewRowDefaults();

    // 17. Numbering buttons; the group card's enable rules.
    if (cardKind_ == kStudentKind)
        PlaceNumberingButtons();
    if (cardKind_ == kGroupKind) {
        ApplyMedicalRule();
        ApplyRetrainingRule();
    }

    // 18. Caption.
    FinishCaption();
    cardModified_ = saveAsNew_;
    ShowStartOfTexts();
    ConnectFieldEvents();
    if (cardKind_ == kStudentKind)
        TbS_Click();
    // 19.
    cardLoading_ = false;
    return true;
}

bool CardDialog::HasRow() const
{
    return recordset_ && recordset_->IsOpen() && !recordset_->Eof();
}

CardDialog::RowValue CardDialog::ReadRow(const QString& field) const
{
    RowValue r;
    if (!HasRow() || field.isEmpty())
        return r;
    try {
        if (cardKind_ == kSpecialityCodeKind &&
            (field.compare(QLatin1String("code"), Qt::CaseInsensitive) == 0 ||
             field.compare(QLatin1String("naim"), Qt::CaseInsensitive) == 0)) {
            // The stored "code name" split at its first blank; a text without one is all code.
            const QString whole = TrimBlanks(recordset_->Fields(QStringLiteral("CodNP")).Value().toString());
            const int blank = int(whole.indexOf(QLatin1Char(' ')));
            const bool code = field.compare(QLatin1String("code"), Qt::CaseInsensitive) == 0;
            r.value = code ? (blank < 0 ? whole : whole.left(blank)) : (blank < 0 ? QString() : whole.mid(blank));
            r.present = true;
            return r;
        }
        if (!recordset_->FieldIndex(field))
            return r;
        r.value = recordset_->Fields(field).Value();
        r.present = true;
    } catch (const std::exception&) {
        r.present = false;
    }
    return r;
}

void CardDialog::NoteLoadedText(const QWidget* control, const dao::FieldValue& stored, const QString& shown)
{
    loadedTexts_[control] = LoadedText{stored, shown};
}

std::optional<dao::FieldValue> CardDialog::UntouchedValue(int page, int row) const
{
    const PageControls* pc = Controls(page);
    const QWidget* control = pc ? InputOf(*pc, row) : nullptr;
    const auto it = loadedTexts_.find(control);
    if (!control || it == loadedTexts_.end() || Text(page, row) != it->second.shown)
        return std::nullopt;
    return it->second.stored;
}

ListEntriesModel* CardDialog::ListModel(int listKind, int groupId)
{
    if (!lists_)
        lists_ = std::make_unique<CardLists>(this);
    return lists_->Model(listKind, groupId);
}

int CardDialog::PageIndex(int pageCode) const
{
    switch (pageCode) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 5;
    }
}

PageControls* CardDialog::Controls(int pageCode)
{
    if (pageCode != 0 && (pageCode < 2 || pageCode > 6))
        return nullptr;
    return pages_[std::size_t(PageIndex(pageCode))].get();
}

const PageControls* CardDialog::Controls(int pageCode) const
{
    if (pageCode != 0 && (pageCode < 2 || pageCode > 6))
        return nullptr;
    return pages_[std::size_t(PageIndex(pageCode))].get();
}

PageTable CardDialog::Page(int pageCode) const
{
    const PageControls* pc = Controls(pageCode);
    return pc ? pc->table : PageTable{};
}

void CardDialog::SetGeometryTwips(QWidget* w, const TwipRect& r) const
{
    if (!w)
        return;
    w->setGeometry(ui::TwipsToPixelsX(r.left), ui::TwipsToPixelsY(r.top), ui::TwipsToPixelsX(r.width),
                   ui::TwipsToPixelsY(r.height));
}

QString CardDialog::Tag(const QWidget* control)
{
    return control ? control->property(kTagProperty).toString() : QString();
}

void CardDialog::SetTag(QWidget* control, const QString& tag)
{
    if (control)
        control->setProperty(kTagProperty, tag);
}

// ---- Page builder ----------------------------------------------------------------------------

void CardDialog::BuildPage(int pageCode, PageTable table, int rowsPerColumn)
{
    auto pc = std::make_unique<PageControls>();
    pc->pageCode = pageCode;
    pc->table = table;
    pc->frame = new QFrame(this);
    pc->frame->setObjectName(QStringLiteral("Frame%1").arg(PageIndex(pageCode) + 1));
    pc->frame->setVisible(pageCode == 0);
    const std::size_t n = table.size();
    pc->text1.assign(n, nullptr);
    pc->cm1.assign(n, nullptr);
    pc->ch1.assign(n, nullptr);
    pc->dt1.assign(n, nullptr);
    pc->text2.assign(n, nullptr);
    pc->cm2.assign(n, nullptr);
    pc->text3.assign(n, nullptr);
    pc->upDn1.assign(n, nullptr);
    pc->cmd.assign(n, nullptr);
    pc->label1.assign(n, nullptr);
    PageControls& page = *pc;
    pages_[std::size_t(PageIndex(pageCode))] = std::move(pc);

    const QFontMetrics metrics(font());
    const CaptionMeasure measure = [&metrics](const char* caption) {
        return int(ui::PixelsToTwipsX(metrics.horizontalAdvance(QString::fromUtf8(caption))));
    };
    const PageLayout layout = LayoutPage(table, rowsPerColumn, measure);
    const int nameIndex = app::CatalogueNameFieldIndex(cardKind_);
    for (int i = 0; i < int(n); ++i) {
        const FieldDef& f = table[std::size_t(i)];
        const FieldPlace& place = layout.fields[std::size_t(i)];
        try {
            switch (f.kind) {
            case kText:
            case kFile: BuildText(page, i, f, place); break;
            case kList: BuildList(page, i, f, place); break;
            case kCheck: BuildCheck(page, i, f, place); break;
            case kDate:
            case kDate6: BuildDate(page, i, f, place); break;
            case kMemo: BuildMemo(page, i, f, place); break;
            case kUnitList: BuildUnitList(page, i, f, place); break;
            case kYear: BuildYear(page, i, f, place); break;
            default: break;
            }
        } catch (const std::exception&) {
            // A field that cannot be loaded keeps its defaults.
        }
        BuildLabel(page, i, f, place);
        const bool titled = f.kind == kText || f.kind == kFile || f.kind == kList || f.kind == kMemo ||
                            f.kind == kUnitList || f.kind == kYear;
        if (pageCode == 0 && i == nameIndex && titled && cardKind_ != kBlankKind)
            recordTitle_ = Text(0, i);
    }
    cardRow_ = layout.cardRow;
    cardColumn_ = layout.cardColumn;
}

void CardDialog::BuildText(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place)
{
    auto* box = new CardLineEdit(pc.frame);
    box->setObjectName(QStringLiteral("Text1_%1").arg(i));
    pc.text1[std::size_t(i)] = box;
    box->setEnabled(!cardReadOnly_);
    box->SetLimit(f.param);
    box->hide();
    SetGeometryTwips(box, place.input);
    if (f.readOnly == 1) {
        box->setReadOnly(true);
        box->setEnabled(false);
    }
    const QString field = U(f.field);
    QString text;
    RowValue stored;
    if (cardKind_ == kOrganisationKind && SameCaption(f, "Сервер")) {
        text = platform::ReadSetting(QStringLiteral("Settings"), QStringLiteral("UpdateServer")) +
               QStringLiteral("/webservices/update/");
        box->setReadOnly(true);
    } else if (cardKind_ == kOrganisationKind && SameCaption(f, "Логин")) {
        text = platform::ReadSetting(QStringLiteral("Settings"), U(f.caption));
    } else if (cardKind_ == kOrganisationKind && SameCaption(f, "Пароль")) {
        text = DecodeStoredSetting(platform::ReadSetting(QStringLiteral("Settings"), U(f.caption)));
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    } else if (cardKind_ == kOrganisationKind && field == QLatin1String("TaimOut")) {
        text = QStringLiteral("150");
        if (recordId_ > 0) {
            const RowValue v = ReadRow(field);
            if (v.present && !v.value.isNull() && !v.value.toString().isEmpty())
                text = v.value.toString();
        }
    } else if (recordId_ > 0 && HasRow()) {
        if (cardKind_ == kReceiptKind && editingStoredReceipt_ && i >= 6 && i <= 12) {
            // The series and number range of the receipt's blanks, in the title or the supplement rows.
            const bool title = ReadRow(QStringLiteral("tipDoc")).value.toLong() == 1;
            const int first = title ? 6 : 10;
            if (i >= first && i <= first + 2) {
                static const char* const columns[] = {"seria", "minn", "maxn"};
                const QString sql =
                    QStringLiteral("SELECT min(mid(nomser,instr(nomser,\" \")+1))  as minn, "
                                   "max(mid(nomser,instr(nomser,\" \")+1)) as maxn ,  "
                                   "left(nomser,instr(1,nomser,\" \")-1) as seria from blank, blank_doc where "
                                   "blank.idbd=blank_doc.idbd  and blank_doc.idbd=") +
                    QString::number(recordId_) + QStringLiteral(" group by  left(nomser,instr(1,nomser,\" \")-1)");
                text = GetSqlValue(sql, QString::fromLatin1(columns[i - first])).toString();
            }
        } else {
            stored = ReadRow(field);
            text = stored.value.toString();
        }
    }
    box->setText(text);
    SetTag(box, text);
    if (stored.present)
        NoteLoadedText(box, stored.value, box->text());
    if (f.kind == kFile) {
        auto* button = new QPushButton(QStringLiteral("Обзор..."), pc.frame);
        button->setObjectName(QStringLiteral("Cmd_%1").arg(i));
        button->setAutoDefault(false);
        pc.cmd[std::size_t(i)] = button;
        button->setEnabled(!cardReadOnly_ && bool(Hooks().browseTemplate));
        button->hide();
        SetGeometryTwips(button, place.extra);
        const int page = pc.pageCode;
        connect(button, &QPushButton::clicked, this, [this, page, i] {
            if (Hooks().browseTemplate)
                Hooks().browseTemplate(*this, page, i);
        });
    }
}

bool CardDialog::ZeroIsValid(const PageControls& pc, int i, const FieldDef& f) const
{
    const QString field = U(f.field);
    switch (cardKind_) {
    case kReceiptKind: return i == 4;
    case kBlankKind: return i == 1;
    case kCurriculumKind: return i == 0 || i == 3;
    case 12: return i == 1;
    case 2: return i == 4;  // "! Тип": 0 an ordinary discipline
    case kStudentKind:
        return FindCaption(QStringLiteral("Вступительные испытания"), pc.table) == i ||
               field.compare(QLatin1String("typedoc"), Qt::CaseInsensitive) == 0 ||
               field.compare(QLatin1String("pol"), Qt::CaseInsensitive) == 0;  // "Пол": 0 female
    case 0: return FindCaption(QStringLiteral("Изучал в другом ВУЗе"), pc.table) == i;
    case kOrganisationKind: return field.compare(QLatin1String("TopPronter"), Qt::CaseInsensitive) == 0;
    default: return false;
    }
}

bool CardDialog::DisciplineIsHeading(int pageCode, int disciplineRow) const
{
    const std::optional<qint64> id = ListData(pageCode, disciplineRow);
    if (!id)
        return true;
    const auto v = TryGetSqlValue(QStringLiteral("select * from sppred where idd=?"), QStringLiteral("isnotpred"),
                                  {dao::FieldValue(std::int64_t(*id))});
    if (!v || (v->isText() && v->toString().isEmpty()))
        return true;  // no such discipline, or the query failed
    return v->toBool();
}

namespace {

int FindData(const QComboBox* combo, qint64 data)
{
    for (int k = 0; k < combo->count(); ++k)
        if (combo->itemData(k, Qt::UserRole).toLongLong() == data)
            return k;
    return -1;
}

}  // namespace

void CardDialog::BuildList(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place)
{
    auto* combo = new QComboBox(pc.frame);
    combo->setObjectName(QStringLiteral("Cm1_%1").arg(i));
    pc.cm1[std::size_t(i)] = combo;
    combo->hide();
    combo->setMaxVisibleItems(20);
    SetGeometryTwips(combo, place.input);
    if (f.param >= 0 && f.param <= 255) {
        combo->setModel(ListModel(f.param, cardKind_ == 0 ? app::CurGroupId : 0));
        new refbook::ComboTypeAhead(combo);
    } else {
        // The find card's history: a typed text stays exactly as typed, never completed to an
        // entry that differs in letter case.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
    }
    combo->setCurrentIndex(-1);
    const int page = pc.pageCode;

    // Enabled: "Тип" of a grade or curriculum row follows its discipline.
    const bool typeRow = (cardKind_ == 0 && i == 2) || (cardKind_ == kCurriculumKind && i == 3);
    if (typeRow) {
        combo->setEnabled(!cardReadOnly_ && !DisciplineIsHeading(page, i - 1));
    } else {
        combo->setEnabled(!cardReadOnly_);
        if (f.readOnly == 1)
            combo->setEnabled(false);
    }

    if (cardKind_ == kFindCardKind && (i == 2 || i == 3))
        combo->setCurrentIndex(0);
    // A new or copied curriculum row starts with the opener's group and document kind.
    if ((recordId_ == 0 || copy_) && cardKind_ == kCurriculumKind && (i == 0 || i == 1)) {
        const int k = FindData(combo, i == 1 ? app::CurGroupId : app::CurDocFamily);
        if (k >= 0) {
            combo->setCurrentIndex(k);
            SetTag(combo, QString::number(k));
        }
    }
    if (cardKind_ == kStudentKind && recordId_ == 0 && SameCaption(f, "Вступительные испытания"))
        combo->setCurrentIndex(0);

    if (recordId_ > 0 && HasRow()) {
        SetTag(combo, QStringLiteral("-1"));
        const RowValue rv = ReadRow(U(f.field));
        if (rv.present) {
            const dao::FieldValue& v = rv.value;
            bool numeric = true;
            bool null = v.isNull() || v.isEmpty();
            qint64 n = 0;
            if (v.isNumeric()) {
                n = v.toLong();
            } else if (v.isText()) {
                const QString t = v.toString().trimmed();
                if (t.isEmpty()) {
                    null = true;
                } else {
                    bool ok = false;
                    const double d = t.toDouble(&ok);
                    numeric = ok;
                    n = qint64(d);
                }
            } else if (!null) {
                numeric = false;
            }
            if (!numeric) {
                combo->setCurrentIndex(0);
                SetTag(combo, QString::number(combo->currentIndex()));
            } else if (n != 0 || ZeroIsValid(pc, i, f)) {
                const int k = null ? (combo->count() > 0 ? 0 : -1) : FindData(combo, n);
                combo->setCurrentIndex(k);
                SetTag(combo, QString::number(k));
            } else {
                combo->setCurrentIndex(-1);
            }
        }
    }

    if (recordId_ <= 0 && !copy_) {
        bool keep = (cardKind_ == kCurriculumKind && SameCaption(f, "Вид документа")) ||
                    (cardKind_ == kGroupKind && SameCaption(f, "Медицинская специальность"));
        if (cardKind_ == kStudentKind) {
            const PageTable page3 = FieldTable(kStudentKind, 3);
            keep = keep || FindCaption(QStringLiteral("Поступил(а) в учебное заведение"), page3) == i ||
                   FindCaption(QStringLiteral("Завершил(а) учебное заведение"), page3) == i;
            keep = keep && page == 3;  // the same captions on page 2 start at their first entry
        }
        if (!keep && !(cardKind_ == kFindCardKind && i == 0))
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
}

void CardDialog::BuildCheck(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place)
{
    auto* box = new QCheckBox(pc.frame);
    box->setObjectName(QStringLiteral("Ch1_%1").arg(i));
    pc.ch1[std::size_t(i)] = box;
    box->setEnabled(!cardReadOnly_);
    box->hide();
    SetGeometryTwips(box, place.input);
    box->setChecked(false);
    SetTag(box, QStringLiteral("0"));
    if (f.readOnly == 1)
        box->setEnabled(false);
    if (cardKind_ == kFindCardKind) {
        box->setChecked(true);
        SetTag(box, QStringLiteral("1"));
    }
    if (recordId_ > 0 && HasRow()) {
        bool on = false;
        if (cardKind_ == kGroupKind && SameCaption(f, "Период переподготовки:")) {
            const RowValue v = ReadRow(QStringLiteral("date_s"));
            on = v.present && !v.value.isNull() && !v.value.isEmpty();
        } else {
            const RowValue v = ReadRow(U(f.field));
            on = v.present && !v.value.isNull() && v.value.toBool();
        }
        box->setChecked(on);
        SetTag(box, on ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void CardDialog::BuildDate(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place)
{
    auto* date = new NullableDateEdit(pc.frame);
    date->setObjectName(QStringLiteral("DT1_%1").arg(i));
    pc.dt1[std::size_t(i)] = date;
    bool periodRow = false;
    bool periodTicked = false;
    if (cardKind_ == kGroupKind && (SameCaption(f, "с") || SameCaption(f, "по"))) {
        periodRow = true;
        const auto box = FindCaption(QStringLiteral("Период переподготовки:"), pc.table);
        periodTicked = box && At(pc.ch1, *box) && At(pc.ch1, *box)->isChecked();
        date->setEnabled(!cardReadOnly_ && periodTicked);
    } else {
        date->setEnabled(!cardReadOnly_);
    }
    if (f.readOnly == 1)
        date->setEnabled(false);
    date->hide();
    date->SetValue(QDate::currentDate());
    SetGeometryTwips(date, place.input);
    if (recordId_ > 0 && HasRow()) {
        if (periodRow && !periodTicked) {
            date->SetValue(QDate::currentDate());
            SetTag(date, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        } else {
            const RowValue v = ReadRow(U(f.field));
            if (v.present) {
                std::optional<QDate> d;
                if (!v.value.isNull() && !v.value.isEmpty() && v.value.toDate().isValid())
                    d = v.value.toDate();
                date->SetValue(d);
                SetTag(date, d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QString());
            }
        }
    }
}

void CardDialog::BuildMemo(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place)
{
    auto* box = new CardTextEdit(pc.frame);
    box->setObjectName(QStringLiteral("Text2_%1").arg(i));
    pc.text2[std::size_t(i)] = box;
    box->setEnabled(!cardReadOnly_);
    box->SetLimit(f.param);
    box->hide();
    SetGeometryTwips(box, place.input);
    if (f.readOnly == 1)
        box->setReadOnly(true);
    if (recordId_ > 0 && HasRow()) {
        const RowValue stored = ReadRow(U(f.field));
        const QString text = stored.value.toString();
        box->SetText(text);
        SetTag(box, text);
        if (stored.present)
            NoteLoadedText(box, stored.value, box->Text());
    }
}

void CardDialog::BuildUnitList(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place)
{
    auto* combo = new QComboBox(pc.frame);
    combo->setObjectName(QStringLiteral("Cm2_%1").arg(i));
    pc.cm2[std::size_t(i)] = combo;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setEnabled(!cardReadOnly_);
    combo->hide();
    SetGeometryTwips(combo, place.input);
    if (f.param >= 0 && f.param <= 255)
        combo->setModel(ListModel(f.param, 0));
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    if (f.readOnly == 1 && combo->lineEdit())
        combo->lineEdit()->setReadOnly(true);
    if (recordId_ > 0 && HasRow()) {
        const RowValue stored = ReadRow(U(f.field));
        const QString text = stored.value.toString();
        SetTag(combo, text);
        combo->setEditText(text);
        if (stored.present)
            NoteLoadedText(combo, stored.value, combo->currentText());
    }
}

void CardDialog::BuildYear(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place)
{
    auto* box = new CardLineEdit(pc.frame);
    box->setObjectName(QStringLiteral("Text3_%1").arg(i));
    pc.text3[std::size_t(i)] = box;
    box->setEnabled(!cardReadOnly_);
    box->SetLimit(f.param);
    box->hide();
    if (f.readOnly == 1)
        box->setReadOnly(true);
    auto* upDown = new YearUpDown(pc.frame);
    upDown->setObjectName(QStringLiteral("UpDn1_%1").arg(i));
    pc.upDn1[std::size_t(i)] = upDown;
    upDown->setEnabled(!cardReadOnly_);
    upDown->hide();
    upDown->SetBuddy(box);
    SetGeometryTwips(upDown, place.extra);
    SetGeometryTwips(box, place.input);
    const QString year = QString::number(QDate::currentDate().year());
    box->setPlaceholderText(year);
    if (recordId_ <= 0) {
        box->setText(year);
        SetTag(box, year);
    } else if (HasRow()) {
        // A stored Null stays empty (and unchanged); the arrows start from the current year.
        const RowValue v = ReadRow(U(f.field));
        const QString text = v.present && !v.value.isNull() ? v.value.toString() : QString();
        box->setText(text);
        SetTag(box, text);
        if (v.present)
            NoteLoadedText(box, v.value, box->text());
    }
}

void CardDialog::BuildLabel(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place)
{
    auto* label = new QLabel(U(f.caption), pc.frame);
    label->setObjectName(QStringLiteral("Label1_%1").arg(i));
    pc.label1[std::size_t(i)] = label;
    label->hide();
    label->setEnabled(f.readOnly != 1);
    SetGeometryTwips(label, place.label);
    if (f.kind == kHeading) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        label->setWordWrap(place.twoLineLabel || f.kind == kMemo);
        // Two lines stand centred on their row. A caption that two lines cannot hold first takes the
        // margin left of it up to the column's edge, then a smaller font; only past 6.5 points does
        // it show just its beginning (the tooltip then carries the whole caption).
        bool centred = false;
        if (place.twoLineLabel) {
            const auto fits = [label] {
                const QRect need = QFontMetrics(label->font())
                                       .boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, label->text());
                return need.height() <= label->height();
            };
            if (!fits()) {
                QRect r = label->geometry();
                r.setLeft(std::min(r.left(), ui::TwipsToPixelsX(place.column * kColumnWidth + 30)));
                label->setGeometry(r);
            }
            QFont smaller = label->font();
            while (!fits() && smaller.pointSizeF() > 6.5) {
                smaller.setPointSizeF(smaller.pointSizeF() - 0.25);
                label->setFont(smaller);
            }
            centred = fits();
        }
        label->setAlignment(Qt::AlignRight | (centred ? Qt::AlignVCenter : Qt::AlignTop));
    }
}

// ---- Arrangement, tabs ------------------------------------------------------------------------

void CardDialog::ArrangeCardPage(int pageCode, bool shown)
{
    PageControls* pc = Controls(pageCode);
    if (!pc)
        return;
    QWidget* previous = nullptr;
    for (int i = 0; i < int(pc->table.size()); ++i) {
        const FieldDef& f = pc->table[std::size_t(i)];
        QWidget* input = InputOf(*pc, i);
        if (input) {
            input->setVisible(shown);
            if (previous)
                QWidget::setTabOrder(previous, input);
            previous = input;
        }
        if (f.kind == kText || f.kind == kFile)
            if (CardLineEdit* t = At(pc->text1, i))
                t->SetLimit(f.param);
        if (f.kind == kMemo)
            if (CardTextEdit* t = At(pc->text2, i))
                t->SetLimit(f.param);
        if (f.kind == kYear) {
            if (CardLineEdit* t = At(pc->text3, i))
                t->SetLimit(f.param);
            if (YearUpDown* u = At(pc->upDn1, i)) {
                u->setVisible(shown);
                u->SetBuddy(At(pc->text3, i));
            }
        }
        if (f.kind == kFile)
            if (QPushButton* b = At(pc->cmd, i))
                b->setVisible(shown);
        if (QLabel* l = At(pc->label1, i))
            l->setVisible(shown);
    }
}

QWidget* CardDialog::InputOf(const PageControls& pc, int i) const
{
    if (i < 0 || i >= int(pc.table.size()))
        return nullptr;
    switch (pc.table[std::size_t(i)].kind) {
    case kText:
    case kFile: return At(pc.text1, i);
    case kList: return At(pc.cm1, i);
    case kCheck: return At(pc.ch1, i);
    case kDate:
    case kDate6: return At(pc.dt1, i);
    case kMemo: return At(pc.text2, i);
    case kUnitList: return At(pc.cm2, i);
    case kYear: return At(pc.text3, i);
    default: return nullptr;
    }
}

QWidget* CardDialog::GetFieldControl(int index, PageTable page, int pageCode) const
{
    const int kind = index >= 0 && index < int(page.size()) ? page[std::size_t(index)].kind : 0;
    const PageControls* pc = pages_[std::size_t(PageIndex(pageCode))].get();
    if (!pc)
        return nullptr;
    switch (kind) {
    case kText:
    case kFile:
    case kLabelOnly: return At(pc->text1, index);
    case kList: return At(pc->cm1, index);
    case kCheck: return At(pc->ch1, index);
    case kDate:
    case kDate6: return At(pc->dt1, index);
    case kMemo: return At(pc->text2, index);
    case kUnitList: return At(pc->cm2, index);
    case kYear: return At(pc->text3, index);
    case kHeading: return At(pc->label1, index);
    default: return nullptr;
    }
}

QWidget* CardDialog::GetFieldControl(int pageCode, int index) const
{
    const PageControls* pc = pages_[std::size_t(PageIndex(pageCode))].get();
    return pc ? GetFieldControl(index, pc->table, pageCode) : nullptr;
}

QLabel* CardDialog::FieldLabel(int pageCode, int index) const
{
    const PageControls* pc = Controls(pageCode);
    return pc ? At(pc->label1, index) : nullptr;
}

void CardDialog::TbS_Click()
{
    if (cardKind_ != kStudentKind)
        return;
    med_->hide();
    svid_->hide();
    dokPk_->hide();
    const int tab = tbs_->currentIndex();
    if (tab < 0 || tab >= 6)
        return;
    for (int k = 0; k < 6; ++k)
        if (PageControls* pc = pages_[std::size_t(k)].get())
            pc->frame->setVisible(k == tab);
    for (int k = 0; k < 6; ++k)
        ArrangeCardPage(kPageCodes[k], k == tab);
    QPushButton* button = tab == 3 ? dokPk_ : tab == 4 ? svid_ : tab == 5 ? med_ : nullptr;
    if (button) {
        button->move(command1_->x() + command1_->width() + ui::TwipsToPixelsX(50), command1_->y());
        button->show();
    }
    const int code = kPageCodes[tab];
    auto it = pendingFocus_.find(code);
    if (it != pendingFocus_.end()) {
        const int row = it->second;
        pendingFocus_.erase(it);
        if (QWidget* w = GetFieldControl(code, row))
            w->setFocus();
    }
}

// ---- Sizing and the steps after the build ---------------------------------------------------------

void CardDialog::SizeCard()
{
    const int fw = FrameWidth(maxColumn_);
    const int fh = FrameHeight(maxRow_);
    int cardWidth = 0;
    int cardHeight = 0;
    int buttonsTop = 0;
    if (cardKind_ == kStudentKind) {
        const int tbsHeight = (maxRow_ + 1) * kRowPitch + 640;
        // The tabs stand above the pages; a tab row taller than its 300 twips pushes the pages down.
        const int tabRow = std::max(300, int(ui::PixelsToTwipsY(tbs_->sizeHint().height())));
        SetGeometryTwips(tbs_, {0, 370, fw + 20, tabRow});
        tbs_->show();
        const int extra = tabRow - 300;
        cardWidth = fw + 20 + 90;
        cardHeight = tbsHeight + 1280 + extra;
        for (auto& p : pages_)
            if (p)
                SetGeometryTwips(p->frame, {10, 670 + extra, fw, fh});
        buttonsTop = tbsHeight + 470 + extra;
    } else {
        tbs_->hide();
        if (PageControls* p = Controls(0))
            SetGeometryTwips(p->frame, {0, 370, fw, fh});
        cardWidth = fw + 90;
        cardHeight = fh + 1280;
        buttonsTop = fh + 470;
    }
    // The outer size less the borders and the caption bar.
    const int clientWidth = cardWidth - 60;
    const int clientHeight = cardHeight - 390;
    SetGeometryTwips(toolbar_, {0, 0, clientWidth, kToolbarHeight});
    SetGeometryTwips(command1_, {120, buttonsTop, kButtonWidth, kButtonHeight});
    SetGeometryTwips(cancel_, {clientWidth - 120 - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight});
    SetGeometryTwips(ok_, {clientWidth - 240 - 2 * kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight});
    SetGeometryTwips(help_, {clientWidth - 360 - 3 * kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight});
    setFixedSize(ui::TwipsToPixelsX(clientWidth), ui::TwipsToPixelsY(clientHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void CardDialog::ApplyFindCard()
{
    PageControls* pc = Controls(0);
    if (!pc)
        return;
    if (QComboBox* c = At(pc->cm1, 0)) {
        c->setEditText(QString());
        SetGeometryTwips(c, {700, 250, 6300, kControlHeight});
    }
    setWindowTitle(QStringLiteral("Найти: ") + app::SearchCaption);
    ok_->setText(QStringLiteral("Найти далее"));
    ok_->setEnabled(bool(Hooks().findNext));
    if (QLabel* l = At(pc->label1, 0))
        l->move(ui::TwipsToPixelsX(-1650), l->y());
    pc->frame->move(pc->frame->x(), toolbar_->y());
    // The room the other cards leave under their buttons.
    const int bottomGap = std::max(0, height() - (ok_->y() + ok_->height()));
    const int okTop = ok_->y() - toolbar_->height() + ui::TwipsToPixelsY(200);
    for (QPushButton* b : {ok_, help_, command1_, cancel_})
        b->move(b->x(), okTop);
    toolbar_->hide();
    // Without its toolbar the card is shorter, but never so short that it cuts its buttons off.
    setFixedSize(width(), std::max(height() - ui::TwipsToPixelsY(400), okTop + ok_->height() + bottomGap));
}

void CardDialog::ApplyNewRowDefaults()
{
    PageControls* p0 = Controls(0);
    if (!p0)
        return;
    // 12. A new final grade starts with the opener's student.
    if (cardKind_ == 0 && recordId_ == 0)
        if (QComboBox* c = At(p0->cm1, 0)) {
            c->setCurrentIndex(FindData(c, app::ParentRecordId));
            SetTag(c, QString::number(c->currentIndex()));
        }
    // 13. The code of a built-in mark cannot be changed.
    if (cardKind_ == kGradeKindKind && recordId_ != 0 && !copy_) {
        const QString mark = GetSqlValue(QStringLiteral("select ocen from spball where idb=?"), QStringLiteral("ocen"),
                                         {dao::FieldValue(recordId_)})
                                 .toString();
        static const QStringList builtIn = {QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                                            QStringLiteral("+"), QStringLiteral("x"), QStringLiteral("х")};
        if (builtIn.contains(mark))
            for (int i = 0; i < int(p0->table.size()); ++i)
                if (U(p0->table[std::size_t(i)].field).compare(QLatin1String("OCEN"), Qt::CaseInsensitive) == 0)
                    SetLocked(0, i, true);
    }
    // 14. A new student.
    if (cardKind_ == kStudentKind && recordId_ == 0) {
        if (const auto row = FindCaption(QStringLiteral("Год окончания"), Page(0)))
            SetText(0, *row, QString::number(QDate::currentDate().year() - 3));
        if (QComboBox* c = At(p0->cm1, 0)) {
            c->setCurrentIndex(app::CurGroupListIndex < c->count() ? app::CurGroupListIndex : -1);
            SetTag(c, QString::number(app::CurGroupListIndex));
        }
        if (const auto row = FindCaption(QStringLiteral("Дата рождения"), Page(0)))
            SetDate(0, *row, QDate::currentDate().addYears(-19));
        if (const auto row = FindCaption(QStringLiteral("Дата выдачи справки"), Page(3)))
            SetDate(3, *row, QDate::currentDate());
        const int group = app::CurGroupListIndex >= 0 ? int(ListItemData(0, 0, app::CurGroupListIndex)) : 0;
        const auto& next = Hooks().nextDiplomaNumber;
        if (const auto row = FindCaption(QStringLiteral("Код, серия, номер бланка"), Page(2)))
            SetText(2, *row, next ? next(group, 0) : QString());
        if (const auto row = FindCaption(QStringLiteral("Регистрационный номер"), Page(2)))
            SetText(2, *row, next ? next(group, 1) : QString());
    }
    // 15.
    if (cardKind_ == kStudentKind)
        ApplyDuplicateRule();
    // 16. A new group: today in its two dates; a new curriculum row: the opener's group.
    if (cardKind_ == kGroupKind && recordId_ == 0) {
        for (const char* caption : {"Дата выдачи документов", "Дата решения ГЭК"})
            if (const auto row = FindCaption(U(caption), Page(0)))
                SetDate(0, *row, QDate::currentDate());
    }
    if (cardKind_ == kCurriculumKind && recordId_ == 0)
        if (QComboBox* c = At(p0->cm1, 1)) {
            c->setCurrentIndex(app::CurGroupListIndex < c->count() ? app::CurGroupListIndex : -1);
            SetTag(c, QString::number(app::CurGroupListIndex));
        }
}

void CardDialog::ShowStartOfTexts()
{
    for (auto& p : pages_) {
        if (!p)
            continue;
        for (CardLineEdit* t : p->text1)
            if (t)
                t->setCursorPosition(0);
        for (CardLineEdit* t : p->text3)
            if (t)
                t->setCursorPosition(0);
        for (QComboBox* c : p->cm1)
            if (c && c->lineEdit())
                c->lineEdit()->setCursorPosition(0);
        for (QComboBox* c : p->cm2)
            if (c && c->lineEdit())
                c->lineEdit()->setCursorPosition(0);
        // A caption cut by its label is shown whole as the label's tooltip.
        for (QLabel* l : p->label1) {
            if (!l)
                continue;
            const QFontMetrics m(l->font());
            const int lines = l->wordWrap() ? std::max(1, l->height() / std::max(1, m.lineSpacing())) : 1;
            if (m.horizontalAdvance(l->text()) > l->width() * lines * 9 / 10)
                l->setToolTip(l->text());
        }
    }
}

void CardDialog::PlaceNumberingButtons()
{
    const PageTable page0 = Page(0);
    QWidget* last = page0.empty() ? nullptr : GetFieldControl(int(page0.size()) - 1, page0, 0);
    int left = ui::TwipsToPixelsX(kLabelWidth);
    if (last && last->parentWidget())
        left = last->parentWidget()->x() + last->x();
    const int top = ok_->y();
    const int w = ui::TwipsToPixelsX(kNumberingButtonWidth);
    const int h = ok_->height();
    med_->setGeometry(left, top, w, h);
    dokPk_->setGeometry(med_->x() + med_->width() + ui::TwipsToPixelsX(50), top, w, h);
    svid_->setGeometry(dokPk_->x() + dokPk_->width() + ui::TwipsToPixelsX(50), top, w, h);
}

void CardDialog::ApplyDuplicateRule()
{
    const auto box = FindCaption(QStringLiteral("Дубликат"), Page(2));
    const auto row = FindCaption(QStringLiteral("Дубликат взамен подлинника №"), Page(2));
    if (box && row)
        SetEnabled(2, *row, Checked(2, *box) == 1);
}

void CardDialog::ApplyMedicalRule()
{
    const auto row = FindCaption(QStringLiteral("Медицинская специальность"), Page(0));
    if (!row)
        return;
    const bool chosen = ListIndex(0, *row) >= 0;
    for (int k = *row + 1; k <= *row + 3; ++k)
        SetEnabled(0, k, chosen);
}

void CardDialog::ApplyRetrainingRule()
{
    const auto box = FindCaption(QStringLiteral("Период переподготовки:"), Page(0));
    if (!box)
        return;
    const bool on = Checked(0, *box) == 1;
    for (int k = *box + 1; k <= *box + 2; ++k)
        SetEnabled(0, k, on);
}

void CardDialog::FinishCaption()
{
    if (cardKind_ == kFindCardKind || cardKind_ == kBlankKind)
        return;
    QString title;
    if (recordId_ == 0 || copy_)
        title = QStringLiteral("Новый");
    else
        title = recordTitle_.size() > 40 ? recordTitle_.left(40) + QStringLiteral("...") : recordTitle_;
    setWindowTitle(app::CatalogueItemCaption(cardKind_) + QStringLiteral(": ") + title);
}

void CardDialog::SetModified()
{
    if ((QStringLiteral(" ") + windowTitle()).contains(QLatin1Char('*')) && cardModified_)
        return;
    setWindowTitle(windowTitle() + QStringLiteral(" *"));
    cardModified_ = true;
}

// ---- Field access ------------------------------------------------------------------------------

QString CardDialog::Text(int page, int row) const
{
    const PageControls* pc = Controls(page);
    if (!pc || row < 0 || row >= int(pc->table.size()))
        return {};
    switch (pc->table[std::size_t(row)].kind) {
    case kText:
    case kFile: return At(pc->text1, row) ? At(pc->text1, row)->text() : QString();
    case kMemo: return At(pc->text2, row) ? At(pc->text2, row)->Text() : QString();
    case kYear: return At(pc->text3, row) ? At(pc->text3, row)->text() : QString();
    case kList: return At(pc->cm1, row) ? At(pc->cm1, row)->currentText() : QString();
    case kUnitList: return At(pc->cm2, row) ? At(pc->cm2, row)->currentText() : QString();
    case kDate:
    case kDate6: {
        const auto d = Date(page, row);
        return d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    default: return {};
    }
}

void CardDialog::SetText(int page, int row, const QString& text)
{
    const PageControls* pc = Controls(page);
    if (!pc || row < 0 || row >= int(pc->table.size()))
        return;
    switch (pc->table[std::size_t(row)].kind) {
    case kText:
    case kFile:
        if (auto* t = At(pc->text1, row))
            t->setText(text);
        break;
    case kMemo:
        if (auto* t = At(pc->text2, row))
            t->SetText(text);
        break;
    case kYear:
        if (auto* t = At(pc->text3, row))
            t->setText(text);
        break;
    case kList:
        if (auto* c = At(pc->cm1, row); c && c->isEditable())
            c->setEditText(text);
        break;
    case kUnitList:
        if (auto* c = At(pc->cm2, row))
            c->setEditText(text);
        break;
    case kDate:
    case kDate6: {
        const QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
        SetDate(page, row, d.isValid() ? std::optional<QDate>(d) : std::nullopt);
        break;
    }
    default: break;
    }
}

namespace {

QComboBox* ListOf(const PageControls* pc, int row)
{
    if (!pc || row < 0 || row >= int(pc->table.size()))
        return nullptr;
    const int kind = pc->table[std::size_t(row)].kind;
    return kind == kList ? At(pc->cm1, row) : kind == kUnitList ? At(pc->cm2, row) : nullptr;
}

}  // namespace

int CardDialog::ListIndex(int page, int row) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    if (!c)
        return -1;
    // A text typed over the choice (emptied, say) is no choice, as the list box of old reported it.
    const int i = c->currentIndex();
    if (i >= 0 && c->isEditable() && c->currentText() != c->itemText(i))
        return -1;
    return i;
}

void CardDialog::SetListIndex(int page, int row, int index)
{
    if (QComboBox* c = ListOf(Controls(page), row))
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

std::optional<qint64> CardDialog::ListData(int page, int row) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    const int i = ListIndex(page, row);
    if (!c || i < 0)
        return std::nullopt;
    return c->itemData(i, Qt::UserRole).toLongLong();
}

bool CardDialog::SelectListData(int page, int row, qint64 data)
{
    QComboBox* c = ListOf(Controls(page), row);
    if (!c)
        return false;
    const int k = FindData(c, data);
    if (k < 0)
        return false;
    c->setCurrentIndex(k);
    return true;
}

int CardDialog::ListCount(int page, int row) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    return c ? c->count() : 0;
}

void CardDialog::AddListItem(int page, int row, const QString& text, qint64 data)
{
    QComboBox* c = ListOf(Controls(page), row);
    if (!c)
        return;
    const int index = c->currentIndex();
    const QString shown = c->currentText();
    const QSignalBlocker block(c);
    c->addItem(text, QVariant::fromValue(data));
    if (c->currentIndex() != index)
        c->setCurrentIndex(index);
    if (c->isEditable() && c->currentText() != shown)
        c->setEditText(shown);
}

QString CardDialog::ListItemText(int page, int row, int index) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    return c && index >= 0 && index < c->count() ? c->itemText(index) : QString();
}

qint64 CardDialog::ListItemData(int page, int row, int index) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    return c && index >= 0 && index < c->count() ? c->itemData(index, Qt::UserRole).toLongLong() : 0;
}

int CardDialog::Checked(int page, int row) const
{
    const PageControls* pc = Controls(page);
    const QCheckBox* b = pc ? At(pc->ch1, row) : nullptr;
    if (!b)
        return 0;
    switch (b->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CardDialog::SetChecked(int page, int row, int value)
{
    const PageControls* pc = Controls(page);
    if (QCheckBox* b = pc ? At(pc->ch1, row) : nullptr) {
        if (value == 2)
            b->setTristate(true);
        b->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

std::optional<QDate> CardDialog::Date(int page, int row) const
{
    const PageControls* pc = Controls(page);
    const NullableDateEdit* d = pc ? At(pc->dt1, row) : nullptr;
    return d ? d->Value() : std::nullopt;
}

void CardDialog::SetDate(int page, int row, std::optional<QDate> date)
{
    const PageControls* pc = Controls(page);
    if (NullableDateEdit* d = pc ? At(pc->dt1, row) : nullptr)
        d->SetValue(date);
}

bool CardDialog::Enabled(int page, int row) const
{
    const PageControls* pc = Controls(page);
    if (!pc)
        return false;
    if (const QWidget* w = InputOf(*pc, row))
        return w->isEnabled();
    const QLabel* l = At(pc->label1, row);
    return l && l->isEnabled();
}

void CardDialog::SetEnabled(int page, int row, bool enabled)
{
    const PageControls* pc = Controls(page);
    if (!pc)
        return;
    if (QWidget* w = InputOf(*pc, row))
        w->setEnabled(enabled);
    if (QWidget* u = At(pc->upDn1, row))
        u->setEnabled(enabled);
    if (QWidget* b = At(pc->cmd, row))
        b->setEnabled(enabled && bool(Hooks().browseTemplate));
    if (QLabel* l = At(pc->label1, row))
        l->setEnabled(enabled);
}

void CardDialog::SetLocked(int page, int row, bool locked)
{
    const PageControls* pc = Controls(page);
    if (!pc)
        return;
    if (CardLineEdit* t = At(pc->text1, row))
        t->setReadOnly(locked);
    if (CardTextEdit* t = At(pc->text2, row))
        t->setReadOnly(locked);
    if (CardLineEdit* t = At(pc->text3, row))
        t->setReadOnly(locked);
    for (QComboBox* c : {At(pc->cm1, row), At(pc->cm2, row)})
        if (c && c->lineEdit())
            c->lineEdit()->setReadOnly(locked);
}

void CardDialog::SetMaxLength(int page, int row, int maxLength)
{
    const PageControls* pc = Controls(page);
    if (!pc)
        return;
    if (CardLineEdit* t = At(pc->text1, row))
        t->SetLimit(maxLength);
    if (CardTextEdit* t = At(pc->text2, row))
        t->SetLimit(maxLength);
    if (CardLineEdit* t = At(pc->text3, row))
        t->SetLimit(maxLength);
}

void CardDialog::Focus(int page, int row)
{
    QWidget* w = GetFieldControl(page, row);
    if (!w)
        return;
    if (page == ShownPage()) {
        w->setFocus();
        pendingFocus_.erase(page);
    } else {
        pendingFocus_[page] = row;
    }
}

int CardDialog::ShownPage() const
{
    if (cardKind_ != kStudentKind)
        return 0;
    const int tab = tbs_->currentIndex();
    return tab >= 0 && tab < 6 ? kPageCodes[tab] : 0;
}

}  // namespace card
