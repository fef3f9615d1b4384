#include "platform/OsascriptRunner.hpp"

namespace morvane {

namespace {

constexpr std::string_view sourceStart = "do shell script \"/bin/sh \\\"";
constexpr std::string_view sourceEnd = "\\\"\" with administrator privileges";
constexpr std::string_view shellDoubleQuoteSpecials = "$`\"\\";
constexpr std::string_view appleScriptLiteralSpecials = "\"\\";

std::string backslashed(std::string_view text, std::string_view specials) {
    std::string escaped;
    for (const char c : text) {
        if (specials.find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string appleScriptSource(std::string_view scriptPath) {
    const std::string forShell = backslashed(scriptPath, shellDoubleQuoteSpecials);
    return std::string(sourceStart) + backslashed(forShell, appleScriptLiteralSpecials) +
           std::string(sourceEnd);
}

ChildOutcome OsascriptRunner::runScript(const std::string& scriptPath) {
    return runToCompletion(program_, {"-e", appleScriptSource(scriptPath)});
}

}  // namespace morvane
