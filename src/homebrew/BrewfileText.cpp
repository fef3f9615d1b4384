/*
 * Renders a plan as Brewfile text, which brew evaluates as Ruby. One writer takes the plan's lines
 * in order, checks each value against the characters its kind allows, quotes what passes and turns
 * what fails into a comment. It remembers the taps it left out, and later lines consult that
 * memory, so a tap's line has to come before the formulae and casks that depend on it.
 */
#include "homebrew/BrewfileText.hpp"

#include <set>

namespace morvane {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
// Both bounds are inclusive, from the space to the tilde.
constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char lastPrintable = 0x7e;
// The spaces at both ends join it to the words around it: "which holds a character Homebrew does
// not allow in a tap name".
constexpr std::string_view notAllowed = " holds a character Homebrew does not allow in ";

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isAllowedCharacter(BrewfileValue kind, char c) {
    const auto among = [c](std::string_view set) { return set.find(c) != std::string_view::npos; };
    switch (kind) {
        case BrewfileValue::tapPart:
            return isAsciiLetterOrDigit(c) || among("_-");
        case BrewfileValue::formulaName:
            return isAsciiLetterOrDigit(c) || among("_+.@-");
        case BrewfileValue::caskToken:
            return isLowerOrDigit(c) || among("_.@-");
        case BrewfileValue::option:
            return isAsciiLetterOrDigit(c) || among("_+.@=-");
        case BrewfileValue::url:
            // The apostrophe is allowed in a URL, so passing this check does not replace the
            // escaping in rubyQuoted.
            return isAsciiLetterOrDigit(c) || among("-._~:/?#[]@!$&'()*+,;=%");
    }
    // Reached only by a value outside the enumerators, which is refused. A new kind needs its own
    // case above, or everything of that kind is left out.
    return false;
}

// The two halves are checked apart, as the slash that joins them is not an allowed character of
// either. An empty half fails.
bool isAllowedTap(const TapName& tap) {
    return isAllowed(BrewfileValue::tapPart, tap.user) &&
           isAllowed(BrewfileValue::tapPart, tap.repo);
}

std::string fullName(const std::optional<TapName>& tap, const std::string& name) {
    return tap ? tap->full() + "/" + name : name;
}

// Writes the lines, remembering which taps were left out.
class Writer {
  public:
    std::string text;

    // The type held by the line picks the writeLine overload, so a new kind of plan line needs an
    // overload of its own.
    void write(const PlanLine& line) {
        std::visit([this](const auto& value) { writeLine(value); }, line);
    }

  private:
    // Rejected values are quoted in these comments, so the text is escaped here for all callers: a
    // name holding a line feed shows it as `\x0a` and stays on the comment's line.
    void comment(const std::string& value) { text += "# " + commentText(value) + "\n"; }

    void writeLine(const CommentLine& line) { comment(line.text); }

    void writeLine(const TapLine& line) {
        const std::string name = line.tap.full();
        if (!isAllowedTap(line.tap))
            return leaveOutTap(
                line.tap, "tap \"" + name + "\", which" + std::string(notAllowed) + "a tap name");
        if (line.remote && !isAllowed(BrewfileValue::url, *line.remote))
            return leaveOutTap(line.tap, "tap \"" + name + "\", whose remote \"" + *line.remote +
                                             "\"" + std::string(notAllowed) + "a URL");
        text += "tap " + rubyQuoted(name);
        if (line.remote) text += ", " + rubyQuoted(*line.remote);
        text += "\n";
    }

    void writeLine(const BrewLine& line) {
        const std::string name = fullName(line.tap, line.name);
        if (!passesTap(line.tap, "brew", name)) return;
        // Checks the bare name; the full one may hold slashes, which this kind refuses.
        if (!isAllowed(BrewfileValue::formulaName, line.name))
            return comment("Left out: brew \"" + name + "\", which" + std::string(notAllowed) +
                           "a formula name");
        // Gathered before the brew line is begun, because a rejected option writes its comment
        // into `text` at once and would otherwise land in the middle of that line.
        std::vector<std::string> args;
        for (const auto& arg : line.args) {
            if (isAllowed(BrewfileValue::option, arg)) {
                args.push_back(rubyQuoted(arg));
            } else {
                comment("Left out: the option \"" + arg + "\" of brew \"" + name + "\", which" +
                        std::string(notAllowed) + "an option");
            }
        }
        text += "brew " + rubyQuoted(name);
        // Options x and y give `brew 'n', args: ['x', 'y']`; with none left the line is just `brew
        // 'n'`.
        for (std::size_t i = 0; i < args.size(); ++i)
            text += (i == 0 ? ", args: [" : ", ") + args[i];
        text += args.empty() ? "\n" : "]\n";
    }

    void writeLine(const CaskLine& line) {
        const std::string name = fullName(line.tap, line.token);
        if (!passesTap(line.tap, "cask", name)) return;
        if (!isAllowed(BrewfileValue::caskToken, line.token))
            return comment("Left out: cask \"" + name + "\", which" + std::string(notAllowed) +
                           "a cask token");
        text += "cask " + rubyQuoted(name) + "\n";
    }

    void leaveOutTap(const TapName& tap, const std::string& why) {
        leftOutTaps_.insert(tap);
        comment("Left out: " + why);
    }

    // A formula or cask of a tap that cannot be written, or whose tap line was left out, is left
    // out too: brew would tap it from the default remote, which is not where it came from.
    bool passesTap(const std::optional<TapName>& tap, std::string_view kind,
                   const std::string& name) {
        if (!tap) return true;
        // Checked here as well, since a formula or cask may name a tap that had no line of its
        // own.
        if (!isAllowedTap(*tap)) {
            comment("Left out: " + std::string(kind) + " \"" + name + "\", whose tap" +
                    std::string(notAllowed) + "a tap name");
            return false;
        }
        if (leftOutTaps_.contains(*tap)) {
            comment("Left out: " + std::string(kind) + " \"" + name +
                    "\", as the line of its tap was left out");
            return false;
        }
        return true;
    }

    // Only ever grows: a later, acceptable line for the same tap does not bring its formulae and
    // casks back.
    std::set<TapName> leftOutTaps_;
};

}  // namespace

bool isAllowed(BrewfileValue kind, std::string_view value) {
    // Without this the loop would accept an empty value, having no character to refuse.
    if (value.empty()) return false;
    for (const char c : value)
        if (!isAllowedCharacter(kind, c)) return false;
    return true;
}

// For example `it's` becomes `'it\'s'`. Backslash and apostrophe are the only characters that Ruby
// treats specially between single quotes.
std::string rubyQuoted(std::string_view value) {
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string commentText(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed; a byte such as 0xc3 would then be negative and index outside
        // the digits.
        const auto byte = static_cast<unsigned char>(c);
        // Tested before the printable range, which contains the backslash. Doubling it keeps a
        // literal `\x0a` in the text distinct from an escaped line feed.
        if (c == '\\') {
            safe += "\\\\";
        } else if (byte >= firstPrintable && byte <= lastPrintable) {
            safe += c;
        } else {
            safe += "\\x";
            safe += hexDigits[byte >> 4];
            safe += hexDigits[byte & 0xF];
        }
    }
    return safe;
}

std::string brewfileText(const std::vector<PlanLine>& plan) {
    Writer writer;
    for (const auto& line : plan) writer.write(line);
    // A member is not moved out on return by itself, hence the explicit move.
    return std::move(writer.text);
}

}  // namespace morvane
