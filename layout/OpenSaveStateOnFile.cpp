// The open save state's ways to a file of the machine, which the page's core has none of: the
// open of a file, and what a watcher of it asks.

#include "layout/FieldAccess.h"
#include "layout/FileReads.h"
#include "layout/Journal.h"
#include "layout/OpenSaveState.h"
#include "layout/StateStorage.h"
#include "savestate/WholeFile.h"

OpenSaveState OpenSaveState::OpenFile(const std::string& fileName, SaveStateKind kind) {
    BackupFolder folder = BackupFolder::OfTheEnvironment();
    // A save in place that was stopped half-way is undone before anything reads the file.
    std::optional<std::string> undone = PlayBackJournal(fileName, folder);
    std::optional<PartyRecord> party = ReadOneVersion(fileName, kind, EveryField());
    if (!party) {
        throw EFileChangedError("The file " + fileName +
                                " kept changing while it was being loaded");
    }
    OpenSaveState state(fileName, kind, FileStorage(std::move(folder)), std::move(*party));
    state.undone_ = std::move(undone);
    return state;
}

FileVersion OpenSaveState::VersionOfFile(const std::string& name) {
    return VersionOf(name);
}

Bytes OpenSaveState::BytesOfFile(const std::string& name) {
    return ReadWholeFile(name, LargestStateFile);
}
