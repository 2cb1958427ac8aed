/*
 * Turns the helper's arguments into the options of one device command and runs it.
 * ParseHelperArguments judges their shape alone; RunHelper then checks the device path and, for
 * the two commands that keep journals, asks for the machine's folder. A problem at any of these
 * steps becomes a refusal text, and RunDeviceCommand is reached only while that text is empty.
 */
#include "cli/HelperEntry.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <optional>
#include <cstdio>
#include <string_view>

#include "cli/CommandLineTexts.h"
#include "platform/DeviceNode.h"
#include "platform/Exception.h"
#include "platform/MachineFolders.h"
#include "platform/PlatformTexts.h"
#include "utils/VisibleText.h"

namespace cli {

namespace {

// An accepted operation name and the command it selects. `selfTest` is set only for the two
// --autotest names, which share the health command with --sante.
struct THelperOperation {
    std::string_view name;
    TCommand command;
    std::optional<engine::health::TSelfTestKind> selfTest;
};
constexpr THelperOperation Operations[] = {
    {"--surface", TCommand::Surface, std::nullopt},
    {"--capacite", TCommand::Capacity, std::nullopt},
    {"--restaurer", TCommand::Restore, std::nullopt},
    {"--sante", TCommand::Health, std::nullopt},
    {"--autotest-court", TCommand::Health, engine::health::TSelfTestKind::Short},
    {"--autotest-long", TCommand::Health, engine::health::TSelfTestKind::Extended},
    {"--performances", TCommand::Performance, std::nullopt}};  // read only: the helper never lets it write

#ifdef _WIN32
constexpr std::size_t ArgumentCount = 3;

// A pipe of the window's: \\.\pipe\disktest-<letters, digits and dashes>.
bool IsWindowPipe(const std::string& path) {
    static constexpr std::string_view Prefix = "\\\\.\\pipe\\disktest-";
    // The strict length test means at least one character follows the prefix. Dots and backslashes
    // are refused after it, so the name cannot continue into another path. The cast is needed
    // because isalnum is undefined for a negative char.
    return path.size() > Prefix.size() && path.size() <= 200 && path.compare(0, Prefix.size(), Prefix) == 0 &&
           std::all_of(path.begin() + static_cast<std::ptrdiff_t>(Prefix.size()), path.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
           });
}
#else
constexpr std::size_t ArgumentCount = 2;
#endif

}  // namespace

THelperRequest ParseHelperArguments(const std::vector<std::string>& arguments) {
    THelperRequest request;
    // Set first and cleared only at the very end, so each early return is a refusal without
    // further code.
    request.error = std::string(texts::cli::HelperUsage);
    // The exact count comes first: it makes the indexes used below valid.
    if (arguments.size() != ArgumentCount || arguments[1].empty()) return request;
    const auto operation = std::find_if(std::begin(Operations), std::end(Operations),
                                        [&](const THelperOperation& known) { return known.name == arguments[0]; });
    if (operation == std::end(Operations)) return request;
#ifdef _WIN32
    if (!IsWindowPipe(arguments[2])) return request;
    request.options.output = arguments[2];
#endif
    request.options.command = operation->command;
    request.options.selfTest = operation->selfTest;
    request.options.path = arguments[1];
    request.options.json = true;
    request.options.readOnly = operation->command == TCommand::Performance;
    request.error.clear();
    return request;
}

int RunHelper(int argc, char* argv[]) {
    std::setlocale(LC_ALL, "");
    // Must follow the LC_ALL call, which sets the number format too. It keeps the decimal sign a
    // point whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    THelperRequest request =
        ParseHelperArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + std::max(argc, 1)));
    std::string refusal = request.error;
    // A later check runs only while nothing has been refused, so the first reason found is the one
    // shown.
    if (refusal.empty() && !platform::IsPlainDeviceNode(request.options.path))
        refusal = platform::FormatText(texts::cli::HelperNotADevice, {request.options.path});
    // The journals: the machine's folder, which only the administrators may write to, whatever the environment
    // names (DISKTEST_JOURNAL_DIR, LOCALAPPDATA: the user's). Linux: none, pkexec's rule gives root's own.
    if (refusal.empty() && (request.options.command == TCommand::Capacity || request.options.command == TCommand::Restore)) {
        try {
            request.options.journalFolder = platform::MachineJournalFolder();
        } catch (const platform::Exception& error) {
            // Without the machine's folder the command does not run at all; no other folder is
            // tried.
            refusal = error.Message();
        }
    }
    if (!refusal.empty()) {
        std::fputs(platform::FormatText(texts::cli::HelperPrefix, {VisibleText(refusal)}).c_str(), stderr);
        return ExitUsage;
    }
    return RunDeviceCommand(request.options);
}

}  // namespace cli
