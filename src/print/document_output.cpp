#include "print/document_output.h"

#include "data/app_database.h"
#include "data/log.h"
#include "data/office_helpers.h"
#include "platform/office/office.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "print/placeholders.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>

#include <memory>

namespace print {

const QString kPreviewChoice = QStringLiteral("Просмотр (не печатать)");

namespace {

QString ErrorText(int number, const QString& description)
{
    return QStringLiteral("Ошибка: %1 %2").arg(number).arg(description);
}

// A file name without the characters that no file name may hold.
QString SafeName(QString name)
{
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('_');
    return name.simplified();
}

// "<base>.ext" when neither it nor its PDF exists, else the first free "<base> (n)".
QString FreeBase(const QDir& folder, const QString& base, const QString& ext)
{
    auto taken = [&](const QString& b) {
        return QFileInfo::exists(folder.filePath(b + ext)) || QFileInfo::exists(folder.filePath(b + QStringLiteral(".pdf")));
    };
    if (!taken(base))
        return base;
    for (int n = 1;; ++n) {
        const QString b = QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!taken(b))
            return b;
    }
}

}  // namespace

QString KindCaption(int kindIndex)
{
    static const char* const captions[] = {
        "Титул диплома", "Приложение к диплому", "Академическая справка", "Прочее",
        "Медицинский сертификат", "Титул диплома ПК", "Приложение к диплому ПК", "Удостоверение",
        "Титул свидетельства", "Приложение к свидетельству", "Приложение академической справки",
        "Титул аттестата", "Приложение к аттестату", "Титул свидетельства РК", "Приложение к свидетельству РК",
        "Свидетельство автошколы"};
    return kindIndex >= 0 && kindIndex < 16 ? QString::fromUtf8(captions[kindIndex]) : QStringLiteral("Документ");
}

QString WorkstationPrinter()
{
    const QString p = platform::ReadSetting(QStringLiteral("User"), QStringLiteral("sPrinter"));
    return p == kPreviewChoice ? QString() : p;
}

void SetWorkstationPrinter(const QString& printer)
{
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("sPrinter"), printer == kPreviewChoice ? QString() : printer);
}

QStringList PrinterChoices()
{
    QStringList out{kPreviewChoice};
    out += QPrinterInfo::availablePrinterNames();
    return out;
}

