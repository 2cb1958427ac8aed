/*
 * Reads the description into a map from absolute path to node plus one set of drive faults, then
 * answers requests against both. A read or write goes in two steps: PlanRead or PlanWrite decides
 * count, error and hold without changing anything, and the bytes then pass through ReadCreated or
 * WriteCreated, which check no limits of their own. Created files share one line of drive offsets,
 * on which the limbo, counterfeit, flip and slow faults are placed. Flushed and PowerCut decide
 * what outlives a cut. The class takes no lock, so calls from several threads need one outside it.
 */
#include "faultfs/FaultTree.h"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace faultfs {

namespace {

// "a%20b" becomes "a b". A '%' with fewer than two characters after it stays as it is; one
// followed by no hex digit makes stoi throw, which Parse reports as a bad line.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Gives the form used for the keys of the map: "a/b/" becomes "/a/b", and an empty text "/".
// Lookups compare keys exactly, so a path in another form finds nothing.
std::string Absolute(const std::string& path) {
    std::string decoded = PercentDecoded(path);
    if (decoded.empty() || decoded[0] != '/') decoded.insert(decoded.begin(), '/');
    while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

// Both ranges are half-open: 0+10 and 10+5 only touch and do not overlap.
bool Overlaps(std::int64_t start, std::int64_t length, std::int64_t otherStart, std::int64_t otherLength) {
    return start < otherStart + otherLength && otherStart < start + length;
}

}  // namespace

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole text is the name.
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

Tree Tree::Parse(const std::string& description) {
    Tree tree;
    Node root;
    root.kind = Node::Kind::Folder;
    root.mode = 0755;
    // The root must be there before the first entry, as AddNode climbs towards it to find or make
    // parents.
    tree.FNodes["/"] = root;

    std::istringstream lines(description);
    std::string line;
    while (std::getline(lines, line)) {
        // This cuts at the first '#' wherever it stands, so a name holding one must spell it %23.
        // Without a '#', npos keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        // Throws a runtime_error, which the catch for logic_error below lets through, so the
        // message is built once.
        const auto fail = [&line] { throw std::runtime_error("faultfs: cannot read the line \"" + line + "\""); };
        try {
            DriveFaults& f = tree.FFaults;
            if (keyword == "dir") {
                std::string path;
                if (!(words >> path)) fail();
                Node folder;
                folder.kind = Node::Kind::Folder;
                folder.mode = 0755;
                std::string option;
                while (words >> option) {
                    if (option.rfind("mode=", 0) != 0) fail();
                    // Base 8: "mode=750" gives rwxr-x---.
                    folder.mode = static_cast<mode_t>(std::stoul(option.substr(5), nullptr, 8));
                }
                tree.AddNode(Absolute(path), folder);
            } else if (keyword == "file") {
                std::string path;
                Node file;
                if (!(words >> path >> file.size)) fail();
                std::string option;
                while (words >> option) {
                    const auto equals = option.find('=');
                    if (equals == std::string::npos) fail();
                    const std::string name = option.substr(0, equals);
                    const std::string value = option.substr(equals + 1);
                    if (name == "eio") {
                        const auto plus = value.find('+');
                        if (plus == std::string::npos) fail();
                        file.eioOffset = std::stoll(value.substr(0, plus));
                        file.eioLength = std::stoll(value.substr(plus + 1));
                    } else if (name == "short") {
                        file.shortAt = std::stoll(value);
                    } else if (name == "hold") {
                        file.holdAt = std::stoll(value);
                    } else if (name == "mode") {
                        file.mode = static_cast<mode_t>(std::stoul(value, nullptr, 8));
                    } else {
                        fail();
                    }
                }
                tree.AddNode(Absolute(path), file);
            } else if (keyword == "link") {
                std::string path;
                Node link;
                link.kind = Node::Kind::Link;
                link.mode = 0777;
                if (!(words >> path >> link.target)) fail();
                // Decoded but not made absolute, so that a relative target stays relative.
                link.target = PercentDecoded(link.target);
                tree.AddNode(Absolute(path), link);
            } else if (keyword == "capacity") {
                if (!(words >> f.capacity)) fail();
            } else if (keyword == "write-eio-after") {
                if (!(words >> f.writeEioAfter)) fail();
            } else if (keyword == "enospc-after") {
                if (!(words >> f.enospcAfter)) fail();
            } else if (keyword == "readback-eio-at") {
                if (!(words >> f.readBackEioAt)) fail();
            } else if (keyword == "hold-write-after") {
                if (!(words >> f.holdWriteAfter)) fail();
            } else if (keyword == "hold-readback-after") {
                if (!(words >> f.holdReadBackAfter)) fail();
            } else if (keyword == "fsync-eio") {
                f.fsyncEio = true;
            } else if (keyword == "hold-fsync") {
                // Flushes count from 1, and 0 already means that none is held, so 0 is refused.
                if (!(words >> f.holdFsync) || f.holdFsync <= 0) fail();
            } else if (keyword == "readonly") {
                f.readOnly = true;
            } else if (keyword == "max-file-size") {
                if (!(words >> f.maxFileSize)) fail();
            } else if (keyword == "counterfeit") {
                if (!(words >> f.counterfeitStore) || f.counterfeitStore <= 0) fail();
            } else if (keyword == "slow-stat") {
                if (!(words >> f.slowStatThread >> f.slowStatMs) || f.slowStatMs < 0) fail();
                // The words are split at blanks, so a thread name with a blank in it must come as
                // %20 and is decoded here.
                f.slowStatThread = PercentDecoded(f.slowStatThread);
            } else if (keyword == "limbo") {
                if (!(words >> f.limbo) || f.limbo < 0) fail();
            } else if (keyword == "slow") {
                std::string range;
                SlowRange slow;
                // The rate must be positive because SlowDelay divides by it.
                if (!(words >> range >> slow.bytesPerSecond) || slow.bytesPerSecond <= 0) fail();
                // The invalid_argument this throws on a bad range is a logic_error, so it too ends
                // in the message with the line.
                slow.range = ParseByteRange(range);
                f.slow.push_back(slow);
            } else if (keyword == "readback-flip") {
                std::string range;
                if (!(words >> range)) fail();
                const auto plus = range.find('+');
                if (plus == std::string::npos) fail();
                f.flipOffset = std::stoll(range.substr(0, plus));
                f.flipLength = std::stoll(range.substr(plus + 1));
            } else {
                fail();
            }
        } catch (const std::logic_error&) {  // a number that is none
            fail();
        }
    }
    return tree;
}

// Keeps two rules the other methods rely on: each node but the root has a folder node as parent,
// and its name stands once in that parent's children.
Node& Tree::AddNode(const std::string& path, Node node) {
    // Ends the climb through the parents; the root stays as Parse made it.
    if (path == "/") return FNodes["/"];
    // Parent folders come into being as they are named.
    const std::string parent = ParentOf(path);
    if (FNodes.find(parent) == FNodes.end()) {
        Node folder;
        folder.kind = Node::Kind::Folder;
        folder.mode = 0755;
        AddNode(parent, folder);
    }
    Node& parentNode = FNodes[parent];
    if (parentNode.kind != Node::Kind::Folder) throw std::runtime_error("faultfs: " + parent + " is no folder");
    // emplace leaves an entry that is already there untouched, so the first one wins and its name
    // is not listed again.
    const auto [it, inserted] = FNodes.emplace(path, std::move(node));
    if (inserted) parentNode.children.push_back(NameOf(path));
    return it->second;
}

const Node* Tree::Find(const std::string& path) const {
    const auto it = FNodes.find(path);
    return it == FNodes.end() ? nullptr : &it->second;
}

// The map does not move its nodes, so the pointer holds while others are added, until Unlink
// erases this one.
Node* Tree::Find(const std::string& path) {
    const auto it = FNodes.find(path);
    return it == FNodes.end() ? nullptr : &it->second;
}

// Served files take no room. The sum is both what PlanWrite charges against the capacity and the
// drive offset the next created file gets.
std::int64_t Tree::BytesHeld() const {
    std::int64_t held = 0;
    for (const auto& [path, node] : FNodes)
        if (node.created) held += static_cast<std::int64_t>(node.data.size());
    return held;
}

// Error and hold can both be set in one outcome. A file of 100 bytes with shortAt 60, read at 50
// for 20, gives end 60 and count 10.
Outcome Tree::PlanRead(const Node& node, std::int64_t offset, std::int64_t size, bool released) const {
    Outcome outcome;
    const std::int64_t fileSize = node.created ? static_cast<std::int64_t>(node.data.size()) : node.size;
    std::int64_t end = std::min(fileSize, offset + size);
    if (node.shortAt >= 0) end = std::min(end, node.shortAt);
    outcome.count = std::max<std::int64_t>(0, end - offset);
    // A read at or past the end is a plain end of file: it neither waits nor fails.
    if (outcome.count == 0) return outcome;
    const std::int64_t holdAt = node.created ? FFaults.holdReadBackAfter : node.holdAt;
    // The test uses the count already cut to the file's end, so a long read of a short file is not
    // held for bytes it will not get.
    if (holdAt >= 0 && !released && offset + outcome.count > holdAt) outcome.mustHold = true;
    const bool badRange = node.created ? FFaults.readBackEioAt >= 0 && Overlaps(offset, outcome.count, FFaults.readBackEioAt, 1)
                                       : node.eioOffset >= 0 && Overlaps(offset, outcome.count, node.eioOffset, node.eioLength);
    if (badRange) outcome.error = -EIO;
    return outcome;
}

Outcome Tree::PlanWrite(const Node& node, std::int64_t offset, std::int64_t size, bool released) const {
    Outcome outcome;
    if (!node.created) {
        outcome.error = -EACCES;  // the files of the tree are never written
        return outcome;
    }
    // On the drive, so that a fill spread over several files is held once, where the test says.
    if (FFaults.holdWriteAfter >= 0 && !released && node.driveOffset + offset + size > FFaults.holdWriteAfter)
        outcome.mustHold = true;
    // Each limit below can only lower what the one before allowed, and the last one to cut names
    // the error.
    std::int64_t allowed = size;
    int errorWhenNone = 0;
    // With writeEioAfter 100, a write of 20 at 90 is cut to 10; the next, at 100, is allowed 0 and
    // gets EIO.
    if (FFaults.writeEioAfter >= 0 && offset + allowed > FFaults.writeEioAfter) {
        allowed = std::max<std::int64_t>(0, FFaults.writeEioAfter - offset);
        errorWhenNone = -EIO;
    }
    if (FFaults.maxFileSize >= 0 && offset + allowed > FFaults.maxFileSize) {
        allowed = std::max<std::int64_t>(0, FFaults.maxFileSize - offset);
        errorWhenNone = -EFBIG;
    }
    // Only bytes past the present end need room, so overwriting costs nothing, while a gap before
    // the offset counts too.
    const std::int64_t growth = std::max<std::int64_t>(0, offset + allowed - static_cast<std::int64_t>(node.data.size()));
    const std::int64_t room = std::min(FFaults.enospcAfter >= 0 ? FFaults.enospcAfter : FFaults.capacity,
                                       FFaults.capacity) - BytesHeld();
    if (growth > room) {
        // Takes off just the part that does not fit: a growth of 20 with room for 10 turns a write
        // of 20 into 20 - (20 - 10) = 10.
        allowed = std::max<std::int64_t>(0, allowed - (growth - std::max<std::int64_t>(0, room)));
        errorWhenNone = -ENOSPC;
    }
    // Like a real disk, a write takes what fits; the next one meets the error.
    outcome.count = allowed;
    if (allowed == 0 && size > 0) outcome.error = errorWhenNone;
    return outcome;
}

int Tree::Create(const std::string& path, mode_t mode) {
    if (FFaults.readOnly) return -EROFS;
    if (FNodes.count(path) != 0) return -EEXIST;
    const Node* parent = Find(ParentOf(path));
    // Unlike the description, a create makes no missing parents.
    if (parent == nullptr || parent->kind != Node::Kind::Folder) return -ENOENT;
    Node file;
    file.created = true;
    file.mode = mode & 07777;
    // Set once, at creation: after files of 30 and 20 bytes the next begins at 50, and stays
    // there.
    file.driveOffset = BytesHeld();  // created files are written one after the other
    AddNode(path, file);
    return 0;
}

void Tree::Flushed(Node& node) {
    // A full copy, so that later writes to data leave the flushed content alone for PowerCut.
    node.flushed = node.data;
    node.unflushed.clear();
}

void Tree::PowerCut(bool reorder) {
    for (auto& [path, node] : FNodes) {
        if (!node.created) continue;
        std::string kept = node.flushed;
        // Without reorder, i starts at the end and no write is replayed; with it, only write 0 is
        // left out. After an empty flush, writes 0+4 and 4+4 leave four zeros and then the second
        // write's bytes.
        for (std::size_t i = reorder ? 1 : node.unflushed.size(); i < node.unflushed.size(); ++i) {
            const Node::Piece& piece = node.unflushed[i];
            const auto end = static_cast<std::size_t>(piece.offset + piece.count);
            if (kept.size() < end) kept.resize(end);
            // Pieces hold no bytes of their own, so they are taken from data as it stands now,
            // which must still reach the piece's end.
            std::copy(node.data.begin() + piece.offset, node.data.begin() + static_cast<std::ptrdiff_t>(end),
                      kept.begin() + piece.offset);
        }
        node.data = std::move(kept);
        // What survived counts as flushed, so a second cut straight after changes nothing.
        Flushed(node);
    }
}

// The whole range is recorded and data grown before count is cut for limbo, so size and power cuts
// go by what the program wrote.
void Tree::WriteCreated(Node& node, std::int64_t offset, const char* bytes, std::int64_t count) {
    node.unflushed.push_back({offset, count});
    const auto end = static_cast<std::size_t>(offset + count);
    if (node.data.size() < end) node.data.resize(end);
    // What falls past the limbo is lost: the file grows, but only with zeros.
    if (FFaults.limbo >= 0)
        count = std::clamp<std::int64_t>(FFaults.limbo - node.driveOffset - offset, 0, count);
    // With limbo 100, driveOffset 80, offset 10 and count 20, count becomes 10 and the last 10
    // bytes turn to zeros, even over older content.
    std::fill(node.data.begin() + offset + count, node.data.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    std::copy(bytes, bytes + count, node.data.begin() + offset);
    if (FFaults.counterfeitStore <= 0) return;
    // Made at the first write and kept for the whole drive, so files overwrite each other: with a
    // store of 10, drive offset 23 lands in slot 3, where 13 was.
    if (FCounterfeitStore.empty()) FCounterfeitStore.assign(static_cast<std::size_t>(FFaults.counterfeitStore), '\0');
    for (std::int64_t i = 0; i < count; ++i)
        FCounterfeitStore[static_cast<std::size_t>((node.driveOffset + offset + i) % FFaults.counterfeitStore)] = bytes[i];
}

// The offset is not checked: it must lie below data.size(), as it does within the count PlanRead
// gives.
char Tree::ReadCreated(const Node& node, std::int64_t offset) const {
    const std::int64_t driveOffset = node.driveOffset + offset;
    // Comes first, so bytes in limbo read as zeros even inside the flip range.
    if (FFaults.limbo >= 0 && driveOffset >= FFaults.limbo) return '\0';
    char byte = node.data[static_cast<std::size_t>(offset)];
    if (FFaults.counterfeitStore > 0)
        byte = FCounterfeitStore[static_cast<std::size_t>(driveOffset % FFaults.counterfeitStore)];
    // Turns over the byte only as it is read; what is stored stays, so each read gives the same
    // wrong value.
    if (FFaults.flipOffset >= 0 && driveOffset >= FFaults.flipOffset && driveOffset < FFaults.flipOffset + FFaults.flipLength)
        byte = static_cast<char>(byte ^ 0xFF);
    return byte;
}

std::chrono::microseconds Tree::Delay(const Node& node, std::int64_t offset, std::int64_t count) const {
    // Slow ranges are given in drive offsets, hence the shift by where the file begins.
    return SlowDelay(FFaults.slow, node.driveOffset + offset, count);
}

int Tree::Unlink(const std::string& path) {
    const auto it = FNodes.find(path);
    if (it == FNodes.end()) return -ENOENT;
    if (it->second.kind == Node::Kind::Folder) return -EISDIR;
    auto& siblings = FNodes[ParentOf(path)].children;
    // Must go along with the erase below, or the folder would go on listing a name that Find no
    // longer knows.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), NameOf(path)), siblings.end());
    // Drops the file's data, so BytesHeld falls and its room is free again.
    FNodes.erase(it);
    return 0;
}

}  // namespace faultfs
