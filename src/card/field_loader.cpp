/*
 * Fills the controls of a built card page from the record, the settings or defaults. Load picks a
 * routine by field kind, which shows the value and leaves a tag on the control for the change
 * events to compare with; stored texts also go to the row through NoteLoadedText.
 * ApplyNewRowDefaults comes after that, since it replaces selections made by Load and touches
 * fields on several pages. Order matters within a page too: a group's retraining box must be
 * loaded before the two dates that depend on it.
 */
#include "card/field_loader.h"

#include "card/card_row.h"
#include "card/card_widgets.h"
#include "card/dependent_fields.h"
#include "card/field_control_factory.h"
#include "card/field_tables.h"
#include "card/setting_decoder.h"
#include "data/app_database.h"
#include "platform/settings/settings_store.h"
#include "shell/app_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStringList>

namespace card {
namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Both sides are upper-cased as Unicode text, so Cyrillic captions match regardless of case.
bool SameCaption(const FieldDef& f, const char* caption)
{
    return U(f.caption).toUpper() == U(caption).toUpper();
}

}  // namespace

FieldLoader::FieldLoader(CardFields& card, CardRow& row) : card_(card), row_(row) {}

// Kinds without a case, kHeading and 5 among them, load nothing.
void FieldLoader::Load(PageControls& pc, int row, const FieldDef& f) const
{
    switch (f.kind) {
    case kText:
    case kFile: LoadText(pc, row, f); break;
    case kList: LoadList(pc, row, f); break;
    case kCheck: LoadCheck(pc, row, f); break;
    case kDate:
    case kDate6: LoadDate(pc, row, f); break;
    case kMemo: LoadMemo(pc, row, f); break;
    case kUnitList: LoadUnitList(pc, row, f); break;
    case kYear: LoadYear(pc, row, f); break;
    default: break;
    }
}

// The source is chosen in order: the special rows of an organisation, the number range of a stored
// receipt, then the plain field; a new record's ordinary text stays empty. stored is filled by the
// plain field alone, so derived texts are not passed to NoteLoadedText.
void FieldLoader::LoadText(PageControls& pc, int i, const FieldDef& f) const
{
    CardLineEdit* box = ControlAt(pc.text1, i);
    if (!box)
        return;
    const int kind = row_.Kind();
    const int recordId = row_.RecordId();
    const QString field = U(f.field);
    QString text;
    RowValue stored;
    if (kind == kOrganisationKind && SameCaption(f, "Сервер")) {
        text = platform::ReadSetting(QStringLiteral("Settings"), QStringLiteral("UpdateServer")) +
               QStringLiteral("/webservices/update/");
        box->setReadOnly(true);
    } else if (kind == kOrganisationKind && SameCaption(f, "Логин")) {
        // The caption doubles as the name of the setting, here and for the password, so changing
        // the caption changes which setting is read.
        text = platform::ReadSetting(QStringLiteral("Settings"), U(f.caption));
    } else if (kind == kOrganisationKind && SameCaption(f, "Пароль")) {
        text = DecodeStoredSetting(platform::ReadSetting(QStringLiteral("Settings"), U(f.caption)));
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    } else if (kind == kOrganisationKind && field == QLatin1String("TaimOut")) {
        // 150 remains for a new record and for a stored value that is absent, Null or empty.
        text = QStringLiteral("150");
        if (recordId > 0) {
            const RowValue v = row_.Read(field);
            if (v.present && !v.value.isNull() && !v.value.toString().isEmpty())
                text = v.value.toString();
        }
    } else if (recordId > 0 && row_.Has()) {
        if (kind == kReceiptKind && row_.EditingStoredReceipt() && i >= 6 && i <= 12) {
            // The series and number range of the receipt's blanks, in the title or the supplement rows.
            const bool title = row_.Read(QStringLiteral("tipDoc")).value.toLong() == 1;
            // The title uses rows 6 to 8 and the supplement rows 10 to 12, and the offset picks
            // the column: row 11 of a supplement gives 11 - 10 = 1, minn. Rows outside the
            // receipt's own block stay empty.
            const int first = title ? 6 : 10;
            if (i >= first && i <= first + 2) {
                static const char* const columns[] = {"seria", "minn", "maxn"};
                // nomser holds series and number parted by a blank. In "AB 000123" the blank is at
                // 3, so left takes 2 characters, AB, and mid starts at 4, 000123. min and max
                // compare text, which agrees with numeric order when the numbers have equal width.
                const QString sql =
                    QStringLiteral("SELECT min(mid(nomser,instr(nomser,\" \")+1))  as minn, "
                                   "max(mid(nomser,instr(nomser,\" \")+1)) as maxn ,  "
                                   "left(nomser,instr(1,nomser,\" \")-1) as seria from blank, blank_doc where "
                                   "blank.idbd=blank_doc.idbd  and blank_doc.idbd=") +
                    QString::number(recordId) + QStringLiteral(" group by  left(nomser,instr(1,nomser,\" \")-1)");
                text = GetSqlValue(sql, QString::fromLatin1(columns[i - first])).toString();
            }
        } else {
            stored = row_.Read(field);
            text = stored.value.toString();
        }
    }
    box->setText(text);
    // The tag equals the loaded text, so the change events can tell an edit from the starting
    // value.
    SetControlTag(box, text);
    // The text is read back from the box because a length limit can shorten what setText() was
    // given.
    if (stored.present)
        row_.NoteLoadedText(box, stored.value, box->text());
}

