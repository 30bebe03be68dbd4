/*
 * Lets the user pick a document template and writes it into a card field. BrowseTemplate drives
 * the flow: it works out the starting filter and path, opens the dialog, remembers the folder,
 * asks about an unexpected extension, then stores the name and the filter. The small functions
 * above it decide from their arguments alone, apart from path lookups on disk. The office choice
 * is read once at the start, so filter, extension test and question agree within one pick.
 */
#include "card/template_picker.h"

#include "card/card_fields.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <QDir>
#include <QFileInfo>

namespace card {

namespace {

QString TemplateExtension(bool useOpenOffice) { return useOpenOffice ? QStringLiteral("OTT") : QStringLiteral("DOT"); }

// The path as the file system resolves it, or the cleaned absolute path of one that does not exist.
QString Canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Prefers the folder held in the application state and asks the platform only while that is empty.
QString ProgramFolderNow() { return app::ProgramFolder.isEmpty() ? platform::ProgramFolder() : app::ProgramFolder; }

}  // namespace

QString TemplateFilter(bool useOpenOffice)
{
    return useOpenOffice ? QStringLiteral("Шаблоны документов OpenOffice Writer (*.ott);;Все файлы (*.*)")
                         : QStringLiteral("Шаблоны документов MS Word (*.dot);;Все файлы (*.*)");
}

int StartFilterIndex(const QString& fieldValue, bool useOpenOffice, const QString& storedSetting)
{
    // The suffix is what follows the last dot, so "plan.v2.dot" gives "DOT" and matches for MS
    // Word.
    if (!fieldValue.isEmpty() && QFileInfo(fieldValue).suffix().toUpper() == TemplateExtension(useOpenOffice))
        return 1;
    bool ok = false;
    // The conversion is decimal, so the leading zero doesn't make the text octal: "2" becomes "02"
    // and gives 2. "-1" becomes "0-1" and fails, so no negative index gets past this point.
    const int index = (QStringLiteral("0") + storedSetting).toShort(&ok);
    if (!ok)
        return 0;
    return index > 2 ? 1 : index;
}

bool HasTemplateExtension(const QString& pick, bool useOpenOffice)
{
    return QFileInfo(pick).suffix().toUpper() == TemplateExtension(useOpenOffice);
}

QString ExtensionQuestion(bool useOpenOffice)
{
    return useOpenOffice ? QStringLiteral("Файл шаблона OpenOffice Writer должен иметь расширение \"ott\". Вы уверены, "
                                          "что хотите выбрать этот файл?")
                         : QStringLiteral("Файл шаблона MS Word должен иметь расширение \"dot\". Вы уверены, что "
                                          "хотите выбрать этот файл?");
}

QString StoredTemplateName(const QString& pick, const QString& programFolder)
{
    const QString trimmed = pick.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const QFileInfo info(trimmed);
    // Both sides are resolved first, so links and ".." parts don't hide a match. Only the direct
    // parent counts: a file in a subfolder of the templates folder keeps its full path.
    if (Canonical(info.absolutePath()) == Canonical(QDir(programFolder).filePath(kTemplatesFolderName)))
        return info.fileName();
    return trimmed;
}

void BrowseTemplate(CardFields& card, int page, int row)
{
    const QString current = card.Text(page, row);
    const bool openOffice = app::UseOpenOffice;
    shell::SetStatusText(QStringLiteral("Выберите файл шаблона..."));

    int filterIndex = StartFilterIndex(current, openOffice,
                                       platform::ReadSetting(QStringLiteral("User"), QStringLiteral("iTmpExt"),
                                                             QStringLiteral("1")));
    if (filterIndex < 1)
        filterIndex = 1;
    QString start = app::TemplateFolder;
    // A bare name is looked up in the last used folder: "a.dot" with "C:/T" starts the dialog at
    // "C:/T/a.dot".
    if (!current.isEmpty())
        start = QFileInfo(current).isAbsolute() ? current : QDir(app::TemplateFolder).filePath(current);
    const QString pick =
        ui::Dialogs::OpenFile(QString(), start, TemplateFilter(openOffice), &filterIndex, card.DialogParent()).trimmed();

    // The next dialog opens where this one ended.
    if (!pick.isEmpty())
        app::TemplateFolder = QFileInfo(pick).absolutePath();
    if (pick.isEmpty()) {
        shell::SetStatusText(QStringLiteral("Файл шаблона не был выбран."));
        return;
    }
    // Only an unexpected extension raises the question. Any answer but Yes leaves the field and
    // the stored filter untouched, though the folder has already been remembered above.
    if (!HasTemplateExtension(pick, openOffice) &&
        ui::Dialogs::Message(ExtensionQuestion(openOffice), ui::Buttons::YesNo, ui::Icon::Warning, {},
                             card.DialogParent(), ui::Answer::No, ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes) {
        shell::SetStatusText(QStringLiteral("Файл шаблона не был выбран."));
        return;
    }
    card.SetText(page, row, StoredTemplateName(pick, ProgramFolderNow()));
    // Written only after an accepted pick; the dialog got the index by pointer and can have
    // changed it.
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("iTmpExt"), QString::number(filterIndex));
    shell::SetStatusText(QStringLiteral("Выбран файл шаблона: ") + QFileInfo(pick).fileName());
}

}  // namespace card
