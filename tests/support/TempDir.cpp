/*
 * Makes a uniquely named folder under the system's temporary folder, puts files and folders in it
 * on request, and deletes the tree on destruction. FPath, set once by the constructor, is the root
 * the writing helpers join their relative names to. The constructor and the helpers throw on
 * failure, while the destructor passes an error_code to each call and ignores what it reports.
 */
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    // A new folder "disktest-" + 6 random characters, open to its owner only.
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "disktest-";
        // The last array element is the terminating zero, so the index runs over the 62 characters
        // before it.
        for (int i = 0; i < 6; ++i) name.push_back(kChars[entropy() % (sizeof kChars - 1)]);
        const fs::path candidate = fs::temp_directory_path() / name;
        std::error_code error;
        if (!fs::create_directory(candidate, error)) continue;  // taken, or not creatable: another name
        fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
        FPath = candidate.string();
        return;
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Give back write and search rights a test may have taken away, then remove.
    for (auto it = fs::recursive_directory_iterator(FPath, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the second test a link to a folder would have its
        // target's rights changed, outside this tree. The rights come back before increment opens
        // the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(FPath, ignored);
}

std::string TempDir::WriteFile(const std::string& relative, long long size, char fill) const {
    fs::path file = (fs::path(FPath) / relative).make_preferred();
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // A size of 100000 goes out as 65536 and then 34464 bytes; zero or less leaves an empty file.
    std::string chunk(64 * 1024, fill);
    for (long long left = size; left > 0;) {
        auto n = static_cast<std::streamsize>(std::min<long long>(left, static_cast<long long>(chunk.size())));
        out.write(chunk.data(), n);
        left -= n;
    }
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

std::string TempDir::MakeDir(const std::string& relative) const {
    fs::path dir = (fs::path(FPath) / relative).make_preferred();
    fs::create_directories(dir);
    return dir.string();
}

}  // namespace testsupport
