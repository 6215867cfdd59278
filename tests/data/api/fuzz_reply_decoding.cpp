// Seeded fuzzing of the reply decoding: generated replies (valid JSON of known depth, mutated JSON,
// deep chains, raw bytes, under several content types) go through the decoding that every request
// uses. Built with the address and undefined-behaviour sanitizers, so a crash, an overflow or a
// stack exhaustion fails the run. The seeds are fixed: a failure is found again on every run.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/api/reply_decoding.h"

using tamarel::api::DecodedReply;
using tamarel::api::decodeReply;
using tamarel::api::Json;
using tamarel::api::kMaxReplyDepth;
using tamarel::api::refusalFrom;

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : _random(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }

    // A JSON text whose arrays and objects nest exactly `depth` levels.
    std::string value(int depth) {
        if (depth == 0)
            return scalar();
        const int children = 1 + below(3);
        const int deep = below(children); // the child that carries the depth
        const bool object = below(2) == 0;
        std::string out(1, object ? '{' : '[');
        for (int i = 0; i < children; ++i) {
            if (i > 0)
                out += ',';
            if (object)
                out +=
                    "\"" + std::to_string(i) + text().substr(1) + ":"; // keys differ: none overwrites another
            // The other children stay shallow, so the text grows with the depth, not exponentially.
            out += value(i == deep ? depth - 1 : below(std::min(depth, 3)));
        }
        out += object ? '}' : ']';
        return out;
    }

    std::string scalar() {
        switch (below(6)) {
        case 0:
            return text();
        case 1:
            return std::to_string(static_cast<long long>(_random()) - (1LL << 31));
        case 2:
            return "18446744073709551615";
        case 3:
            return below(2) ? "true" : "null";
        case 4:
            return "-1.5e308";
        default:
            return "\"\"";
        }
    }

    // Texts that hold brackets, escaped quotes, backslashes and non-ASCII bytes.
    std::string text() {
        static const std::vector<std::string> pieces = {"[", "]", "{",       "}",   "\\\"", "\\\\",
                                                        "a", "ñ", "\\u005b", "\\n", ":",    ","};
        std::string out = "\"";
        for (int n = below(6); n > 0; --n)
            out += pieces[static_cast<std::size_t>(below(static_cast<int>(pieces.size())))];
        return out + "\"";
    }

    std::string mutate(std::string text) {
        for (int n = 1 + below(4); n > 0 && !text.empty(); --n) {
            const auto at = static_cast<std::size_t>(below(static_cast<int>(text.size())));
            switch (below(4)) {
            case 0:
                text[at] = static_cast<char>(below(256));
                break;
            case 1:
                text.resize(at);
                break;
            case 2:
                text.insert(at, std::string(static_cast<std::size_t>(1 + below(100)), below(2) ? '[' : '{'));
                break;
            default:
                text.insert(at, "\"");
                break;
            }
        }
        return text;
    }

    std::string bytes() {
        std::string out(static_cast<std::size_t>(below(200)), '\0');
        for (char& c : out)
            c = static_cast<char>(below(256));
        return out;
    }

    // A chain of arrays and objects opened `levels` deep, closed or left open.
    std::string chain(int levels) {
        std::string out;
        for (int i = 0; i < levels; ++i)
            out += below(2) ? "[" : "{\"a\":";
        if (below(2))
            return out;
        out += "1";
        for (int i = levels - 1; i >= 0; --i)
            out += out[static_cast<std::size_t>(i)] == '[' ? "]" : "}";
        return out;
    }

    QByteArray contentType() {
        static const std::vector<QByteArray> types = {"",
                                                      "application/json",
                                                      "application/json; charset=utf-8",
                                                      "application/json; charset=ISO-8859-1",
                                                      "application/json; charset=\"utf-16\"",
                                                      "text/plain; charset=no-existe"};
        return types[static_cast<std::size_t>(below(static_cast<int>(types.size())))];
    }

private:
    std::mt19937 _random;
};

int depthOf(const Json& json) {
    if (!json.is_structured())
        return 0;
    int deepest = 0;
    for (const Json& child : json)
        deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
}

// A decoded reply is shallow enough to copy and print.
void expectUsable(const DecodedReply& decoded, const std::string& input) {
    if (decoded.fault != DecodedReply::Fault::none)
        return;
    ASSERT_LE(depthOf(decoded.json), kMaxReplyDepth) << input.substr(0, 80);
    const Json copy = decoded.json;
    EXPECT_EQ(copy.dump(-1, ' ', false, Json::error_handler_t::replace),
              decoded.json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

TEST(ReplyDecodingFuzz, DepthIsMeasuredExactlyOnValidReplies) {
    Generator g(20240501);
    for (int i = 0; i < 3000; ++i) {
        const int depth = g.below(kMaxReplyDepth + 8);
        const std::string text = g.value(depth);
        const DecodedReply decoded = decodeReply(QByteArray::fromStdString(text), "application/json");
        EXPECT_EQ(decoded.fault == DecodedReply::Fault::tooDeep, depth > kMaxReplyDepth);
        if (depth <= kMaxReplyDepth) {
            EXPECT_EQ(depthOf(decoded.json), depth) << text.substr(0, 200);
        }
    }
}

TEST(ReplyDecodingFuzz, AnyBytesDecodeOrAreRefusedWithoutHarm) {
    Generator g(77);
    for (int i = 0; i < 6000; ++i) {
        std::string input;
        switch (g.below(4)) {
        case 0:
            input = g.mutate(g.value(g.below(kMaxReplyDepth + 4)));
            break;
        case 1:
            input = g.bytes();
            break;
        case 2:
            input = g.chain(g.below(3) == 0 ? 1000 + g.below(20000) : g.below(kMaxReplyDepth * 2));
            break;
        default:
            input = g.mutate(g.chain(g.below(kMaxReplyDepth * 2)));
            break;
        }
        const QByteArray body = QByteArray::fromStdString(input);
        const QByteArray type = g.contentType();
        expectUsable(decodeReply(body, type), input);
        const auto refusal = refusalFrom(400 + g.below(200), body, type);
        EXPECT_FALSE(refusal.message.empty());
        EXPECT_FALSE(refusal.error.empty());
    }
}

TEST(ReplyDecodingFuzz, HundredThousandLevelsAreRefusedInEveryForm) {
    Generator g(5);
    for (const QByteArray type :
         {"", "application/json; charset=utf-8", "application/json; charset=ISO-8859-1"}) {
        const std::string input = g.chain(100000);
        const DecodedReply decoded = decodeReply(QByteArray::fromStdString(input), type);
        EXPECT_EQ(decoded.fault, DecodedReply::Fault::tooDeep);
        EXPECT_EQ(refusalFrom(500, QByteArray::fromStdString(input), "").message,
                  "Error del servidor (500).");
    }
}

} // namespace
