// Documents of either kind: loaded, closed and saved; and a UNO failure as the program reports it.
#include "platform/office/libreoffice_internal.h"
#include "platform/settings/part_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/exc_hlp.hxx>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace office::lo {

QString FilterFor(const QString& path, bool text)
{
    QString ext = QFileInfo(path).suffix().toLower();
    if (text) {
        if (ext == "odt") return QStringLiteral("writer8");
        if (ext == "ott") return QStringLiteral("writer8_template");
        if (ext == "doc") return QStringLiteral("MS Word 97");
        if (ext == "dot") return QStringLiteral("MS Word 97 Vorlage");
        if (ext == "docx") return QStringLiteral("MS Word 2007 XML");
        if (ext == "pdf") return QStringLiteral("writer_pdf_Export");
        if (ext == "fodt") return QStringLiteral("OpenDocument Text Flat XML");
    } else {
        if (ext == "ods") return QStringLiteral("calc8");
        if (ext == "ots") return QStringLiteral("calc8_template");
        if (ext == "xls") return QStringLiteral("MS Excel 97");
        if (ext == "xlt") return QStringLiteral("MS Excel 97 Vorlage/Template");
        if (ext == "xlsx") return QStringLiteral("Calc MS Excel 2007 XML");
        if (ext == "csv") return QStringLiteral("Text - txt - csv (StarCalc)");
        if (ext == "pdf") return QStringLiteral("calc_pdf_Export");
        if (ext == "fods") return QStringLiteral("OpenDocument Spreadsheet Flat XML");
    }
    return {};
}

QString OfficeMessage(const QString& type, const QString& message)
{
    // The office's messages end with the place in its sources that raised them.
    static const QRegularExpression place(QStringLiteral("(^|\\s+)at \\S+:\\d+\\.?$"));
    QString text = message.section(QLatin1Char('\n'), 0, 0).trimmed().remove(place).trimmed();
    return text.isEmpty() ? type : text;
}

