#pragma once
// A status bar of three panels: a text panel that takes the free width, then the current date and
// the current time, kept up to date by the bar itself.
#include <QString>

class QLabel;
class QStatusBar;
class QTimer;

namespace ui {

class StatusPanels {
public:
    // Builds the panels on the bar (the bar keeps ownership of them).
    explicit StatusPanels(QStatusBar* bar);

    void SetText(const QString& text);   // panel 1
    QString Text() const;
    QLabel* Panel(int index) const;       // 1, 2 or 3; nullptr otherwise
    void Refresh();                       // date and time now

private:
    QStatusBar* bar_;
    QLabel* text_;
    QLabel* date_;
    QLabel* time_;
    QTimer* timer_;
};

}  // namespace ui
