#pragma once
// "Обзор..." beside a template field (kind 9) of the record card: picks a document template in the
// file dialog and writes it into the field, as the bare file name when it lies in the program's
// templates folder and as the full path otherwise. The office choice decides the template kind
// (.ott for OpenOffice.org, .dot for Microsoft Office). Each outcome is shown in the main window's
// status bar.
#include <QString>

namespace card {

class CardFields;

// The templates folder of the program folder.
inline const QString kTemplatesFolderName = QStringLiteral("Zivarev Iva");

// The dialog's filters: the template kind first, then every file.
QString TemplateFilter(bool useOpenOffice);

// The filter the dialog opens with: 1 when the field already holds a template of the office's kind,
// else the stored setting "User"/iTmpExt ("0" put in front, so "" gives 0, and a value above 2
// gives 1; a text that is no number gives 0, which the dialog takes as its first filter).
int StartFilterIndex(const QString& fieldValue, bool useOpenOffice, const QString& storedSetting);

// True when the picked file has the extension of the office's templates (letter case ignored).
bool HasTemplateExtension(const QString& pick, bool useOpenOffice);

// The question asked before a file of another extension is taken.
QString ExtensionQuestion(bool useOpenOffice);

// What the field stores for a pick: blanks at both ends removed; the bare file name when the file
// lies directly in <programFolder>/Zivarev Iva (compared as canonical paths, letter case counts),
// the path as picked otherwise.
QString StoredTemplateName(const QString& pick, const QString& programFolder);

// The handler of every page's "Обзор..." buttons: `row` is the template field on page `page`.
void BrowseTemplate(CardFields& card, int page, int row);

}  // namespace card
