#include "card/find_card.h"

#include "card/card_dialog.h"
#include "card/card_fields.h"
#include "card/field_tables.h"
#include "card/frame_shift_window.h"
#include "card/template_picker.h"
#include "shell/app_state.h"
#include "shell/child_window.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace card {

namespace {

constexpr int kPage = 0;
constexpr int kTextRow = 0;
constexpr int kFieldRow = 2;
constexpr int kDirectionRow = 3;
constexpr int kWholeWordRow = 4;
constexpr int kAllSectionsRow = 5;

// The item data of the chosen entry; the first entry when none is chosen.
int ChosenData(const CardFields& card, int row)
{
    if (auto data = card.ListData(kPage, row))
        return int(*data);
    return card.ListCount(kPage, row) > 0 ? int(card.ListItemData(kPage, row, 0)) : 0;
}

}  // namespace

void FindNext(CardFields& card)
{
    // History: every distinct text once, exactly as typed.
    const QString text = card.Text(kPage, kTextRow);
    bool known = false;
    for (int i = 0; i < card.ListCount(kPage, kTextRow) && !known; ++i)
        known = card.ListItemText(kPage, kTextRow, i) == text;
    if (!known)
        card.AddListItem(kPage, kTextRow, text, 0);

    // The window searched: the first loaded one with the caption the search was opened for.
    shell::MainWindow* main = shell::TheMainWindow();
    QMdiSubWindow* window = main ? main->FindChildByCaption(app::SearchCaption) : nullptr;
    if (!window) {
        // It was closed while the card was open: the card stays for another try.
        shell::SetStatusText(QStringLiteral("Окно поиска закрыто."));
        return;
    }
    app::SearchWindow = window;
    window->show();
    if (main->MdiArea())
        main->MdiArea()->setActiveSubWindow(window);
    card.HideCard();

    app::SearchText = text;
    app::SearchFieldId = ChosenData(card, kFieldRow);
    app::SearchDirection = ChosenData(card, kDirectionRow);
    app::SearchAllSections = card.Checked(kPage, kAllSectionsRow);
    app::SearchWholeWord = card.Checked(kPage, kWholeWordRow);

    shell::ChildWindow* child = shell::AsChildWindow(window);
    if (!child)
        return;
    QString searched = text;
    int field = app::SearchFieldId, direction = app::SearchDirection;
    int allSections = app::SearchAllSections, wholeWord = app::SearchWholeWord;
    // A failed search is told as the failure of "Найти далее" (the card's OK), in the error's own words.
    main->RunCommand(QStringLiteral("mnuPoiskd"), main, [&] {
        child->поиск(searched, field, direction, allSections, wholeWord, app::SearchPosition);
    });
}

void InstallFindAndTemplateRules(CardHooks& hooks)
{
    hooks.findNext = &FindNext;
    hooks.browseTemplate = &BrowseTemplate;
}

namespace {

struct LoadedCard {
    QPointer<CardDialog> card;
    int kind = 0;
    QString caption;
};

LoadedCard& Loaded()
{
    static LoadedCard loaded;
    return loaded;
}

}  // namespace

CardDialog* LoadedFindCard() { return Loaded().card.data(); }

bool FindCardLoaded() { return !Loaded().card.isNull(); }

void CloseFindCard()
{
    if (CardDialog* card = Loaded().card.data()) {
        Loaded().card = nullptr;
        card->hide();
        card->deleteLater();
    }
}

void ShowFindCard()
{
    LoadedCard& loaded = Loaded();
    if (loaded.card && loaded.kind == app::SearchSpravKind && loaded.caption == app::SearchCaption) {
        loaded.card->show();
        loaded.card->raise();
        loaded.card->activateWindow();
        return;
    }
    CloseFindCard();
    app::CurSpravKind = kFindCardKind;
    auto* card = new CardDialog(shell::TheMainWindow());
    card->setAttribute(Qt::WA_DeleteOnClose);   // Cancel and the close box unload it
    if (!card->Load()) {
        delete card;
        return;
    }
    loaded.card = card;
    loaded.kind = app::SearchSpravKind;
    loaded.caption = app::SearchCaption;
    card->setModal(false);
    card->show();
    card->raise();
    card->activateWindow();
}

void RegisterFindAndFrameShiftOpeners()
{
    shell::WindowOpeners& o = shell::Openers();
    o.ShowFindCard = &ShowFindCard;
    o.FindCardLoaded = &FindCardLoaded;
    o.CloseFindCard = &CloseFindCard;
    // The record card and the Find card are one window: opening a row's card unloads the Find card.
    if (auto showRecordCard = o.ShowRecordCard) {
        o.ShowRecordCard = [showRecordCard] {
            CloseFindCard();
            showRecordCard();
        };
    }
    o.ShowTemplateFrameShift = &ShowTemplateFrameShift;
}

}  // namespace card
