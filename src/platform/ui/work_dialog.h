#pragma once
// The dialog of a job of long work. It has one owner, the runner: no window is its parent, so a
// window made and deleted while the job runs cannot take it along; it stands above the window the
// job belongs to (its transient parent) and bears the program's caption.
//
// It blocks no other window (Qt drops a window manager's close of a window a modal one blocks):
// the other windows are kept from the user's input by the command lock instead.
//
// It never hides itself: "Отмена", Escape and its close button call `cancel` (nothing when the
// work offers no "Отмена"); the job ends it.
#include <QProgressDialog>

#include <functional>

class QCloseEvent;

namespace ui::work {

class WorkDialog final : public QProgressDialog {
public:
    // anchor: the window the job belongs to, or nullptr for the active one.
    explicit WorkDialog(QWidget* anchor);

    std::function<void()> cancel;

    void reject() override;

    // Shown above its window, in the middle of it.
    void ShowAbove();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* anchor_ = nullptr;  // only read while the dialog is made and first shown
};

// The caption of a job's dialog: the program's, or that of the window other than the main one
// that the job belongs to (a dialog's).
QString CaptionFor(const QWidget* anchor);

}  // namespace ui::work

namespace ui::work {

// The parent of a message box or a file dialog: while a job runs (on the GUI thread), its dialog,
// shown now, so that the box stands above it and takes the answer (the job's windows take no
// input meanwhile); otherwise `wanted`.
QWidget* ParentDuringWork(QWidget* wanted);

}  // namespace ui::work
