#pragma once
// The toolbar of the reference-book window as a state table: the 29 buttons in their fixed
// order, the items of the four drop-down buttons, and the layout rules that show, hide and
// retitle them for a window's kind and family. Pure data; the window builds its toolbar from it.
#include <QString>

#include <vector>

namespace refbook {

struct TableDescriptor;

enum class ButtonStyle { Button, Separator, Placeholder, DropDown };

struct ToolbarMenuItem {
    QString key;   // "" for the unkeyed separator line
    QString text;  // "-" for a separator line
    bool visible = true;
    bool enabled = true;
};

struct ToolbarButton {
    int position = 0;  // 1-based
    QString key;       // "" for the unkeyed separators
    ButtonStyle style = ButtonStyle::Button;
    QString tooltip;
    bool visible = true;
    bool enabled = true;
    int width = 0;     // twips; placeholders only
    std::vector<ToolbarMenuItem> menu;

    ToolbarMenuItem* Item(const QString& itemKey);
    const ToolbarMenuItem* Item(const QString& itemKey) const;
};

struct ToolbarState {
    std::vector<ToolbarButton> buttons;

    ToolbarButton* Button(const QString& key);
    const ToolbarButton* Button(const QString& key) const;
    ToolbarButton& At(int position) { return buttons.at(size_t(position - 1)); }
    const ToolbarButton& At(int position) const { return buttons.at(size_t(position - 1)); }
};

// The toolbar as defined, before any layout rule.
ToolbarState ToolbarDefinition();

// The toolbar of a window: the definition, the two settings the descriptor makes (the grade-sheet
// import shown in the final grades, the curriculum's "copy to groups" tooltip), then the layout
// rules in their order. docTemplateName4 is the default name of template 4.
ToolbarState LayoutToolbar(int windowKind, int windowFamily, const QString& docTemplateName4);
ToolbarState LayoutToolbar(int windowKind, int windowFamily, const QString& docTemplateName4,
                           const TableDescriptor& descriptor);

}  // namespace refbook
