// The opening of a database file that came from elsewhere: the input is the file's bytes, written
// to a private folder and opened as File -> Open opens a file in the main window (the look at its
// header, the structure check with its upgrade on an exclusive connection, the check that it is
// complete), then, once it is open, what the program reads next: the main window's reads after a
// change of database (the register's setting, the office choice), the file's tables and saved
// queries, and the lists of a few reference windows, opened as the user opens them.
// Rules: the file is opened or refused, never a crash, a trap or a C++ exception other than the
// layer's DaoError; a refused file keeps its bytes, its message says what went wrong with it
// (never "not an error"), and the database open before stays open; an opened file is the open
// database, the status says so, and every list opened on it shows the rows of its table (the
// levels list: as many as the table holds) or says what is wrong with the file.
#include "fuzz_support.h"

#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"
#include "shell/window_openers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>

#include <exception>

namespace {

QString g_path;
std::shared_ptr<dao::Database> g_base;  // the database open before each File -> Open
shell::MainWindow* g_window = nullptr;

constexpr int kLevels = 9;  // "Уровни подготовки", a list without filters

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

QStringList Messages()
{
    QStringList shown;
    for (const ui::ShownBox& b : ui::Dialogs::Shown())
        if (b.kind == ui::ShownBox::Message)
            shown << b.text;
    return shown;
}

// The reference window of a kind, opened as the menu opens it.
refbook::ReferenceWindow* OpenList(int kind)
{
    app::CurSpravKind = kind;
    app::CurDocFamily = 0;
    shell::Openers().OpenReferenceWindow();
    QApplication::processEvents();
    for (QMdiSubWindow* sub : g_window->ChildWindows())
        if (auto* w = dynamic_cast<refbook::ReferenceWindow*>(sub->widget()); w && w->WindowKind == kind)
            return w;
    return nullptr;
}

// What the program reads once the file is open.
void ReadOn(const std::shared_ptr<dao::Database>& db)
{
    try {
        db->TableDefs();
        db->QueryDefs();
        IsCompleteDatabase(*db);
    } catch (const dao::DaoError&) {
        // The file says what is wrong with it as Jet says it.
    }
    // The levels' list shows the rows of its table, or the user is told why it cannot.
    std::optional<long> levels;
    try {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS n FROM SPUR"), dao::dbOpenSnapshot);
        levels = rs->Fields(0).Value().toLong();
    } catch (const dao::DaoError&) {
    }
    const qsizetype told = Messages().size();
    refbook::ReferenceWindow* list = OpenList(kLevels);
    FUZZ_CHECK(list, QStringLiteral("the levels' window opens"));
    FUZZ_CHECK(Messages().size() > told || (levels && list->Спр->Count() == *levels),
               QStringLiteral("the levels' list shows ") + QString::number(list->Спр->Count()) + QStringLiteral(" rows of ") +
                   (levels ? QString::number(*levels) : QStringLiteral("(unreadable)")));
    // The lists with group filters: they open and read, or say what is wrong.
    for (const int kind : {3, 4, 0})
        OpenList(kind);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(true);
    ui::Dialogs::SetScripted(true);
    app::BuildAllCatalogues();
    app::StartupComplete = true;
    app::UseOpenOffice = false;
    refbook::RegisterReferenceWindowOpeners();
    // The database open before: a new one of the program.
    QString created;
    if (!CreateNewDatabase(created, 1) || !shell::CurrentDatabase())
        fuzz::Fail("a new database is made", created);
    g_base = shell::CurrentDatabase();
    g_path = QDir(fuzz::Folder()).filePath(QStringLiteral("чужая.mdb"));
    g_window = new shell::MainWindow;
    g_window->Form_Load();
    g_window->resize(1000, 700);
    g_window->show();
    // The window stays to the end of the process, as the application does (see fuzz::Setup): a
    // process destroys its statics in the reverse order of their making, and Qt and the program
    // make theirs when they first need them, during the inputs. An exit handler registered here
    // runs after those are gone: deleting the window there met the lazy lists' spare blocks, or
    // Qt's thread storage, already destroyed, and every run ended in a fault after its inputs.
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
    const QString before = shell::CurrentDatabasePath();
    try {
        ui::Dialogs::QueueFile(g_path);
        g_window->mnuFileOpen_Click();
        const std::shared_ptr<dao::Database> db = shell::CurrentDatabase();
        if (shell::CurrentDatabasePath() != g_path) {
            // Refused: said, the file as it was, the database of before still open.
            const QStringList told = Messages();
            FUZZ_CHECK(!told.isEmpty(), QStringLiteral("refused without a message"));
            for (const QString& m : told)
                FUZZ_CHECK(!m.contains(QStringLiteral("not an error")), m);
            FUZZ_CHECK(FileBytes(g_path) == bytes, QStringLiteral("a refused file was changed; the message: ") + told.join('\n'));
            FUZZ_CHECK(shell::CurrentDatabasePath() == before && db == g_base,
                       QStringLiteral("after a refusal the open database is ") + shell::CurrentDatabasePath());
            FUZZ_CHECK(g_window->StatusText() ==
                           QStringLiteral("База данных не открыта. Продолжается работа с прежней базой данных."),
                       g_window->StatusText());
        } else {
            FUZZ_CHECK(g_window->StatusText() == QStringLiteral("Открыта база данных ") + QDir::toNativeSeparators(g_path),
                       g_window->StatusText());
            ReadOn(db);
        }
    } catch (const std::exception& e) {
        fuzz::Fail("only the layer's errors come out of the open", QString::fromUtf8(e.what()));
    }
    // Back to the database of before, the file let go.
    for (QMdiSubWindow* sub : g_window->ChildWindows())
        sub->close();
    QApplication::processEvents();
    if (const std::shared_ptr<dao::Database> opened = shell::CurrentDatabase(); opened != g_base) {
        shell::SetCurrentDatabase(g_base);
        if (opened)
            opened->Close();
    }
    RemoveFiles();
    return 0;
}
