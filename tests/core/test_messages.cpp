// The words of the failures that several places of the core raise, said once by their named
// constructors: each kind of failure, its class (the faces tell a busy file and a file changed
// meanwhile apart by it) and its text, word for word, as the player reads them.

#include "layout/Failures.h"
#include "savestate/Errors.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <typeinfo>

namespace {

// Wraps a finished failure in a call that throws it, so that failures of different classes fit in
// one table. Error is deduced from the argument's declared type, and `throw` raises exactly that
// type: taking a base class by reference here would cut the failure down to the base, and the type
// check below would fail. The lambda keeps its own copy, so the failure outlives the expression
// that made it.
template <typename Error> std::function<void()> Raises(Error error) {
    return [error] { throw error; };
}

TEST(Messages, EachFailureIsWordedOnceAsThePlayerReadsIt) {
    // Rows are filled by position, so the order of these members must match the order in each row.
    // The row with 100%2.st0 holds the text to keeping "%2" from the file's name as it is, not
    // taking it for a place to fill in.
    const struct {
        const char* what;
        std::function<void()> raise;
        // A type_info cannot be copied, so the row holds a reference; what typeid yields lives
        // until the program ends.
        const std::type_info& type;
        // A std::string makes EXPECT_EQ compare characters; two plain char pointers would be
        // compared by address.
        std::string text;
    } cases[] = {
        {"a file changed since it was read", Raises(EFileChangedError::SinceLoaded("a.st0")),
         typeid(EFileChangedError), "The file a.st0 changed since it was loaded; load it again"},
        {"a save that cannot write", Raises(EWriteError::CannotSave("a.fc0", "the disk is full")),
         typeid(EWriteError), "Cannot save file a.fc0: the disk is full"},
        {"a save of a file whose name holds the words' marks",
         Raises(EWriteError::CannotSave("100%2.st0", "the disk is full")), typeid(EWriteError),
         "Cannot save file 100%2.st0: the disk is full"},
        {"a file larger than any state", Raises(EFormatError::LargerThanAnyState("a.fc0", 17)),
         typeid(EFormatError), "a.fc0 is larger than any save state (17 bytes)"},
        {"a save of a file that is not the one open", Raises(EFileChangedError::NotLoaded("a.st0")),
         typeid(EFileChangedError), "The file a.st0 was not loaded; load it first"},
        {"a character that is none", Raises(ERangeError::NoCharacter("5", 4)), typeid(ERangeError),
         "There is no character 5; the characters are 1 to 4"},
        {"a file without its kind's signature",
         Raises(EFormatError::NotBeginningWith("a.mc0", "a Mednafen save state", "MDFNSVST")),
         typeid(EFormatError),
         "a.mc0 is not a Mednafen save state: it does not begin with MDFNSVST"},
        {"a file another program holds", Raises(EFileBusyError("a.ss0")), typeid(EFileBusyError),
         "Cannot open file a.ss0: another program holds it; close it there or try again"},
        {"a file written over during a save", Raises(EWrittenOverError("a.rs0")),
         typeid(EWrittenOverError),
         "The file a.rs0 was changed by another program while it was being saved; check it and "
         "save again"},
        {"a file that cannot be opened", Raises(EFOpenError("a.nst", "it is a folder")),
         typeid(EFOpenError), "Cannot open file a.nst: it is a folder"},
        {"a state of another kind",
         Raises(EAnotherKindError("a.st0", SaveStateKind::Fceux, SaveStateKind::NESticle)),
         typeid(EAnotherKindError), "a.st0 is a save state of FCEUX, not of NESticle"},
        {"a state of an emulator that is no kind",
         Raises(ForeignStateError("a.sta", "MAME", SaveStateKind::NESticle)), typeid(EFormatError),
         "a.sta is a save state of MAME, not of NESticle"},
        {"a journal opened as a state",
         Raises(JournalFileError(".a.st0.vzjournal", SaveStateKind::NESticle)),
         typeid(EFormatError),
         ".a.st0.vzjournal is the journal of a save of the editor, not a save state of NESticle; "
         "the next open of the state it lies beside plays it back"},
        {"a flush the disk did not confirm", Raises(EFlushError("a.st0", "input/output error")),
         typeid(EFlushError),
         "Cannot save file a.st0: the disk did not confirm the write (input/output error); load it "
         "again to see what it holds"},
        {"a compressed file of no state the editor knows",
         Raises(CompressedFileError("a.fc0", "zlib", SaveStateKind::Fceux)), typeid(EFormatError),
         "a.fc0 is a compressed (zlib) file, not a save state of FCEUX"},
    };
    // The checks in the loop do not stop the test, so one wrong row still lets the later rows run.
    // An exception outside EVelmoraError is not caught here and ends the loop.
    for (const auto& each : cases) {
        try {
            each.raise();
            ADD_FAILURE() << each.what << ": nothing raised";
        } catch (const EVelmoraError& error) {
            // Through a reference to the base, typeid gives the class actually thrown, and it must
            // match exactly: the MAME row expects EFormatError and would fail on
            // EAnotherKindError, which the FCEUX row requires.
            EXPECT_EQ(typeid(error), each.type) << each.what;
            EXPECT_EQ(error.what(), each.text) << each.what;
        }
    }
}

} // namespace
