/*
 * Takes over the window parameters, reads the chosen row and hands its columns to the card. Reset
 * must come before Open, because Open builds its query from the kind and key that Reset stored.
 * Read then answers from the open recordset. Apart from that, the class keeps, for each text
 * control, the value read and the text shown, so that the save can tell an edited text from an
 * untouched one.
 */
#include "card/card_row.h"

#include "card/field_tables.h"
#include "data/app_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <exception>
#include <stdexcept>

namespace card {
namespace {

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

// Constructor and destructor are defined here because the header only forward-declares
// dao::Recordset, and the unique_ptr needs the complete type to delete it.
CardRow::CardRow() = default;
CardRow::~CardRow() = default;

void CardRow::Reset()
{
    kind_ = app::CurSpravKind;
    const bool find = kind_ == kFindCardKind;
    recordId_ = find ? 0 : app::CurRecordId;
    copy_ = find ? false : app::CopyRecordFlag;
    // Key 0 stands for a new row. A copy keeps the key of its source, which Open reads, but is
    // still saved as a new row.
    saveAsNew_ = copy_ || recordId_ == 0;
    readOnly_ = false;
    // The group counts only while a list entry is selected; otherwise the id is 0.
    openerGroupId_ = app::CurGroupListIndex >= 0 ? app::CurGroupId : 0;
    editingStoredReceipt_ = false;
}

// The query is also built for a new row with key 0, but it is opened only from key 1 on. A new
// card and the find card therefore return true without a recordset.
bool CardRow::Open(QWidget* parent)
{
    const bool find = kind_ == kFindCardKind;
    // The record query.
    const QString id = QString::number(recordId_);
    if (kind_ == kSpecialityCodeKind) {
        // For the stored text "12 Name" the blank is at position 3, so code is "12" and naim is "
        // Name", with the blank still in front.
        sql_ = QStringLiteral(
                   "SELECT SPSHABLON.*,mid(trim(SPSHABLON.CodNP),1,instr(1,Trim(SPSHABLON.CodNP),\" \")-1) as code, "
                   "mid(trim(SPSHABLON.CodNP),instr(1,Trim(SPSHABLON.CodNP),\" \"))  as naim FROM spshablon WHERE "
                   "spshablon.idsh=") +
               id + QStringLiteral(";");
    } else if (kind_ == kBlankKind) {
        sql_ = QStringLiteral("select * from blank where idbl=") + id + QStringLiteral(";");
    } else if (!find) {
        const QString table = app::CatalogueTableName(kind_);
        const QString key = kind_ == 0 ? app::CatalogueDetailKeyField(0) : app::CatalogueKeyField(kind_);
        sql_ = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ((") + table + QStringLiteral(".") +
               key + QStringLiteral(")=") + id + QStringLiteral(");");
    }

    // The row must still exist.
    if (!find && recordId_ >= 1) {
        bool exists = false;
        try {
            // A missing database is thrown as a plain exception to reach the second handler below,
            // which has its own message.
            if (!AppDatabase)
                throw std::runtime_error("no database");
            try {
                recordset_ = AppDatabase->OpenRecordset(sql_, dao::dbOpenDynaset);
            } catch (const dao::DaoError&) {
                // Other kinds have no second form of the query; the rethrown error goes to the
                // outer handler and is shown there.
                if (kind_ != kSpecialityCodeKind)
                    throw;
                // A stored text without a blank cannot be cut by the query; the card splits it itself.
                sql_ = QStringLiteral("SELECT * FROM spshablon WHERE spshablon.idsh=") + id + QStringLiteral(";");
                recordset_ = AppDatabase->OpenRecordset(sql_, dao::dbOpenDynaset);
            }
            exists = recordset_ && !recordset_->Eof();
        } catch (const dao::DaoError& e) {
            ui::Dialogs::Message(QStringLiteral("Не удалось прочитать запись: ") + e.description(), ui::Buttons::OK,
                                 ui::Icon::Warning, {}, parent);
            return false;
        } catch (const std::exception&) {
            ui::Dialogs::Message(QStringLiteral("Не удалось прочитать запись: нет открытой базы данных."),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, parent);
            return false;
        }
        if (!exists) {
            ui::Dialogs::Message(QStringLiteral("Не найдена ") +
                                     (copy_ ? QStringLiteral("копируемая") : QStringLiteral("редактируемая")) +
                                     QStringLiteral(" запись. Обновите окно (F5), выделите другую строку."),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, parent);
            recordset_.reset();
            return false;
        }
    }
    if (kind_ == kReceiptKind && recordId_ > 0)
        editingStoredReceipt_ = true;
    return true;
}

// False on a new card and on the find card, which have no recordset, so Read gives them an absent
// value without touching the database.
bool CardRow::Has() const
{
    return recordset_ && recordset_->IsOpen() && !recordset_->Eof();
}

// `present` separates a column that is not there from one that holds Null; the latter comes back
// present with a Null value.
RowValue CardRow::Read(const QString& field) const
{
    RowValue r;
    if (!Has() || field.isEmpty())
        return r;
    try {
        // These two names are cut from CodNP even when the query supplies columns so named, so
        // both forms of the query give the same result. "12 Name" gives "12" and " Name"; "12"
        // gives "12" and an empty name.
        if (kind_ == kSpecialityCodeKind && (field.compare(QLatin1String("code"), Qt::CaseInsensitive) == 0 ||
                                             field.compare(QLatin1String("naim"), Qt::CaseInsensitive) == 0)) {
            // The stored "code name" split at its first blank; a text without one is all code.
            const QString whole = TrimBlanks(recordset_->Fields(QStringLiteral("CodNP")).Value().toString());
            const int blank = int(whole.indexOf(QLatin1Char(' ')));
            const bool code = field.compare(QLatin1String("code"), Qt::CaseInsensitive) == 0;
            r.value = code ? (blank < 0 ? whole : whole.left(blank)) : (blank < 0 ? QString() : whole.mid(blank));
            r.present = true;
            return r;
        }
        // A column the table lacks is an ordinary answer here: the value stays absent and nothing
        // is thrown.
        if (!recordset_->FieldIndex(field))
            return r;
        r.value = recordset_->Fields(field).Value();
        r.present = true;
    } catch (const std::exception&) {
        r.present = false;
    }
    return r;
}

// The pointer serves only as a key and is not followed; a second call for the same control
// replaces the first.
void CardRow::NoteLoadedText(const QWidget* control, const dao::FieldValue& stored, const QString& shown)
{
    loadedTexts_[control] = LoadedText{stored, shown};
}

// Compares texts, not keystrokes: a text changed and typed back counts as untouched. A Null shown
// as an empty text comes back as Null while the box is empty, not as an empty string.
std::optional<dao::FieldValue> CardRow::UntouchedValue(const QWidget* control, const QString& shown) const
{
    const auto it = loadedTexts_.find(control);
    if (!control || it == loadedTexts_.end() || shown != it->second.shown)
        return std::nullopt;
    return it->second.stored;
}

}  // namespace card
