#pragma once
// The model of the faulty file system: the tree a test describes, the files
// programs create on it, and the faults every request meets. No FUSE here: the
// daemon (faultfs.cpp) turns requests into calls of this class.
//
// Description, one entry a line ('#' starts a comment; in names, %XX is the
// byte XX, so that blanks, newlines and any other byte can be given):
//   dir  <path> [mode=<octal>]
//   file <path> <size> [eio=<offset>+<length>] [short=<offset>] [hold=<offset>] [mode=<octal>]
//   link <path> <target>
//   capacity <bytes>           free space = capacity - bytes held by created files
//   write-eio-after <bytes>    writing a created file past this offset fails (EIO)
//   enospc-after <bytes>       created files cannot hold more than this (ENOSPC)
//   readback-eio-at <offset>   reading a created file over this offset fails (EIO)
//   fsync-eio                  flushing a created file to the medium fails (EIO)
//   hold-fsync <n>             the n-th flush of a created file waits for "release"; a control
//                              that then also says "cut drop" or "cut reorder" makes it a power
//                              cut instead (see Tree::PowerCut), and the flush fails (EIO)
//   hold-write-after <bytes>   writing created files past this drive offset waits for "release"
//   hold-readback-after <bytes> reading a created file past this offset waits for "release"
//   readonly                   nothing can be created (EROFS)
//   max-file-size <bytes>      a created file cannot grow past this (EFBIG, after a partial write)
//   counterfeit <bytes>        the drive keeps only this many bytes of created files: the byte at
//                              drive offset o lands at o % bytes, over what was there (the drive
//                              offset of a created file's byte: the bytes held when the file was
//                              created + its offset in the file)
//   readback-flip <offset>+<length>  reading created files turns over (xor 0xFF) the bytes at
//                              these drive offsets
//   slow-stat <thread> <ms>    finding an entry or its status takes this long for a thread of
//                              this name (as the system keeps it, cut to 15 bytes), and only for it
//   limbo <bytes>              created files' bytes at drive offsets from this one on vanish as
//                              they are written, and read as zeros (drive offsets as for counterfeit)
//   slow <offset>+<length> <bytes-per-second>  reads and writes of created files over these drive
//                              offsets go at this rate (several such lines add up)
// A served file reads as bytes (offset % 251); `short` makes reads end at that
// offset although the size says more; `hold` makes a read past that offset wait
// for "release".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "faultfs/FaultRanges.h"

namespace faultfs {

struct Node {
    enum class Kind { Folder, File, Link };
    Kind kind = Kind::File;
    mode_t mode = 0644;
    std::int64_t size = 0;  // served files; created ones hold `data`
    std::int64_t eioOffset = -1;
    std::int64_t eioLength = 0;
    std::int64_t shortAt = -1;
    std::int64_t holdAt = -1;
    std::string target;  // links
    bool created = false;
    std::string data;
    std::int64_t driveOffset = 0;  // created files: where their first byte lies on the drive
    // Created files: their content as of their last flush, and the writes since, in order.
    std::string flushed;
    struct Piece {
        std::int64_t offset;
        std::int64_t count;
    };
    std::vector<Piece> unflushed;
    std::vector<std::string> children;  // folders, in listing order
};

struct DriveFaults {
    std::int64_t capacity = 64LL * 1024 * 1024;
    std::int64_t writeEioAfter = -1;
    std::int64_t enospcAfter = -1;
    std::int64_t readBackEioAt = -1;
    std::int64_t holdWriteAfter = -1;
    std::int64_t holdReadBackAfter = -1;
    bool fsyncEio = false;
    int holdFsync = 0;  // the flush to hold, counted from 1; 0: none
    bool readOnly = false;
    std::int64_t maxFileSize = -1;
    std::int64_t counterfeitStore = -1;
    std::int64_t flipOffset = -1;
    std::int64_t flipLength = 0;
    std::string slowStatThread;
    int slowStatMs = 0;
    std::int64_t limbo = -1;
    std::vector<SlowRange> slow;
};

// What a read or a write must do before it is served.
struct Outcome {
    int error = 0;              // a negative errno, or 0
    std::int64_t count = 0;     // bytes to serve
    bool mustHold = false;      // wait for "release" first
};

class Tree {
public:
    // Throws std::runtime_error with the line at fault.
    static Tree Parse(const std::string& description);

    const Node* Find(const std::string& path) const;
    Node* Find(const std::string& path);
    // FUSE gives no path for a file removed while it was open: no node.
    const Node* Find(const char* path) const { return path == nullptr ? nullptr : Find(std::string(path)); }
    Node* Find(const char* path) { return path == nullptr ? nullptr : Find(std::string(path)); }
    const DriveFaults& Faults() const { return FFaults; }
    std::int64_t BytesHeld() const;

    // The bytes of a served file, as it reads.
    static char ServedByte(std::int64_t offset) { return static_cast<char>(offset % 251); }

    Outcome PlanRead(const Node& node, std::int64_t offset, std::int64_t size, bool released) const;
    Outcome PlanWrite(const Node& node, std::int64_t offset, std::int64_t size, bool released) const;

    // The bytes of created files, as the drive stores them and gives them back.
    void WriteCreated(Node& node, std::int64_t offset, const char* bytes, std::int64_t count);
    char ReadCreated(const Node& node, std::int64_t offset) const;
    // How long a transfer of `count` bytes of a created file at `offset` takes on the drive.
    std::chrono::microseconds Delay(const Node& node, std::int64_t offset, std::int64_t count) const;

    // A created file's flush: what it holds now is on the medium.
    static void Flushed(Node& node);
    // A power cut: each created file keeps what its last flush put on the medium, and of the writes
    // since, none (`reorder` false) or all but the first (`reorder`: the drive wrote later pages
    // before an earlier one, as a file system may).
    void PowerCut(bool reorder);

    // Creates an empty file; a negative errno on failure.
    int Create(const std::string& path, mode_t mode);
    int Unlink(const std::string& path);

private:
    Node& AddNode(const std::string& path, Node node);

    std::map<std::string, Node> FNodes;
    DriveFaults FFaults;
    std::string FCounterfeitStore;  // all a counterfeit drive really keeps
};

// "/a/b" -> "/a"; "/a" -> "/".
std::string ParentOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace faultfs
