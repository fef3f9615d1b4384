/*
 * Turns the text of an install receipt into its fields, or into a worded reason why it cannot be
 * read. One reader goes through the text key by key; each helper consumes one value and answers
 * false when its type is wrong, and that false travels up through the enclosing object to the
 * entry point. Only then is the text scanned again from its start, to tell which kind of fault it
 * was. A receipt half filled at that point is dropped.
 */
#include "homebrew/BrewReceipt.hpp"

#include "model/JsonReader.hpp"

namespace morvane {

namespace {

constexpr std::string_view headSpec = "head";

// Null counts as absent. The reset comes first, so of a key written twice the later value stands:
// true and then null leaves it absent.
bool readOptionalBool(JsonReader& reader, std::optional<bool>& out) {
    out.reset();
    if (reader.skipNull()) return true;
    bool value = false;
    if (!reader.readBool(value)) return false;
    out = value;
    return true;
}

bool readOptionalString(JsonReader& reader, std::optional<std::string>& out) {
    out.reset();
    if (reader.skipNull()) return true;
    std::string value;
    if (!reader.readString(value)) return false;
    out = std::move(value);
    return true;
}

// Writes to `out` only when a number was present; otherwise `out` keeps what it held.
bool readOptionalNumber(JsonReader& reader, std::optional<double>& out) {
    double value = 0;
    bool present = false;
    if (!readJsonOptionalNumber(reader, value, present)) return false;
    if (present) out = value;
    return true;
}

// The clear has to come before the null test, which returns without touching the list.
bool readStrings(JsonReader& reader, std::vector<std::string>& out) {
    out.clear();
    return reader.skipNull() || readJsonStringArray(reader, out);
}

// [{"full_name": "openssl@3", "version": …}, …]: the full names alone.
bool readDependencies(JsonReader& reader, std::vector<std::string>& out) {
    out.clear();
    if (reader.skipNull()) return true;
    return reader.readArray([&] {
        // Declared inside the callback, so each element starts with an empty name. An element
        // without "full_name" adds nothing and is no fault, while one that fails to read ends the
        // whole list with false.
        std::string name;
        const bool read = reader.readObject([&](std::string_view key) {
            return key == "full_name" ? reader.readString(name) : reader.skipValue();
        });
        if (read && !name.empty()) out.push_back(std::move(name));
        return read;
    });
}

// {"tap": "homebrew/core", "spec": "stable", …}
bool readSource(JsonReader& reader, BrewReceipt& receipt) {
    if (reader.skipNull()) return true;
    return reader.readObject([&](std::string_view key) {
        if (key == "tap") {
            std::optional<std::string> tap;
            if (!readOptionalString(reader, tap)) return false;
            // A null or missing tap leaves alone what "tapped_from" may already have put here.
            if (tap) receipt.tap = std::move(tap);
            return true;
        }
        if (key == "spec") {
            std::optional<std::string> spec;
            if (!readOptionalString(reader, spec)) return false;
            // Or-ed, because an older "HEAD" key may have been read before: a "stable" spec must
            // not undo it. An absent spec compares unequal to "head".
            receipt.head = receipt.head || spec == headSpec;
            return true;
        }
        return reader.skipValue();
    });
}

// Each branch must consume the value of its key, the unknown ones by skipping it, or the reader
// would not stand at the next key.
bool readMember(JsonReader& reader, std::string_view key, BrewReceipt& receipt) {
    if (key == "installed_on_request") return readOptionalBool(reader, receipt.installedOnRequest);
    if (key == "installed_as_dependency")
        return readOptionalBool(reader, receipt.installedAsDependency);
    if (key == "used_options") return readStrings(reader, receipt.usedOptions);
    if (key == "runtime_dependencies") return readDependencies(reader, receipt.runtimeDependencies);
    if (key == "time") return readOptionalNumber(reader, receipt.time);
    if (key == "source") return readSource(reader, receipt);
    if (key == "tapped_from") {
        // The older receipts' name for the tap; source.tap wins where both are written.
        std::optional<std::string> tap;
        if (!readOptionalString(reader, tap)) return false;
        // Keys come in whatever order the file has. With "source" first, its tap is already set
        // and stays; with this key first, readSource overwrites it later.
        if (!receipt.tap) receipt.tap = std::move(tap);
        return true;
    }
    if (key == "HEAD") {
        // The older receipts' commit of a HEAD build.
        std::optional<std::string> commit;
        if (!readOptionalString(reader, commit)) return false;
        // Whichever string is given marks a HEAD build, the empty one included; null does not.
        receipt.head = receipt.head || commit.has_value();
        return true;
    }
    return reader.skipValue();
}

// The end is checked too, since one good value followed by more text, as in `{} x`, is not JSON.
bool isJson(std::string_view text) {
    JsonReader reader(text);
    return reader.skipValue() && reader.atEnd();
}

bool isJsonObject(std::string_view text) {
    JsonReader reader(text);
    return reader.readObject([&](std::string_view) { return reader.skipValue(); }) &&
           reader.atEnd();
}

// How deep arrays and objects nest in the text, counted without recursion and without regard to
// any other fault of the text.
int nestingDepth(std::string_view text) {
    // For `{"a": [1, "]"]}` the answer is 2: the bracket inside the string is not counted.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so that `\"` does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The order of the tests carries the meaning. Text that is well formed and an object can only have
// failed on the type of a known key. The depth is asked about before the last answer because text
// nested too deep fails isJson as well, and would otherwise be called "not JSON".
std::string faultOf(std::string_view text, std::string_view failedKey) {
    if (isJson(text)) {
        if (!isJsonObject(text)) return "is not a JSON object";
        return "gives \"" + std::string(failedKey) + "\" a value of the wrong type";
    }
    if (nestingDepth(text) > JsonReader::maxDepth)
        return "is nested deeper than " + std::to_string(JsonReader::maxDepth) + " levels";
    return "is not JSON";
}

}  // namespace

ReceiptReading readBrewReceipt(std::string_view text) {
    JsonReader reader(text);
    BrewReceipt receipt;
    // Holds the top-level key being read when the read stopped. For `{"source": {"tap": 5}}` the
    // fault therefore names "source", not "tap".
    std::string currentKey;
    const bool read = reader.readObject([&](std::string_view key) {
        currentKey = key;
        return readMember(reader, key, receipt);
    }) && reader.atEnd();
    if (read) return receipt;
    return ReceiptFault{faultOf(text, currentKey)};
}

std::variant<std::optional<std::string>, ReceiptFault> readCaskReceiptTap(std::string_view text) {
    JsonReader reader(text);
    BrewReceipt receipt;
    std::string currentKey;
    const bool read = reader.readObject([&](std::string_view key) {
        currentKey = key;
        // Other top-level keys are skipped without a type check: a "time" holding a string is a
        // fault in readBrewReceipt but not here. "tapped_from" is skipped too, so it never
        // supplies the tap.
        return key == "source" ? readSource(reader, receipt) : reader.skipValue();
    }) && reader.atEnd();
    if (read) return receipt.tap;
    return ReceiptFault{faultOf(text, currentKey)};
}

}  // namespace morvane