bool TemplateDocumentOutput::Produce(const PrintRequest& request, QWidget* parent)
{
    saved_.clear();
    QStringList created;
    std::unique_ptr<office::TextDocument> doc;
    auto fail = [&](const QString& text) {
        if (!text.isEmpty())
            ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, parent);
        if (doc) {
            try {
                doc->Close();
            } catch (...) {
            }
        }
        for (const QString& f : created)
            QFile::remove(f);
        return false;
    };

    const QString templatePath = request.templatePath;
    if (templatePath.isEmpty() || !QFileInfo(templatePath).isFile())
        return fail(QStringLiteral("Файл шаблона не найден: ") + templatePath);

    PrintData data;
    try {
        if (!AppDatabase)
            throw dao::DaoError(3420, QStringLiteral("База данных не открыта"));
        data = Placeholders::Read(*AppDatabase, request);
    } catch (const dao::DaoError& e) {
        return fail(QStringLiteral("Данные студента не прочитаны. ") + ErrorText(e.number(), e.description()));
    } catch (const std::exception&) {
        return fail(QStringLiteral("Студент не найден."));
    }

    try {
        doc = office::Current().OpenText(templatePath, true);
    } catch (const office::Error& e) {
        if (e.number() == office::kErrOfficeMissing)
            return fail(OfficeLoadErrorText(QStringLiteral("Writer")));
        return fail(ErrorText(e.number(), e.description()));
    }

    try {
        const QStringList placeholders = doc->Placeholders();
        const QStringList unknown = Placeholders::Unknown(data, placeholders);
        if (!unknown.isEmpty())
            return fail(QStringLiteral("В шаблоне неизвестные поля: ") + unknown.join(QStringLiteral(", ")) +
                        QStringLiteral(". Исправьте шаблон."));

        // Grade tables of the template by their role ("Оценки", "Курсовые", ...) and the rows each
        // receives. Word files keep no table names: there the table whose last row holds row
        // placeholders is the grade list.
        std::map<QString, QString> gradeTables;  // role -> the table's name in the document
        for (const office::TableInfo& t : doc->Tables())
            if (GradeTableNames().contains(t.name) && !gradeTables.count(t.name))
                gradeTables[t.name] = t.name;
        if (!gradeTables.count(GradeTableNames()[0]))
            for (const office::TableInfo& t : doc->Tables()) {
                bool rowPattern = false;
                for (const QString& p : placeholders)
                    rowPattern = rowPattern || (Placeholders::IsRowPlaceholder(p) && t.lastRowText.contains(p));
                if (rowPattern && !GradeTableNames().contains(t.name)) {
                    gradeTables[GradeTableNames()[0]] = t.name;
                    break;
                }
            }
        // A blank with a grade list is printed on both sides: its list may fill the back too.
        const int pagesBefore = gradeTables.empty() ? 0 : std::max(2, doc->PageCount());
        if (!gradeTables.empty()) {
            if (data.grades.empty())
                return fail(QStringLiteral("У студента нет итоговых оценок для этого документа."));
            std::map<QString, std::vector<office::TextDocument::RowValues>> rows;
            std::map<QString, int> numbers;
            for (const GradeRow& g : data.grades) {
                QString role = GradeTableFor(g.ocPO);
                if (!gradeTables.count(role))
                    role = gradeTables.count(GradeTableNames()[0]) ? GradeTableNames()[0] : gradeTables.begin()->first;
                const int number = g.section ? 0 : ++numbers[role];
                rows[role].push_back(Placeholders::RowValues(g, number));
            }
            for (const auto& [role, table] : gradeTables)
                doc->FillTableRows(table, rows[role]);
        }
        std::map<QString, QString> values;
        for (const QString& p : placeholders)
            if (!Placeholders::IsRowPlaceholder(p))
                values[p] = Placeholders::Resolve(data, p).value_or(QString());
        doc->ReplacePlaceholders(values);
        if (!gradeTables.empty()) {
            const int pagesAfter = doc->PageCount();
            if (pagesAfter > pagesBefore &&
                ui::Dialogs::Message(QStringLiteral("Список оценок не помещается на бланке (страниц: %1, на бланке: %2). "
                                                    "Продолжить печать?")
                                         .arg(pagesAfter)
                                         .arg(pagesBefore),
                                     ui::Buttons::YesNo, ui::Icon::Question, {}, parent, ui::Answer::No) != ui::Answer::Yes)
                return fail(QString());
        }
        if (!request.keepBackground)
            doc->SetPageBackground(QString());

        // Save: the document, then its PDF.
        const QDir folder(platform::ProgramPath(QStringLiteral("Документы")));
        if (!folder.exists())
            QDir().mkpath(folder.absolutePath());
        const QString ext = app::UseOpenOffice ? QStringLiteral(".odt") : QStringLiteral(".doc");
        QString fio = Placeholders::Resolve(data, QStringLiteral("{ФИО}")).value_or(QString());
        const QString base = FreeBase(folder, SafeName(fio + QLatin1Char(' ') + KindCaption(request.kindIndex)), ext);
        const QString docPath = folder.filePath(base + ext);
        const QString pdfPath = folder.filePath(base + QStringLiteral(".pdf"));
        doc->SaveAs(docPath, false);
        created << docPath;
        doc->SaveAs(pdfPath, false);
        created << pdfPath;

        const QString printer = WorkstationPrinter();
        if (!printer.isEmpty())
            doc->Print(printer);
        doc->Close();
        doc.reset();
        if (printer.isEmpty() && !OfficeDocumentViewer()(docPath))
            return fail(QStringLiteral("Документ не удалось открыть: ") + docPath);

        WriteLog(QStringLiteral("Документ сохранен: ") + docPath);
        shell::SetStatusText(QStringLiteral("Документ сохранен: ") + QFileInfo(docPath).fileName());
        saved_ = created;
        return true;
    } catch (const office::Error& e) {
        return fail(ErrorText(e.number(), e.description()));
    } catch (const dao::DaoError& e) {
        return fail(ErrorText(e.number(), e.description()));
    }
}

void InstallDocumentOutput()
{
    static TemplateDocumentOutput output;
    SetDocumentOutput(&output);
}

}  // namespace print
