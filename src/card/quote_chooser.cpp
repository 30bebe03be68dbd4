/*
 * Lets the user pick one of four quotation marks in a modal dialog and hands the mark back as
 * text. Choose judges the outcome by Confirmed(), not by the dialog's result code, because OK with
 * nothing selected also accepts. OK records the row in LastSymbolIndex, from which the constructor
 * preselects.
 */
#include "card/quote_chooser.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace card {

QuoteChooserDialog::QuoteChooserDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSim"));
    setWindowTitle(QStringLiteral("Вставка кавычек"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    for (const QString& mark : {QStringLiteral("«"), QStringLiteral("»"), QStringLiteral("„"), QStringLiteral("“")})
        List1->addItem(mark);
    QFont f = List1->font();
    f.setPointSize(f.pointSize() + 4);
    List1->setFont(f);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(List1);
    layout->addLayout(buttons);
    resize(260, 150);

    // The bound 3 matches the four marks added above and must grow with them; an index outside the
    // range preselects nothing.
    if (LastSymbolIndex >= 0 && LastSymbolIndex <= 3)
        List1->setCurrentRow(LastSymbolIndex);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { OKButton_Click(); });
}

void QuoteChooserDialog::OKButton_Click()
{
    choice_.clear();
    const int row = List1->currentRow();
    // A row can be current without being selected, so both are tested. Picking „ gives row 2; with
    // no selection the dialog still closes, but confirmed_ is not set.
    if (row >= 0 && List1->currentItem() && List1->currentItem()->isSelected()) {
        choice_ = List1->item(row)->text();
        LastSymbolIndex = row;
        confirmed_ = true;
    }
    accept();
}

void QuoteChooserDialog::CancelButton_Click()
{
    confirmed_ = false;
    reject();
}

// Both accept() and reject() end here, as does closing by Escape, so one override covers them. The
// flag is raised before the base call hides the dialog, since hiding can activate another window.
void QuoteChooserDialog::done(int result)
{
    SkipActivateFocus = true;
    QDialog::done(result);
}

std::optional<QString> QuoteChooserDialog::Choose(QWidget* parent)
{
    QuoteChooserDialog dialog(parent);
    dialog.exec();
    if (!dialog.Confirmed())
        return std::nullopt;
    return dialog.SymbolChoice();
}

}  // namespace card
