#include "engine/analysis/FileCountWorker.h"

#include <exception>
#include <functional>
#include <utility>

#include "engine/analysis/FolderWalk.h"

namespace {

// The worker's side of the shared walk: files add one, folders it cannot list add nothing.
class TCountingVisitor : public engine::TFolderWalk::TVisitor {
public:
    TCountingVisitor(const std::atomic<bool>& cancelled, std::function<void()> countOne)
        : FCancelled(cancelled), FCountOne(std::move(countOne)) {}
    bool StopNow() override { return FCancelled; }
    void File(const std::string&, const std::string&) override { FCountOne(); }
    void FolderFailed(const std::string&, int) override {}

private:
    const std::atomic<bool>& FCancelled;
    std::function<void()> FCountOne;
};

}  // namespace

TNombreFichier::TNombreFichier(const std::string& folder, bool stayOnDrive) {
    FThread = std::make_unique<platform::Thread>([this] { Execute(); });  // created suspended
    FFolder = folder;
    FStayOnDrive = stayOnDrive;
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
    // Two holds of the lock per file, not one increment: this thread is the only writer.
    TCountingVisitor visitor(FCancelled, [this] { SetCount(GetCount() + 1); });
    try {
        FWholeTree = engine::TFolderWalk(visitor, FStayOnDrive).Walk(FFolder);
    } catch (const std::exception&) {
        // No memory left for a listing: the count stays short of the tree, and says so.
    }
}

void TNombreFichier::NameThread() { platform::NameCurrentThread("Nombre de Fichier"); }
