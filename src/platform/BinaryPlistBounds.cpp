#include <algorithm>
#include <optional>
#include <vector>

#include "macho/ByteReader.hpp"
#include "platform/PlistBounds.hpp"

namespace morvane {

namespace {

constexpr std::string_view binaryMagic = "bplist00";
constexpr std::size_t trailerSize = 32;
constexpr std::size_t trailerOffsetSizeAt = 6;
constexpr std::size_t trailerReferenceSizeAt = 7;
constexpr std::size_t trailerObjectCountAt = 8;
constexpr std::size_t trailerRootAt = 16;
constexpr std::size_t trailerTableAt = 24;
constexpr std::uint8_t maxFieldSize = 8;

// The object types of a binary list, by the high half of an object's first byte.
enum Type : std::uint8_t {
    simple = 0x0,  // null, booleans, fill
    integer = 0x1,
    real = 0x2,
    date = 0x3,
    data = 0x4,
    asciiString = 0x5,
    utf16String = 0x6,
    uid = 0x8,
    array = 0xA,
    set = 0xC,
    dictionary = 0xD,
};
constexpr std::uint8_t countFollows = 0xF;  // the low half says the count is an integer object
constexpr std::uint8_t maxCountSizeLog = 3;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b, std::uint64_t ceiling) {
    return a >= ceiling || b >= ceiling - a ? ceiling : a + b;
}

struct Trailer {
    std::uint8_t offsetSize = 0;
    std::uint8_t referenceSize = 0;
    std::uint64_t objects = 0;
    std::uint64_t root = 0;
    std::uint64_t table = 0;
};

std::optional<std::uint64_t> readField(ByteView bytes, std::uint64_t at, std::uint8_t size) {
    const auto field = bytesAt(bytes, at, size);
    if (!field) return std::nullopt;
    std::uint64_t value = 0;
    for (const std::byte b : *field) value = (value << 8) | std::to_integer<std::uint64_t>(b);
    return value;
}

std::optional<Trailer> readTrailer(ByteView bytes) {
    if (bytes.size() < binaryMagic.size() + trailerSize) return std::nullopt;
    const auto trailer = bytes.last(trailerSize);
    Trailer t;
    t.offsetSize = std::to_integer<std::uint8_t>(trailer[trailerOffsetSizeAt]);
    t.referenceSize = std::to_integer<std::uint8_t>(trailer[trailerReferenceSizeAt]);
    t.objects = *readInteger<std::uint64_t>(trailer, trailerObjectCountAt, Endian::big);
    t.root = *readInteger<std::uint64_t>(trailer, trailerRootAt, Endian::big);
    t.table = *readInteger<std::uint64_t>(trailer, trailerTableAt, Endian::big);
    const std::uint64_t body = bytes.size() - trailerSize;
    const bool sizesKnown = t.offsetSize >= 1 && t.offsetSize <= maxFieldSize &&
                            t.referenceSize >= 1 && t.referenceSize <= maxFieldSize;
    if (!sizesKnown || t.objects == 0 || t.objects > maxPlistNodes || t.root >= t.objects ||
        t.table < binaryMagic.size() || t.table > body ||
        t.objects > (body - t.table) / t.offsetSize)
        return std::nullopt;
    return t;
}

// One object as far as the expansion goes: the objects it refers to and the bytes of its own.
struct Object {
    std::uint64_t references = 0;  // count of references
    std::uint64_t referencesAt = 0;
    std::uint64_t payload = 0;
    std::uint64_t keys = 0;  // of the references, the first ones name a dictionary's keys
};

class BinaryBoundsCheck {
  public:
    BinaryBoundsCheck(ByteView bytes, const Trailer& trailer)
        : bytes_(bytes),
          trailer_(trailer),
          maxNodes_(std::min(maxPlistNodes, bytes.size() * maxPlistNodesPerByte)),
          state_(trailer.objects, State::unseen),
          height_(trailer.objects, 0),
          nodes_(trailer.objects, 0),
          expandedBytes_(trailer.objects, 0) {}

    // A depth-first walk of the reference graph with an explicit stack; each object is expanded
    // once and its subtree's figures kept, so shared objects cost nothing more.
    [[nodiscard]] bool run() {
        if (!enter(trailer_.root)) return false;
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (frame.next == frame.object.references) {
                if (!leave()) return false;
                continue;
            }
            const bool key = frame.next < frame.object.keys;
            const auto child = reference(frame.object, frame.next++);
            if (!child) return false;
            if (key && !isKey(*child)) return false;
            if (state_[*child] == State::open) return false;  // a cycle
            if (state_[*child] == State::done) {
                if (!add(stack_.back(), *child)) return false;
            } else if (!enter(*child)) {
                return false;
            }
        }
        return true;
    }

  private:
    enum class State : std::uint8_t { unseen, open, done };
    struct Frame {
        std::uint64_t index;
        Object object;
        std::uint64_t next = 0;
        std::uint64_t height = 1;
        std::uint64_t nodes = 1;
        std::uint64_t bytes = 0;
    };

    bool enter(std::uint64_t index) {
        if (stack_.size() + 1 > maxPlistDepth) return false;
        const auto object = objectAt(index);
        if (!object) return false;
        state_[index] = State::open;
        stack_.push_back({index, *object, 0, 1, 1, object->payload});
        return true;
    }

