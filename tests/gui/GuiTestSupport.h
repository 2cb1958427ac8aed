#pragma once
// What the GUI tests share: services whose clock and free space the test
// controls, the main window with its dialogs, and a driver for modal dialogs.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

#include "foldertest/DossierForm.h"
#include "shell/DisqueForm.h"
#include "platform/SystemServices.h"
#include "shell/TestForm.h"
#include "startup/RegisterTools.h"

// Runs calls handed over by other threads on the thread that made it (the
// window's), while that thread's event loop runs (as it does during a test).
// The hand-over goes through a lock of the standard library, which
// ThreadSanitizer sees (it does not see inside Qt); the event only wakes.
class WindowThreadCalls : public QObject {
public:
    template <typename Call>
    auto Run(Call call) -> decltype(call()) {
        if (QThread::currentThread() == thread()) return call();
        decltype(call()) result{};
        const std::function<void()> job = [&] { result = call(); };
        std::unique_lock waiting(FLock);
        FJob = &job;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        FDone.wait(waiting, [this] { return FJob == nullptr; });
        return result;
    }

protected:
    void customEvent(QEvent*) override {
        std::lock_guard held(FLock);
        if (FJob == nullptr) return;
        (*FJob)();
        FJob = nullptr;
        FDone.notify_one();
    }

private:
    std::mutex FLock;
    std::condition_variable FDone;
    const std::function<void()>* FJob = nullptr;
};

// The tick count is set by the test; the free space is the system's unless
// `FreeSpaceHook` answers instead. Every answer is recorded. The hook runs on
// the window's thread, once the window shows what the test reported before the
// query, so that it may look at the window and act on it as a user would.
// The clock is read on the engine's thread too, hence atomic. `TickPerQuery`
// moves it at each query, on the thread that asks (the engine's), with no
// call to the window. The window's thread reads it `WindowLag` later: what the
// window would take from the clock is when an event reached it, not when it
// happened.
class FakeServices : public platform::SystemServices {
public:
    mutable std::atomic<std::uint32_t> Tick{1000000};
    std::atomic<std::uint32_t> TickPerQuery{0};
    std::atomic<std::uint32_t> WindowLag{0};
    std::function<std::int64_t(const std::string& root, std::int64_t realAnswer)> FreeSpaceHook;
    mutable std::vector<std::int64_t> Answers;
    mutable WindowThreadCalls OnWindowThread;  // made on the window's thread, with the services

    std::uint32_t TickCount() const override {
        return Tick + (QThread::currentThread() == OnWindowThread.thread() ? WindowLag.load() : 0u);
    }
    std::int64_t FreeSpace(const std::string& root) const override {
        Tick += TickPerQuery;
        std::int64_t answer = platform::SystemServices::FreeSpace(root);
        if (FreeSpaceHook) {
            answer = OnWindowThread.Run([&] {
                if (TestForm != nullptr) TestForm->ShowPendingEvents();
                return FreeSpaceHook(root, answer);
            });
        }
        Answers.push_back(answer);
        return answer;
    }
};

// The main window, its two dialogs and its tools, as start-up makes them.
struct MainWindowFixture {
    FakeServices Services;
    TTestForm Form{Services};
    TRegisteredTools Tools = RegisterTools(Form);

    MainWindowFixture() {
        TestForm = &Form;
        DisqueForm = new TDisqueForm(&Form);
        DossierForm = new TDossierForm(&Form);
    }
    ~MainWindowFixture() {
        DossierForm = nullptr;
        DisqueForm = nullptr;
        TestForm = nullptr;
    }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;
};

// Runs `act` on the modal dialog as soon as it is shown (looks for it a
// limited number of times, so a dialog that never comes cannot hang the test).
inline void WhenModalShown(std::function<void(QDialog*)> act, int attemptsLeft = 1000) {
    QTimer::singleShot(0, [act, attemptsLeft] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible())
            act(dialog);
        else if (attemptsLeft > 0)
            WhenModalShown(act, attemptsLeft - 1);
    });
}

// What a result icon says first: "Réussi", "Échec" or "Pas de résultat"
// (after a test, the summary line follows a dash).
inline QString Verdict(const QWidget* image) {
    return image->accessibleDescription().section(QStringLiteral(" — "), 0, 0);
}

// The names of the files in `folder`.
inline QStringList FilesIn(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

inline constexpr qint64 Block = 524288;
