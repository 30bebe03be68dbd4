/*
 * Builds the toolbar of a list as a plain value. ToolbarDefinition gives the full set of buttons
 * and menu items with their starting state; LayoutToolbar takes a fresh copy and adjusts it by
 * kind, family and table descriptor. Its steps run in order and a later one overrides an earlier
 * one, so moving a step can change the result. Buttons and items are mostly found by key, so the
 * keys used in the steps have to exist in the definition.
 */
#include "refbook/toolbar_layout.h"

#include "refbook/descriptors.h"

#include <initializer_list>

namespace refbook {

// An empty key finds nothing, even though separators carry one. The pointer leads into the menu
// itself and lasts until items are added or removed.
ToolbarMenuItem* ToolbarButton::Item(const QString& itemKey)
{
    for (auto& i : menu)
        if (!i.key.isEmpty() && i.key == itemKey)
            return &i;
    return nullptr;
}

const ToolbarMenuItem* ToolbarButton::Item(const QString& itemKey) const
{
    // The search itself changes nothing, so casting const away is harmless, and the result is
    // const again for the caller.
    return const_cast<ToolbarButton*>(this)->Item(itemKey);
}

// Looks at the buttons alone, not into their menus. That matters for "keyBook", which is a button,
// an item of its own menu and an item of the "PrintV" menu.
ToolbarButton* ToolbarState::Button(const QString& key)
{
    for (auto& b : buttons)
        if (!b.key.isEmpty() && b.key == key)
            return &b;
    return nullptr;
}

const ToolbarButton* ToolbarState::Button(const QString& key) const
{
    return const_cast<ToolbarState*>(this)->Button(key);
}

namespace {

using S = ButtonStyle;

// Sets neither width nor enabled, which keep the defaults of ToolbarButton. Texts pass through
// fromUtf8 because the tooltips are Cyrillic literals.
ToolbarButton Btn(int pos, const char* key, S style, const char* tooltip, bool shown,
                  std::initializer_list<ToolbarMenuItem> menu = {})
{
    ToolbarButton b;
    b.position = pos;
    b.key = QString::fromUtf8(key);
    b.style = style;
    b.tooltip = QString::fromUtf8(tooltip);
    b.visible = shown;
    b.menu = menu;
    return b;
}

ToolbarMenuItem It(const char* key, const char* text, bool shown)
{
    return ToolbarMenuItem{QString::fromUtf8(key), QString::fromUtf8(text), shown, true};
}

bool In(int v, std::initializer_list<int> set)
{
    for (int x : set)
        if (x == v)
            return true;
    return false;
}

}  // namespace

// The order of the "PrintV" menu is part of the contract: LayoutToolbar shows its first 15 items
// by index, from "keyDp" (0) to "keyPrilSvid" (14). An item inserted among them pushes
// "keyPrilSvid" out of that range, so new ones belong after it, or the loops have to change too.
ToolbarState ToolbarDefinition()
{
    ToolbarState t;
    t.buttons = {
        Btn(1, "keyAdd", S::Button, "Новая строка", true),
        Btn(2, "keyEdit", S::Button, "Изменить", true),
        Btn(3, "keyCopy", S::Button, "Копировать", true),
        Btn(4, "keyDel", S::Button, "Удалить", true),
        Btn(5, "", S::Separator, "", true),
        Btn(6, "keyImp", S::Button, "Импорт", true),
        Btn(7, "keyImpVed", S::Button, "Импорт из ведомости", false),
        Btn(8, "", S::Separator, "", true),
        Btn(9, "keyCopyTo", S::Button, "Скопировать из учебного плана", true),
        Btn(10, "PrintV", S::DropDown, "Печать документов", true,
            {
                It("keyDp", "Титул диплома", true),
                It("keyPr", "Приложение к диплому", true),
                It("keyAk", "Академическая справка", true),
                It("keyAkPril", "Приложение академической справки", false),
                It("keyMed1", "Медицинский сертификат", false),
                It("keyDokPer", "Титул диплома ПК", true),
                It("keyPrilPK", "Приложение диплома ПК", true),
                It("keyUdov", "Удостоверение", true),
                It("keySvidetel", "Титул свидетельства", true),
                It("keySvidetelPril", "Приложение к свидетельству", true),
                It("keySvidetelAuto", "Свидетельство автошколы", true),
                It("keyTitAtt", "Титул аттестата", false),
                It("keyPrilAtt", "Приложение к аттестату", false),
                It("keyTitSvid", "Титул свидетельства РК", false),
                It("keyPrilSvid", "Приложение к свидетельству РК", false),
                It("", "-", true),
                It("keyDr", "Другой документ", true),
                It("ksepp", "-", false),
                It("keyBook", "Книга регистрации выдаваемых документов", false),
                It("keyBookMed", "Книга учета выданных сертификатов", false),
                It("keyBookAkadem", "Книга выданных академических справок", false),
                It("keySvidet", "Книга выданных свидетельств", false),
                It("keySvidetAuto", "Книга выданных свидетельств автошколы", false),
                It("keyBookPerep", "Книга регистрации выданных документов переподготовки", false),
                It("keyFRDO", "Выгрузка данных в ФРДО", false),
                It("keySepSch", "-", false),
                It("keyVedOcen", "Ведомость с оценками", false),
                It("keySchablon", "Шаблон для импорта оценок", true),
            }),
        Btn(11, "keyCopItog", S::Button, "Скопировать из учебного плана в итоговые оценки", false),
        Btn(12, "PrintV2", S::Button, "Печать документов", false),
        Btn(13, "PrintV3", S::DropDown, "Печать акта о списании бланков", false,
            {
                It("keyPrintAct", "Акт о списании бланков", false),
                It("keyBookBlank", "Книга учета бланков", false),
            }),
        Btn(14, "keySep", S::Separator, "", true),
        Btn(15, "keyli", S::Placeholder, "", true),
        Btn(16, "keySepUD", S::Separator, "", false),
        Btn(17, "keyUp", S::Button, "Переместить строку вверх", false),
        Btn(18, "keyDown", S::Button, "Переместить строку вниз", false),
        Btn(19, "keySepKA", S::Separator, "", false),
        Btn(20, "keyBall5", S::Button, "Оценка 5 (отлично)", false),
        Btn(21, "keyBall4", S::Button, "Оценка 4 (хорошо)", false),
        Btn(22, "keyBall3", S::Button, "Оценка 3 (удовлетворительно)", false),
        Btn(23, "keyBallZ", S::Button, "Оценка Зачтено", true),
        Btn(24, "keyBallX", S::Button, "Символ Х", true),
        Btn(25, "keySepKB", S::Separator, "", false),
        Btn(26, "keyTotal", S::Button, "Рассчитать итого часов", false),
        Btn(27, "keySepKC", S::Separator, "", false),
        Btn(28, "keyBook", S::DropDown, "Книги выдаваемых документов", false,
            {
                It("keyBook", "Книга регистрации выдаваемых документов", true),
                It("keyBookMed", "Книга учета выданных сертификатов", true),
                It("keyBooksvid", "Книга выданных свидетельств", true),
                It("keyBooksvidAuto", "Книга регистрации выданных свидетельств автошколы", true),
                It("keyBookakad", "Книга выданных академических справок", true),
                It("keyBookPerep", "Книга &регистрации выдаваемых документов переподготовки", true),
            }),
        Btn(29, "keyFillFrdo", S::DropDown, "Заполнить данные ФРДО для студентов этой группы", true,
            {
                It("keyAddFrdo", "Заполнить данные ФРДО", true),
                It("keyAddFrdoDpo", "Заполнить данные ФРДО ДПО", true),
                It("keyAddFrdopo", "Заполнить данные ФРДО ПО", true),
            }),
    };
    // The starting width of the placeholder. LayoutToolbar raises it to 6200 for kind 5 and for
    // kind 0 with family 0 or 1. The lookup works only once the list above is assigned.
    t.Button(QStringLiteral("keyli"))->width = 2980;
    return t;
}

// Fills the descriptor from kind and family itself; a caller that already holds one can use the
// other overload and spare that work.
ToolbarState LayoutToolbar(int kind, int family, const QString& docTemplateName4)
{
    return LayoutToolbar(kind, family, docTemplateName4, FillTableDescriptor(kind, family, false));
}

// docTemplateName4 matters for kind 3 alone, where it becomes the text of "keyAk".
ToolbarState LayoutToolbar(int kind, int family, const QString& docTemplateName4, const TableDescriptor& descriptor)
{
    ToolbarState t = ToolbarDefinition();
    // Dereferences the lookup unchecked, as item does below, so a key missing from
    // ToolbarDefinition means a null pointer here. Renaming a key there calls for the same change
    // in these steps.
    auto btn = [&](const char* key) -> ToolbarButton& { return *t.Button(QString::fromUtf8(key)); };
    // This reference and the next point into t.buttons. The steps may change fields of buttons but
    // must not add or remove any, or both would dangle.
    ToolbarButton& printV = btn("PrintV");
    ToolbarButton& book = btn("keyBook");
    // Searches the "PrintV" menu only: item("keyBook") is the entry there, while btn("keyBook") is
    // the separate drop-down button.
    auto item = [&](const char* key) -> ToolbarMenuItem& { return *printV.Item(QString::fromUtf8(key)); };
    auto show = [&](std::initializer_list<const char*> keys, bool on) {
        for (const char* k : keys)
            item(k).visible = on;
    };
    auto showButtons = [&](std::initializer_list<const char*> keys, bool on) {
        for (const char* k : keys)
            btn(k).visible = on;
    };

    // Settings of the descriptor.
    if (descriptor.showImportSheet)
        btn("keyImpVed").visible = true;
    // An empty tooltip in the descriptor means no change, and the text of the definition stays.
    if (!descriptor.copyToTooltip.isEmpty())
        btn("keyCopyTo").tooltip = descriptor.copyToTooltip;

    // 1.
    btn("keyFillFrdo").visible = false;
    // No later step shows this item or "keyFillFrdo" again, and the loops over the first 15 items
    // do not reach it, so both are hidden in every result.
    item("keySchablon").visible = false;
    btn("keyBallX").visible = kind == 0;
    // 2.
    if (In(kind, {12, 17, 19})) {
        btn("keyImp").visible = false;
        t.At(5).visible = false;
    }
    // 3.
    item("keyFRDO").visible = false;
    for (const char* k : {"keyBook", "keyBooksvid", "keyBookakad", "keyBookPerep"})
        book.Item(QString::fromUtf8(k))->visible = true;
    // The one item of this menu that ends up hidden; the others are visible whatever the kind.
    book.Item(QStringLiteral("keyBooksvidAuto"))->visible = false;
    // 4.
    printV.visible = In(kind, {0, 3});
    btn("keyCopItog").visible = kind == 5;
    btn("keyCopyTo").visible = In(kind, {0, 5});
    // As with "PrintV" above, kinds other than 0 and 3 hide the whole button, so the state of its
    // items does not show for them.
    book.visible = In(kind, {0, 3});
    if (kind == 0) {
        // A family without a case, such as 1, keeps the tooltip of the definition, although step
        // 10 treats families 0 and 1 alike.
        switch (family) {
        case 0: book.tooltip = QStringLiteral("Книга выданных документов"); break;
        case 2: book.tooltip = QStringLiteral("Книга выданных документов переподготовки"); break;
        case 3: book.tooltip = QStringLiteral("Книга выданных свидетельств"); break;
        case 4: book.tooltip = QStringLiteral("Книга выданных академических справок"); break;
        default: break;
        }
    }
    // 5.
    show({"keySvidetel", "keySvidetelPril", "keySvidetelAuto"}, true);
    // 6.
    if (kind == 21) {
        btn("keyImp").visible = false;
        t.At(5).visible = false;
        btn("keyCopy").visible = false;
        ToolbarButton& p3 = btn("PrintV3");
        p3.visible = true;
        p3.tooltip = QStringLiteral("Печать отчета об использовании бланков");
        // Shown but disabled, and nothing below enables it. Its two menu items also stay hidden,
        // as the definition has them.
        p3.enabled = false;
    }
    // 7.
    btn("keySep").visible = In(kind, {0, 3, 5, 21});
    // These calls write both true and false, so the starting visibility in the definition does not
    // count for the buttons named. Kind 5, for example, gets the move buttons and "keyTotal" but
    // no grade buttons, while kind 0 gets them all.
    showButtons({"keySepUD", "keyUp", "keyDown"}, In(kind, {0, 5}));
    btn("keySepKA").visible = In(kind, {0, 3});
    showButtons({"keyBall5", "keyBall4", "keyBall3", "keyBallZ", "keySepKC"}, kind == 0);
    showButtons({"keySepKB", "keyTotal"}, In(kind, {0, 5}));
    // Not the last word for kind 0: with family 0 or 1 the loop in step 10 shows this item again,
    // as it is number 4 of the first 15. For families 2 to 4 it stays hidden.
    item("keyMed1").visible = kind == 3;
    // 8.
    if (kind == 5)
        btn("keyli").width = 6200;
    // 9.
    if (kind == 3) {
        // Indexes 0 to 14, which also brings up items the definition hides, such as "keyAkPril"
        // and "keyTitAtt". The separator at index 15 is visible from the start.
        for (int i = 0; i < 15; ++i)
            printV.menu[size_t(i)].visible = true;
        // Taken over unconditionally, so an empty name leaves the item without a text.
        item("keyAk").text = docTemplateName4;
    }
    // 10.
    if (kind == 0) {
        // Each case states only what differs from the state reached so far. Step 5 has already
        // shown the three "keySvidetel" items, which is why families 2 to 4 have to hide those
        // they do not want.
        switch (family) {
        case 0:
        case 1:
            for (int i = 0; i < 15; ++i)
                printV.menu[size_t(i)].visible = true;
            // "ksepp" and "keyBook" stand at indexes 17 and 18, beyond the loop, and need showing
            // by key. "ksepp" is the separator above the book entries, so each case that shows a
            // book shows it too.
            show({"keyBook", "ksepp"}, true);
            item("keyBook").text = QStringLiteral("Книга выданных документов");
            btn("keyli").width = 6200;
            break;
        case 2:
            show({"keyDokPer", "keyPrilPK", "keyUdov", "keyBook", "ksepp"}, true);
            show({"keySvidetel", "keySvidetelPril", "keySvidetelAuto", "keyDp", "keyPr", "keyAk", "keyMed1",
                  "keyBookMed", "keyBookAkadem"},
                 false);
            // Changes the entry in the "PrintV" menu; the item with the same key under the
            // "keyBook" button keeps its own text.
            item("keyBook").text = QStringLiteral("Книга выданных документов переподготовки");
            break;
        case 3:
            // "keySvidetelAuto" is left out here and hidden below, so of the three items from step
            // 5 two remain. "keyDr" is in neither list and stays visible, as it does for the other
            // families.
            show({"keySvidetel", "keySvidetelPril", "ksepp", "keySvidet"}, true);
            show({"keyDokPer", "keyPrilPK", "keyUdov", "keySvidetelAuto", "keyDp", "keyPr", "keyAk", "keyMed1",
                  "keyBookMed", "keyBookAkadem"},
                 false);
            break;
        case 4:
            // The only case that shows "keyAkPril" by key; families 0 and 1 get it through the
            // loop.
            show({"keyAk", "keyAkPril", "ksepp", "keyBookAkadem"}, true);
            item("keyAk").text = QStringLiteral("Титул академической справки");
            show({"keyDokPer", "keyPrilPK", "keyUdov", "keySvidetel", "keySvidetelPril", "keySvidetelAuto", "keyDp",
                  "keyPr", "keyMed1", "keyBookMed", "keyBook"},
                 false);
            break;
        // Any other family keeps the menu as steps 1 to 8 left it: no book entry and no "ksepp",
        // but "keyDp", "keyPr" and "keyAk" visible from the definition.
        default:
            break;
        }
    }
    return t;
}

}  // namespace refbook
