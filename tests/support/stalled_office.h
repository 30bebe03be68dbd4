#pragma once
// An office that stops answering as a text document opens: OpenText waits until the call is cut
// short, then fails as a cut call fails. Reached through the office's own thread, the window's
// thread waiting in the long-work runner as the program's does, with the runner told that the
// office does not answer and how the job's cancel cuts the call short (as the program's office
// waiter does for LibreOffice).
#include "data/office_helpers.h"
#include "platform/office/office.h"
#include "platform/office/office_thread.h"
#include "platform/ui/long_work.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace blankor::test {

class StalledOffice final : public office::Office {
public:
    StalledOffice()
    {
        threaded_ = office::ThreadedOffice(*this);
        InstallOfficeWaiter();
        ui::LongWork::SetOutsideWork(
            [this] { return waiting && !cut ? QStringLiteral("LibreOffice не отвечает.") : QString(); },
            [this] { cut = true; });
        office::SetCurrent(threaded_.get());
    }
    ~StalledOffice() override
    {
        cut = true;
        office::SetCurrent(nullptr);
        ui::LongWork::SetOutsideWork({}, {});
        office::SetWaiter({});
    }
    StalledOffice(const StalledOffice&) = delete;
    StalledOffice& operator=(const StalledOffice&) = delete;

    void Start() override {}
    bool Running() const override { return true; }
    std::unique_ptr<office::SpreadsheetDocument> NewSpreadsheet(const QString&) override { Refuse(); }
    std::unique_ptr<office::SpreadsheetDocument> OpenSpreadsheet(const QString&) override { Refuse(); }
    std::unique_ptr<office::TextDocument> OpenText(const QString&, bool) override
    {
        waiting = true;
        while (!cut)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waiting = false;
        throw office::Error(office::kErrCancelled, QStringLiteral("Работа с LibreOffice отменена пользователем"));
    }

    std::atomic<bool> waiting{false};  // a call hangs on it
    std::atomic<bool> cut{false};      // the job's cancel reached it

private:
    [[noreturn]] static void Refuse()
    {
        throw office::Error(office::kErrOperation, QStringLiteral("Только шаблоны текстов"));
    }
    std::unique_ptr<office::Office> threaded_;
};

}  // namespace blankor::test
