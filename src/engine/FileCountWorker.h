#pragma once
// The file-count worker: counts, on a thread of its own, the files of the tree
// that the folder analysis reads at the same time, so the analysis can scale
// its tree progress bar while the count is still growing. Qt-free.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Thread.h"

class TNombreFichier {
public:
    // Starts counting at once. Raises platform::Exception
    // "Erreur de création de thread : %s" when no thread can be made.
    explicit TNombreFichier(const std::string& folder);
    // Waits until the whole tree is counted (the count is never cut short),
    // then releases the lock.
    ~TNombreFichier();
    TNombreFichier(const TNombreFichier&) = delete;
    TNombreFichier& operator=(const TNombreFichier&) = delete;

    // The files counted so far; final once the thread has ended. Any thread.
    std::int32_t GetCount();
    // Blocks until the whole tree is counted.
    void WaitFor();
    // True once the whole tree is counted: GetCount() is then final. Any thread.
    bool Finished() const;

private:
    void SetCount(std::int32_t value);
    void Execute();
    void NameThread();
    void CountFiles(const std::string& folder);

    std::unique_ptr<platform::Thread> FThread;
    std::string FFolder;
    std::int32_t FCount = 0;
    std::unique_ptr<platform::CriticalSection> FLock;
};
