#include "card/field_control_factory.h"

#include "card/card_widgets.h"
#include "platform/ui/twips.h"
#include "refbook/combo_type_ahead.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

namespace card {
namespace {

const char* const kTagProperty = "cardTag";

bool InTable(const PageControls& pc, int row)
{
    return row >= 0 && row < int(pc.table.size());
}

}  // namespace

void PageControls::Reset(int code, PageTable fields, QFrame* pageFrame)
{
    pageCode = code;
    table = fields;
    frame = pageFrame;
    const std::size_t n = fields.size();
    text1.assign(n, nullptr);
    cm1.assign(n, nullptr);
    ch1.assign(n, nullptr);
    dt1.assign(n, nullptr);
    text2.assign(n, nullptr);
    cm2.assign(n, nullptr);
    text3.assign(n, nullptr);
    upDn1.assign(n, nullptr);
    cmd.assign(n, nullptr);
    label1.assign(n, nullptr);
}

// ---- Control keys, tags, places ----------------------------------------------------------------

int GetControlKey(const QString& familyName, std::optional<int> index)
{
    if (!index || familyName.isEmpty())
        return -1;
    const QChar last = familyName.back();
    int family = last.isDigit() && last.unicode() < 128 ? last.digitValue() : 0;
    if (family == 0)
        family = 10;
    return *index + (family - 1) * 30000;
}

int GetControlKey(const QWidget* control)
{
    if (!control)
        return -1;
    const QString name = control->objectName();
    const QVariant index = control->property(kControlIndexProperty);
    if (index.isValid()) {
        bool ok = false;
        const int i = index.toInt(&ok);
        return ok ? GetControlKey(name, i) : -1;
    }
    // "Family_index"
    const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
    if (cut <= 0)
        return -1;
    bool ok = false;
    const int i = name.mid(cut + 1).toInt(&ok);
    return ok && i >= 0 ? GetControlKey(name.left(cut), i) : -1;
}

QString ControlTag(const QWidget* control)
{
    return control ? control->property(kTagProperty).toString() : QString();
}

void SetControlTag(QWidget* control, const QString& tag)
{
    if (control)
        control->setProperty(kTagProperty, tag);
}

void SetGeometryTwips(QWidget* w, const TwipRect& r)
{
    if (!w)
        return;
    w->setGeometry(ui::TwipsToPixelsX(r.left), ui::TwipsToPixelsY(r.top), ui::TwipsToPixelsX(r.width),
                   ui::TwipsToPixelsY(r.height));
}

int FindListData(const QComboBox* combo, qint64 data)
{
    // A card's list: its entries looked through where they are kept.
    if (const auto* model = dynamic_cast<const ListEntriesModel*>(combo->model())) {
        const auto& entries = model->Entries();
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (entries[k].data == data)
                return int(k);
        return -1;
    }
    for (int k = 0; k < combo->count(); ++k)
        if (combo->itemData(k, Qt::UserRole).toLongLong() == data)
            return k;
    return -1;
}

// ---- The factory ------------------------------------------------------------------------------

FieldControlFactory::FieldControlFactory(CardFields& card, CardLists& lists, int listGroupId, bool editable)
    : card_(card), lists_(lists), listGroupId_(listGroupId), editable_(editable)
{
}

void FieldControlFactory::CreateInput(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    switch (f.kind) {
    case kText: CreateText(pc, row, f, place); break;
    case kFile:
        CreateText(pc, row, f, place);
        CreateBrowseButton(pc, row, place);
        break;
    case kList: CreateList(pc, row, f, place); break;
    case kCheck: CreateCheck(pc, row, f, place); break;
    case kDate:
    case kDate6: CreateDate(pc, row, f, place); break;
    case kMemo: CreateMemo(pc, row, f, place); break;
    case kUnitList: CreateUnitList(pc, row, f, place); break;
    case kYear: CreateYear(pc, row, f, place); break;
    default: break;  // headings and label-only rows have no input
    }
}

void FieldControlFactory::CreateText(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    auto* box = new CardLineEdit(pc.frame);
    box->setObjectName(QStringLiteral("Text1_%1").arg(row));
    pc.text1[std::size_t(row)] = box;
    box->setEnabled(editable_);
    box->SetLimit(f.param);
    box->hide();
    SetGeometryTwips(box, place.input);
    if (f.readOnly == 1) {
        box->setReadOnly(true);
        box->setEnabled(false);
    }
}

void FieldControlFactory::CreateBrowseButton(PageControls& pc, int row, const FieldPlace& place) const
{
    auto* button = new QPushButton(QStringLiteral("Обзор..."), pc.frame);
    button->setObjectName(QStringLiteral("Cmd_%1").arg(row));
    button->setAutoDefault(false);
    pc.cmd[std::size_t(row)] = button;
    button->setEnabled(editable_ && bool(Hooks().browseTemplate));
    button->hide();
    SetGeometryTwips(button, place.extra);
    const int page = pc.pageCode;
    CardFields* card = &card_;
    QObject::connect(button, &QPushButton::clicked, button, [card, page, row] {
        if (Hooks().browseTemplate)
            Hooks().browseTemplate(*card, page, row);
    });
}

void FieldControlFactory::CreateList(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    auto* combo = new QComboBox(pc.frame);
    combo->setObjectName(QStringLiteral("Cm1_%1").arg(row));
    pc.cm1[std::size_t(row)] = combo;
    combo->hide();
    combo->setMaxVisibleItems(20);
    SetGeometryTwips(combo, place.input);
    if (f.param >= 0 && f.param <= 255) {
        combo->setModel(lists_.Model(f.param, listGroupId_));
        new refbook::ComboTypeAhead(combo);
    } else {
        // The find card's history: a typed text stays exactly as typed, never completed to an
        // entry that differs in letter case.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
    }
    combo->setCurrentIndex(-1);
    combo->setEnabled(editable_ && f.readOnly != 1);
}

void FieldControlFactory::CreateCheck(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    auto* box = new QCheckBox(pc.frame);
    box->setObjectName(QStringLiteral("Ch1_%1").arg(row));
    pc.ch1[std::size_t(row)] = box;
    box->setEnabled(editable_);
    box->hide();
    SetGeometryTwips(box, place.input);
    box->setChecked(false);
    SetControlTag(box, QStringLiteral("0"));
    if (f.readOnly == 1)
        box->setEnabled(false);
}

void FieldControlFactory::CreateDate(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    auto* date = new NullableDateEdit(pc.frame);
    date->setObjectName(QStringLiteral("DT1_%1").arg(row));
    pc.dt1[std::size_t(row)] = date;
    date->setEnabled(editable_);
    if (f.readOnly == 1)
        date->setEnabled(false);
    date->hide();
    date->SetValue(QDate::currentDate());
    SetGeometryTwips(date, place.input);
}

void FieldControlFactory::CreateMemo(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    auto* box = new CardTextEdit(pc.frame);
    box->setObjectName(QStringLiteral("Text2_%1").arg(row));
    pc.text2[std::size_t(row)] = box;
    box->setEnabled(editable_);
    box->SetLimit(f.param);
    box->hide();
    SetGeometryTwips(box, place.input);
    if (f.readOnly == 1)
        box->setReadOnly(true);
}

void FieldControlFactory::CreateUnitList(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    auto* combo = new QComboBox(pc.frame);
    combo->setObjectName(QStringLiteral("Cm2_%1").arg(row));
    pc.cm2[std::size_t(row)] = combo;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setEnabled(editable_);
    combo->hide();
    SetGeometryTwips(combo, place.input);
    if (f.param >= 0 && f.param <= 255)
        combo->setModel(lists_.Model(f.param, 0));
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    if (f.readOnly == 1 && combo->lineEdit())
        combo->lineEdit()->setReadOnly(true);
}

void FieldControlFactory::CreateYear(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    auto* box = new CardLineEdit(pc.frame);
    box->setObjectName(QStringLiteral("Text3_%1").arg(row));
    pc.text3[std::size_t(row)] = box;
    box->setEnabled(editable_);
    box->SetLimit(f.param);
    box->hide();
    if (f.readOnly == 1)
        box->setReadOnly(true);
    auto* upDown = new YearUpDown(pc.frame);
    upDown->setObjectName(QStringLiteral("UpDn1_%1").arg(row));
    pc.upDn1[std::size_t(row)] = upDown;
    upDown->setEnabled(editable_);
    upDown->hide();
    upDown->SetBuddy(box);
    SetGeometryTwips(upDown, place.extra);
    SetGeometryTwips(box, place.input);
    box->setPlaceholderText(QString::number(QDate::currentDate().year()));
}

void FieldControlFactory::CreateLabel(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const
{
    auto* label = new QLabel(QString::fromUtf8(f.caption), pc.frame);
    label->setObjectName(QStringLiteral("Label1_%1").arg(row));
    pc.label1[std::size_t(row)] = label;
    label->hide();
    label->setEnabled(f.readOnly != 1);
    SetGeometryTwips(label, place.label);
    if (f.kind == kHeading) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return;
    }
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

// ---- Controls by kind -------------------------------------------------------------------------

QWidget* InputOf(const PageControls& pc, int row)
{
    if (!InTable(pc, row))
        return nullptr;
    switch (pc.table[std::size_t(row)].kind) {
    case kText:
    case kFile: return ControlAt(pc.text1, row);
    case kList: return ControlAt(pc.cm1, row);
    case kCheck: return ControlAt(pc.ch1, row);
    case kDate:
    case kDate6: return ControlAt(pc.dt1, row);
    case kMemo: return ControlAt(pc.text2, row);
    case kUnitList: return ControlAt(pc.cm2, row);
    case kYear: return ControlAt(pc.text3, row);
    default: return nullptr;
    }
}

QWidget* FieldControl(const PageControls& pc, int row)
{
    if (!InTable(pc, row))
        return ControlAt(pc.text1, row);  // a row out of the table reads as kind 0
    switch (pc.table[std::size_t(row)].kind) {
    case kLabelOnly: return ControlAt(pc.text1, row);
    case kHeading: return ControlAt(pc.label1, row);
    default: return InputOf(pc, row);
    }
}

QComboBox* ListOf(const PageControls* pc, int row)
{
    if (!pc || !InTable(*pc, row))
        return nullptr;
    const int kind = pc->table[std::size_t(row)].kind;
    return kind == kList ? ControlAt(pc->cm1, row) : kind == kUnitList ? ControlAt(pc->cm2, row) : nullptr;
}

QString FieldText(const PageControls& pc, int row)
{
    if (!InTable(pc, row))
        return {};
    switch (pc.table[std::size_t(row)].kind) {
    case kText:
    case kFile: return ControlAt(pc.text1, row) ? ControlAt(pc.text1, row)->text() : QString();
    case kMemo: return ControlAt(pc.text2, row) ? ControlAt(pc.text2, row)->Text() : QString();
    case kYear: return ControlAt(pc.text3, row) ? ControlAt(pc.text3, row)->text() : QString();
    case kList: return ControlAt(pc.cm1, row) ? ControlAt(pc.cm1, row)->currentText() : QString();
    case kUnitList: return ControlAt(pc.cm2, row) ? ControlAt(pc.cm2, row)->currentText() : QString();
    case kDate:
    case kDate6: {
        const NullableDateEdit* d = ControlAt(pc.dt1, row);
        const std::optional<QDate> date = d ? d->Value() : std::nullopt;
        return date ? date->toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    default: return {};
    }
}

void SetFieldText(const PageControls& pc, int row, const QString& text)
{
    if (!InTable(pc, row))
        return;
    switch (pc.table[std::size_t(row)].kind) {
    case kText:
    case kFile:
        if (auto* t = ControlAt(pc.text1, row))
            t->setText(text);
        break;
    case kMemo:
        if (auto* t = ControlAt(pc.text2, row))
            t->SetText(text);
        break;
    case kYear:
        if (auto* t = ControlAt(pc.text3, row))
            t->setText(text);
        break;
    case kList:
        if (auto* c = ControlAt(pc.cm1, row); c && c->isEditable())
            c->setEditText(text);
        break;
    case kUnitList:
        if (auto* c = ControlAt(pc.cm2, row))
            c->setEditText(text);
        break;
    case kDate:
    case kDate6: {
        const QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
        if (NullableDateEdit* date = ControlAt(pc.dt1, row))
            date->SetValue(d.isValid() ? std::optional<QDate>(d) : std::nullopt);
        break;
    }
    default: break;
    }
}

}  // namespace card
