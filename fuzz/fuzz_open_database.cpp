// The opening of a database file that came from elsewhere: the input is the file's bytes, written
// to a private folder and opened as File -> Open opens a file: the look at its header, then the
// structure check with its upgrade on an exclusive connection, whose DaoError the command shows.
// Rules: the file is opened or refused, never a crash, a trap or a C++ exception other than the
// layer's DaoError; a refused file keeps its bytes, and its message says what went wrong with it; an opened one answers the program's first
// questions (its tables, its queries, whether it is complete) or says what is wrong with it.
#include "fuzz_support.h"

#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFile>

#include <exception>

namespace {

QString g_path;

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void RemoveFiles()
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(g_path + QString::fromLatin1(suffix));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(true);
    ui::Dialogs::SetScripted(true);
    g_path = QDir(fuzz::Folder()).filePath(QStringLiteral("bkkaz0.mdb"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RemoveFiles();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(g_path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            fuzz::Fail("the file is written", g_path);
    }
    ui::Dialogs::ClearScript();
    if (!dao::LooksLikeDatabase(g_path)) {
        RemoveFiles();
        return 0;
    }
    try {
        std::shared_ptr<dao::Database> db;
        QString refusal;
        try {
            db = OpenCheckedDatabase(g_path);
            if (!db) {
                FUZZ_CHECK(!ui::Dialogs::Shown().empty(), QStringLiteral("refused without a message"));
                refusal = ui::Dialogs::Shown().back().text;
            }
        } catch (const dao::DaoError& e) {
            refusal = QString::number(e.number()) + QLatin1Char(' ') + e.description();
        }
        if (!db) {
            // The message names what went wrong, never a later step's success ("not an error").
            FUZZ_CHECK(!refusal.contains(QStringLiteral("not an error")), refusal);
            FUZZ_CHECK(FileBytes(g_path) == bytes, QStringLiteral("a refused file was changed; the message: ") + refusal);
        } else {
            try {
                db->TableDefs();
                db->QueryDefs();
                IsCompleteDatabase(*db);
            } catch (const dao::DaoError&) {
                // The file says what is wrong with it as Jet says it.
            }
            db->Close();
        }
    } catch (const std::exception& e) {
        fuzz::Fail("only the layer's errors come out of the open", QString::fromUtf8(e.what()));
    }
    RemoveFiles();
    return 0;
}
