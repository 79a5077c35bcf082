// A FileDialogs that answers from a script and records every call, one line
// each, so a test compares the whole conversation at once.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialogs.hpp"

namespace halvane::test {

class ScriptedDialogs final : public platform::FileDialogs {
public:
    bool available = true;                          // the probe's answer
    std::deque<std::optional<std::string>> answers; // one per real open; cancel when empty
    std::vector<std::string> calls;

    std::optional<std::string> open_file(const std::string& title,
                                         const std::vector<std::string>& patterns,
                                         const std::string& filter_description) override {
        std::string line = "open title=" + title + " patterns=";
        for (std::size_t i = 0; i < patterns.size(); ++i)
            line += (i ? "," : "") + patterns[i];
        calls.push_back(line + " filter=" + filter_description);
        if (title == platform::kDialogQueryTitle && patterns.empty() && filter_description.empty())
            return available ? std::optional<std::string>("fake") : std::nullopt;
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }

    int message_box(const std::string& title, const std::string& text, const std::string& type,
                    const std::string& icon, int default_button) override {
        calls.push_back("box title=" + title + " type=" + type + " icon=" + icon +
                        " button=" + std::to_string(default_button) + " text=" + text);
        return 1;
    }
};

inline std::string show_calls(const std::vector<std::string>& calls) {
    std::string out;
    for (const std::string& c : calls)
        out += "\n  " + c;
    return out.empty() ? " (none)" : out;
}

} // namespace halvane::test