// Tells LoadList whether a stored 0 is a real entry; for other lists it means that nothing is
// chosen. A caption missing from the table equals no row, so its test is false.
bool FieldLoader::ZeroIsValid(const PageControls& pc, int i, const FieldDef& f) const
{
    const QString field = U(f.field);
    switch (row_.Kind()) {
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

// Entries are found by their data, but the tag holds the entry's index. Later steps replace
// earlier ones: presets come first, then the stored value, and for a new record the first entry.
void FieldLoader::LoadList(PageControls& pc, int i, const FieldDef& f) const
{
    QComboBox* combo = ControlAt(pc.cm1, i);
    if (!combo)
        return;
    const int kind = row_.Kind();
    const int recordId = row_.RecordId();
    const bool copy = row_.IsCopy();
    const int page = pc.pageCode;

    // Enabled: "Тип" of a grade or curriculum row follows its discipline.
    const bool typeRow = (kind == 0 && i == 2) || (kind == kCurriculumKind && i == 3);
    if (typeRow)
        combo->setEnabled(!row_.ReadOnly() && !DisciplineIsHeading(card_, page, i - 1));

    if (kind == kFindCardKind && (i == 2 || i == 3))
        combo->setCurrentIndex(0);
    // A new or copied curriculum row starts with the opener's group and document kind.
    if ((recordId == 0 || copy) && kind == kCurriculumKind && (i == 0 || i == 1)) {
        // Row 1 takes the group and row 0 the document kind. If the opener's value is not in the
        // list, selection and tag stay as they were.
        const int k = FindListData(combo, i == 1 ? app::CurGroupId : app::CurDocFamily);
        if (k >= 0) {
            combo->setCurrentIndex(k);
            SetControlTag(combo, QString::number(k));
        }
    }
    if (kind == kStudentKind && recordId == 0 && SameCaption(f, "Вступительные испытания"))
        combo->setCurrentIndex(0);

    if (recordId > 0 && row_.Has()) {
        // -1 is the index of an empty selection. It remains the tag when the field is absent or
        // holds a 0 that means nothing chosen.
        SetControlTag(combo, QStringLiteral("-1"));
        const RowValue rv = row_.Read(U(f.field));
        if (rv.present) {
            const dao::FieldValue& v = rv.value;
            // Brings the value to a whole number whatever its type: the text "7" gives 7, "2.7" is
            // cut to 2, and a blank text counts as Null. Other text, or a type that is neither
            // number nor text, clears numeric.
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
            // An unusable value falls back to the first entry; the tag is the index really
            // reached, -1 in an empty list.
            if (!numeric) {
                combo->setCurrentIndex(0);
                SetControlTag(combo, QString::number(combo->currentIndex()));
            } else if (n != 0 || ZeroIsValid(pc, i, f)) {
                const int k = null ? (combo->count() > 0 ? 0 : -1) : FindListData(combo, n);
                combo->setCurrentIndex(k);
                SetControlTag(combo, QString::number(k));
            } else {
                combo->setCurrentIndex(-1);
            }
        }
    }

    // Lists of a new record start at their first entry. Rows marked keep hold on to the selection
    // they already have, such as the opener's document kind set above.
    if (recordId <= 0 && !copy) {
        bool keep = (kind == kCurriculumKind && SameCaption(f, "Вид документа")) ||
                    (kind == kGroupKind && SameCaption(f, "Медицинская специальность"));
        if (kind == kStudentKind) {
            const PageTable page3 = FieldTable(kStudentKind, 3);
            keep = keep || FindCaption(QStringLiteral("Поступил(а) в учебное заведение"), page3) == i ||
                   FindCaption(QStringLiteral("Завершил(а) учебное заведение"), page3) == i;
            // The rows were looked up in the table of page 3, and the same row numbers occur on
            // other pages, so the page has to match too.
            keep = keep && page == 3;  // the same captions on page 2 start at their first entry
        }
        if (!keep && !(kind == kFindCardKind && i == 0))
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
}

void FieldLoader::LoadCheck(PageControls& pc, int i, const FieldDef& f) const
{
    QCheckBox* box = ControlAt(pc.ch1, i);
    if (!box)
        return;
    // The boxes of this card start ticked, and the tag 1 makes that their unchanged state.
    if (row_.Kind() == kFindCardKind) {
        box->setChecked(true);
        SetControlTag(box, QStringLiteral("1"));
    }
    if (row_.RecordId() > 0 && row_.Has()) {
        bool on = false;
        // This box is not read from its own field: it counts as ticked when date_s holds a value.
        if (row_.Kind() == kGroupKind && SameCaption(f, "Период переподготовки:")) {
            const RowValue v = row_.Read(QStringLiteral("date_s"));
            on = v.present && !v.value.isNull() && !v.value.isEmpty();
        } else {
            const RowValue v = row_.Read(U(f.field));
            on = v.present && !v.value.isNull() && v.value.toBool();
        }
        box->setChecked(on);
        SetControlTag(box, on ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void FieldLoader::LoadDate(PageControls& pc, int i, const FieldDef& f) const
{
    NullableDateEdit* date = ControlAt(pc.dt1, i);
    if (!date)
        return;
    // A group's retraining period is enabled only when its box is ticked.
    bool periodRow = false;
    bool periodTicked = false;
    if (row_.Kind() == kGroupKind && (SameCaption(f, "с") || SameCaption(f, "по"))) {
        periodRow = true;
        // Reads the present state of the box, so LoadCheck must already have run for its row;
        // otherwise a stored period would be treated as unticked.
        const auto box = FindCaption(QStringLiteral("Период переподготовки:"), pc.table);
        periodTicked = box && ControlAt(pc.ch1, *box) && ControlAt(pc.ch1, *box)->isChecked();
        date->setEnabled(!row_.ReadOnly() && periodTicked);
        // The field's own read-only flag outranks the tick.
        if (f.readOnly == 1)
            date->setEnabled(false);
    }
    if (row_.RecordId() > 0 && row_.Has()) {
        // An unticked period shows today's date without reading the record, and the same date as
        // tag makes it the starting value.
        if (periodRow && !periodTicked) {
            date->SetValue(QDate::currentDate());
            SetControlTag(date, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        } else {
            const RowValue v = row_.Read(U(f.field));
            if (v.present) {
                // Null, empty and unconvertible values end as no date, with an empty tag.
                std::optional<QDate> d;
                if (!v.value.isNull() && !v.value.isEmpty() && v.value.toDate().isValid())
                    d = v.value.toDate();
                date->SetValue(d);
                SetControlTag(date, d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QString());
            }
        }
    }
}

void FieldLoader::LoadMemo(PageControls& pc, int i, const FieldDef& f) const
{
    CardTextEdit* box = ControlAt(pc.text2, i);
    // On a new record the box and its tag stay as they were built.
    if (!box || row_.RecordId() <= 0 || !row_.Has())
        return;
    const RowValue stored = row_.Read(U(f.field));
    const QString text = stored.value.toString();
    box->SetText(text);
    SetControlTag(box, text);
    if (stored.present)
        row_.NoteLoadedText(box, stored.value, box->Text());
}

void FieldLoader::LoadUnitList(PageControls& pc, int i, const FieldDef& f) const
{
    QComboBox* combo = ControlAt(pc.cm2, i);
    if (!combo || row_.RecordId() <= 0 || !row_.Has())
        return;
    const RowValue stored = row_.Read(U(f.field));
    const QString text = stored.value.toString();
    // The tag is the text and not an index as in LoadList, because ConnectField compares
    // currentText() for this kind.
    SetControlTag(combo, text);
    combo->setEditText(text);
    if (stored.present)
        row_.NoteLoadedText(combo, stored.value, combo->currentText());
}

void FieldLoader::LoadYear(PageControls& pc, int i, const FieldDef& f) const
{
    CardLineEdit* box = ControlAt(pc.text3, i);
    if (!box)
        return;
    // The preset year is tagged as well, so leaving it untouched is no edit.
    if (row_.RecordId() <= 0) {
        const QString year = QString::number(QDate::currentDate().year());
        box->setText(year);
        SetControlTag(box, year);
    } else if (row_.Has()) {
        // A stored Null stays empty (and unchanged); the arrows start from the current year.
        const RowValue v = row_.Read(U(f.field));
        const QString text = v.present && !v.value.isNull() ? v.value.toString() : QString();
        box->setText(text);
        SetControlTag(box, text);
        if (v.present)
            row_.NoteLoadedText(box, v.value, box->text());
    }
}

// Expects the fields to be loaded. It serves stored records too: it locks the code of a built-in
// mark and applies the duplicate rule to a student.
void FieldLoader::ApplyNewRowDefaults(PageControls& p0) const
{
    const int kind = row_.Kind();
    const int recordId = row_.RecordId();
    // A new final grade starts with the opener's student.
    if (kind == 0 && recordId == 0)
        if (QComboBox* c = ControlAt(p0.cm1, 0)) {
            c->setCurrentIndex(FindListData(c, app::ParentRecordId));
            SetControlTag(c, QString::number(c->currentIndex()));
        }
    // The code of a built-in mark cannot be changed.
    if (kind == kGradeKindKind && recordId != 0 && !row_.IsCopy()) {
        const QString mark = GetSqlValue(QStringLiteral("select ocen from spball where idb=?"), QStringLiteral("ocen"),
                                         {dao::FieldValue(recordId)})
                                 .toString();
        // The last two look alike but are the Latin x and the Cyrillic х; a mark stored with
        // either one is recognised.
        static const QStringList builtIn = {QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                                            QStringLiteral("+"), QStringLiteral("x"), QStringLiteral("х")};
        if (builtIn.contains(mark))
            for (int i = 0; i < int(p0.table.size()); ++i)
                if (U(p0.table[std::size_t(i)].field).compare(QLatin1String("OCEN"), Qt::CaseInsensitive) == 0)
                    card_.SetLocked(0, i, true);
    }
    // A new student.
    if (kind == kStudentKind && recordId == 0) {
        // In 2025 this presets 2022.
        if (const auto row = FindCaption(QStringLiteral("Год окончания"), card_.Page(0)))
            card_.SetText(0, *row, QString::number(QDate::currentDate().year() - 3));
        if (QComboBox* c = ControlAt(p0.cm1, 0)) {
            // The position is shared state from outside the card, so one past the end of this list
            // selects nothing.
            c->setCurrentIndex(app::CurGroupListIndex < c->count() ? app::CurGroupListIndex : -1);
            SetControlTag(c, QString::number(app::CurGroupListIndex));
        }
        if (const auto row = FindCaption(QStringLiteral("Дата рождения"), card_.Page(0)))
            card_.SetDate(0, *row, QDate::currentDate().addYears(-19));
        if (const auto row = FindCaption(QStringLiteral("Дата выдачи справки"), card_.Page(3)))
            card_.SetDate(3, *row, QDate::currentDate());
        // The number hook takes the group's item data and not its position in the list; without a
        // current group it gets 0.
        const int group =
            app::CurGroupListIndex >= 0 ? int(card_.ListItemData(0, 0, app::CurGroupListIndex)) : 0;
        // The second argument picks the number: 0 for the blank's code, series and number, 1 for
        // the registration number. If no hook is set, both fields are emptied.
        const auto& next = Hooks().nextDiplomaNumber;
        if (const auto row = FindCaption(QStringLiteral("Код, серия, номер бланка"), card_.Page(2)))
            card_.SetText(2, *row, next ? next(group, 0) : QString());
        if (const auto row = FindCaption(QStringLiteral("Регистрационный номер"), card_.Page(2)))
            card_.SetText(2, *row, next ? next(group, 1) : QString());
    }
    // CheckClicked skips this rule during loading, so the starting state is set here, for stored
    // students as well as new ones.
    if (kind == kStudentKind)
        ApplyDuplicateRule(card_);
    // A new group: today in its two dates; a new curriculum row: the opener's group.
    if (kind == kGroupKind && recordId == 0) {
        for (const char* caption : {"Дата выдачи документов", "Дата решения ГЭК"})
            if (const auto row = FindCaption(U(caption), card_.Page(0)))
                card_.SetDate(0, *row, QDate::currentDate());
    }
    // LoadList ends by putting a new record's lists on their first entry unless the row is kept,
    // so the opener's group has to be selected after it.
    if (kind == kCurriculumKind && recordId == 0)
        if (QComboBox* c = ControlAt(p0.cm1, 1)) {
            c->setCurrentIndex(app::CurGroupListIndex < c->count() ? app::CurGroupListIndex : -1);
            SetControlTag(c, QString::number(app::CurGroupListIndex));
        }
}

}  // namespace card
