#pragma once

// Why a decryption wrote no output. The core names the cause where it finds it, the controller
// passes it on as it is, and each language's catalogue words it with what to do about it; a cause
// added here does not compile until both catalogues have its words. Every failure leaves an
// earlier output as it was, unless the cause says otherwise.
enum class DecryptionFailure {
    None,              // the output was written
    NoKey,             // no key restored, or one AES does not take
    InputMissing,      // nothing at the chosen path, or a link to nothing
    InputNotAFile,     // a folder, a FIFO or a device at the chosen path
    InputUnreadable,   // the chosen file may not be opened, or reading it failed
    InputChanged,      // the chosen file changed (in length or time) while it was read
    TooShort,          // under the 32 bytes of an initialisation vector and one cipher block
    NotWholeBlocks,    // not whole 16-byte blocks after the vector: damaged or not such a file
    WrongKeyOrDamaged, // the last block's padding is wrong: another key, or a damaged end
    OutputIsInput,     // the output's name is a link or a second name of the chosen file itself
    OutputNotAFile,    // a folder (or a device, FIFO or socket) stands at the output's name
    OutputReadOnly,    // the earlier output is marked read-only; it is kept
    OutputInUse,       // another program holds the earlier output open (Windows); it is kept
    // What came out this time is not what the MD5 value says, and an earlier output stood at the
    // name: it is kept, as what a wrong key gave must not take the place of what a right one did.
    KeptEarlierOutput,
    // What came out this time looks like the random bytes a wrong key gives, and the earlier output
    // at the name does not: it is kept.
    KeptEarlierOutputLooksRandom,
    OutputNameTooLong, // the output's name is longer than its file system takes
    NoPermission,      // the output's folder may not be written to
    DiskFull,          // no room left on the disk (or over the user's quota)
    OutputTooLarge,    // more than the output's file system takes in one file (FAT's 4 GiB)
    OutputReplaced,    // someone else swapped the temporary file, or the output just after its rename
    FolderMoved,       // the output's folder was moved away during the decryption; the file is in it
    WriteFailed,       // writing, flushing or renaming the output failed otherwise
    Stopped,           // a stop was asked for
    Unexpected,        // inside the program itself (out of memory); keep it last
};

// Every cause but None, for what goes through them all.
constexpr int decryptionFailureCount = static_cast<int>(DecryptionFailure::Unexpected) + 1;
