#pragma once
// The file-count worker: counts, on a thread of its own, the files of the tree
// that the folder analysis reads at the same time, so the analysis can scale
// its tree progress bar while the count is still growing. It walks with the
// analysis's rules (engine/analysis/FolderWalk.h), so it counts the files the analysis
// tries. Qt-free.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Thread.h"

class TNombreFichier {
public:
    // Starts counting at once; `stayOnDrive` as for the disk test's analysis.
    // Raises platform::Exception "Erreur de création de thread : %s" when no
    // thread can be made.
    explicit TNombreFichier(const std::string& folder, bool stayOnDrive = false);
    // Waits until the count has ended (the whole tree, or up to a Cancel),
    // then releases the lock.
    ~TNombreFichier();
    TNombreFichier(const TNombreFichier&) = delete;
    TNombreFichier& operator=(const TNombreFichier&) = delete;

    // The files counted so far; final once the thread has ended. Any thread.
    std::int32_t GetCount();
    // Blocks until the count has ended.
    void WaitFor();
    // True once the count has ended: GetCount() no longer changes. Any thread.
    bool Finished() const;
    // Ends the count at its next entry (the analysis was stopped: its count no
    // longer matters). Any thread.
    void Cancel() { FCancelled = true; }
    // True once the whole tree has been counted: neither cancelled before its
    // end nor cut short by a failure.
    bool CountedWholeTree() const { return Finished() && FWholeTree; }

private:
    void SetCount(std::int32_t value);
    void Execute();
    void NameThread();

    std::unique_ptr<platform::Thread> FThread;
    std::string FFolder;
    bool FStayOnDrive = false;
    std::int32_t FCount = 0;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FWholeTree{false};
    std::unique_ptr<platform::CriticalSection> FLock;
};
