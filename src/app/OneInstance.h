#pragma once
// One Nolby per data folder. A start first offers what it was asked (LearnLine::Request) to
// the instance already running; when none answers, it takes the data folder's lock and runs
// as that instance, holding the lock for its life. A start that can do neither (the folder
// is held by an instance that does not answer) opens nothing, so two processes never write
// one notebook or hand out one issue number.
//
// A start says what it does: within a moment of reaching an instance that does not answer at
// once, that it waits for it; when the instance it waited for (or whose door it found) has
// ended, that it opens itself instead. An instance that ends closes the connection a start
// waits on (the system does, however it ends), so that is seen at once, and a start is never
// refused by one that has ended.

#include "app/LearnLine.h"
#include "platform/FolderLock.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nolby::OneInstance {

// What a start says (one line each, never following the locale).
inline constexpr std::string_view kWaiting = "waiting for the open Nolby to answer…";
inline constexpr std::string_view kEnded = "the open Nolby has ended; opening Nolby here";
inline constexpr std::string_view kNoneAnswers = "no open Nolby answers; opening Nolby here";

struct Patience {
    // How long a start keeps trying while the folder is held and nothing listens yet (the
    // holder may be between taking the folder and opening its door).
    int listenMs = 3000;
    // How long it waits for a running instance's answer once it has reached it (that one
    // may still be loading), and for a holder that closed its door unanswered to end.
    int answerMs = 20000;
    // How soon it says that it waits.
    int sayMs = 500;
};

struct Claim {
    enum class Outcome {
        handedOff,  // a running instance took the request: this process ends
        owner,      // this process is the instance; `lock` holds the folder
        refused,    // held by an instance that does not answer: this process opens nothing
    };
    Outcome outcome = Outcome::refused;
    std::shared_ptr<FolderLock> lock;
};

// `say` is given each line the start says (see above), as it happens.
Claim claim(const LearnLine::Request& request, const std::filesystem::path& dataFolder, const QString& socketPath,
            const std::function<void(std::string_view)>& say, const Patience& patience = {});

// What a refused start says on standard error (one line, never following the locale).
std::string refusal(const std::filesystem::path& dataFolder);
// Says it on standard error and, when there is a display, in a dialog.
void sayRefused(const std::filesystem::path& dataFolder);

}  // namespace nolby::OneInstance
