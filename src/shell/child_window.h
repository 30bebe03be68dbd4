#pragma once
// What a child window of the main window offers to the main window's commands. A child window
// (the QWidget put into the MDI area, or its QMdiSubWindow) inherits ChildWindow and overrides the
// members it has. Every member returns false when the window has no such member (or, for
// Toolbar1_ButtonClick, no button of that key); the main window then does nothing, as it does with
// no child window at all. Plain virtuals, not slots: some names are Russian.
#include <QString>

class QWidget;
class QMdiSubWindow;

namespace shell {

class ChildWindow {
public:
    virtual ~ChildWindow() = default;

    // Presses the window's own toolbar button of that key ("keyAdd", "keyEdit", "keyCopy",
    // "keyDel", "PrintV"). False: the window has no such toolbar member or no button of that key.
    virtual bool Toolbar1_ButtonClick(const QString& /*buttonKey*/) { return false; }

    // Reloads the window's list from the database.
    virtual bool Ref() { return false; }

    // Exports the list shown to an Excel workbook / a Calc document (after the column chooser).
    virtual bool bPrint_click() { return false; }
    virtual bool bPrintOOo() { return false; }

    // Selects the next match of the list. All six by reference: the text, the IDNT of the
    // searched field, direction (0 forward, 1 backward), all sections (1), whole word (1), and the
    // 1-based position where the scan starts (moved past the match found).
    virtual bool поиск(QString& /*txt1*/, int& /*pol*/, int& /*nap*/, int& /*razd*/, int& /*zel*/, int& /*dal*/)
    {
        return false;
    }
};

// The ChildWindow behind a window of the MDI area: the widget itself, the QMdiSubWindow's widget,
// or the sub-window. nullptr when it is none.
ChildWindow* AsChildWindow(QWidget* window);

// The caption by which windows are found: the sub-window's title, or the widget's own title.
QString WindowCaptionOf(QWidget* window);

}  // namespace shell
