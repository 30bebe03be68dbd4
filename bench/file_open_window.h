#pragma once
// The main window as File -> Open benchmarks find it: shown, with a small database of its own open,
// from which the user opens the file the benchmark is about through the menu and the file dialog.
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include <memory>

class FileOpenWindow {
public:
    FileOpenWindow()
    {
        if (SmallFile().isEmpty())
            return;
        platform::WriteSetting(QStringLiteral("User"), QStringLiteral("IsOurHelp"), QStringLiteral("0"));
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        shell::SetCurrentDatabase(dao::Database::Open(SmallFile(), true));
        window_ = std::make_unique<shell::MainWindow>();
        window_->Form_Load();
        window_->show();
        QApplication::processEvents();
    }
    ~FileOpenWindow()
    {
        window_.reset();
        shell::SetCurrentDatabase(nullptr);
    }

    // False when the small database could not be made.
    bool Ready() const { return window_ != nullptr; }

    // Before an open (not timed): the window back on its small database, `path` the file the
    // dialog will give.
    void Prepare(const QString& path)
    {
        shell::SetCurrentDatabase(nullptr);
        shell::SetCurrentDatabase(dao::Database::Open(SmallFile(), true));
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(path);
        QApplication::processEvents();
    }

    // File -> Open as the user gives it, until the window has painted what it shows after.
    void Open()
    {
        window_->mnuFileOpen_Click();
        window_->repaint();
    }

    // Whether the status line says `path` is open.
    bool Opened(const QString& path) const
    {
        return window_->StatusText() == QStringLiteral("Открыта база данных ") + QDir::toNativeSeparators(path);
    }

private:
    static const QString& SmallFile()
    {
        static const QString path = [] {
            QString created;
            if (!CreateNewDatabase(created, 1))
                return QString();
            shell::SetCurrentDatabase(nullptr);
            return created;
        }();
        return path;
    }

    std::unique_ptr<shell::MainWindow> window_;
};