QString CurrentCause(const QString& what)
{
    try {
        throw;
    } catch (const Error& e) {
        return e.description();
    } catch (const uno::Exception& e) {
        // A closed document also reports itself disposed: only an office that has ended is lost.
        if (Session::Get().CheckLost())
            throw Error(kErrOfficeMissing, what + QStringLiteral(": связь с LibreOffice потеряна"));
        const Any caught = cppu::getCaughtException();
        const QString cause = OfficeMessage(Q(caught.getValueTypeName()), Q(e.Message));
        // The bridge reports a connection that has ended by runtime exceptions. An office that is
        // still running behind such a connection is ended, so that the next use starts a new one;
        // this call fails all the same.
        if (caught.isExtractableTo(cppu::UnoType<uno::RuntimeException>::get()))
            Session::Get().CheckDisconnected();
        return cause;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

[[noreturn]] void Rethrow(const QString& what, int number)
{
    try {
        throw;
    } catch (const Error&) {
        throw;
    } catch (...) {
        const QString cause = CurrentCause(what);
        throw Error(number, cause.isEmpty() ? what : what + QStringLiteral(": ") + cause);
    }
}

Reference<lang::XComponent> Load(const QString& path, bool asTemplate, bool text)
{
    if (!QFileInfo(path).isFile())
        throw Error(kErrFileNotFound, QStringLiteral("Файл не найден: %1").arg(path));
    Reference<frame::XDesktop2> desktop = Session::Get().Desktop();
    try {
        Sequence<beans::PropertyValue> args = Args({Prop("Hidden", Any(true)), Prop("AsTemplate", Any(asTemplate)),
                                            Prop("ReadOnly", Any(false))});
        Reference<lang::XComponent> doc = desktop->loadComponentFromURL(U(FileUrl(path)), OUString("_blank"), 0, args);
        if (!doc.is())
            throw Error(kErrOperation, QStringLiteral("Файл не удалось открыть: %1").arg(path));
        Reference<lang::XServiceInfo> info(doc, UNO_QUERY);
        const char* service = text ? "com.sun.star.text.TextDocument" : "com.sun.star.sheet.SpreadsheetDocument";
        if (!info.is() || !info->supportsService(OUString::createFromAscii(service))) {
            Reference<util::XCloseable> c(doc, UNO_QUERY);
            try {
                if (c.is())
                    c->close(true);
            } catch (...) {
            }
            throw Error(kErrOperation, text ? QStringLiteral("Файл не является текстовым документом: %1").arg(path)
                                            : QStringLiteral("Файл не является электронной таблицей: %1").arg(path));
        }
        return doc;
    } catch (...) {
        Rethrow(QStringLiteral("Файл не удалось открыть: %1").arg(path));
    }
}

void CloseDoc(Reference<lang::XComponent>& doc)
{
    if (!doc.is())
        return;
    try {
        Reference<util::XCloseable> c(doc, UNO_QUERY);
        if (c.is())
            c->close(true);
        else
            doc->dispose();
    } catch (...) {
        try {
            doc->dispose();
        } catch (...) {
        }
    }
    doc.clear();
}

// Writes a copy next to the target and moves it into place, so that a failed save leaves no
// half-written file and an existing file is replaced only by a complete one.
// `thumbnail`: whether the file gets its preview picture of the first page (the formats that have
// one).
namespace {

// The lock file the office makes beside a file it writes (".~lock.NAME#"); it is left behind
// when the write fails.
QString OfficeLockFile(const QString& path)
{
    const QFileInfo file(path);
    return file.absoluteDir().filePath(QStringLiteral(".~lock.%1#").arg(file.fileName()));
}

// Whether the folder's file system has no room left for a document: less than the least a
// document of ours takes.
bool NoRoomIn(const QString& folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    constexpr unsigned long long kLeastDocument = 1 << 20;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kLeastDocument;
}

// A failed write of the copy: the copy and the office's lock of it go; a full disk is said as such,
// in plain words (the office's own, with the places in its sources, go to the log only).
[[noreturn]] void CopyNotWritten(const QString& temp, const QString& folder, const QString& what)
{
    QFile::remove(temp);
    QFile::remove(OfficeLockFile(temp));
    const bool full = NoRoomIn(folder);
    QString description = what;
    int number = kErrFileAccess;
    try {
        Rethrow(what, kErrFileAccess);
    } catch (const Error& e) {
        description = e.description();
        number = e.number();
    }
    if (full)
        throw Error(kErrFileAccess, what + QStringLiteral(": недостаточно места на диске"), description);
    throw Error(number, description);
}

}  // namespace

void StoreCopy(const Reference<lang::XComponent>& doc, const QString& path, const QString& filter,
               bool overwrite, bool thumbnail)
{
    QFileInfo target(path);
    const QString what = QStringLiteral("Файл не удалось сохранить: %1").arg(path);
    if (!target.absoluteDir().exists())
        throw Error(kErrFileAccess, what + QStringLiteral(": нет папки %1").arg(target.absolutePath()));
    if (target.exists() && !overwrite)
        throw Error(kErrFileAccess, what + QStringLiteral(": файл уже есть"));
    if (target.exists() && !(target.permissions() & QFileDevice::WriteOwner))
        throw Error(kErrFileAccess, what + QStringLiteral(": файл только для чтения"));
    if (filter.isEmpty())
        throw Error(kErrOperation, what + QStringLiteral(": неизвестный формат файла"));
    // The copy is written in a hidden folder of its own beside the target, whose name carries this
    // process (the start-up tidy knows it from a stopped write's; the folder it is in is
    // remembered for that tidy): the office's own temporary files of the save ("lu….tmp") and its
    // lock go there too, never among the user's files. The folder goes when the save ends.
    const QString own = platform::PartFolderBeside(target.absoluteFilePath());
    if (own.isEmpty()) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT)
            throw Error(kErrFileAccess, what + QStringLiteral(": недостаточно места на диске"));
        throw Error(kErrFileAccess, what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(error)));
    }
    struct OwnFolder {
        const QString& path;
        ~OwnFolder() { platform::RemoveLeftover(path); }
    } const ownFolder{own};
    // The copy is made as any new file of the user (the umask decides its mode); a file it
    // replaces keeps its own mode.
    const QString temp = QDir(own).filePath(target.fileName());
    mode_t mode = 0;
    {
        const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            throw Error(kErrFileAccess, what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        mode = st.st_mode & 07777;
    }
    struct stat old {};
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &old) == 0)
        mode = old.st_mode & 07777;
    try {
        Reference<frame::XStorable> storable(doc, UNO_QUERY_THROW);
        Sequence<beans::PropertyValue> args = Args({Prop("FilterName", Any(U(filter))), Prop("Overwrite", Any(true)),
                                                    Prop("NoThumbnail", Any(!thumbnail))});
        storable->storeToURL(U(FileUrl(temp)), args);
    } catch (...) {
        CopyNotWritten(temp, target.absolutePath(), what);
    }
    // The office's lock of the copy, when it left one.
    QFile::remove(OfficeLockFile(temp));
    if (QFileInfo(temp).size() == 0) {
        try {
            throw Error(kErrFileAccess, what);
        } catch (...) {
            CopyNotWritten(temp, target.absolutePath(), what);
        }
    }
    if (::chmod(QFile::encodeName(temp).constData(), mode) != 0) {
        QString err = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temp);
        throw Error(kErrFileAccess, what + QStringLiteral(": ") + err);
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QString err = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temp);
        throw Error(kErrFileAccess, what + QStringLiteral(": ") + err);
    }
}

}  // namespace office::lo
