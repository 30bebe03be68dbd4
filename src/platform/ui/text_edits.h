#pragma once
// The program's multi-line text boxes. They take plain text alone from the clipboard or a drop:
// the text when the data offers text, nothing otherwise. What the clipboard holds is never handed
// on to Qt's own insertion, which can fail when another program answers late or not at all.
#include <QPlainTextEdit>
#include <QTextEdit>

class QMimeData;

namespace ui {

class PlainTextEdit : public QPlainTextEdit {
public:
    explicit PlainTextEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

class TextEdit : public QTextEdit {
public:
    explicit TextEdit(QWidget* parent = nullptr) : QTextEdit(parent) {}

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

// The plain text a paste or a drop puts in: the data's text, empty when it offers none.
QString InsertedText(const QMimeData* source);

}  // namespace ui
