#pragma once
// TextViewerWindow (frmEditor): a window that shows one text file (an electronic document or an
// error log) for reading and light editing. Saving replaces the whole file; closing or opening
// another file with unsaved changes asks first.
#include "platform/ui/dialogs.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;

namespace shell {

class TextViewerWindow : public QWidget {
public:
    explicit TextViewerWindow(QWidget* parent = nullptr);

    // Parameters, set by whoever shows the window before Form_Load.
    QString txt;          // the text as set or as loaded; edits are compared with it
    bool sLog = false;    // the text is an error log
    QString sd;           // folder of the document
    QString sfl;          // file name of the document
    QString sOpPath;      // folder the open dialog starts in (sd at load)
    int sEncode = 0;

    QPlainTextEdit* Text1;
    QToolBar* Toolbar1;
    QStatusBar* SB1;

    // The toolbar button of that key ("Open", "Save", "keyFind", ...), or nullptr.
    QAction* Button(const QString& key) const;
    QString StatusText() const;   // the first panel

    void Form_Load();

    // Non-overlapping occurrences of strText2 in strText1 from the 1-based position on.
    static long StrUtils_GetCountSubStrings(const QString& strText1, const QString& strText2, long lngStartPosition);
    // Saves the text to the path, replacing the file's whole content; true when saved.
    bool СохранитьФайл(const QString& s);
    void Заголовок();
    void Открыть();
    void ОткрытьФайл(const QString& File);
    // Writes the bytes as the file's whole content (through a temporary file, so a failed write
    // leaves the old file whole). False when the file cannot be written.
    bool writeArray(const QString& Fname, const QByteArray& anArray);

    void FindInText(bool ask);
    void ShowCaretLine();
    void StepFontSize(bool larger);
    void UndoActiveControl();
    void SaveDocumentAs();
    // Asks whether to save the changed text; Yes saves. Returns the answer; saved tells whether the
    // text was saved.
    ui::Answer AskToSave(bool& saved);

    // The text differs from txt (line breaks at the end aside).
    bool Modified() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString Path() const;
    void OnTextChanged();
    void SetStatus(const QString& text);
    // False when the user chose to stay (Cancel) or the save failed.
    bool ConfirmDiscard();

    QString sFind_;
    bool crlf_ = false;   // the file's line breaks are CR LF
    QLabel* panel_;
    QMap<QString, QAction*> buttons_;
};

}  // namespace shell
