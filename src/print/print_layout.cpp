/*
 * Starts from a table of designed positions and rewrites it for one document family, giving the
 * visibility, caption and top of sixteen buttons and the places of the controls below them.
 * Nothing is kept between calls, so the same arguments and kind names give the same layout. A
 * switch on the family moves, hides and renames buttons; in most branches the last button's top
 * then fixes the controls and the frame and window heights. A family without a branch keeps the
 * designed places.
 */
#include "print/print_layout.h"

#include "shell/catalogue.h"

namespace print {

namespace {

struct Design {
    const char* caption;
    int top;
    bool visible;
};

// Row order is the button index used throughout the layout code, so rows can't be reordered on
// their own. Tops don't follow that order: index 3 sits at 3240, below index 4 at 1440.
constexpr Design kDesign[kKindCount] = {
    {"Вкладыш в диплом", 240, true},
    {"Приложение к диплому", 540, true},
    {"Академическая справка", 840, true},
    {"Прочее", 3240, true},
    {"Медицинский сертификат", 1440, true},
    {"Титул диплома ПК", 2040, true},
    {"Приложение к диплому ПК", 2340, true},
    {"Удостоверение", 2640, true},
    {"Титул свидетельства", 2940, false},
    {"Приложение к свидетельству", 3540, false},
    {"Приложение академической справки", 1140, false},
    {"Титул аттестата", 3840, false},
    {"Приложение к аттестату", 4140, false},
    {"Титул свидетельства РК", 4440, false},
    {"Приложение к свидетельству РК", 4740, false},
    {"Свидетельство автошколы", 1740, false},
};

// The kind-name table, counted from 0 as the dialog uses it.
QString KindName(int i)
{
    // The catalogue is asked with numbers from 1, so index 0 here becomes 1 there.
    return app::DocTemplateName(i + 1);
}

}  // namespace

QString DesignKindCaption(int index)
{
    return (index >= 0 && index < kKindCount) ? QString::fromUtf8(kDesign[index].caption) : QString();
}

PrintLayout ComputePrintLayout(int docFamily, int studentDocType, bool honours)
{
    PrintLayout l;
    auto& o = l.kinds;
    for (int i = 0; i < kKindCount; ++i)
        o[std::size_t(i)] = {kDesign[i].visible, kDesign[i].top, QString::fromUtf8(kDesign[i].caption)};
    const int h = kKindButtonHeight;

    // Names 0 and 1 share button 0, chosen by honours, so buttons 1 and 2 take the names one
    // higher than their own index, while button 4 takes name 4.
    auto diplomaCaptions = [&] {
        o[0].caption = KindName(honours ? 1 : 0);
        o[1].caption = KindName(2);
        o[2].caption = KindName(3);
        o[4].caption = KindName(4);
    };
    auto show = [&](std::initializer_list<int> indexes, bool visible) {
        for (int i : indexes)
            o[std::size_t(i)].visible = visible;
    };
    // Call only after o[3].top is final, since every value here derives from it. For family 2,
    // 1195 gives command4Top 1570, command3Top 1930, label1Top 2410, frameHeight 2715 and
    // outerHeight 3675.
    auto tail = [&] {
        l.command4Top = o[3].top + h + 120;
        l.command5Top = l.command4Top;
        l.command3Top = l.command4Top + 360;
        l.combo1Top = l.command3Top;
        l.label1Top = l.combo1Top + 480;
        l.frameHeight = l.label1Top + 255 + 50;
        l.outerHeight = kFrameTop + l.frameHeight + 480;
    };

    switch (docFamily) {
    case -1:
    case 0: {
        diplomaCaptions();
        for (int i = 0; i < kKindCount; ++i)
            o[std::size_t(i)].visible = i != 15;
        int top = 240;
        // The list is the order on screen, in steps of 300: button 10 follows 2, and button 3
        // comes last at 240 + 14 * 300 = 4440.
        for (int i : {0, 1, 2, 10, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 3}) {
            o[std::size_t(i)].top = top;
            top += 300;
        }
        l.command5Top = o[3].top + h + 50;
        l.command4Top = l.command5Top;
        l.combo1Top = l.command4Top + 315 + 50;
        l.command3Top = l.combo1Top;
        l.frameHeight = 5600;
        l.outerHeight = 6800;
        break;
    }
    case 1:
        if (studentDocType >= 0 && studentDocType <= 2)
            o[0].caption = KindName(honours ? 1 : 0);
        else if (studentDocType == 3)
            o[0].caption = QStringLiteral("Титул аттестата");
        else
            o[0].caption = QStringLiteral("Титул свидетельства РК");
        if (studentDocType == 4) {
            o[1].visible = false;
            o[14].visible = true;
            o[14].top = o[1].top;
        } else if (studentDocType == 3) {
            o[1].visible = false;
            o[12].visible = true;
            o[12].top = o[1].top;
        } else {
            o[1].caption = KindName(2);
        }
        o[2].visible = false;
        o[4].caption = KindName(4);
        // Button 10 is hidden here; only its designed top, 1140, is borrowed, which puts button 3
        // at 1495.
        o[4].top = o[10].top;
        show({5, 6, 7, 8, 9, 10}, false);
        o[3].top = o[4].top + h + 100;
        tail();
        break;
    case 2:
        show({0, 1, 2, 4, 9, 8, 10}, false);
        show({5, 6, 7}, true);
        o[5].top = o[0].top;
        o[6].top = o[1].top;
        o[7].top = o[2].top;
        o[3].top = o[7].top + h + 100;
        tail();
        break;
    case 3:
        show({0, 1, 2, 4, 5, 6, 7, 10}, false);
        show({8, 9}, true);
        o[8].top = o[0].top;
        o[9].top = o[1].top;
        o[3].top = o[1].top + h + 100;
        tail();
        break;
    case 4:
        o[2].caption = KindName(3);
        o[10].visible = true;
        show({5, 6, 7, 8, 9, 0, 4, 1}, false);
        o[2].top = o[0].top;
        o[10].top = o[0].top + h;
        o[3].top = o[10].top + h;
        tail();
        break;
    case 5:
        diplomaCaptions();
        // Each top builds on the one above, so these lines must run downwards. Paired buttons
        // touch (240, then 495), and groups are set apart by 120 or 150.
        o[1].top = o[0].top + h;
        o[2].top = o[1].top + h + 150;
        o[10].top = o[2].top + h + 120;
        o[4].top = o[10].top + h + 150;
        o[11].top = o[4].top + h + 150;
        o[12].top = o[11].top + h;
        o[13].top = o[12].top + h + 150;
        o[14].top = o[13].top + h;
        o[3].top = o[14].top + h + 150;
        show({11, 12, 13, 14}, true);
        show({5, 6, 7, 8, 9}, false);
        o[10].visible = true;
        tail();
        break;
    default:
        break;
    }
    // Set after the switch so that it holds for every family, while DesignKindCaption still
    // returns the table's caption for index 3.
    o[3].caption = QStringLiteral("Другой документ");
    return l;
}

}  // namespace print
