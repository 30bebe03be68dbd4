/*
 * Routes the drop-down items of a reference window to registration books and printed documents. A
 * click ends in Toolbar1_ButtonMenuClick, which tries the key as a book first and as an entry of
 * the document table second. Documents reach the print dialog through shared app state, so kind,
 * record id and family are stored before the dialog is opened. The sign of the id left by SetIds
 * decides between printing and a warning.
 */
#include "refbook/reference_book_menus.h"

#include "data/log.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/toolbar.h"
#include "refbook/combo_lists.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "refbook/reference_commands.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/window_openers.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

namespace refbook {

namespace {

struct DocumentItem {
    const char* key;
    int kind;         // -1: CurPrintDocKind unchanged (the FRDO items)
    bool resetType;   // CurStudentDocType := 0
};

const DocumentItem kDocumentItems[] = {
    {"keyDp", 1, true},        {"keyPr", 2, true},          {"keyAk", 3, true},         {"keyAkPril", 11, false},
    {"keyMed1", 5, true},      {"keyMed", 5, true},         {"keyDokPer", 6, false},    {"keyPrilPK", 7, false},
    {"keyUdov", 8, false},     {"keySvidetel", 9, false},   {"keySvidetelPril", 10, false},
    {"keySvidetelAuto", 16, false}, {"keyTitAtt", 12, false}, {"keyPrilAtt", 13, false}, {"keyTitSvid", 14, false},
    {"keyPrilSvid", 15, false}, {"keyDr", 4, true},        {"keyFRDO", -1, false},     {"keyAddFrdo", -1, false},
    {"keyAddFrdoDpo", -1, false}, {"keyAddFrdopo", -1, false},
};

const DocumentItem* FindDocumentItem(const QString& key)
{
    for (const DocumentItem& d : kDocumentItems)
        if (key == QLatin1String(d.key)) return &d;
    return nullptr;
}

void Warn(const QString& text)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning);
}

}  // namespace

int BookKindOfMenuItem(const QString& key, int spravKind, int docFamily)
{
    // In a window of kind 0, family 2 gives book 2 and family 0 gives 5; a window of another kind
    // gets 0 whatever its family.
    if (key == QLatin1String("keyBook")) {
        if (spravKind != 0) return 0;
        return docFamily == 0 ? 5 : docFamily;
    }
    if (key == QLatin1String("keyBookMed")) return 1;
    // The family is returned as it stands, so it must not be negative: callers take a result below
    // 0 for an item that opens no book.
    if (key == QLatin1String("keyBookAkadem") || key == QLatin1String("keySvidet")) return docFamily;
    if (key == QLatin1String("keySvidetAuto") || key == QLatin1String("keyBooksvidAuto")) return 6;
    if (key == QLatin1String("keyBookPerep")) return 2;
    if (key == QLatin1String("keyBooksvid")) return 3;
    if (key == QLatin1String("keyBookakad")) return 4;
    return -1;
}

void OpenRegistrationBook(ReferenceWindow& w, int bookKind)
{
    // Cleared first, so that a group named for an earlier book does not carry over when this
    // window has no filter list or no choice in it.
    app::PfmPreselectGroupId = 0;
    if (app::CatalogueFilterListKind(w.WindowKind) > 0)
        if (const auto id = SelectedItemData(w.Cm1[0])) app::PfmPreselectGroupId = *id;
    if (shell::Openers().OpenRegistrationBookWindow) shell::Openers().OpenRegistrationBookWindow(bookKind);
}

void Toolbar1_ButtonMenuClick(ReferenceWindow& w, const QString& key, const QString& text)
{
    WriteLog(QStringLiteral("Кнопка тулбара ") + text + QStringLiteral(" (") + w.Caption() + QLatin1Char(')'));
    const int book = BookKindOfMenuItem(key, w.WindowKind, w.WindowFamily);
    if (book >= 0) {
        OpenRegistrationBook(w, book);
        return;
    }
    const DocumentItem* item = FindDocumentItem(key);
    if (!item) return;
    // An item of kind -1 leaves the kind as the last document item or print command set it.
    if (item->kind >= 0) app::CurPrintDocKind = item->kind;
    if (item->resetType) app::CurStudentDocType = 0;
    SetIds(w);
    if (app::CurRecordId > 0) {
        app::CurDocFamily = w.WindowFamily;
        if (shell::Openers().ShowPrintParameters) shell::Openers().ShowPrintParameters();
        w.Form_Activate();
    } else if (app::CurRecordId < 0) {
        // A list the database failed is not an empty one: its failure is told again.
        if (const QString failure = w.Спр->Model()->ReadFailure(); !failure.isEmpty())
            Warn(failure);
        else
            Warn(QStringLiteral("Список студентов пуст. Сначала заполните список студентов и введите итоговые оценки, после "
                                "чего можно будет распечатать документы."));
    } else {
        Warn(QStringLiteral("Сначала выберите студента, для которого необходимо печатать документы."));
    }
}

void InstallBookMenus(ReferenceWindow& w)
{
    // Both openers are looked at once, while the window is set up, so they have to be in place by
    // then for the items to be enabled.
    const bool canOpenBooks = bool(shell::Openers().OpenRegistrationBookWindow);
    const bool canPrint = bool(shell::Openers().ShowPrintParameters);
    for (const char* buttonKey : {"PrintV", "keyBook", "keyFillFrdo"}) {
        QAction* button = w.ToolbarButton(QString::fromLatin1(buttonKey));
        QMenu* menu = button ? ui::ButtonMenu(button) : nullptr;
        if (!menu) continue;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator()) continue;
            const QString key = ui::KeyOf(item);
            const bool isBook = BookKindOfMenuItem(key, w.WindowKind, w.WindowFamily) >= 0;
            if (!isBook && !FindDocumentItem(key)) continue;
            item->setEnabled(isBook ? canOpenBooks : canPrint);
            // The window is the connection's context, so the handler goes with it and the captured
            // reference is not used afterwards. The text is read at the click, so the log shows
            // the caption of that moment.
            QObject::connect(item, &QAction::triggered, &w, [&w, item, key] {
                Toolbar1_ButtonMenuClick(w, key, item->text());
            });
        }
    }
}

}  // namespace refbook