    bool leave() {
        const Frame frame = stack_.back();
        stack_.pop_back();
        state_[frame.index] = State::done;
        height_[frame.index] = static_cast<std::uint8_t>(frame.height);
        nodes_[frame.index] = frame.nodes;
        expandedBytes_[frame.index] = frame.bytes;
        if (frame.nodes > maxNodes_ || frame.bytes > maxPlistExpandedBytes) return false;
        return stack_.empty() || add(stack_.back(), frame.index);
    }

    // Counts a finished child into its parent; false when the path through it is too deep.
    bool add(Frame& parent, std::uint64_t child) {
        if (stack_.size() + height_[child] > maxPlistDepth) return false;
        parent.height = std::max<std::uint64_t>(parent.height, 1 + height_[child]);
        parent.nodes = saturatingAdd(parent.nodes, nodes_[child], maxNodes_ + 1);
        parent.bytes =
            saturatingAdd(parent.bytes, expandedBytes_[child], maxPlistExpandedBytes + 1);
        return parent.nodes <= maxNodes_ && parent.bytes <= maxPlistExpandedBytes;
    }

    std::optional<std::uint64_t> reference(const Object& object, std::uint64_t i) const {
        const auto index = readField(bytes_, object.referencesAt + i * trailer_.referenceSize,
                                     trailer_.referenceSize);
        if (!index || *index >= trailer_.objects) return std::nullopt;
        return index;
    }

    // The count after an object's first byte and where what follows it begins.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> countAt(std::uint64_t at,
                                                                   std::uint8_t low) const {
        if (low != countFollows) return std::pair{std::uint64_t{low}, at + 1};
        const auto marker = readField(bytes_, at + 1, 1);
        if (!marker || (*marker >> 4) != integer || (*marker & 0xF) > maxCountSizeLog)
            return std::nullopt;
        const auto size = static_cast<std::uint8_t>(1u << (*marker & 0xF));
        const auto count = readField(bytes_, at + 2, size);
        if (!count) return std::nullopt;
        return std::pair{*count, at + 2 + size};
    }

    // Where the object starts and its first byte; absent when that lies outside the objects.
    std::optional<std::pair<std::uint64_t, std::uint8_t>> markerOf(std::uint64_t index) const {
        const auto at =
            readField(bytes_, trailer_.table + index * trailer_.offsetSize, trailer_.offsetSize);
        if (!at || *at < binaryMagic.size() || *at >= trailer_.table) return std::nullopt;
        return std::pair{*at, static_cast<std::uint8_t>(*readField(bytes_, *at, 1))};
    }

    // A string without a NUL character: libplist aborts on a dictionary key that is anything else
    // when it is iterated.
    bool isKey(std::uint64_t index) const {
        const auto found = markerOf(index);
        if (!found) return false;
        const auto [at, marker] = *found;
        const auto type = marker >> 4;
        if (type != asciiString && type != utf16String) return false;
        const auto count = countAt(at, marker & 0xF);
        const std::uint64_t unit = type == utf16String ? 2 : 1;
        const auto text = count && count->first <= bytes_.size() / unit
                              ? bytesAt(bytes_, count->second, count->first * unit)
                              : std::nullopt;
        if (!text) return false;
        for (std::size_t i = 0; i < text->size(); i += unit)
            if (std::all_of(text->begin() + i, text->begin() + i + unit,
                            [](std::byte b) { return b == std::byte{0}; }))
                return false;
        return true;
    }

    std::optional<Object> objectAt(std::uint64_t index) const {
        const auto found = markerOf(index);
        if (!found) return std::nullopt;
        const auto [at, marker] = *found;
        const auto type = static_cast<std::uint8_t>(marker >> 4);
        const auto low = static_cast<std::uint8_t>(marker & 0xF);
        switch (type) {
            case simple:
            case integer:
            case real:
            case date:
            case uid:
                return Object{};
            case data:
            case asciiString:
            case utf16String: {
                const auto count = countAt(at, low);
                if (!count) return std::nullopt;
                const std::uint64_t unit = type == utf16String ? 2 : 1;
                if (count->first > (maxPlistExpandedBytes + 1) / unit) return std::nullopt;
                return Object{0, 0, count->first * unit};
            }
            case array:
            case set:
            case dictionary: {
                const auto count = countAt(at, low);
                if (!count) return std::nullopt;
                const std::uint64_t perEntry = type == dictionary ? 2 : 1;
                const std::uint64_t room =
                    (trailer_.table - std::min(count->second, trailer_.table));
                if (count->first > room / trailer_.referenceSize / perEntry) return std::nullopt;
                return Object{count->first * perEntry, count->second, 0,
                              type == dictionary ? count->first : 0};
            }
            default:
                return std::nullopt;
        }
    }

    ByteView bytes_;
    Trailer trailer_;
    std::uint64_t maxNodes_;
    std::vector<State> state_;
    std::vector<std::uint8_t> height_;  // at most maxPlistDepth
    std::vector<std::uint64_t> nodes_;
    std::vector<std::uint64_t> expandedBytes_;
    std::vector<Frame> stack_;
};

}  // namespace

bool isBinaryPlist(std::span<const std::byte> bytes) {
    return bytes.size() >= binaryMagic.size() &&
           std::ranges::equal(bytes.first(binaryMagic.size()), binaryMagic,
                              [](std::byte b, char c) { return std::to_integer<char>(b) == c; });
}

bool binaryPlistWithinBounds(std::span<const std::byte> bytes) {
    if (!isBinaryPlist(bytes)) return false;
    const auto trailer = readTrailer(bytes);
    return trailer && BinaryBoundsCheck(bytes, *trailer).run();
}

}  // namespace morvane
