/*
 * Counts the files of a folder tree on a thread the constructor starts, while the owner polls the
 * growing total. Execute zeroes the total, then CountFiles walks the tree recursively, adding one
 * per file. Both sides reach the total through GetCount and SetCount, which hold the lock.
 */
#include "engine/FileCountWorker.h"

#include "platform/DirectorySearch.h"
#include "utils/FileTools.h"

TNombreFichier::TNombreFichier(const std::string& folder) {
    FThread = std::make_unique<platform::Thread>([this] { Execute(); });  // created suspended
    // Execute reads this without the lock, so it must be set before Resume.
    FFolder = folder;
    FThread->SetHighestPriority();
    FLock = std::make_unique<platform::CriticalSection>();  // before the thread first runs
    FThread->Resume();
}

TNombreFichier::~TNombreFichier() {
    FThread->WaitFor();
    FLock.reset();  // only once the thread can no longer take it
    FThread.reset();
}

std::int32_t TNombreFichier::GetCount() {
    FLock->Enter();
    const std::int32_t count = FCount;
    FLock->Leave();
    return count;
}

void TNombreFichier::WaitFor() { FThread->WaitFor(); }

bool TNombreFichier::Finished() const { return FThread->Finished(); }

void TNombreFichier::SetCount(std::int32_t value) {
    FLock->Enter();
    FCount = value;
    FLock->Leave();
}

void TNombreFichier::Execute() {
    NameThread();
    SetCount(0);
    CountFiles(FFolder);
}

void TNombreFichier::NameThread() { platform::NameCurrentThread("Nombre de Fichier"); }

void TNombreFichier::CountFiles(const std::string& folder) {
    const std::string prefix = IncludeTrailingSeparator(folder);
    platform::TSearchRec entry;
    // A folder that cannot be listed adds nothing, and its parent's listing goes on.
    if (platform::FindFirst(prefix + "*.*", platform::faAnyFile, entry) == 0) {
        do {
            if ((entry.Attr & platform::faDirectory) == 0) {
                // Two holds of the lock, not one increment: this thread is the only writer.
                SetCount(GetCount() + 1);
            } else if (entry.Name != "." && entry.Name != "..") {
                // Each level has its own search record, so the outer listing resumes afterwards:
                // two files beside a subfolder of three give 5.
                CountFiles(prefix + entry.Name);
            }
        } while (platform::FindNext(entry) == 0);
    }
    platform::FindClose(entry);
}
