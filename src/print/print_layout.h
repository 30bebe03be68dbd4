#pragma once
// The layout of the print-parameters dialog's kind buttons for a document family: which of the
// sixteen buttons show, their captions and Tops, and the places of the controls below them, in
// twips. A pure function of the family, the student's document type and the honours flag.
#include <QString>

#include <array>

namespace print {

inline constexpr int kKindCount = 16;
inline constexpr int kKindButtonHeight = 255;
inline constexpr int kFrameTop = 480;
inline constexpr int kDesignClientHeight = 7065;
// The window's outer height counts the caption and borders on top of the client area.
inline constexpr int kNonClientHeight = 435;
inline constexpr int kDesignOuterHeight = kDesignClientHeight + kNonClientHeight;

struct KindButton {
    bool visible = false;
    int top = 0;        // inside the frame
    QString caption;
};

struct PrintLayout {
    std::array<KindButton, kKindCount> kinds;
    int command5Top = 5640;   // "Настроить шаблон"
    int command4Top = 5640;   // "Открыть шаблон"
    int combo1Top = 6000;     // template box
    int command3Top = 6000;   // "..."
    int label1Top = 6480;     // status of the template check
    int frameHeight = 6855;
    int outerHeight = kDesignOuterHeight;
};

// The designed captions of the kind buttons (index 0..15).
QString DesignKindCaption(int index);

PrintLayout ComputePrintLayout(int docFamily, int studentDocType, bool honours);

}  // namespace print
